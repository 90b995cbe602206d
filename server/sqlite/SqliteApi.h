#pragma once

// Thin RAII helpers over the SQLite C API, for the server's own work on a connection.

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <sqlite3.h>

namespace vorta::server {

// While one is alive on a thread, what that thread prepares and runs is the server's own work: the
// session authorizer lets it reach the catalog and issue engine statements. The helpers below open one
// around their own statements; the text of a client's statement never goes through them.
class ServerWork
{
public:
    ServerWork() { ++depth(); }
    ~ServerWork() { --depth(); }
    ServerWork(const ServerWork&) = delete;
    ServerWork& operator=(const ServerWork&) = delete;
    static bool active() { return depth() > 0; }

private:
    static int& depth()
    {
        thread_local int n = 0;
        return n;
    }
};

[[noreturn]] void throwSqlite(sqlite3* db, const QString& context = {});

void execSql(sqlite3* db, const char* sql);

class Statement
{
public:
    Statement(sqlite3* db, const char* sql);
    Statement(sqlite3* db, const QString& sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, const QVariant& value); // 1-based
    Statement& bindInt(int index, qint64 v);
    Statement& bindDouble(int index, double v);
    Statement& bindText(int index, const QString& v); // empty text binds null
    // UTF-8 text, empty binding null; the bytes are not copied, so they must outlive the next step.
    Statement& bindUtf8(int index, const QByteArray& utf8);
    Statement& bindNull(int index);
    bool step();   // true while a row is there
    void run();    // steps to the end
    void reset();

    bool isNull(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }
    qint64 integer(int col) const { return sqlite3_column_int64(stmt_, col); }
    double real(int col) const { return sqlite3_column_double(stmt_, col); }
    QString text(int col) const;
    QByteArray utf8(int col) const; // the text as the engine holds it
    QByteArray blob(int col) const;
    QVariant value(int col) const;
    sqlite3_stmt* handle() const { return stmt_; }

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

class Transaction
{
public:
    explicit Transaction(sqlite3* db);
    ~Transaction();
    void commit();

private:
    sqlite3* db_;
    bool done_ = false;
};

} // namespace vorta::server
