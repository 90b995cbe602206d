/*
 * Draws one page of a laid-out report and offers the text measuring that has to agree with the
 * drawing. Both take their fonts from reportFont, so widths and line breaks found while measuring
 * hold when paintPage sets the text. Coordinates arrive in mm and are drawn in units of 0.01 mm,
 * so setUpPainter has to scale the painter before paintPage is called. Fonts and their metrics are
 * kept in static lists that grow with each new font.
 */
#include "PagePainter.h"

#include "Fonts.h"
#include "platform/base/FormatSettings.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <array>
#include <memory>

#include <cmath>

namespace vorta::report {
namespace {

// A point is 1/72 inch and an inch is 2540 units, so 10 pt is about 352.8 units.
constexpr double UnitsPerPoint = 2540.0 / 72.0;

int flagsOf(const Item& item)
{
    const int h = item.align == Align::Right ? Qt::AlignRight : item.align == Align::Center ? Qt::AlignHCenter : Qt::AlignLeft;
    // Without Qt::TextDontClip: a text wider or taller than its box is cut at the box's edges.
    return h | Qt::AlignTop | (item.wordWrap ? Qt::TextWordWrap : Qt::TextSingleLine);
}

QRectF unitsRect(double left, double top, double width, double height)
{
    return {left * UnitsPerMm, top * UnitsPerMm, width * UnitsPerMm, height * UnitsPerMm};
}

} // namespace

namespace {

// Both font caches match by this test. A FontSpec field that changes the look of a font has to be
// compared here, or the caches hand out the wrong font. The family comes last, so the string is
// compared only when the cheaper fields agree.
bool sameFont(const FontSpec& a, const FontSpec& b)
{
    return a.pointSize == b.pointSize && a.bold == b.bold && a.italic == b.italic && a.family == b.family;
}

} // namespace

QFont reportFont(const FontSpec& wanted)
{
    // Reports use a handful of fonts; a short list beats hashing a key for every text.
    static std::vector<std::pair<FontSpec, QFont>> cache;
    for (const auto& [s, font] : cache)
        if (sameFont(s, wanted))
            return font;
    QFont f(printedFamily(wanted.family));
    f.setStyleHint(QFont::SansSerif);
    // Qt takes whole pixel sizes only: 10 pt becomes 353.
    f.setPixelSize(int(std::lround(wanted.pointSize * UnitsPerPoint)));
    f.setBold(wanted.bold);
    f.setItalic(wanted.italic);
    // Unhinted advances are not fitted to a device's pixel grid, so a width measured in units also
    // holds at the scale of the output.
    f.setHintingPreference(QFont::PreferNoHinting);
    // Digits keep their columns: a kerned pair ("11") would pull the digits before it out of line, and
    // widths measured by adding up advances match what is drawn.
    f.setKerning(false);
    cache.emplace_back(wanted, f);
    return f;
}

namespace {

// Advances of the Latin-1 characters per font: most texts are measured by adding them up.
struct Advances
{
    FontSpec font;
    QFontMetricsF metrics;
    // Indexed by character code minus 32: 'A' (65) is at 33, and the last entry is for 255.
    std::array<double, 224> latin1;
};

Advances& advancesOf(const FontSpec& font)
{
    // Held by pointer so that references handed out earlier stay valid when the vector grows.
    static std::vector<std::unique_ptr<Advances>> cache;
    for (const auto& a : cache)
        if (sameFont(a->font, font))
            return *a;
    auto a = std::make_unique<Advances>(Advances{font, QFontMetricsF(reportFont(font)), {}});
    for (int c = 32; c < 256; ++c)
        a->latin1[size_t(c - 32)] = a->metrics.horizontalAdvance(QChar(c));
    return *cache.emplace_back(std::move(a));
}

} // namespace

QString wrappableText(const QString& text)
{
    QString out = text;
    // CRLF goes first; replacing CR alone before it would turn each CRLF into two line breaks.
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    return out;
}

std::vector<WrappedLine> wrapLines(const FontSpec& font, double widthMm, const QString& text)
{
    QString laid = text;
    laid.replace(u'\n', QChar::LineSeparator); // same length: the lines index the text as given
    QTextLayout layout(laid, reportFont(font));
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    std::vector<WrappedLine> lines;
    double y = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width decides how many characters the line takes, so it is set before the length and
        // height are read and before the next line is created.
        line.setLineWidth(widthMm * UnitsPerMm);
        line.setPosition(QPointF(0, y));
        lines.push_back({line.textStart(), line.textLength(), y / UnitsPerMm, line.height() / UnitsPerMm});
        y += line.height();
    }
    layout.endLayout();
    return lines;
}

// A 1 pt pen is 0.353 mm wide, which gives 0.176 mm.
double lineHalfWidthMm(const Item& line)
{
    return line.penWidthPt * 25.4 / 72.0 / 2;
}

double textWidthMm(const FontSpec& font, const QString& text)
{
    const Advances& a = advancesOf(font);
    double units = 0;
    for (const QChar c : text) {
        // One character outside the table, such as a line break or the euro sign, sends the whole
        // text to the font metrics and drops the sum so far.
        if (c.unicode() < 32 || c.unicode() > 255)
            return a.metrics.horizontalAdvance(text) / UnitsPerMm;
        units += a.latin1[size_t(c.unicode() - 32)];
    }
    return units / UnitsPerMm;
}

QString elidedText(const FontSpec& font, const QString& text, double widthMm)
{
    return advancesOf(font).metrics.elidedText(text, Qt::ElideRight, widthMm * UnitsPerMm);
}

void setUpPainter(QPainter& painter, double deviceDotsPerInch)
{
    // At 600 dpi a unit is about 0.236 device pixels. The scale multiplies whatever transform the
    // painter already has, so call this once per painter.
    const double scale = deviceDotsPerInch / 25.4 / UnitsPerMm;
    painter.scale(scale, scale);
}

// The index counts from 0, and one outside the model draws nothing. The painter's pen, brush and
// font are not restored afterwards.
void paintPage(const PageModel& model, int index, QPainter& p)
{
    if (index < 0 || index >= model.pageCount())
        return;
    const PageSetup& setup = model.setup;
    // Taken from the model and not from the clock, so all pages of a report show the same moment.
    const QString printed = model.printedAt.date().toString(formatSettings().shortDateFormat) + u' '
                            + model.printedAt.time().toString(formatSettings().longTimeFormat);
    // These two mirror the painter's state to save setting the same font and pen for each text.
    // Code in the loop that sets another font or pen has to reset them, or the next text is drawn
    // with the wrong one.
    const FontSpec* currentFont = nullptr;
    bool textPen = false;
    for (const PlacedBand& placed : model.pages[size_t(index)]) {
        const double x0 = setup.marginLeft;
        const double y0 = setup.marginTop + placed.top;
        for (const ResolvedItem& r : placed.instance->items) {
            if (!r.visible)
                continue;
            const Item& item = *r.item;
            const double left = x0 + item.left;
            // With a top margin of 10 mm, a band at 40 and an item at 2, the item starts 52 mm
            // down the paper.
            const double top = y0 + item.top + r.offset;
            switch (item.kind) {
            case Item::Kind::Line: {
                QPen pen(Qt::black);
                pen.setWidthF(item.penWidthPt * UnitsPerPoint);
                pen.setCapStyle(Qt::FlatCap); // no further than its box
                p.setPen(pen);
                textPen = false;
                // A rule lies inside its box: its top (or left) edge is on the box's edge.
                const double half = lineHalfWidthMm(item);
                // An item with a width is a horizontal rule and its height is ignored; without a
                // width it is a vertical one.
                const double width = item.width > 0 ? item.width : 0;
                const double height = item.width > 0 ? 0 : item.height;
                // The pen spreads evenly to both sides of the path, so the path moves in by half
                // the pen: a horizontal 1 pt rule at 20 mm is drawn along 20.176 mm.
                const double x = width > 0 ? left : left + half;
                const double y = width > 0 ? top + half : top;
                p.drawLine(QPointF(x * UnitsPerMm, y * UnitsPerMm), QPointF((x + width) * UnitsPerMm, (y + height) * UnitsPerMm));
                break;
            }
            case Item::Kind::Rect:
                p.setPen(item.outline ? QPen(Qt::black) : QPen(Qt::NoPen));
                // A rectangle without an outline leaves the painter with no pen; a text after it
                // would be invisible if the black pen were not set again.
                textPen = false;
                p.setBrush(item.fill.isValid() ? QBrush(item.fill) : QBrush(Qt::NoBrush));
                p.drawRect(unitsRect(left, top, item.width, item.height));
                p.setBrush(Qt::NoBrush);
                break;
            case Item::Kind::Image: {
                if (!item.image || item.image->isNull())
                    break;
                QRectF box = unitsRect(left, top, item.width, item.height);
                if (!item.stretch) {
                    // The largest size of the same proportions that fits, centred: a 200 x 100
                    // image in a 40 x 40 mm box becomes 40 x 20 mm with 10 mm free above and
                    // below.
                    QSizeF size = QSizeF(item.image->size()).scaled(box.size(), Qt::KeepAspectRatio);
                    box = QRectF(box.center() - QPointF(size.width() / 2, size.height() / 2), size);
                }
                p.drawImage(box, *item.image);
                break;
            }
            default: {
                // Page number and print date replace the resolved text here, since the page an
                // item lands on is known only once it is placed.
                QString text = r.text;
                if (item.kind == Item::Kind::PageNumber)
                    text = QString::number(index + 1);
                else if (item.kind == Item::Kind::PrintDateTime)
                    text = printed;
                if (text.isEmpty())
                    break;
                if (!textPen) {
                    p.setPen(Qt::black);
                    textPen = true;
                }
                // Text hangs from the top of its box, so a smaller font would sit too high. With
                // ascents of 320 and 256 units it is moved down by 0.64 mm.
                double baselineShift = 0;
                if (r.fontScale < 1) {
                    const QFont full = reportFont(item.font);
                    QFont smaller = full;
                    // Cut down, not rounded, so the text does not exceed the scale that was worked
                    // out for it: 353 at 0.8 gives 282. Qt needs a size above zero, hence the
                    // minimum of 1.
                    smaller.setPixelSize(std::max(1, int(full.pixelSize() * r.fontScale)));
                    p.setFont(smaller);
                    // The painter now has a font that belongs to no item, so the next text at full
                    // size has to set its own.
                    currentFont = nullptr;
                    // A number set smaller stays on the row's baseline.
                    baselineShift = (QFontMetricsF(full).ascent() - QFontMetricsF(smaller).ascent()) / UnitsPerMm;
                } else if (!currentFont || !sameFont(*currentFont, item.font)) {
                    p.setFont(reportFont(item.font));
                    currentFont = &item.font;
                }
                if (item.wordWrap) {
                    // Line by line as measured, each cut at the box's sides.
                    const int align = flagsOf(item) & Qt::AlignHorizontal_Mask;
                    for (const WrappedLine& line : wrapLines(item.font, item.width, text)) {
                        // The line positions index this same text, so it has to be the string that
                        // was passed to wrapLines.
                        QString piece = text.mid(line.start, line.length);
                        // A line's length includes its line break, which single-line drawing would
                        // set as a space and so shift right-aligned or centred text. An empty line
                        // leaves nothing to draw but keeps its height, as the tops come from
                        // wrapLines.
                        while (piece.endsWith(u'\n'))
                            piece.chop(1);
                        if (!piece.isEmpty())
                            p.drawText(unitsRect(left, top + line.top, item.width, line.height), align | Qt::AlignTop | Qt::TextSingleLine,
                                       piece);
                    }
                    break;
                }
                // The box: a multi-line text has grown to its measured height; the extra unit keeps its
                // last line from being cut by rounding.
                p.drawText(unitsRect(left, top + baselineShift, item.width, std::max(r.height, item.height) + 1 / UnitsPerMm), flagsOf(item),
                           text);
                break;
            }
            }
        }
    }
}

} // namespace vorta::report
