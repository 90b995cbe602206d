/*
 * Paints report pages into a PDF file or onto a printer, either from a finished model or straight
 * from the generator as pages are made. Both routes go through a page sink that paints page after
 * page with one painter and has to be told to finish: PdfPages by commit(), PrinterPages by
 * finish(). A sink destroyed before that has committed no file. Files are written through
 * AtomicFile, and the painter must have ended before the file is committed or abandoned.
 */
#include "Devices.h"

#include "PagePainter.h"
#include "platform/base/AtomicFile.h"
#include "platform/base/Exception.h"
#include "platform/widgets/PrinterDialog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QStandardPaths>

#include <limits>
#include <memory>
#include <optional>
#include <utility>

namespace vorta::report {

QString defaultPdfFileName()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/Report.pdf");
}

QString printFileName(const QString& chosen, const QString& documentName)
{
    if (!chosen.endsWith(u'/') && !QFileInfo(chosen).isDir())
        return chosen;
    // The document name as a file name: no folder separator or control character in it.
    QString name = documentName.trimmed().left(200);
    // The name was cut to 200 characters before the suffix is added, so ".pdf" is not lost to the
    // cut. A document "Vendas 1/2" printed to the folder "out" gives "out/Vendas 1_2.pdf".
    for (QChar& c : name)
        if (c == u'/' || c.category() == QChar::Other_Control)
            c = u'_';
    if (name.isEmpty())
        name = QStringLiteral("Report.pdf");
    else if (!name.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        name += QLatin1String(".pdf");
    return QDir(chosen).filePath(name);
}

bool arialIsMetricCompatible()
{
    // QFontInfo reports the family really matched, not the one asked for, so a substitute shows
    // here under its own name.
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
    // Only the tail is searched: a file of 5000 bytes is read from 3976, one shorter than 1024
    // bytes from its start.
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
        // The painter gets the whole sheet, since the layout has already taken the report's
        // margins off the space for the bands.
        writer_->setPageMargins(QMarginsF(0, 0, 0, 0));
        if (!painter_.begin(&*writer_)) {
            writer_.reset();
            file_.abandon(QStringLiteral("o gerador de PDF não pôde começar"));
        }
        setUpPainter(painter_, writer_->resolution());
    }

    void paint(const PageModel& model, int index)
    {
        // Beginning the painter opened the first page, so a new one is requested only from the
        // second call on; otherwise the document would start with a blank page.
        if (pages_++ > 0 && !writer_->newPage())
            stop(file_.incompleteReason());
        paintPage(model, index, painter_);
    }

    void commit()
    {
        // Ending the painter writes the rest of the document, so its result must be known before
        // the file is committed.
        const bool ended = painter_.end();
        writer_.reset(); // lets go of the file's device
        if (!ended)
            file_.abandon(file_.incompleteReason());
        file_.commit();
    }

private:
    // Relies on abandon() throwing, since a [[noreturn]] function must not return. The painter and
    // the writer are closed first because both still use the file's device.
    [[noreturn]] void stop(const QString& reason)
    {
        painter_.end();
        writer_.reset();
        file_.abandon(reason);
    }

    // The order of these members matters when an exception unwinds: they are destroyed from last
    // to first, so the painter goes before the writer it paints on, and the writer before the file
    // it writes to.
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
    // The sink paints inside the callback, because the generator empties the page as soon as the
    // callback returns.
    generator.streamPages(1, std::numeric_limits<int>::max(), [&](const PageModel& model, int index) { out.paint(model, index); });
    out.commit();
}

namespace {

// Pages painted one after the other on a set-up printer, the job begun with the first page. A printer
// that writes a PDF file writes it beside its target, replacing the target only when complete; a job
// left unfinished (an error while its pages were made) is cancelled and its file dropped.
class PrinterPages
{
public:
    explicit PrinterPages(QPrinter& printer)
        : printer_(printer)
    {}
    PrinterPages(const PrinterPages&) = delete;
    PrinterPages& operator=(const PrinterPages&) = delete;

    ~PrinterPages()
    {
        // A painter still active means that finish() was not reached. A real print job is aborted
        // before the painter ends, as ending it would send the job off; a PDF file is left
        // uncommitted.
        if (painter_.isActive()) {
            if (!file_)
                printer_.abort();
            painter_.end();
        }
        giveNameBack();
    }

    int painted() const { return pages_; }

    void paint(const PageModel& model, int index)
    {
        // The job begins only with a first page, so a run that produces no page sends nothing to
        // the printer.
        if (pages_ == 0) {
            begin();
        } else if (!printer_.newPage()) {
            // The painter is ended before the throw, so the destructor finds it inactive and skips
            // its own clean-up of the job.
            painter_.end();
            giveNameBack();
            if (file_)
                file_->abandon(file_->incompleteReason());
            throw Exception(QStringLiteral("A impressão em %1 foi interrompida.").arg(printer_.printerName()));
        }
        paintPage(model, index, painter_);
        ++pages_;
    }

    void finish()
    {
        const bool ended = painter_.end();
        if (file_) {
            // The trailer exists only once the painter has ended, and it is looked for at the
            // in-place path, so this check stands between the end and the commit.
            const bool complete = ended && endsLikePdf(file_->inPlacePath());
            giveNameBack();
            if (!complete)
                file_->abandon(file_->incompleteReason());
            file_->commit();
        } else if (!ended) {
            throw Exception(QStringLiteral("A impressão em %1 não foi concluída.").arg(printer_.printerName()));
        }
    }

private:
    void begin()
    {
        // The printer is pointed at the in-place path before the painter begins, because beginning
        // is what opens the output file.
        if (printer_.outputFormat() == QPrinter::PdfFormat) {
            file_.emplace(printer_.outputFileName());
            printer_.setOutputFileName(file_->inPlacePath());
            nameToGiveBack_ = file_->target();
        }
        if (!painter_.begin(&printer_)) {
            giveNameBack();
            if (file_)
                file_->abandon(QStringLiteral("o gerador de PDF não pôde começar"));
            throw Exception(QStringLiteral("Não foi possível imprimir em %1.").arg(printer_.printerName()));
        }
        setUpPainter(painter_, printer_.resolution());
    }

    // The printer is given back its file name once the painter has finished with it.
    void giveNameBack()
    {
        // The stored name is emptied as it is given back, so a further call, such as the
        // destructor's, changes nothing.
        if (!nameToGiveBack_.isEmpty())
            printer_.setOutputFileName(std::exchange(nameToGiveBack_, QString()));
    }

    QPrinter& printer_;
    std::optional<AtomicFile> file_;
    QString nameToGiveBack_;
    QPainter painter_;
    int pages_ = 0;
};

// Qt's print dialog with page range and, when the report allows it, printing to a file; pageCount 0
// when the pages are not made yet. False when the user cancelled.
bool askPrinter(QPrinter& printer, const Report& report, int pageCount, QWidget* parent)
{
    printer.setDocName(report.page.documentName);
    printer.setPageSize(QPageSize(report.page.paper, QPageSize::Millimeter));
    // Coordinates then start at the corner of the paper and not at the printable area, matching
    // the PDF writer with its zero margins.
    printer.setFullPage(true);
    if (pageCount > 0)
        printer.setFromTo(1, pageCount);
    const QString offered = report.defaultPrintFileName.isEmpty() ? defaultPdfFileName() : report.defaultPrintFileName;
    const std::unique_ptr<QPrintDialog> dialog(widgets::newPrintDialog(&printer, parent, offered));
    dialog->setOption(QAbstractPrintDialog::PrintPageRange, true);
    dialog->setOption(QAbstractPrintDialog::PrintToFile, report.allowPrintToFile);
    // With the page count unknown the user may enter any range; what lies beyond the last page
    // simply never gets generated.
    dialog->setMinMax(1, pageCount > 0 ? pageCount : std::numeric_limits<int>::max());
    if (dialog->exec() != QDialog::Accepted)
        return false;
    if (printer.outputFormat() == QPrinter::PdfFormat) {
        const QString chosen = printer.outputFileName();
        printer.setOutputFileName(printFileName(chosen.isEmpty() ? offered : chosen, report.page.documentName));
    }
    return true;
}

} // namespace

void printPages(const PageModel& model, QPrinter& printer, int from, int to)
{
    // If from is greater than to, no page is painted, and finish() throws because its painter was
    // never begun.
    PrinterPages out(printer);
    for (int page = from; page <= to; ++page)
        out.paint(model, page - 1);
    out.finish();
}

bool printWithDialog(const PageModel& model, const Report& report, QWidget* parent)
{
    QPrinter printer(QPrinter::HighResolution);
    if (!askPrinter(printer, report, model.pageCount(), parent))
        return false;
    // Both ends are 0 when no range was chosen, which selects all pages. With 5 pages, a range of
    // 3 to 9 prints pages 3 to 5.
    const int from = printer.fromPage() > 0 ? printer.fromPage() : 1;
    const int to = std::min(printer.toPage() > 0 ? printer.toPage() : model.pageCount(), model.pageCount());
    printPages(model, printer, from, to);
    return true;
}

bool printWithDialog(Report& report, QWidget* parent)
{
    QPrinter printer(QPrinter::HighResolution);
    if (!askPrinter(printer, report, 0, parent))
        return false;
    const int from = printer.fromPage() > 0 ? printer.fromPage() : 1;
    const int to = printer.toPage() > 0 ? printer.toPage() : std::numeric_limits<int>::max();
    Generator generator(report);
    PrinterPages out(printer);
    const int printed =
        generator.streamPages(from, to, [&](const PageModel& model, int index) { out.paint(model, index); });
    // Tested before finish(), which would throw a less exact error for a painter never begun.
    // Asking for page 7 of a report with 4 pages ends here; the generator has then run to its end,
    // so the count in the message is the full one.
    if (printed == 0)
        throw Exception(QStringLiteral("O relatório tem %1 página(s): não há página %2 a imprimir.")
                            .arg(generator.model().pageCount())
                            .arg(from));
    out.finish();
    return true;
}

void print(Report& report, QWidget* parent)
{
    switch (report.deviceType) {
    case DeviceType::PdfFile:
        writePdf(report, report.pdfFileName);
        break;
    case DeviceType::Printer:
        printWithDialog(report, parent);
        break;
    case DeviceType::Screen:
        throw Exception(QStringLiteral("A report for the screen is shown by the preview window."));
    }
}

} // namespace vorta::report
