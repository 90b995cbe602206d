/*
 * Lays out the EST27 stock balance: a page header with the chosen filters, product rows in two
 * nested groups with totals, and a closing summary printed as a sub-report from its own pipeline.
 * The constructor places the items in millimetres, band by band, then fits captions and number
 * boxes to the room around them. Logo, user and header values are filled in later by callbacks
 * that find their items by name, so a name set in a build method must match the one its callback
 * looks for.
 */
#include "StockBalanceReport.h"

#include "platform/report/PagePainter.h"
#include "session/U_VORTA.h"

#include <QFontMetricsF>

#include <algorithm>
#include <exception>

namespace vorta::reports {

using report::Align;
using report::Band;
using report::Group;
using report::Item;

namespace {

// Also marks an item as a number: fitNumbers picks out right-aligned texts by their having a
// format.
const QString Money = QStringLiteral("#,0.00;-#,0.00");

// Text heights by point size: one line of Arial with its leading.
double lineHeight(double pointSize)
{
    // Sizes between two steps take the height of the next one up, so 9 points gives 4.234 mm as 10
    // does. Above 10 the height is proportional: 11 points gives 4.62 mm.
    return pointSize <= 6 ? 2.646 : pointSize <= 7 ? 3.043 : pointSize <= 8 ? 3.44 : pointSize <= 10 ? 4.234 : pointSize * 0.42;
}

struct Style
{
    double pointSize = 6;
    bool bold = false;
    bool italic = false;
};

// The second argument is the data field for DataText and DataCalc, and the item's name for the
// other kinds. An item made from a data field therefore has no name unless the caller sets one
// afterwards.
Item textItem(Item::Kind kind, const QString& nameOrField, double left, double top, double width, Style style, Align align)
{
    Item i;
    i.kind = kind;
    if (kind == Item::Kind::DataText || kind == Item::Kind::DataCalc)
        i.field = nameOrField;
    else
        i.name = nameOrField;
    i.left = left;
    i.top = top;
    i.width = width;
    i.height = lineHeight(style.pointSize);
    i.font.pointSize = style.pointSize;
    i.font.bold = style.bold;
    i.font.italic = style.italic;
    i.align = align;
    return i;
}

// The item starts without a name. A caption that is replaced or looked up at print time needs one
// from the caller, as ppNomeUsuario gets in buildPageFooter.
Item label(const QString& caption, double left, double top, double width, Style style, Align align = Align::Left)
{
    Item i = textItem(Item::Kind::Label, {}, left, top, width, style, align);
    i.text = caption;
    return i;
}

// A text from the data: a description too long for its box ends with an ellipsis; a code or unit,
// which must print whole, prints smaller.
Item field(const QString& name, double left, double top, double width, Style style, Align align = Align::Left)
{
    Item i = textItem(Item::Kind::DataText, name, left, top, width, style, align);
    // The prefix of the field's name makes the choice, so a new long text whose field starts
    // otherwise would shrink to fit instead of ending in an ellipsis.
    const bool description = name.startsWith(QLatin1String("DESCRICAO"));
    i.elide = description;
    i.shrinkToFit = !description;
    return i;
}

// The right alignment and the format set here are what make fitNumbers treat the item as a number
// and extend its box to the left.
Item number(const QString& name, double left, double top, double width, Style style, bool emptyWhenZero = false)
{
    Item i = field(name, left, top, width, style, Align::Right);
    i.format = Money;
    i.emptyWhenZero = emptyWhenZero;
    // A value too large for its column prints smaller, never cut to a different number.
    i.shrinkToFit = true;
    return i;
}

// Starts as a plain number and only then becomes a calculated item, which keeps the field name
// that textItem stored. The group is an index into the groups of the report that holds the band;
// the closing bands, which belong to no group, pass -1.
Item sum(const QString& name, int group, double left, double top, double width, Style style, bool emptyWhenZero = false)
{
    Item i = number(name, left, top, width, style, emptyWhenZero);
    i.kind = Item::Kind::DataCalc;
    i.resetGroup = group;
    return i;
}

// The width must be above zero, since isVerticalRule takes a line without width for a vertical
// one.
Item rule(double left, double top, double width)
{
    Item i;
    i.kind = Item::Kind::Line;
    i.left = left;
    i.top = top;
    i.width = width;
    return i;
}

// A rule drawn at the right edge of its box: the pen lies inside the box, ending at x.
Item verticalRule(double x, double top, double height)
{
    Item i;
    i.kind = Item::Kind::Line;
    // The whole pen width is taken off x. fitNumbers adds the same amount back to find where the
    // rule ends, so the two have to change together.
    i.left = x - 2 * report::lineHalfWidthMm(i);
    i.top = top;
    i.height = height;
    return i;
}

bool isText(const Item& i)
{
    return i.kind == Item::Kind::Label || i.kind == Item::Kind::DataText || i.kind == Item::Kind::DataCalc
           || i.kind == Item::Kind::PageNumber || i.kind == Item::Kind::PrintDateTime;
}

// Tells the lines apart by width alone: verticalRule leaves it unset, rule sets it.
bool isVerticalRule(const Item& i)
{
    return i.kind == Item::Kind::Line && i.width <= 0;
}

// A fixed caption gets the room its text needs (Arial's widths), growing away from its alignment edge.
void fitCaption(Item& i)
{
    // The advance is measured in report units and turned into millimetres, with 0.2 mm to spare.
    // Font metrics need a QGuiApplication, so the report can be constructed only once one exists.
    const double needed = QFontMetricsF(report::reportFont(i.font)).horizontalAdvance(i.text) / report::UnitsPerMm + 0.2;
    if (needed <= i.width)
        return;
    const double grow = needed - i.width;
    // The right edge stays in place unless the box would start before 0. A right-aligned caption
    // at left 0 that needs 8 mm instead of 7.404 keeps its left and ends at 8.
    if (i.align == Align::Right)
        i.left = std::max(0.0, i.left - grow);
    else if (i.align == Align::Center)
        i.left = std::max(0.0, i.left - grow / 2);
    i.width = needed;
}

// Numbers stay right-aligned on their column's right edge; their box reaches left up to the nearest
// text or vertical rule of the band, so that large values print whole and never run into a rule.
void fitNumbers(Band& band)
{
    constexpr double TextGap = 0.5; // a clear gap, so that two numbers never read as one
    constexpr double RuleGap = 0.27; // a little air
    for (Item& n : band.items) {
        // Right-aligned captions and codes have no format and keep their boxes, though they still
        // limit the numbers beside them.
        if (!isText(n) || n.align != Align::Right || n.format.isEmpty())
            continue;
        const double right = n.left + n.width;
        double limit = 0;
        for (const Item& o : band.items) {
            if (&o == &n || (!isText(o) && !isVerticalRule(o)))
                continue;
            // An item without height counts as 0.01 mm high, so that it can still overlap. Items
            // that only touch the number's top or bottom edge are on another row and do not limit
            // it.
            const double oTop = o.top, oBottom = o.top + std::max(o.height, 0.01);
            if (oBottom <= n.top || oTop >= n.top + n.height)
                continue;
            const double oRight = isVerticalRule(o) ? o.left + 2 * report::lineHalfWidthMm(o) : o.left + o.width;
            // Skips what lies to the right, and neighbours ending within 1 mm of the number's own
            // right edge. With gaps of at most 0.5 mm, a limit that comes from a neighbour leaves
            // the number more than 0.5 mm.
            if (oRight >= right - 1)
                continue;
            limit = std::max(limit, oRight + (isVerticalRule(o) ? RuleGap : TextGap));
        }
        // The box can shrink as well as grow. The first quantity of the detail band spans 68.816
        // to 79.664; the column rule ends at 69.039, so with the 0.27 gap the box starts at 69.309
        // and is 10.355 wide. Right edges do not move, so the order in which the numbers are
        // fitted makes no difference.
        n.left = limit;
        n.width = right - limit;
    }
}

// Captions come first because fitNumbers measures against their final boxes. A label with onPrint
// gets its text while printing, so its width here would say nothing about what is printed, and it
// keeps the box it was given.
void fitBand(Band& band)
{
    for (Item& i : band.items)
        if (i.kind == Item::Kind::Label && !i.onPrint)
            fitCaption(i);
    fitNumbers(band);
}

// The five vertical rules of the columns: each at the right edge of a 0.794 mm box at these lefts.
constexpr double RuleBoxes[] = {68.245, 125.153, 147.907, 170.662, 196.850};
// The rule itself stands at left plus this width: the first at 68.245 + 0.794 = 69.039.
constexpr double RuleBoxWidth = 0.794;

// The numbers of every total row: field, left and width, empty when zero.
struct TotalColumn
{
    // Plain ASCII field names, which addTotals converts with fromLatin1.
    const char* field;
    double left, width;
    bool emptyWhenZero;
};

// A total ends where its detail column ends but may start further left, as sums are longer: the
// first box starts at 65.641 instead of 68.816, and both end at 79.664. The total rows have no
// vertical rules to run into. The four in-process columns stay blank at zero, as they do in the
// detail rows.
constexpr TotalColumn TotalColumns[] = {
    {"QUANTIDADE_SALDO_ESTOQUE", 65.641, 14.023, false}, {"PESO_SALDO_ESTOQUE", 81.227, 13.494, false},
    {"VALOR_TOTAL", 111.125, 12.965, false},             {"QTDE_SAIDA_PROCESSO", 126.476, 7.673, true},
    {"PESO_SAIDA_PROCESSO", 134.678, 13.229, true},      {"QTDE_ENTRADA_PROCESSO", 149.230, 7.673, true},
    {"PESO_ENTRADA_PROCESSO", 157.432, 13.229, true},    {"QUANTIDADE_TOTAL_ESTOQUE", 172.244, 8.202, false},
    {"PESO_TOTAL_ESTOQUE", 181.505, 10.848, false},
};

// The distance of a total row from the rule at the top of its band.
constexpr double TotalsTop = 0.794;

// The array is taken by reference with its size, so a table with another number of columns does
// not compile until this signature changes too.
void addTotals(Band& band, const TotalColumn (&columns)[9], int group)
{
    const Style bold{6, true};
    for (const TotalColumn& c : columns)
        band.add(sum(QString::fromLatin1(c.field), group, c.left, TotalsTop, c.width, bold, c.emptyWhenZero));
}

} // namespace

// Both pipelines are kept by address and must outlive the report. The callbacks capture this, so
// the object has to stay where it was built. The order of the calls matters: the page is set
// before the build methods ask for the content width, buildBody creates the groups that
// buildTotals fills, and fitting comes last, when the bands hold all their items.
StockBalanceReport::StockBalanceReport(report::Pipeline& rows, report::Pipeline& summary, StockBalanceSources sources)
    : sources_(std::move(sources))
    , summary_(std::make_shared<report::Report>())
{
    // Logo and user fall back to the session's functions when the caller gives no source. An empty
    // header source is left as it is and handled in ppHeaderBand1BeforePrint.
    if (!sources_.logo)
        sources_.logo = [] { return LogotipoEmpresa(); };
    if (!sources_.user)
        sources_.user = [] { return UsuarioConectado(); };
    report_.pipeline = &rows;
    summary_->pipeline = &summary;
    report_.page.paper = QSizeF(210, 297);
    report_.page.marginTop = report_.page.marginBottom = report_.page.marginLeft = report_.page.marginRight = 6.35;
    report_.page.documentName = QStringLiteral("Report");
    report_.deviceType = report::DeviceType::Screen;
    report_.allowPrintToFile = true;
    report_.showThumbnails = true;
    buildPageHeader();
    buildBody();
    buildTotals();
    buildSummary();
    buildPageFooter();
    // The bands are listed by hand: one that gets items later on has to be added here, or its
    // captions and numbers keep their raw boxes.
    for (Band* band : {&report_.pageHeader, &report_.detail, &report_.summary, &report_.pageFooter, &summary_->title, &summary_->detail,
                       &summary_->summary})
        fitBand(*band);
    for (auto* groups : {&report_.groups, &summary_->groups})
        for (Group& g : *groups) {
            fitBand(g.header);
            fitBand(g.footer);
        }
    report_.beforePrint = [this] { ppReport1BeforePrint(); };
}

// The fixed parts and captions are final here, while the logo and the five values beside the
// captions stay empty until ppHeaderBand1BeforePrint runs.
void StockBalanceReport::buildPageHeader()
{
    Band& h = report_.pageHeader;
    h.name = QStringLiteral("ppHeaderBand1");
    h.height = 51.594;
    const double full = report_.contentWidth();

    Item logo;
    logo.kind = Item::Kind::Image;
    logo.name = QStringLiteral("ppImage1");
    logo.left = 0.794;
    logo.top = 1.058;
    logo.width = 46.567;
    logo.height = 14.552;
    logo.stretch = true;
    h.add(logo);
    Item title = label(QStringLiteral("Saldo Estoque"), 148.167, 10.054, 47.625, {14, true}, Align::Right);
    title.name = QStringLiteral("ppLabel5");
    // Replaces the 5.88 mm that lineHeight gives for 14 points.
    title.height = 5.556;
    h.add(title);
    h.add(rule(0, 16.140, full));

    const Style italic{7, false, true};
    const double tops[] = {17.198, 21.167, 25.135, 29.104, 33.073};
    const QString captions[] = {QStringLiteral("Empresa: "), QStringLiteral("Almoxarifado: "), QStringLiteral("Grupo SIF: "),
                                QStringLiteral("Situação do Dia:"), QStringLiteral("Valor Unitário:")};
    // In the order of the captions above. ppHeaderBand1BeforePrint repeats these names in the same
    // order, and headerValues returns its texts in it, so a new or moved line has to change in all
    // of these places.
    const QString values[] = {QStringLiteral("ppLabel1"), QStringLiteral("ppLabel20"), QStringLiteral("ppLabel27"), QStringLiteral("ppLabel3"),
                              QStringLiteral("ppLabel26")};
    for (int i = 0; i < 5; ++i) {
        h.add(label(captions[i], 2.116, tops[i], 23.019, italic, Align::Right));
        Item value = label({}, 25.929, tops[i], 113.505, italic);
        value.name = values[i]; // filled for every page
        value.elide = true;
        h.add(value);
    }
    Item box;
    box.kind = Item::Kind::Rect;
    box.left = 182.827;
    box.top = 32.544;
    box.width = 14.552;
    box.height = 5.027;
    box.fill = QColor(215, 215, 215);
    box.outline = false;
    h.add(box);
    Item code = label(QStringLiteral("EST27"), 184.680, 32.808, 10.318, {10, true});
    code.name = QStringLiteral("ppLabel57");
    code.height = 4.234;
    h.add(code);
    h.add(rule(0, 37.306, full));

    // Column headings: three rows, the rules between them, and the five column rules.
    const Style small{6};
    h.add(label(QStringLiteral("Em Processo"), 126.476, 39.952, 44.186, small, Align::Center));
    h.add(label(QStringLiteral("Saldo Estoque"), 69.784, 43.921, 54.405, small, Align::Center));
    h.add(label(QStringLiteral("Saída"), 126.476, 43.921, 21.431, small, Align::Center));
    h.add(label(QStringLiteral("Entrada"), 149.230, 43.921, 21.431, small, Align::Center));
    h.add(label(QStringLiteral("Disponibilidade"), 168.805, 43.921, 28.046, small, Align::Center));
    constexpr double Row3 = 47.625;
    struct Heading
    {
        // Headings carry accents, so they are decoded as UTF-8, unlike the field names of
        // TotalColumns.
        const char* caption;
        double left, width;
        Align align;
    };
    // Each heading stands over its column: it starts where the column's texts start, or ends where
    // its numbers end.
    const Heading row3[] = {
        {"Código", 0, 7.404, Align::Right},       {"Produto", 8.198, 58.388, Align::Left},   {"Volume", 68.816, 10.848, Align::Right},
        {"Quantidade", 80.963, 13.758, Align::Right}, {"Unitário", 100.013, 10.848, Align::Right}, {"Total", 111.125, 12.965, Align::Right},
        {"Volume", 126.476, 7.673, Align::Right},  {"Quantidade", 134.678, 13.229, Align::Right}, {"Volume", 149.230, 7.673, Align::Right},
        {"Quantidade", 157.432, 13.229, Align::Right}, {"Volume", 172.182, 8.202, Align::Right},  {"Quantidade", 181.505, 10.848, Align::Right},
    };
    for (const Heading& c : row3)
        h.add(label(QString::fromUtf8(c.caption), c.left, Row3, c.width, small, c.align));
    // Widths are written as right end minus left end, so that both ends can be read off and
    // compared with the column rules.
    h.add(rule(125.682, 38.629, 171.455 - 125.682));
    h.add(rule(68.791, 42.697, 197.689 - 68.791));
    h.add(rule(0, 47.096, full));
    constexpr double Bottom = 51.329;
    h.add(rule(0, Bottom, full));
    // The rules under "Em Processo" start at its rule, the others at the rule above row 2.
    const double ruleTops[] = {42.697, 38.629, 42.697, 38.629, 42.697};
    // The height makes up for the differing tops, so that the five rules end together at Bottom:
    // 12.700 mm from 38.629, 8.632 mm from 42.697.
    for (int i = 0; i < 5; ++i)
        h.add(verticalRule(RuleBoxes[i] + RuleBoxWidth, ruleTops[i], Bottom - ruleTops[i]));
    h.beforePrint = [this](Band& band) { ppHeaderBand1BeforePrint(band); };
}

void StockBalanceReport::buildBody()
{
    const Style bold{6, true};
    Group type;
    type.breakField = QStringLiteral("TIPO_CONSERVACAO");
    type.header.height = 3.810;
    type.header.add(label(QStringLiteral("Tipo Conservação:"), 1.059, 0.265, 28.839 - 1.059, bold, Align::Right));
    type.header.add(field(QStringLiteral("DESCRICAO_TIPO_CONSERVACAO"), 30.691, 0.265, 165.893, bold));
    Group line;
    line.breakField = QStringLiteral("LINHA_PRODUTO");
    line.header.height = 3.969;
    // The caption keeps a space's width before the line's name.
    line.header.add(label(QStringLiteral("Linha:"), 1.059, 0.265, 28.839 - 0.6 - 1.059, bold, Align::Right));
    line.header.add(field(QStringLiteral("DESCRICAO_LINHA"), 29.104, 0.265, 167.534, bold));
    line.header.add(rule(0, 3.703, report_.contentWidth()));
    // The order sets the nesting and the indexes: conservation type is group 0, the outer one, and
    // product line is group 1. buildTotals relies on both numbers, for the footers and for the
    // sums.
    report_.groups.push_back(std::move(type));
    report_.groups.push_back(std::move(line));

    Band& d = report_.detail;
    d.name = QStringLiteral("ppDetailBand1");
    d.height = 2.910;
    d.canGrow = true;
    const Style small{6};
    d.add(field(QStringLiteral("CODIGO_PRODUTO"), 0, 0, 7.404, small, Align::Right));
    d.add(field(QStringLiteral("DESCRICAO_PRODUTO"), 8.198, 0, 58.388, small));
    d.add(number(QStringLiteral("QUANTIDADE_SALDO_ESTOQUE"), 68.816, 0, 10.848, small));
    d.add(number(QStringLiteral("PESO_SALDO_ESTOQUE"), 81.227, 0, 13.494, small));
    d.add(field(QStringLiteral("CODIGO_UNIDADE_MEDIDA"), 95.250, 0, 4.498, small));
    d.add(number(QStringLiteral("VALOR_UNITARIO"), 100.013, 0, 10.848, small));
    d.add(number(QStringLiteral("VALOR_TOTAL"), 111.125, 0, 12.965, small));
    d.add(number(QStringLiteral("QTDE_SAIDA_PROCESSO"), 126.476, 0, 7.673, small, true));
    d.add(number(QStringLiteral("PESO_SAIDA_PROCESSO"), 134.678, 0, 13.229, small, true));
    d.add(number(QStringLiteral("QTDE_ENTRADA_PROCESSO"), 149.230, 0, 7.673, small, true));
    d.add(number(QStringLiteral("PESO_ENTRADA_PROCESSO"), 157.432, 0, 13.229, small, true));
    d.add(number(QStringLiteral("QUANTIDADE_TOTAL_ESTOQUE"), 172.182, 0, 8.202, small));
    d.add(number(QStringLiteral("PESO_TOTAL_ESTOQUE"), 181.505, 0, 10.848, small));
    // The unit stands as far from the weight as the first one does, and its box runs to the last column
    // rule, so that three-letter units print whole.
    constexpr double UnitLeft = 181.505 + 10.848 + (95.250 - 81.227 - 13.494);
    // In numbers, the gap is 95.250 - 81.227 - 13.494 = 0.529, so the unit starts at 192.882. Its
    // box is 4.362 wide and ends 0.4 mm before the last rule at 197.644.
    d.add(field(QStringLiteral("CODIGO_UNIDADE_MEDIDA"), UnitLeft, 0, RuleBoxes[4] + RuleBoxWidth - 0.4 - UnitLeft, small));
    // Uses the full height of the band, which must be set by now, so that the rules of
    // neighbouring rows meet.
    for (double left : RuleBoxes)
        d.add(verticalRule(left + RuleBoxWidth, 0, d.height));
}

// Needs the two groups from buildBody, which it reaches by index without checking that they exist.
void StockBalanceReport::buildTotals()
{
    const double full = report_.contentWidth();
    const Style bold{6, true};
    Band& typeFooter = report_.groups[0].footer;
    typeFooter.height = 8.382;
    typeFooter.add(rule(0, 0, full));
    typeFooter.add(label(QStringLiteral("Subtotal Tipo Conservação"), 0, TotalsTop, 39.159, bold));
    // The index passed on is that of the group owning the footer. With the wrong one, the sums
    // would be tied to the breaks of another group.
    addTotals(typeFooter, TotalColumns, 0);
    typeFooter.add(rule(0, 4.234, full));

    Band& lineFooter = report_.groups[1].footer;
    lineFooter.height = 5.292;
    lineFooter.add(rule(0, 0, full));
    addTotals(lineFooter, TotalColumns, 1);

    // The totals end with the rule at 4.234; the space below takes the sub-report, which
    // buildSummary places at 8.731. The band may grow because the number of summary rows is not
    // known here.
    Band& s = report_.summary;
    s.name = QStringLiteral("ppSummaryBand1");
    s.height = 12.700;
    s.canGrow = true;
    s.add(rule(0, 0, full));
    s.add(label(QStringLiteral("TOTAL"), 0, TotalsTop, 39.159, bold));
    addTotals(s, TotalColumns, -1);
    s.add(rule(0, 4.234, full));
}

// Fills a second report with its own pipeline and groups, so index 0 in its sums means the group
// created here and not the one of the main report.
void StockBalanceReport::buildSummary()
{
    report::Report& c = *summary_;
    // Taken from the main report, whose page the constructor sets up; the summary's own page is
    // not configured there.
    const double full = report_.contentWidth();
    const Style plain{7}, bold{7, true}, italic{7, false, true};
    constexpr double Wide = 20.109;

    c.title.height = 8.467;
    c.title.add(label(QStringLiteral("Resumo"), 0, 0, 15.028, {11, true}, Align::Right));

    Group type;
    type.breakField = QStringLiteral("TIPO_CONSERVACAO");
    type.keepTogether = true;
    Band& h = type.header;
    h.height = 8.467;
    h.add(label(QStringLiteral("Tipo Conservação:"), 0, 0, 23.020, bold));
    h.add(field(QStringLiteral("DESCRICAO_TIPO_CONSERVACAO"), 23.813, 0, 113.771, italic));
    h.add(rule(0, 3.969, full));
    h.add(label(QStringLiteral("Linha"), 0, 4.763, 89.959, bold));
    h.add(label(QStringLiteral("Quantidade"), 92.870, 4.763, Wide, bold, Align::Right));
    h.add(label(QStringLiteral("Peso"), 115.888, 4.763, Wide, bold, Align::Right));
    h.add(label(QStringLiteral("Unitário"), 138.908, 4.763, Wide, bold, Align::Right));
    h.add(label(QStringLiteral("Total"), 161.661, 4.763, Wide, bold, Align::Right));
    h.add(label(QStringLiteral("%"), 184.681, 4.763, 11.641, bold, Align::Right));
    h.add(rule(0, 8.202, full));

    Band& f = type.footer;
    f.height = 6.879;
    f.add(rule(0, 0, full));
    f.add(sum(QStringLiteral("QTD_TOTAL"), 0, 92.870, TotalsTop, Wide, bold));
    f.add(sum(QStringLiteral("PESO_TOTAL"), 0, 115.888, TotalsTop, Wide, bold));
    // Read from the row and not summed, since unit values do not add up to the unit value of the
    // whole. The width is reckoned from the column's right edge: the box starts at 138.999 but
    // ends at 159.017, like the heading and the detail.
    f.add(number(QStringLiteral("VALOR_UNITARIO_TOTAL_TIPO"), 138.999, TotalsTop, 138.908 + Wide - 138.999, bold));
    f.add(sum(QStringLiteral("TOTAL"), 0, 161.661, TotalsTop, Wide, bold));
    f.add(sum(QStringLiteral("PORCENTAGEM_TIPO_CONSERVACAO"), 0, 184.681, TotalsTop, 11.641, bold));
    c.groups.push_back(std::move(type));

    Band& d = c.detail;
    d.height = 3.556;
    d.add(field(QStringLiteral("DESCRICAO_LINHA"), 0, 0.265, 89.959, plain));
    d.add(number(QStringLiteral("QTD_TOTAL"), 92.870, 0.265, Wide, plain));
    d.add(number(QStringLiteral("PESO_TOTAL"), 115.888, 0.265, Wide, plain));
    d.add(number(QStringLiteral("VALOR_UNITARIO"), 138.908, 0.265, Wide, plain));
    d.add(number(QStringLiteral("TOTAL"), 161.661, 0.265, Wide, plain));
    d.add(number(QStringLiteral("PORCENTAGEM_TIPO_CONSERVACAO"), 184.681, 0.265, 11.641, plain));

    Band& s = c.summary;
    s.height = 8.467;
    s.add(rule(0, 3.969, full));
    s.add(label(QStringLiteral("TOTAL"), 0, 4.763, 8.043, bold));
    s.add(sum(QStringLiteral("QTD_TOTAL"), -1, 92.870, 4.763, Wide, bold));
    s.add(sum(QStringLiteral("PESO_TOTAL"), -1, 115.888, 4.763, Wide, bold));
    s.add(number(QStringLiteral("VALOR_UNITARIO_TOTAL_GERAL"), 138.999, 4.763, 138.908 + Wide - 138.999, bold));
    // add() returns the stored item, so the name goes to the one in the band and not to a copy.
    s.add(sum(QStringLiteral("TOTAL"), -1, 161.661, 4.763, Wide, bold)).name = QStringLiteral("ppDBCalc5");
    Item percent = label(QStringLiteral("100,00"), 184.681, 4.763, 11.641, bold, Align::Right);
    percent.name = QStringLiteral("ppLabel11");
    // The text is chosen while printing, because it depends on the total accumulated by then.
    // Having this callback also keeps the label out of fitCaption.
    percent.onPrint = [this](Item& self) { ppLabel11Print(self); };
    s.add(percent);
    s.add(rule(0, 8.202, full));

    report_.subReport = summary_;
    report_.subReportTop = 8.731;
}

void StockBalanceReport::buildPageFooter()
{
    Band& f = report_.pageFooter;
    f.name = QStringLiteral("ppFooterBand1");
    f.height = 4.233;
    const Style style{8};
    f.add(rule(0, 0, report_.contentWidth()));
    f.add(label(QStringLiteral("TARVELON - Softwares"), 0.265, 0.529, 30.956, style)).name = QStringLiteral("ppLabel6");
    // The user's name is as long as it is: the box runs up to "Emissão".
    Item user = label(QStringLiteral("Usuário: "), 76.762, 0.529, 142.346 - 1 - 76.762, style);
    // ppReport1BeforePrint looks for this name. The box is 64.584 wide and stops 1 mm before the
    // next caption; a longer name ends in an ellipsis.
    user.name = QStringLiteral("ppNomeUsuario"); // completed before printing
    user.elide = true;
    f.add(user);
    f.add(label(QStringLiteral("Emissão"), 142.346, 0.529, 10.583, style)).name = QStringLiteral("ppLabel7");
    Item printed = textItem(Item::Kind::PrintDateTime, {}, 154.252, 0.529, 26.194, style, Align::Left);
    f.add(printed);
    f.add(label(QStringLiteral("Pagina"), 182.034, 0.529, 8.467, style)).name = QStringLiteral("ppLabel12");
    // Right-aligned on the page's right margin, with room for numbers of three digits after "Pagina".
    Item page = textItem(Item::Kind::PageNumber, {}, 191.4, 0.529, report_.contentWidth() - 191.4, style, Align::Right);
    f.add(page);
}

// Basis 2 also names the price table: table 5 called Base gives "Tabela Preço Estoque: 5 - Base".
// Any value other than 0, 1 and 2 reads as last entry.
QString StockBalanceReport::costBasisCaption(const StockBalanceHeader& header)
{
    switch (header.costBasis) {
    case 0:
        return QStringLiteral("Custo Produto");
    case 1:
        return QStringLiteral("Custo Médio Ponderado");
    case 2:
        return QStringLiteral("Tabela Preço Estoque: ") + header.priceTable + QStringLiteral(" - ") + header.priceTableName;
    default:
        return QStringLiteral("Última Entrada");
    }
}

// Takes over the picture and moves it into the item, so a single item may carry the name. Null, or
// an image without content, removes the current logo.
void StockBalanceReport::setLogo(std::unique_ptr<QImage> image)
{
    for (Item& item : report_.pageHeader.items) {
        if (item.name != QLatin1String("ppImage1"))
            continue;
        if (!image || image->isNull()) {
            item.image.reset();
        } else if (!item.image || *item.image != *image) {
            // The same picture stays the same image, which a PDF then stores once for every page.
            item.image = std::make_shared<const QImage>(std::move(*image));
        }
    }
}

void StockBalanceReport::ppReport1BeforePrint()
{
    const auto logo = std::find_if(report_.pageHeader.items.begin(), report_.pageHeader.items.end(),
                                   [](const Item& i) { return i.name == QLatin1String("ppImage1"); });
    if (!logoLoaded_ && logo != report_.pageHeader.items.end() && logo->visible) {
        // Set before the load, so that a source that throws is not asked again from here on the
        // next printing.
        logoLoaded_ = true;
        try {
            setLogo(sources_.logo());
        } catch (const std::exception&) {
            // The report prints without the logo.
        }
    }
    // Built anew from the caption for each printing; appending to the item's text would repeat the
    // name.
    const QString user = QStringLiteral("Usuário: ") + sources_.user();
    for (Item& item : report_.pageFooter.items)
        if (item.name == QLatin1String("ppNomeUsuario"))
            item.text = user;
}

void StockBalanceReport::ppHeaderBand1BeforePrint(Band& band)
{
    setLogo(sources_.logo());
    // Asks the source each time the band prints, so the values are those of that moment. Without a
    // source, a default header is used and the captions still print.
    const QStringList joined = headerValues(sources_.header ? sources_.header() : StockBalanceHeader{});
    const QLatin1String names[] = {QLatin1String("ppLabel1"), QLatin1String("ppLabel20"), QLatin1String("ppLabel27"), QLatin1String("ppLabel3"),
                                   QLatin1String("ppLabel26")};
    for (Item& item : band.items)
        for (int i = 0; i < 5; ++i)
            if (item.name == names[i])
                item.text = joined[i];
}

// The five texts in the fixed order that headerLines and the page header rely on. The separator is
// added even when a code or name is empty.
QStringList StockBalanceReport::headerValues(const StockBalanceHeader& screen)
{
    return {screen.company, screen.warehouse + QStringLiteral(" - ") + screen.warehouseName,
            screen.sifGroup + QStringLiteral(" - ") + screen.sifGroupName, screen.baseDate, costBasisCaption(screen)};
}

// The same five values as plain lines, each joined to its caption. Here the last two captions end
// in a space too; on the page, caption and value stand in separate boxes and need none.
QStringList StockBalanceReport::headerLines(const StockBalanceHeader& screen)
{
    const QStringList values = headerValues(screen);
    const QString captions[] = {QStringLiteral("Empresa: "), QStringLiteral("Almoxarifado: "), QStringLiteral("Grupo SIF: "),
                                QStringLiteral("Situação do Dia: "), QStringLiteral("Valor Unitário: ")};
    QStringList lines;
    for (int i = 0; i < 5; ++i)
        lines << captions[i] + values[i];
    return lines;
}

void StockBalanceReport::ppLabel11Print(Item& label)
{
    // The shares add up to the whole only if there is a total to share, so a zero sum prints
    // "0,00". The test is for exactly zero: a sum of 0.01 already gives "100,00".
    label.text = summary_->runningSum(QStringLiteral("TOTAL")) == 0 ? QStringLiteral("0,00") : QStringLiteral("100,00");
}

} // namespace vorta::reports
