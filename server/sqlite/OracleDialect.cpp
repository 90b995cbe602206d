/*
 * Joins the data layer to the embedded SQLite engine for statements written in Oracle's dialect.
 * On the way in, translate() has the shared translator rewrite the statement, with EmbeddedTarget
 * naming the engine's functions and looking up tables and column types, and toEngine() puts bound
 * values into the form the engine stores. On the way out, fromEngine() turns results back, dates
 * above all, and the column queries read names and declared types straight from the prepared
 * statement behind the cursor.
 */
#include "OracleDialect.h"

#include "FunctionSupport.h"
#include "Routines.h"
#include "common/OracleTranslator.h"
#include "Session.h"
#include "platform/base/Exception.h"

#include <QSqlResult>
#include <sqlite3.h>

#include <limits>
#include <optional>

namespace vorta::server {
namespace {

// What the Oracle constructs become in the embedded engine: its registered functions, and the declared
// types of its schema's columns.
class EmbeddedTarget final : public OracleTarget
{
public:
    // The handle is borrowed and is null when a statement is translated without a connection.
    // tableExists() and columnType() pass it on unchecked, so knowsSchema() has to be asked first.
    explicit EmbeddedTarget(sqlite3* db)
        : db_(db)
    {}

    QString serverName() const override { return QStringLiteral("embedded server"); }
    const ObjectName* findObject(const QString& dottedName) const override { return server::findObject(dottedName); }

    QString routine(Builtin b) const override
    {
        // There is no default label, so a compiler that checks switches over enumerations can
        // point out a Builtin added without a name here. Names such as fn::Divide are the
        // constants registerFunctions() uses, which keeps the rewritten SQL and the registered
        // functions in step.
        switch (b) {
        case Builtin::Sysdate:
            return QLatin1String(fn::Sysdate);
        case Builtin::User:
            return QLatin1String(fn::User);
        case Builtin::Sum:
            return QLatin1String(fn::Sum);
        case Builtin::Upper:
            return QLatin1String(fn::Upper);
        case Builtin::Lower:
            return QLatin1String(fn::Lower);
        case Builtin::Divide:
            return QLatin1String(fn::Divide);
        case Builtin::Concat:
            return QLatin1String(fn::Concat);
        case Builtin::NlsNumber:
            return QLatin1String(fn::NlsNumber);
        case Builtin::NlsDate:
            return QLatin1String(fn::NlsDate);
        case Builtin::Comparable:
            return QLatin1String(fn::Comparable);
        case Builtin::SetRole:
            return QLatin1String(fn::SetRole);
        case Builtin::DateAdd:
            return QLatin1String(fn::DateAdd);
        case Builtin::DateSubtract:
            return QLatin1String(fn::DateSubtract);
        case Builtin::ToChar:
        case Builtin::ToNumber:
        case Builtin::ToDate:
            return {}; // registered under Oracle's names
        }
        return {};
    }

    bool knowsSchema() const override { return db_ != nullptr; }

    // With a null column name the engine only checks that the table is there. An empty schema is
    // passed as null, which makes it search the attached databases as for an unqualified name. A
    // view counts as not found, since this call reports an error for one.
    bool tableExists(const QString& schema, const QString& table) const override
    {
        const QByteArray s = schema.toUtf8();
        return sqlite3_table_column_metadata(db_, s.isEmpty() ? nullptr : s.constData(), table.toUtf8().constData(), nullptr,
                                             nullptr, nullptr, nullptr, nullptr, nullptr)
               == SQLITE_OK;
    }

    // No value means that the table or column was not found; a column declared without a type
    // still gets an answer, worked out from an empty declaration.
    std::optional<ColumnType> columnType(const QString& schema, const QString& table, const QString& column) const override
    {
        const QByteArray s = schema.toUtf8();
        const char* declared = nullptr;
        if (sqlite3_table_column_metadata(db_, s.isEmpty() ? nullptr : s.constData(), table.toUtf8().constData(),
                                          column.toUtf8().constData(), &declared, nullptr, nullptr, nullptr, nullptr)
            != SQLITE_OK)
            return std::nullopt;
        // The declaration belongs to the engine and may not outlast the next call into it, so it
        // is copied at once.
        return typeOfDeclared(QByteArray(declared ? declared : ""));
    }

private:
    sqlite3* db_;
};

} // namespace

bool OracleDialect::appliesTo(const QSqlDatabase& db) const
{
    return serverInstalled(sqliteHandle(db));
}

std::vector<data::EngineStatement> OracleDialect::translate(const QString& sql, const QStringList* textParameters,
                                                           const QSqlDatabase* db, const data::ParameterTypes* types) const
{
    // The embedded server takes each value with the type it is bound with; the dates among them are
    // added to and subtracted as dates.
    return translateOracle(sql, textParameters, EmbeddedTarget(db ? sqliteHandle(*db) : nullptr), types);
}

// Dates go in as text, and a plain QDate gets midnight so that it has the same shape as a full
// date and time. An empty string becomes null, because Oracle does not tell the two apart. Types
// not listed, int and qlonglong among them, pass through unchanged.
QVariant OracleDialect::toEngine(const QVariant& value) const
{
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::ULongLong:
        return boundNumber(value);
    case QMetaType::QDateTime:
        return value.isNull() ? QVariant() : QVariant(dateToEngine(value.toDateTime()));
    case QMetaType::QDate:
        return value.isNull() ? QVariant() : QVariant(dateToEngine(QDateTime(value.toDate(), QTime(0, 0))));
    case QMetaType::QString:
        return value.toString().isEmpty() ? QVariant() : value;
    default:
        return value;
    }
}

QVariant OracleDialect::fromEngine(const QVariant& value) const
{
    // A real the engine worked out beyond what Oracle holds (an overflow to infinity, say) is no result.
    if (value.typeId() == QMetaType::Double && !numberHeld(value.toDouble()) && !value.isNull())
        throw DatabaseError(numericOverflow());
    // Dates are recognised by the value alone, whatever the column is declared as: '2024-03-15
    // 10:30:00' has 19 characters and comes back as a QDateTime, while the ten characters of
    // '2024-03-15' stay text. The length test spares other strings the parse.
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString();
        if (text.size() == 19) {
            const QDateTime dt = dateFromEngine(text);
            if (dt.isValid())
                return dt;
        }
    }
    return value;
}

namespace {

// The type name is checked before the cast because another driver's handle would hold a different
// pointer. The variant stores the pointer itself, so constData() is a pointer to it. The cursor
// keeps ownership: callers must not finalize the statement or use it once the cursor is gone.
sqlite3_stmt* statementOf(const QSqlQuery& cursor)
{
    const QSqlResult* result = cursor.result();
    const QVariant handle = result ? result->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3_stmt*") != 0)
        return nullptr;
    return *static_cast<sqlite3_stmt* const*>(handle.constData());
}

} // namespace

QStringList OracleDialect::columnNames(const QSqlQuery& cursor) const
{
    sqlite3_stmt* stmt = statementOf(cursor);
    if (!stmt)
        return {};
    QStringList names;
    for (int c = 0; c < sqlite3_column_count(stmt); ++c)
        names << QString::fromUtf8(sqlite3_column_name(stmt, c));
    return names;
}

std::vector<int> OracleDialect::declaredTypes(const QSqlQuery& cursor) const
{
    sqlite3_stmt* stmt = statementOf(cursor);
    return stmt ? declaredTypesOf(stmt) : std::vector<int>();
}

std::vector<int> declaredTypesOf(sqlite3_stmt* stmt)
{
    // The engine's own affinity rules, with Oracle's DATE and TIMESTAMP read as dates.
    std::vector<int> types;
    // One entry per result column, in column order. The first match wins, so the order of the
    // tests counts: VARCHAR2(20) passes over DATE, TIME and INT and stops at CHAR, and
    // NUMBER(10,2) goes down to NUM and gives Double.
    for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
        const QString declared = QString::fromUtf8(sqlite3_column_decltype(stmt, c)).toUpper();
        int type = QMetaType::UnknownType; // an expression, or a type none of these names
        if (declared.contains(QLatin1String("DATE")) || declared.contains(QLatin1String("TIME")))
            type = QMetaType::QDateTime;
        else if (declared.contains(QLatin1String("INT")))
            type = QMetaType::LongLong;
        else if (declared.contains(QLatin1String("CHAR")) || declared.contains(QLatin1String("CLOB")) ||
                 declared.contains(QLatin1String("TEXT")))
            type = QMetaType::QString;
        else if (declared.contains(QLatin1String("BLOB")) || declared.contains(QLatin1String("RAW")))
            type = QMetaType::QByteArray;
        else if (declared.contains(QLatin1String("NUM")) || declared.contains(QLatin1String("DEC")) ||
                 declared.contains(QLatin1String("REAL")) || declared.contains(QLatin1String("FLOA")) ||
                 declared.contains(QLatin1String("DOUB")))
            type = QMetaType::Double;
        types.push_back(type);
    }
    return types;
}

void registerOracleDialect()
{
    // OracleDialect has no fields of its own, so one shared instance can serve every connection it
    // applies to.
    data::registerDialect(std::make_shared<OracleDialect>());
}

} // namespace vorta::server
