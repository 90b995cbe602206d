/*
 * Runs the SQL text of a query on the database its alias names and serves the resulting rows by
 * position. run() renews the parameters from the text, splits it into engine statements and
 * executes them between the begin, commit or rollback commands chosen for them, which leaves at
 * most one open cursor: a QSqlQuery or the engine's own. Row access then goes through
 * positionCursor(), which moves that cursor and keeps the count of rows known so far. The current
 * row is held apart from the cursor, so reading another position does not change it. Names, types
 * and cached conversions of the columns last until close().
 */
#include "Query.h"

#include "Database.h"
#include "SqlDialect.h"
#include "SqlLexer.h"
#include "platform/base/Exception.h"
#include "platform/base/VectorState.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlField>
#include <QSqlRecord>

#include <algorithm>
#include <cmath>

namespace vorta::data {
namespace {

// An engine error, with what the engine said.
class EngineFailure : public DatabaseError
{
public:
    EngineFailure(const QString& message, const QSqlError& error)
        : DatabaseError(message)
        , error_(error)
    {}
    const QSqlError& error() const { return error_; }

private:
    // Kept so that run() can hand the engine's error to the dialect's afterRollback() once the
    // rollback commands have run.
    QSqlError error_;
};

// An engine error that says the connection itself is gone.
class LostConnection : public ConnectionLostError
{
public:
    using ConnectionLostError::ConnectionLostError;
};

// Without a dialect the database's own text comes first, then the driver's, then whatever
// QSqlError puts together.
QString engineMessage(const QSqlError& e, const SqlDialect* dialect = nullptr)
{
    if (dialect)
        return dialect->errorMessage(e);
    QString text = e.databaseText();
    if (text.isEmpty())
        text = e.driverText();
    return text.isEmpty() ? e.text() : text;
}

// The exception type steers run(): a LostConnection skips the rollback commands, an EngineFailure
// runs them.
[[noreturn]] void throwEngineError(const QSqlError& e, const SqlDialect* dialect)
{
    if (dialect && dialect->connectionLost(e))
        throw LostConnection(engineMessage(e, dialect));
    throw EngineFailure(engineMessage(e, dialect), e);
}

void engineCommand(const QSqlDatabase& conn, const QString& sql, const SqlDialect* dialect)
{
    QSqlQuery q(conn);
    if (!q.exec(sql))
        throwEngineError(q.lastError(), dialect);
}

} // namespace

// The order of the tests matters. Null and empty values are taken out first, and the floating
// types and Currency come before isNumeric(), because that branch binds through toInt64(), which
// has no room for a fraction.
void Param::setValue(const Variant& v)
{
    if (v.isNull() || v.isEmpty())
        setNull();
    else if (v.type() == VarType::Date)
        setAsDateTime(v.toDateTime());
    else if (v.type() == VarType::Single || v.type() == VarType::Double || v.type() == VarType::Currency)
        setAsFloat(v.toDouble());
    else if (v.isNumeric())
        setAsInteger(v.toInt64());
    else if (v.type() == VarType::Boolean)
        setAsInteger(v.raw().toBool() ? 1 : 0);
    else
        setAsString(v.toText());
}

// ---- Field

QString Field::fieldName() const { return query_->fieldNames().value(index_); }
QString Field::displayName() const { return query_->displayLabel(index_); }
FieldType Field::dataType() const { return query_->fieldType(index_); }
// A Field holds only the query and a column index, so its value follows the query's current row
// and the query must outlive it.
Variant Field::value() const { return Variant::fromQVariant(query_->currentValue(index_)); }
bool Field::isNull() const { return value().isNull(); }
QString Field::asString() const { return value().toText(); }
double Field::asFloat() const
{
    // Null reads as 0.0, so a caller that must tell it from a stored zero has to ask isNull().
    const Variant v = value();
    return v.isNull() ? 0.0 : v.toDouble();
}
qint32 Field::asInteger() const
{
    const Variant v = value();
    return v.isNull() ? 0 : static_cast<qint32>(v.toInt64());
}
QDateTime Field::asDateTime() const { return value().toDateTime(); }
QByteArray Field::asBytes() const { return value().toBytes(); }

// ---- Query

Query::Query(QString databaseName)
    : databaseName_(std::move(databaseName))
{}

Query::~Query()
{
    // Detaches from the Database that run() attached this object to, before the object is gone.
    close();
}

void Query::setDatabaseName(const QString& name)
{
    // An open cursor belongs to the connection of the old alias, so it goes before the name
    // changes.
    close();
    databaseName_ = name;
}

// sql() hands out a mutable reference, so no setter can tell when the text changes. The text is
// therefore compared with the last one parsed each time the parameters are needed.
void Query::renewParams()
{
    const QString current = text();
    if (parsed_ && current == parsedText_)
        return;
    // Parameters that keep their name keep their value, as when a sort or a search rewrites the text.
    std::vector<Param> renewed;
    for (const QString& name : parameterNames(current)) {
        renewed.emplace_back(name);
        for (const Param& old : params_) {
            if (old.name().compare(name, Qt::CaseInsensitive) == 0) {
                // Copies the whole old parameter, its spelling of the name included: when :Code
                // becomes :CODE in the text, the entry stays "Code" with its value.
                renewed.back() = old;
                break;
            }
        }
    }
    // Replaces the list, so pointers and references from findParam(), paramByName() or params() do
    // not survive a change of the text.
    params_ = std::move(renewed);
    parsedText_ = current;
    parsed_ = true;
}

std::vector<Param>& Query::params()
{
    renewParams();
    return params_;
}

Param* Query::findParam(const QString& name)
{
    renewParams();
    for (Param& p : params_) {
        if (p.name().compare(name, Qt::CaseInsensitive) == 0)
            return &p;
    }
    return nullptr;
}

Param& Query::paramByName(const QString& name)
{
    if (Param* p = findParam(name))
        return *p;
    throw DatabaseError(QStringLiteral("Parameter '%1' not found").arg(name));
}

void Query::open()
{
    run(Rows::Required);
}

void Query::execSql()
{
    run(Rows::Discard);
    close();
}

bool Query::execute()
{
    return run(Rows::IfAny);
}

// Runs the statements in order; only the last one can leave a cursor behind. It cleans up nothing
// when it throws: run() resets the cursors and failed_ after it.
void Query::runStatements(QSqlDatabase& conn, const std::vector<EngineStatement>& statements, const SqlDialect* dialect,
                          Rows rows)
{
    for (size_t i = 0; i < statements.size(); ++i) {
        const EngineStatement& st = statements[i];
        std::vector<QVariant> values;
        values.reserve(size_t(st.parameters.size()));
        // Values are gathered in the order the statement lists its parameters, because
        // addBindValue() binds by position. A name listed twice is bound twice.
        for (const QString& name : st.parameters) {
            const Param* p = findParam(name);
            if (!p)
                throw DatabaseError(QStringLiteral("Parameter '%1' not found").arg(name));
            if (!p->isBound())
                throw DatabaseError(QStringLiteral("No value for parameter '%1'").arg(p->name()));
            values.push_back(dialect ? dialect->toEngine(p->value()) : p->value());
        }
        const bool last = i + 1 == statements.size();
        base::clearUpperVectorState();
        // A single statement read front to back: by the engine's own means, when it has them.
        if (last && i == 0 && dialect && forwardOnly_ && rows != Rows::Discard && st.yieldsRows && !st.inBlock) {
            // An empty result means the dialect has no such cursor for this statement, which then
            // goes the QSqlQuery way below.
            if (auto own = dialect->openForwardCursor(conn, st, values)) {
                // With no columns the engine's cursor is dropped: an error for open(), simply no
                // rows for execute().
                if (own->columnCount() > 0) {
                    engineCursor_ = std::move(own);
                    engineRow_ = -1;
                    engineDone_ = false;
                } else if (rows == Rows::Required) {
                    throw DatabaseError(QStringLiteral("The statement returns no rows"));
                }
                continue;
            }
        }
        auto q = std::make_unique<QSqlQuery>(conn);
        // Qt wants this set before the statement is prepared.
        q->setForwardOnly(forwardOnly_);
        if (dialect)
            dialect->prepareCursor(*q);
        if (!q->prepare(st.sql))
            throwEngineError(q->lastError(), dialect);
        for (QVariant& v : values)
            q->addBindValue(v);
        base::clearUpperVectorState();
        if (!q->exec()) {
            // The error is copied first, since q is empty once the statement has moved to failed_.
            const QSqlError error = q->lastError();
            // The engine may free what it prepared only once the failure is rolled back.
            failed_ = std::move(q);
            throwEngineError(error, dialect);
        }
        // Finishes what nobody will read. For an insert followed by a select under open(), the
        // insert ends here and the select goes on to become cursor_. Under Rows::Required a last
        // statement marked as yielding rows also passes, even when the engine says it is no
        // select, and the next test rejects it.
        if (!last || rows == Rows::Discard || !st.yieldsRows || (rows == Rows::IfAny && !q->isSelect())) {
            q->finish();
            continue;
        }
        if (!q->isSelect())
            throw DatabaseError(QStringLiteral("The statement returns no rows"));
        cursor_ = std::move(q);
    }
    // Reached by open() when the last statement is not marked as yielding rows. It has run by
    // then, but the throw still lands in the rollback handling of run().
    if (!cursor_ && !engineCursor_ && rows == Rows::Required)
        throw DatabaseError(QStringLiteral("The statement returns no rows"));
}

// Prepares, executes and, when a cursor stays open, describes the columns and goes to the first
// row. Returns whether there is a cursor, which is also true for a result with no rows.
bool Query::run(Rows rows)
{
    // Comes before anything that can throw, so an unknown alias or an empty statement does not
    // leave the previous result open.
    close();
    renewParams();
    Database& db = Database::byAlias(databaseName_);
    QSqlDatabase conn = db.connection();
    // The driver runs nothing on a closed connection and says nothing about why.
    if (!conn.isOpen())
        throw ConnectionLostError(QStringLiteral("ORA-03114: não há conexão com o banco de dados: ela foi fechada."));
    QStringList textParameters;
    ParameterTypes types;
    for (const Param& p : params_) {
        // An empty string and an invalid date count as null here, besides a parameter set to null.
        // An empty string is listed as a text parameter as well.
        if (p.type() == ParamType::Null || (p.type() == ParamType::String && p.value().toString().isEmpty())
            || (p.type() == ParamType::Date && !p.value().toDateTime().isValid()))
            types.nulls.insert(p.name().toUpper());
        if (p.type() == ParamType::String)
            textParameters << p.name();
        else if (p.type() == ParamType::Date)
            types.dates.insert(p.name().toUpper());
        else if (p.type() == ParamType::Float && !p.value().isNull() && std::trunc(p.value().toDouble()) != p.value().toDouble())
            types.fractions.insert(p.name().toUpper());
    }
    const std::vector<EngineStatement> statements = engineStatements(conn, text(), &textParameters, &types);
    if (statements.empty())
        throw DatabaseError(QStringLiteral("Empty statement"));
    const SqlDialect* dialect = dialectFor(conn);

    // A block runs whole or not at all: what its earlier statements did goes when a later one fails.
    const bool block = std::any_of(statements.begin(), statements.end(), [](const EngineStatement& st) { return st.inBlock; });
    // A statement alone is one whole too, in the transaction it runs in. An engine that reads a statement by
    // its own cursor does so only outside a transaction, where it needs no such commands.
    const BlockCommands commands = block     ? (dialect ? dialect->blockCommandsFor(conn, statements) : savepointBlock())
                                   : dialect ? dialect->statementCommands(conn)
                                             : BlockCommands{};
    // The begin command stands outside the inner try: if it fails there is nothing to roll back.
    // What follows it, the commit commands included, is inside.
    try {
        if (!commands.begin.isEmpty())
            engineCommand(conn, commands.begin, dialect);
        try {
            for (const QString& command : commands.afterBegin)
                engineCommand(conn, command, dialect);
            runStatements(conn, statements, dialect, rows);
            for (const QString& command : commands.commit)
                engineCommand(conn, command, dialect);
        } catch (const LostConnection&) {
            // On a lost connection no rollback command could run, so the outer handler only
            // releases the statements.
            throw;
        } catch (const EngineFailure& failure) {
            // Open cursors go before the rollback commands and the failed statement after them.
            // The result of a rollback command is ignored, so the caller gets the error that
            // started it all.
            cursor_.reset();
            engineCursor_.reset();
            for (const QString& command : commands.rollback)
                QSqlQuery(conn).exec(command);
            failed_.reset();
            if (dialect)
                dialect->afterRollback(conn, failure.error());
            throw;
        } catch (...) {
            // Failures that carry no QSqlError, such as an unbound parameter or a missing result,
            // undo the block too, but have nothing to give to afterRollback().
            cursor_.reset();
            engineCursor_.reset();
            for (const QString& command : commands.rollback)
                QSqlQuery(conn).exec(command);
            failed_.reset();
            throw;
        }
    } catch (const LostConnection& lost) {
        // This handler must stand before the one for ConnectionLostError, its base class. It also
        // releases failed_, which the inner handler left alone.
        cursor_.reset();
        engineCursor_.reset();
        failed_.reset();
        throw ConnectionLostError(db.connectionLost(lost.message()));
    } catch (const ConnectionLostError& lost) { // the engine's own cursor found it gone
        throw ConnectionLostError(db.connectionLost(lost.message()));
    }
    if (!cursor_ && !engineCursor_)
        return false;

    dialect_ = dialect;
    const QSqlRecord record = cursor_ ? cursor_->record() : QSqlRecord();
    const int columns = cursor_ ? record.count() : engineCursor_->columnCount();
    const std::vector<int> declared = engineCursor_ ? engineCursor_->declaredTypes()
                                      : dialect    ? dialect->declaredTypes(*cursor_)
                                                   : std::vector<int>();
    const QStringList names = engineCursor_ ? engineCursor_->columnNames() : dialect ? dialect->columnNames(*cursor_) : QStringList();
    std::vector<bool> fromDeclaration;
    for (int c = 0; c < columns; ++c) {
        // The dialect's or engine cursor's names count only when there is one for each column; a
        // list of three for four columns is ignored as a whole.
        fieldNames_ << (names.size() == columns ? names.at(c) : record.fieldName(c));
        // A type declared by the dialect or the engine's cursor wins over the one the driver
        // reports. Only the former is marked as declared, so a driver's type may still be
        // corrected from the first row below.
        const int own = c < int(declared.size()) ? declared[size_t(c)] : int(QMetaType::UnknownType);
        fromDeclaration.push_back(own != QMetaType::UnknownType);
        FieldType t = FieldType::Unknown;
        switch (own != QMetaType::UnknownType ? own : cursor_ ? record.field(c).metaType().id() : int(QMetaType::UnknownType)) {
        case QMetaType::Int:
        case QMetaType::LongLong:
            t = FieldType::Integer;
            break;
        case QMetaType::Double:
            t = FieldType::Float;
            break;
        case QMetaType::QByteArray:
            t = FieldType::Blob;
            break;
        case QMetaType::QString:
            t = FieldType::String;
            break;
        case QMetaType::QDate:
        case QMetaType::QDateTime:
            t = FieldType::DateTime;
            break;
        default:
            break;
        }
        fieldTypes_.push_back(t);
    }
    // Sized before the first row is read, because valueAt() already uses this cache there and
    // passes it by for a column beyond its size.
    converted_.assign(size_t(fieldCount()), {});
    // Must be set before first(). At the end of the rows checkConnectionAtEnd() asks database_
    // about an engine cursor's connection, and a null pointer there would make an empty result
    // look like a closed connection.
    database_ = &db;
    db.attach(this);
    first();
    if (!eof_) {
        // A column without a declared type (an expression) takes the type of its first row's value
        // (a float column may hold an integral value, though). A declared type stays, whatever the
        // first row holds: a number column whose first row is null is still a number column.
        for (int c = 0; c < fieldCount(); ++c) {
            if (fromDeclaration[size_t(c)])
                continue;
            // This is the value after the dialect's conversion, so text that becomes a date and
            // time makes the column DateTime.
            const QVariant v = currentValue(c);
            if (v.isNull())
                continue;
            if (v.typeId() == QMetaType::QDateTime)
                fieldTypes_[c] = FieldType::DateTime;
            else if (fieldTypes_[c] != FieldType::Float || v.typeId() == QMetaType::Double)
                fieldTypes_[c] = v.typeId() == QMetaType::Double ? FieldType::Float
                                 : v.typeId() == QMetaType::QString ? FieldType::String
                                 : v.typeId() == QMetaType::QByteArray ? FieldType::Blob
                                                                       : FieldType::Integer;
        }
    }
    return true;
}

// Returns to the state before run(). The statement, the parameters and the display labels stay for
// the next open, and closing twice does no harm.
void Query::close()
{
    cursor_.reset();
    engineCursor_.reset();
    engineRow_ = -1;
    engineDone_ = false;
    fieldNames_.clear();
    fieldTypes_.clear();
    converted_.clear();
    current_ = -1;
    fetched_ = 0;
    allFetched_ = false;
    eof_ = bof_ = true;
    dialect_ = nullptr;
    if (database_) {
        database_->detach(this);
        database_ = nullptr;
    }
}

void Query::requireActive() const
{
    if (!isActive())
        throw DatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

bool Query::canRewind() const
{
    if (engineCursor_) // before its first row or on it, as long as it has not run out past it
        return (!engineDone_ && engineRow_ <= 0) || (allFetched_ && fetched_ == 0);
    // A result known to be empty can be rewound too: positionCursor(0) then answers from the
    // counts without moving the cursor.
    return cursor_ && (!forwardOnly_ || cursor_->at() == QSql::BeforeFirstRow || cursor_->at() == 0 || (allFetched_ && fetched_ == 0));
}

// Does not return. An EngineFailure passes through as it is, while a lost connection is first
// reported to the Database, which supplies the message.
void Query::throwReadError(const QSqlError& error) const
{
    try {
        throwEngineError(error, dialect_);
    } catch (const LostConnection& lost) {
        Database* db = database_;
        if (!db)
            throw;
        throw ConnectionLostError(db->connectionLost(lost.message()));
    }
}

// A connection that drops in the middle can look like a normal end: 500 rows of 2000 would pass
// for the whole result. So the connection is asked before an end is believed.
void Query::checkConnectionAtEnd() const
{
    const bool open = cursor_ ? cursor_->driver() && cursor_->driver()->isOpen() : database_ && database_->connection().isOpen();
    if (!open)
        throw ConnectionLostError(QStringLiteral("ORA-03114: não há conexão com o banco de dados: ela foi fechada durante a "
                                                 "leitura, e as linhas lidas não estão completas."));
}

// A forward-only cursor moves one row at a time, so that the row count is known when it runs out.
bool Query::stepCursorTo(int row) const
{
    if (engineCursor_) {
        // After the cursor has run out, engineRow_ still names the last row although the cursor
        // has left it. With 10 rows read, row 9 must therefore be refused by the second test.
        if (row < engineRow_ || (engineDone_ && row < fetched_))
            throw DatabaseError(QStringLiteral("A forward-only dataset cannot go back to a row it has left"));
        while (engineRow_ < row) {
            bool more = false;
            if (!engineDone_) {
                try {
                    more = engineCursor_->next();
                } catch (const ConnectionLostError& lost) {
                    if (!database_)
                        throw;
                    throw ConnectionLostError(database_->connectionLost(lost.message()));
                } catch (const DatabaseError&) {
                    // The error may only be a consequence of a closed connection, in which case
                    // that is what the caller is told.
                    checkConnectionAtEnd();
                    throw;
                }
                if (!more)
                    checkConnectionAtEnd();
            }
            if (!more) {
                engineDone_ = allFetched_ = true;
                // engineRow_ is the last row that came, so a stop after row 4 gives 5 rows, and a
                // stop at -1 gives none.
                fetched_ = std::max(fetched_, engineRow_ + 1);
                return false;
            }
            ++engineRow_;
            fetched_ = std::max(fetched_, engineRow_ + 1);
        }
        return true;
    }
    // Past the end at() is QSql::AfterLastRow, a negative number, so the first comparison cannot
    // catch a step back from there.
    if (row < cursor_->at() || (cursor_->at() == QSql::AfterLastRow && row < fetched_))
        throw DatabaseError(QStringLiteral("A forward-only dataset cannot go back to a row it has left"));
    while (cursor_->at() < row) {
        // Remembered because a failed next() leaves the cursor after the last row, where at() no
        // longer tells the count. A value of 9 here means 10 rows, and -1 means none.
        const int before = cursor_->at();
        if (!cursor_->next()) {
            checkConnectionAtEnd();
            if (cursor_->lastError().isValid())
                throwReadError(cursor_->lastError());
            allFetched_ = true;
            fetched_ = std::max(fetched_, before + 1);
            return false;
        }
        fetched_ = std::max(fetched_, cursor_->at() + 1);
    }
    return true;
}

// Puts the cursor on a row, or returns false when there is none. It leaves current_ alone and
// changes only the mutable reading state, which is why const readers can call it.
bool Query::positionCursor(int row) const
{
    if (row < 0)
        return false;
    base::clearUpperVectorState();
    // Reading several columns of one row ends here, without a move. A forward-only cursor depends
    // on it, as it could not come back to the row.
    if (engineCursor_ ? !engineDone_ && engineRow_ == row : cursor_->at() == row)
        return true;
    if (allFetched_ && row >= fetched_)
        return false;
    if (forwardOnly_ || engineCursor_)
        return stepCursorTo(row);
    if (cursor_->seek(row)) {
        // Reaching a row proves those before it: a seek to row 199 makes 200 rows known.
        fetched_ = std::max(fetched_, row + 1);
        return true;
    }
    checkConnectionAtEnd();
    if (cursor_->lastError().isValid())
        throwReadError(cursor_->lastError());
    // The engine ran out before 'row': every row is read now, so finding the last one costs nothing.
    allFetched_ = true;
    fetched_ = cursor_->last() ? cursor_->at() + 1 : 0;
    return false;
}

// On failure the current row and both flags stay as they were, though the cursor itself may have
// moved.
bool Query::moveTo(int row)
{
    requireActive();
    if (!positionCursor(row))
        return false;
    current_ = row;
    eof_ = bof_ = false;
    return true;
}

void Query::first()
{
    requireActive();
    // The row found is the first one, so bof_ is put back after moveTo() has cleared it.
    if (moveTo(0)) {
        bof_ = true;
        return;
    }
    current_ = -1;
    eof_ = bof_ = true;
}

void Query::next()
{
    requireActive();
    if (eof_)
        return;
    // Past the end current_ stays on the last row and only eof_ is set, so prior() from there goes
    // to the row before the last.
    if (!moveTo(current_ + 1))
        eof_ = true;
    bof_ = false;
}

void Query::prior()
{
    requireActive();
    if (current_ <= 0) {
        bof_ = true;
        return;
    }
    moveTo(current_ - 1);
}

bool Query::isEmpty() const
{
    requireActive();
    // The count is tested first because a forward-only cursor that has gone past row 0 would throw
    // when asked for it again.
    return fetched_ == 0 && !positionCursor(0);
}

void Query::fetchUpTo(int rows)
{
    requireActive();
    if (allFetched_ || fetched_ >= rows)
        return;
    positionCursor(rows - 1);
    // Brings the cursor back to the current row. A forward-only query cannot go back, so reading
    // ahead of a current row throws here.
    if (current_ >= 0)
        positionCursor(current_);
}

// Ignores case and takes the first match, so the second of two columns with the same name can be
// reached by index only.
int Query::fieldIndex(const QString& name) const
{
    for (int i = 0; i < fieldNames_.size(); ++i) {
        if (fieldNames_[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

Field Query::field(int index) const
{
    if (index < 0 || index >= fieldCount())
        throw DatabaseError(QStringLiteral("Field index out of range: %1").arg(index));
    return Field(this, index);
}

Field Query::fieldByName(const QString& name) const
{
    const int i = fieldIndex(name);
    if (i < 0)
        throw DatabaseError(QStringLiteral("Field '%1' not found").arg(name));
    return Field(this, i);
}

void Query::setDisplayLabel(const QString& fieldName, const QString& label)
{
    // Keyed by name in upper case rather than by index, so a label can be set before the query is
    // opened and outlasts a reopening.
    displayLabels_.insert(fieldName.toUpper(), label);
}

QString Query::displayLabel(int index) const
{
    const QString name = fieldNames_.value(index);
    return displayLabels_.value(name.toUpper(), name);
}

FieldType Query::fieldType(int index) const
{
    // An index out of range gives Unknown, where field() would throw.
    return index >= 0 && index < int(fieldTypes_.size()) ? fieldTypes_[index] : FieldType::Unknown;
}

// Reads any row without making it current. A row that does not exist gives an invalid QVariant,
// not an error.
QVariant Query::valueAt(int row, int column) const
{
    requireActive();
    if (!positionCursor(row))
        return {};
    // Values from the engine's own cursor are returned as they come, without the dialect's
    // conversion.
    if (engineCursor_)
        return engineCursor_->value(column);
    const QVariant v = cursor_->value(column);
    if (!dialect_)
        return v;
    if (v.typeId() != QMetaType::QString || v.isNull() || size_t(column) >= converted_.size())
        return dialect_->fromEngine(v);
    // Looks at the string inside the QVariant without copying it. The cast holds because the type
    // was tested just above.
    const QString& text = *static_cast<const QString*>(v.constData());
    // A fresh cache slot holds an empty text and no value, so an empty string would match it
    // without ever having been converted.
    if (text.isEmpty())
        return dialect_->fromEngine(v);
    auto& [lastText, lastValue] = converted_[size_t(column)];
    // Two hundred rows with the same date text are converted once. Comparing the sizes first
    // settles many differences cheaply.
    if (text.size() != lastText.size() || text != lastText) {
        lastValue = dialect_->fromEngine(v);
        lastText = text;
    }
    return lastValue;
}

QVariant Query::currentValue(int column) const
{
    requireActive();
    if (current_ < 0)
        return {};
    if (column < 0 || column >= fieldCount())
        throw DatabaseError(QStringLiteral("Field index out of range: %1").arg(column));
    return valueAt(current_, column);
}

} // namespace vorta::data
