// What a page looks like when painted: texts stay in their boxes, and a missing font still prints.

#include "platform/report/Fonts.h"
#include "platform/report/Layout.h"
#include "platform/report/PagePainter.h"
#include "support/ModalAnswer.h"
#include "support/QtPrinters.h"
#include "support/RowsPipeline.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace vorta::report;
using namespace vorta::test;

namespace {

// Coordinates in millimetres times this give pixel positions. Some tests expect exact pixels, such
// as a rule at 10 mm starting on pixel row 100, so a change here must be carried into those
// numbers.
constexpr int PixelsPerMm = 10;

// The page painted at 10 pixels a millimetre.
QImage paint(const PageModel& model, int page = 0)
{
    const QSizeF paper = model.setup.paper;
    // A 120 × 60 mm page gives an image of 1200 × 600 pixels.
    QImage image(int(paper.width() * PixelsPerMm), int(paper.height() * PixelsPerMm), QImage::Format_RGB32);
    // A new QImage holds undefined pixels, so without the white ground the dark-pixel counts would
    // mean nothing.
    image.fill(Qt::white);
    QPainter painter(&image);
    // 25.4 mm make an inch, so 10 pixels a millimetre are passed on as 254 pixels an inch.
    setUpPainter(painter, PixelsPerMm * 25.4);
    paintPage(model, page, painter);
    painter.end();
    return image;
}

// Dark pixels in the rectangle (mm), inside or outside the columns from left to right (mm).
int ink(const QImage& image, QRectF rowsMm, double left, double right, bool inside)
{
    int count = 0;
    const int top = int(rowsMm.top() * PixelsPerMm);
    // Rows are clamped to the image here and at the loop's start, as pixel() may not be asked for
    // a position outside it.
    const int bottom = std::min(image.height(), int(std::ceil(rowsMm.bottom() * PixelsPerMm)));
    // One pixel of slack at the box's edges for smoothing.
    const int from = int(std::floor(left * PixelsPerMm)) - 1;
    // For a box from 30 to 50 mm the inside is pixels 299 to 500. Everything else across the whole
    // image width counts as outside, on both sides of the box.
    const int to = int(std::ceil(right * PixelsPerMm)) + 1;
    for (int y = std::max(0, top); y < bottom; ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((x >= from && x < to) == inside && qGray(image.pixel(x, y)) < 128)
                ++count;
    return count;
}

// A 4 mm high item in 9 point type. For a Label the text is printed as it stands; for other kinds
// it goes into the field member, so a DataText takes the name of a column in the pipeline.
Item box(Item::Kind kind, const QString& text, double left, double top, double width, Align align)
{
    Item i;
    i.kind = kind;
    (kind == Item::Kind::Label ? i.text : i.field) = text;
    i.left = left;
    i.top = top;
    i.width = width;
    i.height = 4;
    i.align = align;
    i.font.pointSize = 9;
    return i;
}

// Paints texts far wider than their boxes and looks for ink in two places: some must lie inside
// the box, none beside it. Cutting at the box is checked for the three alignments, because left,
// centred and right-aligned texts overflow on different sides.
TEST(ReportPaint, EveryTextIsCutAtItsBoxAndAStretchingMemoGrowsInstead)
{
    RowsPipeline rows({{{QStringLiteral("VALOR"), 123456789012.0}}});
    Report report;
    report.page.paper = QSizeF(120, 60);
    // Without margins an item's position in its band is also its position on the page, so the
    // checks can use left and top directly as image coordinates.
    report.page.marginTop = report.page.marginBottom = report.page.marginLeft = report.page.marginRight = 0;
    report.pipeline = &rows;
    report.detail.height = 30;
    report.detail.canGrow = true;
    const QString longText = QStringLiteral("Descrição longa que passa muito da largura da sua coluna");
    struct Case
    {
        const char* name;
        Item item;
    };
    // Tops at 0, 6 and 12 mm with a height of 4 leave 2 mm free between the items, so ink from one
    // is not counted in another's rows.
    std::vector<Case> cases{
        {"left-aligned label", box(Item::Kind::Label, longText, 30, 0, 20, Align::Left)},
        {"centred label", box(Item::Kind::Label, longText, 30, 6, 20, Align::Center)},
        {"right-aligned wide number", box(Item::Kind::DataText, QStringLiteral("VALOR"), 30, 12, 10, Align::Right)},
    };
    cases.back().item.format = QStringLiteral("#,0.00;-#,0.00");
    Item memo = box(Item::Kind::Label, longText + u' ' + longText, 30, 20, 25, Align::Left);
    memo.wordWrap = true;
    for (const Case& c : cases)
        report.detail.add(c.item);
    // Added last, so that items.back() finds it in the generated band.
    report.detail.add(memo);
    Generator generator(report);
    generator.runToEnd();
    const QImage page = paint(generator.model());

    for (const Case& c : cases) {
        const Item& i = c.item;
        const QRectF rows(0, i.top, 120, i.height);
        EXPECT_GT(ink(page, rows, i.left, i.left + i.width, true), 0) << c.name;
        EXPECT_EQ(ink(page, rows, i.left, i.left + i.width, false), 0) << c.name;
    }
    const double grown = generator.model().pages[0][0].instance->items.back().height;
    // Asserted because the last check relies on it: with more than 12 mm grown, the strip examined
    // there starts below 20 + 12 - 4 = 28 mm, past the designed bottom at 24 mm.
    ASSERT_GT(grown, 3 * memo.height);
    const QRectF memoRows(0, memo.top, 120, 60 - memo.top);
    EXPECT_EQ(ink(page, memoRows, memo.left, memo.left + memo.width, false), 0);
    // Its last lines print below its designed height.
    EXPECT_GT(ink(page, QRectF(0, memo.top + grown - memo.height, 120, memo.height), memo.left, memo.left + memo.width, true), 0);
}

// Compares the same number in a 12 mm and a 40 mm box, both with shrinkToFit, and a label with
// elide. The generated items are checked first, for text and scale, then the painted page.
TEST(ReportPaint, ATextTooWideForItsBoxPrintsSmallerOrEndsWithAnEllipsisWhenAskedTo)
{
    RowsPipeline rows({{{QStringLiteral("VALOR"), -123456789.25}}});
    Report report;
    report.page.paper = QSizeF(120, 30);
    report.page.marginTop = report.page.marginBottom = report.page.marginLeft = report.page.marginRight = 0;
    report.pipeline = &rows;
    report.detail.height = 20;
    Item number = box(Item::Kind::DataText, QStringLiteral("VALOR"), 40, 5, 12, Align::Right);
    number.format = QStringLiteral("#,0.00;-#,0.00");
    number.shrinkToFit = true;
    report.detail.add(number);
    // The copy keeps the format and shrinkToFit, so only the wider box can explain why its scale
    // stays at 1.
    Item fits = number;
    fits.top = 12;
    fits.width = 40;
    report.detail.add(fits);
    // This label and the wider number start at 15 and 12 mm, clear of the 5 to 9 mm rows in which
    // ink is measured below.
    Item description = box(Item::Kind::Label, QStringLiteral("Descrição longa que passa muito da largura da coluna"), 60, 15, 30, Align::Left);
    description.elide = true;
    report.detail.add(description);
    Generator generator(report);
    generator.runToEnd();
    const auto& items = generator.model().pages[0][0].instance->items;
    const QString text = items[0].text;
    // Shrinking must leave the text whole: the sign and the last decimals are still there,
    // whatever separators the format put between them.
    ASSERT_TRUE(text.startsWith(u'-') && text.endsWith(QStringLiteral("25"))) << text.toStdString();
    EXPECT_LT(items[0].fontScale, 1.f);
    EXPECT_EQ(items[1].fontScale, 1.f);
    // The measured width is for the unscaled font, so the scale is applied before comparing. The
    // small allowance takes up float rounding.
    EXPECT_LE(textWidthMm(number.font, text) * items[0].fontScale, number.width + 1e-4);
    EXPECT_NEAR(textWidthMm(number.font, text), QFontMetricsF(reportFont(number.font)).horizontalAdvance(text) / UnitsPerMm, 0.05);

    EXPECT_TRUE(items[2].text.endsWith(u'…')) << items[2].text.toStdString();
    // Without its ellipsis the text must be an unchanged beginning of the original.
    EXPECT_TRUE(description.text.startsWith(items[2].text.chopped(1)));
    EXPECT_LE(textWidthMm(description.font, items[2].text), description.width);

    const QImage page = paint(generator.model());
    const QRectF row(0, number.top, 120, number.height);
    EXPECT_EQ(ink(page, row, number.left, number.left + number.width, false), 0);
    // The leading minus prints: ink at the box's left end, as in the row where it fits.
    EXPECT_GT(ink(page, row, number.left, number.left + 1.5, true), 0);
}

// The first and last dark columns (x) and rows (y) in the rectangle (mm), in pixels; -1 when blank.
struct InkBounds
{
    int left = -1, right = -1, top = -1, bottom = -1;
};

InkBounds inkBounds(const QImage& image, QRectF mm)
{
    // Reads the pixels without clamping, so the rectangle must lie within the image. Its right and
    // bottom edges are exclusive.
    InkBounds b;
    for (int y = int(mm.top() * PixelsPerMm); y < int(mm.bottom() * PixelsPerMm); ++y)
        for (int x = int(mm.left() * PixelsPerMm); x < int(mm.right() * PixelsPerMm); ++x)
            if (qGray(image.pixel(x, y)) < 128) {
                b.left = b.left < 0 ? x : std::min(b.left, x);
                b.right = std::max(b.right, x);
                // Rows are scanned downwards, so the first dark one is the top and the latest one
                // seen is the bottom. Columns start afresh on every row and need min and max
                // instead.
                b.top = b.top < 0 ? y : b.top;
                b.bottom = y;
            }
    return b;
}

// Rules lie inside their boxes (a rule's top or left edge on the box's edge, no further than its ends);
// digits are drawn as wide as they are measured, so numbers line up on their columns; a number set
// smaller to fit stays on its row's baseline.
TEST(ReportPaint, RulesLieInsideTheirBoxesAndNumbersKeepTheirColumnsAndBaseline)
{
    RowsPipeline rows({{{QStringLiteral("X"), 1}}});
    Report report;
    report.page.paper = QSizeF(120, 60);
    report.page.marginTop = report.page.marginBottom = report.page.marginLeft = report.page.marginRight = 0;
    report.pipeline = &rows;
    report.detail.height = 50;
    Item across;
    across.kind = Item::Kind::Line;
    across.left = 20;
    across.top = 10;
    across.width = 60;
    // Keeps the kind and the top of 10 mm. Width 0 and height 20 make it vertical, from pixel row
    // 100 to 300 at column 900.
    Item down = across;
    down.left = 90;
    down.width = 0;
    down.height = 20;
    report.detail.add(across);
    report.detail.add(down);
    // Eight equal digits add up any difference between drawn and measured digit width until it
    // shows.
    const QString ones = QStringLiteral("11111111");
    Item leftOnes = box(Item::Kind::Label, ones, 10, 35, 40, Align::Left);
    // The box is exactly as wide as the measured text. Aligned right in it, the digits start at 10
    // mm like the left-aligned ones only if they are drawn at that width.
    Item rightOnes = box(Item::Kind::Label, ones, 10, 40, textWidthMm(leftOnes.font, ones), Align::Right);
    Item full = box(Item::Kind::Label, QStringLiteral("888"), 60, 45, 20, Align::Right);
    Item shrunk = box(Item::Kind::Label, QStringLiteral("88888888888888"), 85, 45, 12, Align::Right);
    shrunk.shrinkToFit = true;
    for (const Item& i : {leftOnes, rightOnes, full, shrunk})
        report.detail.add(i);
    Generator generator(report);
    generator.runToEnd();
    // The shrunk number was added last. Its scale must be clearly below 1, or the comparison of
    // digit tops at the end would show nothing.
    ASSERT_LT(generator.model().pages[0][0].instance->items.back().fontScale, 0.9f);
    const QImage page = paint(generator.model());

    // A pen of 0.75 points in millimetres, about 0.26. The horizontal rule may then reach from
    // pixel 100 to ceil(102.6) = 103.
    const double pen = 0.75 * 25.4 / 72;
    const InkBounds a = inkBounds(page, QRectF(0, 0, 120, 30));
    // The horizontal rule alone in its rows; the vertical one below it.
    const InkBounds h = inkBounds(page, QRectF(0, 8, 85, 4));
    EXPECT_EQ(h.top, 100);
    EXPECT_LE(h.bottom, int(std::ceil((10 + pen) * PixelsPerMm)));
    EXPECT_EQ(h.left, 200);
    EXPECT_LE(h.right, 800);
    const InkBounds v = inkBounds(page, QRectF(85, 0, 35, 30));
    EXPECT_EQ(v.left, 900);
    EXPECT_LE(v.right, int(std::ceil((90 + pen) * PixelsPerMm)));
    EXPECT_EQ(v.top, 100);
    EXPECT_LE(v.bottom, 300);
    EXPECT_EQ(a.top, 100);

    const InkBounds l = inkBounds(page, QRectF(0, 34, 60, 5));
    const InkBounds r = inkBounds(page, QRectF(0, 39, 60, 5));
    EXPECT_NEAR(r.left, l.left, 1);
    EXPECT_NEAR(r.right, l.right, 1);

    const InkBounds f = inkBounds(page, QRectF(55, 44, 27, 6));
    const InkBounds s = inkBounds(page, QRectF(83, 44, 15, 6));
    // Blank areas give -1 for both numbers, which would pass as a shared baseline.
    ASSERT_GE(f.bottom, 0);
    ASSERT_GE(s.bottom, 0);
    EXPECT_NEAR(s.bottom, f.bottom, 1);
    // Rows count downwards, so a larger top means that the smaller digits reach less high.
    EXPECT_GT(s.top, f.top);
}

TEST(ReportPaint, AMissingFontIsToldOnceAndTheTextsPrintInAnInstalledSansFont)
{
    EXPECT_EQ(printedFamily(QStringLiteral("Arial")), QStringLiteral("Liberation Sans"));
    EXPECT_EQ(printedFamily(QStringLiteral("Liberation Serif")), QStringLiteral("Liberation Serif"));

    const QString missing = QStringLiteral("Fonte Vorta Inexistente");
    Report report;
    report.page.paper = QSizeF(80, 20);
    report.page.marginTop = report.page.marginBottom = report.page.marginLeft = report.page.marginRight = 0;
    report.title.height = 10;
    Item caption = box(Item::Kind::Label, QStringLiteral("Saldo"), 5, 2, 60, Align::Left);
    caption.font.family = missing;
    report.title.add(caption);
    // Generates and paints the report anew, then runs the event loop until a message box was
    // answered or the wait ran out. A printing without a message therefore takes the whole wait.
    auto printOnce = [&](ModalAnswer& answer) {
        Generator generator(report);
        generator.runToEnd();
        const QImage page = paint(generator.model());
        while (!answer.answered() && !answer.timedOut())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return page;
    };

    MessageSeen seen;
    QImage page;
    {
        // The block ends this ModalAnswer before the second one is set up, so the two never watch
        // for windows together.
        ModalAnswer answer(readMessageAndClose(seen));
        page = printOnce(answer);
        EXPECT_TRUE(answer.answered());
    }
    const QString used = printedFamily(missing);
    EXPECT_TRUE(QFontDatabase::hasFamily(used)) << used.toStdString();
    // A fixed-pitch family would also be installed, but would set texts in columns of equal letter
    // width.
    EXPECT_FALSE(QFontDatabase::isFixedPitch(used)) << used.toStdString();
    EXPECT_TRUE(seen.text.contains(missing)) << seen.text.toStdString();
    EXPECT_TRUE(seen.text.contains(used)) << seen.text.toStdString();
    EXPECT_GT(ink(page, QRectF(0, 0, 80, 20), 5, 65, true), 0);

    // The same missing family in the same process: the second printing must time out with no box
    // to answer.
    ModalAnswer again([](QWidget* w) { w->close(); }, 300);
    printOnce(again);
    EXPECT_FALSE(again.answered());
}

} // namespace
