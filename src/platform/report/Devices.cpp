#include "Devices.h"

#include "PagePainter.h"
#include "platform/base/AtomicFile.h"
#include "platform/base/Exception.h"

#include <QFile>
#include <QFontInfo>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QStandardPaths>

#include <optional>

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

namespace {

// A PDF ends with its trailer; a writer that does not report its own errors leaves it out when the disk
// fills up.
bool endsLikePdf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() < 32)
        return false;
    file.seek(std::max<qint64>(0, file.size() - 1024));
    return file.read(1024).contains("%%EOF");
}

} // namespace

void writePdf(const PageModel& model, const QString& fileName)
{
    AtomicFile file(fileName);
    QString failure;
    {
        QPdfWriter writer(&file.device());
        writer.setTitle(model.setup.documentName);
        writer.setCreator(QStringLiteral("Vorta"));
        writer.setResolution(1200);
        writer.setPageSize(QPageSize(model.setup.paper, QPageSize::Millimeter));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter;
        if (painter.begin(&writer)) {
            setUpPainter(painter, writer.resolution());
            for (int i = 0; i < model.pageCount() && failure.isEmpty(); ++i) {
                if (i > 0 && !writer.newPage())
                    failure = file.incompleteReason();
                else
                    paintPage(model, i, painter);
            }
            if (!painter.end() && failure.isEmpty())
                failure = file.incompleteReason();
        } else {
            failure = QStringLiteral("o gerador de PDF não pôde começar");
        }
    } // the writer lets go of the file's device here
    if (!failure.isEmpty())
        file.abandon(failure);
    file.commit();
}

void printPages(const PageModel& model, QPrinter& printer, int from, int to)
{
    std::optional<AtomicFile> file;
    // The printer is given back its file name once the painter below has finished with it.
    struct NameBack
    {
        QPrinter& printer;
        QString name;
        ~NameBack()
        {
            if (!name.isEmpty())
                printer.setOutputFileName(name);
        }
    } nameBack{printer, {}};
    if (printer.outputFormat() == QPrinter::PdfFormat) {
        file.emplace(printer.outputFileName());
        printer.setOutputFileName(file->temporaryPath());
        nameBack.name = file->target();
    }
    QPainter painter;
    if (!painter.begin(&printer)) {
        if (file)
            file->abandon(QStringLiteral("o gerador de PDF não pôde começar"));
        throw Exception(QStringLiteral("Não foi possível imprimir em %1.").arg(printer.printerName()));
    }
    setUpPainter(painter, printer.resolution());
    for (int page = from; page <= to; ++page) {
        if (page > from && !printer.newPage()) {
            painter.end();
            if (file)
                file->abandon(file->incompleteReason());
            throw Exception(QStringLiteral("A impressão em %1 foi interrompida.").arg(printer.printerName()));
        }
        paintPage(model, page - 1, painter);
    }
    const bool ended = painter.end();
    if (file) {
        if (!ended || !endsLikePdf(file->temporaryPath()))
            file->abandon(file->incompleteReason());
        file->commit();
    } else if (!ended) {
        throw Exception(QStringLiteral("A impressão em %1 não foi concluída.").arg(printer.printerName()));
    }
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
    const int from = printer.fromPage() > 0 ? printer.fromPage() : 1;
    const int to = std::min(printer.toPage() > 0 ? printer.toPage() : model.pageCount(), model.pageCount());
    printPages(model, printer, from, to);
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
