// The stock balance package on a tiny plant whose figures are worked out by hand.

#include "platform/base/Exception.h"
#include "support/TestDatabase.h"

#include <QSqlQuery>
#include <QTemporaryDir>

#include <memory>
#include <set>

#include <gtest/gtest.h>

using namespace vorta;
using namespace vorta::data;
using namespace vorta::test;

namespace {

// Warehouse 1 of company 1, base date 31/03/2026:
//  A (seq 9001, line 10, chilled, SIF 1, standard cost 20,00):
//    entries 01/03 10 vol 100 kg 1500,00; 10/03 5 vol 50 kg 900,00; 31/03 23:00 2 vol 20 kg 430,00;
//    01/04 1 vol 10 kg 999,00 (after the base date); exit 15/03 4 vol 40 kg (shipment).
//    Orders: open since 20/03 with 3 vol 30 kg out and 1 vol 8 kg back; one closed 05/03; one opened 01/04.
//    Balance 13 vol 130 kg; available 11 vol 108 kg.
//  B (seq 9002, line 20): in and out again, nothing in process: left out; in again on the calendar's
//    last day, 31/12/9999 23:59:59.
//  C (seq 9003, line 20, frozen, SIF 2, standard cost 8,50): only 2 vol 15 kg out into processing.
//  D (seq 9004): stock in warehouse 2 only.
const char* const Fixture = R"sql(
insert into vorta_ven.produto (sequencial_produto, codigo_produto, descricao, sequencial_linha, codigo_unidade_medida,
  tipo_conservacao, codigo_inspecao, codigo_material, custo_padrao)
select 9001, 9001, 'Produto A', 1, 'CX', 1, 1, 77001, 20 from dual union all
select 9002, 9002, 'Produto B', 3, 'KG', 2, 2, null, 10 from dual union all
select 9003, 9003, 'Produto C', 3, 'KG', 2, 2, null, 8.5 from dual union all
select 9004, 9004, 'Produto D', 1, 'KG', 1, 1, null, 5 from dual
)sql";

// E brings stock in and S takes it out. For 9001 up to the base date that is 17 volumes and 170 kg
// in, less 4 volumes and 40 kg shipped. The entry at 23:00 on 31/03 shows whether the whole base
// date counts; the one of 01/04 must stay out.
const char* const Movements = R"sql(
insert into vorta_mat.movimento_estoque (codigo_empresa, codigo_almoxarifado, sequencial_produto, data_movimento,
  tipo_movimento, especie, quantidade, peso, valor)
select 1, 1, 9001, to_date('01/03/2026', 'DD/MM/YYYY'), 'E', 'PRD', 10, 100, 1500 from dual union all
select 1, 1, 9001, to_date('10/03/2026', 'DD/MM/YYYY'), 'E', 'CMP', 5, 50, 900 from dual union all
select 1, 1, 9001, to_date('15/03/2026', 'DD/MM/YYYY'), 'S', 'EXP', 4, 40, 0 from dual union all
select 1, 1, 9001, to_date('31/03/2026 23:00', 'DD/MM/YYYY HH24:MI'), 'E', 'PRD', 2, 20, 430 from dual union all
select 1, 1, 9001, to_date('01/04/2026', 'DD/MM/YYYY'), 'E', 'PRD', 1, 10, 999 from dual union all
select 1, 1, 9002, to_date('02/03/2026', 'DD/MM/YYYY'), 'E', 'PRD', 1, 10, 100 from dual union all
select 1, 1, 9002, to_date('03/03/2026', 'DD/MM/YYYY'), 'S', 'EXP', 1, 10, 0 from dual union all
select 1, 1, 9002, to_date('31/12/9999 23:59:59', 'DD/MM/YYYY HH24:MI:SS'), 'E', 'PRD', 1, 10, 100 from dual union all
select 1, 2, 9004, to_date('03/03/2026', 'DD/MM/YYYY'), 'E', 'PRD', 3, 30, 150 from dual
)sql";

// Only order 1 is open on the base date. Counting order 2 by mistake would take 50 kg more from
// 9001, and order 3 would take 70 kg.
const char* const Orders = R"sql(
insert into vorta_pcp.ordem_processo values
  (1, 1, 1, 'aberta', to_date('20/03/2026', 'DD/MM/YYYY'), null),
  (2, 1, 1, 'encerrada', to_date('01/03/2026', 'DD/MM/YYYY'), to_date('05/03/2026', 'DD/MM/YYYY')),
  (3, 1, 1, 'futura', to_date('01/04/2026', 'DD/MM/YYYY'), null)
)sql";

// S goes out into the order and E comes back from it, so order 1 holds 3 - 1 = 2 volumes and 30 -
// 8 = 22 kg of 9001, which brings 130 kg down to 108. Nothing of 9003 comes back and no stock
// covers it, hence its -15 kg.
const char* const OrderItems = R"sql(
insert into vorta_pcp.ordem_processo_item (sequencial_ordem, sequencial_produto, tipo, quantidade, peso) values
  (1, 9001, 'S', 3, 30), (1, 9001, 'E', 1, 8), (1, 9003, 'S', 2, 15),
  (2, 9001, 'S', 5, 50), (3, 9001, 'S', 7, 70)
)sql";

// The same cases on both engines, with the same figures.
class StockBalance : public ::testing::TestWithParam<Engine>
{
protected:
    void SetUp() override
    {
        connection = std::make_unique<Connection>(emptyPlant(GetParam()));
        alias = std::make_unique<DataBaseAlias>(*connection);
        // insert().second is true only the first time an engine comes by, so the plant is loaded
        // once per engine and later tests in the process share the rows. A test that adds products
        // or movements must delete them again.
        static std::set<Engine> loaded;
        if (loaded.insert(GetParam()).second) {
            for (const char* sql : {Fixture, Movements, Orders, OrderItems})
                exec({QString::fromUtf8(sql)});
            // Two tables price 9001 differently, so a lookup that ignored the table number would
            // show: table 1 gives 17,35 * 108 = 1873,80, table 2 would give 3240.
            exec({QStringLiteral("insert into vorta_ven.tabela_preco_item values (1, 9001, 17.35), (2, 9001, 30)")});
        }
    }

    // The saldo fields come from the movements alone; qtdTotal and kgTotal also take off what open
    // orders hold, and total values kgTotal at unit. run fills the fields by position, so their
    // order must match its push_back.
    struct Row
    {
        QString codigo;
        double qtdSaldo, kgSaldo, qtdTotal, kgTotal, unit, total, shipped;
    };

    // Prepares the rows with the package procedure, then reads them back through its table
    // function; they stay prepared after the call, for a test to query by itself. Zero in linha,
    // sif or produto leaves that filter off. custo picks the cost basis: 0 standard cost, 1
    // average of the entries, 2 the price table in tabela, 3 the latest entry.
    std::vector<Row> run(int custo, double tabela = 0, double linha = 0, double sif = 0, double produto = 0, double empresa = 1,
                         QDate base = QDate(2026, 3, 31))
    {
        Query prepara;
        prepara.sql() << QStringLiteral("begin") << QStringLiteral("  vorta_pcp.pkg_consulta_estoque.carrega_registros_est06(:custo,")
                      << QStringLiteral(":data_base,") << QStringLiteral(":tabela_preco_estoque,") << QStringLiteral(":codigo_almoxarifado,")
                      << QStringLiteral(":codigo_empresa,") << QStringLiteral(":linha,") << QStringLiteral(":grupo_sif,")
                      << QStringLiteral(":sequencial_produto);") << QString() << QStringLiteral("end;");
        prepara.paramByName(QStringLiteral("custo")).setAsInteger(custo);
        prepara.paramByName(QStringLiteral("data_base")).setAsDate(base);
        prepara.paramByName(QStringLiteral("tabela_preco_estoque")).setAsFloat(tabela);
        prepara.paramByName(QStringLiteral("codigo_almoxarifado")).setAsFloat(1);
        prepara.paramByName(QStringLiteral("codigo_empresa")).setAsFloat(empresa);
        prepara.paramByName(QStringLiteral("linha")).setAsFloat(linha);
        prepara.paramByName(QStringLiteral("grupo_sif")).setAsFloat(sif);
        prepara.paramByName(QStringLiteral("sequencial_produto")).setAsFloat(produto);
        prepara.execSql();

        // The product code is text, so it is sorted as a number; the tests rely on this order when
        // they take rows by index.
        Query q;
        q.sql() << QStringLiteral("select ppl.* from table (vorta_pcp.pkg_consulta_estoque.ppl_consulta_saldo_estoque) ppl")
                << QStringLiteral("order by to_number(ppl.codigo_produto)");
        q.open();
        std::vector<Row> rows;
        for (; !q.eof(); q.next()) {
            auto f = [&](const char* n) { return q.fieldByName(QString::fromLatin1(n)).asFloat(); };
            rows.push_back({q.fieldByName(QStringLiteral("CODIGO_PRODUTO")).asString(), f("QUANTIDADE_SALDO_ESTOQUE"),
                            f("PESO_SALDO_ESTOQUE"), f("QUANTIDADE_TOTAL_ESTOQUE"), f("PESO_TOTAL_ESTOQUE"), f("VALOR_UNITARIO"),
                            f("VALOR_TOTAL"), f("APURACAO_QUANTIDADE_EXPEDIDA")});
        }
        return rows;
    }

    // Members are destroyed in reverse order, so the alias goes before the connection it was built
    // on. Keep them declared this way round.
    std::unique_ptr<Connection> connection;
    std::unique_ptr<DataBaseAlias> alias;
};

INSTANTIATE_TEST_SUITE_P(Engines, StockBalance, ::testing::Values(Engine::Embedded, Engine::Central),
                         [](const auto& info) { return std::string(engineName(info.param)); });

// 9001 is valued on 108 kg: 20 * 108 = 2160; 2830 / 170 = 16,647..., giving 1797,88; 17,35 * 108 =
// 1873,80; 430 / 20 = 21,50, giving 2322. The average runs over entries only, so the shipment does
// not change it. 9003 has only its standard cost, 8,50 * -15 = -127,50; without an entry or a
// price the other bases give 0.
TEST_P(StockBalance, QuantitiesAndEachCostBasisMatchTheHandFigures)
{
    struct Expect
    {
        int custo;
        double tabela;
        double unitA, totalA, unitC, totalC;
    } cases[] = {
        {0, 0, 20.0, 2160.00, 8.5, -127.50},
        {1, 0, 2830.0 / 170.0, 1797.88, 0, 0},
        {2, 1, 17.35, 1873.80, 0, 0},
        {3, 0, 21.5, 2322.00, 0, 0},
    };
    for (const Expect& e : cases) {
        SCOPED_TRACE(e.custo);
        const auto rows = run(e.custo, e.tabela);
        ASSERT_EQ(rows.size(), 2u);
        const Row& a = rows[0];
        EXPECT_EQ(a.codigo, QStringLiteral("9001"));
        EXPECT_DOUBLE_EQ(a.qtdSaldo, 13);
        EXPECT_DOUBLE_EQ(a.kgSaldo, 130);
        EXPECT_DOUBLE_EQ(a.qtdTotal, 11);
        EXPECT_DOUBLE_EQ(a.kgTotal, 108);
        EXPECT_DOUBLE_EQ(a.shipped, 4);
        // The unit cost keeps its decimals and is compared with a tolerance, while the total is
        // rounded to cents: 1797,882... comes back as 1797,88.
        EXPECT_NEAR(a.unit, e.unitA, 1e-9);
        EXPECT_DOUBLE_EQ(a.total, e.totalA);
        const Row& c = rows[1];
        EXPECT_EQ(c.codigo, QStringLiteral("9003"));
        // Nothing of 9003 came into stock, so its balance is 0 and its available weight negative.
        // Such a row must be kept, not dropped as empty.
        EXPECT_DOUBLE_EQ(c.qtdSaldo, 0);
        EXPECT_DOUBLE_EQ(c.kgTotal, -15);
        EXPECT_DOUBLE_EQ(c.unit, e.unitC);
        EXPECT_DOUBLE_EQ(c.total, e.totalC);
    }
}

TEST_P(StockBalance, ParametersNarrowTheRows)
{
    // Rows already under key 1 would widen the filter, so they go first.
    exec({QStringLiteral("DELETE VORTA.CLAUSULA_IN WHERE CHAVE = 1")});
    exec({QStringLiteral("INSERT INTO VORTA.CLAUSULA_IN ( CHAVE , CARACTER ) VALUES ( 1 , '20' )")});
    auto codes = [](const std::vector<Row>& rows) {
        QStringList out;
        for (const Row& r : rows)
            out << r.codigo;
        return out;
    };
    EXPECT_EQ(codes(run(0, 0, 1)), QStringList{QStringLiteral("9003")});
    EXPECT_EQ(codes(run(0, 0, 0)), (QStringList{QStringLiteral("9001"), QStringLiteral("9003")}));
    EXPECT_EQ(codes(run(0, 0, 0, 1)), QStringList{QStringLiteral("9001")});
    EXPECT_EQ(codes(run(0, 0, 0, 0, 9003)), QStringList{QStringLiteral("9003")});
    EXPECT_TRUE(run(0, 0, 0, 0, -1).empty());
    EXPECT_TRUE(run(0, 0, 0, 0, 0, 2).empty()); // warehouse 1 holds no stock of company 2
    // A price table without the product values it at zero.
    const auto rows = run(2, 3);
    // Which rows appear depends on quantities, not on finding a price, so the product is still
    // listed.
    ASSERT_FALSE(rows.empty());
    EXPECT_DOUBLE_EQ(rows[0].total, 0);
}

// The base date counts to its last second, also on the calendar's last day.
TEST_P(StockBalance, TheLastDayOfTheCalendarIsABaseDateLikeAnyOther)
{
    auto codes = [](const std::vector<Row>& rows) {
        QStringList out;
        for (const Row& r : rows)
            out << r.codigo;
        return out;
    };
    // The last entry of 9002 is at 23:59:59 on 31/12, so the day before it still nets to zero.
    // 9001 now counts the April entry and order 3 as well: 140 kg less 22 and 70 in process leaves
    // 48, so it stays listed.
    EXPECT_EQ(codes(run(0, 0, 0, 0, 0, 1, QDate(9999, 12, 30))), (QStringList{QStringLiteral("9001"), QStringLiteral("9003")}));
    // An upper limit made by adding a day would leave the range of Oracle dates, which ends with
    // the year 9999. Here 9002 gains 10 kg and appears.
    EXPECT_EQ(codes(run(0, 0, 0, 0, 0, 1, QDate(9999, 12, 31))),
              (QStringList{QStringLiteral("9001"), QStringLiteral("9002"), QStringLiteral("9003")}));
}

TEST_P(StockBalance, SummaryGroupsByConservationTypeAndLine)
{
    run(0);
    Query resumo;
    // The inner SUM totals a group and the outer one adds those totals within a conservation type,
    // which gives each line's share; decode answers 0 for a group whose total is zero. 9001 is
    // alone in its type, so it gets 2160 / 2160 * 100 = 100.
    resumo.sql() << QStringLiteral("SELECT /*PRG# 6089*/ tipo_conservacao, descricao_linha, SUM(valor_total) total,")
                 << QStringLiteral("decode(SUM(valor_total), 0, 0, ((SUM(valor_total) / SUM(SUM(valor_total)) over(PARTITION BY tipo_conservacao))) * 100) pct")
                 << QStringLiteral("FROM (select * from table (vorta_pcp.pkg_consulta_estoque.ppl_consulta_saldo_estoque) ppl)")
                 << QStringLiteral("GROUP BY tipo_conservacao, descricao_linha ORDER BY tipo_conservacao");
    resumo.open();
    ASSERT_FALSE(resumo.eof());
    EXPECT_DOUBLE_EQ(resumo.fieldByName(QStringLiteral("TOTAL")).asFloat(), 2160.0);
    EXPECT_DOUBLE_EQ(resumo.fieldByName(QStringLiteral("PCT")).asFloat(), 100.0);
    resumo.next();
    EXPECT_DOUBLE_EQ(resumo.fieldByName(QStringLiteral("TOTAL")).asFloat(), -127.5);
}

// Product numbers far apart (a catalogue too sparse to index by number) and a movement of a number
// missing from the catalogue give the same figures.
TEST_P(StockBalance, ProductNumbersFarApartGiveTheSameFigures)
{
    const auto before = run(1);
    // The deleting is done in a destructor so that it also runs when an ASSERT leaves the test
    // early; otherwise the added rows would stay for the tests that follow.
    struct Cleanup
    {
        ~Cleanup()
        {
            exec({QStringLiteral("delete vorta_mat.movimento_estoque where sequencial_produto in (4000000000, 12345678)")});
            exec({QStringLiteral("delete vorta_ven.produto where sequencial_produto = 4000000000")});
        }
    } cleanup;
    // An ASSERT in a lambda returns from the lambda only, so a failure here does not stop the
    // test. Extra rows are allowed, but only after the earlier ones.
    auto sameFigures = [&](const std::vector<Row>& rows) {
        ASSERT_GE(rows.size(), before.size());
        for (size_t i = 0; i < before.size(); ++i) {
            EXPECT_EQ(rows[i].codigo, before[i].codigo);
            EXPECT_DOUBLE_EQ(rows[i].kgTotal, before[i].kgTotal);
            EXPECT_DOUBLE_EQ(rows[i].total, before[i].total);
        }
    };
    exec({QStringLiteral("insert into vorta_mat.movimento_estoque (codigo_empresa, codigo_almoxarifado, sequencial_produto, "
                         "data_movimento, tipo_movimento, especie, quantidade, peso, valor) "
                         "values (1, 1, 12345678, to_date('05/03/2026', 'DD/MM/YYYY'), 'E', 'PRD', 9, 90, 900)")});
    const auto stray = run(1);
    EXPECT_EQ(stray.size(), before.size());
    sameFigures(stray);
    // 4000000000 does not fit a signed 32-bit integer. Code 9005 sorts last, so the earlier rows
    // keep their places and after.back() is this product.
    exec({QStringLiteral("insert into vorta_ven.produto (sequencial_produto, codigo_produto, descricao, sequencial_linha, "
                         "codigo_unidade_medida, tipo_conservacao, codigo_inspecao, codigo_material, custo_padrao) "
                         "values (4000000000, 9005, 'Produto E', 1, 'KG', 1, 1, null, 3)")});
    exec({QStringLiteral("insert into vorta_mat.movimento_estoque (codigo_empresa, codigo_almoxarifado, sequencial_produto, "
                         "data_movimento, tipo_movimento, especie, quantidade, peso, valor) "
                         "values (1, 1, 4000000000, to_date('05/03/2026', 'DD/MM/YYYY'), 'E', 'PRD', 2, 25, 100)")});
    const auto after = run(1);
    ASSERT_EQ(after.size(), before.size() + 1);
    sameFigures(after);
    const Row& e = after.back();
    EXPECT_EQ(e.codigo, QStringLiteral("9005"));
    EXPECT_DOUBLE_EQ(e.kgTotal, 25);
    // 100 / 25 = 4 comes from the entry, not from the standard cost of 3.
    EXPECT_DOUBLE_EQ(e.unit, 4);
    EXPECT_DOUBLE_EQ(e.total, 100);
}

// The prepared rows are replaced whole: a reader still going through the rows before keeps reading
// those, a failed preparation leaves them as they were, and nobody writes them but the preparation.
TEST_P(StockBalance, APreparationReplacesTheRowsWholeAndAReaderKeepsItsOwn)
{
    ASSERT_EQ(run(0).size(), 2u);
    Query reader;
    reader.setForwardOnly(true);
    reader.sql() << QStringLiteral("select codigo_produto, valor_total from table (vorta_pcp.pkg_consulta_estoque.ppl_consulta_saldo_estoque) p")
                 << QStringLiteral("order by to_number(codigo_produto)");
    reader.open();
    EXPECT_EQ(reader.field(0).asString(), QStringLiteral("9001"));

    // This preparation differs in filter and in cost basis: 9003 alone, at 0 because it has no
    // entries. A reader that slipped over to it would give 0 instead of -127,50.
    const auto narrowed = run(1, 0, 0, 0, 9003);
    ASSERT_EQ(narrowed.size(), 1u);
    EXPECT_DOUBLE_EQ(narrowed[0].total, 0);
    reader.next();
    EXPECT_EQ(reader.field(0).asString(), QStringLiteral("9003"));
    EXPECT_DOUBLE_EQ(reader.field(1).asFloat(), -127.5); // the first preparation's cost basis
    reader.next();
    EXPECT_TRUE(reader.eof());

    Query bad;
    // 7 is not a cost basis, so the call fails. The count below is still the 1 of the preparation
    // for 9003, neither 0 nor the 2 of the first.
    bad.sql() << QStringLiteral("BEGIN vorta_pcp.pkg_consulta_estoque.carrega_registros_est06(7, SYSDATE, 0, 1, 1, 0, 0, 0); END;");
    EXPECT_THROW(bad.execSql(), DatabaseError);
    EXPECT_EQ(scalar({QStringLiteral("select count(*) from table (vorta_pcp.pkg_consulta_estoque.ppl_consulta_saldo_estoque) p")}),
              QStringLiteral("1"));
    // The rows can be read through the package, but a direct delete, insert or update of their
    // table must be refused on either engine.
    for (const char* write : {"delete vorta.est06_saldo", "insert into vorta.est06_saldo (codigo_produto) values ('1')",
                              "update vorta.est06_saldo set valor_total = 0"}) {
        SCOPED_TRACE(write);
        EXPECT_THROW(exec({QString::fromLatin1(write)}), DatabaseError);
    }
}

// A read that goes over the prepared rows again for each row of another table, while a preparation in
// between replaces them, still gives what it read from the rows before: none of it is read from freed rows.
TEST_P(StockBalance, AReaderGoingOverThePreparedRowsAgainKeepsWhatItRead)
{
    if (GetParam() != Engine::Embedded)
        GTEST_SKIP() << "the embedded server's rows in memory, read by the engine in a loop";
    ASSERT_EQ(run(0).size(), 2u);
    QSqlQuery raw(connection->db());
    ASSERT_TRUE(raw.exec(QStringLiteral("CREATE TABLE VORTA.GRUPO (K INTEGER PRIMARY KEY)")));
    ASSERT_TRUE(raw.exec(QStringLiteral("INSERT INTO VORTA.GRUPO VALUES (1), (2), (3)")));
    Query reader;
    reader.setForwardOnly(true);
    // The cross join goes over the prepared rows for each of the three groups. max gives Produto C
    // while 9003 is among them and Produto A once only 9001 is left, so each result tells which
    // preparation was read.
    reader.sql() << QStringLiteral("select g.k, max(p.descricao_produto) from vorta.grupo g")
                 << QStringLiteral("cross join table (vorta_pcp.pkg_consulta_estoque.ppl_consulta_saldo_estoque) p group by g.k");
    reader.open();
    QStringList read;
    for (; !reader.eof(); reader.next()) {
        read << reader.field(1).asString();
        run(1, 0, 0, 0, 9001);
    }
    // The last group went over the rows of the preparations in between.
    EXPECT_EQ(read, (QStringList{QStringLiteral("Produto C"), QStringLiteral("Produto C"), QStringLiteral("Produto A")}));
    // Closed first, so that no read is open on the table when it is dropped.
    reader.close();
    ASSERT_TRUE(raw.exec(QStringLiteral("DROP TABLE VORTA.GRUPO")));
}

TEST_P(StockBalance, AMissingBaseDateIsAnError)
{
    Query q;
    q.sql() << QStringLiteral("BEGIN vorta_pcp.pkg_consulta_estoque.carrega_registros_est06(0, NULL, 0, 1, 1, 0, 0, 0); END;");
    // FAIL returns from the test rather than throwing, so a call that goes through is reported and
    // not caught below. ORA-20010 lies in the range Oracle leaves to applications, so the exact
    // text can be expected.
    try {
        q.execSql();
        FAIL();
    } catch (const DatabaseError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("ORA-20010: Data base não informada."));
    }
}

} // namespace
