#pragma once

#include "Layout.h"

class QPrinter;
class QWidget;

namespace vorta::report {

// Writes every page of a finished model into a PDF file, beside it first: the file is replaced only
// when the new one is complete. Throws vorta::Exception when it cannot (the old file kept).
void writePdf(const PageModel& model, const QString& fileName);
// Generates the report into a PDF file as writePdf does, painting each page as soon as it is made and
// then letting it go, so that memory does not grow with the number of pages.
void writePdf(Report& report, const QString& fileName);

// Prints pages from..to (from 1) on a set-up printer. A printer that writes a PDF file writes it as
// writePdf does, replacing the file only when complete.
void printPages(const PageModel& model, QPrinter& printer, int from, int to);

// Qt's print dialog first (printer, page range, copies, printing to a file), then the chosen pages.
// Returns false when the user cancelled.
bool printWithDialog(const PageModel& model, const Report& report, QWidget* parent);
// The same for a report not generated yet: after the dialog, the report is generated straight to the
// printer, each page printed as soon as it is made and then let go, so that memory does not grow with
// the number of pages.
bool printWithDialog(Report& report, QWidget* parent);

// Generates the report and sends it to its device: "PdfFile" writes pdfFileName, "Printer" prints
// through the dialog; "Screen" needs a viewer and is done by the preview window.
void print(Report& report, QWidget* parent = nullptr);

// The documents folder's Report.pdf, offered when printing to a file.
QString defaultPdfFileName();
// The file a print to a file writes when `chosen` is named for it: a folder (Qt's print dialog offers one
// off X11) gets the report's own file name in it, its document name (else "Report.pdf"); a folder is
// never written over.
QString printFileName(const QString& chosen, const QString& documentName);

// Whether "Arial" resolves to a font with Arial's metrics (Liberation Sans stands in for it).
bool arialIsMetricCompatible();

} // namespace vorta::report
