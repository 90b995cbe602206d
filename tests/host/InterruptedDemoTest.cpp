// The demo's creation on the central server killed at any moment: its database is then whole, absent, or
// empty and refused at login with the words that say how to make it again; a new creation then succeeds.

#include "support/Programs.h"
#include "support/TestDatabase.h"
#include "PgCluster.h"
#include "platform/base/Exception.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdio>

using namespace vorta;
using namespace vorta::test;

namespace {

// What a database holds, as its owner sees it: "absent", "empty" (no object at all), "whole" (the
// companies, the products and the movements of the demo asked for) or what else is there.
QString stateOf(PgCluster& cluster, const QString& database, int products)
{
    {
        const PgConnection admin(cluster, QStringLiteral("postgres"), cluster.superuser(), cluster.superuserPassword());
        QSqlQuery q(admin.db());
        q.prepare(QStringLiteral("SELECT count(*) FROM pg_database WHERE datname = ?"));
        q.addBindValue(database);
        if (!q.exec() || !q.next())
            return QStringLiteral("unknown");
        if (q.value(0).toInt() == 0)
            return QStringLiteral("absent");
    }
    const PgConnection owner(cluster, database, cluster.superuser(), cluster.superuserPassword());
    QSqlQuery q(owner.db());
    if (!q.exec(QStringLiteral("SELECT count(*) FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                               "WHERE n.nspname NOT IN ('pg_catalog', 'information_schema', 'pg_toast')"))
        || !q.next())
        return QStringLiteral("unknown");
    if (q.value(0).toInt() == 0)
        return QStringLiteral("empty");
    if (!q.exec(QStringLiteral("SELECT (SELECT count(*) FROM vorta.versao_esquema), (SELECT count(*) FROM vorta_fis.empresa), "
                               "(SELECT count(*) FROM vorta_ven.produto), (SELECT count(*) > 0 FROM vorta_mat.movimento_estoque)"))
        || !q.next())
        return QStringLiteral("half-made: ") + q.lastError().text();
    const QString counts = QStringLiteral("versions %1, companies %2, products %3, movements %4")
                               .arg(q.value(0).toInt())
                               .arg(q.value(1).toInt())
                               .arg(q.value(2).toInt())
                               .arg(q.value(3).toBool());
    return q.value(0).toInt() > 0 && q.value(1).toInt() == 3 && q.value(2).toInt() == products && q.value(3).toBool()
               ? QStringLiteral("whole")
               : QStringLiteral("half-made: ") + counts;
}

TEST(InterruptedServerDemo, LeavesTheDatabaseWholeAbsentOrRefusedAndANewCreationSucceeds)
{
    PgCluster& cluster = PgCluster::shared();
    const Plant& plant = demoPlant(Engine::Central); // the account's login role is the cluster's already
    QTemporaryDir tmp;
    const QMap<QString, QString> env{{QStringLiteral("VORTA_CONFIG"), tmp.filePath(QStringLiteral("vorta.conf"))},
                                     {QStringLiteral("VORTA_USER"), TestUser},
                                     {QStringLiteral("VORTA_PASSWORD"), TestPassword},
                                     {QStringLiteral("VORTA_ROLE_PASSWORD"), TestRolePassword},
                                     {QStringLiteral("PGPASSWORD"), cluster.superuserPassword()}};
    const int products = 400;
    // Moments within the creation: making the database, applying the schema, loading the rows, and after.
    const int killedAfterMs[] = {50, 300, 800, 1500, 2500, 5000};
    int seen = 0;
    for (const int delay : killedAfterMs) {
        const QString database = QStringLiteral("demo_interrompida_%1").arg(delay);
        SCOPED_TRACE(database.toStdString());
        const QStringList server{QStringLiteral("--server"), QStringLiteral("--host"), plant.address.host, QStringLiteral("--port"),
                                 QString::number(plant.address.port), QStringLiteral("--database"), database};
        const QStringList create = QStringList{QStringLiteral("create")} + server
                                   + QStringList{QStringLiteral("--owner"), cluster.superuser(), QStringLiteral("--products"),
                                                 QString::number(products), QStringLiteral("--movements"), QStringLiteral("40000")};
        {
            QProcess p;
            QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
            for (auto it = env.begin(); it != env.end(); ++it)
                e.insert(it.key(), it.value());
            p.setProcessEnvironment(e);
            p.start(toolPath(QStringLiteral("vorta-db")), create);
            ASSERT_TRUE(p.waitForStarted());
            if (!p.waitForFinished(delay)) {
                p.kill(); // SIGKILL: nothing of ours runs after it
                ASSERT_TRUE(p.waitForFinished(60000));
            }
        }

        QString state = stateOf(cluster, database, products);
        // The server rolls back the transaction of a client that is gone as soon as it notices.
        for (QElapsedTimer waited; !waited.isValid() || (state.startsWith(QStringLiteral("half")) && waited.elapsed() < 10000);) {
            if (!waited.isValid())
                waited.start();
            else
                QThread::msleep(100);
            state = stateOf(cluster, database, products);
        }
        ASSERT_TRUE(state == QStringLiteral("absent") || state == QStringLiteral("empty") || state == QStringLiteral("whole"))
            << state.toStdString();
        seen |= state == QStringLiteral("absent") ? 1 : state == QStringLiteral("empty") ? 2 : 4;
        std::printf("killed after %d ms: %s\n", delay, qPrintable(state));

        if (state == QStringLiteral("empty")) {
            // Refused at login, by the console and by whatever logs in through the server (the host, the
            // report, the library), with the way to make it again.
            const ProgramResult refused = runProgram(toolPath(QStringLiteral("vorta-db")),
                                                     QStringList{QStringLiteral("sql")} + server + QStringList{QStringLiteral("select 1 from dual")},
                                                     env);
            EXPECT_EQ(refused.code, 1);
            EXPECT_TRUE(refused.err.contains(QStringLiteral("está vazio")) && refused.err.contains(QStringLiteral("vorta-db create --server")))
                << refused.err.toStdString();
            Plant left = plant;
            left.address.databaseName = database;
            try {
                Connection c(left);
                ADD_FAILURE() << "an empty database took a login";
            } catch (const Exception& e) {
                EXPECT_TRUE(e.message().contains(QStringLiteral("está vazio"))) << e.message().toStdString();
            }
        }
        if (state != QStringLiteral("whole")) {
            const ProgramResult made = runProgram(toolPath(QStringLiteral("vorta-db")), create, env);
            EXPECT_EQ(made.code, 0) << made.err.toStdString();
            EXPECT_EQ(stateOf(cluster, database, products), QStringLiteral("whole"));
        }
        const ProgramResult there = runProgram(toolPath(QStringLiteral("vorta-db")),
                                               QStringList{QStringLiteral("sql")} + server
                                                   + QStringList{QStringLiteral("select count(*) n from vorta_mat.almoxarifado")},
                                               env);
        EXPECT_EQ(there.code, 0) << there.err.toStdString();
        cluster.execute(QStringLiteral("postgres"), QStringLiteral("DROP DATABASE %1").arg(database));
    }
    RecordProperty("states_seen", seen); // 1 absent, 2 empty, 4 whole
}

} // namespace
