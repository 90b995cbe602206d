/*
 * Builds the layout of the printed inconsistency list in code, with positions in millimetres. The
 * small makers text, label, field and rule return ready items, and three builders place them on
 * the page header, detail and page footer bands. Paper and margins are set before the bands, whose
 * builders ask contentWidth() for the width of their rules. Values known only at run time are left
 * as named labels, which a caller finds with itemNamed and fills in.
 */
#include "InconsistencyReport.h"

namespace vorta::errors {

using report::Align;
using report::Band;
using report::Item;

namespace {

// One line of Arial with its leading, by point size.
double lineHeight(double pointSize)
{
    // Sizes up to 8 and up to 9 points have fixed heights; larger ones take 0.42 per point, so 14
    // points give 5.88.
    return pointSize <= 8 ? 3.44 : pointSize <= 9 ? 3.969 : pointSize * 0.42;
}

// The common base of label and field: it sets place, font size and the height that goes with it,
// and leaves the content to them.
Item text(Item::Kind kind, double left, double top, double width, double pointSize, Align align = Align::Left)
{
    Item i;
    i.kind = kind;
    i.left = left;
    i.top = top;
    i.width = width;
    i.height = lineHeight(pointSize);
    i.font.pointSize = pointSize;
    i.align = align;
    return i;
}

Item label(const QString& caption, double left, double top, double width, double pointSize,
           Align align = Align::Left)
{
    Item i = text(Item::Kind::Label, left, top, width, pointSize, align);
    i.text = caption;
    return i;
}

// Fields start at the top of the band in 8 points, so a row's columns share one line.
Item field(const QString& name, double left, double width, Align align = Align::Left)
{
    Item i = text(Item::Kind::DataText, left, 0, width, 8, align);
    i.field = name;
    return i;
}

// Only top and width are set; the left edge stays at the item's default.
Item rule(double top, double width)
{
    Item i;
    i.kind = Item::Kind::Line;
    i.top = top;
    i.width = width;
    return i;
}

void buildPageHeader(report::Report& r)
{
    Band& h = r.pageHeader;
    h.name = QStringLiteral("ppHeaderBand1");
    h.height = 38.1;
    const double full = r.contentWidth();

    Item title = label(QStringLiteral("Relação Inconsistências Contabilização"), 99.748, 11.377, 97.102, 14,
                       Align::Right);
    title.font.bold = true;
    // Replaces the 5.88 that lineHeight gives for 14 points.
    title.height = 5.556;
    h.add(title);
    h.add(rule(18.256, full));

    Item empresa = label(QStringLiteral("Empresa:"), 0.794, 20.638, 14.5, 9);
    empresa.font.italic = true;
    h.add(empresa);
    // The dash stands until a caller sets the company's name; elide is set because that name can
    // be longer than the 113.242 given to it.
    Item empresaValor = label(QStringLiteral("-"), 15.61, 20.638, 113.242, 9);
    empresaValor.name = QStringLiteral("pplbEmpresa");
    empresaValor.elide = true;
    h.add(empresaValor);
    Item periodo = label(QStringLiteral("Período:"), 2.117, 25.4, 13.2, 9);
    periodo.font.italic = true;
    h.add(periodo);
    Item periodoValor = label(QStringLiteral("-"), 15.61, 25.4, 67.733, 9);
    periodoValor.name = QStringLiteral("pplbPeriodo");
    h.add(periodoValor);

    h.add(rule(32.808, full));
    // The headings sit between the rules at 32.808 and 37.306: with a height of 3.44 they end at
    // 36.778.
    constexpr double Headings = 33.338;
    h.add(label(QStringLiteral("Empresa"), 0.794, Headings, 12, 8));
    h.add(label(QStringLiteral("Data"), 13.229, Headings, 16.933, 8));
    // Starts further right than its column, whose box runs from 30.956 to 48.419 and is
    // right-aligned, so the heading stands over the end of the keys.
    h.add(label(QStringLiteral("Chave"), 40.217, Headings, 9, 8));
    h.add(label(QStringLiteral("Espécie"), 49.477, Headings, 35.983, 8));
    h.add(label(QStringLiteral("Documento"), 86.519, Headings, 20.638, 8));
    h.add(label(QStringLiteral("Descrição"), 107.95, Headings, 85.461, 8));
    h.add(rule(37.306, full));
}

void buildDetail(report::Report& r)
{
    Band& d = r.detail;
    d.name = QStringLiteral("ppDetailBand1");
    d.height = 3.704;
    // 3.704 is the height of a one-line row; growth is needed for the wrapped description below.
    d.canGrow = true;
    // Codes and dates must print whole: wider than their box, they print smaller.
    Item empresa = field(QStringLiteral("CODIGO_EMPRESA"), 0.529, 11.113, Align::Right);
    empresa.shrinkToFit = true;
    d.add(empresa);
    Item data = field(QStringLiteral("DATA"), 13.229, 16.933);
    data.shrinkToFit = true;
    d.add(data);
    Item chave = field(QStringLiteral("CHAVE"), 30.956, 17.463, Align::Right);
    chave.shrinkToFit = true;
    d.add(chave);
    Item especie = field(QStringLiteral("ESPECIE"), 49.213, 35.983);
    // Unlike the codes and dates, this text may be cut short, so it keeps its size.
    especie.elide = true;
    d.add(especie);
    Item documento = field(QStringLiteral("DOCUMENTO"), 86.519, 20.638);
    documento.shrinkToFit = true;
    d.add(documento);
    // The whole description, not the grid's first 250 characters: it wraps at word boundaries, keeps its
    // empty lines and makes the row as tall as it needs.
    Item descricao = field(QStringLiteral("DESCRICAO_ERRO"), 107.95, 85.461);
    // Named so that itemNamed can find it in the detail band.
    descricao.name = QStringLiteral("ppDBMemo1");
    descricao.wordWrap = true;
    d.add(descricao);
}

void buildPageFooter(report::Report& r)
{
    Band& f = r.pageFooter;
    f.name = QStringLiteral("ppFooterBand1");
    f.height = 5.027;
    const double full = r.contentWidth();
    f.add(rule(0, full));
    constexpr double Top = 0.794;
    f.add(label(QStringLiteral("Vorta - Sistemas Corporativos - RB"), 0, Top, 60, 9));
    f.add(label(QStringLiteral("Emissão:"), 138.377, Top, 14.5, 9));
    // Empty until the print date is filled in through its name.
    Item data = label({}, 153.723, Top, 24, 9);
    data.name = QStringLiteral("ppDataImpressao");
    f.add(data);
    f.add(label(QStringLiteral("Pag.:"), 178.859, Top, 8.5, 9));
    // Right-aligned on the right margin, with room for several digits after "Pag.:".
    constexpr double PageLeft = 187.5;
    // The width is what remains up to the content's right edge, so the number stays on the margin
    // if the paper changes.
    f.add(text(Item::Kind::PageNumber, PageLeft, Top, full - PageLeft, 9, Align::Right));
}

} // namespace

void buildInconsistencyReport(report::Report& r)
{
    // A4 with side margins of 6.35 leaves 210.079 - 12.7 = 197.379; the columns' fixed positions
    // are measured for that width, the last one ending at 193.411.
    r.page.paper = QSizeF(210.079, 296.863);
    r.page.marginTop = 6.35;
    r.page.marginLeft = 6.35;
    r.page.marginRight = 6.35;
    r.page.marginBottom = 19.05;
    r.page.documentName = QStringLiteral("Relatorio");
    r.deviceType = report::DeviceType::Printer;
    r.allowPrintToFile = true;
    buildPageHeader(r);
    buildDetail(r);
    buildPageFooter(r);
}

// Returns the first match as a pointer to the band's own item, not a copy, so setting its text
// changes the report itself.
report::Item* itemNamed(report::Band& band, const QString& name)
{
    for (Item& item : band.items)
        if (item.name == name)
            return &item;
    return nullptr;
}

} // namespace vorta::errors
