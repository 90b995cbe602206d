#pragma once

#include <QStringList>

namespace vorta::data {
class Query;
}

namespace vorta::host {

// The stock balance report as a workbook to work on: the sheet "Saldo Estoque" with the detail rows
// under the report's headings, conservation types and product lines as outline levels with their
// subtotals as SUBTOTAL formulas (so that they follow edits and filters), the grand total, and the
// sheet "Resumo" with the summary by line. Numbers are number cells in the report's format. Reads
// both queries once, front to back, from where they stand; the file is replaced only when complete.
// `header`: what the report's page header says (company, warehouse, date, ...), one line each, written
// under the title.
void writeStockBalanceWorkbook(data::Query& rows, data::Query& summary, const QString& file, const QStringList& header = {});

} // namespace vorta::host
