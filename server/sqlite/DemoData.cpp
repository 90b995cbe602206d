// The demo plant in a new data directory: its rows (common/DemoPlant) with the account, its company rights
// and the role, in one transaction.

#include "EmbeddedDatabase.h"
#include "Passwords.h"
#include "Schema.h"
#include "Session.h"
#include "SqliteApi.h"
#include "platform/base/Exception.h"
#include "platform/base/Settings.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>
#include <type_traits>
#include <variant>

namespace vorta {
namespace {

using namespace server;

// Each table's rows through one prepared INSERT, all in the caller's transaction.
class EmbeddedSink final : public DemoSink
{
public:
    // The connection stays the caller's: the sink neither opens nor closes it, so it must outlive
    // the sink.
    explicit EmbeddedSink(sqlite3* db)
        : db_(db)
    {}

    // Prepares the table's INSERT with one mark per column: columns A and B of table T give
    // "INSERT INTO T (A, B) VALUES (?, ?)". Table and column names go into the text unquoted, so
    // they must be plain SQL names.
    void beginTable(const QString& table, const QStringList& columns) override
    {
        QStringList marks;
        for (qsizetype i = 0; i < columns.size(); ++i)
            marks << QStringLiteral("?");
        insert_ = std::make_unique<Statement>(
            db_, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
    }

    // Values match the columns by position alone, in the order given to beginTable, which must
    // have run first: without it there is no statement to bind to.
    void row(const DemoRow& values) override
    {
        for (size_t i = 0; i < values.size(); ++i) {
            // SQLite counts parameters from 1, the row's values from 0.
            const int at = int(i) + 1;
            std::visit(
                [&](const auto& v) {
                    using T = std::decay_t<decltype(v)>;
                    // An empty value becomes SQL NULL. A type not named in this chain ends in the
                    // last branch, so a new one in DemoRow needs its own branch unless
                    // dateToEngine takes it.
                    if constexpr (std::is_same_v<T, std::monostate>)
                        insert_->bindNull(at);
                    else if constexpr (std::is_same_v<T, qint64>)
                        insert_->bindInt(at, v);
                    else if constexpr (std::is_same_v<T, double>)
                        insert_->bindDouble(at, v);
                    else if constexpr (std::is_same_v<T, QString>)
                        insert_->bindText(at, v);
                    else if constexpr (std::is_same_v<T, QByteArray>)
                        insert_->bind(at, v);
                    else
                        insert_->bindText(at, dateToEngine(v));
                },
                values[i]);
        }
        insert_->run();
    }

    void endTable() override { insert_.reset(); }

private:
    sqlite3* db_;
    std::unique_ptr<Statement> insert_;
};

// Rows, account, company rights and role password share one transaction, committed as the last
// step, after everything else has succeeded.
void fill(sqlite3* db, const DemoOptions& o, const DemoAccounts& accounts)
{
    Transaction tx(db);
    EmbeddedSink sink(db);
    produceDemoPlant(o, sink);
    setUserPassword(db, accounts.user, accounts.password, QStringLiteral("Administrador"), o.passwordIterations);
    // Companies 1, 2 and 3, whatever the options say.
    for (int c = 1; c <= 3; ++c)
        grantCompany(db, accounts.user, c);
    setRolePassword(db, accounts.role, accounts.rolePassword, o.passwordIterations);
    tx.commit();
}

} // namespace

// Builds the database in a temporary folder beside the target and moves it only once it is filled,
// closed and restricted to its owner. A failure before the move leaves no database files in the
// target, and the temporary folder removes itself.
void createDemoDatabase(const QString& dataDir, const DemoOptions& options)
{
    const QFileInfo target(dataDir);
    if (target.exists() && !target.isDir())
        throw Exception(QStringLiteral("%1 existe e não é uma pasta.").arg(dataDir));
    if (target.exists() && !QDir(dataDir).isEmpty())
        throw Exception(QStringLiteral("A pasta %1 não está vazia; o banco de demonstração precisa de uma pasta nova.").arg(dataDir));
    const DemoAccounts accounts = resolveDemoAccounts(options);

    const QString parent = target.absolutePath();
    if (!QDir().mkpath(parent))
        throw Exception(QStringLiteral("Não foi possível criar a pasta %1.").arg(parent));

    // Under the same parent as the target, so that the final move is a rename within one folder.
    QTemporaryDir work(parent + QStringLiteral("/.vorta-demo-XXXXXX"));
    if (!work.isValid())
        throw Exception(QStringLiteral("Não foi possível criar uma pasta temporária em %1.").arg(parent));
    {
        sqlite3* db = nullptr;
        const QByteArray catalog = QDir(work.path()).filePath(QLatin1String(CatalogFile)).toUtf8();
        // SQLite usually hands back a handle even when opening fails: the message is read from it
        // first, then it is closed.
        if (sqlite3_open_v2(catalog.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
            const QString message = QString::fromUtf8(sqlite3_errmsg(db));
            sqlite3_close(db);
            throw DatabaseError(message);
        }
        try {
            for (const SchemaFile& f : schemaFiles()) {
                // Attaching creates the file when it is missing. The path is bound as a parameter,
                // so a quote in it needs no escaping.
                Statement attach(db, QStringLiteral("ATTACH DATABASE ? AS %1").arg(QLatin1String(f.schema)));
                attach.bindText(1, QDir(work.path()).filePath(QLatin1String(f.file)));
                attach.run();
            }
            createSchema(db);
            fill(db, options, accounts);
            // Runs after the rows are in, since the statistics are counted from them. A logged-in
            // session is refused ANALYZE on these files (Authorizer.cpp).
            execSql(db, "ANALYZE");
        } catch (...) {
            sqlite3_close(db);
            throw;
        }
        // SQLite refuses to close while a statement is still open; the files must not be moved
        // under a live connection.
        if (sqlite3_close(db) != SQLITE_OK)
            throw DatabaseError(QStringLiteral("Could not close the new database"));
    }
    // Owner only; the engine gives its journal files the mode of their database.
    const QDir made(work.path());
    for (const QString& file : made.entryList(QDir::Files)) {
        if (!QFile::setPermissions(made.filePath(file), QFile::ReadOwner | QFile::WriteOwner))
            throw Exception(QStringLiteral("Não foi possível restringir o acesso a %1.").arg(made.filePath(file)));
    }
    // A folder needs the execute right to be entered, which the files do without.
    const QFile::Permissions ownerDir = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    if (!accounts.generated.isEmpty() && options.storeGeneratedSecrets)
        Settings::store(accounts.generated);
    // Move the finished files into place.
    if (!target.exists()) {
        // A target that does not exist yet appears in one step, complete, by renaming the whole
        // folder. Its old name is then gone, so there is nothing left to remove.
        if (!QFile::setPermissions(work.path(), ownerDir) || !QDir().rename(work.path(), target.absoluteFilePath()))
            throw Exception(QStringLiteral("Não foi possível criar a pasta %1.").arg(dataDir));
        work.setAutoRemove(false);
    } else {
        // An existing empty folder is kept and receives the files one by one; the emptied
        // temporary folder is still removed at the end. QFile::rename does not overwrite, so a
        // file of the same name makes it fail.
        if (!QFile::setPermissions(target.absoluteFilePath(), ownerDir))
            throw Exception(QStringLiteral("Não foi possível restringir o acesso à pasta %1.").arg(dataDir));
        const QDir from(work.path());
        for (const QString& file : from.entryList(QDir::Files)) {
            if (!QFile::rename(from.filePath(file), QDir(dataDir).filePath(file)))
                throw Exception(QStringLiteral("Não foi possível gravar %1 em %2.").arg(file, dataDir));
        }
    }
}

} // namespace vorta
