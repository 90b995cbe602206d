#pragma once

// Statements written in Oracle's dialect, rewritten for an engine that lacks some of its constructs. The
// rewriting works on tokens, never inside literals, quoted names or comments: anonymous blocks become
// their statements, procedure calls and package members become the engine's routines, TABLE (pkg.fn)
// reads the session's prepared rows, DELETE gains its FROM, SET ROLE checks the role password, NVL /
// DECODE / || / SYSDATE / USER / MINUS get Oracle's meaning, '' is NULL, division and SUM are exact,
// ORDER BY puts nulls where Oracle does, and text compared with a column takes the column's type. What
// each of those becomes in a particular engine, its target says.

#include "platform/data/SqlDialect.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vorta::server {

enum class ObjectKind {
    Function,      // NAME(args) or NAME without arguments
    Procedure,     // called in an anonymous block
    TableFunction, // read through TABLE (NAME)
    Table,         // a per-session table known by another name
};

struct ObjectName
{
    const char* oracle; // upper case, dotted
    const char* engine; // function or table name inside the engine
    ObjectKind kind;
};

// The type a column is declared with, as far as a value compared with it is converted.
enum class ColumnType { Unknown, Text, Number, Date };

// The engine's routines that stand in for Oracle's built-in behaviour.
enum class Builtin {
    Sysdate,    // ()
    User,       // ()
    Sum,        // the aggregate (also over a window), adding exactly; empty: the engine's own SUM does
    Upper,      // (text), Unicode-aware
    Lower,      // (text)
    Divide,     // (a, b): exact, failing as Oracle does on a zero divisor
    Concat,     // (a, b, ...): Oracle's ||, which ignores nulls
    NlsNumber,  // (text): a number under the session's NLS settings
    NlsDate,    // (text): a date under the session's NLS settings
    Comparable, // (column, text): the text as the type of the column's value in each row
    SetRole,    // (role, password): SET ROLE ... IDENTIFIED BY
    ToChar,     // TO_CHAR, TO_NUMBER, TO_DATE with Oracle's formats; empty: the engine's own are Oracle's
    ToNumber,
    ToDate,
};

class OracleTarget
{
public:
    virtual ~OracleTarget() = default;
    // Who cannot run a statement: "The <server> cannot run this statement: ...".
    virtual QString serverName() const = 0;
    virtual const ObjectName* findObject(const QString& dottedName) const = 0;
    virtual QString routine(Builtin builtin) const = 0;
    // The engine's name for Oracle's ROWID pseudo-column; empty when it has one of that name.
    virtual QString rowId() const { return {}; }
    // What NVL becomes: COALESCE, unless the engine needs a routine that takes Oracle's mixed types.
    virtual QString nvl() const { return QStringLiteral("COALESCE"); }
    // The one-row table Oracle calls DUAL; empty when the engine has it under that name.
    virtual QString dualTable() const { return {}; }
    // The routine each operand of || goes through before Concat takes it (an engine whose Concat takes
    // text only); empty when Concat takes any value.
    virtual QString concatOperand() const { return {}; }
    // Whether a subquery in FROM needs an alias (Oracle's does not).
    virtual bool derivedTablesNeedAlias() const { return false; }
    // The words of an equality that finds NULL equal to NULL (DECODE's).
    virtual QString nullSafeEquals() const { return QStringLiteral("IS"); }
    // The statements that enable a role with its password (the password as the rule of its quotes makes
    // it), run as one block: by default the SetRole routine's call.
    // Whether NVL's text arguments must say they are texts (the engine offers NVL of a number and a text).
    virtual bool nvlNeedsTypedTexts() const { return false; }
    // Whether the engine's LIKE takes a backslash for an escape character when the statement names none.
    virtual bool likeEscapesByDefault() const { return false; }
    // The placeholder of a parameter, by its name.
    virtual QString placeholder(const QString& name) const
    {
        static_cast<void>(name);
        return QStringLiteral("?");
    }
    virtual QStringList setRoleStatements(const QString& roleLiteral, const QString& passwordLiteral) const;
    // The engine's schema, where a text compared with a column is converted to the column's type: whether
    // the table exists (schema empty: the default one), and a column's declared type. Names are as the
    // statement gives them: unquoted ones upper case.
    virtual bool knowsSchema() const { return false; }
    virtual bool tableExists(const QString& schema, const QString& table) const
    {
        static_cast<void>(schema);
        static_cast<void>(table);
        return false;
    }
    // Empty when the table has no such column; Unknown when it is declared without a type the rule knows.
    virtual std::optional<ColumnType> columnType(const QString& schema, const QString& table, const QString& column) const
    {
        static_cast<void>(schema);
        static_cast<void>(table);
        static_cast<void>(column);
        return std::nullopt;
    }
};

// The statements to run for one text, in order; textParameters names the parameters bound as text
// (every parameter may be, when null). Throws vorta::DatabaseError naming a construct it cannot rewrite.
std::vector<data::EngineStatement> translateOracle(const QString& sql, const QStringList* textParameters,
                                                   const OracleTarget& target);

// The type of a column from the words of its declaration (NUMBER, DATE, VARCHAR2, ...).
ColumnType typeOfDeclared(const QByteArray& declared);

} // namespace vorta::server
