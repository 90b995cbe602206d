#include "PrinterDialog.h"

#include <QPrintDialog>
#include <QPrinter>

namespace vorta::widgets {

PrinterDialog::PrinterDialog() = default;
PrinterDialog::~PrinterDialog()
{
    delete dialog_.data();
}

QPrintDialog* PrinterDialog::get(QWidget* parent, bool offerPageRange)
{
    if (!dialog_) {
        printer_ = std::make_unique<QPrinter>();
        dialog_ = new QPrintDialog(printer_.get(), parent);
        dialog_->setObjectName(QStringLiteral("PrintDialog1"));
        dialog_->setOption(QAbstractPrintDialog::PrintPageRange, offerPageRange);
    }
    return dialog_;
}

} // namespace vorta::widgets
