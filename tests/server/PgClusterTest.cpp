// The private PostgreSQL cluster the server-mode tests run on: logins with their own passwords over its
// socket, and sessions ended by a restart while new ones are taken.

#include "support/Errors.h"
#include "PgCluster.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <gtest/gtest.h>

using namespace vorta;
using namespace vorta::test;

namespace {

// Gives the first column of the first row as text. A failed statement or an empty result comes
// back as an "<error: ...>" string, so the caller's comparison fails and prints the driver's
// message.
QString scalarOn(const PgConnection& c, const QString& sql)
{
    QSqlQuery q(c.db());
    if (!q.exec(sql) || !q.next())
        return QStringLiteral("<error: %1>").arg(q.lastError().text());
    return q.value(0).toString();
}

} // namespace

TEST(PgCluster, LoginRolesConnectThroughTheSocketWithTheirOwnPasswordsOnly)
{
    PgCluster& cluster = PgCluster::shared();
    const QString db = QStringLiteral("cluster_login");
    const QString role = QStringLiteral("Conferente Um");
    // The capitals and space in the role name and the single quotes in the password survive only
    // if properly quoted: PostgreSQL folds an unquoted name to lower case.
    const QString password = QStringLiteral("senha 'com' aspas");
    cluster.createDatabase(db);
    cluster.createLoginRole(role, password);
    {
        const PgConnection c(cluster, db, role, password);
        // No server address: the session came through the Unix socket.
        EXPECT_EQ(scalarOn(c, QStringLiteral("SELECT session_user || '/' || current_database() || '/' || "
                                             "coalesce(host(inet_server_addr()), 'socket')")),
                  role + u'/' + db + QStringLiteral("/socket"));
    }
    {
        // pg_authid is readable by superusers only, so the stored verifier is checked over a
        // second connection. Its prefix "SCRAM-SHA-256$" is 14 characters long, hence left(...,
        // 14).
        const PgConnection admin(cluster, db, cluster.superuser(), cluster.superuserPassword());
        EXPECT_EQ(scalarOn(admin, QStringLiteral("SELECT left(rolpassword, 14) FROM pg_authid WHERE rolname = "
                                                 "'Conferente Um'")),
                  QStringLiteral("SCRAM-SHA-256$"));
    }
    // A wrong password is refused by the server, while an empty one can stop in libpq with "no
    // password supplied", so either message passes.
    for (const QString& wrong : {QStringLiteral("senha"), QString()}) {
        const QString error = errorOf([&] { const PgConnection c(cluster, db, role, wrong); });
        EXPECT_TRUE(error.contains(QStringLiteral("password authentication failed"))
                    || error.contains(QStringLiteral("no password supplied")))
            << error.toStdString();
    }
}

TEST(PgCluster, ARestartEndsOpenSessionsAndTakesNewOnes)
{
    PgCluster& cluster = PgCluster::shared();
    const QString db = QStringLiteral("cluster_restart");
    cluster.createDatabase(db);
    const PgConnection before(cluster, db, cluster.superuser(), cluster.superuserPassword());
    // Proves the session worked before the restart; otherwise the failure expected below would
    // show nothing.
    ASSERT_EQ(scalarOn(before, QStringLiteral("SELECT 1")), QStringLiteral("1"));

    cluster.restart();

    // Runs on the handle opened before the restart, which must report an error rather than quietly
    // reconnect.
    QSqlQuery dropped(before.db());
    EXPECT_FALSE(dropped.exec(QStringLiteral("SELECT 1")));
    EXPECT_FALSE(dropped.lastError().text().isEmpty());
    // The same database and credentials must still work after the restart.
    const PgConnection after(cluster, db, cluster.superuser(), cluster.superuserPassword());
    EXPECT_EQ(scalarOn(after, QStringLiteral("SELECT 2")), QStringLiteral("2"));
}
