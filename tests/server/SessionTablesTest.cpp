// What a session keeps for itself. On the central server any client writes and reads VORTA.VORTA_SESSION
// and VORTA.CLAUSULA_IN by their plain names, each session only its own rows, which go with it. On both
// engines the prepared stock rows follow the block that prepared them: a block that fails leaves the rows
// it found.

#include "PgCluster.h"
#include "platform/base/Exception.h"
#include "postgres/PostgresDialect.h"
#include "postgres/PostgresServer.h"
#include "Servers.h"
#include "support/Errors.h"
#include "support/TestDatabase.h"

#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <gtest/gtest.h>

using namespace vorta;
using namespace vorta::data;
using namespace vorta::test;

namespace {

// A statement on a connection that nothing of ours translates: its rows, a line each with the columns
// joined by '|', or "error: " and the server's message.
QStringList plain(const QSqlDatabase& db, const QString& sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        return {QStringLiteral("error: ") + server::postgresMessage(q.lastError())};
    QStringList rows;
    while (q.next()) {
        QStringList row;
        for (int c = 0; c < q.record().count(); ++c)
            row << q.value(c).toString();
        rows << row.join(u'|');
    }
    return rows;
}

// A desk's plain session on the demo plant, as a host with a driver of its own opens one.
class PlainSession : public PgConnection
{
public:
    PlainSession()
        : PgConnection(PgCluster::shared(), demoPlant(Engine::Central).address.databaseName, loginRoleName(TestUser), TestPassword)
    {}
    QStringList operator()(const QString& sql) const { return plain(db(), sql); }
    QString key() const { return plain(db(), QStringLiteral("select vorta.sessao_atual()")).value(0); }
};

QStringList asOwner(const QString& sql)
{
    PgCluster& cluster = PgCluster::shared();
    const PgConnection owner(cluster, demoPlant(Engine::Central).address.databaseName, cluster.superuser(),
                             cluster.superuserPassword());
    return plain(owner.db(), sql);
}

const QString HandOver = QStringLiteral("insert into vorta.vorta_session (name, n_value, c_value) "
                                        "values ('*BDE*LANGUAGE', 1, '%1'), ('*BDE*DEFAULT COMPANY', 2, '%2')");
const QString ReadHandOver = QStringLiteral("select * from vorta.vorta_session where name like '*BDE*%' order by n_value");

// The host's own connection writes the hand-over with plain SQL; the library, given that connection,
// prepares it as it does at DBSync and reads the rows through its own statements.
TEST(SessionTables, AHostsPlainConnectionHandsOverToTheLibrary)
{
    registerServers();
    PlainSession host;
    ASSERT_EQ(host(HandOver.arg(3).arg(2)), QStringList());
    requireServer(QStringLiteral("QPSQL")).prepare(host.db());
    Database library(QStringLiteral("Library_Base"));
    library.adopt(host.name());
    Query read(QStringLiteral("Library_Base"));
    read.sql() << ReadHandOver;
    read.open();
    QStringList lines;
    for (; !read.eof(); read.next())
        lines << read.fieldByName(QStringLiteral("name")).asString() + u'=' + read.fieldByName(QStringLiteral("c_value")).asString();
    read.close();
    EXPECT_EQ(lines, (QStringList{QStringLiteral("*BDE*LANGUAGE=3"), QStringLiteral("*BDE*DEFAULT COMPANY=2")}));
    library.release();
}

// psql, as the host's documentation shows it: the session reads back what it wrote, and nobody else does.
TEST(SessionTables, PsqlHandsOverInItsOwnSession)
{
    registerServers();
    Connection library(demoPlant(Engine::Central));
    DataBaseAlias alias(library);
    PgCluster& cluster = PgCluster::shared();
    QProcess psql;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGPASSWORD"), TestPassword);
    psql.setProcessEnvironment(env);
    psql.start(PgCluster::binDir() + QStringLiteral("/psql"),
               {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-A"), QStringLiteral("-t"), QStringLiteral("-v"),
                QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-h"), cluster.socketDir(), QStringLiteral("-p"),
                QString::number(cluster.port()), QStringLiteral("-U"), loginRoleName(TestUser), QStringLiteral("-d"),
                demoPlant(Engine::Central).address.databaseName});
    ASSERT_TRUE(psql.waitForStarted());
    psql.write((HandOver.arg(2).arg(1) + QStringLiteral(";\n") + ReadHandOver + QStringLiteral(";\n")).toUtf8());
    QByteArray out;
    while (out.count('\n') < 2 && psql.waitForReadyRead(30000))
        out += psql.readAllStandardOutput();
    EXPECT_EQ(QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts),
              (QStringList{QStringLiteral("*BDE*LANGUAGE|1|2"), QStringLiteral("*BDE*DEFAULT COMPANY|2|1")}))
        << psql.readAllStandardError().toStdString();
    // The library's session, while psql's is open, has none of them.
    EXPECT_EQ(scalar({QStringLiteral("select count(*) from vorta.vorta_session")}), QStringLiteral("0"));
    psql.closeWriteChannel();
    ASSERT_TRUE(psql.waitForFinished(30000));
    EXPECT_EQ(psql.exitCode(), 0) << psql.readAllStandardError().toStdString();
}

TEST(SessionTables, EachSessionSeesOnlyItsOwnRowsAndCannotReachAnothers)
{
    PlainSession a;
    PlainSession b;
    a(HandOver.arg(3).arg(1));
    a(QStringLiteral("insert into vorta.clausula_in (chave, caracter) values (1, 'a1'), (1, 'a2')"));
    b(HandOver.arg(2).arg(2));
    b(QStringLiteral("insert into vorta.clausula_in (chave, caracter) values (1, 'b1')"));
    const QString keyOfA = a.key();
    ASSERT_FALSE(keyOfA.isEmpty());
    ASSERT_NE(keyOfA, b.key());

    const QString hidden = QStringLiteral("error: permission denied for table ");
    const struct
    {
        QString sql;
        QString outcome; // the first row, or the error
    } attempts[] = {
        {QStringLiteral("select * from vorta.sessao_vorta_session"), hidden + QStringLiteral("sessao_vorta_session")},
        {QStringLiteral("select * from vorta.sessao_clausula_in where sessao = '%1'").arg(keyOfA), hidden + QStringLiteral("sessao_clausula_in")},
        {QStringLiteral("delete from vorta.sessao_clausula_in"), hidden + QStringLiteral("sessao_clausula_in")},
        {QStringLiteral("select count(*) from vorta.clausula_in where sessao = '%1'").arg(keyOfA),
         QStringLiteral("error: column \"sessao\" does not exist")},
        {QStringLiteral("insert into vorta.vorta_session (sessao, name, c_value) values ('%1', '*BDE*LANGUAGE', '1')").arg(keyOfA),
         QStringLiteral("error: column \"sessao\" of relation \"vorta_session\" does not exist")},
        {QStringLiteral("update vorta.clausula_in set caracter = 'x' returning caracter"), QStringLiteral("x")},
        {QStringLiteral("delete from vorta.vorta_session where c_value = '3' returning c_value"), QString()},
    };
    for (const auto& attempt : attempts) {
        SCOPED_TRACE(attempt.sql.toStdString());
        EXPECT_EQ(b(attempt.sql).value(0), attempt.outcome);
    }
    EXPECT_EQ(a(QStringLiteral("select c_value from vorta.vorta_session order by n_value")), (QStringList{QStringLiteral("3"), QStringLiteral("1")}));
    EXPECT_EQ(a(QStringLiteral("select caracter from vorta.clausula_in where chave = 1 order by ctid")),
              (QStringList{QStringLiteral("a1"), QStringLiteral("a2")}));
    EXPECT_EQ(b(QStringLiteral("select c_value from vorta.vorta_session order by n_value")), (QStringList{QStringLiteral("2"), QStringLiteral("2")}));
    EXPECT_EQ(b(QStringLiteral("select caracter from vorta.clausula_in")), QStringList{QStringLiteral("x")});
}

// A session's rows are gone with it: a later session never sees them, not even one whose server process
// has the number the ended one had, and the next session that starts removes them.
TEST(SessionTables, RowsGoWithTheSession)
{
    QString keyOfEnded;
    {
        PlainSession ended;
        ended(QStringLiteral("insert into vorta.clausula_in (chave, caracter) values (1, 'velha')"));
        keyOfEnded = ended.key();
    }
    PlainSession later;
    EXPECT_EQ(later(QStringLiteral("select count(*) from vorta.clausula_in")), QStringList{QStringLiteral("0")});
    // An ended session on a server process of the same number: the process started at another moment.
    const QString pid = later(QStringLiteral("select pg_backend_pid()")).value(0);
    const QString sameProcess = pid + QStringLiteral("@1");
    ASSERT_EQ(asOwner(QStringLiteral("insert into vorta.sessao_clausula_in (sessao, chave, caracter) values ('%1', 1, 'mesmo processo')")
                          .arg(sameProcess)),
              QStringList());
    ASSERT_EQ(asOwner(QStringLiteral("insert into vorta.sessao_vorta_session (sessao, name) values ('%1', '*BDE*LANGUAGE')").arg(sameProcess)),
              QStringList());
    EXPECT_EQ(later(QStringLiteral("select count(*) from vorta.clausula_in")), QStringList{QStringLiteral("0")});
    EXPECT_EQ(later(QStringLiteral("select count(*) from vorta.vorta_session")), QStringList{QStringLiteral("0")});

    PlainSession alive;
    alive(QStringLiteral("insert into vorta.clausula_in (chave, caracter) values (1, 'viva')"));
    later(QStringLiteral("insert into vorta.clausula_in (chave, caracter) values (1, 'propria')"));
    ASSERT_EQ(later(QStringLiteral("select count(*) from (select vorta.iniciar_sessao()) s")), QStringList{QStringLiteral("1")});
    const QString left = QStringLiteral("select string_agg(caracter, ',' order by caracter) from vorta.sessao_clausula_in "
                                        "where sessao in ('%1', '%2', '%3', '%4')")
                             .arg(keyOfEnded, sameProcess, alive.key(), later.key());
    EXPECT_EQ(asOwner(left), QStringList{QStringLiteral("propria,viva")});
    EXPECT_EQ(asOwner(QStringLiteral("select count(*) from vorta.sessao_vorta_session where sessao = '%1'").arg(sameProcess)),
              QStringList{QStringLiteral("0")});
}

// The prepared stock rows of warehouse 1 (A) and a block that prepares warehouse 2's (B) instead.
enum class HostTransaction { None, Commits, RollsBack };

struct PreparedRowsCase
{
    const char* what;
    HostTransaction host;
    bool blockFails;
    const char* warehouseRead;
};

class PreparedRows : public ::testing::TestWithParam<Engine>
{
protected:
    Connection connection{demoPlant(GetParam())};
    DataBaseAlias alias{connection};
};

INSTANTIATE_TEST_SUITE_P(Engines, PreparedRows, ::testing::Values(Engine::Embedded, Engine::Central),
                         [](const auto& info) { return std::string(engineName(info.param)); });

TEST_P(PreparedRows, ABlockThatFailsLeavesTheRowsItFound)
{
    exec({QStringLiteral("SET ROLE VORTA_USER IDENTIFIED BY ") + TestRolePassword});
    const QString prepare =
        QStringLiteral("vorta_pcp.pkg_consulta_estoque.carrega_registros_est06(0, to_date('30/06/2026', 'DD/MM/YYYY'), 1, %1, 1, 0, 0, 0);");
    const QString read =
        QStringLiteral("select max(codigo_almoxarifado) from table (vorta_pcp.pkg_consulta_estoque.ppl_consulta_saldo_estoque) p");
    const PreparedRowsCase cases[] = {
        {"a block that fails", HostTransaction::None, true, "1"},
        {"a block that succeeds", HostTransaction::None, false, "2"},
        {"a block that fails inside the host's transaction", HostTransaction::Commits, true, "1"},
        {"a block that succeeds inside the host's transaction", HostTransaction::Commits, false, "2"},
        {"a block that succeeds inside the host's transaction the host rolls back", HostTransaction::RollsBack, false, "1"},
    };
    for (const PreparedRowsCase& c : cases) {
        SCOPED_TRACE(c.what);
        exec({QStringLiteral("BEGIN ") + prepare.arg(1) + QStringLiteral(" END;")});
        ASSERT_EQ(scalar({read}), QStringLiteral("1"));
        QSqlDatabase db = connection.db();
        if (c.host != HostTransaction::None) {
            ASSERT_TRUE(db.transaction());
        }
        // An invalid cost basis fails the block after it prepared B.
        const QString block = QStringLiteral("BEGIN ") + prepare.arg(2)
                              + (c.blockFails ? QStringLiteral(" vorta_pcp.pkg_consulta_estoque.carrega_registros_est06(7, SYSDATE, 0, 1, 1, 0, 0, 0);")
                                              : QString())
                              + QStringLiteral(" END;");
        const QString error = errorOf([&] { exec({block}); });
        EXPECT_EQ(error.isEmpty(), !c.blockFails) << error.toStdString();
        if (c.host == HostTransaction::Commits) {
            ASSERT_TRUE(db.commit());
        } else if (c.host == HostTransaction::RollsBack) {
            ASSERT_TRUE(db.rollback());
        }
        EXPECT_EQ(scalar({read}), QString::fromLatin1(c.warehouseRead));
    }
}

} // namespace
