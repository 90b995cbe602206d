/*
 * Makes a print dialog together with its printer on first request and keeps both for later ones.
 * get() fills the two members through newPrintDialog(), which lends the printer a file name just
 * while the dialog is built.
 */
#include "PrinterDialog.h"

#include "platform/report/Devices.h"

#include <QPrintDialog>
#include <QPrinter>

namespace vorta::widgets {

PrinterDialog::PrinterDialog() = default;
PrinterDialog::~PrinterDialog()
{
    // The dialog must go while printer_ still exists; the pointer is already null if the parent
    // window deleted it.
    delete dialog_.data();
}

QPrintDialog* PrinterDialog::get(QWidget* parent, bool offerPageRange)
{
    // Also true after the parent took the dialog with it. The arguments count only when a dialog
    // is made.
    if (!dialog_) {
        printer_ = std::make_unique<QPrinter>();
        dialog_ = newPrintDialog(printer_.get(), parent, report::defaultPdfFileName());
        dialog_->setObjectName(QStringLiteral("PrintDialog1"));
        dialog_->setOption(QAbstractPrintDialog::PrintPageRange, offerPageRange);
    }
    return dialog_;
}

QPrintDialog* newPrintDialog(QPrinter* printer, QWidget* parent, const QString& fileName)
{
    // The dialog takes the file it offers from the printer when it is made; the printer's own choice is
    // put back right after.
    const bool offer = printer->outputFileName().isEmpty() && !fileName.isEmpty();
    const QPrinter::OutputFormat format = printer->outputFormat();
    const QString printerName = printer->printerName();
    if (offer)
        printer->setOutputFileName(fileName);
    auto* dialog = new QPrintDialog(printer, parent);
    if (offer) {
        printer->setOutputFileName(QString());
        printer->setOutputFormat(format);
        if (format == QPrinter::NativeFormat)
            printer->setPrinterName(printerName);
    }
    return dialog;
}

} // namespace vorta::widgets
