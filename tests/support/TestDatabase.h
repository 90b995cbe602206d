#pragma once

#include "platform/data/Database.h"
#include "platform/data/Query.h"
#include "platform/data/Servers.h"
#include "support/QtPrinters.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace vorta {
struct DemoOptions;
}

namespace vorta::test {

inline const QString TestUser = QStringLiteral("vorta$admin");
inline const QString TestPassword = QStringLiteral("senha-de-teste-1");
inline const QString TestRolePassword = QStringLiteral("PAPELDETESTE2026ABCDEFGHIJKLM");

// The demo plant's options with the tests' known passwords and nothing stored in the settings.
DemoOptions testDemoOptions(int products, int movements, int seed = 7);

// A small demo data directory, made once per test process, with known passwords.
class TestDataDir
{
public:
    static const QString& path();
    // An empty plant: companies, warehouses, lines and price tables, but no products or movements.
    static const QString& emptyPlantPath();
};

// The engines the server-level cases run on: the embedded server, and the central one on a private
// PostgreSQL cluster (tools/PgCluster.h).
enum class Engine { Embedded, Central };
const char* engineName(Engine engine);

// A plant on an engine, made once per test process with the same options (and so the same rows) on each:
// where to log in.
struct Plant
{
    Engine engine;
    data::ServerAddress address;
};
const Plant& demoPlant(Engine engine);  // as TestDataDir::path()
const Plant& emptyPlant(Engine engine); // as TestDataDir::emptyPlantPath()

// A logged-in connection to a data directory, removed at the end of the scope.
class Connection
{
public:
    explicit Connection(const QString& dataDir = TestDataDir::path(), const QString& user = TestUser,
                        const QString& password = TestPassword);
    // Through the engine's server, as the library logs in, with the demo's role enabled (openSession).
    explicit Connection(const Plant& plant, const QString& user = TestUser, const QString& password = TestPassword);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    const QString& name() const { return name_; }
    QSqlDatabase db() const;

private:
    QString name_;
};

// The "Data_Base" alias over a connection, as the library sets it up.
class DataBaseAlias
{
public:
    explicit DataBaseAlias(const Connection& connection, const QString& alias = QStringLiteral("Data_Base"));
    data::Database& database() { return db_; }

private:
    data::Database db_;
};

// Opens a session on a plant's server as the library does after logging in: the demo's role enabled with
// its password (a server that holds the rights reads and writes nothing before).
QSqlDatabase openSession(const Plant& plant, const QString& name, const QString& user = TestUser,
                         const QString& password = TestPassword);
// Enables the demo's role on an open session.
void enableRole(const QSqlDatabase& db);

// Runs lines as one statement on the alias; binds "name=value" pairs (value types as given).
void exec(const QStringList& lines, const QString& alias = QStringLiteral("Data_Base"));
// First column of the first row, as text; empty when no row.
QString scalar(const QStringList& lines, const QString& alias = QStringLiteral("Data_Base"));

} // namespace vorta::test
