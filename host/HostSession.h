#pragma once

#include "ServerOptions.h"

#include <QString>

namespace vorta::host {

// With `server`, the central server instead of the embedded one.
struct HostOptions : ServerOptions
{
    QString dataDir;
    int language = 1;
    int company = 1;
    // Creates the demo plant when the data directory holds no database; otherwise that is an error.
    bool createDemo = true;
};

// Opens the embedded database for the host (creating the demo data on first use), or logs in to the
// central server, prepares the session as the product line's hosts do, and writes the connection
// parameters the plug-in reads at DBSync.
class HostSession
{
public:
    static inline const QString ConnectionName = QStringLiteral("vorta-host");

    explicit HostSession(const HostOptions& options);
    ~HostSession();
    HostSession(const HostSession&) = delete;
    HostSession& operator=(const HostSession&) = delete;

    const HostOptions& options() const { return options_; }
    // Writes the "*BDE*" rows again (before each DBSync).
    void writeParameters(int language);
    static QString defaultDataDir();

private:
    HostOptions options_;
};

} // namespace vorta::host
