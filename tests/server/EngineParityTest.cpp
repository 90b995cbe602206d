// The same statements on both engines give the same results: Oracle's built-ins on typed and untyped
// operands, values given as text or bound with their types, LIKE, the stock figures where a quotient meets
// the cent; and what the central server asks of its database and its owner.

#include "PgCluster.h"
#include "platform/base/Exception.h"
#include "postgres/PostgresServer.h"
#include "sqlite/Session.h"
#include "support/Programs.h"
#include "support/TestDatabase.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QSqlError>
#include <QDeadlineTimer>
#include <QProcess>
#include <QSqlQuery>
#include <QThread>

#include <QRegularExpression>

#include <ctime>
#include <functional>
#include <map>
#include <limits>
#include <memory>
#include <set>
#include <tuple>

#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace vorta;
using namespace vorta::data;
using namespace vorta::test;

namespace {

// An exception comes back as text, so it shows up as a mismatch with its message and the cases
// after it still run.
QString tryScalar(const QStringList& sql, const QString& alias = QStringLiteral("Data_Base"))
{
    try {
        return scalar(sql, alias);
    } catch (const Exception& e) {
        return QStringLiteral("error: ") + e.message();
    }
}

// A new connection is opened for each test. Members are built in the order they are declared and
// destroyed in reverse, so the alias, which refers to the connection, is gone before the
// connection closes.
class EngineParity : public ::testing::TestWithParam<Engine>
{
protected:
    Connection connection{demoPlant(GetParam())};
    DataBaseAlias alias{connection};
};

// The engine's name becomes the end of the test's name, so a failure says which engine it happened
// on.
INSTANTIATE_TEST_SUITE_P(Engines, EngineParity, ::testing::Values(Engine::Embedded, Engine::Central),
                         [](const auto& info) { return std::string(engineName(info.param)); });

// Company 99 has no row, yet max() still returns one row holding NULL, which lets NVL fall back to
// its text. In the last case the empty text counts as NULL, so 'b' comes out.
TEST_P(EngineParity, NvlOfTextAndATextLiteralIsText)
{
    const std::pair<const char*, const char*> cases[] = {
        {"select nvl(uf, 'x') from vorta_fis.empresa where codigo_empresa = 1", "RS"},
        {"select nvl(max(nome_fantasia), 'sem nome') from vorta_fis.empresa where codigo_empresa = 99", "sem nome"},
        {"select nvl('a', 'b') from dual", "a"},
        {"select nvl('', 'b') from dual", "b"},
    };
    for (const auto& [sql, expected] : cases)
        EXPECT_EQ(tryScalar({QString::fromUtf8(sql)}), QString::fromUtf8(expected)) << sql;
}

// Warehouse 21 of company 3 on the empty plant, with rows of its own:
//  9201: 3 kg in for 1,03, then 1,5 kg out: 1,5 kg left at 1,03 / 3 per kg, exactly 0,515.
//  9205: 0,0004 kg and 1 kg in for 10,00 each: the entry weight as stored is 1,0004 kg.
const char* const ParityRows[] = {
    "insert into vorta_ven.produto (sequencial_produto, codigo_produto, descricao, sequencial_linha, codigo_unidade_medida, "
    "tipo_conservacao, codigo_inspecao, codigo_material, custo_padrao) "
    "select 9201, 9201, 'P1', 1, 'CX', 1, 1, 1, 0 from dual union all "
    "select 9205, 9205, 'P5', 1, 'CX', 1, 1, 1, 0 from dual",
    "insert into vorta_mat.movimento_estoque (codigo_empresa, codigo_almoxarifado, sequencial_produto, data_movimento, "
    "tipo_movimento, especie, quantidade, peso, valor) "
    "select 3, 21, 9201, to_date('01/03/2026', 'DD/MM/YYYY'), 'E', 'PRD', 3, 3, 1.03 from dual union all "
    "select 3, 21, 9201, to_date('02/03/2026', 'DD/MM/YYYY'), 'S', 'VEN', 1, 1.5, 0 from dual union all "
    "select 3, 21, 9205, to_date('06/03/2026', 'DD/MM/YYYY'), 'E', 'PRD', 1, 0.0004, 10 from dual union all "
    "select 3, 21, 9205, to_date('07/03/2026', 'DD/MM/YYYY'), 'E', 'PRD', 1, 1, 10 from dual",
};

// Unit value and total value of a product, prepared on a connection's alias.
std::pair<double, double> figures(const QString& alias, int custo, int produto)
{
    // The procedure fills a table that belongs to the session and the second query reads it. Both
    // therefore have to run on the same alias; another connection would not see the rows prepared
    // here.
    Query p(alias);
    p.sql() << QStringLiteral("begin vorta_pcp.pkg_consulta_estoque.carrega_registros_est06(:custo, :data_base, 0, 21, 3, 0, 0, "
                              ":produto); end;");
    p.paramByName(QStringLiteral("custo")).setAsInteger(custo);
    p.paramByName(QStringLiteral("data_base")).setAsDate(QDate(2026, 3, 31));
    p.paramByName(QStringLiteral("produto")).setAsFloat(produto);
    p.execSql();
    Query q(alias);
    q.sql() << QStringLiteral("select valor_unitario, valor_total from table (vorta_pcp.pkg_consulta_estoque.ppl_consulta_saldo_estoque) p");
    q.open();
    // No prepared row gives -1 and -1, which keeps it apart from a product whose figures are zero.
    if (q.eof())
        return {-1, -1};
    return {q.field(0).asFloat(), q.field(1).asFloat()};
}

// Both engines are open at once under aliases of their own, Emb and Cen, so one test can ask each
// for the same figure and compare the two.
class StockParity : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The framework builds a new fixture for each test, but the plants outlast it. The static
        // flag stops a second load, which would add the movements again and change the weights and
        // costs.
        static bool loaded = false;
        if (!loaded) {
            // The aliases used here are members, so they are already in place when SetUp runs.
            for (const QString& a : {QStringLiteral("Emb"), QStringLiteral("Cen")}) {
                for (const char* sql : ParityRows)
                    exec({QString::fromUtf8(sql)}, a);
            }
            loaded = true;
        }
    }

    Connection embedded{emptyPlant(Engine::Embedded)};
    DataBaseAlias embeddedAlias{embedded, QStringLiteral("Emb")};
    Connection central{emptyPlant(Engine::Central)};
    DataBaseAlias centralAlias{central, QStringLiteral("Cen")};
};

// 1,5 kg at 1,03 / 3 is exactly 0,515, halfway between two cents. The quotient has no exact binary
// form, so a product worked out in floating point may land a hair under or over and round to 0,51
// on one engine and 0,52 on the other.
TEST_F(StockParity, AHalfCentOfAQuotientRoundsAlikeOnBothEngines)
{
    for (const int custo : {1, 3}) {
        const auto e = figures(QStringLiteral("Emb"), custo, 9201);
        const auto c = figures(QStringLiteral("Cen"), custo, 9201);
        // The unit value is a quotient the engines may hold to different precision, so it gets a
        // small tolerance. The total is rounded to cents and has to be equal.
        EXPECT_NEAR(e.first, c.first, 1e-12) << "cost basis " << custo;
        EXPECT_EQ(e.second, c.second) << "cost basis " << custo;
    }
}

// The entries are worth 20,00 over 1,0004 kg, about 19,992 per kg. A weight rounded to 1,000
// before the division would give 20, far outside the tolerance.
TEST_F(StockParity, TheAverageCostDividesByTheEntryWeightBothEnginesAlike)
{
    const auto e = figures(QStringLiteral("Emb"), 1, 9205);
    const auto c = figures(QStringLiteral("Cen"), 1, 9205);
    EXPECT_NEAR(e.first, c.first, 1e-9);
    EXPECT_EQ(e.second, c.second);
}

// A database made by hand with another locale would sort and raise letters otherwise than the embedded
// server: the schema is not applied to it.
TEST(CentralServerLocale, ADatabaseThatDoesNotRaiseAccentedLettersIsRefused)
{
    PgCluster& cluster = PgCluster::shared();
    // PostgreSQL takes a locale other than the template's only with template0. In the C locale
    // upper() leaves letters outside ASCII as they are, so 'ção' would not become 'ÇÃO'.
    cluster.execute(QStringLiteral("postgres"),
                    QStringLiteral("CREATE DATABASE vorta_locale_c TEMPLATE template0 ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE 'C'"));
    PgConnection owner(cluster, QStringLiteral("vorta_locale_c"), cluster.superuser(), cluster.superuserPassword());
    bool refused = false;
    try {
        applyPostgresSchema(owner.db());
    } catch (const Exception&) {
        refused = true;
    }
    // A schema that was applied is still accepted if this database does raise accented letters.
    // What must not happen is that it is applied where they stay small.
    if (!refused) {
        QSqlQuery q(owner.db());
        ASSERT_TRUE(q.exec(QStringLiteral("select upper('ção'), 'B' < 'a'")) && q.next());
        EXPECT_EQ(q.value(0).toString(), QStringLiteral("ÇÃO")) << "the schema was applied to a database that does not raise accents";
    }
}


// A bound value keeps the type it was bound with, whatever the statement puts beside it.
TEST_P(EngineParity, AFractionalNumberBoundBesideAnIntegerKeepsItsFraction)
{
    // Left to itself, PostgreSQL gives a parameter the type of the integer column beside it, and
    // 1.5 would be rounded or rejected. Kept as 1.5 it matches no warehouse, so the query has to
    // come back empty.
    Query almox;
    almox.sql() << QStringLiteral("SELECT nome, ativo FROM vorta_mat.almoxarifado WHERE codigo_almoxarifado = :codigo_almoxarifado");
    almox.paramByName(QStringLiteral("codigo_almoxarifado")).setAsFloat(1.5);
    almox.open();
    EXPECT_TRUE(almox.eof()) << almox.fieldByName(QStringLiteral("nome")).asString().toStdString();

    // The same with an integer literal as the neighbour: 2.5 + 1 must be 3.5, where a parameter
    // taken for an integer would lose the half.
    Query sum;
    sum.sql() << QStringLiteral("select :p + 1 from dual");
    sum.paramByName(QStringLiteral("p")).setAsFloat(2.5);
    sum.open();
    EXPECT_DOUBLE_EQ(sum.field(0).asFloat(), 3.5);
}

TEST_P(EngineParity, BoundNumbersAndDatesConvertUnderTheSessionsConventions)
{
    // This has to run first, as it sets the conventions the cases rely on. They expect a decimal
    // comma, 2,5, where a session that has not made the call writes 2.5.
    exec({QStringLiteral("BEGIN VORTA.SET_NLS_PARAMETERS; END;")});
    const QDateTime when(QDate(2024, 3, 15), QTime(10, 30));
    const std::tuple<const char*, Variant, const char*> cases[] = {
        {"select to_char(:p, 'FM990D00') from dual", Variant::fromDouble(2.5), "2,50"},
        {"select to_char(:p) from dual", Variant::fromDouble(2.5), "2,5"},
        {"select :p || 'x' from dual", Variant::fromDouble(1.5), "1,5x"},
        {"select to_char(:p, 'DD/MM/YYYY') from dual", Variant::fromDate(when), "15/03/2024"},
    };
    for (const auto& [sql, value, expected] : cases) {
        Query q;
        q.sql() << QString::fromUtf8(sql);
        // The Variant carries its own type, so one loop can bind numbers and a date alike.
        q.paramByName(QStringLiteral("p")).setValue(value);
        QString got;
        try {
            q.open();
            got = q.field(0).asString();
        } catch (const Exception& e) {
            got = QStringLiteral("error: ") + e.message();
        }
        EXPECT_EQ(got, QString::fromUtf8(expected)) << sql;
    }
}


// A bound date is the desk's wall-clock, whatever the desk's time zone and the server's.
TEST_P(EngineParity, ABoundDateArrivesAsWrittenInAnyTimeZone)
{
    // The zone belongs to the whole process, so the tests that follow would inherit it. Restoring
    // it in a destructor also covers the early return of a failed ASSERT in the loop.
    struct ZoneBack
    {
        QByteArray zone = qgetenv("TZ");
        ~ZoneBack()
        {
            // A null value means the variable was not set at all; it is then removed, not set to
            // an empty text.
            if (zone.isNull())
                qunsetenv("TZ");
            else
                qputenv("TZ", zone);
            // The C library goes on with the zone it has read until tzset makes it look at TZ
            // again.
            tzset();
        }
    } back;
    // The zones lie on both sides of UTC. Midnight on 1 September is 15:00 of 31 August UTC in
    // Tokyo and 03:00 of 1 September in São Paulo, so a value converted on its way shows up in
    // either direction.
    for (const char* tz : {"Asia/Tokyo", "America/Sao_Paulo"}) {
        qputenv("TZ", tz);
        tzset();
        Query q;
        // The parameter stands both in the result and in the condition. A shift by the zone would
        // drop the row or change the text.
        q.sql() << QStringLiteral("select to_char(:d, 'DD/MM/YYYY HH24:MI:SS') from dual where :d = to_date('01/09/2026', 'DD/MM/YYYY')");
        q.paramByName(QStringLiteral("d")).setAsDateTime(QDateTime(QDate(2026, 9, 1), QTime(0, 0)));
        q.open();
        ASSERT_FALSE(q.eof()) << tz;
        EXPECT_EQ(q.field(0).asString(), QStringLiteral("01/09/2026 00:00:00")) << tz;
    }
}

// A text given where a date or a number goes is read under the session's conventions (dd/mm/yyyy, 12,5),
// as a parameter bound as text is: in a packaged procedure's arguments and in an UPDATE's assignments.
TEST_P(EngineParity, ADateGivenAsTextToAPackagedProcedureReadsAsTheSessionWritesDates)
{
    exec({QStringLiteral("BEGIN VORTA.SET_NLS_PARAMETERS; END;")});
    // 05/03/2026 read month first would come back as 03/05/2026, so the order of day and month is
    // really tested. The second date is the last day Oracle's calendar holds.
    for (const char* date : {"05/03/2026", "31/12/9999"}) {
        QString got;
        try {
            exec({QStringLiteral("BEGIN VORTA_PCP.PKG_CONSULTA_ESTOQUE.CARREGA_REGISTROS_EST06(0, '%1', 1, 1, 1, 0, 0, 0); END;")
                      .arg(QLatin1String(date))});
            // The procedure writes its base date into the rows it prepares, so reading it back
            // shows how the text was understood.
            got = scalar({QStringLiteral("select to_char(max(data_saldo), 'DD/MM/YYYY') from table "
                                         "(vorta_pcp.pkg_consulta_estoque.ppl_consulta_saldo_estoque) p")});
        } catch (const Exception& e) {
            got = QStringLiteral("error: ") + e.message();
        }
        EXPECT_EQ(got, QString::fromLatin1(date));
    }
    // The same date once more as a parameter bound as text, which takes another way to the engine
    // than a literal inside the block.
    Query bound;
    bound.sql() << QStringLiteral("BEGIN VORTA_PCP.PKG_CONSULTA_ESTOQUE.CARREGA_REGISTROS_EST06(0, :data_base, 1, 1, 1, 0, 0, 0); END;");
    bound.paramByName(QStringLiteral("data_base")).setAsString(QStringLiteral("05/03/2026"));
    bound.execSql();
    EXPECT_EQ(scalar({QStringLiteral("select to_char(max(data_saldo), 'DD/MM/YYYY') from table "
                                     "(vorta_pcp.pkg_consulta_estoque.ppl_consulta_saldo_estoque) p")}),
              QStringLiteral("05/03/2026"));
}

TEST_P(EngineParity, TextAssignedToANumberOrDateColumnReadsAsTheSessionWritesThem)
{
    exec({QStringLiteral("BEGIN VORTA.SET_NLS_PARAMETERS; END;")});
    // The demo plant is shared with other tests, so the rows to be changed are the test's own,
    // numbered 9990, and are deleted again at the end.
    exec({QStringLiteral("insert into vorta_ven.produto (sequencial_produto, codigo_produto, descricao, sequencial_linha, "
                         "codigo_unidade_medida, tipo_conservacao, custo_padrao) values (9990, 9990, 'Teste', 1, 'CX', 1, 1)")});
    exec({QStringLiteral("insert into vorta_pcp.ordem_processo (sequencial_ordem, codigo_empresa, codigo_almoxarifado, descricao, "
                         "data_abertura) values (9990, 1, 1, 'Teste', to_date('01/03/2026', 'DD/MM/YYYY'))")});
    const std::pair<const char*, const char*> cases[] = {
        {"update vorta_ven.produto set custo_padrao = '12,5' where sequencial_produto = 9990",
         "select to_char(custo_padrao) from vorta_ven.produto where sequencial_produto = 9990"},
        {"update vorta_pcp.ordem_processo set data_encerramento = '06/03/2026' where sequencial_ordem = 9990",
         "select to_char(data_encerramento, 'DD/MM/YYYY') from vorta_pcp.ordem_processo where sequencial_ordem = 9990"},
    };
    // Matched with the cases by index, so the two lists have to keep the same order and length.
    const char* expected[] = {"12,5", "06/03/2026"};
    for (int i = 0; i < 2; ++i) {
        QString got;
        // The exception is kept as text and compared without an ASSERT, so a failing case still
        // lets the deletes at the end run.
        try {
            exec({QString::fromUtf8(cases[i].first)});
            got = scalar({QString::fromUtf8(cases[i].second)});
        } catch (const Exception& e) {
            got = QStringLiteral("error: ") + e.message();
        }
        EXPECT_EQ(got, QString::fromLatin1(expected[i])) << cases[i].first;
    }
    exec({QStringLiteral("delete vorta_pcp.ordem_processo where sequencial_ordem = 9990")});
    exec({QStringLiteral("delete vorta_ven.produto where sequencial_produto = 9990")});
}


// The boundary cases of the valuation rules, warehouse 22 of company 3 on the empty plant, base date 31/03/2026.
class StockRules : public ::testing::TestWithParam<Engine>
{
protected:
    void SetUp() override
    {
        connection = std::make_unique<Connection>(emptyPlant(GetParam()));
        alias = std::make_unique<DataBaseAlias>(*connection);
        // One entry for each engine already loaded. insert() reports false in its second value
        // when the engine was there before, and SetUp then leaves the plant as it is; loading
        // again would double the quantities.
        static std::set<Engine> loaded;
        if (!loaded.insert(GetParam()).second)
            return;
        exec({QStringLiteral("insert into vorta_ven.produto (sequencial_produto, codigo_produto, descricao, sequencial_linha, "
                             "codigo_unidade_medida, tipo_conservacao, codigo_inspecao, codigo_material, custo_padrao) "
                             "select 9301, 9301, 'R1', 1, 'CX', 1, 1, 1, 1 from dual union all "
                             "select 9302, 9302, 'R2', 1, 'CX', 1, 1, 1, 1 from dual union all "
                             "select 9303, 9303, 'R3', 1, 'CX', 1, 1, 1, 1 from dual union all "
                             "select 9304, 9304, 'R4', 1, 'CX', 1, 1, 1, 0.125 from dual union all "
                             "select 9305, 9305, 'R5', 1, 'CX', 1, 1, 1, 0.125 from dual")});
        // Each text holds the values from the product to the value of a movement; the loop puts
        // company 3 and warehouse 22 in front.
        const char* moves[] = {
            "9301, '10/03/2026 10:00:00', 'E', 'PRD', 1, 10, 100", "9301, '10/03/2026 10:00:00', 'E', 'PRD', 1, 10, 300",
            "9301, '09/03/2026 00:00:00', 'E', 'PRD', 1, 10, 50",  "9302, '01/02/2026 00:00:00', 'E', 'PRD', 10, 10, 10",
            "9302, '28/02/2026 23:59:59', 'S', 'EXP', 1, 1, 0",    "9302, '01/03/2026 00:00:00', 'S', 'EXP', 2, 2, 0",
            "9302, '05/03/2026 00:00:00', 'S', 'VEN', 4, 4, 0",    "9304, '05/03/2026 00:00:00', 'E', 'PRD', 1, 1, 0",
            "9305, '05/03/2026 00:00:00', 'S', 'VEN', 1, 1, 0",
        };
        // The replacement wraps a quoted date with its time in to_date, so '10/03/2026 10:00:00'
        // becomes to_date('10/03/2026 10:00:00', ...) with its format. The pattern asks for the
        // full date and time, so 'E' and 'PRD' stay as they are.
        for (const char* m : moves)
            exec({QStringLiteral("insert into vorta_mat.movimento_estoque (codigo_empresa, codigo_almoxarifado, sequencial_produto, "
                                 "data_movimento, tipo_movimento, especie, quantidade, peso, valor) values (3, 22, %1)")
                      .arg(QLatin1String(m))
                      .replace(QRegularExpression(QStringLiteral("'(\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d)'")),
                               QStringLiteral("to_date('\\1', 'DD/MM/YYYY HH24:MI:SS')"))});
        // The orders sit at the edges of the base date: 301 opens in its last second, 302 closes
        // during that day, 303 closes the day after, and 304 opens the day after.
        exec({QStringLiteral("insert into vorta_pcp.ordem_processo values "
                             "(301, 3, 22, 'a', to_date('31/03/2026 23:59:59', 'DD/MM/YYYY HH24:MI:SS'), null), "
                             "(302, 3, 22, 'b', to_date('01/03/2026', 'DD/MM/YYYY'), to_date('31/03/2026 17:00', 'DD/MM/YYYY HH24:MI')), "
                             "(303, 3, 22, 'c', to_date('01/03/2026', 'DD/MM/YYYY'), to_date('01/04/2026', 'DD/MM/YYYY')), "
                             "(304, 3, 22, 'd', to_date('01/04/2026', 'DD/MM/YYYY'), null)")});
        // The quantities 1, 2, 4 and 8 make each sum of them unique, so the total alone tells
        // which orders were counted.
        exec({QStringLiteral("insert into vorta_pcp.ordem_processo_item (sequencial_ordem, sequencial_produto, tipo, quantidade, peso) "
                             "values (301, 9303, 'S', 1, 1), (302, 9303, 'S', 2, 2), (303, 9303, 'S', 4, 4), (304, 9303, 'S', 8, 8)")});
    }

    // Prepares one product and reads one expression from the result, on the same session. The
    // column text goes into the SELECT as it is, so a call such as to_char(valor_total) works as
    // well as a plain name.
    QString figure(int custo, int produto, const char* column)
    {
        Query p;
        p.sql() << QStringLiteral("begin vorta_pcp.pkg_consulta_estoque.carrega_registros_est06(:custo, :data_base, 0, 22, 3, 0, 0, :produto); end;");
        p.paramByName(QStringLiteral("custo")).setAsInteger(custo);
        p.paramByName(QStringLiteral("data_base")).setAsDate(QDate(2026, 3, 31));
        p.paramByName(QStringLiteral("produto")).setAsFloat(produto);
        p.execSql();
        return scalar({QStringLiteral("select %1 from table (vorta_pcp.pkg_consulta_estoque.ppl_consulta_saldo_estoque) p")
                           .arg(QLatin1String(column))});
    }

    std::unique_ptr<Connection> connection;
    std::unique_ptr<DataBaseAlias> alias;
};

INSTANTIATE_TEST_SUITE_P(Engines, StockRules, ::testing::Values(Engine::Embedded, Engine::Central),
                         [](const auto& info) { return std::string(engineName(info.param)); });

TEST_P(StockRules, TheBoundaryCasesGiveTheDocumentedFigures)
{
    // Two entries share the latest time, 10 kg for 100 and 10 kg for 300. The one inserted last
    // decides: 300 / 10 = 30. An average of the two would be 20, and the entry of the day before
    // would give 5.
    EXPECT_EQ(figure(3, 9301, "valor_unitario"), QStringLiteral("30"));
    // Shipments count from the first moment of the base date's month. The 2 of 01/03 at midnight
    // is in; the 1 of 28/02 at 23:59:59 is out, and so is the sale of 4, which is no 'EXP'.
    EXPECT_EQ(figure(0, 9302, "apuracao_quantidade_expedida"), QStringLiteral("2"));
    // 1 of order 301 and 4 of order 303 make 5. An order closed on the base date or opened after
    // it adds nothing.
    EXPECT_EQ(figure(0, 9303, "qtde_saida_processo"), QStringLiteral("5"));
    // 1 kg at 0.125 is half a cent over 0.12 and rounds up to 0.13; to_char writes it without the
    // leading zero.
    EXPECT_EQ(figure(0, 9304, "to_char(valor_total)"), QStringLiteral(".13"));
    // The mirror case: one kilogram out and none in leaves -1 kg, and -0.125 rounds away from zero
    // to -0.13.
    EXPECT_EQ(figure(0, 9305, "to_char(valor_total)"), QStringLiteral("-.13"));
}


// The schema applied as the README asks: by the database's owner, with CREATEROLE, not a superuser.
TEST(CentralServerOwner, AnOwnerThatIsNotASuperuserAppliesTheSchemaAndTheSessionsWork)
{
    PgCluster& cluster = PgCluster::shared();
    const QString password = QStringLiteral("dono-senha-de-teste-9");
    cluster.createLoginRole(QStringLiteral("vorta_dono"), password);
    // Applying the schema involves roles, which an ordinary login may not create. CREATEROLE gives
    // that right without making the owner a superuser.
    cluster.execute(QStringLiteral("postgres"), QStringLiteral("ALTER ROLE vorta_dono CREATEROLE"));
    // The locale C.UTF-8 knows letters beyond ASCII, unlike the plain C of the locale test, whose
    // database is refused.
    cluster.execute(QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE vorta_do_dono OWNER vorta_dono TEMPLATE template0 "
                                                               "ENCODING 'UTF8' LC_COLLATE 'C.UTF-8' LC_CTYPE 'C.UTF-8'"));
    PgConnection owner(cluster, QStringLiteral("vorta_do_dono"), QStringLiteral("vorta_dono"), password);
    try {
        applyPostgresSchema(owner.db());
    } catch (const Exception& e) {
        // FAIL ends the test here, since the calls below need the functions the schema brings.
        FAIL() << e.message().toStdString();
    }
    QSqlQuery q(owner.db());
    // The role's password has to be defined before set_role can be given it. Both calls run as the
    // plain owner, which shows that the functions work without a superuser behind them.
    EXPECT_TRUE(q.exec(QStringLiteral("select vorta_admin.define_senha_papel('PAPEL_DONO', 'SENHA1')"))) << q.lastError().text().toStdString();
    EXPECT_TRUE(q.exec(QStringLiteral("select vorta.set_role('PAPEL_DONO', 'SENHA1', true)"))) << q.lastError().text().toStdString();
}


// A backslash in a LIKE pattern is an ordinary character, as a search text may hold one ("C:\"); only an
// ESCAPE clause names an escape character.
TEST_P(EngineParity, LikeHasNoEscapeCharacterUnlessTheStatementNamesOne)
{
    // C++ halves the backslashes, so the first pattern reaches the engine as '%:\t%'. PostgreSQL
    // by default takes a backslash as the escape character; \t would then stand for a plain t and
    // miss the backslash in C:\temp. A pattern that ends in a backslash, as in the second case,
    // would be an error there. The last two cases show a named escape at work: 'a!%' matches a
    // real percent sign and not any other letter.
    const std::pair<const char*, const char*> cases[] = {
        {"select count(*) from dual where 'C:\\temp' like '%:\\t%'", "1"},
        {"select count(*) from dual where 'a\\' like 'a\\'", "1"},
        {"select count(*) from dual where 'a%' like 'a!%' escape '!'", "1"},
        {"select count(*) from dual where 'ab' like 'a!%' escape '!'", "0"},
    };
    for (const auto& [sql, expected] : cases)
        EXPECT_EQ(tryScalar({QString::fromUtf8(sql)}), QString::fromUtf8(expected)) << sql;
    // A pattern bound as a parameter never appears in the statement's text, so it is tried apart
    // from the literals.
    Query search;
    search.sql() << QStringLiteral("select count(*) from dual where 'pasta C:\\' like :WordSearch");
    search.paramByName(QStringLiteral("WordSearch")).setAsString(QStringLiteral("%C:\\%"));
    search.open();
    EXPECT_EQ(search.field(0).asString(), QStringLiteral("1"));
}


// A session reads and writes rows; the objects of the product's schemas are the server's own. A statement
// that would create, alter or drop one is refused and worded as a lack of privileges, and every later
// login still opens the database.
class SessionDefinitions : public ::testing::TestWithParam<Engine>
{
protected:
    // The embedded server works on a copy of the demo plant: a statement let through could spoil it.
    static Plant plant(Engine engine)
    {
        // The central server gets the shared demo plant itself; the copy below is made for the
        // embedded one, whose data are files in a directory.
        if (engine == Engine::Central)
            return demoPlant(Engine::Central);
        // Static, so the directory outlives the individual tests: the plant below keeps its path,
        // and the files are removed when the program ends.
        static QTemporaryDir copy;
        // The initializer runs once, on the first call; later calls return the same plant and so
        // see what earlier statements did to the copy.
        static const Plant p = [] {
            const QDir from(TestDataDir::path());
            for (const QString& f : from.entryList(QDir::Files))
                QFile::copy(from.filePath(f), QDir(copy.path()).filePath(f));
            Plant embedded = demoPlant(Engine::Embedded);
            // Only the directory changes; the rest of the plant is the demo's own.
            embedded.address.dataDir = copy.path();
            return embedded;
        }();
        return p;
    }
};

INSTANTIATE_TEST_SUITE_P(Engines, SessionDefinitions, ::testing::Values(Engine::Embedded, Engine::Central),
                         [](const auto& info) { return std::string(engineName(info.param)); });

TEST_P(SessionDefinitions, AreRefusedInTheProductsSchemasAndTheDatabaseStillOpens)
{
    // Gives one text such as "lines/movements", so a single comparison covers a table of each of
    // the two schemas.
    const QStringList counts{QStringLiteral("select count(*) || '/' || (select count(*) from vorta_mat.movimento_estoque) "
                                            "from vorta_ven.linha")};
    // Declared outside the block because it is compared after the first connection has closed at
    // the block's end. The second connection then has to open the database afresh.
    QString before;
    {
        Connection connection(plant(GetParam()));
        DataBaseAlias alias(connection);
        before = scalar(counts);
        // The statement on each engine, when the central server writes it otherwise.
        const std::pair<const char*, const char*> statements[] = {
            {"create view vorta_ven.v as select * from vorta_ven.linha", nullptr},
            {"create table vorta_mat.nova (x integer)", nullptr},
            {"create index vorta_ven.linha_descricao on linha (descricao)", "create index linha_descricao on vorta_ven.linha (descricao)"},
            {"create trigger vorta_ven.marca after insert on linha begin delete from linha where 1 = 0; end",
             "create trigger marca after insert on vorta_ven.linha for each row execute function vorta.sysdate()"},
            {"alter table vorta_ven.linha add column extra integer", nullptr},
            {"alter table vorta_ven.linha rename to linha_velha", nullptr},
            {"drop index vorta_mat.movimento_estoque_almox_data", nullptr},
            {"drop table vorta_mat.movimento_estoque", nullptr},
            {"analyze vorta_mat.movimento_estoque", nullptr},
            // The planner's statistics, which the engine alone writes.
            {"delete from vorta_mat.sqlite_stat1", "delete from pg_catalog.pg_statistic"},
        };
        for (const auto& [embedded, central] : statements) {
            // A null second text means that both engines are given the same statement.
            const QString sql = QString::fromUtf8(GetParam() == Engine::Central && central ? central : embedded);
            QString error;
            try {
                exec({sql});
            } catch (const Exception& e) {
                error = e.message();
            }
            Query wording;
            wording.sql() << QStringLiteral("select vorta.pkg_erro.mensagem_erro(:e) from dual");
            // A statement that went through leaves no error. The word "ran" then takes its place,
            // so the wording differs from the expected one and the case fails.
            wording.paramByName(QStringLiteral("e")).setAsString(error.isEmpty() ? QStringLiteral("ran") : error);
            wording.open();
            EXPECT_EQ(wording.field(0).asString(), QStringLiteral("Privilégios insuficientes para esta operação."))
                << sql.toStdString() << ": " << error.toStdString();
        }
    }
    // A new login after all the attempts: it has to open the database and find the same counts as
    // before.
    Connection later(plant(GetParam()));
    DataBaseAlias alias(later);
    EXPECT_EQ(scalar(counts), before);
}

// Numbers the engines cannot hold as given fail with Oracle's ORA-01426 rather than come out infinite or
// rounded: bound, written in the statement, converted from text or worked out. What they hold passes.
TEST_P(EngineParity, NumbersBeyondWhatTheEngineHoldsAreRefused)
{
    // Not every limit is the double's own. 1e400 is past it, but 1e126 and 1e100 * 1e100 would fit
    // and are refused because Oracle's numbers end below 1e126. Nines in 12345678901234567890's
    // place up to 9223372036854775807 pass as 64-bit integers. Among the held cases,
    // 12345678901234.5 + 0.25 is 12345678901234.75, 16 digits, and is written with 15 as
    // 12345678901234.8.
    const std::tuple<const char*, Variant, const char*> cases[] = {
        {"select :n + 1 from dual", Variant::fromString(QStringLiteral("1e400")), "ORA-01426"},
        {"select :n + 1 from dual", Variant::fromString(QStringLiteral("12345678901234567890")), "ORA-01426"},
        {"select :n + 1 from dual", Variant::fromDouble(std::numeric_limits<double>::infinity()), "ORA-01426"},
        {"select :n + 1 from dual", Variant::fromDouble(std::numeric_limits<double>::quiet_NaN()), "ORA-01426"},
        {"select :n from dual", Variant::fromDouble(1e126), "ORA-01426"},
        {"select 12345678901234567890 from dual", {}, "ORA-01426"},
        {"select 1e126 from dual", {}, "ORA-01426"},
        {"select 123456789012345.5 from dual", {}, "ORA-01426"}, // 16 significant digits
        {"select 1e100 * 1e100 from dual", {}, "ORA-01426"},
        {"select to_number('1e400') from dual", {}, "ORA-01426"},
        {"select count(*) from vorta_ven.produto where codigo_produto = '12345678901234567890'", {}, "ORA-01426"},
        // Held: 64-bit integers written as such, whole numbers up to 2^53 as text, 15 significant digits.
        {"select 9223372036854775807 - 9223372036854775806 from dual", {}, "1"},
        {"select count(*) from dual where to_number('9007199254740992') = 9007199254740992", {}, "1"},
        {"select to_char(:n + 1) from dual", Variant::fromString(QStringLiteral("2.5")), "3.5"},
        {"select to_char(12345678901234.5 + 0.25) from dual", {}, "12345678901234.8"},
        {"select count(*) from dual where :n > 9e125", Variant::fromDouble(9.99e125), "1"},
    };
    for (const auto& [sql, value, expected] : cases) {
        QString got;
        try {
            Query q;
            q.sql() << QString::fromUtf8(sql);
            // Cases without a value have no :n in their text, so there is nothing to bind.
            if (!value.isEmpty())
                q.paramByName(QStringLiteral("n")).setValue(value);
            q.open();
            got = q.field(0).asString();
        } catch (const Exception& e) {
            // The first nine characters are the code, as in ORA-01426; the words after it may
            // differ between the engines.
            got = e.message().left(9);
        }
        EXPECT_EQ(got, QString::fromUtf8(expected)) << sql << " with " << value.toText().toStdString();
    }
}

// A date plus or minus a number is a date that many days later or earlier, a fraction of a day its hours;
// a date minus a date is the number of days between them.
TEST_P(EngineParity, ADateAndANumberAddAsDays)
{
    // The two dates lie five days and twelve hours apart, which the cases expect as 5.5.
    exec({QStringLiteral("insert into vorta_pcp.ordem_processo (sequencial_ordem, codigo_empresa, codigo_almoxarifado, descricao, "
                         "data_abertura, data_encerramento) values (9991, 1, 1, 'Datas', "
                         "to_date('15/01/2026 08:30', 'DD/MM/YYYY HH24:MI'), to_date('20/01/2026 20:30', 'DD/MM/YYYY HH24:MI'))")});
    // With :d at 31/12/2026 18:00, :d - 351 is 14/01/2026 18:00 and :d - 350 is a day later, so
    // the row opened on 15/01 at 08:30 falls between them. Adding 3000000 days, more than 8000
    // years, goes past the year 9999 and has to fail with ORA-01841.
    const std::pair<const char*, const char*> cases[] = {
        {"select to_char(:d + 1, 'DD/MM/YYYY HH24:MI:SS') from dual", "01/01/2027 18:00:00"},
        {"select to_char(1 + :d, 'DD/MM/YYYY HH24:MI:SS') from dual", "01/01/2027 18:00:00"},
        {"select to_char(:d - 1, 'DD/MM/YYYY HH24:MI:SS') from dual", "30/12/2026 18:00:00"},
        {"select to_char(:d + 0.5, 'DD/MM/YYYY HH24:MI:SS') from dual", "01/01/2027 06:00:00"},
        {"select to_char(:d - 1/24, 'DD/MM/YYYY HH24:MI:SS') from dual", "31/12/2026 17:00:00"},
        {"select to_char(:d - :d) from dual", "0"},
        {"select to_char(data_abertura + 30, 'DD/MM/YYYY HH24:MI:SS') from vorta_pcp.ordem_processo where sequencial_ordem = 9991",
         "14/02/2026 08:30:00"},
        {"select to_char(o.data_encerramento - o.data_abertura) from vorta_pcp.ordem_processo o where o.sequencial_ordem = 9991", "5.5"},
        {"select to_char(max(data_abertura) - 0.25, 'DD/MM/YYYY HH24:MI:SS') from vorta_pcp.ordem_processo where sequencial_ordem = 9991",
         "15/01/2026 02:30:00"},
        {"select count(*) from vorta_pcp.ordem_processo where sequencial_ordem = 9991 and data_abertura between :d - 351 and :d - 350",
         "1"},
        {"select to_char(sysdate - sysdate) from dual", "0"},
        {"select to_char(:d + 3000000, 'DD/MM/YYYY') from dual", "ORA-01841"},
    };
    for (const auto& [sql, expected] : cases) {
        QString got;
        try {
            Query q;
            q.sql() << QString::fromUtf8(sql);
            // findParam gives null for the statements without :d, and they run with nothing bound.
            if (Param* d = q.findParam(QStringLiteral("d")))
                d->setAsDateTime(QDateTime(QDate(2026, 12, 31), QTime(18, 0)));
            q.open();
            got = q.field(0).asString();
        } catch (const Exception& e) {
            got = e.message().left(9);
        }
        EXPECT_EQ(got, QString::fromUtf8(expected)) << sql;
    }
    // The plant is shared, so the row goes again. The cases above use EXPECT and catch their
    // exceptions, so this is reached after a failed one too.
    exec({QStringLiteral("delete vorta_pcp.ordem_processo where sequencial_ordem = 9991")});
}


// Statements and events where the central server once answered otherwise than the embedded one: each case
// runs on both engines and must come out the same.
class EngineOutcome : public ::testing::TestWithParam<Engine>
{
protected:
    Connection connection{demoPlant(GetParam())};
    DataBaseAlias alias{connection};
};

INSTANTIATE_TEST_SUITE_P(Engines, EngineOutcome, ::testing::Values(Engine::Embedded, Engine::Central),
                         [](const auto& info) { return std::string(engineName(info.param)); });

// Turns an exception into text, so a case that fails on purpose and one that returns a value are
// compared in the same way.
QString outcomeOf(const std::function<QString()>& run)
{
    try {
        return run();
    } catch (const Exception& e) {
        return QStringLiteral("error: ") + e.message();
    }
}

// The first row's values, '|' between them, each query given its parameters by name (a missing value
// binds NULL, a QDate a date).
QString rowOf(const QString& sql, const std::map<QString, QVariant>& values = {}, const QString& on = QStringLiteral("Data_Base"))
{
    Query q(on);
    q.sql() << sql;
    for (Param& p : q.params()) {
        // Parameter names are looked up in lower case, so the keys of the map have to be written
        // in lower case whatever the statement uses.
        const auto v = values.find(p.name().toLower());
        if (v == values.end() || v->second.isNull())
            p.setNull();
        else if (v->second.typeId() == QMetaType::QDate)
            p.setAsDate(v->second.toDate());
        else
            p.setValue(Variant::fromQVariant(v->second));
    }
    q.open();
    QStringList row;
    // The end of the result is part of the loop's condition, so a query without rows gives an
    // empty text. A NULL adds an empty piece, which is why an expected text may end in '|'.
    for (int c = 0; !q.eof() && c < q.fieldCount(); ++c)
        row << q.field(c).asString();
    return row.join(u'|');
}

QString namesOf(const QString& sql)
{
    Query q;
    q.sql() << sql;
    q.open();
    return q.fieldNames().join(u',');
}

// The statements the connection holds prepared in the engine.
int heldStatements(Engine engine, const Connection& c)
{
    // pg_prepared_statements lists just the session that asks, so the count has to run on the
    // tested connection itself.
    if (engine == Engine::Central)
        return scalar({QStringLiteral("select count(*) from pg_prepared_statements")}).toInt();
    int held = 0;
    // SQLite hands out its open statements one by one: a null pointer asks for the first, and a
    // null answer ends the walk.
    for (sqlite3_stmt* s = sqlite3_next_stmt(server::sqliteHandle(c.db()), nullptr); s; s = sqlite3_next_stmt(server::sqliteHandle(c.db()), s))
        ++held;
    return held;
}

// A message handler is a plain function without room for a context, so what it finds has to be
// kept in a global list.
QStringList freeWarnings;
void keepFreeWarning(QtMsgType, const QMessageLogContext&, const QString& message)
{
    // While this handler is installed, messages without these words are dropped.
    if (message.contains(QLatin1String("free statement")))
        freeWarnings << message;
}

// Runs statements that fail in three ways, a query, a block at its second statement and a read row
// by row, first outside a transaction and then inside one. The answer lists the errors and how
// many more statements are held than at the start, so a statement left behind by a failure shows
// as a number above 0.
QString afterFailures(Engine engine, const Connection& c)
{
    const int before = heldStatements(engine, c);
    freeWarnings.clear();
    // The previous handler is kept so that it can be put back before the result is returned.
    const QtMessageHandler previous = qInstallMessageHandler(keepFreeWarning);
    const QStringList failing{
        QStringLiteral("select to_number('x') from dual"),
        QStringLiteral("begin update vorta_ven.linha set descricao = descricao where sequencial_linha = 1; "
                       "update vorta_ven.linha set descricao = descricao where sequencial_linha = to_number('x'); end;"),
    };
    QStringList errors;
    for (const bool inTransaction : {false, true}) {
        // The handle is a shared copy of the connection, so the transaction begun on it also holds
        // the statements run through the alias.
        QSqlDatabase db = c.db();
        if (inTransaction)
            db.transaction();
        // Sixteen characters hold "error: " and the nine of the code, as in "error: ORA-01722".
        for (const QString& sql : failing)
            errors << outcomeOf([&] { return rowOf(sql); }).left(16);
        // A read front to back, as the reports read theirs.
        errors << outcomeOf([&] {
                      Query q;
                      // The first row converts and the second, 'x', does not, so the error may
                      // come while the rows are being read and not when the query is opened.
                      q.setForwardOnly(true);
                      q.sql() << QStringLiteral("select to_number(t) from (select '1' t from dual union all select 'x' from dual "
                                               "union all select '2' from dual)");
                      q.open();
                      while (!q.eof())
                          q.next();
                      return QString();
                  }).left(16);
        // The transaction goes on after a failed statement, as Oracle's does.
        errors << outcomeOf([&] { return rowOf(QStringLiteral("select count(*) from dual")); });
        // Ends the transaction before the next round and the count. PostgreSQL by itself refuses
        // further statements in a transaction after an error, which is why the query before this
        // must still answer 1.
        if (inTransaction)
            db.rollback();
    }
    qInstallMessageHandler(previous);
    return errors.join(u' ') + QStringLiteral(" / %1 more held, %2 warned").arg(heldStatements(engine, c) - before).arg(freeWarnings.size());
}

// A client killed in the middle of a long statement: the engine runs it no longer. The embedded server runs
// in the client's process (the console here); the central one notices its client gone (psql here, a session
// of the plant's database as any other).
QString afterAKill(Engine engine)
{
    const Plant& plant = demoPlant(engine);
    // The sleep of 600 seconds is far longer than the 60 the test waits, so a statement that ends
    // by itself cannot pass for one that was stopped. Its alias, vorta_morto, is the mark by which
    // it is found among the server's sessions.
    const QString sql = engine == Engine::Central ? QStringLiteral("select pg_sleep(600) as vorta_morto")
                                                  : QStringLiteral("select count(*) from vorta_mat.movimento_estoque a, "
                                                                   "vorta_mat.movimento_estoque b, vorta_mat.movimento_estoque c");
    QProcess client;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VORTA_PASSWORD"), TestPassword);
    // psql reads its password from PGPASSWORD and would otherwise ask for it; the console gets the
    // same one in VORTA_PASSWORD.
    env.insert(QStringLiteral("PGPASSWORD"), TestPassword);
    client.setProcessEnvironment(env);
    if (engine == Engine::Central)
        client.start(PgCluster::binDir() + QStringLiteral("/psql"),
                     {QStringLiteral("-h"), plant.address.host, QStringLiteral("-p"), QString::number(plant.address.port),
                      QStringLiteral("-d"), plant.address.databaseName, QStringLiteral("-U"), TestUser.toLower(), QStringLiteral("-c"), sql});
    else
        client.start(toolPath(QStringLiteral("vorta-db")), {QStringLiteral("sql"), plant.address.dataDir, QStringLiteral("--user"), TestUser, sql});
    if (!client.waitForStarted())
        return QStringLiteral("not started");
    // A second session has to look on, since the client's own is busy. It is the superuser's
    // because PostgreSQL shows the query text of other users' sessions just to privileged roles.
    std::unique_ptr<PgConnection> watch;
    if (engine == Engine::Central)
        watch = std::make_unique<PgConnection>(PgCluster::shared(), plant.address.databaseName, PgCluster::shared().superuser(),
                                               PgCluster::shared().superuserPassword());
    const auto runs = [&] {
        // The embedded engine lives inside the client's process, so the statement runs exactly as
        // long as the process does.
        if (engine == Engine::Embedded)
            return client.state() == QProcess::Running;
        QSqlQuery q(watch->db());
        // The watching query holds the mark in its own text, so its own session is left out by
        // pid.
        return q.exec(QStringLiteral("select count(*) from pg_stat_activity where pid <> pg_backend_pid() and query like '%vorta_morto%'"))
               && q.next() && q.value(0).toInt() > 0;
    };
    QDeadlineTimer started(60000);
    // The client must not be killed before its statement has begun, or nothing would be tested.
    // The wait also ends when the client exits by itself, for example because it could not log in.
    while (!runs() && !started.hasExpired() && client.state() == QProcess::Running)
        QThread::msleep(50);
    // The client's output goes into the answer, so the failed comparison shows why the statement
    // did not start.
    if (!runs())
        return QStringLiteral("never ran: ") + QString::fromLocal8Bit(client.readAllStandardOutput() + client.readAllStandardError());
    // A kill gives the client no chance to cancel its statement or say goodbye, so the server has
    // to notice the loss by itself.
    client.kill();
    client.waitForFinished();
    QDeadlineTimer ended(60000);
    while (runs() && !ended.hasExpired())
        QThread::msleep(100);
    return runs() ? QStringLiteral("still running") : QStringLiteral("ended");
}

// The connection goes under each way a statement reaches the engine; each says so in the same words.
QString afterALostConnection(Engine engine)
{
    // The run given for "during" is used on the embedded engine alone; on the central one the call
    // below puts the statement that ends its own session in its place.
    const std::pair<const char*, std::function<void()>> paths[] = {
        {"statement", [] { rowOf(QStringLiteral("select 1 from dual"), {}, QStringLiteral("Perdida")); }},
        {"block", [] { exec({QStringLiteral("begin vorta.set_nls_parameters; end;")}, QStringLiteral("Perdida")); }},
        {"forward",
         [] {
             Query q(QStringLiteral("Perdida"));
             q.setForwardOnly(true);
             q.sql() << QStringLiteral("select codigo_empresa from vorta_fis.empresa");
             q.open();
             while (!q.eof())
                 q.next();
         }},
        {"during", [] { rowOf(QStringLiteral("select 1 from dual"), {}, QStringLiteral("Perdida")); }},
    };
    QStringList said;
    for (const auto& [path, run] : paths) {
        // Every path breaks its connection, so each gets a new one.
        Connection c(demoPlant(engine));
        DataBaseAlias lost(c, QStringLiteral("Perdida"));
        // One statement succeeds before the loss, so the error that follows comes from a
        // connection that did work.
        rowOf(QStringLiteral("select 1 from dual"), {}, QStringLiteral("Perdida"));
        const bool during = qstrcmp(path, "during") == 0;
        if (engine == Engine::Central) {
            QSqlQuery end(c.db());
            // The session ends its own server process, and the client finds out at its next
            // statement. For "during" a harmless query runs instead, as there the loss has to come
            // inside the tested statement.
            end.exec(during ? QStringLiteral("select 1") : QStringLiteral("select pg_terminate_backend(pg_backend_pid())"));
        } else {
            // The embedded engine has no server process to end, so closing the database stands for
            // the loss.
            c.db().close();
        }
        QString error = outcomeOf([&] {
            if (during && engine == Engine::Central)
                rowOf(QStringLiteral("select pg_terminate_backend(pg_backend_pid()) from dual"), {}, QStringLiteral("Perdida"));
            else
                run();
            return QStringLiteral("ran");
        });
        // The full wording is shortened to its code when it is there; any other text is kept
        // whole, so a mismatch shows what was said instead.
        said << QString::fromLatin1(path) + u'='
                    + (error.contains(QStringLiteral("ORA-03114: não há conexão com o banco de dados: ela foi fechada")) ? QStringLiteral("ORA-03114")
                                                                                                                    : error);
    }
    return said.join(u' ');
}

TEST_P(EngineOutcome, IsTheSameOnBothEngines)
{
    const Engine engine = GetParam();
    const QDate day(2026, 12, 31);
    // Each case has a description for the failure message, a function that gives a text, and the
    // text expected on either engine. The functions that need the engine, the connection or the
    // day capture them by reference, which holds as they run before this test returns.
    const std::tuple<const char*, std::function<QString()>, const char*> cases[] = {
        {"names as quoted, unquoted ones upper case",
         [] {
             // The inner query names one column in quotes and one without. The outer one has to
             // find them as "Nome" and "ATIVO", since Oracle raises unquoted names, and has to
             // count the same rows as the plain query.
             const QString quoted = rowOf(QStringLiteral("select count(*) from (select nome \"Nome\", ativo from vorta_mat.almoxarifado) "
                                                         "where \"Nome\" is not null and \"ATIVO\" = 1"));
             const QString unquoted = rowOf(QStringLiteral("select count(*) from vorta_mat.almoxarifado where nome is not null and ativo = 1"));
             return namesOf(QStringLiteral("select 1 \"abc\", 2 \"Nome\", 3 xyz, 4 \"ATIVO\", 5 \"a b\" from dual")) + u' '
                    + (quoted == unquoted ? QStringLiteral("same rows") : quoted + u'/' + unquoted);
         },
         "abc,Nome,XYZ,ATIVO,a b same rows"},
        {"COUNT(*) named as Oracle names it",
         [] { return namesOf(QStringLiteral("select count(*), count( * ), count(*) n, max(1) \"max\" from dual")); },
         "COUNT(*),COUNT(*),N,max"},
        {"NULL in every branch of a number and a date column",
         [] {
             rowOf(QStringLiteral("select count(*) from dual")); // the session's tables are there
             // With NULL in a column of both branches, PostgreSQL would settle on text for that
             // column of the UNION and refuse to store it as a number or a date. Two rows counted
             // show that both were stored as NULL.
             Query insert;
             insert.sql() << QStringLiteral("insert into vorta.clausula_in (chave, numero, data) select 9971, null, :nada from dual "
                                            "union all select 9971, :nada, null from dual");
             insert.paramByName(QStringLiteral("nada")).setNull();
             insert.execSql();
             const QString counted =
                 rowOf(QStringLiteral("select count(*) from vorta.clausula_in where chave = 9971 and numero is null and data is null"));
             exec({QStringLiteral("delete vorta.clausula_in where chave = 9971")});
             return counted;
         },
         "2"},
        {"a parameter bound as NULL, alone or in arithmetic",
         [] {
             // NULL joined to 'x' gives 'x', as in Oracle, NVL falls back to 3, and NULL + 1 is
             // NULL, the empty last piece. The second query compares with NULL in both its
             // conditions and so counts 0.
             return rowOf(QStringLiteral("select count(*), :p || 'x', nvl(:p, 3), :p + 1 from dual where :p is null"))
                    + u' ' + rowOf(QStringLiteral("select count(*) from vorta_pcp.ordem_processo where data_abertura < :p + 1 or :p - 1 > 0"));
         },
         "1|x|3| 0"},
        {"empty texts given to NVL",
         [] {
             // An empty text bound is NULL too: the first NVL finds nothing in either place and
             // gives an empty piece, the second gives z.
             return rowOf(QStringLiteral("select nvl(:a, :b), nvl(:a, 'z') from dual"),
                          {{QStringLiteral("a"), QStringLiteral("")}, {QStringLiteral("b"), QStringLiteral("")}});
         },
         "|z"},
        {"a bound date, or a NULL where a date goes, in date arithmetic",
         [&] {
             // :d is 31/12/2026 and :e thirty days earlier, hence 01/01/2027 and 30. :n is not in
             // the map and is bound as NULL, so the two pieces worked out with it are empty and
             // the comparison with :n - 1 counts no row.
             return rowOf(QStringLiteral("select to_char(:d + 1, 'DD/MM/YYYY'), to_char(:d - :e), to_char(:n - :d), to_char(:n + 1, 'DD/MM/YYYY'), "
                                         "(select count(*) from vorta_pcp.ordem_processo where data_abertura > :n - 1) from dual"),
                          {{QStringLiteral("d"), day}, {QStringLiteral("e"), day.addDays(-30)}});
         },
         "01/01/2027|30|||0"},
        {"failed statements leave no statement prepared", [&] { return afterFailures(engine, connection); },
         "error: ORA-01722 error: ORA-01722 error: ORA-01722 1 error: ORA-01722 error: ORA-01722 error: ORA-01722 1 / 0 more held, "
         "0 warned"},
        {"a killed client's statement ends", [&] { return afterAKill(engine); }, "ended"},
        {"a lost connection is worded alike on every path", [&] { return afterALostConnection(engine); },
         "statement=ORA-03114 block=ORA-03114 forward=ORA-03114 during=ORA-03114"},
    };
    // outcomeOf turns a thrown error into the compared text, so one case that breaks does not keep
    // the later ones from running.
    for (const auto& [what, run, expected] : cases)
        EXPECT_EQ(outcomeOf(run), QString::fromUtf8(expected)) << what;
}

} // namespace
