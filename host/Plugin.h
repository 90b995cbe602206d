#pragma once

#include <QLibrary>
#include <QString>

#include <cstdint>

namespace vorta::host {

// The EST27 plug-in as the host sees it: loaded from beside the host, its three entry points.
class Plugin
{
public:
    explicit Plugin(const QString& path = defaultPath());
    ~Plugin();
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    static QString defaultPath();

    void dbSync(const QString& connectionName);
    void openScreen(bool modal);
    // LibExit, then unload.
    void exit();
    bool isLoaded() const { return library_.isLoaded(); }

private:
    QLibrary library_;
    void (*dbSync_)(std::int32_t, const char*, std::int32_t) = nullptr;
    void (*open_)(std::int32_t, bool) = nullptr;
    void (*libExit_)() = nullptr;
};

} // namespace vorta::host
