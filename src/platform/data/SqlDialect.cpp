/*
 * Picks the dialect that serves a connection and turns SQL text into statements ready for the
 * engine. Dialects are asked in the order they were registered, and the first that accepts the
 * connection wins.
 */
#include "SqlDialect.h"

#include "SqlLexer.h"
#include "platform/base/Exception.h"

#include <mutex>

namespace vorta::data {
namespace {

std::mutex& registryMutex()
{
    static std::mutex m;
    return m;
}

std::vector<std::shared_ptr<const SqlDialect>>& registry()
{
    static std::vector<std::shared_ptr<const SqlDialect>> dialects;
    return dialects;
}

} // namespace

BlockCommands savepointBlock()
{
    // ROLLBACK TO undoes the work but leaves the savepoint standing, so a RELEASE must follow it.
    return {QStringLiteral("SAVEPOINT VORTA_BLOCK"), {QStringLiteral("RELEASE VORTA_BLOCK")},
            {QStringLiteral("ROLLBACK TO VORTA_BLOCK"), QStringLiteral("RELEASE VORTA_BLOCK")}};
}

QString SqlDialect::errorMessage(const QSqlError& e) const
{
    QString text = e.databaseText();
    if (text.isEmpty())
        text = e.driverText();
    return text.isEmpty() ? e.text() : text;
}

BlockCommands SqlDialect::blockCommands(const QSqlDatabase&) const
{
    return savepointBlock();
}

void registerDialect(std::shared_ptr<const SqlDialect> dialect)
{
    std::lock_guard lock(registryMutex());
    for (const auto& d : registry()) {
        // Compares the classes of the objects: a second instance of a class is dropped, a derived
        // class is not.
        if (typeid(*d) == typeid(*dialect))
            return;
    }
    registry().push_back(std::move(dialect));
}

const SqlDialect* dialectFor(const QSqlDatabase& db)
{
    // appliesTo runs under this lock, so it must not call dialectFor or registerDialect.
    std::lock_guard lock(registryMutex());
    for (const auto& d : registry()) {
        if (d->appliesTo(db))
            return d.get();
    }
    return nullptr;
}

std::vector<EngineStatement> engineStatements(const QSqlDatabase& db, const QString& sql, const QStringList* textParameters,
                                              const ParameterTypes* types)
{
    if (const qsizetype at = sql.indexOf(QChar(u'\0')); at >= 0)
        throw DatabaseError(QStringLiteral("The statement holds a NUL character (at position %1) and was not run").arg(at + 1));
    if (const SqlDialect* dialect = dialectFor(db))
        return dialect->translate(sql, textParameters, &db, types);
    // A repeated name is kept for each use: "a = :x or b = :x" gives two placeholders and the
    // parameters x, x.
    EngineStatement st;
    const auto tokens = tokenizeSql(sql);
    for (const SqlToken& t : tokens) {
        if (t.kind == TokenKind::Parameter)
            st.parameters << t.text;
    }
    st.sql = joinTokens(tokens);
    return {st};
}

} // namespace vorta::data
