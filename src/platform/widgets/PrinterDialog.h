#pragma once

#include <QPointer>
#include <QPrintDialog>

#include <memory>

class QPrinter;
class QWidget;

namespace vorta::widgets {

// A window's printer dialog with its printer, made on first use (a printer is costly to set up).
class PrinterDialog
{
public:
    PrinterDialog();
    ~PrinterDialog();
    QPrintDialog* get(QWidget* parent, bool offerPageRange);

private:
    std::unique_ptr<QPrinter> printer_;
    QPointer<QPrintDialog> dialog_; // a child of its window; goes before the printer it uses
};

// Qt's print dialog for `printer`, offering `fileName` for printing to a file when the printer names no
// file (Qt offers the home folder itself there off X11). The printer is left as it was: offering a file
// does not choose printing to a file.
QPrintDialog* newPrintDialog(QPrinter* printer, QWidget* parent, const QString& fileName);

} // namespace vorta::widgets
