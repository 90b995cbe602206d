#pragma once

#include "Layout.h"

class QWidget;

namespace vorta::report {

// Writes every page of a finished model into a PDF file; throws vorta::Exception when it cannot.
void writePdf(const PageModel& model, const QString& fileName);

// Qt's print dialog first (printer, page range, copies, printing to a file), then the chosen pages.
// Returns false when the user cancelled.
bool printWithDialog(const PageModel& model, const Report& report, QWidget* parent);

// Generates the report and sends it to its device: "PdfFile" writes pdfFileName, "Printer" prints
// through the dialog; "Screen" needs a viewer and is done by the preview window.
void print(Report& report, QWidget* parent = nullptr);

// The documents folder's Report.pdf, offered when printing to a file.
QString defaultPdfFileName();

// Whether "Arial" resolves to a font with Arial's metrics (Liberation Sans stands in for it).
bool arialIsMetricCompatible();

} // namespace vorta::report
