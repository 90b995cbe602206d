/*
 * Runs the server's own SQL through the SQLite C API and turns result codes into DatabaseError. A
 * Statement compiles its text on construction, takes values through 1-based binds, yields rows
 * through step and reads their columns from 0. Return codes of the binds are not looked at;
 * compiling and stepping are what throw. Preparing, stepping and executing each hold a ServerWork,
 * since SQLite consults the authorizer while it compiles.
 */
#include "SqliteApi.h"

#include "platform/base/Exception.h"
#include "platform/base/VectorState.h"

namespace vorta::server {

void throwSqlite(sqlite3* db, const QString& context)
{
    const QString message = QString::fromUtf8(sqlite3_errmsg(db));
    throw DatabaseError(context.isEmpty() ? message : context + QStringLiteral(": ") + message);
}

void execSql(sqlite3* db, const char* sql)
{
    const ServerWork work;
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const QString message = QString::fromUtf8(error ? error : "error");
        sqlite3_free(error);
        throw DatabaseError(message);
    }
}

Statement::Statement(sqlite3* db, const char* sql)
    : db_(db)
{
    const ServerWork work;
    // SQLite leaves the handle null when compiling fails, so nothing leaks although the destructor
    // never runs for a constructor that throws.
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK)
        throwSqlite(db);
}

Statement::Statement(sqlite3* db, const QString& sql)
    : Statement(db, sql.toUtf8().constData())
{}

Statement::~Statement()
{
    sqlite3_finalize(stmt_);
}

Statement& Statement::bind(int index, const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return bindNull(index);
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::Bool:
        return bindInt(index, value.toLongLong());
    case QMetaType::Double:
        return bindDouble(index, value.toDouble());
    case QMetaType::QByteArray: {
        const QByteArray b = value.toByteArray();
        // SQLITE_TRANSIENT makes SQLite take its own copy, because the local array is gone before
        // the statement is stepped.
        sqlite3_bind_blob(stmt_, index, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        return *this;
    }
    default:
        return bindText(index, value.toString());
    }
}

Statement& Statement::bindInt(int index, qint64 v)
{
    sqlite3_bind_int64(stmt_, index, v);
    return *this;
}

Statement& Statement::bindDouble(int index, double v)
{
    sqlite3_bind_double(stmt_, index, v);
    return *this;
}

Statement& Statement::bindText(int index, const QString& v)
{
    if (v.isEmpty())
        return bindNull(index);
    const QByteArray utf8 = v.toUtf8();
    sqlite3_bind_text(stmt_, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    return *this;
}

Statement& Statement::bindUtf8(int index, const QByteArray& utf8)
{
    if (utf8.isEmpty())
        return bindNull(index);
    sqlite3_bind_text(stmt_, index, utf8.constData(), int(utf8.size()), SQLITE_STATIC);
    return *this;
}

Statement& Statement::bindNull(int index)
{
    sqlite3_bind_null(stmt_, index);
    return *this;
}

bool Statement::step()
{
    const ServerWork work; // a statement the engine prepares again on the way is the server's too
    base::clearUpperVectorState();
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    throwSqlite(db_);
}

void Statement::run()
{
    while (step()) {
    }
    // Makes the statement ready to run again; the bound values stay until they are bound anew.
    reset();
}

void Statement::reset()
{
    sqlite3_reset(stmt_);
}

QString Statement::text(int col) const
{
    // The text is fetched before its length: the call may convert the column to UTF-8, and the
    // byte count must be that of the converted form.
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
    return p ? QString::fromUtf8(p, sqlite3_column_bytes(stmt_, col)) : QString();
}

QByteArray Statement::utf8(int col) const
{
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
    return p ? QByteArray(p, sqlite3_column_bytes(stmt_, col)) : QByteArray();
}

QByteArray Statement::blob(int col) const
{
    // SQLite gives a null pointer for a zero-length blob too, so here it reads the same as NULL.
    const void* p = sqlite3_column_blob(stmt_, col);
    return p ? QByteArray(static_cast<const char*>(p), sqlite3_column_bytes(stmt_, col)) : QByteArray();
}

QVariant Statement::value(int col) const
{
    // The type is asked first, as it is undefined once a read has converted the column.
    switch (sqlite3_column_type(stmt_, col)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(integer(col)));
    case SQLITE_FLOAT:
        return QVariant(real(col));
    case SQLITE_BLOB:
        return QVariant(blob(col));
    case SQLITE_NULL:
        return {};
    default:
        return QVariant(text(col));
    }
}

Transaction::Transaction(sqlite3* db)
    : db_(db)
{
    // A savepoint, unlike BEGIN, also works inside an open transaction. The name is shared, and
    // SQLite matches the innermost one, so nested objects must end in reverse order.
    execSql(db_, "SAVEPOINT vorta_tx");
}

Transaction::~Transaction()
{
    if (!done_) {
        const ServerWork work;
        // ROLLBACK TO undoes the changes but keeps the savepoint open; RELEASE then removes it.
        // Errors are ignored because a destructor must not throw.
        sqlite3_exec(db_, "ROLLBACK TO vorta_tx", nullptr, nullptr, nullptr);
        sqlite3_exec(db_, "RELEASE vorta_tx", nullptr, nullptr, nullptr);
    }
}

void Transaction::commit()
{
    execSql(db_, "RELEASE vorta_tx");
    // Set only after the release succeeded: if it throws, the destructor still rolls back.
    done_ = true;
}

} // namespace vorta::server
