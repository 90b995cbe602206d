// The view and print commands of the EST27 screen: their checks, and the rows the report gets, compared
// with figures worked out here from the raw movements.

#include "Est27Fixture.h"

#include "controls/NumEdit.h"
#include "forms/U_Preview.h"
#include "platform/widgets/ToolbarButton.h"
#include "support/QtPrinters.h"
#include "support/Programs.h"

#include <QApplication>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

using namespace vorta;
using namespace vorta::test;
using namespace vorta::test::est27;

namespace {

// One choice of the screen's filters. An empty list, or 0 in sif or product, means that filter is
// off, and filters that are set must all hold together. The name goes only into failure messages.
struct Filters
{
    const char* name;
    QStringList lines;
    int sif = 0;
    int product = 0;
};

// One expected row of the detail report. Codes are text because they are compared as text. The
// line's code and its description are both kept, since two lines may share a description and must
// still be told apart.
struct Detail
{
    QString codigo, linha;
    int tipo = 0;
    QString descTipo, descLinha;
    double qtdSaldo = 0, kgSaldo = 0, qtdIn = 0, qtdOut = 0, kgIn = 0, kgOut = 0, unit = 0, qtdTotal = 0, kgTotal = 0, total = 0;
};

// One expected summary row. pct is the line's share of its type's value; unitTipo and unitGeral
// are averages over the whole type and the whole warehouse, so they repeat on the rows they cover.
struct Summary
{
    int tipo = 0;
    QString descTipo, descLinha;
    double qtd = 0, kg = 0, unit = 0, total = 0, pct = 0, unitTipo = 0, unitGeral = 0;
};

// Halves go away from zero, so 0.125 gives 0.13 and -0.125 gives -0.13: an exit and an entry of
// equal size still cancel after rounding.
double cents(double v)
{
    return std::round(v * 100) / 100;
}

// The stock of warehouse 1 on the base date, product by product, from the fixture's own tables.
std::vector<Detail> expectedDetail(int custo, int tabela, const Filters& f, int almoxarifado = 1)
{
    // The limit is the midnight that ends the base date, and it is exclusive: a movement at 23:59
    // on 31 March counts, one at 00:00 on 1 April does not.
    const QDateTime dayEnd(BaseDate.addDays(1), QTime(0, 0));
    std::vector<Detail> rows;
    for (const Product& p : products()) {
        if (!f.lines.isEmpty() && !f.lines.contains(QString::fromLatin1(p.linha)))
            continue;
        // A product has to pass both numeric filters, each skipped when 0; the line filter above
        // works on the line's code, not on linhaSeq.
        if ((f.sif && p.sif != f.sif) || (f.product && p.seq != f.product))
            continue;
        double qIn = 0, qOut = 0, kIn = 0, kOut = 0, vIn = 0, lastKg = 0, lastValue = 0;
        QDateTime last;
        for (const Movement& m : movements()) {
            if (m.almoxarifado != almoxarifado || m.seq != p.seq || m.when >= dayEnd)
                continue;
            if (m.tipo == 'E') {
                qIn += m.qtd;
                kIn += m.kg;
                vIn += m.valor;
                // The comparison is strict, so of two entries at the same moment the one listed
                // first stays the last entry. Exits never reach this branch: the average and last
                // entry costs rest on entries alone.
                if (!last.isValid() || m.when > last) {
                    last = m.when;
                    lastKg = m.kg;
                    lastValue = m.valor;
                }
            } else {
                qOut += m.qtd;
                kOut += m.kg;
            }
        }
        Detail d;
        for (const Order& o : orders()) {
            // Orders count only for warehouse 1. They are taken as opened at 07:00 and closed at
            // 17:00, so with base date 31 March an order closed that day is no longer in process,
            // while one closed on 1 April still is.
            const bool open = almoxarifado == 1 && QDateTime(o.opened, QTime(7, 0)) < dayEnd
                              && (!o.closed.isValid() || QDateTime(o.closed, QTime(17, 0)) >= dayEnd);
            if (!open)
                continue;
            // Quantities and weights are added up, because several orders, or several items of one
            // order, may hold the same product. Any kind other than 'S' counts as coming back.
            for (const auto& [seq, kind, qtd, kg] : o.items) {
                if (seq != p.seq)
                    continue;
                (kind == 'S' ? d.qtdOut : d.qtdIn) += qtd;
                (kind == 'S' ? d.kgOut : d.kgIn) += kg;
            }
        }
        d.qtdSaldo = qIn - qOut;
        d.kgSaldo = kIn - kOut;
        // What is out in process leaves the stock and what came back joins it: a balance of 100
        // with 30 out and 10 back gives 80.
        d.qtdTotal = d.qtdSaldo - d.qtdOut + d.qtdIn;
        d.kgTotal = d.kgSaldo - d.kgOut + d.kgIn;
        // A product is dropped only when all six figures are zero. One with a balance of 10 and 10
        // out in process has a total of 0 and still gets its row.
        if (d.qtdSaldo == 0 && d.kgSaldo == 0 && d.qtdIn == 0 && d.qtdOut == 0 && d.kgIn == 0 && d.kgOut == 0)
            continue;
        // The bases are the standard cost, the average of the entries, the price table and the
        // last entry. With entries of 10 kg worth 50 and later 10 kg worth 70, basis 1 gives 120 /
        // 20 = 6 and basis 3 gives 70 / 10 = 7. Without entry weight both give 0 instead of
        // dividing by zero.
        switch (custo) {
        case 0:
            d.unit = p.custo;
            break;
        case 1:
            d.unit = kIn == 0 ? 0 : vIn / kIn;
            break;
        case 2:
            // A product missing from the table keeps the unit value 0 and so is worth nothing, but
            // its row stays. The table is matched by its sequence, not by the number typed on the
            // screen: 1 stands for number 101.
            for (const PriceItem& i : prices())
                d.unit = i.tabela == tabela && i.seq == p.seq ? i.preco : d.unit;
            break;
        case 3:
            d.unit = lastKg == 0 ? 0 : lastValue / lastKg;
            break;
        }
        // Only the total is rounded. A unit value of 10 / 3 stays unrounded and gives 33.33 on 10
        // kg. The summary adds these rounded totals, so rounding later would change its figures.
        d.total = cents(d.unit * d.kgTotal);
        d.codigo = QString::number(p.seq);
        d.linha = QString::fromLatin1(p.linha);
        d.tipo = p.tipo;
        d.descTipo = tipoDescricao(p.tipo);
        d.descLinha = linhaDescricao(p.linhaSeq);
        rows.push_back(d);
    }
    // The report's order: type and line by description, each followed by its code, then the product.
    std::sort(rows.begin(), rows.end(), [](const Detail& a, const Detail& b) {
        // The product code is compared as a number, since as text 10000 would come before 7000.
        // The type and line codes come after their descriptions to keep apart groups that are
        // described alike.
        return std::make_tuple(a.descTipo, a.tipo, a.descLinha, a.linha, a.codigo.toInt())
               < std::make_tuple(b.descTipo, b.tipo, b.descLinha, b.linha, b.codigo.toInt());
    });
    return rows;
}

// Works in two passes, because a line's share needs the full sum of its type, which is known only
// after the last detail row.
std::vector<Summary> expectedSummary(const std::vector<Detail>& detail)
{
    std::map<std::tuple<int, QString, QString>, Summary> lines;
    std::map<int, std::pair<double, double>> types; // value, weight
    double allValue = 0, allWeight = 0;
    for (const Detail& d : detail) {
        Summary& s = lines[{d.tipo, d.descTipo, d.descLinha}];
        s.tipo = d.tipo;
        s.descTipo = d.descTipo;
        s.descLinha = d.descLinha;
        s.qtd += d.qtdTotal;
        s.kg += d.kgTotal;
        s.total += d.total;
        types[d.tipo].first += d.total;
        types[d.tipo].second += d.kgTotal;
        allValue += d.total;
        allWeight += d.kgTotal;
    }
    std::vector<Summary> rows;
    for (auto& [key, s] : lines) {
        const auto [typeValue, typeWeight] = types[s.tipo];
        s.unit = s.kg == 0 ? 0 : s.total / s.kg;
        // A line worth 30 in a type worth 120 has a share of 25. Sums that should cancel can leave
        // a tiny remainder in binary (0.1 + 0.2 - 0.3 is about 5.6e-17), so anything below 1e-9
        // counts as zero; dividing by it would give a huge figure.
        s.pct = std::abs(typeValue) < 1e-9 ? 0 : s.total / typeValue * 100;
        s.unitTipo = std::abs(typeWeight) < 1e-9 ? 0 : typeValue / typeWeight;
        s.unitGeral = std::abs(allWeight) < 1e-9 ? 0 : allValue / allWeight;
        rows.push_back(s);
    }
    return rows;
}

// On both engines, with the same expected figures.
class Est27Preparation : public Est27OnEngines
{
protected:

    // Sets every filter each time, because tests run it repeatedly on the same form and an old
    // value would leak into the next case. It always puts warehouse 1, so a test that needs
    // another one sets NumEdit1 afterwards.
    void fill(int custo, const Filters& f)
    {
        TF_RFechamentoEstoqueV2& s = *form;
        s.DataBase->setDate(BaseDate);
        s.NumEdit1->setValue(1);
        s.Memo1->setPlainText(f.lines.join(u'\n'));
        s.NumEdit3->setValue(f.sif);
        s.nedt_produto->setValue(f.product);
        // No focus moves here, so the exit handler is called by hand. It checks the product
        // against the listed lines, which is why the memo is filled before it.
        s.nedt_produtoExit(nullptr);
        s.RadioGroup1->setItemIndex(custo);
        s.RadioGroup1Click(s.RadioGroup1); // item 2: the company's default table, number 101
    }

    // The caller's Boxes must already be alive, since it closes the dialog that the click opens.
    // Its counters add up over its life, so each print needs a new one. The queries stay open
    // afterwards for the comparisons.
    void print(Boxes& boxes)
    {
        form->B_Imprime->click();
        settle();
        EXPECT_EQ(boxes.printDialogs, 1);
        EXPECT_EQ(boxes.previews, 0);
    }

    // Walks the report's own query from its first row, so both the figures and the row order are
    // checked. A failed ASSERT leaves only this function; the calling test goes on.
    void compareDetail(const std::vector<Detail>& expected, const std::string& what)
    {
        data::Query& q = form->Q_Relatorio;
        ASSERT_TRUE(q.isActive()) << what;
        q.first();
        size_t n = 0;
        for (; !q.eof(); q.next(), ++n) {
            auto num = [&](const char* f) { return q.fieldByName(QString::fromLatin1(f)).asFloat(); };
            // Guards the access to expected[n]. Missing rows are caught by the count after the
            // loop.
            ASSERT_LT(n, expected.size()) << what << ": more rows than expected";
            const Detail& e = expected[n];
            const std::string at = what + " row " + std::to_string(n) + " product " + e.codigo.toStdString();
            EXPECT_EQ(q.fieldByName(QStringLiteral("CODIGO_PRODUTO")).asString(), e.codigo) << at;
            EXPECT_EQ(q.fieldByName(QStringLiteral("LINHA_PRODUTO")).asString(), e.linha) << at;
            EXPECT_EQ(q.fieldByName(QStringLiteral("DESCRICAO_TIPO_CONSERVACAO")).asString(), e.descTipo) << at;
            const std::pair<const char*, double> values[] = {
                {"QUANTIDADE_SALDO_ESTOQUE", e.qtdSaldo}, {"PESO_SALDO_ESTOQUE", e.kgSaldo}, {"QTDE_ENTRADA_PROCESSO", e.qtdIn},
                {"QTDE_SAIDA_PROCESSO", e.qtdOut},        {"PESO_ENTRADA_PROCESSO", e.kgIn}, {"PESO_SAIDA_PROCESSO", e.kgOut},
                {"VALOR_UNITARIO", e.unit},               {"QUANTIDADE_TOTAL_ESTOQUE", e.qtdTotal},
                {"PESO_TOTAL_ESTOQUE", e.kgTotal},        {"VALOR_TOTAL", e.total},
            };
            for (const auto& [field, value] : values)
                EXPECT_NEAR(num(field), value, 1e-6) << at << ' ' << field;
        }
        EXPECT_EQ(n, expected.size()) << what;
    }

    void compareSummary(const std::vector<Summary>& expected, const std::string& what)
    {
        data::Query& q = form->Q_Resumo;
        ASSERT_TRUE(q.isActive()) << what;
        q.first();
        size_t n = 0;
        for (; !q.eof(); q.next(), ++n) {
            ASSERT_LT(n, expected.size()) << what << ": more summary rows than expected";
            const Summary& e = expected[n];
            const std::string at = what + " summary " + e.descTipo.toStdString() + " / " + e.descLinha.toStdString();
            EXPECT_EQ(q.fieldByName(QStringLiteral("DESCRICAO_LINHA")).asString(), e.descLinha) << at;
            EXPECT_EQ(q.fieldByName(QStringLiteral("TIPO_CONSERVACAO")).asFloat(), e.tipo) << at;
            const std::pair<const char*, double> values[] = {
                {"QTD_TOTAL", e.qtd},   {"PESO_TOTAL", e.kg}, {"VALOR_UNITARIO", e.unit}, {"TOTAL", e.total},
                {"PORCENTAGEM_TIPO_CONSERVACAO", e.pct}, {"VALOR_UNITARIO_TOTAL_TIPO", e.unitTipo},
                {"VALOR_UNITARIO_TOTAL_GERAL", e.unitGeral},
            };
            for (const auto& [field, value] : values) {
                // Nulls are checked apart from the values because many of these figures may
                // rightly be 0, and the report must then hold a zero and not an empty field.
                EXPECT_FALSE(q.fieldByName(QString::fromLatin1(field)).isNull()) << at << ' ' << field;
                EXPECT_NEAR(q.fieldByName(QString::fromLatin1(field)).asFloat(), value, 1e-6) << at << ' ' << field;
            }
        }
        EXPECT_EQ(n, expected.size()) << what;
    }
};

// Runs four bases with five filters, 20 prints on one form, so it also shows that a print does not
// keep rows from the one before.
TEST_P(Est27Preparation, DetailAndSummaryForEachCostBasisAndFilter)
{
    const Filters filters[] = {
        {"all", {}},
        {"lines 10 and 20", {QStringLiteral("10"), QStringLiteral("20")}},
        {"group 2", {}, 2},
        {"product 7003", {}, 0, 7003},
        {"lines 99 and 10 in group 1", {QStringLiteral("99"), QStringLiteral("10")}, 1},
    };
    for (int custo = 0; custo <= 3; ++custo) {
        for (const Filters& f : filters) {
            const std::string what = "basis " + std::to_string(custo) + ", " + f.name;
            fill(custo, f);
            Boxes boxes;
            print(boxes);
            EXPECT_TRUE(boxes.texts.isEmpty()) << what << ": " << boxes.texts.join(u'|').toStdString();
            const std::vector<Detail> detail = expectedDetail(custo, custo == 2 ? 1 : 0, f);
            // An empty expectation would match an empty report and prove nothing.
            ASSERT_FALSE(detail.empty()) << what;
            compareDetail(detail, what);
            compareSummary(expectedSummary(detail), what);
        }
    }
}

// A warehouse with few of the movements is read through its index: the same figures.
TEST_P(Est27Preparation, AWarehouseWithFewMovementsGivesTheSameFigures)
{
    // These two bases take their unit value from the movements themselves, so they depend on which
    // entries are read for the warehouse.
    for (int custo : {1, 3}) {
        fill(custo, {"all", {}});
        form->NumEdit1->setValue(2);
        Boxes boxes;
        print(boxes);
        const std::vector<Detail> detail = expectedDetail(custo, 0, {"all", {}}, 2);
        ASSERT_EQ(detail.size(), 1u);
        compareDetail(detail, "warehouse 2, basis " + std::to_string(custo));
    }
}

// Type "Ambiente" holds one line worth +50,00 on +10 kg and one worth -50,00 on -10 kg: its shares and
// its unit value are 0, never missing. In warehouse 4 it holds, on one day, entries of 0,1 kg and 0,2 kg and
// an exit of 0,3 kg (1,1, 2,2 and 3,3 volumes), worth 0,60, 1,20 and -1,80 at 6,00 a kg in table 101:
// decimals that binary fractions cannot hold, which cancel out all the same.
TEST_P(Est27Preparation, ATypeWhoseValuesAndWeightsCancelOutShowsZero)
{
    exec({QStringLiteral("insert into vorta_ven.produto (sequencial_produto, codigo_produto, descricao, sequencial_linha, "
                         "codigo_unidade_medida, tipo_conservacao, codigo_inspecao, codigo_material, custo_padrao) "
                         "values (7010, 7010, 'Mortadela Teste', 10, 'KG', 3, 4, null, 5)")});
    exec({QStringLiteral("insert into vorta_ven.tabela_preco_item values (1, 7010, 6)")});
    exec({QStringLiteral("insert into vorta_mat.movimento_estoque (codigo_empresa, codigo_almoxarifado, sequencial_produto, "
                         "data_movimento, tipo_movimento, especie, quantidade, peso, valor) "
                         "select 1, 4, 7008, to_date('10/03/2026', 'DD/MM/YYYY'), 'E', 'PRD', 1.1, 0.1, 0.6 from dual union all "
                         "select 1, 4, 7010, to_date('10/03/2026', 'DD/MM/YYYY'), 'E', 'PRD', 2.2, 0.2, 1.2 from dual union all "
                         "select 1, 4, 7007, to_date('10/03/2026', 'DD/MM/YYYY'), 'S', 'CNS', 3.3, 0.3, 0 from dual")});
    // The plant's data is loaded once and shared, so the added rows must be gone before another
    // test reads it. The destructor does this when the test's scope ends, with the price item
    // removed before its product.
    struct Remove
    {
        ~Remove()
        {
            exec({QStringLiteral("delete from vorta_mat.movimento_estoque where codigo_almoxarifado = 4")});
            exec({QStringLiteral("delete from vorta_ven.tabela_preco_item where sequencial_produto = 7010")});
            exec({QStringLiteral("delete from vorta_ven.produto where sequencial_produto = 7010")});
        }
    } remove;

    const struct
    {
        int warehouse;
        int custo;
        // In warehouse 4, product 7008 stands alone with 0.60, while 7010 and 7007 share a line:
        // 1.20 - 1.80 = -0.60. That gives two rows of 0.60 in absolute value.
        double total; // of each line, in absolute value
    } cases[] = {{1, 0, 50}, {4, 2, 0.6}};
    for (const auto& c : cases) {
        const std::string what = "warehouse " + std::to_string(c.warehouse);
        fill(c.custo, {"all", {QStringLiteral("50"), QStringLiteral("51")}});
        form->NumEdit1->setValue(c.warehouse);
        Boxes boxes;
        print(boxes);
        data::Query& q = form->Q_Resumo;
        int rows = 0;
        for (q.first(); !q.eof(); q.next(), ++rows) {
            // Compared exactly and without a tolerance: a remainder of 5.6e-17 in a sum must not
            // show up as a figure.
            EXPECT_EQ(q.fieldByName(QStringLiteral("PORCENTAGEM_TIPO_CONSERVACAO")).value().toDouble(), 0) << what;
            EXPECT_FALSE(q.fieldByName(QStringLiteral("PORCENTAGEM_TIPO_CONSERVACAO")).isNull()) << what;
            EXPECT_FALSE(q.fieldByName(QStringLiteral("VALOR_UNITARIO_TOTAL_TIPO")).isNull()) << what;
            EXPECT_EQ(q.fieldByName(QStringLiteral("VALOR_UNITARIO_TOTAL_TIPO")).asFloat(), 0) << what;
            EXPECT_EQ(q.fieldByName(QStringLiteral("VALOR_UNITARIO_TOTAL_GERAL")).asFloat(), 0) << what;
            EXPECT_EQ(std::abs(q.fieldByName(QStringLiteral("TOTAL")).asFloat()), c.total) << what;
        }
        EXPECT_EQ(rows, 2) << what;
        // The averages over the type and the warehouse divide by volumes that cancel out too.
        data::Query& detail = form->Q_Relatorio;
        for (detail.first(); !detail.eof(); detail.next()) {
            EXPECT_EQ(detail.fieldByName(QStringLiteral("MEDIA_TIPO")).asFloat(), 0) << what;
            EXPECT_EQ(detail.fieldByName(QStringLiteral("MEDIA_ALMOXARIFADO")).asFloat(), 0) << what;
        }
    }
}

// Lines 10 and 99 are both "Cortes Bovinos": their products never interleave.
TEST_P(Est27Preparation, LinesDescribedAlikeKeepTheirRowsTogether)
{
    fill(0, {"bovinos", {QStringLiteral("10"), QStringLiteral("99")}, 1});
    Boxes boxes;
    print(boxes);
    QStringList order;
    data::Query& q = form->Q_Relatorio;
    for (q.first(); !q.eof(); q.next())
        order << q.fieldByName(QStringLiteral("LINHA_PRODUTO")).asString() + u':' + q.fieldByName(QStringLiteral("CODIGO_PRODUTO")).asString();
    EXPECT_EQ(order, (QStringList{QStringLiteral("10:7002"), QStringLiteral("10:7001"), QStringLiteral("99:7000"),
                                  QStringLiteral("99:7009")}));
}

// The cases build on each other and must keep their order: each one repairs what the case before
// it was refused for. The first lacks both table and warehouse, and its single message shows that
// the table is checked first.
TEST_P(Est27Preparation, TheChecksInTheirOrderWithTheirMessagesAndFocus)
{
    TF_RFechamentoEstoqueV2& s = *form;
    chooseCompany(3); // no default price table
    s.RadioGroup1->item(2)->click();
    settle();
    const struct
    {
        const char* what;
        std::function<void()> arrange;
        const char* message;
        QWidget* focus;
    } cases[] = {
        {"no table and no warehouse", [] {}, "É necessário informar a Tabela de Preço!", s.Ed_TabelaPreco},
        {"no warehouse",
         [&] {
             s.RadioGroup1->item(0)->click();
             settle();
         },
         "É necessário informar um Almoxarifado!", s.NumEdit1},
        {"an unknown line after a known one",
         [&] {
             s.NumEdit1->setValue(1);
             s.Memo1->setPlainText(QStringLiteral("10\n XX \n20"));
         },
         "Linha ( XX ) não cadastrada!", s.Memo1},
    };
    for (const auto& c : cases) {
        c.arrange();
        Boxes boxes;
        s.B_Visualiza->click();
        settle();
        EXPECT_EQ(boxes.texts, QStringList{QString::fromUtf8(c.message)}) << c.what;
        EXPECT_EQ(boxes.icons.value(0), QMessageBox::Critical) << c.what;
        EXPECT_EQ(boxes.previews, 0) << c.what;
        EXPECT_TRUE(c.focus->hasFocus()) << c.what;
        EXPECT_FALSE(s.Q_Relatorio.isActive()) << c.what;
        EXPECT_FALSE(s.BotaoClicado);
    }
    EXPECT_EQ(keyOne(), QStringList{QStringLiteral("10")}); // put before the unknown line stopped the command

    // The next run empties the key first.
    s.Memo1->setPlainText(QStringLiteral("20"));
    s.DataBase->setDate(BaseDate);
    Boxes boxes;
    s.B_Imprime->click();
    settle();
    EXPECT_EQ(keyOne(), QStringList{QStringLiteral("20")});
    EXPECT_TRUE(s.Q_Relatorio.isActive());
}

TEST_P(Est27Preparation, BlankMemoLinesSendNoLines)
{
    // Lines of blanks must act as no filter at all, not as an unknown line, and a trailing line
    // break must not add an empty line. The expected row counts come from the same filters without
    // the blanks.
    const struct
    {
        const char* memo;
        QStringList key;
        int rows;
    } cases[] = {
        {" \n\n  ", {}, int(expectedDetail(0, 0, {"all", {}}).size())},
        {"10\n", {QStringLiteral("10")}, int(expectedDetail(0, 0, {"10", {QStringLiteral("10")}}).size())},
    };
    for (const auto& c : cases) {
        fill(0, {"all", {}});
        form->Memo1->setPlainText(QString::fromLatin1(c.memo));
        Boxes boxes;
        print(boxes);
        EXPECT_EQ(keyOne(), c.key) << c.memo;
        int rows = 0;
        for (form->Q_Relatorio.first(); !form->Q_Relatorio.eof(); form->Q_Relatorio.next())
            ++rows;
        EXPECT_EQ(rows, c.rows) << c.memo;
    }
}

TEST_P(Est27Preparation, ViewShowsThePreviewReleasesItAndClosesTheQueriesPrintLeavesThemOpen)
{
    fill(0, {"all", {}});
    {
        Boxes boxes;
        print(boxes);
    }
    EXPECT_TRUE(form->Q_Relatorio.isActive());
    EXPECT_TRUE(form->Q_Resumo.isActive());

    bool rowsWhileShown = false;
    QTimer look;
    look.setInterval(2);
    // The click on the view command returns only after the preview has closed, so the state while
    // it is shown can be sampled only from a timer running inside the preview's event loop.
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (F_Preview && F_Preview->isVisible())
            rowsWhileShown = form->Q_Relatorio.isActive() && form->Q_Resumo.isActive();
    });
    look.start();
    Boxes boxes;
    form->B_Visualiza->click();
    settle();
    EXPECT_EQ(boxes.previews, 1);
    EXPECT_EQ(boxes.printDialogs, 0);
    EXPECT_TRUE(rowsWhileShown);
    EXPECT_EQ(F_Preview, nullptr);
    EXPECT_FALSE(form->Q_Relatorio.isActive());
    EXPECT_FALSE(form->Q_Resumo.isActive());
    EXPECT_FALSE(form->BotaoClicado);
}

// The report read once for the preview is read again for a print from the preview: the same pages as a
// print from the screen.
TEST_P(Est27Preparation, APrintFromThePreviewHoldsWhatAPrintFromTheScreenHolds)
{
    // No Boxes is used here, because it would close the dialogs this test has to answer; the timer
    // below takes its place.
    fill(0, {"all", {}});
    QTemporaryDir dir;
    auto printTo = [](QWidget* w, const QString& file) {
        auto* dialog = qobject_cast<QPrintDialog*>(w);
        if (!dialog)
            return false;
        dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
        dialog->printer()->setOutputFileName(file);
        dialog->done(QDialog::Accepted);
        return true;
    };
    // Drops the lines that carry the time of printing, which may differ between the two prints.
    auto pdfText = [](const QString& file) {
        QStringList lines = vorta::test::pdfText(file).split(u'\n');
        lines.removeIf([](const QString& l) { return l.contains(QStringLiteral("Emissão")); }); // the print's time
        return lines.join(u'\n');
    };
    const QString direct = dir.filePath(QStringLiteral("direct.pdf")), fromPreview = dir.filePath(QStringLiteral("preview.pdf"));
    QTimer answer;
    answer.setInterval(5);
    bool previewPrinted = false;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !w->isVisible())
            return;
        if (w == F_Preview) {
            if (!previewPrinted) {
                // The flag does two jobs: it sends the next print dialog to the second file, and
                // it makes a later tick close the preview instead of printing again.
                previewPrinted = true;
                // Outside this handler: the print dialog it opens is answered by the next ticks.
                QTimer::singleShot(0, F_Preview->B_Imprime, [] { F_Preview->B_Imprime->click(); });
            } else {
                w->close();
            }
            return;
        }
        // Any other modal window is closed, so an unexpected message box makes the test fail on a
        // missing file and not hang.
        if (!printTo(w, previewPrinted ? fromPreview : direct))
            w->close();
    });
    answer.start();
    form->B_Imprime->click();
    settle();
    ASSERT_TRUE(QFileInfo::exists(direct));
    form->B_Visualiza->click();
    settle();
    ASSERT_TRUE(previewPrinted);
    ASSERT_TRUE(QFileInfo::exists(fromPreview));
    const QString expected = pdfText(direct);
    // Two empty texts would be equal too; this makes sure that the summary was really printed.
    EXPECT_TRUE(expected.contains(QStringLiteral("Resumo")));
    EXPECT_EQ(pdfText(fromPreview), expected);
}

// The command takes the focus off the field first: a warehouse its check refuses never reaches the
// preparation, and only the check's own message is shown. So too when the screen is not the active
// window as its button is clicked.
TEST_P(Est27Preparation, AFieldRefusedWhenTheCommandTakesTheFocusStopsTheCommand)
{
    TF_RFechamentoEstoqueV2& s = *form;
    s.DataBase->setDate(BaseDate);
    QWidget other;
    for (const bool active : {true, false}) {
        s.NumEdit1->setFocus();
        settle();
        // Selects the content so that 5, an inactive warehouse, replaces it and is not appended to
        // it.
        QTest::keyClick(s.NumEdit1, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(s.NumEdit1, QStringLiteral("5"));
        if (!active) {
            other.show();
            QApplication::setActiveWindow(&other);
            ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
        }
        Boxes boxes;
        QTest::mouseClick(s.B_Visualiza, Qt::LeftButton);
        // Hidden before settle, which makes the screen active again; the focus check at the end
        // needs that.
        other.hide();
        settle();
        EXPECT_EQ(boxes.texts, QStringList{QStringLiteral("Almoxarifado Inativo, por favor verifique!")}) << active;
        EXPECT_EQ(boxes.previews, 0) << active;
        EXPECT_FALSE(s.Q_Relatorio.isActive()) << active;
        EXPECT_TRUE(s.NumEdit1->hasFocus()) << active;
    }
}

// Runs each test once per engine, with the engine's name as the suffix of the test name.
INSTANTIATE_TEST_SUITE_P(Engines, Est27Preparation, ::testing::Values(Engine::Embedded, Engine::Central),
                         [](const auto& info) { return std::string(engineName(info.param)); });

} // namespace
