#pragma once

#include "platform/data/Servers.h"

#include <QString>

namespace vorta {
class Settings;
}

namespace vorta::host {

// The central server as the tools name it on their command lines: --server, with --host H, --port P and
// --database NAME taking the place of the settings' database/host, database/port and database/name.
struct ServerOptions
{
    bool server = false;
    QString host;
    int port = 0;
    QString database;

    static bool isAddressOption(const QString& option);
    // Takes the value of --host, --port or --database; false for any other option. Throws
    // ServerOptionError when the port is not a port number.
    bool take(const QString& option, const QString& value);
    bool addressGiven() const { return !host.isEmpty() || port > 0 || !database.isEmpty(); }
    // The settings' address of the central server with the options in its place.
    data::ServerAddress address(const Settings& settings) const;
};

// A value of the wrong form: wrong usage.
struct ServerOptionError
{
    QString message;
};

// Whether the settings have the programs log in to the central server (database/driver QPSQL).
bool settingsNameTheServer(const Settings& settings);

// The statement that enables the settings' role with its password, as the product line's hosts prepare a
// session; empty when the settings give no role password. Throws Exception when the role or its password
// is not a word that can stand unquoted in the statement.
QString roleStatement(const Settings& settings);

} // namespace vorta::host
