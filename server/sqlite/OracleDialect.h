#pragma once

#include "platform/data/SqlDialect.h"

struct sqlite3_stmt;

namespace vorta::server {

// Runs statements written in Oracle's dialect on the embedded engine. Works on tokens, never inside
// literals, quoted names or comments: anonymous blocks become their statements, procedure calls and
// package members become engine functions, TABLE (pkg.fn) reads the session's prepared rows, DELETE
// gains its FROM, SET ROLE checks the role password, NVL / DECODE / || / SYSDATE / USER / MINUS get
// Oracle's meaning, '' is NULL, and unquoted names are upper case as Oracle reports them. Division and SUM
// are exact, ORDER BY puts nulls where Oracle does, and text compared with a column takes the column's type.
class OracleDialect : public data::SqlDialect
{
public:
    bool appliesTo(const QSqlDatabase& db) const override;
    std::vector<data::EngineStatement> translate(const QString& sql, const QStringList* textParameters = nullptr,
                                                 const QSqlDatabase* db = nullptr, const data::ParameterTypes* types = nullptr) const override;
    QVariant toEngine(const QVariant& value) const override;
    QVariant fromEngine(const QVariant& value) const override;
    // A block that writes a file of the data directory takes the write lock at its start; one that only
    // reads (or writes only the session's own memory schema) never waits for a writer (BlockTransaction.cpp).
    data::BlockCommands blockCommandsFor(const QSqlDatabase& db, const std::vector<data::EngineStatement>& statements) const override;
    // The engine's errors as Oracle words them, with its code (EngineErrors.cpp).
    QString errorMessage(const QSqlError& error) const override;
    // From the declarations of the columns (NUMBER, DATE, VARCHAR2, ...), not from the values.
    std::vector<int> declaredTypes(const QSqlQuery& cursor) const override;
    // The driver's record drops every double quote from a name ("C""X" comes back as CX).
    QStringList columnNames(const QSqlQuery& cursor) const override;
    // Straight from the engine (EngineCursor.cpp).
    std::unique_ptr<data::EngineCursor> openForwardCursor(const QSqlDatabase& db, const data::EngineStatement& statement,
                                                          const std::vector<QVariant>& values) const override;
};

// The types the columns of a prepared statement are declared with (OracleDialect::declaredTypes).
std::vector<int> declaredTypesOf(sqlite3_stmt* stmt);

// Registers the dialect with the data layer (once).
void registerOracleDialect();

} // namespace vorta::server
