// A report shaped like the stock balance report (page header with a logo, two group levels with
// totals, 50 000 detail rows, a summary sub-report) written to PDF, against the floor: a bare loop that
// draws the same strings at the same places with QPdfWriter.

#include "platform/report/Devices.h"
#include "platform/report/Layout.h"
#include "platform/report/PagePainter.h"
#include "platform/report/Pipeline.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <cstdio>

using namespace vorta::report;

namespace {

class Rows : public Pipeline
{
public:
    explicit Rows(std::vector<std::vector<QVariant>> rows, QStringList fields)
        : rows_(std::move(rows))
        , fields_(std::move(fields))
    {}
    void rewind() override { at_ = 0; }
    bool atEnd() const override { return at_ >= rows_.size(); }
    void advance() override { ++at_; }
    QVariant value(const QString& f) const override { return atEnd() ? QVariant() : rows_[at_][size_t(fields_.indexOf(f))]; }
    bool hasRows() override { return !rows_.empty(); }

private:
    std::vector<std::vector<QVariant>> rows_;
    QStringList fields_;
    size_t at_ = 0;
};

Item item(Item::Kind kind, const QString& fieldOrText, double left, double top, double width, double pt, Align align = Align::Left)
{
    Item i;
    i.kind = kind;
    (kind == Item::Kind::Label ? i.text : i.field) = fieldOrText;
    i.left = left;
    i.top = top;
    i.width = width;
    i.height = 3;
    i.font.pointSize = pt;
    i.align = align;
    return i;
}

const QString Money = QStringLiteral("#,0.00;-#,0.00");
const QStringList NumberFields{QStringLiteral("QTD"), QStringLiteral("PESO"), QStringLiteral("UNIT"), QStringLiteral("TOTAL"),
                               QStringLiteral("SQ"), QStringLiteral("SP"), QStringLiteral("EQ"), QStringLiteral("EP"),
                               QStringLiteral("DQ"), QStringLiteral("DP")};

void build(Report& r, Rows& rows, Rows& summaryRows, std::shared_ptr<const QImage> logo)
{
    r.pipeline = &rows;
    r.pageHeader.height = 51.594;
    Item image = item(Item::Kind::Image, {}, 0.794, 1.058, 46.567, 8);
    image.height = 14.552;
    image.image = logo;
    r.pageHeader.add(image);
    r.pageHeader.add(item(Item::Kind::Label, QStringLiteral("Saldo Estoque"), 148.167, 10.054, 47.625, 14, Align::Right)).font.bold = true;
    for (int i = 0; i < 5; ++i)
        r.pageHeader.add(item(Item::Kind::Label, QStringLiteral("Parâmetro %1: valor do parâmetro").arg(i), 2.116, 17.198 + 3.97 * i, 130, 7));
    for (int i = 0; i < 16; ++i)
        r.pageHeader.add(item(Item::Kind::Label, QStringLiteral("Coluna %1").arg(i), 12.0 * i, 47.6, 11, 6, Align::Right));
    Item rule = item(Item::Kind::Line, {}, 0, 16.14, 197.3, 6);
    r.pageHeader.add(rule);
    r.detail.height = 2.91;
    r.detail.add(item(Item::Kind::DataText, QStringLiteral("CODIGO"), 0, 0, 7.404, 6, Align::Right));
    r.detail.add(item(Item::Kind::DataText, QStringLiteral("DESCRICAO"), 8.198, 0, 58.388, 6));
    for (int i = 0; i < NumberFields.size(); ++i)
        r.detail.add(item(Item::Kind::DataText, NumberFields[i], 68.816 + 12.5 * i, 0, 12, 6, Align::Right)).format = Money;
    for (int g = 0; g < 2; ++g) {
        Group group;
        group.breakField = g == 0 ? QStringLiteral("TIPO") : QStringLiteral("LINHA");
        group.header.height = 3.9;
        group.header.add(item(Item::Kind::DataText, group.breakField, 30, 0.265, 100, 6)).font.bold = true;
        group.footer.height = g == 0 ? 8.382 : 5.292;
        for (int i = 0; i < NumberFields.size(); ++i) {
            Item c = item(Item::Kind::DataCalc, NumberFields[i], 68.816 + 12.5 * i, 0.5, 12, 6, Align::Right);
            c.resetGroup = g;
            c.format = Money;
            c.font.bold = true;
            group.footer.add(c);
        }
        r.groups.push_back(group);
    }
    r.summary.height = 12.7;
    for (int i = 0; i < NumberFields.size(); ++i)
        r.summary.add(item(Item::Kind::DataCalc, NumberFields[i], 68.816 + 12.5 * i, 0.8, 12, 6, Align::Right)).format = Money;
    r.pageFooter.height = 4.233;
    r.pageFooter.add(item(Item::Kind::Label, QStringLiteral("Rodapé do relatório"), 0.265, 0.529, 30, 8));
    r.pageFooter.add(item(Item::Kind::PrintDateTime, {}, 154.252, 0.529, 26, 8));
    r.pageFooter.add(item(Item::Kind::PageNumber, {}, 190, 0.529, 5, 8, Align::Right));

    auto sub = std::make_shared<Report>();
    sub->pipeline = &summaryRows;
    sub->title.height = 8.467;
    sub->title.add(item(Item::Kind::Label, QStringLiteral("Resumo"), 0, 0, 15, 11)).font.bold = true;
    Group g3;
    g3.breakField = QStringLiteral("TIPO");
    g3.keepTogether = true;
    g3.header.height = 8.467;
    g3.header.add(item(Item::Kind::DataText, QStringLiteral("TIPO"), 23.8, 0, 113, 7));
    g3.footer.height = 6.879;
    g3.footer.add(item(Item::Kind::DataCalc, QStringLiteral("TOTAL"), 161.661, 0.5, 20, 7, Align::Right)).format = Money;
    sub->groups.push_back(g3);
    sub->detail.height = 3.556;
    sub->detail.add(item(Item::Kind::DataText, QStringLiteral("LINHA"), 0, 0.265, 89, 7));
    sub->detail.add(item(Item::Kind::DataText, QStringLiteral("TOTAL"), 161.661, 0.265, 20, 7, Align::Right)).format = Money;
    sub->summary.height = 8.467;
    sub->summary.add(item(Item::Kind::DataCalc, QStringLiteral("TOTAL"), 161.661, 4.763, 20, 7, Align::Right)).format = Money;
    r.subReport = sub;
    r.subReportTop = 8.731;
}

struct Drawn
{
    int page;
    QRectF box;
    int flags;
    FontSpec font;
    QString text;
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QStringLiteral("pt_BR")));
    const int rowsWanted = argc > 1 ? std::atoi(argv[1]) : 50000;

    QStringList fields{QStringLiteral("TIPO"), QStringLiteral("LINHA"), QStringLiteral("CODIGO"), QStringLiteral("DESCRICAO")};
    fields << NumberFields;
    std::vector<std::vector<QVariant>> data;
    data.reserve(size_t(rowsWanted));
    for (int i = 0; i < rowsWanted; ++i) {
        std::vector<QVariant> row{QStringLiteral("Tipo %1").arg(i / 20000), QStringLiteral("Linha %1").arg(i / 700),
                                  QString::number(1000 + i), QStringLiteral("Produto de demonstração número %1 Cx 20 kg").arg(i)};
        for (int f = 0; f < NumberFields.size(); ++f)
            row.emplace_back(((i * 37 + f * 101) % 100000) / 7.0);
        data.push_back(std::move(row));
    }
    std::vector<std::vector<QVariant>> summary;
    for (int i = 0; i < 80; ++i)
        summary.push_back({QStringLiteral("Tipo %1").arg(i / 30), QStringLiteral("Linha %1").arg(i), QVariant(), QVariant(), 0, 0, 0, 1000.0 * i});
    QStringList summaryFields{QStringLiteral("TIPO"), QStringLiteral("LINHA"), QStringLiteral("CODIGO"), QStringLiteral("DESCRICAO"),
                              QStringLiteral("QTD"), QStringLiteral("PESO"), QStringLiteral("UNIT"), QStringLiteral("TOTAL")};
    QImage logoImage(240, 96, QImage::Format_RGB32);
    logoImage.fill(QColor(24, 48, 112));
    auto logo = std::make_shared<const QImage>(logoImage);

    QTemporaryDir dir;
    const QString reportPdf = dir.filePath(QStringLiteral("report.pdf"));
    const QString floorPdf = dir.filePath(QStringLiteral("floor.pdf"));

    // The report: generation, then the PDF.
    Rows rows(data, fields);
    Rows summaryRows(summary, summaryFields);
    Report report;
    build(report, rows, summaryRows, logo);
    QElapsedTimer timer;
    timer.start();
    Generator generator(report);
    double firstPageMs = -1;
    while (!generator.step(500)) {
        if (firstPageMs < 0 && generator.model().pageCount() >= 2)
            firstPageMs = timer.nsecsElapsed() / 1e6;
    }
    if (firstPageMs < 0)
        firstPageMs = timer.nsecsElapsed() / 1e6;
    const double generateMs = timer.nsecsElapsed() / 1e6;
    writePdf(generator.model(), reportPdf);
    const double reportMs = timer.nsecsElapsed() / 1e6;

    // The floor: the same strings (and the logo and rules) at the same places, drawn in a bare loop.
    std::vector<Drawn> strings;
    const PageModel& model = generator.model();
    for (int p = 0; p < model.pageCount(); ++p)
        for (const PlacedBand& b : model.pages[size_t(p)])
            for (const ResolvedItem& r : b.instance->items)
                if (!r.text.isEmpty())
                    strings.push_back({p,
                                       QRectF((model.setup.marginLeft + r.item->left) * 100, (model.setup.marginTop + b.top + r.item->top) * 100,
                                              r.item->width * 100, (r.item->height + 1) * 100),
                                       r.item->align == Align::Right ? int(Qt::AlignRight) : int(Qt::AlignLeft), r.item->font, r.text});
    timer.restart();
    {
        QPdfWriter writer(floorPdf);
        writer.setResolution(1200);
        writer.setPageSize(QPageSize(QSizeF(210, 297), QPageSize::Millimeter));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter(&writer);
        setUpPainter(painter, 1200);
        int page = 0;
        painter.drawImage(QRectF(714, 741, 4657, 1455), *logo);
        for (const Drawn& d : strings) {
            while (d.page > page) {
                writer.newPage();
                ++page;
                painter.drawImage(QRectF(714, 741, 4657, 1455), *logo);
            }
            painter.setFont(reportFont(d.font));
            painter.drawText(d.box, d.flags, d.text);
        }
    }
    const double floorMs = timer.nsecsElapsed() / 1e6;

    const double reportSize = double(QFileInfo(reportPdf).size());
    const double floorSize = double(QFileInfo(floorPdf).size());
    QFile f(reportPdf);
    f.open(QIODevice::ReadOnly);
    const int images = int(f.readAll().count("/Subtype /Image"));
    std::printf("rows: %d, pages: %d, strings: %zu\n", rowsWanted, model.pageCount(), strings.size());
    std::printf("report: %.0f ms (generation %.0f ms, PDF %.0f ms), %.0f KB, images stored: %d\n", reportMs, generateMs,
                reportMs - generateMs, reportSize / 1024, images);
    std::printf("floor (bare QPdfWriter loop): %.0f ms, %.0f KB\n", floorMs, floorSize / 1024);
    std::printf("report_pdf ratio=%.2f size_ratio=%.2f first_page_ms=%.1f target=1.5\n", reportMs / floorMs, reportSize / floorSize,
                firstPageMs);
    return 0;
}
