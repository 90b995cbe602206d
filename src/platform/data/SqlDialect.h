#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

namespace vorta::data {

// One statement ready for the engine: '?' placeholders, with the parameter name of each in order.
struct EngineStatement
{
    QString sql;
    QStringList parameters;
    bool yieldsRows = true; // false for a procedure call: whatever the engine returns is dropped
    bool inBlock = false;   // one of the statements of a block, which runs whole or not at all
};

// The commands that make a block of statements run whole or not at all.
struct BlockCommands
{
    QString begin;
    QStringList commit;
    QStringList rollback;
    QStringList afterBegin = {}; // run right after begin, before the block's statements
};

// A statement the engine runs by its own means, read once, front to back. It has run, and read its first
// row, when it is handed over.
class EngineCursor
{
public:
    virtual ~EngineCursor() = default;
    virtual int columnCount() const = 0;
    virtual QStringList columnNames() const = 0; // exactly as the engine gives them
    virtual std::vector<int> declaredTypes() const = 0; // as SqlDialect::declaredTypes
    virtual bool next() = 0; // to the next row (the first, the first time); false past the last; throws DatabaseError
    // Of the current row, as the Qt driver gives it and then SqlDialect::fromEngine converts it.
    virtual QVariant value(int column) const = 0;
};

// What a statement's parameters are bound with, where the engine's server would otherwise guess a type from
// the statement around them (a number beside 1 taken for a whole number, say). Names upper case.
struct ParameterTypes
{
    QSet<QString> fractions; // numbers that have a fraction
    QSet<QString> dates;     // dates and times
    QSet<QString> nulls;     // bound as NULL (a date among them is in dates too)
};

// What a database engine needs beyond Qt SQL: rewriting statements written in Oracle's dialect,
// and converting values on their way in and out.
class SqlDialect
{
public:
    virtual ~SqlDialect() = default;
    virtual bool appliesTo(const QSqlDatabase& db) const = 0;
    // Throws vorta::DatabaseError naming the construct it cannot translate. textParameters names the
    // parameters bound as text (without regard to case); when it is null every parameter may be text.
    // db is the connection the statements will run on, when known: its schema may shape the translation.
    // types, when given, tells how the other parameters are bound.
    virtual std::vector<EngineStatement> translate(const QString& sql, const QStringList* textParameters = nullptr,
                                                   const QSqlDatabase* db = nullptr, const ParameterTypes* types = nullptr) const = 0;
    virtual QVariant toEngine(const QVariant& value) const { return value; }
    // Must depend on the value alone: a query converts a text that repeats down a column once.
    virtual QVariant fromEngine(const QVariant& value) const { return value; }
    // By default a savepoint inside whatever transaction is open; an engine may open one of its own instead.
    virtual BlockCommands blockCommands(const QSqlDatabase& db) const;
    // The commands for a block of these statements: an engine may tell a block that only reads from one
    // that writes. By default blockCommands(db).
    virtual BlockCommands blockCommandsFor(const QSqlDatabase& db, const std::vector<EngineStatement>& statements) const
    {
        static_cast<void>(statements);
        return blockCommands(db);
    }
    // The commands around a statement that runs alone, so that its failure leaves the transaction it runs in
    // as it was (Oracle undoes the statement alone): none by default, the engine doing so by itself.
    virtual BlockCommands statementCommands(const QSqlDatabase& db) const
    {
        static_cast<void>(db);
        return {};
    }
    // The type each column of an executed statement is declared with, by position: a QMetaType id, or
    // QMetaType::UnknownType for a column the engine declares no type for (an expression). Empty when
    // the driver's record already tells the declared types.
    virtual std::vector<int> declaredTypes(const QSqlQuery& cursor) const
    {
        static_cast<void>(cursor);
        return {};
    }
    // The message of an engine's error as the user and the error wordings see it.
    virtual QString errorMessage(const QSqlError& error) const;
    // Whether the error says the connection itself is gone (the server restarted, the network failed):
    // nothing more can run on it.
    virtual bool connectionLost(const QSqlError& error) const
    {
        static_cast<void>(error);
        return false;
    }
    // A statement (or a block) failed with this error and what it did was rolled back: the engine may keep
    // what must outlive the rollback (Oracle's package state, say). Best effort: it never throws.
    virtual void afterRollback(const QSqlDatabase& db, const QSqlError& error) const
    {
        static_cast<void>(db);
        static_cast<void>(error);
    }
    // Settles how a statement's values are read before it is prepared (the precision of numbers, say).
    virtual void prepareCursor(QSqlQuery& cursor) const { static_cast<void>(cursor); }
    // Runs a statement that is read once, front to back, by the engine's own means when it has a cheaper
    // way than its Qt driver; null to run it through the driver. values are the bound values in order,
    // already converted by toEngine. Throws vorta::DatabaseError when the statement fails.
    virtual std::unique_ptr<EngineCursor> openForwardCursor(const QSqlDatabase& db, const EngineStatement& statement,
                                                            const std::vector<QVariant>& values) const
    {
        static_cast<void>(db);
        static_cast<void>(statement);
        static_cast<void>(values);
        return nullptr;
    }
    // The name of each column of an executed statement, by position, exactly as the engine gives it.
    // Empty when the driver's record keeps the names whole.
    virtual QStringList columnNames(const QSqlQuery& cursor) const
    {
        static_cast<void>(cursor);
        return {};
    }
};

// A savepoint around the block, within the transaction that is open (or one of its own when none is).
BlockCommands savepointBlock();

void registerDialect(std::shared_ptr<const SqlDialect> dialect);
const SqlDialect* dialectFor(const QSqlDatabase& db);

// The statements to run for a text: the dialect's translation, or the text itself with its
// named parameters turned into placeholders. Text holding a NUL character is refused: the engine would
// read it only up to there.
std::vector<EngineStatement> engineStatements(const QSqlDatabase& db, const QString& sql,
                                              const QStringList* textParameters = nullptr, const ParameterTypes* types = nullptr);

} // namespace vorta::data
