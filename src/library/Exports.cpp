// The plug-in's three entry points, and its start-up and clean-up when the host loads and unloads it.

#include "Library.h"

#define VORTA_EXPORT extern "C" __attribute__((visibility("default")))

VORTA_EXPORT void DBSync(std::int32_t a, const char* connection, std::int32_t b)
{
    vorta::library::DBSync(a, connection, b);
}

VORTA_EXPORT void Ex_F_RFechamentoEstoqueV2(std::int32_t a, bool Modal)
{
    vorta::library::Ex_F_RFechamentoEstoqueV2(a, Modal);
}

VORTA_EXPORT void LibExit()
{
    vorta::library::LibExit();
}

namespace {

struct LoadHook
{
    LoadHook() { vorta::library::startUp(); }
    ~LoadHook() { vorta::library::unload(); }
} loadHook;

} // namespace
