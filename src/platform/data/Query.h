#pragma once

#include "Variant.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

class QSqlDatabase;
class QSqlQuery;
class QSqlError;

namespace vorta::data {

class Database;
class Query;
class SqlDialect;
class EngineCursor;
struct EngineStatement;

enum class ParamType { Unbound, Integer, Float, String, Date, Null };

class Param
{
public:
    explicit Param(QString name)
        : name_(std::move(name))
    {}
    const QString& name() const { return name_; }
    ParamType type() const { return type_; }
    bool isBound() const { return type_ != ParamType::Unbound; }
    const QVariant& value() const { return value_; }

    void setAsInteger(qint64 v) { set(ParamType::Integer, QVariant(qlonglong(v))); }
    void setAsFloat(double v) { set(ParamType::Float, QVariant(v)); }
    void setAsString(const QString& v) { set(ParamType::String, QVariant(v)); }
    void setAsDate(const QDate& v) { set(ParamType::Date, QVariant(QDateTime(v, QTime(0, 0)))); }
    void setAsDateTime(const QDateTime& v) { set(ParamType::Date, QVariant(v)); }
    void setNull() { set(ParamType::Null, QVariant()); }
    // Numbers bind as float (integers as integer), dates as date, strings as string, null and empty as null.
    void setValue(const Variant& v);
    void clear() { set(ParamType::Unbound, QVariant()); }

private:
    void set(ParamType t, QVariant v)
    {
        type_ = t;
        value_ = std::move(v);
    }
    QString name_;
    ParamType type_ = ParamType::Unbound;
    QVariant value_;
};

enum class FieldType { Unknown, String, Integer, Float, DateTime, Blob };

class Field
{
public:
    Field(const Query* query, int index)
        : query_(query)
        , index_(index)
    {}
    int index() const { return index_; }
    QString fieldName() const;
    QString displayName() const; // the display label when one was set, else the field name
    FieldType dataType() const;

    Variant value() const;
    bool isNull() const;
    QString asString() const;
    double asFloat() const;
    qint32 asInteger() const;
    QDateTime asDateTime() const;
    QByteArray asBytes() const;

private:
    const Query* query_;
    int index_;
};

// A statement held as a list of lines, run on the database named by alias. Rows are read from the
// engine only as far as they are visited.
class Query
{
public:
    explicit Query(QString databaseName = QStringLiteral("Data_Base"));
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    const QString& databaseName() const { return databaseName_; }
    void setDatabaseName(const QString& name);

    // The statement. Changing it (through this reference too) renews the parameter list; parameters
    // whose name stays keep their value.
    QStringList& sql() { return sql_; }
    const QStringList& sql() const { return sql_; }
    void setSql(const QStringList& lines) { sql_ = lines; }
    QString text() const { return sql_.join(u'\n'); }

    std::vector<Param>& params();
    Param& paramByName(const QString& name); // throws naming an unknown parameter
    Param* findParam(const QString& name);

    void open();    // the statement must return rows
    void execSql(); // runs it; rows, if any, are discarded
    bool execute(); // runs it and stays open when it returns rows; tells whether it did
    void close();
    bool isActive() const { return cursor_ != nullptr || engineCursor_ != nullptr; }
    // Read once, front to back: the engine keeps no row behind the current one, so a long result costs
    // no memory for the rows already read. Going back then throws. Takes effect at the next open.
    void setForwardOnly(bool on) { forwardOnly_ = on; }
    bool isForwardOnly() const { return forwardOnly_; }
    // Whether first() can still be reached (a forward-only query that has gone past it cannot).
    bool canRewind() const;

    void first();
    void next();
    void prior();
    bool bof() const { return bof_; }
    bool eof() const { return eof_; }
    bool isEmpty() const;
    int recNo() const { return current_; } // 0-based current row, -1 when none
    bool moveTo(int row);                  // false when there is no such row

    int fieldCount() const { return int(fieldNames_.size()); }
    const QStringList& fieldNames() const { return fieldNames_; }
    Field field(int index) const;
    Field fieldByName(const QString& name) const; // throws naming an unknown field
    int fieldIndex(const QString& name) const;    // -1 when unknown
    void setDisplayLabel(const QString& fieldName, const QString& label);
    QString displayLabel(int index) const;
    FieldType fieldType(int index) const;

    // For models: rows known so far, whether all were read, reading ahead, values by position.
    int fetchedRowCount() const { return fetched_; }
    bool allFetched() const { return allFetched_; }
    void fetchUpTo(int rows); // reads ahead until that many rows are known, or all are
    QVariant valueAt(int row, int column) const;
    QVariant currentValue(int column) const;

private:
    friend class Database;
    enum class Rows { Required, Discard, IfAny };
    bool run(Rows rows);
    void runStatements(QSqlDatabase& conn, const std::vector<EngineStatement>& statements, const SqlDialect* dialect,
                       Rows rows);
    void renewParams();
    bool positionCursor(int row) const;
    bool stepCursorTo(int row) const;
    [[noreturn]] void throwReadError(const QSqlError& error) const;
    // Where the rows stop coming: a connection closed or lost meanwhile cut the read short.
    void checkConnectionAtEnd() const;
    void requireActive() const;

    QString databaseName_;
    QStringList sql_;
    QString parsedText_;
    bool parsed_ = false;
    std::vector<Param> params_;
    Database* database_ = nullptr;
    std::unique_ptr<QSqlQuery> cursor_;
    std::unique_ptr<QSqlQuery> failed_; // the statement that failed, until what it did is rolled back
    // Or, for a statement read front to back, the engine's own cursor (SqlDialect::openForwardCursor),
    // with the row it is on (-1 before the first) and whether it ran out.
    std::unique_ptr<EngineCursor> engineCursor_;
    mutable int engineRow_ = -1;
    mutable bool engineDone_ = false;
    const SqlDialect* dialect_ = nullptr;
    QStringList fieldNames_;
    std::vector<FieldType> fieldTypes_;
    QHash<QString, QString> displayLabels_;
    // Per column, the last non-empty text the dialect converted and what it became: a column often
    // holds the same text row after row (a date, a name), and the conversion is the dearest part of
    // reading it.
    mutable std::vector<std::pair<QString, QVariant>> converted_;
    bool forwardOnly_ = false;
    int current_ = -1;
    mutable int fetched_ = 0;
    mutable bool allFetched_ = false;
    bool eof_ = true;
    bool bof_ = true;
};

} // namespace vorta::data
