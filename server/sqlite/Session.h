#pragma once

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

struct sqlite3;

namespace vorta::server {

struct PreparedStock;
struct PreparedStockUndo;

// Canonical text of a DATE value inside the embedded engine.
QString dateToEngine(const QDateTime& dt);
// Parses the canonical text (also a bare yyyy-MM-dd); invalid when it is not one.
QDateTime dateFromEngine(QStringView text);

struct PendingInconsistency
{
    double empresa = 0;
    QString data; // engine date text
    QString chave;
    QString especie;
    QString documento;
    QString descricao;
};

// What Oracle keeps per database session.
struct Session
{
    sqlite3* db = nullptr;
    QString user;                 // the logged-in account, upper case; empty when nobody logged in
    std::optional<double> company; // VORTA.PKG_VORTA current company
    bool brazilianNls = false;
    QStringList roles;
    std::vector<PendingInconsistency> pending;
    std::optional<QDateTime> fixedDate;
    qint64 clockOffsetSeconds = 0;
    std::vector<std::pair<QByteArray, int>> functions; // registered on the connection: name, arguments
    std::shared_ptr<const PreparedStock> preparedStock; // the stock balance rows last prepared
    std::shared_ptr<PreparedStockUndo> preparedStockUndo; // what a rollback puts back (PreparedStock.h)

    // What the connection was before the server was installed on it, put back when it is taken off.
    struct Before
    {
        bool foreignKeys = false;
        bool likeIgnoresCase = true;
        int dqsDml = 1;
        int dqsDdl = 1;
        int busyTimeoutMs = 0;
        bool cacheSpill = true;
        QStringList attached; // the schemas the server attached
        // What the server made in the session schema (type, name), also when the host attached it: taken
        // off before the schema is detached, so that nothing needing the server's functions stays behind
        // should the detach fail, and the host's own objects stay.
        std::vector<std::pair<QByteArray, QByteArray>> made;
        bool dual = false;    // DUAL was made by the server
    } before;
    bool restricted = false; // the session authorizer is on

    QDateTime now() const;
};

// How long a statement waits for another connection's lock before it fails.
inline constexpr int BusyTimeoutMs = 10000;

// Names of the files of a data directory, one per schema, and the schema each is attached as.
struct SchemaFile
{
    const char* schema;
    const char* file;
};
const std::vector<SchemaFile>& schemaFiles(); // the catalog is the main database, not listed here
inline constexpr const char* CatalogFile = "catalog.db";

sqlite3* sqliteHandle(const QSqlDatabase& db); // nullptr when not a SQLite connection
Session* sessionOf(sqlite3* db);               // nullptr when the server is not installed on it
Session* sessionOf(const QSqlDatabase& db);

// Attaches the schema files found beside the main database, the per-session schema, and registers the
// functions and packages. A second call on the same connection does nothing.
// When another copy of the server (a host's, beside a plug-in's) installed it already, that one
// serves the connection and nothing is done.
void installServer(const QSqlDatabase& db);
// Whether the server runs on the connection, installed by this copy or another.
bool serverInstalled(sqlite3* db);
// Limits the connection to what a logged-in session may do (Authorizer.h), until the server is taken off.
void restrictToSession(sqlite3* db);
// Takes off what this copy installed on connections that are still open, and puts back what it changed:
// the connection is as it was before, and the server can be installed on it again.
void uninstallAll();

} // namespace vorta::server
