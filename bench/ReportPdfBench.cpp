// The stock balance report (its real layout: page header with logo and headings, two group levels with
// totals, the grand total and the summary inline) over 50 000 detail rows, written to a PDF file,
// against the floor: a bare loop that draws the same strings, rules, boxes and logo at the same places
// with QPdfWriter, with the engine's text flags, setting a font or pen only when it changes.
// Both run in one process, warmed, interleaved, at least 7 rounds; the ratio is of the medians.

#include "platform/report/Devices.h"
#include "platform/report/Layout.h"
#include "platform/report/PagePainter.h"
#include "platform/report/Pipeline.h"
#include "reports/StockBalanceReport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <cstdio>

using namespace vorta::report;
using vorta::reports::StockBalanceHeader;
using vorta::reports::StockBalanceReport;
using vorta::reports::StockBalanceSources;

namespace {

// Rows in memory, fields by name as a query's are.
class Rows : public Pipeline
{
public:
    Rows(QStringList fields, std::vector<std::vector<QVariant>> rows)
        : rows_(std::move(rows))
    {
        for (int i = 0; i < fields.size(); ++i)
            columns_.insert(fields[i], i);
    }
    void rewind() override { at_ = 0; }
    bool atEnd() const override { return at_ >= rows_.size(); }
    void advance() override { ++at_; }
    QVariant value(const QString& f) const override
    {
        const auto it = columns_.constFind(f);
        return atEnd() || it == columns_.constEnd() ? QVariant() : rows_[at_][size_t(it.value())];
    }
    bool hasRows() override { return !rows_.empty(); }
    int columnOf(const QString& f) const override { return columns_.value(f, -1); }
    QVariant valueAt(int column) const override { return atEnd() ? QVariant() : rows_[at_][size_t(column)]; }

private:
    std::vector<std::vector<QVariant>> rows_;
    QHash<QString, int> columns_;
    size_t at_ = 0;
};

const QStringList DetailFields{
    "TIPO_CONSERVACAO",      "DESCRICAO_TIPO_CONSERVACAO", "LINHA_PRODUTO",         "DESCRICAO_LINHA",          "CODIGO_PRODUTO",
    "DESCRICAO_PRODUTO",     "CODIGO_UNIDADE_MEDIDA",      "QUANTIDADE_SALDO_ESTOQUE", "PESO_SALDO_ESTOQUE",    "VALOR_UNITARIO",
    "VALOR_TOTAL",           "QTDE_SAIDA_PROCESSO",        "PESO_SAIDA_PROCESSO",   "QTDE_ENTRADA_PROCESSO",    "PESO_ENTRADA_PROCESSO",
    "QUANTIDADE_TOTAL_ESTOQUE", "PESO_TOTAL_ESTOQUE",
};

const QStringList SummaryFields{"TIPO_CONSERVACAO", "DESCRICAO_TIPO_CONSERVACAO", "DESCRICAO_LINHA", "QTD_TOTAL", "PESO_TOTAL",
                                "VALOR_UNITARIO", "TOTAL", "PORCENTAGEM_TIPO_CONSERVACAO", "VALOR_UNITARIO_TOTAL_TIPO",
                                "VALOR_UNITARIO_TOTAL_GERAL"};

std::vector<std::vector<QVariant>> detailRows(int count)
{
    static const char* const types[] = {"CONGELADO", "RESFRIADO", "SALGADO"};
    std::vector<std::vector<QVariant>> out;
    out.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        const int type = i * 3 / count;
        const int line = i / 700;
        const double qty = double((i * 37) % 5000) - 200;
        const double weight = qty * 12.345;
        const double unit = 10 + (i % 300) / 7.0;
        const bool inProcess = i % 5 == 0;
        out.push_back({double(type + 1), QString::fromLatin1(types[type]), QString::number(line), QStringLiteral("LINHA DE PRODUTOS %1").arg(line),
                       QString::number(10000 + i), QStringLiteral("PRODUTO DE DEMONSTRAÇÃO %1 CX 20 KG").arg(i), QStringLiteral("KG"), qty, weight,
                       unit, weight * unit, inProcess ? 3.0 : 0.0, inProcess ? 37.5 : 0.0, i % 7 == 0 ? 2.0 : 0.0, i % 7 == 0 ? 25.0 : 0.0,
                       qty - (inProcess ? 3 : 0), weight - (inProcess ? 37.5 : 0)});
    }
    return out;
}

std::vector<std::vector<QVariant>> summaryRows(int lines)
{
    std::vector<std::vector<QVariant>> out;
    for (int l = 0; l < lines; ++l) {
        const int type = l * 3 / lines;
        out.push_back({double(type + 1), QStringLiteral("TIPO %1").arg(type), QStringLiteral("LINHA DE PRODUTOS %1").arg(l), 1000.0 + l,
                       12345.0 + l, 21.5, (12345.0 + l) * 21.5, 100.0 * 3 / lines, 21.5, 21.5});
    }
    return out;
}

// What the floor draws: the engine's output as plain drawing commands.
struct Command
{
    enum Kind { Text, Line, Box, Picture } kind = Text;
    QRectF box;          // text, box, picture
    QPointF from, to;    // line
    double penWidth = 0; // line
    int flags = 0;
    int font = 0; // in the list of fonts
    QString text;
    QColor fill;
};

int flagsOf(const Item& item)
{
    const int h = item.align == Align::Right ? Qt::AlignRight : item.align == Align::Center ? Qt::AlignHCenter : Qt::AlignLeft;
    return h | Qt::AlignTop | (item.wordWrap ? Qt::TextWordWrap : Qt::TextSingleLine);
}

std::vector<std::vector<Command>> commandsOf(const PageModel& model, std::vector<QFont>& fonts)
{
    constexpr double U = UnitsPerMm;
    constexpr double UnitsPerPoint = 2540.0 / 72.0;
    const QString printed = model.printedAt.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    std::vector<std::vector<Command>> pages(size_t(model.pageCount()));
    for (int p = 0; p < model.pageCount(); ++p)
        for (const PlacedBand& band : model.pages[size_t(p)])
            for (const ResolvedItem& r : band.instance->items) {
                const Item& i = *r.item;
                if (!r.visible)
                    continue;
                const double x = model.setup.marginLeft + i.left, y = model.setup.marginTop + band.top + i.top;
                switch (i.kind) {
                case Item::Kind::Line: {
                    Command c;
                    c.kind = Command::Line;
                    c.from = QPointF(x * U, y * U);
                    c.to = QPointF((x + std::max(i.width, 0.0)) * U, (y + (i.width > 0 ? 0 : i.height)) * U);
                    c.penWidth = i.penWidthPt * UnitsPerPoint;
                    pages[size_t(p)].push_back(std::move(c));
                    break;
                }
                case Item::Kind::Rect: {
                    Command c;
                    c.kind = Command::Box;
                    c.box = QRectF(x * U, y * U, i.width * U, i.height * U);
                    c.fill = i.fill;
                    pages[size_t(p)].push_back(std::move(c));
                    break;
                }
                case Item::Kind::Image:
                    if (i.image) {
                        Command c;
                        c.kind = Command::Picture;
                        c.box = QRectF(x * U, y * U, i.width * U, i.height * U);
                        pages[size_t(p)].push_back(std::move(c));
                    }
                    break;
                default: {
                    const QString text = i.kind == Item::Kind::PageNumber ? QString::number(p + 1)
                                         : i.kind == Item::Kind::PrintDateTime ? printed
                                                                               : r.text;
                    if (text.isEmpty())
                        break;
                    QFont font = reportFont(i.font);
                    if (r.fontScale < 1)
                        font.setPixelSize(std::max(1, int(font.pixelSize() * r.fontScale)));
                    Command c;
                    c.box = QRectF(x * U, y * U, i.width * U, (std::max(r.height, i.height) + 1 / U) * U);
                    c.flags = flagsOf(i);
                    const auto known = std::find(fonts.begin(), fonts.end(), font);
                    c.font = int(known - fonts.begin());
                    if (known == fonts.end())
                        fonts.push_back(font);
                    c.text = text;
                    pages[size_t(p)].push_back(std::move(c));
                }
                }
            }
    return pages;
}

void drawFloor(const std::vector<std::vector<Command>>& pages, const std::vector<QFont>& fonts, const QImage& logo, const QString& file)
{
    QPdfWriter writer(file);
    writer.setResolution(1200);
    writer.setPageSize(QPageSize(QSizeF(210, 297), QPageSize::Millimeter));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    setUpPainter(painter, 1200);
    int font = -1;
    double penWidth = -1;
    for (size_t p = 0; p < pages.size(); ++p) {
        if (p > 0)
            writer.newPage();
        for (const Command& c : pages[p]) {
            switch (c.kind) {
            case Command::Text:
                if (penWidth != 0) {
                    painter.setPen(Qt::black);
                    penWidth = 0;
                }
                if (font != c.font) {
                    painter.setFont(fonts[size_t(c.font)]);
                    font = c.font;
                }
                painter.drawText(c.box, c.flags, c.text);
                break;
            case Command::Line:
                if (penWidth != c.penWidth) {
                    QPen pen(Qt::black);
                    pen.setWidthF(c.penWidth);
                    painter.setPen(pen);
                    penWidth = c.penWidth;
                }
                painter.drawLine(c.from, c.to);
                break;
            case Command::Box:
                painter.setPen(Qt::NoPen);
                penWidth = -1;
                painter.fillRect(c.box, c.fill);
                break;
            case Command::Picture:
                painter.drawImage(c.box, logo);
                break;
            }
        }
    }
}

// Both the time on the clock and the time the (single) working thread had the processor: on a machine
// shared with other work the second is the stable measure, and the ratio uses it.
struct Times
{
    double wallMs, cpuMs;
};

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

template<class Work>
Times timed(Work&& work)
{
    QElapsedTimer wall;
    const double cpu = threadCpuMs();
    wall.start();
    work();
    return {double(wall.nsecsElapsed()) / 1e6, threadCpuMs() - cpu};
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QStringLiteral("pt_BR")));
    const int rowsWanted = argc > 1 ? std::atoi(argv[1]) : 50000;
    const int rounds = std::max(7, argc > 2 ? std::atoi(argv[2]) : 7);

    Rows rows(DetailFields, detailRows(rowsWanted));
    Rows summary(SummaryFields, summaryRows(std::max(3, rowsWanted / 700)));
    QImage logo(240, 96, QImage::Format_RGB32);
    logo.fill(QColor(24, 48, 112));
    StockBalanceSources sources;
    sources.header = [] {
        StockBalanceHeader h;
        h.company = QStringLiteral("FRIGORÍFICO DE DEMONSTRAÇÃO LTDA (1)");
        h.warehouse = QStringLiteral("1");
        h.warehouseName = QStringLiteral("CÂMARA FRIA 1");
        h.sifGroup = QStringLiteral("0");
        h.sifGroupName = QStringLiteral("<Todos>");
        h.baseDate = QStringLiteral("30/06/2026");
        h.costBasis = 1;
        return h;
    };
    sources.logo = [&logo] { return std::make_unique<QImage>(logo); };
    sources.user = [] { return QStringLiteral("VORTA$ADMIN"); };
    StockBalanceReport report(rows, summary, sources);

    QTemporaryDir dir;
    const QString reportPdf = dir.filePath(QStringLiteral("report.pdf"));
    const QString floorPdf = dir.filePath(QStringLiteral("floor.pdf"));

    // The report's model once, for the floor's drawing list and the memory per row.
    struct mallinfo2 before = mallinfo2();
    auto generator = std::make_unique<Generator>(report.ppReport1());
    generator->runToEnd();
    struct mallinfo2 after = mallinfo2();
    const double bytesPerRow = double(after.uordblks - before.uordblks) / rowsWanted;
    const int pages = generator->model().pageCount();
    std::vector<QFont> fonts;
    const auto commands = commandsOf(generator->model(), fonts);
    size_t strings = 0;
    for (const auto& page : commands)
        strings += size_t(std::count_if(page.begin(), page.end(), [](const Command& c) { return c.kind == Command::Text; }));
    generator.reset();

    // The report generated and written page by page, as a print to a file does.
    auto runReport = [&] { return timed([&] { writePdf(report.ppReport1(), reportPdf); }); };
    auto runFloor = [&] { return timed([&] { drawFloor(commands, fonts, logo, floorPdf); }); };
    runReport(); // warm-up: fonts, glyph caches, the allocator
    runFloor();
    std::vector<double> reportWall, floorWall, reportCpu, floorCpu;
    for (int r = 0; r < rounds; ++r) {
        Times rt{}, ft{};
        if (r % 2 == 0) {
            rt = runReport();
            ft = runFloor();
        } else {
            ft = runFloor();
            rt = runReport();
        }
        reportWall.push_back(rt.wallMs);
        reportCpu.push_back(rt.cpuMs);
        floorWall.push_back(ft.wallMs);
        floorCpu.push_back(ft.cpuMs);
        std::printf("round %d: report %.0f ms (cpu %.0f), floor %.0f ms (cpu %.0f)\n", r + 1, rt.wallMs, rt.cpuMs, ft.wallMs, ft.cpuMs);
    }
    auto minOf = [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); };

    const double reportSize = double(QFileInfo(reportPdf).size());
    const double floorSize = double(QFileInfo(floorPdf).size());
    QFile f(reportPdf);
    f.open(QIODevice::ReadOnly);
    const qsizetype images = f.readAll().count("/Subtype /Image");
    std::printf("rows: %d, pages: %d, strings: %zu, images stored: %lld\n", rowsWanted, pages, strings, static_cast<long long>(images));
    std::printf("report: cpu median %.0f ms, min %.0f ms; wall median %.0f ms, min %.0f ms; %.0f KB\n", median(reportCpu), minOf(reportCpu),
                median(reportWall), minOf(reportWall), reportSize / 1024);
    std::printf("floor:  cpu median %.0f ms, min %.0f ms; wall median %.0f ms, min %.0f ms; %.0f KB\n", median(floorCpu), minOf(floorCpu),
                median(floorWall), minOf(floorWall), floorSize / 1024);
    std::printf("wall-clock ratio of medians: %.2f\n", median(reportWall) / median(floorWall));
    std::printf("report model: %.0f bytes per detail row\n", bytesPerRow);
    std::printf("report_pdf ratio=%.2f size_ratio=%.2f bytes_per_row=%.0f rounds=%d target=1.15\n", median(reportCpu) / median(floorCpu),
                reportSize / floorSize, bytesPerRow, rounds);
    return 0;
}
