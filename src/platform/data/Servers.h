#pragma once

// The database servers the library works on, found by the Qt SQL driver of a connection: neither the
// data layer nor the library knows a particular server; each registers itself here (server/Servers.h).

#include <QSqlDatabase>
#include <QString>

#include <memory>

namespace vorta {
class Settings;
}

namespace vorta::data {

// Where a server is, as the settings name it.
struct ServerAddress
{
    QString driver;       // the Qt SQL driver: "QSQLITE" for the embedded server, "QPSQL" for the central one
    QString dataDir;      // the embedded server's data directory
    QString host;         // the central server: host name, or the folder of its Unix socket
    int port = 0;         // 0: the driver's default
    QString databaseName; // the central server's database
};

// The address the settings give (database/driver, database/dataDir, database/host, database/port,
// database/name); the driver is the embedded server's when none is set. Throws vorta::Exception on a port
// that is not a number.
ServerAddress addressFromSettings(const Settings& settings);

class Server
{
public:
    virtual ~Server() = default;
    virtual QString driver() const = 0;
    // A connection under the given name, logged in. Throws vorta::Exception or vorta::DatabaseError, and
    // leaves no connection of that name behind when it does.
    virtual QSqlDatabase open(const QString& connectionName, const ServerAddress& address, const QString& user,
                              const QString& password) const = 0;
    // Makes an open connection the library adopts (a host's) ready for the product's statements: its
    // session objects and packages. Harmless when already done.
    virtual void prepare(const QSqlDatabase& db) const = 0;
    // Takes off what prepare left on connections that stay open, before the code that serves them goes.
    virtual void release() const {}
};

// A second server for a driver replaces nothing: the first stays.
void registerServer(std::shared_ptr<const Server> server);
const Server* serverFor(const QString& driver); // null when no server serves that driver
// Throws vorta::Exception naming the driver when none serves it.
const Server& requireServer(const QString& driver);
void releaseServers();

} // namespace vorta::data
