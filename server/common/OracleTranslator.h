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
    DateAdd,    // (date, days): the date that many days (a fraction: hours and minutes) later
    DateSubtract, // (date, days): that many days earlier; (date, date): the days between them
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
    // Whether statements that create, alter or drop objects fail at once with Oracle's ORA-01031: the
    // engine's sessions have no right to them, and it would refuse them in words of its own.
    virtual bool refusesDefinitions() const { return false; }
    // The engine's name for a name Oracle holds exactly as written: a quoted name as it stands between its
    // quotes, an unquoted one in upper case. It goes to the engine quoted; the engine's names of the columns
    // of a result come back through the inverse.
    virtual QString engineName(const QString& name) const { return name; }
    // Whether a parameter bound as NULL is written as NULL in the statement, and arithmetic on a NULL is
    // NULL before the engine sees it: an engine that types a parameter from the statement around it would
    // find no type for one that stands alone, or take NULL + 1 for a whole number where a date goes.
    virtual bool writesNullParameters() const { return false; }
    // The type a NULL is given where it is inserted into a column of this type from every branch of a set
    // operation (the engine would take it for text); empty where a bare NULL does.
    virtual QString typeOfNull(ColumnType type) const
    {
        static_cast<void>(type);
        return {};
    }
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
// (every parameter may be, when null), types those bound as dates. Throws vorta::DatabaseError naming a
// construct it cannot rewrite, or a number it cannot hold (checkNumberHeld).
std::vector<data::EngineStatement> translateOracle(const QString& sql, const QStringList* textParameters,
                                                   const OracleTarget& target, const data::ParameterTypes* types = nullptr);

// The type of a column from the words of its declaration (NUMBER, DATE, VARCHAR2, ...).
ColumnType typeOfDeclared(const QByteArray& declared);

// The numbers the servers hold as given. The embedded engine keeps a number as a 64-bit integer or a
// binary real, and the data layer reads every number as a binary real, which keeps 15 significant
// digits; Oracle's NUMBER keeps 38 below 10^126. A number is held when it is below 10^126 in magnitude
// and has at most 15 significant digits, or is a whole number up to 2^53 (exact as a binary real), or,
// written as digits alone where the engine keeps it as an integer (a literal), up to 2^63 - 1. Anything
// else fails with ORA-01426 rather than come out rounded or infinite.
inline constexpr double NumberMagnitudeLimit = 1e126;
QString numericOverflow(); // "ORA-01426: numeric overflow"
// Throws vorta::DatabaseError (ORA-01426) when the decimal written as text ([+-]digits[.digits][e[+-]digits])
// is not held; text of any other form is left to whoever reads it. asLiteral: digits alone stand for an
// integer of the engine.
void checkNumberHeld(QStringView decimal, bool asLiteral);
// A binary real read or bound: finite and below 10^126 in magnitude.
inline bool numberHeld(double value)
{
    return value < NumberMagnitudeLimit && value > -NumberMagnitudeLimit;
}
// A number about to be bound, as the engine takes it: a binary real not held, or an unsigned integer
// beyond the engine's 64-bit integers, fails with ORA-01426. Any other value comes back as it is.
QVariant boundNumber(const QVariant& value);

} // namespace vorta::server
