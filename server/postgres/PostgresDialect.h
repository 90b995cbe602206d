#pragma once

#include "platform/data/SqlDialect.h"

typedef struct pg_conn PGconn;
typedef struct pg_result PGresult;

namespace vorta::server {

// Runs statements written in Oracle's dialect on the central PostgreSQL server (server/postgres/sql):
// package members become the packages' functions, the per-session objects the session's temporary
// tables, and Oracle's built-in behaviour the functions that stand in for it (common/OracleTranslator.h).
class PostgresDialect : public data::SqlDialect
{
public:
    bool appliesTo(const QSqlDatabase& db) const override;
    std::vector<data::EngineStatement> translate(const QString& sql, const QStringList* textParameters = nullptr,
                                                 const QSqlDatabase* db = nullptr, const data::ParameterTypes* types = nullptr) const override;
    QVariant toEngine(const QVariant& value) const override;
    // Numbers beyond what the embedded server holds fail with ORA-01426 here too.
    QVariant fromEngine(const QVariant& value) const override;
    void prepareCursor(QSqlQuery& cursor) const override;
    // A query read front to back goes through a cursor of the server's, a batch at a time (PostgresCursor.h).
    std::unique_ptr<data::EngineCursor> openForwardCursor(const QSqlDatabase& db, const data::EngineStatement& statement,
                                                          const std::vector<QVariant>& values) const override;
    // The server's primary message, without the driver's prefix and the context lines.
    QString errorMessage(const QSqlError& error) const override;
    bool connectionLost(const QSqlError& error) const override;
    // Its own transaction when none is open; a savepoint within the one that is.
    data::BlockCommands blockCommands(const QSqlDatabase& db) const override;
    // A savepoint within the transaction that is open: a failed statement would spoil the whole of it.
    data::BlockCommands statementCommands(const QSqlDatabase& db) const override;
    // Oracle's pending accounting inconsistencies outlive the failed call: the server hands them over in
    // the error, and they are kept in the session once the call is rolled back.
    void afterRollback(const QSqlDatabase& db, const QSqlError& error) const override;
    // As Oracle names them: an unquoted name upper case, a quoted one as written.
    QStringList columnNames(const QSqlQuery& cursor) const override;
};

void registerPostgresDialect();

// libpq's connection under a QPSQL connection; null for another driver.
PGconn* connectionOf(const QSqlDatabase& db);
// The same, for work that needs it: throws vorta::Exception for another driver, vorta::ConnectionLostError
// (lostConnectionMessage()) when the connection is not open.
PGconn* openConnectionOf(const QSqlDatabase& db);
// The server's words for a failed libpq call: the result's primary message, else the connection's; for a
// connection that is gone, lostConnectionMessage().
QString libpqError(PGconn* c, const PGresult* r);
// What a statement on a connection that is gone says, as on the embedded server.
QString lostConnectionMessage();

// The server's own words for an error the driver reports.
QString postgresMessage(const QSqlError& error);

} // namespace vorta::server
