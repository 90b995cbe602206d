// The stock balance report on a small set of rows given here: what the PDF says, and where things
// stand on the page.

#include "platform/report/Devices.h"
#include "platform/report/Layout.h"
#include "platform/report/PagePainter.h"
#include "reports/StockBalanceReport.h"
#include "support/QtPrinters.h"
#include "support/RowsPipeline.h"
#include "support/Programs.h"

#include <QFile>
#include <QFontMetricsF>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <stdexcept>

using namespace vorta;
using namespace vorta::report;
using vorta::test::pdfText;
using vorta::test::programOutput;
using vorta::reports::StockBalanceHeader;
using vorta::reports::StockBalanceReport;
using vorta::reports::StockBalanceSources;
using vorta::test::RowsPipeline;

namespace {

// One product as the tests write it. The text fields are bare pointers that own nothing, so what
// they point at must live until detailRow() has copied it into QStrings.
struct Product
{
    int type;
    const char* typeName;
    const char* line;
    const char* lineName;
    const char* code;
    const char* name;
    const char* unit;
    // The value is typed in, not worked out from weight and unit value, so a new product needs one
    // that agrees with them: 125.5 at 40 gives 5020. The out and in pairs are the amounts in
    // process.
    double qty, weight, unitValue, value, outQty, outWeight, inQty, inWeight;
};

// In the detail query's order: type description, line description, product code.
const Product Products[] = {
    {1, "CONGELADO", "10", "BOVINOS", "101", "PICANHA BOVINA CONGELADA", "KG", 10, 125.5, 40, 5020, 0, 0, 2, 20},
    {1, "CONGELADO", "10", "BOVINOS", "102", "ALCATRA BOVINA", "KG", 1234, 12345.678, 35, 432098.73, 3, 30.25, 0, 0},
    {1, "CONGELADO", "20", "SUINOS", "201", "LOMBO SUINO", "CX", -5, -62.5, 20, -1250, 0, 0, 0, 0},
    {2, "RESFRIADO", "10", "BOVINOS", "103", "COSTELA BOVINA RESFRIADA", "KG", 7, 70, 10, 700, 1, 5, 0, 0},
    {3, "SALGADO", "30", "MIUDOS", "301", "FIGADO SALGADO", "KG", 4, 8, 0, 0, 0, 0, 0, 0},
};

// Turns a product into a row keyed by the detail query's field names. The two closing totals are
// derived here: balance less what went out plus what came in, so PICANHA has 10 - 0 + 2 = 12 in
// quantity and 125.5 - 0 + 20 = 145.5 in weight.
QVariantMap detailRow(const Product& p)
{
    return {
        {QStringLiteral("TIPO_CONSERVACAO"), double(p.type)},
        {QStringLiteral("DESCRICAO_TIPO_CONSERVACAO"), QString::fromLatin1(p.typeName)},
        {QStringLiteral("LINHA_PRODUTO"), QString::fromLatin1(p.line)},
        {QStringLiteral("DESCRICAO_LINHA"), QString::fromLatin1(p.lineName)},
        {QStringLiteral("CODIGO_PRODUTO"), QString::fromLatin1(p.code)},
        {QStringLiteral("DESCRICAO_PRODUTO"), QString::fromLatin1(p.name)},
        {QStringLiteral("CODIGO_UNIDADE_MEDIDA"), QString::fromLatin1(p.unit)},
        {QStringLiteral("QUANTIDADE_SALDO_ESTOQUE"), p.qty},
        {QStringLiteral("PESO_SALDO_ESTOQUE"), p.weight},
        {QStringLiteral("VALOR_UNITARIO"), p.unitValue},
        {QStringLiteral("VALOR_TOTAL"), p.value},
        {QStringLiteral("QTDE_SAIDA_PROCESSO"), p.outQty},
        {QStringLiteral("PESO_SAIDA_PROCESSO"), p.outWeight},
        {QStringLiteral("QTDE_ENTRADA_PROCESSO"), p.inQty},
        {QStringLiteral("PESO_ENTRADA_PROCESSO"), p.inWeight},
        {QStringLiteral("QUANTIDADE_TOTAL_ESTOQUE"), p.qty - p.outQty + p.inQty},
        {QStringLiteral("PESO_TOTAL_ESTOQUE"), p.weight - p.outWeight + p.inWeight},
    };
}

QVariantMap summaryRow(int type, const char* typeName, const char* line, double qty, double weight, double value, double percent,
                       double typeUnit, double reportUnit)
{
    return {
        {QStringLiteral("TIPO_CONSERVACAO"), double(type)},
        {QStringLiteral("DESCRICAO_TIPO_CONSERVACAO"), QString::fromLatin1(typeName)},
        {QStringLiteral("DESCRICAO_LINHA"), QString::fromLatin1(line)},
        {QStringLiteral("QTD_TOTAL"), qty},
        {QStringLiteral("PESO_TOTAL"), weight},
        {QStringLiteral("VALOR_UNITARIO"), weight == 0 ? 0.0 : value / weight},
        {QStringLiteral("TOTAL"), value},
        {QStringLiteral("PORCENTAGEM_TIPO_CONSERVACAO"), percent},
        {QStringLiteral("VALOR_UNITARIO_TOTAL_TIPO"), typeUnit},
        {QStringLiteral("VALOR_UNITARIO_TOTAL_GERAL"), reportUnit},
    };
}

// The summary of the products above, by type and line: value over weight, share of the type's value.
std::vector<QVariantMap> summaryRows()
{
    // Quantities and weights are those left after the process movements: CONGELADO/BOVINOS has 12
    // + 1231 = 1243 and 145.5 + 12315.428 = 12460.928. Nothing links these rows to the products,
    // so a change in one table has to be carried into the other by hand.
    return {
        summaryRow(1, "CONGELADO", "BOVINOS", 1243, 12460.928, 437118.73, 100.2876, 35.0, 33.1),
        summaryRow(1, "CONGELADO", "SUINOS", -5, -62.5, -1250, -0.2876, 35.0, 33.1),
        summaryRow(2, "RESFRIADO", "BOVINOS", 6, 65, 700, 100, 10.77, 33.1),
        summaryRow(3, "SALGADO", "MIUDOS", 4, 8, 0, 0, 0, 33.1),
    };
}

StockBalanceHeader screen()
{
    StockBalanceHeader h;
    h.company = QStringLiteral("FRIGORIFICO MODELO LTDA (1)");
    h.warehouse = QStringLiteral("3");
    h.warehouseName = QStringLiteral("CAMARA FRIA 3");
    h.sifGroup = QStringLiteral("0");
    h.sifGroupName = QStringLiteral("<Todos>");
    h.baseDate = QStringLiteral("30/11/2026");
    // Basis 2 makes the report print the price table's code and name, set in the next two lines,
    // as the source of the unit values.
    h.costBasis = 2;
    h.priceTable = QStringLiteral("7");
    h.priceTableName = QStringLiteral("TABELA PADRAO");
    return h;
}

// Holds a report together with everything it reads. The sources look at the members when they are
// called, so a test can change the header, the user or the suffix after construction and the next
// print shows it. They capture `this`, so a Fixture must stay where it was built.
struct Fixture
{
    explicit Fixture(std::vector<QVariantMap> detail, std::vector<QVariantMap> summary = {})
        : rows(std::move(detail))
        , summaryPipe(std::move(summary))
    {
        StockBalanceSources sources;
        // The count goes up first, so the suffix function gets 1 at the first reading. The suffix
        // is added to a copy: added to the member itself, it would pile up from one page to the
        // next.
        sources.header = [this] {
            ++headers;
            StockBalanceHeader h = header;
            h.warehouseName += headerSuffix(headers);
            return h;
        };
        // Each call makes a new image and hands it over to the caller; the count lets a test
        // compare the number of loads with the number of pages.
        sources.logo = [this] {
            ++logos;
            auto image = std::make_unique<QImage>(120, 40, QImage::Format_RGB32);
            image->fill(QColor(20, 60, 120));
            return image;
        };
        sources.user = [this] { return user; };
        report = std::make_unique<StockBalanceReport>(rows, summaryPipe, sources);
    }

    // Each call starts a new generator on the same report, so one fixture can print several times.
    // The counters go on from the earlier print unless the test sets them back.
    PageModel run()
    {
        Generator generator(report->ppReport1());
        generator.runToEnd();
        return generator.model();
    }

    // Gets the number of the header reading, from 1, and gives the text to add to the warehouse
    // name; empty unless a test replaces it.
    std::function<QString(int)> headerSuffix = [](int) { return QString(); };
    RowsPipeline rows;
    RowsPipeline summaryPipe;
    StockBalanceHeader header = screen();
    QString user = QStringLiteral("VORTA_ADMIN");
    int headers = 0;
    int logos = 0;
    // Declared last, so it is destroyed first, before the pipelines it was built with.
    std::unique_ptr<StockBalanceReport> report;
};

// Keeps the order of the array. Rows of one type and line have to stay next to each other, or a
// group's caption and total would come out more than once.
std::vector<QVariantMap> allProducts()
{
    std::vector<QVariantMap> out;
    for (const Product& p : Products)
        out.push_back(detailRow(p));
    return out;
}

QStringList pagesOf(const QString& pdf)
{
    // pdftotext ends each page with a form feed, so the split leaves an empty piece after the last
    // one. Dropping that piece makes the size of the list the number of pages; a blank last page
    // still counts, since only one piece goes.
    QStringList pages = pdfText(pdf).split(u'\f');
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// The PDF's pages as pdftotext lays them out.
QStringList pdfPages(const PageModel& model)
{
    // The folder is deleted with this object at the end of the function; by then the text has
    // already been read out of the file.
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("est27.pdf"));
    writePdf(model, pdf);
    return pagesOf(pdf);
}

// The one line of the text holding `what`.
QString lineWith(const QString& text, const QString& what)
{
    // The checks here do not stop the test: with several matches the last line is returned, with
    // none an empty string. The searched text must therefore be unique, which is why callers cut
    // the page into parts before looking for something both parts print.
    QString found;
    for (const QString& line : text.split(u'\n'))
        if (line.contains(what)) {
            EXPECT_TRUE(found.isEmpty()) << "more than one line with " << what.toStdString();
            found = line;
        }
    EXPECT_FALSE(found.isEmpty()) << "no line with " << what.toStdString();
    return found;
}

// The numbers of a line of text, in order.
QStringList numbersOf(const QString& line)
{
    QStringList out;
    // Takes only numbers with two decimals and dots between the thousands, so codes such as 101
    // and dates are passed over. The look-behind forbids starting inside a longer number: an
    // ungrouped 1234,00 gives no match at all instead of 234,00, and a test expecting 1.234,00
    // fails.
    static const QRegularExpression number(QStringLiteral("(?<![\\w.,])-?\\d{1,3}(\\.\\d{3})*,\\d{2}(?![\\w])"));
    for (auto it = number.globalMatch(line); it.hasNext();)
        out << it.next().captured();
    return out;
}

// Sets what the expected texts and positions depend on: Brazilian number formats and a font with
// Arial's widths.
class StockBalanceReportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QLocale::setDefault(QLocale(QStringLiteral("pt_BR")));
        // A fatal failure here keeps the test body from running, so a machine without a fitting
        // font gives one clear failure instead of many wrong widths and ellipses.
        ASSERT_TRUE(arialIsMetricCompatible());
    }
    // The default locale belongs to the whole process, so it goes back to C for whatever test runs
    // next.
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

// Runs the whole way from rows to a PDF file and back to text, then compares the numbers line by
// line. The expected totals are sums of the table at the top, so a changed product changes them
// too.
TEST_F(StockBalanceReportTest, ThePdfShowsTheParametersTheRowsTheirTotalsAndTheSummary)
{
    Fixture f(allProducts(), summaryRows());
    const PageModel model = f.run();
    const QStringList pages = pdfPages(model);
    ASSERT_EQ(pages.size(), 1);
    const QString& text = pages[0];
    // The part before the summary. Line names and values such as 437.118,73 stand in both parts,
    // and lineWith() accepts just one line.
    const QString main = text.left(text.indexOf(QStringLiteral("Resumo")));

    // The header: the screen's values beside their captions, the title and the report code.
    EXPECT_TRUE(lineWith(text, QStringLiteral("Empresa:")).contains(QStringLiteral("FRIGORIFICO MODELO LTDA (1)")));
    EXPECT_TRUE(lineWith(text, QStringLiteral("Almoxarifado:")).contains(QStringLiteral("3 - CAMARA FRIA 3")));
    EXPECT_TRUE(lineWith(text, QStringLiteral("Grupo SIF:")).contains(QStringLiteral("0 - <Todos>")));
    EXPECT_TRUE(lineWith(text, QStringLiteral("Situação do Dia:")).contains(QStringLiteral("30/11/2026")));
    EXPECT_TRUE(lineWith(text, QStringLiteral("Valor Unitário:")).contains(QStringLiteral("Tabela Preço Estoque: 7 - TABELA PADRAO")));
    EXPECT_TRUE(text.contains(QStringLiteral("Saldo Estoque")));
    EXPECT_TRUE(text.contains(QStringLiteral("EST27")));
    EXPECT_TRUE(lineWith(text, QStringLiteral("Em Processo")).trimmed() == QStringLiteral("Em Processo"));
    EXPECT_TRUE(lineWith(text, QStringLiteral("Disponibilidade")).contains(QStringLiteral("Entrada")));

    // Detail rows: empty when zero in the process columns, a leading minus on negatives.
    EXPECT_EQ(numbersOf(lineWith(text, QStringLiteral("PICANHA"))),
              (QStringList{"10,00", "125,50", "40,00", "5.020,00", "2,00", "20,00", "12,00", "145,50"}));
    // Eight numbers, not ten, because nothing came in and those two columns are blank. The weight
    // left is 12345.678 - 30.25 = 12315.428, printed as 12.315,43.
    EXPECT_EQ(numbersOf(lineWith(text, QStringLiteral("ALCATRA"))),
              (QStringList{"1.234,00", "12.345,68", "35,00", "432.098,73", "3,00", "30,25", "1.231,00", "12.315,43"}));
    // Both process pairs are zero here, which leaves six numbers.
    EXPECT_EQ(numbersOf(lineWith(text, QStringLiteral("LOMBO"))),
              (QStringList{"-5,00", "-62,50", "20,00", "-1.250,00", "-5,00", "-62,50"}));
    EXPECT_TRUE(lineWith(text, QStringLiteral("LOMBO")).contains(QStringLiteral(" CX")));

    // Group captions and totals: a product line under two types prints once per type.
    EXPECT_EQ(main.count(QRegularExpression(QStringLiteral("Tipo Conservação:\\s+CONGELADO"))), 1);
    // BOVINOS stands under CONGELADO and again under RESFRIADO, though its line code is 10 in
    // both.
    EXPECT_EQ(main.count(QRegularExpression(QStringLiteral("Linha:\\s+BOVINOS"))), 2);
    // The total of the first BOVINOS group, found by its value: 5020 + 432098.73. It adds PICANHA
    // and ALCATRA, 10 + 1234 = 1244, and has no unit value, since that column is not totalled.
    EXPECT_EQ(numbersOf(lineWith(main, QStringLiteral("437.118,73"))),
              (QStringList{"1.244,00", "12.471,18", "437.118,73", "3,00", "30,25", "2,00", "20,00", "1.243,00", "12.460,93"}));
    const QStringList subtotals = main.split(u'\n').filter(QStringLiteral("Subtotal Tipo Conservação"));
    ASSERT_EQ(subtotals.size(), 3);
    // The BOVINOS total with LOMBO's negative balance added: 1244 - 5 = 1239 and 437118.73 - 1250
    // = 435868.73.
    EXPECT_EQ(numbersOf(subtotals[0]),
              (QStringList{"1.239,00", "12.408,68", "435.868,73", "3,00", "30,25", "2,00", "20,00", "1.238,00", "12.398,43"}));
    // A type with nothing in process leaves those columns empty in its total too.
    EXPECT_EQ(numbersOf(subtotals[2]), (QStringList{"4,00", "8,00", "0,00", "4,00", "8,00"}));
    // The pattern starts at the beginning of the line, so subtotals do not match. With no match
    // value(0) gives an empty string, and the comparison below fails without an index out of
    // range.
    const QString grand = main.split(u'\n').filter(QRegularExpression(QStringLiteral("^\\s*TOTAL\\s+\\d"))).value(0);
    // The three types together: 1239 + 7 + 4 = 1250 in balance, 3 + 1 = 4 out, 2 in, and 1250 - 4
    // + 2 = 1248 left.
    EXPECT_EQ(numbersOf(grand),
              (QStringList{"1.250,00", "12.486,68", "436.568,73", "4,00", "35,25", "2,00", "20,00", "1.248,00", "12.471,43"}));

    // The summary: lines with their share of the type, the type's total with its unit value, the grand
    // total with "100,00" under the percentages.
    EXPECT_TRUE(text.contains(QStringLiteral("Resumo")));
    const QString summary = text.mid(text.indexOf(QStringLiteral("Resumo")));
    // The unit value is 20, from -1250 / -62.5, and the share of -0.2876 prints as -0,29.
    EXPECT_EQ(numbersOf(lineWith(summary, QStringLiteral("SUINOS"))), (QStringList{"-5,00", "-62,50", "20,00", "-1.250,00", "-0,29"}));
    EXPECT_EQ(numbersOf(lineWith(summary, QStringLiteral("435.868,73"))),
              (QStringList{"1.238,00", "12.398,43", "35,00", "435.868,73", "100,00"}));
    EXPECT_EQ(numbersOf(lineWith(summary, QStringLiteral("MIUDOS"))), (QStringList{"4,00", "8,00", "0,00", "0,00", "0,00"}));
    const QStringList summaryTotals = summary.split(u'\n').filter(QRegularExpression(QStringLiteral("^\\s*TOTAL\\s+")));
    ASSERT_EQ(summaryTotals.size(), 1);
    // The 33,10 comes from the rows' own field for the whole report. Dividing the totals,
    // 436568.73 / 12471.428, would print 35,01, so this also checks that the report takes the
    // field and does not compute it.
    EXPECT_EQ(numbersOf(summaryTotals[0]), (QStringList{"1.248,00", "12.471,43", "33,10", "436.568,73", "100,00"}));

    // The page footer.
    const QString footer = lineWith(text, QStringLiteral("TARVELON - Softwares"));
    EXPECT_TRUE(footer.contains(QStringLiteral("Usuário: VORTA_ADMIN")));
    // Date and time change with every run, so only their shape is checked; the page number has to
    // be the last thing on the line.
    EXPECT_TRUE(footer.contains(QRegularExpression(QStringLiteral("Emissão\\s+\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d\\s+Pagina\\s+1\\s*$"))))
        << footer.toStdString();
}


// Finds the first item whose name or field matches, so labels and data texts can be asked for
// alike. The pointer leads into the band's own items and is null when nothing matches.
const ResolvedItem* itemOf(const PlacedBand& band, const QString& nameOrField)
{
    for (const ResolvedItem& r : band.instance->items)
        if (r.item->name == nameOrField || r.item->field == nameOrField)
            return &r;
    return nullptr;
}

// Gives -1 for a missing field. The expected edges are positive, so a missing column shows up as a
// failed comparison and not as a null pointer.
double rightOf(const PlacedBand& band, const QString& field)
{
    const ResolvedItem* r = itemOf(band, field);
    return r ? r->item->left + r->item->width : -1;
}

// Where each vertical rule's pen ends: the right edge of the rule's box.
std::vector<double> verticalRulesOf(const PlacedBand& band)
{
    // A line with no width is a vertical rule; its box begins at the item's left and is as wide as
    // the pen, twice the half width.
    std::vector<double> out;
    for (const ResolvedItem& r : band.instance->items)
        if (r.item->kind == Item::Kind::Line && r.item->width <= 0)
            out.push_back(r.item->left + 2 * lineHalfWidthMm(*r.item));
    return out;
}

// Works on the page model without writing a PDF, so positions are compared in millimetres as the
// layout placed them.
TEST_F(StockBalanceReportTest, BandsFollowEachOtherAndColumnsLineUpWithTheirHeadingsAndTotals)
{
    Fixture f(allProducts(), summaryRows());
    const PageModel model = f.run();
    ASSERT_EQ(model.pageCount(), 1);
    const auto& page = model.pages[0];
    struct Expected
    {
        Band::Kind kind;
        double top;
    };
    // Header, type, line, two products, the line's total, the next line...
    const Expected first[] = {
        {Band::Kind::PageHeader, 0},         {Band::Kind::GroupHeader, 51.594}, {Band::Kind::GroupHeader, 55.404},
        {Band::Kind::Detail, 59.373},        {Band::Kind::Detail, 62.283},      {Band::Kind::GroupFooter, 65.193},
        {Band::Kind::GroupHeader, 70.485},   {Band::Kind::Detail, 74.454},      {Band::Kind::GroupFooter, 77.364},
        {Band::Kind::GroupFooter, 82.656},   {Band::Kind::GroupHeader, 91.038},
    };
    // Must be fatal, since the loop below indexes the page up to the length of the expected list.
    ASSERT_GT(page.size(), std::size(first));
    // Each top is the previous one plus that band's height: rows are 2.910 high, so 59.373 leads
    // to 62.283 and then to 65.193. A changed height moves every band after it, and these numbers
    // with it.
    for (size_t i = 0; i < std::size(first); ++i) {
        EXPECT_EQ(page[i].instance->band->kind, first[i].kind) << i;
        EXPECT_NEAR(page[i].top, first[i].top, 1e-6) << i;
    }
    // Tops count from the upper margin, where the page header has 0. An A4 page of 297 less two
    // margins of 6.35 and the footer's 4.233 gives 280.067.
    EXPECT_NEAR(page.back().top, 297 - 2 * 6.35 - 4.233, 1e-6); // the page footer at the bottom
    EXPECT_EQ(page.back().instance->band->kind, Band::Kind::PageFooter);

    // These indexes follow the expected list above: 3 is the first product, 5 the total of its
    // line, 9 the total of its type. Another product in the first type would shift them.
    const PlacedBand& header = page[0];
    const PlacedBand& detail = page[3];
    const PlacedBand& lineTotal = page[5];
    const PlacedBand& typeTotal = page[9];
    const auto summary = std::find_if(page.begin(), page.end(), [](const PlacedBand& b) { return b.instance->band->kind == Band::Kind::Summary; });
    ASSERT_NE(summary, page.end());
    const PlacedBand* grand = &*summary;

    // Numbers end on their column's right edge in the rows and in every total.
    const std::pair<const char*, double> columns[] = {
        {"QUANTIDADE_SALDO_ESTOQUE", 79.664}, {"PESO_SALDO_ESTOQUE", 94.721},    {"VALOR_TOTAL", 124.090},
        {"QTDE_SAIDA_PROCESSO", 134.149},     {"PESO_SAIDA_PROCESSO", 147.907},  {"QTDE_ENTRADA_PROCESSO", 156.903},
        {"PESO_ENTRADA_PROCESSO", 170.661},   {"PESO_TOTAL_ESTOQUE", 192.353},
    };
    for (const auto& [field, right] : columns) {
        const QString name = QString::fromLatin1(field);
        for (const PlacedBand* b : {&detail, &lineTotal, &typeTotal, grand})
            EXPECT_NEAR(rightOf(*b, name), right, 1e-6) << field << ' ' << int(b->instance->band->kind);
    }
    // The unit value is compared in the row alone, as it has no total in the main part.
    EXPECT_NEAR(rightOf(detail, QStringLiteral("VALOR_UNITARIO")), 110.861, 1e-6);
    EXPECT_NEAR(rightOf(detail, QStringLiteral("QUANTIDADE_TOTAL_ESTOQUE")), 180.384, 1e-6);
    EXPECT_NEAR(itemOf(detail, QStringLiteral("DESCRICAO_PRODUTO"))->item->left, 8.198, 1e-6);
    EXPECT_NEAR(rightOf(detail, QStringLiteral("CODIGO_PRODUTO")), 7.404, 1e-6);
    EXPECT_NEAR(itemOf(detail, QStringLiteral("CODIGO_UNIDADE_MEDIDA"))->item->left, 95.250, 1e-6);
    // The column headings stand over their columns: "Produto" where the descriptions start, the others
    // ending where their codes and numbers end.
    std::vector<double> headingRights;
    // The headings are recognised by their shared top of 47.625. One that moved off that height
    // would not be collected, and the size check below would catch it.
    for (const ResolvedItem& r : header.instance->items)
        if (r.item->kind == Item::Kind::Label && std::abs(r.item->top - 47.625) < 1e-6) {
            if (r.item->align == Align::Right)
                headingRights.push_back(r.item->left + r.item->width);
            else
                EXPECT_NEAR(r.item->left, 8.198, 1e-6) << r.text.toStdString();
        }
    // Items come in the order the band holds them, not from left to right; sorting makes the
    // comparison independent of that. The expected list has to stay in ascending order.
    std::sort(headingRights.begin(), headingRights.end());
    const std::vector<double> columnRights{7.404, 79.664, 94.721, 110.861, 124.090, 134.149, 147.907, 156.903, 170.661, 180.384, 192.353};
    ASSERT_EQ(headingRights.size(), columnRights.size());
    for (size_t i = 0; i < columnRights.size(); ++i)
        EXPECT_NEAR(headingRights[i], columnRights[i], 1e-6) << i;

    // The five column rules run through the headings and every row.
    const std::vector<double> rules{69.039, 125.947, 148.701, 171.456, 197.644};
    // Both bands must give the same five positions, otherwise the rules would break between the
    // headings and the rows.
    for (const PlacedBand* b : {&header, &detail}) {
        const std::vector<double> found = verticalRulesOf(*b);
        ASSERT_EQ(found.size(), rules.size());
        for (size_t i = 0; i < rules.size(); ++i)
            EXPECT_NEAR(found[i], rules[i], 1e-6);
    }
    // The values beside the captions share one left edge and stand about 3.969 apart.
    for (const auto& [name, top] : {std::pair{"ppLabel1", 17.198}, {"ppLabel20", 21.167}, {"ppLabel27", 25.135}, {"ppLabel3", 29.104},
                                    {"ppLabel26", 33.073}}) {
        const ResolvedItem* value = itemOf(header, QString::fromLatin1(name));
        ASSERT_NE(value, nullptr) << name;
        EXPECT_NEAR(value->item->left, 25.929, 1e-6) << name;
        EXPECT_NEAR(value->item->top, top, 1e-6) << name;
    }

    // The summary starts 8.731 into the summary band, with its title.
    const auto sub = std::find_if(summary, page.end(), [](const PlacedBand& b) { return b.instance->band->kind == Band::Kind::Title; });
    // The search starts at the summary band and looks for the title that opens the summary;
    // without it the lines below would dereference the end of the page.
    ASSERT_NE(sub, page.end());
    EXPECT_NEAR(sub->top, grand->top + 8.731, 1e-6);
    // The second band after the title carries the percentage. Its right edge is left plus width,
    // 184.681 + 11.641 = 196.322; if another band came in between, rightOf() would give -1 here.
    EXPECT_NEAR(rightOf(*(sub + 2), QStringLiteral("PORCENTAGEM_TIPO_CONSERVACAO")), 184.681 + 11.641, 1e-6);
}

// A text's width on paper, in mm.
double widthOf(const Item& item, const QString& text)
{
    // Measured at the full font size; for a value printed smaller the caller multiplies by the
    // item's font scale.
    return QFontMetricsF(reportFont(item.font)).horizontalAdvance(text) / UnitsPerMm;
}

// Prints the usual rows plus one with very large values and long texts, then measures each visible
// text against its box, the column rules and the other texts of its band.
TEST_F(StockBalanceReportTest, EveryTextFitsItsBoxAndNoTwoTextsOfABandOverlap)
{
    std::vector<QVariantMap> rows = allProducts();
    // Starts as ALCATRA's row and has single fields replaced. The totals that detailRow() derived
    // stay as they were, because they are not computed again.
    QVariantMap big = detailRow(Products[1]);
    big.insert(QStringLiteral("VALOR_TOTAL"), 9876543.21);
    big.insert(QStringLiteral("PESO_SALDO_ESTOQUE"), 1234567.89);
    big.insert(QStringLiteral("QTDE_SAIDA_PROCESSO"), 12345.67);
    big.insert(QStringLiteral("QTDE_ENTRADA_PROCESSO"), 2345.67);
    big.insert(QStringLiteral("QUANTIDADE_SALDO_ESTOQUE"), 123456.78);
    big.insert(QStringLiteral("CODIGO_UNIDADE_MEDIDA"), QStringLiteral("PCT"));
    big.insert(QStringLiteral("CODIGO_PRODUTO"), QStringLiteral("1234567890"));
    const QString longName = QStringLiteral("ALCATRA BOVINA CONGELADA EM PEÇAS DE 1,5 KG EMBALADA A VÁCUO EM CAIXAS DE 20 KG");
    big.insert(QStringLiteral("DESCRICAO_PRODUTO"), longName);
    // Index 2 is right after ALCATRA, inside the same type and line, so no new group opens. On the
    // page the row is band 5: page header, type, line and two products come before it.
    rows.insert(rows.begin() + 2, big);
    Fixture f(rows, summaryRows());
    // Set after the report was built; this reaches the page because the sources read these members
    // while printing.
    f.header.priceTableName = QStringLiteral("TABELA DE PREÇOS DE ESTOQUE DOS PRODUTOS CONGELADOS PARA AS TRANSFERÊNCIAS ENTRE FILIAIS");
    f.user = QStringLiteral("USUARIO_DE_DEMONSTRACAO_COM_UM_NOME_BEM_MAIS_LONGO_QUE_O_COMUM_NO_BANCO");
    const PageModel model = f.run();
    const double contentWidth = 210 - 2 * 6.35;
    // Too long for their boxes, descriptions end with an ellipsis.
    const ResolvedItem* description = itemOf(model.pages[0][5], QStringLiteral("DESCRICAO_PRODUTO"));
    ASSERT_NE(description, nullptr);
    EXPECT_TRUE(description->text.endsWith(u'…')) << description->text.toStdString();
    // The ellipsis is a single character, so cutting off one leaves just the part of the name that
    // was kept.
    EXPECT_TRUE(longName.startsWith(description->text.chopped(1))) << description->text.toStdString();
    EXPECT_TRUE(itemOf(model.pages[0][0], QStringLiteral("ppLabel26"))->text.endsWith(u'…'));
    EXPECT_TRUE(itemOf(model.pages[0].back(), QStringLiteral("ppNomeUsuario"))->text.endsWith(u'…'));
    for (const auto& page : model.pages)
        for (const PlacedBand& band : page) {
            // Where a text really stands, in millimetres from the band's corner. Boxes are
            // compared only within one band.
            struct Box
            {
                QString text;
                double left, right, top, bottom;
            };
            std::vector<Box> boxes;
            for (const ResolvedItem& r : band.instance->items) {
                const Item& item = *r.item;
                // Page number and print time are measured with fixed texts, so the result depends
                // neither on the page nor on the clock.
                QString text = r.text;
                if (item.kind == Item::Kind::PageNumber)
                    text = QStringLiteral("888"); // three digits
                else if (item.kind == Item::Kind::PrintDateTime)
                    text = QStringLiteral("28/12/2026 20:48:08");
                // Hidden and empty items take no room, such as a process column left blank for
                // zero.
                if (!r.visible || text.isEmpty())
                    continue;
                const double width = widthOf(item, text) * r.fontScale;
                EXPECT_LE(width, item.width + 1e-6) << "cut: " << text.toStdString();
                // Only a value too large for its column prints smaller; totals have the room of the
                // columns that have none.
                if (item.kind != Item::Kind::DataText) {
                    EXPECT_EQ(r.fontScale, 1.f) << text.toStdString();
                }
                const QFontMetricsF metrics(reportFont(item.font));
                EXPECT_LE(metrics.height() / UnitsPerMm, item.height) << "cut below: " << text.toStdString();
                EXPECT_LE(item.left + item.width, contentWidth + 1e-6) << text.toStdString();
                // The text may be narrower than its box, so its span follows the alignment: 5 mm
                // of text aligned right in a box ending at 79.664 runs from 74.664 to 79.664.
                const double left = item.align == Align::Right ? item.left + item.width - width
                                    : item.align == Align::Center ? item.left + (item.width - width) / 2
                                                                  : item.left;
                boxes.push_back({text, left, left + width, item.top, item.top + item.height});
            }
            for (const ResolvedItem& r : band.instance->items) {
                if (r.item->kind != Item::Kind::Line || r.item->width > 0)
                    continue;
                // A text passes when it keeps 0.2 mm from the rule on either side, or when it lies
                // wholly above or below it.
                const double x = r.item->left;
                for (const Box& b : boxes)
                    EXPECT_TRUE(b.right + 0.2 <= x || x + 0.2 <= b.left || b.bottom <= r.item->top || r.item->top + r.item->height <= b.top)
                        << "over a column rule: " << b.text.toStdString();
            }
            // Starting j after i compares each pair once and no text with itself.
            for (size_t i = 0; i < boxes.size(); ++i)
                for (size_t j = i + 1; j < boxes.size(); ++j) {
                    const Box& a = boxes[i];
                    const Box& b = boxes[j];
                    // Side by side, 0.2 mm must stay free; one above the other, the boxes may
                    // touch.
                    const bool apart = a.right + 0.2 <= b.left || b.right + 0.2 <= a.left || a.bottom <= b.top || b.bottom <= a.top;
                    EXPECT_TRUE(apart) << a.text.toStdString() << " | " << b.text.toStdString();
                }
        }
}

TEST_F(StockBalanceReportTest, TheHeaderIsReadFromTheScreenForEveryPageAndThePagesAreNumbered)
{
    std::vector<QVariantMap> rows;
    for (int i = 0; i < 160; ++i) {
        // Every fourth row is COSTELA and the rest are PICANHA, copied so that the shared table
        // stays unchanged.
        Product p = Products[i % 4 == 3 ? 3 : 0];
        // The product only points at this buffer, so it has to live until detailRow() has copied
        // the code, in this same pass of the loop.
        const QByteArray code = QByteArray::number(1000 + i);
        p.code = code.constData();
        p.line = i < 80 ? "10" : "11";
        p.lineName = i < 80 ? "BOVINOS" : "BOVINOS DE CORTE";
        rows.push_back(detailRow(p));
        // Replaces the type that came from the product. Together with the line this makes three
        // groups: rows 0 to 79, 80 to 119 and 120 to 159, the line changing inside the first type
        // and the type changing inside the second line.
        rows.back().insert(QStringLiteral("TIPO_CONSERVACAO"), i < 120 ? 1.0 : 2.0);
        rows.back().insert(QStringLiteral("DESCRICAO_TIPO_CONSERVACAO"), i < 120 ? QStringLiteral("CONGELADO") : QStringLiteral("RESFRIADO"));
    }
    std::vector<QVariantMap> summary;
    // Four types of twelve lines, 48 rows, each with a share of 100 / 12 of its type: enough to
    // run past one page.
    for (int t = 1; t <= 4; ++t)
        for (int l = 0; l < 12; ++l)
            summary.push_back(summaryRow(t, "TIPO", QByteArray("LINHA ").append(QByteArray::number(l)).constData(), 1, 1, 10, 100.0 / 12, 1, 1));
    Fixture f(rows, summary);
    f.headerSuffix = [](int page) { return QStringLiteral(" (lido %1)").arg(page); };
    const PageModel model = f.run();
    ASSERT_GE(model.pageCount(), 3);
    // Exactly one reading for each page; an extra one would also put the numbers in the suffix out
    // of step with the pages.
    EXPECT_EQ(f.headers, model.pageCount());

    // Each group of the summary stays on one page; the summary itself runs over two.
    std::set<int> summaryPages;
    // The page of the latest summary group header seen. Bands are walked in print order, so each
    // summary row is compared with the header of its own group.
    int groupPage = -1;
    for (int p = 0; p < model.pageCount(); ++p)
        for (const PlacedBand& b : model.pages[size_t(p)]) {
            // Rows of the main part are Detail bands as well; the first item's field tells the
            // summary's rows apart.
            const bool inSummary = !b.instance->items.empty() && b.instance->items[0].item->field == QStringLiteral("DESCRICAO_LINHA")
                                   && b.instance->band->kind == Band::Kind::Detail;
            // A summary group header is known by its shape: it has no total quantity and more than
            // eight items, which keeps the other group headers out.
            if (b.instance->band->kind == Band::Kind::GroupHeader && itemOf(b, QStringLiteral("QTD_TOTAL")) == nullptr
                && b.instance->items.size() > 8)
                groupPage = p;
            if (inSummary) {
                summaryPages.insert(p);
                EXPECT_EQ(p, groupPage);
            }
        }
    EXPECT_EQ(summaryPages.size(), 2u);

    const QStringList pages = pdfPages(model);
    ASSERT_EQ(pages.size(), model.pageCount());
    for (int p = 0; p < pages.size(); ++p) {
        // Pages count from 0 and readings from 1, so the first page must show "(lido 1)".
        EXPECT_TRUE(lineWith(pages[p], QStringLiteral("Almoxarifado:")).contains(QStringLiteral("3 - CAMARA FRIA 3 (lido %1)").arg(p + 1)));
        EXPECT_TRUE(lineWith(pages[p], QStringLiteral("TARVELON")).contains(QRegularExpression(QStringLiteral("Pagina\\s+%1\\s*$").arg(p + 1))));
    }

    // Generated and written page by page, as a print to a file is, the file says the same.
    f.headers = 0;
    QTemporaryDir dir;
    const QString streamed = dir.filePath(QStringLiteral("streamed.pdf"));
    // Prints straight from the report instead of from the finished model. With the reading count
    // back at 0, the suffixes start from 1 again and can equal those of the first PDF.
    writePdf(f.report->ppReport1(), streamed);
    // The two files are printed at different moments, so the times are cut from both before they
    // are compared.
    const QRegularExpression printedAt(QStringLiteral("\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d"));
    EXPECT_EQ(pagesOf(streamed).replaceInStrings(printedAt, QString()), QStringList(pages).replaceInStrings(printedAt, QString()));
}

TEST_F(StockBalanceReportTest, WithoutRowsEveryTotalIsZeroAndTheShareReadsZero)
{
    struct Case
    {
        const char* name;
        std::vector<QVariantMap> detail, summary;
        QStringList grand, summaryTotal;
    };
    // Both total lines print even without rows. The main one then has five numbers, since the
    // process columns are blank at zero. For a type worth nothing the summary's share reads 0,00
    // and not 100,00.
    const std::vector<Case> cases{
        {"no rows", {}, {}, {"0,00", "0,00", "0,00", "0,00", "0,00"}, {"0,00", "0,00", "0,00", "0,00"}},
        {"a type worth nothing",
         {detailRow(Products[4])},
         {summaryRow(3, "SALGADO", "MIUDOS", 4, 8, 0, 0, 0, 0)},
         {"4,00", "8,00", "0,00", "4,00", "8,00"},
         {"4,00", "8,00", "0,00", "0,00", "0,00"}},
    };
    for (const Case& c : cases) {
        Fixture f(c.detail, c.summary);
        const QStringList pages = pdfPages(f.run());
        ASSERT_EQ(pages.size(), 1) << c.name;
        // The first match is the total of the main part, the second that of the summary; subtotals
        // do not begin with this word.
        const QStringList totals = pages[0].split(u'\n').filter(QRegularExpression(QStringLiteral("^\\s*TOTAL\\s+")));
        ASSERT_EQ(totals.size(), 2) << c.name;
        EXPECT_EQ(numbersOf(totals[0]), c.grand) << c.name;
        EXPECT_EQ(numbersOf(totals[1]), c.summaryTotal) << c.name;
        EXPECT_TRUE(lineWith(pages[0], QStringLiteral("TARVELON")).contains(QRegularExpression(QStringLiteral("Pagina\\s+1\\s*$")))) << c.name;
    }
}

// Weights of three places print at two, half a cent away from zero as the weight is written, in the rows
// and in totals summed in binary (253,524 + 1 558,491 adds up to 1812.0149999999999).
TEST_F(StockBalanceReportTest, AWeightEndingInFiveRoundsUpInRowsAndTotals)
{
    // 845.515 must print as 845,52 and -845.515 as -845,52. The first type adds up to 845.515 +
    // 1876.975 + 253.524 + 1558.491 = 4534.505, which must read 4.534,51.
    const Product products[] = {
        {1, "CONGELADO", "10", "BOVINOS", "1155", "PRODUTO 1155", "KG", 1, 845.515, 0, 0, 0, 0, 0, 0},
        {1, "CONGELADO", "10", "BOVINOS", "1030", "PRODUTO 1030", "KG", 1, 1876.975, 0, 0, 0, 0, 0, 0},
        {1, "CONGELADO", "20", "SUINOS", "201", "PRODUTO 201", "KG", 1, 253.524, 0, 0, 0, 0, 0, 0},
        {1, "CONGELADO", "20", "SUINOS", "202", "PRODUTO 202", "KG", 1, 1558.491, 0, 0, 0, 0, 0, 0},
        {2, "RESFRIADO", "10", "BOVINOS", "103", "PRODUTO 103", "KG", -1, -845.515, 0, 0, 0, 0, 0, 0},
    };
    std::vector<QVariantMap> rows;
    for (const Product& p : products)
        rows.push_back(detailRow(p));
    Fixture f(rows);
    const QStringList pages = pdfPages(f.run());
    ASSERT_EQ(pages.size(), 1);
    const QString& text = pages[0];
    // Unit value and value print 0,00 while the process columns stay blank, so zero is left out
    // only there.
    EXPECT_EQ(numbersOf(lineWith(text, QStringLiteral("PRODUTO 1155"))), (QStringList{"1,00", "845,52", "0,00", "0,00", "1,00", "845,52"}));
    EXPECT_EQ(numbersOf(lineWith(text, QStringLiteral("PRODUTO 1030"))),
              (QStringList{"1,00", "1.876,98", "0,00", "0,00", "1,00", "1.876,98"}));
    // The space after 103 matters: without it the line of PRODUTO 1030 would match as well.
    EXPECT_EQ(numbersOf(lineWith(text, QStringLiteral("PRODUTO 103 "))),
              (QStringList{"-1,00", "-845,52", "0,00", "0,00", "-1,00", "-845,52"}));
    EXPECT_EQ(numbersOf(lineWith(text, QStringLiteral("1.812,02"))), (QStringList{"2,00", "1.812,02", "0,00", "2,00", "1.812,02"}));
    const QStringList subtotals = text.split(u'\n').filter(QStringLiteral("Subtotal Tipo Conservação"));
    ASSERT_EQ(subtotals.size(), 2);
    EXPECT_EQ(numbersOf(subtotals[0]), (QStringList{"4,00", "4.534,51", "0,00", "4,00", "4.534,51"}));
}

TEST_F(StockBalanceReportTest, TheCostBasisAndTheUserAreTakenAtEachPrint)
{
    // The caption expected for each cost basis; number 2 alone adds the code and name of the price
    // table from the header.
    const std::pair<int, QString> bases[] = {
        {0, QStringLiteral("Custo Produto")},
        {1, QStringLiteral("Custo Médio Ponderado")},
        {2, QStringLiteral("Tabela Preço Estoque: 7 - TABELA PADRAO")},
        {3, QStringLiteral("Última Entrada")},
    };
    // One report serves all four prints, so a caption or user kept from an earlier print would
    // show up as a wrong text.
    Fixture f({detailRow(Products[0])});
    for (const auto& [basis, caption] : bases) {
        f.header.costBasis = basis;
        f.user = QStringLiteral("USUARIO%1").arg(basis);
        const PageModel model = f.run();
        EXPECT_EQ(itemOf(model.pages[0].front(), QStringLiteral("ppLabel26"))->text, caption);
        EXPECT_EQ(itemOf(model.pages[0].back(), QStringLiteral("ppNomeUsuario"))->text, QStringLiteral("Usuário: USUARIO%1").arg(basis));
    }
}

TEST_F(StockBalanceReportTest, TheLogoIsStoredOnceInThePdfHoweverManyPages)
{
    std::vector<QVariantMap> rows;
    // At 2.910 each, 200 rows need 582 mm, about twice what one page can hold.
    for (int i = 0; i < 200; ++i)
        rows.push_back(detailRow(Products[0]));
    Fixture f(rows);
    const PageModel model = f.run();
    ASSERT_GE(model.pageCount(), 2);
    EXPECT_GE(f.logos, model.pageCount()); // read again for every page
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("logo.pdf"));
    writePdf(model, pdf);
    const QString images = programOutput(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
    // The list begins with two heading lines, followed by one line for each page that shows the
    // image.
    EXPECT_EQ(images.split(u'\n', Qt::SkipEmptyParts).size(), 2 + model.pageCount()) << images.toStdString(); // listed per page
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Counts image objects in the raw bytes of the file: the pages must all refer to a single one.
    EXPECT_EQ(file.readAll().count("/Subtype /Image"), 1);
}

TEST_F(StockBalanceReportTest, ACompanyWithoutALogoOrALogoThatFailsBeforePrintingLeavesTheReportPrinting)
{
    struct Case
    {
        const char* name;
        bool failFirst;
        bool none;
        bool logoShown;
    };
    const Case cases[] = {
        {"no logo", false, true, false},
        {"the first load fails", true, false, true},
    };
    for (const Case& c : cases) {
        // Only the pipelines of this fixture are used; the report under test is built below with
        // sources of its own.
        Fixture f({detailRow(Products[0])});
        int calls = 0;
        StockBalanceSources sources;
        sources.header = [] { return screen(); };
        sources.user = [] { return QStringLiteral("VORTA_ADMIN"); };
        // The return type is spelled out because the lambda returns both nullptr and a pointer to
        // an image. It captures `calls` and the case by reference, so the report must not outlive
        // this pass of the loop.
        sources.logo = [&]() -> std::unique_ptr<QImage> {
            // Only the first call throws. As the logo is still expected on page one, the report
            // has to ask for it again before that page's header is laid out.
            if (c.failFirst && calls++ == 0)
                throw std::runtime_error("logo ilegível");
            if (c.none)
                return nullptr;
            auto image = std::make_unique<QImage>(30, 10, QImage::Format_RGB32);
            image->fill(Qt::darkBlue);
            return image;
        };
        StockBalanceReport report(f.rows, f.summaryPipe, sources);
        Generator generator(report.ppReport1());
        ASSERT_NO_THROW(generator.runToEnd()) << c.name;
        // The item must be in the header in both cases; without a logo only its image is null.
        const ResolvedItem* logo = itemOf(generator.model().pages[0].front(), QStringLiteral("ppImage1"));
        ASSERT_NE(logo, nullptr);
        EXPECT_EQ(logo->item->image != nullptr, c.logoShown) << c.name;
        // value(0) gives an empty string when there are no pages, so an empty PDF fails the check
        // instead of reading past the list.
        EXPECT_FALSE(pdfPages(generator.model()).value(0).isEmpty()) << c.name;
    }
}

} // namespace
