// The stock balance report (its real layout: page header with logo and headings, two group levels with
// totals, the grand total and the summary inline) over 50 000 detail rows, written to a PDF file,
// against the floor: a bare loop that draws the same strings, rules, boxes and logo at the same places
// with QPdfWriter, with the engine's text flags, setting a font or pen only when it changes.
// Both run in one process, warmed, interleaved, at least 7 rounds; the ratio is of the medians.
//
// Usage: bench_report_pdf [rows] [rounds]

#include "StockBench.h"
#include "platform/report/Devices.h"
#include "platform/report/Layout.h"
#include "platform/report/PagePainter.h"
#include "platform/report/Pipeline.h"
#include "reports/StockBalanceReport.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>

#include <malloc.h>

#include <algorithm>
#include <cstdio>

using namespace vorta::report;
using vorta::reports::StockBalanceHeader;
using vorta::reports::StockBalanceReport;
using vorta::reports::StockBalanceSources;
using namespace vorta::bench;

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

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QStringLiteral("pt_BR")));
    const int rowsWanted = argc > 1 ? std::atoi(argv[1]) : 50000;
    const int rounds = std::max(7, argc > 2 ? std::atoi(argv[2]) : 7);
    if (rowsWanted < 1) {
        std::fprintf(stderr, "usage: bench_report_pdf [rows] [rounds]\n");
        return 2;
    }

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

    // The report's model, for the floor's drawing list and the memory per row: measured on a second run,
    // so that the fonts and caches set up once are not counted, with the blocks taken straight from the
    // system.
    Generator(report.ppReport1()).runToEnd();
    struct mallinfo2 before = mallinfo2();
    auto generator = std::make_unique<Generator>(report.ppReport1());
    generator->runToEnd();
    struct mallinfo2 after = mallinfo2();
    const double bytesPerRow =
        (double(after.uordblks + after.hblkhd) - double(before.uordblks + before.hblkhd)) / rowsWanted;
    const int pages = generator->model().pageCount();
    const DrawList commands = drawListOf(generator->model());
    const size_t strings = commands.strings;
    generator.reset();

    // The report generated and written page by page, as a print to a file does.
    auto runReport = [&] { return timed([&] { writePdf(report.ppReport1(), reportPdf); }); };
    auto runFloor = [&] { return timed([&] { drawFloor(commands, logo, floorPdf); }); };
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

    const double reportSize = double(QFileInfo(reportPdf).size());
    const double floorSize = double(QFileInfo(floorPdf).size());
    QFile f(reportPdf);
    f.open(QIODevice::ReadOnly);
    const qsizetype images = f.readAll().count("/Subtype /Image");
    std::printf("rows: %d, pages: %d, strings: %zu, images stored: %lld\n", rowsWanted, pages, strings, static_cast<long long>(images));
    std::printf("report: cpu median %.0f ms, min %.0f ms; wall median %.0f ms, min %.0f ms; %.0f KB\n", median(reportCpu), minimum(reportCpu),
                median(reportWall), minimum(reportWall), reportSize / 1024);
    std::printf("floor:  cpu median %.0f ms, min %.0f ms; wall median %.0f ms, min %.0f ms; %.0f KB\n", median(floorCpu), minimum(floorCpu),
                median(floorWall), minimum(floorWall), floorSize / 1024);
    std::printf("wall-clock ratio of medians: %.2f\n", median(reportWall) / median(floorWall));
    std::printf("report model: %.0f bytes per detail row\n", bytesPerRow);
    std::printf("report_pdf ratio=%.2f size_ratio=%.2f bytes_per_row=%.0f rounds=%d target=1.15\n", median(reportCpu) / median(floorCpu),
                reportSize / floorSize, bytesPerRow, rounds);
    return 0;
}
