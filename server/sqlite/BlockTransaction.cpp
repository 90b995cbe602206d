// How a block of statements runs whole or not at all on the embedded engine.

#include "FunctionSupport.h"
#include "OracleDialect.h"
#include "Routines.h"
#include "Session.h"
#include "SqliteApi.h"

#include <cstring>

namespace vorta::server {
namespace {

// The package members that write the product's files through statements of their own, which the
// statement calling them does not show.
bool callsWritingMember(const QString& sql)
{
    return sql.contains(QLatin1String(fn::ContabilizaDocumento), Qt::CaseInsensitive);
}

bool isFile(sqlite3* db, int index)
{
    const char* name = sqlite3_db_name(db, index);
    const char* file = name ? sqlite3_db_filename(db, name) : nullptr;
    return file && *file;
}

// Whether running the statement opens a write transaction on a file of the data directory: its program's
// Transaction instructions name the schema (p1) and whether it writes (p2). The session's memory schema
// and temporary objects are no file. A statement that cannot be prepared counts as writing: running it
// reports why.
bool writesFile(sqlite3* db, const data::EngineStatement& statement)
{
    if (callsWritingMember(statement.sql))
        return true;
    const QByteArray sql = statement.sql.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return true;
    }
    if (!stmt) // nothing but a comment
        return false;
    const bool readOnly = sqlite3_stmt_readonly(stmt);
    sqlite3_finalize(stmt);
    if (readOnly)
        return false;
    const QByteArray explain = "EXPLAIN " + sql;
    if (sqlite3_prepare_v2(db, explain.constData(), int(explain.size()), &stmt, nullptr) != SQLITE_OK || !stmt) {
        sqlite3_finalize(stmt);
        return true;
    }
    bool writes = false;
    int rc = SQLITE_ROW;
    while (!writes && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        const auto* opcode = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
        if (opcode && std::strcmp(opcode, "Transaction") == 0 && sqlite3_column_int(stmt, 3) != 0)
            writes = isFile(db, sqlite3_column_int(stmt, 2));
    }
    sqlite3_finalize(stmt);
    return writes || (rc != SQLITE_ROW && rc != SQLITE_DONE);
}

// Takes the read locks of every file of the data directory, in the engine's order of its schemas: the
// order a writer takes its locks in when it commits. A block that read its files in its own order could
// hold one file the writer waits for while waiting for another the writer holds.
void takeReadLocks(sqlite3_context* ctx, int, sqlite3_value**)
{
    detail::guarded(ctx, [&] {
        sqlite3* db = sqlite3_context_db_handle(ctx);
        QStringList reads;
        for (int i = 0; sqlite3_db_name(db, i); ++i) {
            if (isFile(db, i))
                reads << QStringLiteral("SELECT 1 FROM \"%1\".sqlite_master WHERE 0").arg(QString::fromUtf8(sqlite3_db_name(db, i)));
        }
        if (!reads.isEmpty())
            Statement(db, reads.join(QLatin1String(" UNION ALL "))).run();
        sqlite3_result_null(ctx);
    });
}

} // namespace

void registerBlockFunctions(sqlite3* db, Session* session)
{
    detail::addFunction(db, fn::ReadLocks, 0, session, takeReadLocks);
}

data::BlockCommands OracleDialect::blockCommandsFor(const QSqlDatabase& db,
                                                    const std::vector<data::EngineStatement>& statements) const
{
    sqlite3* handle = sqliteHandle(db);
    if (!handle || !sqlite3_get_autocommit(handle))
        return SqlDialect::blockCommands(db);
    // A block that writes takes the write lock at its start. Begun lazily, its first read would take a
    // snapshot that a write committed by another session meanwhile makes stale, and its first write would
    // then fail at once instead of waiting (busy timeout). A block that only reads (the session's
    // conventions, the stock preparation) never waits for a writer.
    bool writes = false;
    for (const data::EngineStatement& st : statements)
        writes = writes || writesFile(handle, st);
    if (writes)
        return {QStringLiteral("BEGIN IMMEDIATE"), {QStringLiteral("COMMIT")}, {QStringLiteral("ROLLBACK")}, {}};
    return {QStringLiteral("BEGIN"), {QStringLiteral("COMMIT")}, {QStringLiteral("ROLLBACK")},
            {QStringLiteral("SELECT %1()").arg(QLatin1String(fn::ReadLocks))}};
}

} // namespace vorta::server
