#include "TestDatabase.h"

#include "sqlite/EmbeddedDatabase.h"

#include <QDate>

#include <atomic>

namespace vorta::test {
namespace {

QString makeDataDir(int products, int movements)
{
    static std::vector<std::unique_ptr<QTemporaryDir>> dirs;
    dirs.push_back(std::make_unique<QTemporaryDir>());
    const QString path = dirs.back()->path() + QStringLiteral("/data");
    DemoOptions o;
    o.products = products;
    o.movements = movements;
    o.seed = 7;
    o.endDate = QDate(2026, 6, 30);
    o.user = TestUser;
    o.password = TestPassword;
    o.rolePassword = TestRolePassword;
    o.storeGeneratedSecrets = false;
    o.passwordIterations = 1000; // the suite logs in hundreds of times
    createDemoDatabase(path, o);
    return path;
}

} // namespace

const QString& TestDataDir::path()
{
    static const QString p = makeDataDir(60, 3000);
    return p;
}

const QString& TestDataDir::emptyPlantPath()
{
    static const QString p = makeDataDir(0, 0);
    return p;
}

Connection::Connection(const QString& dataDir, const QString& user, const QString& password)
{
    static std::atomic<int> counter{0};
    name_ = QStringLiteral("test.%1").arg(++counter);
    openEmbeddedDatabase(name_, dataDir, user, password);
}

Connection::~Connection()
{
    {
        QSqlDatabase db = QSqlDatabase::database(name_, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(name_);
}

QSqlDatabase Connection::db() const
{
    return QSqlDatabase::database(name_, false);
}

DataBaseAlias::DataBaseAlias(const Connection& connection, const QString& alias)
    : db_(alias)
{
    db_.adopt(connection.name());
}

void exec(const QStringList& lines, const QString& alias)
{
    data::Query q(alias);
    q.sql() = lines;
    q.execSql();
}

QString scalar(const QStringList& lines, const QString& alias)
{
    data::Query q(alias);
    q.sql() = lines;
    q.open();
    return q.eof() ? QString() : q.field(0).asString();
}

} // namespace vorta::test
