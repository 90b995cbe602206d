#pragma once

#include <cstdint>

// The library's life: start-up at load, the three entry points, and the clean-up at unload.
namespace vorta::library {

void startUp() noexcept;
void DBSync(std::int32_t, const char* connection, std::int32_t);
void Ex_F_RFechamentoEstoqueV2(std::int32_t, bool Modal);
void LibExit();
void unload() noexcept;

} // namespace vorta::library
