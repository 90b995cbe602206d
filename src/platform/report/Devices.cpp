#include "Devices.h"

#include "PagePainter.h"
#include "platform/base/Exception.h"

#include <QFontInfo>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QStandardPaths>

namespace vorta::report {

QString defaultPdfFileName()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/Report.pdf");
}

bool arialIsMetricCompatible()
{
    const QFontInfo info{QFont(QStringLiteral("Arial"))};
    return info.family() == QLatin1String("Arial") || info.family().startsWith(QLatin1String("Liberation Sans"));
}

void writePdf(const PageModel& model, const QString& fileName)
{
    QPdfWriter writer(fileName);
    writer.setTitle(model.setup.documentName);
    writer.setCreator(QStringLiteral("Vorta"));
    writer.setResolution(1200);
    writer.setPageSize(QPageSize(model.setup.paper, QPageSize::Millimeter));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter;
    if (!painter.begin(&writer))
        throw Exception(QStringLiteral("Não foi possível gravar o arquivo %1.").arg(fileName));
    setUpPainter(painter, writer.resolution());
    for (int i = 0; i < model.pageCount(); ++i) {
        if (i > 0)
            writer.newPage();
        paintPage(model, i, painter);
    }
    painter.end();
}

bool printWithDialog(const PageModel& model, const Report& report, QWidget* parent)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(model.setup.documentName);
    printer.setPageSize(QPageSize(model.setup.paper, QPageSize::Millimeter));
    printer.setFullPage(true);
    printer.setFromTo(1, model.pageCount());
    QPrintDialog dialog(&printer, parent);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, report.allowPrintToFile);
    dialog.setMinMax(1, model.pageCount());
    if (dialog.exec() != QDialog::Accepted)
        return false;
    if (printer.outputFormat() == QPrinter::PdfFormat && printer.outputFileName().isEmpty())
        printer.setOutputFileName(report.defaultPrintFileName.isEmpty() ? defaultPdfFileName() : report.defaultPrintFileName);
    int from = printer.fromPage() > 0 ? printer.fromPage() : 1;
    int to = printer.toPage() > 0 ? printer.toPage() : model.pageCount();
    to = std::min(to, model.pageCount());
    QPainter painter;
    if (!painter.begin(&printer))
        throw Exception(QStringLiteral("Não foi possível imprimir em %1.").arg(printer.printerName()));
    setUpPainter(painter, printer.resolution());
    for (int page = from; page <= to; ++page) {
        if (page > from)
            printer.newPage();
        paintPage(model, page - 1, painter);
    }
    painter.end();
    return true;
}

void print(Report& report, QWidget* parent)
{
    Generator generator(report);
    generator.runToEnd();
    switch (report.deviceType) {
    case DeviceType::PdfFile:
        writePdf(generator.model(), report.pdfFileName);
        break;
    case DeviceType::Printer:
        printWithDialog(generator.model(), report, parent);
        break;
    case DeviceType::Screen:
        throw Exception(QStringLiteral("A report for the screen is shown by the preview window."));
    }
}

} // namespace vorta::report
