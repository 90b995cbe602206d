#pragma once

// The printed list of accounting inconsistencies: A4 portrait, a page header with the company and the
// period, one row per inconsistency whose description runs as long as it is, and a footer with the print
// date and the page number.

#include "platform/report/ReportModel.h"

namespace vorta::errors {

// Lays out the report's bands; the pipeline and the events are the caller's. The header's value labels
// are named "pplbEmpresa" and "pplbPeriodo", the print date label "ppDataImpressao".
void buildInconsistencyReport(report::Report& report);

// The label of that name in a band; nullptr when there is none.
report::Item* itemNamed(report::Band& band, const QString& name);

} // namespace vorta::errors
