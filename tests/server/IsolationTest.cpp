// Many sessions at once, each on its own connection and thread: what one session keeps (its hand-over
// rows, its key table, its prepared stock rows) is never seen by another, and every session gets its own
// correct figures however the others interleave.

#include "Servers.h"
#include "platform/base/Exception.h"
#include "platform/data/Servers.h"
#include "platform/data/SqlDialect.h"
#include "support/Errors.h"
#include "PgCluster.h"
#include "support/TestDatabase.h"

#include <QDate>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using namespace vorta;
using namespace vorta::test;

namespace {

using Rows = std::vector<QStringList>;
using Binds = std::map<QString, QVariant>;

// Runs one text as the data layer does (the dialect's statements in order), on a connection of this thread.
Rows run(const QSqlDatabase& db, const QString& sql, const Binds& binds = {})
{
    const data::SqlDialect* dialect = data::dialectFor(db);
    Rows rows;
    for (const data::EngineStatement& st : data::engineStatements(db, sql)) {
        QSqlQuery q(db);
        if (dialect)
            dialect->prepareCursor(q);
        if (!q.prepare(st.sql))
            throw DatabaseError(dialect ? dialect->errorMessage(q.lastError()) : q.lastError().text());
        for (const QString& p : st.parameters) {
            const QVariant v = binds.at(p);
            q.addBindValue(dialect ? dialect->toEngine(v) : v);
        }
        if (!q.exec())
            throw DatabaseError(dialect ? dialect->errorMessage(q.lastError()) : q.lastError().text());
        rows.clear();
        while (q.isSelect() && q.next()) {
            QStringList row;
            for (int c = 0; c < q.record().count(); ++c)
                row << q.value(c).toString();
            rows.push_back(row);
        }
    }
    return rows;
}

struct Case
{
    int warehouse;
    int company;
    QDate base;
};

// The figures a session reads back after preparing a case: every product's code, kg and value.
QString prepareAndRead(const QSqlDatabase& db, const Case& c, int custo)
{
    run(db,
        QStringLiteral("BEGIN vorta_pcp.pkg_consulta_estoque.carrega_registros_est06(:custo, :data, 1, :almox, :empresa, 0, 0, 0); END;"),
        {{QStringLiteral("custo"), custo},
         {QStringLiteral("data"), QDateTime(c.base, QTime(0, 0))},
         {QStringLiteral("almox"), c.warehouse},
         {QStringLiteral("empresa"), c.company}});
    QString figures;
    for (const QStringList& row :
         run(db, QStringLiteral("select codigo_produto, peso_total_estoque, valor_total from table (vorta_pcp.pkg_consulta_estoque."
                                "ppl_consulta_saldo_estoque) p order by to_number(codigo_produto)")))
        figures += row.join(u' ') + u';';
    return figures;
}

class Isolation : public ::testing::TestWithParam<Engine>
{};

TEST_P(Isolation, SixteenSessionsAtOnceEachSeeOnlyTheirOwnRowsAndFigures)
{
    registerServers();
    const Plant& plant = demoPlant(GetParam());
    std::vector<Case> cases;
    for (const auto& [warehouse, company] : std::vector<std::pair<int, int>>{{1, 1}, {2, 1}, {3, 1}, {4, 1}, {11, 2}, {12, 2}, {13, 2}, {21, 3}})
        for (const QDate base : {QDate(2026, 6, 30), QDate(2026, 4, 15)})
            cases.push_back({warehouse, company, base});

    // The figures of each case, prepared one at a time.
    std::vector<QString> expected;
    {
        const QString name = QStringLiteral("isolation.expected");
        {
            QSqlDatabase db = openSession(plant, name);
            for (size_t i = 0; i < cases.size(); ++i)
                expected.push_back(prepareAndRead(db, cases[i], int(i % 4)));
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
    ASSERT_FALSE(expected[0].isEmpty());
    ASSERT_NE(expected[0], expected[2]); // the cases tell the sessions apart by their figures
    ASSERT_NE(expected[0], expected[1]);

    constexpr int Sessions = 16;
    constexpr int Rounds = 3;
    std::mutex mutex;
    std::vector<std::string> faults;
    auto fault = [&](int session, const QString& what) {
        std::lock_guard lock(mutex);
        faults.push_back(QStringLiteral("session %1: %2").arg(session).arg(what).toStdString());
    };
    std::vector<std::thread> threads;
    for (int s = 0; s < Sessions; ++s) {
        threads.emplace_back([&, s] {
            const QString name = QStringLiteral("isolation.%1").arg(s);
            try {
                QSqlDatabase db = openSession(plant, name);
                const QString tag = QStringLiteral("sessao-%1").arg(s);
                for (int r = 0; r < Rounds; ++r) {
                    run(db, QStringLiteral("insert into vorta.vorta_session (name, n_value, c_value) values ('*BDE*TESTE', :n, :tag)"),
                        {{QStringLiteral("n"), r}, {QStringLiteral("tag"), tag}});
                    run(db, QStringLiteral("insert into vorta.clausula_in (chave, caracter) values (1, :tag)"), {{QStringLiteral("tag"), tag}});
                    const size_t c = size_t(s + r * 5) % cases.size();
                    const QString figures = prepareAndRead(db, cases[c], int(c % 4));
                    if (figures != expected[c])
                        fault(s, QStringLiteral("case %1 read other figures in round %2").arg(c).arg(r));
                    const Rows own = run(db, QStringLiteral("select c_value from vorta.vorta_session"));
                    const Rows keys = run(db, QStringLiteral("select caracter from vorta.clausula_in"));
                    if (own.size() != size_t(r + 1) || keys.size() != size_t(r + 1))
                        fault(s, QStringLiteral("holds %1 hand-over and %2 key rows after round %3").arg(own.size()).arg(keys.size()).arg(r));
                    for (const Rows* rows : {&own, &keys}) {
                        for (const QStringList& row : *rows) {
                            if (row.value(0) != tag)
                                fault(s, QStringLiteral("reads another session's row %1").arg(row.value(0)));
                        }
                    }
                }
                db.close();
            } catch (const Exception& e) {
                fault(s, e.message());
            }
            QSqlDatabase::removeDatabase(name);
        });
    }
    for (std::thread& t : threads)
        t.join();
    for (const std::string& f : faults)
        ADD_FAILURE() << f;
}

// The server restarts under open sessions: the library's own connection says so and connects again on the
// next use, with a session of its own (nothing the lost one prepared is read); a host's connection says
// it cannot.
TEST(CentralServer, ALostConnectionIsSaidPlainlyAndTheNextUseConnectsAgain)
{
    registerServers();
    const Plant& plant = demoPlant(Engine::Central);
    data::Database own(QStringLiteral("Data_Base"));
    own.setConnector([&](const data::Database&, const QString& name) { return openSession(plant, name); });
    const QString prepare = QStringLiteral(
        "BEGIN vorta_pcp.pkg_consulta_estoque.carrega_registros_est06(0, SYSDATE, 1, 1, 1, 0, 0, 0); END;");
    const QString count = QStringLiteral("select count(*) from table (vorta_pcp.pkg_consulta_estoque.ppl_consulta_saldo_estoque) p");
    exec({prepare});
    ASSERT_NE(scalar({count}), QStringLiteral("0"));

    Connection host(plant); // a host's connection the library adopted
    DataBaseAlias adopted(host, QStringLiteral("Host_Base"));
    ASSERT_EQ(scalar({QStringLiteral("select 1 from dual")}, QStringLiteral("Host_Base")), QStringLiteral("1"));

    PgCluster::shared().restart();
    const QString lost = errorOf([&] { scalar({count}); });
    EXPECT_TRUE(lost.startsWith(QStringLiteral("A conexão com o servidor de banco de dados foi perdida"))) << lost.toStdString();
    EXPECT_TRUE(lost.contains(QStringLiteral("A próxima operação conecta de novo."))) << lost.toStdString();
    EXPECT_FALSE(own.isConnected());
    EXPECT_EQ(scalar({count}), QStringLiteral("0")); // a new session: the lost one's rows went with it
    exec({prepare});
    EXPECT_NE(scalar({count}), QStringLiteral("0"));

    const QString hostLost = errorOf([&] { scalar({QStringLiteral("select 1 from dual")}, QStringLiteral("Host_Base")); });
    EXPECT_TRUE(hostLost.contains(QStringLiteral("feche-o e abra-o de novo"))) << hostLost.toStdString();
}

// A refused role password is not written into the server's log with the statement that gave it.
TEST(CentralServer, ARefusedRolePasswordStaysOutOfTheServersLog)
{
    registerServers();
    Connection connection(demoPlant(Engine::Central));
    DataBaseAlias alias(connection);
    const QString wrong = QStringLiteral("SENHAERRADA%1").arg(QDateTime::currentMSecsSinceEpoch());
    EXPECT_TRUE(errorOf([&] { exec({QStringLiteral("SET ROLE VORTA_USER IDENTIFIED BY ") + wrong}); }).startsWith(QStringLiteral("ORA-01979")));
    QFile log(PgCluster::shared().socketDir() + QStringLiteral("/server.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    EXPECT_TRUE(text.contains("ORA-01979")); // the refusal is logged, its statement is not
    EXPECT_FALSE(text.contains(wrong.toUtf8()));
}

INSTANTIATE_TEST_SUITE_P(Engines, Isolation, ::testing::Values(Engine::Embedded, Engine::Central),
                         [](const auto& info) { return std::string(engineName(info.param)); });

} // namespace
