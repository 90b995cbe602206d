/*
 * Checks the report engine from number formatting up to pages, PDF files and printing. The layout
 * tests build a Fixture, adjust its report and rows, then read the PageModel that a Generator
 * makes of them: a list of pages, each a list of placed bands in print order, which is why bands
 * are addressed by index and read with textsOf. Where run() is used, text heights are fixed, so
 * page breaks can be worked out by hand; tests that give Generator no measurer depend on the
 * installed fonts. The default QLocale is process-wide state that decides the separators, so the
 * test classes reset it after each test.
 */
#include "platform/report/Devices.h"
#include "platform/report/Layout.h"
#include "platform/report/PagePainter.h"
#include "platform/report/NumberFormat.h"
#include "support/ModalAnswer.h"
#include "support/QtPrinters.h"
#include "support/RowsPipeline.h"
#include "support/Programs.h"

#include <QLocale>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

using namespace vorta;
using namespace vorta::report;
using vorta::test::pdfText;
using vorta::test::programOutput;
using vorta::test::RowsPipeline;

namespace {

// The part after the semicolon is the form for negative values. Comma and point in the pattern
// only mark where grouping and decimals go; the characters printed come from the default QLocale,
// so 1234.5 gives 1.234,50 in pt_BR and 1,234.50 in en_US.
const QString Money = QStringLiteral("#,0.00;-#,0.00");

// The item is 3 mm high and so fits inside the 5 mm bands of Fixture. Word wrap is not set here;
// tests that need a growing row set it on the item and canGrow on its band.
Item text(const QString& field, double left, double width, Align align = Align::Left)
{
    Item i;
    i.kind = Item::Kind::DataText;
    i.field = field;
    i.left = left;
    i.width = width;
    i.height = 3;
    i.align = align;
    i.font.pointSize = 6;
    return i;
}

// The group argument says which rows are summed: 0 restarts the sum with each group at index 0, as
// the group footer needs, and -1 runs over the whole report, as the summary needs.
Item calc(const QString& field, int group, double left)
{
    Item i = text(field, left, 20, Align::Right);
    i.kind = Item::Kind::DataCalc;
    i.resetGroup = group;
    i.format = QStringLiteral("#,0.00;-#,0.00");
    return i;
}

Item label(const QString& caption, double left = 0)
{
    Item i;
    i.kind = Item::Kind::Label;
    i.text = caption;
    i.left = left;
    i.width = 40;
    i.height = 3;
    return i;
}

// Every line of text is 4 mm high, whatever the font: pagination becomes arithmetic.
TextMeasurer fourMmLines()
{
    // Font and width are ignored, so no text wraps here and only explicit newlines add height: "x"
    // is 4 mm, three lines are 12 mm, and an empty text still counts as one line.
    return [](const FontSpec&, double, const QString& t) { return 4.0 * (t.count(u'\n') + 1); };
}

// A page 100 mm high with no margins: header 10, footer 10, so 80 mm for the body.
struct Fixture
{
    // Rows are pushed type by type, so equal TIPO values lie together and the break on that field
    // gives one group per type. Row r of a type has the value 10.5 x (r + 1), which makes totals
    // easy to predict: 12 rows give 10.5 x 78 = 819.
    Fixture(int types, int rowsPerType)
    {
        for (int t = 0; t < types; ++t)
            for (int r = 0; r < rowsPerType; ++r)
                pipe.rows().push_back({{QStringLiteral("TIPO"), t}, {QStringLiteral("NOME"), QStringLiteral("item %1.%2").arg(t).arg(r)},
                                       {QStringLiteral("VALOR"), 10.5 * (r + 1)}});
        report.page.paper = QSizeF(100, 100);
        report.page.marginTop = report.page.marginBottom = report.page.marginLeft = report.page.marginRight = 0;
        // The report keeps the address of this object's own pipe member, so a Fixture has to stay
        // where it was built; a copy's report would still read the rows of the first one.
        report.pipeline = &pipe;
        report.pageHeader.height = 10;
        report.pageHeader.add(label(QStringLiteral("Cabeçalho")));
        report.pageFooter.height = 10;
        Item page;
        page.kind = Item::Kind::PageNumber;
        page.width = 10;
        page.height = 3;
        report.pageFooter.add(page);
        report.detail.height = 5;
        report.detail.add(text(QStringLiteral("NOME"), 0, 40));
        // add() hands back the item stored in the band, so the format set here reaches the report
        // and not a temporary.
        report.detail.add(text(QStringLiteral("VALOR"), 50, 20, Align::Right)).format = Money;
        Group g;
        g.breakField = QStringLiteral("TIPO");
        g.header.height = 5;
        g.header.add(text(QStringLiteral("TIPO"), 0, 20));
        g.footer.height = 5;
        g.footer.add(calc(QStringLiteral("VALOR"), 0, 50));
        report.groups.push_back(g);
        report.summary.height = 5;
        report.summary.add(label(QStringLiteral("TOTAL")));
        report.summary.add(calc(QStringLiteral("VALOR"), -1, 50));
    }

    // Each call lays the report out afresh with a new Generator, so a test can change the report
    // and run it again. The model is returned by value and outlives the generator.
    PageModel run()
    {
        Generator generator(report, fourMmLines());
        generator.runToEnd();
        return generator.model();
    }

    RowsPipeline pipe;
    Report report;
};

// Items with empty text are left out, so positions in the result need not match positions in the
// band. Tests that care about an empty field read instance->items directly.
QStringList textsOf(const PlacedBand& b)
{
    QStringList out;
    for (const ResolvedItem& r : b.instance->items)
        if (!r.text.isEmpty())
            out << r.text;
    return out;
}

class ReportEngine : public ::testing::Test
{
protected:
    // The expected texts are written with Brazilian separators, so the locale is fixed here and
    // not taken from the machine. TearDown also undoes a change made inside a test, such as the
    // switch to en_US below.
    void SetUp() override { QLocale::setDefault(QLocale(QStringLiteral("pt_BR"))); }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

TEST_F(ReportEngine, NumberFormatUsesTheRegionalSeparators)
{
    EXPECT_EQ(formatNumber(1234567.891, Money), QStringLiteral("1.234.567,89"));
    EXPECT_EQ(formatNumber(-0.5, Money), QStringLiteral("-0,50"));
    EXPECT_EQ(formatNumber(0, Money), QStringLiteral("0,00"));
    EXPECT_EQ(formatNumber(-0.001, Money), QStringLiteral("0,00"));
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    EXPECT_EQ(formatNumber(-1234.5, Money), QStringLiteral("-1,234.50"));
}

// One formatting case: the locale to make default, the number, the pattern and the text expected.
struct RoundingCase
{
    const char* locale;
    double value;
    const char* pattern;
    const char* text;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of RoundingCase. Without it, a failing parameter would be shown as raw bytes.
void PrintTo(const RoundingCase& c, std::ostream* out)
{
    *out << c.locale << ' ' << c.value << ' ' << c.pattern;
}

// Has no SetUp because each case names its own locale; TearDown keeps the last one from leaking
// into other tests.
class NumberRounding : public ::testing::TestWithParam<RoundingCase>
{
protected:
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

// Half away from zero on the number as written, not on its binary value: 845.515 is held as
// 845.51499999999998636, which the C library's formatting prints as 845,51.
TEST_P(NumberRounding, HalfGoesAwayFromZeroOnTheValueAsWritten)
{
    const RoundingCase& c = GetParam();
    QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
    EXPECT_EQ(formatNumber(c.value, QString::fromLatin1(c.pattern)), QString::fromUtf8(c.text)) << c.value << " " << c.pattern;
}

// The cases cover ties on both sides of zero, carries through all the digits (999999.995 becomes
// 1.000.000,00) and large values. The sign is decided after rounding: -0.004 rounds to zero and
// prints 0,00 with neither minus nor parentheses, while -0.005 rounds to -0,01. In "#,0.0#" the
// last decimal is optional, so 2.995 rounds to 3.00 and prints 3,0.
INSTANTIATE_TEST_SUITE_P(
    Cases, NumberRounding,
    ::testing::Values(
        RoundingCase{"pt_BR", 845.515, "#,0.00;-#,0.00", "845,52"},
        RoundingCase{"pt_BR", -845.515, "#,0.00;-#,0.00", "-845,52"},
        RoundingCase{"pt_BR", 1876.975, "#,0.00;-#,0.00", "1.876,98"},
        RoundingCase{"pt_BR", -1876.975, "#,0.00;-#,0.00", "-1.876,98"},
        RoundingCase{"pt_BR", 0.005, "#,0.00;-#,0.00", "0,01"},
        RoundingCase{"pt_BR", -0.005, "#,0.00;-#,0.00", "-0,01"},
        RoundingCase{"pt_BR", -0.004, "#,0.00;-#,0.00", "0,00"},
        RoundingCase{"pt_BR", -0.0, "#,0.00;-#,0.00", "0,00"},
        RoundingCase{"pt_BR", 2.675, "#,0.00;-#,0.00", "2,68"},
        RoundingCase{"pt_BR", 1.005, "#,0.00;-#,0.00", "1,01"},
        RoundingCase{"pt_BR", 0.125, "#,0.00;-#,0.00", "0,13"},
        RoundingCase{"pt_BR", 1234567.891, "#,0.00;-#,0.00", "1.234.567,89"},
        RoundingCase{"pt_BR", 1.25, "#,0.00;-#,0.00", "1,25"},
        RoundingCase{"pt_BR", 999999.995, "#,0.00;-#,0.00", "1.000.000,00"},
        RoundingCase{"pt_BR", 123456789012.345, "#,0.00;-#,0.00", "123.456.789.012,35"},
        RoundingCase{"pt_BR", 12345678901234.44, "#,0.00;-#,0.00", "12.345.678.901.234,44"},
        RoundingCase{"pt_BR", 1e20, "#,0.00;-#,0.00", "100.000.000.000.000.000.000,00"},
        // A binary sum's residue does not decide the rounding: 253,524 + 1 558,491 is 1812.0149999999999.
        RoundingCase{"pt_BR", 253.524 + 1558.491, "#,0.00;-#,0.00", "1.812,02"},
        RoundingCase{"pt_BR", 845.515, "#,0.000;-#,0.000", "845,515"},
        RoundingCase{"pt_BR", 1876.975, "0.00", "1876,98"},
        RoundingCase{"pt_BR", -2.5, "0", "-3"},
        RoundingCase{"pt_BR", 0.4999, "0", "0"},
        RoundingCase{"pt_BR", 2.6749, "#,0.0#", "2,67"},
        RoundingCase{"pt_BR", 2.995, "#,0.0#", "3,0"},
        RoundingCase{"pt_BR", 1876.975, "#,0.00 kg", "1.876,98 kg"},
        RoundingCase{"pt_BR", -845.515, "#,0.00;(#,0.00)", "(845,52)"},
        RoundingCase{"pt_BR", -0.004, "#,0.00;(#,0.00)", "0,00"},
        RoundingCase{"en_US", 1876.975, "#,0.00;-#,0.00", "1,876.98"},
        RoundingCase{"en_US", -845.515, "#,0.00;-#,0.00", "-845.52"},
        RoundingCase{"en_US", 123456789012.345, "#,0.00;-#,0.00", "123,456,789,012.35"},
        RoundingCase{"en_US", 2.675, "0.00", "2.68"}));

// Page 2 takes the other 11 rows of type 1 from 10 to 65 mm, its footer to 70 and the summary to
// 75. A total that restarted at the page break would miss the row left on page 1 and print less
// than 819,00.
TEST_F(ReportEngine, BandsFillPagesAroundTheReservedFooterAndTotalsSpanPageBreaks)
{
    Fixture f(2, 12); // per type: header 5 + 12 details of 5 + footer 5 = 70 mm
    const PageModel model = f.run();
    ASSERT_EQ(model.pageCount(), 2);
    // Page 1: header at 0, then type 0 (70 mm) up to 80, then type 1's header would end at 85 > 90? no:
    // body ends at 90 (100 - footer 10); 10 + 70 = 80, header of type 1 to 85, one detail to 90.
    const auto& first = model.pages[0];
    EXPECT_EQ(first.front().instance->band->kind, Band::Kind::PageHeader);
    EXPECT_EQ(first.back().instance->band->kind, Band::Kind::PageFooter);
    EXPECT_DOUBLE_EQ(first.back().top, 90);
    // The page header is included in this maximum, which does no harm since it ends at 10 mm; only
    // the footer has to be left out, because it lies below the limit of 90.
    double lastBodyEnd = 0;
    for (const PlacedBand& b : first)
        if (b.instance->band->kind != Band::Kind::PageFooter)
            lastBodyEnd = std::max(lastBodyEnd, b.top + b.instance->height);
    EXPECT_LE(lastBodyEnd, 90.0);

    // The group total of type 1 sums its 12 rows, though they lie on two pages.
    QStringList footers;
    QString grand;
    for (const auto& page : model.pages)
        for (const PlacedBand& b : page) {
            if (b.instance->band->kind == Band::Kind::GroupFooter)
                footers << textsOf(b);
            if (b.instance->band->kind == Band::Kind::Summary)
                grand = textsOf(b).join(u'|');
        }
    EXPECT_EQ(footers, (QStringList{QStringLiteral("819,00"), QStringLiteral("819,00")})); // 10,5 x (1 + ... + 12)
    EXPECT_EQ(grand, QStringLiteral("TOTAL|1.638,00"));
}

TEST_F(ReportEngine, ABandTallerThanTheRestOfThePageMovesToTheNextOne)
{
    Fixture g(1, 1);
    g.report.groups.clear();
    g.pipe.rows().clear();
    // Trimming drops the final newline, so 12 repeats make 12 lines, 48 mm under the fixed
    // measurer. The first three rows have one line of 4 mm and keep the band's 20 mm, since
    // growing starts only when the text needs more than the height set.
    for (int i = 0; i < 4; ++i)
        g.pipe.rows().push_back({{QStringLiteral("NOME"), QStringLiteral("x\n").repeated(i == 3 ? 12 : 1).trimmed()}, {QStringLiteral("VALOR"), 1}});
    g.report.detail.canGrow = true;
    g.report.detail.items[0].wordWrap = true;
    g.report.detail.height = 20;
    const PageModel m2 = g.run();
    // 10 + 3 x 20 = 70; the fourth row is 48 mm: it starts page 2 under its header.
    ASSERT_EQ(m2.pageCount(), 2);
    const auto& second = m2.pages[1];
    ASSERT_GE(second.size(), 2u);
    EXPECT_EQ(second[1].instance->band->kind, Band::Kind::Detail);
    EXPECT_DOUBLE_EQ(second[1].top, 10);
    EXPECT_DOUBLE_EQ(second[1].instance->height, 48);
}

// A row whose text is taller than a whole page goes on over the pages that follow, cut between lines:
// nothing runs into the footer, nothing is lost, and the row's other fields print once. A word wider than
// its column is broken inside it, nothing cut off.
TEST_F(ReportEngine, ABandTallerThanAPageGoesOnOverThePagesThatFollow)
{
    Fixture g(1, 1);
    g.report.groups.clear();
    g.report.summary = Band();
    g.pipe.rows().clear();
    QStringList lines;
    for (int i = 1; i <= 70; ++i)
        lines << QStringLiteral("linha %1").arg(i);
    lines[5].clear(); // an empty line stays
    const QString token = QStringLiteral("VORTA_FIS.PKG_INCONSISTENCIA_CONTABIL.GRAVA_INCONSISTENCIA:CONTA_INEXISTENTE");
    lines << token;
    const QString description = lines.join(QStringLiteral("\r\n"));
    g.pipe.rows().push_back({{QStringLiteral("NOME"), description}, {QStringLiteral("VALOR"), 7}});
    g.pipe.rows().push_back({{QStringLiteral("NOME"), QStringLiteral("depois")}, {QStringLiteral("VALOR"), 8}});
    g.report.detail.canGrow = true;
    g.report.detail.items[0].wordWrap = true;
    // No measurer is passed, so the lines are measured with the real font. The exact number of
    // pages depends on it, which is why the test asks for at least 3 and not for a fixed count.
    Generator generator(g.report);
    generator.runToEnd();
    const PageModel& m = generator.model();
    ASSERT_GE(m.pageCount(), 3);

    // The pieces of the long row are joined with nothing between them, so they must themselves
    // carry all that wrappableText gives, the breaks at page cuts and the empty line included. A
    // line lost or printed twice at a cut changes the result.
    QString printed;
    // Counts the VALOR texts that are not empty over all pages. Two rows must give two, however
    // many pages the first one covers; repeating the value on a continuation would raise the
    // count.
    int values = 0;
    for (const auto& page : m.pages)
        for (const PlacedBand& b : page) {
            if (b.instance->band->kind == Band::Kind::PageFooter)
                continue;
            EXPECT_LE(b.top + b.instance->height, 90 + 1e-6);
            if (b.instance->band->kind != Band::Kind::Detail)
                continue;
            for (const ResolvedItem& r : b.instance->items) {
                if (r.item->field == QStringLiteral("NOME") && !r.text.startsWith(QStringLiteral("depois")))
                    printed += r.text;
                if (r.item->field == QStringLiteral("VALOR") && !r.text.isEmpty())
                    ++values;
            }
        }
    EXPECT_EQ(printed, wrappableText(description));
    EXPECT_EQ(values, 2);

    const FontSpec font = g.report.detail.items[0].font;
    // The token has no spaces to break at and is wider than 20 mm, so it has to be split inside
    // the word. Each piece is given as a start and a length into the token; the pieces must fit
    // the column and, joined in order, give the token back.
    const auto broken = wrapLines(font, 20, token);
    ASSERT_GT(broken.size(), 1u);
    QString joined;
    for (const WrappedLine& l : broken) {
        const QString piece = token.mid(l.start, l.length);
        EXPECT_LE(textWidthMm(font, piece), 20 + 1e-6) << piece.toStdString();
        joined += piece;
    }
    EXPECT_EQ(joined, token);
}

TEST_F(ReportEngine, TheSubReportContinuesInlineAfterTheSummary)
{
    Fixture f(1, 14); // header 10 + 5 + 70 + 5 = 90: the body is full
    auto sub = std::make_shared<Report>();
    // The sub-report has its own rows and its own total, 2 + 3 = 5,00, separate from the main
    // report's 1.102,50. Its pipeline is held by address, so subRows must live until run() has
    // returned.
    RowsPipeline subRows({{{QStringLiteral("TIPO"), 0}, {QStringLiteral("NOME"), QStringLiteral("resumo a")}, {QStringLiteral("VALOR"), 2.0}},
                          {{QStringLiteral("TIPO"), 0}, {QStringLiteral("NOME"), QStringLiteral("resumo b")}, {QStringLiteral("VALOR"), 3.0}}});
    sub->pipeline = &subRows;
    sub->title.height = 8;
    sub->title.add(label(QStringLiteral("Resumo")));
    sub->detail.height = 4;
    sub->detail.add(text(QStringLiteral("NOME"), 0, 40));
    sub->summary.height = 6;
    sub->summary.add(calc(QStringLiteral("VALOR"), -1, 50));
    f.report.subReport = sub;
    f.report.subReportTop = 8;
    f.report.summary.height = 12;
    const PageModel model = f.run();
    ASSERT_EQ(model.pageCount(), 2);
    // Compared band by band, so the order counts as well as the content. The row is the 14th, 10.5
    // x 14 = 147, and the empty string at the end is the page footer, whose page number is not
    // among the texts textsOf returns.
    QStringList second;
    for (const PlacedBand& b : model.pages[1])
        second << textsOf(b).join(u'|');
    // The summary does not start a page alone: the last row and the group's total come with it.
    EXPECT_EQ(second, (QStringList{QStringLiteral("Cabeçalho"), QStringLiteral("item 0.13|147,00"), QStringLiteral("1.102,50"),
                                   QStringLiteral("TOTAL|1.102,50"), QStringLiteral("Resumo"), QStringLiteral("resumo a"),
                                   QStringLiteral("resumo b"), QStringLiteral("5,00"), QString()}));
    // Index 4 is the sub-report's title, after page header, row, group footer and summary. The row
    // and the footer fill 10 to 20 mm, the summary starts at 20, and subReportTop adds 8. The
    // title thus begins inside the 12 mm summary band and not below it.
    EXPECT_DOUBLE_EQ(model.pages[1][4].top, 28); // the sub-report starts 8 mm into the summary band
}

TEST_F(ReportEngine, AGroupKeptTogetherStartsANewPageWhenItDoesNotFitButWouldOnAnEmptyOne)
{
    Fixture f(2, 8); // per type: 5 + 8 x 5 + 5 = 50 mm; the body holds 80
    f.report.groups[0].keepTogether = true;
    // Type 0 ends at 60 mm and type 1 would end at 110, past the limit of 90, yet its 50 mm fit on
    // an empty page, so it moves there whole.
    const PageModel kept = f.run();
    ASSERT_EQ(kept.pageCount(), 2);
    EXPECT_EQ(kept.pages[1][1].instance->band->kind, Band::Kind::GroupHeader); // type 1 whole on page 2
    EXPECT_DOUBLE_EQ(kept.pages[1][1].top, 10);

    f.report.groups[0].keepTogether = false;
    const PageModel flowing = f.run();
    // Index 11 follows the page header, type 0's header, its 8 rows and its footer: with the flag
    // off, type 1 begins right there, at 60 mm.
    EXPECT_EQ(flowing.pages[0][11].instance->band->kind, Band::Kind::GroupHeader); // type 1 starts on page 1

    Fixture last(2, 6); // 2 x 40 mm fill page 1, but the summary stays with the last group: both move
    last.report.groups[0].keepTogether = true;
    const PageModel l = last.run();
    ASSERT_EQ(l.pageCount(), 2);
    EXPECT_EQ(l.pages[1][1].instance->band->kind, Band::Kind::GroupHeader);
    // The page footer is the last band of a page, so the last body band is the one before it.
    EXPECT_EQ(l.pages[1][l.pages[1].size() - 2].instance->band->kind, Band::Kind::Summary);

    Fixture tall(1, 20); // 110 mm: more than a page, so it simply flows
    tall.report.groups[0].keepTogether = true;
    // Moving this group would not make it fit, so it must start directly under the first page
    // header and leave no empty page behind.
    const PageModel t = tall.run();
    EXPECT_EQ(t.pages[0][1].instance->band->kind, Band::Kind::GroupHeader);
}

TEST_F(ReportEngine, GroupHeadersNeverEndAPageAndFootersStartOneOnlyWithTheLastRow)
{
    // The body runs from 10 to 90 mm; every band is 5 mm high. Each case leaves a page with room for
    // headers but not for the row after them, or for some footers but not all of them.
    struct Case
    {
        const char* what;
        int groups, types, rows;
        Band::Kind firstOnPage2; // the first body band of page 2
    };
    // The first case, traced: type 0 takes 5 + 13 x 5 + 5 = 75 mm and ends at 85, so type 1's
    // header would fill the last 5 mm with no row under it, and it has to open page 2. In the
    // cases that expect a Detail, the last row is pulled over although it fitted on page 1, so
    // that the footers or the summary do not stand without a row.
    const Case cases[] = {
        {"type 1's header fits at 85 but its first row does not", 1, 2, 13, Band::Kind::GroupHeader},
        {"type 1's two headers fit from 80 but its first row does not", 2, 2, 10, Band::Kind::GroupHeader},
        {"the footer would start page 2 alone", 1, 1, 15, Band::Kind::Detail},
        {"the inner footer fits at 85, the outer one would start page 2", 2, 1, 13, Band::Kind::Detail},
        {"the footer fits at 85, the summary would start page 2 alone", 1, 1, 14, Band::Kind::Detail},
    };
    for (const Case& c : cases) {
        // Adds the case's description to the failures reported in this pass of the loop, which
        // otherwise would not tell which case they belong to.
        SCOPED_TRACE(c.what);
        Fixture f(c.types, c.rows);
        if (c.groups == 2)
            f.report.groups.push_back(f.report.groups.front()); // an inner group on the same field
        const PageModel model = f.run();
        ASSERT_GE(model.pageCount(), 2);
        int details = 0;
        for (const auto& page : model.pages) {
            std::vector<const PlacedBand*> body;
            for (const PlacedBand& b : page)
                if (b.instance->band->kind != Band::Kind::PageHeader && b.instance->band->kind != Band::Kind::PageFooter)
                    body.push_back(&b);
            // Also guards the calls to back() and front() below, which are undefined on an empty
            // vector.
            ASSERT_FALSE(body.empty());
            EXPECT_NE(body.back()->instance->band->kind, Band::Kind::GroupHeader);
            EXPECT_NE(body.front()->instance->band->kind, Band::Kind::GroupFooter);
            EXPECT_NE(body.front()->instance->band->kind, Band::Kind::Summary);
            for (size_t i = 0; i < body.size(); ++i) {
                // The comparison adds 1 or 0. The total is checked after the loop, so that moving
                // rows to the next page can neither drop nor repeat one.
                details += body[i]->instance->band->kind == Band::Kind::Detail;
                EXPECT_LE(body[i]->top + body[i]->instance->height, 90 + 1e-9);
                if (i > 0) { // bands follow each other without gaps
                    EXPECT_DOUBLE_EQ(body[i]->top, body[i - 1]->top + body[i - 1]->instance->height);
                }
            }
        }
        EXPECT_EQ(details, c.types * c.rows);
        EXPECT_EQ(model.pages[1][1].instance->band->kind, c.firstOnPage2);
        EXPECT_DOUBLE_EQ(model.pages[1][1].top, 10);
    }
}

TEST_F(ReportEngine, EventsRunWhenTheirBandPrintsAndZerosCanStayEmpty)
{
    Fixture f(2, 12);
    int headers = 0;
    // The counter goes into the text itself, so the test sees both that the hook runs once per
    // page and that its change reaches the page being printed: page 2 must read "Cabeçalho 2".
    f.report.pageHeader.beforePrint = [&](Band& band) { band.items[0].text = QStringLiteral("Cabeçalho %1").arg(++headers); };
    Item zero = text(QStringLiteral("ZERO"), 80, 10, Align::Right);
    zero.emptyWhenZero = true;
    zero.format = Money;
    f.report.detail.add(zero);
    // Only the first row has a value other than zero, so one run shows both outcomes: 5,00 is
    // printed, while 0.0 leaves the field empty instead of showing 0,00.
    for (size_t i = 0; i < f.pipe.rows().size(); ++i)
        f.pipe.rows()[i].insert(QStringLiteral("ZERO"), i == 0 ? 5.0 : 0.0);
    int rules = 0;
    Item& ruled = f.report.summary.add(label(QStringLiteral("100,00"), 100));
    // The text set here replaces the caption "100,00". Without a group argument runningSum gives
    // the total of the report, 1.638,00; with group 0 it gives that group's sum, which in the
    // summary is still the last group's 819,00.
    ruled.onPrint = [&](Item& self) {
        ++rules;
        // A print rule sees the totals as the report's data calcs print them.
        self.text = formatNumber(f.report.runningSum(QStringLiteral("VALOR")), Money) + u'/'
                    + formatNumber(f.report.runningSum(QStringLiteral("VALOR"), 0), Money);
    };
    const PageModel model = f.run();
    EXPECT_EQ(headers, model.pageCount());
    EXPECT_EQ(textsOf(model.pages[1][0]), QStringList{QStringLiteral("Cabeçalho 2")});
    QStringList zeros;
    for (const PlacedBand& b : model.pages[0])
        if (b.instance->band->kind == Band::Kind::Detail)
            zeros << b.instance->items[2].text;
    EXPECT_EQ(zeros.first(), QStringLiteral("5,00"));
    EXPECT_EQ(zeros.at(1), QString());
    EXPECT_EQ(rules, 1);
    EXPECT_EQ(textsOf(model.pages.back()[model.pages.back().size() - 2]).last(), QStringLiteral("1.638,00/819,00"));
    EXPECT_EQ(f.report.runningSum(QStringLiteral("VALOR")), 0.0); // no generation running
}

// Amounts that cancel out total zero, as the database's decimal sums do: never a binary residue printed
// as "-0,00" or shown where a zero stays empty.
TEST_F(ReportEngine, TotalsOfAmountsThatCancelOutAreZero)
{
    Fixture f(1, 3);
    // Summed as plain doubles in this order, these leave about -2.8e-17 and not 0: enough to count
    // as non-zero for emptyWhenZero and to carry a minus sign.
    const double amounts[] = {0.3, -0.1, -0.2};
    for (size_t i = 0; i < 3; ++i)
        f.pipe.rows()[i].insert(QStringLiteral("VALOR"), amounts[i]);
    f.report.groups[0].footer.items[0].emptyWhenZero = true;
    const PageModel model = f.run();
    QStringList footer, summary;
    for (const PlacedBand& b : model.pages.back()) {
        if (b.instance->band->kind == Band::Kind::GroupFooter)
            footer = textsOf(b);
        if (b.instance->band->kind == Band::Kind::Summary)
            summary = textsOf(b);
    }
    // The same zero total is checked in two ways: the group footer hides it, so no text remains
    // there, and the summary, where emptyWhenZero is not set, prints 0,00 without a minus.
    EXPECT_EQ(footer, QStringList());
    EXPECT_EQ(summary, (QStringList{QStringLiteral("TOTAL"), QStringLiteral("0,00")}));
}

TEST_F(ReportEngine, PdfOutputHasTheTextsTheNumbersThePagesAndAnEmbeddedFont)
{
    // The test stops here when Arial is not matched by a metric-compatible font, since the rest
    // measures with real fonts and expects LiberationSans in the file.
    ASSERT_TRUE(arialIsMetricCompatible());
    Fixture f(2, 12);
    Generator generator(f.report);
    generator.runToEnd();
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("saldo.pdf"));
    writePdf(generator.model(), pdf);
    const QString text = pdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("Cabeçalho")));
    EXPECT_TRUE(text.contains(QStringLiteral("item 1.11")));
    EXPECT_TRUE(text.contains(QStringLiteral("1.638,00")));
    EXPECT_TRUE(text.contains(QStringLiteral("126,00")));
    // The page count and the fonts are read back with the external tools pdfinfo and pdffonts,
    // which have to be installed where the test runs.
    const QString info = programOutput(QStringLiteral("pdfinfo"), {pdf});
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(generator.model().pageCount())))) << info.toStdString();
    const QString fonts = programOutput(QStringLiteral("pdffonts"), {pdf});
    EXPECT_TRUE(fonts.contains(QStringLiteral("LiberationSans"))) << fonts.toStdString();
    EXPECT_TRUE(fonts.contains(QStringLiteral(" yes "))) << fonts.toStdString(); // embedded
}

// A print makes its pages one at a time: each is handed out as soon as it is finished and then let go,
// so that the pages held never grow with the report; and what comes out is the preview's pages.
TEST_F(ReportEngine, APrintStreamsItsPagesAndGivesThePreviewsPages)
{
    Fixture f(3, 40);
    Generator preview(f.report);
    preview.runToEnd();
    const PageModel& shown = preview.model();
    // Three groups of 5 + 40 x 5 + 5 = 210 mm and a summary of 5 make 635 mm, which needs at least
    // 8 bodies of 80 mm: enough pages for a growing number of held ones to show.
    ASSERT_GE(shown.pageCount(), 8);

    Generator streamed(f.report);
    int mostHeld = 0;
    std::vector<int> handedOut;
    // The range is given in page numbers from 1, with the largest int standing for no upper end,
    // while the index passed to the callback starts at 0 and can be used on model.pages directly.
    const int count = streamed.streamPages(1, std::numeric_limits<int>::max(), [&](const PageModel& model, int index) {
        // Pages let go keep their place in the vector as empty lists, so indexes stay valid and
        // the pages still held are those that are not empty.
        const auto held = std::count_if(model.pages.begin(), model.pages.end(), [](const auto& page) { return !page.empty(); });
        mostHeld = std::max(mostHeld, int(held));
        handedOut.push_back(index);
        // A failure here returns from the lambda only, not from the test, and so keeps the loop
        // below from reading a band that the streamed page does not have.
        ASSERT_EQ(model.pages[size_t(index)].size(), shown.pages[size_t(index)].size()) << index;
        for (size_t b = 0; b < shown.pages[size_t(index)].size(); ++b)
            EXPECT_EQ(textsOf(model.pages[size_t(index)][b]), textsOf(shown.pages[size_t(index)][b])) << index;
    });
    EXPECT_EQ(count, shown.pageCount());
    EXPECT_LE(mostHeld, 2);
    EXPECT_EQ(int(handedOut.size()), shown.pageCount());
    EXPECT_TRUE(std::is_sorted(handedOut.begin(), handedOut.end()));

    // Through the print dialog to a file: the whole report, then a range of it, as the preview shows them.
    QTemporaryDir dir;
    const QString previewPdf = dir.filePath(QStringLiteral("preview.pdf"));
    writePdf(shown, previewPdf);
    const QStringList previewPages = pdfText(previewPdf).split(u'\f');
    const struct
    {
        int from, to;
    } ranges[] = {{0, 0}, {2, 3}};
    for (const auto& range : ranges) {
        const QString printed = dir.filePath(QStringLiteral("impresso %1.pdf").arg(range.from));
        // Has to be set up before printWithDialog is called, because that call does not return
        // until the dialog is closed; the lambda is what closes it, after pointing the printer at
        // a PDF file.
        test::ModalAnswer answer([&](QWidget* w) {
            auto* dialog = qobject_cast<QPrintDialog*>(w);
            ASSERT_NE(dialog, nullptr);
            dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
            dialog->printer()->setOutputFileName(printed);
            // A range of {0, 0} leaves the printer's range as it is, which prints the whole
            // report; {2, 3} asks for those two pages, counted from 1.
            if (range.from > 0) {
                dialog->printer()->setPrintRange(QPrinter::PageRange);
                dialog->printer()->setFromTo(range.from, range.to);
            }
            dialog->done(QDialog::Accepted);
        });
        ASSERT_TRUE(printWithDialog(f.report, nullptr));
        EXPECT_TRUE(answer.answered());
        const QStringList pages = pdfText(printed).split(u'\f');
        // The text has a form feed after each page, so splitting it leaves an empty entry at the
        // end. previewPages already has that entry, but mid(1, 2), which picks pages 2 and 3, does
        // not, so it is added for the comparison.
        const QStringList expected = range.from > 0 ? previewPages.mid(range.from - 1, range.to - range.from + 1) << QString()
                                                    : previewPages;
        EXPECT_EQ(pages, expected) << range.from;
    }
}

} // namespace
