// How a block of statements runs whole or not at all on the embedded engine.

#include "OracleDialect.h"
#include "Session.h"
#include "SqliteApi.h"

namespace vorta::server {

data::BlockCommands OracleDialect::blockCommands(const QSqlDatabase& db) const
{
    // Outside a transaction, a block opened lazily would take a snapshot at its first read; a write
    // committed by another session meanwhile makes that snapshot stale, and the block's first write then
    // fails at once, without waiting. Taking the write lock at the start waits (busy timeout) instead.
    sqlite3* handle = sqliteHandle(db);
    if (handle && sqlite3_get_autocommit(handle))
        return {QStringLiteral("BEGIN IMMEDIATE"), {QStringLiteral("COMMIT")}, {QStringLiteral("ROLLBACK")}};
    return SqlDialect::blockCommands(db);
}

} // namespace vorta::server
