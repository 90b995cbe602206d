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

namespace {

// Pages painted one after the other into a PDF file written beside its target.
class PdfPages
{
public:
    PdfPages(const QString& fileName, const PageSetup& setup)
        : file_(fileName)
    {
        writer_.emplace(&file_.device());
        writer_->setTitle(setup.documentName);
        writer_->setCreator(QStringLiteral("Vorta"));
        writer_->setResolution(1200);
        writer_->setPageSize(QPageSize(setup.paper, QPageSize::Millimeter));
        writer_->setPageMargins(QMarginsF(0, 0, 0, 0));
        if (!painter_.begin(&*writer_)) {
            writer_.reset();
            file_.abandon(QStringLiteral("o gerador de PDF não pôde começar"));
        }
        setUpPainter(painter_, writer_->resolution());
    }

    void paint(const PageModel& model, int index)
    {
        if (pages_++ > 0 && !writer_->newPage())
            stop(file_.incompleteReason());
        paintPage(model, index, painter_);
    }

    void commit()
    {
        const bool ended = painter_.end();
        writer_.reset(); // lets go of the file's device
        if (!ended)
            file_.abandon(file_.incompleteReason());
        file_.commit();
    }

private:
    [[noreturn]] void stop(const QString& reason)
    {
        painter_.end();
        writer_.reset();
        file_.abandon(reason);
    }

    AtomicFile file_;
    std::optional<QPdfWriter> writer_;
    QPainter painter_;
    int pages_ = 0;
};

} // namespace

void writePdf(const PageModel& model, const QString& fileName)
{
    PdfPages out(fileName, model.setup);
    for (int i = 0; i < model.pageCount(); ++i)
        out.paint(model, i);
    out.commit();
}

void writePdf(Report& report, const QString& fileName)
{
    Generator generator(report);
    PdfPages out(fileName, report.page);
    int painted = 0;
    for (bool done = false; !done;) {
        done = generator.step(200);
        // Every page but the one being filled is finished: painted, then let go.
        const int finished = done ? generator.model().pageCount() : generator.model().pageCount() - 1;
        for (; painted < finished; ++painted) {
            out.paint(generator.model(), painted);
            generator.releasePage(painted);
        }
    }
    out.commit();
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
    switch (report.deviceType) {
    case DeviceType::PdfFile:
        writePdf(report, report.pdfFileName);
        break;
    case DeviceType::Printer: {
        Generator generator(report);
        generator.runToEnd();
        printWithDialog(generator.model(), report, parent);
        break;
    }
    case DeviceType::Screen:
        throw Exception(QStringLiteral("A report for the screen is shown by the preview window."));
    }
}

} // namespace vorta::report
