/*
 * Builds the demo plants and opens the sessions that tests use on them. Each plant is made on
 * first request and kept in a function's static variable, so later tests in the process share it,
 * along with whatever changes were saved to it. Sessions are Qt connections under unique names,
 * and DataBaseAlias puts one under the alias through which exec and scalar run their statements.
 */
#include "TestDatabase.h"

#include "platform/base/Exception.h"
#include "platform/base/Settings.h"
#include "platform/data/SqlDialect.h"

#include "PgCluster.h"
#include "Servers.h"
#include "postgres/PostgresDemo.h"
#include "sqlite/EmbeddedDatabase.h"

#include <QDate>
#include <QSqlError>
#include <QSqlQuery>

#include <atomic>

namespace vorta::test {

DemoOptions testDemoOptions(int products, int movements, int seed)
{
    DemoOptions o;
    o.products = products;
    o.movements = movements;
    o.seed = seed;
    // A fixed end date, like the seed, keeps the generated rows from depending on the day of the
    // run.
    o.endDate = QDate(2026, 6, 30);
    o.user = TestUser;
    o.password = TestPassword;
    o.rolePassword = TestRolePassword;
    o.storeGeneratedSecrets = false;
    o.passwordIterations = 1000; // the suite logs in hundreds of times
    return o;
}

namespace {

QString makeDataDir(int products, int movements)
{
    // QTemporaryDir deletes its folder when destroyed, so the objects are kept here until the
    // process ends; a local one would take the new database with it on return.
    static std::vector<std::unique_ptr<QTemporaryDir>> dirs;
    dirs.push_back(std::make_unique<QTemporaryDir>());
    const QString path = dirs.back()->path() + QStringLiteral("/data");
    createDemoDatabase(path, testDemoOptions(products, movements));
    return path;
}

// The same plant on a database of the shared cluster, built as its owner (the cluster's superuser).
data::ServerAddress makeCentralPlant(const QString& database, int products, int movements)
{
    PgCluster& cluster = PgCluster::shared();
    cluster.createDatabase(database);
    {
        PgConnection owner(cluster, database, cluster.superuser(), cluster.superuserPassword());
        createPostgresDemo(owner.db(), testDemoOptions(products, movements));
    }
    data::ServerAddress a;
    a.driver = QStringLiteral("QPSQL");
    a.host = cluster.socketDir();
    a.port = cluster.port();
    a.databaseName = database;
    return a;
}

Plant embeddedPlant(const QString& dataDir)
{
    data::ServerAddress a;
    a.driver = QStringLiteral("QSQLITE");
    a.dataDir = dataDir;
    return {Engine::Embedded, a};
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

const char* engineName(Engine engine)
{
    return engine == Engine::Embedded ? "Embedded" : "Central";
}

const Plant& demoPlant(Engine engine)
{
    // Each engine has its own static inside its branch, so a run that asks just for the embedded
    // plant never starts the PostgreSQL cluster.
    if (engine == Engine::Embedded) {
        static const Plant p = embeddedPlant(TestDataDir::path());
        return p;
    }
    static const Plant p{Engine::Central, makeCentralPlant(QStringLiteral("vorta_demo"), 60, 3000)};
    return p;
}

const Plant& emptyPlant(Engine engine)
{
    if (engine == Engine::Embedded) {
        static const Plant p = embeddedPlant(TestDataDir::emptyPlantPath());
        return p;
    }
    static const Plant p{Engine::Central, makeCentralPlant(QStringLiteral("vorta_vazia"), 0, 0)};
    return p;
}

Connection::Connection(const Plant& plant, const QString& user, const QString& password)
{
    static std::atomic<int> counter{0};
    // Both constructors count from 1 on their own; the different prefixes keep their names from
    // clashing.
    name_ = QStringLiteral("plant.%1").arg(++counter);
    openSession(plant, name_, user, password);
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
        // The handle must be gone before removeDatabase, which otherwise finds the connection
        // still in use; hence the inner block. Passing false avoids reopening a closed connection
        // just to close it.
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

QSqlDatabase openSession(const Plant& plant, const QString& name, const QString& user, const QString& password)
{
    // Must come before requireServer, which looks the server up by its driver name.
    registerServers();
    QSqlDatabase db = data::requireServer(plant.address.driver).open(name, plant.address, user, password);
    enableRole(db);
    return db;
}

void enableRole(const QSqlDatabase& db)
{
    const QString setRole = QStringLiteral("SET ROLE %1 IDENTIFIED BY %2").arg(QLatin1String(Settings::DefaultRole), TestRolePassword);
    // One SET ROLE can turn into several statements, depending on the engine. They run in order,
    // and the first to fail throws with the driver's message.
    for (const data::EngineStatement& st : data::engineStatements(db, setRole)) {
        QSqlQuery q(db);
        if (!q.exec(st.sql))
            throw DatabaseError(QStringLiteral("SET ROLE: %1").arg(q.lastError().text()));
    }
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
    // A missing row and an empty first column look the same to the caller.
    return q.eof() ? QString() : q.field(0).asString();
}

} // namespace vorta::test
