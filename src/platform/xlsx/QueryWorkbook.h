#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace vorta::data {
class Query;
}

namespace vorta::xlsx {

class Sheet;

// Writes a query into a worksheet in one forward pass, from its first record to its end: a heading row
// of the fields' display names at `firstRow`, then one row per record, field c in column c. Cells by
// the field's type: a floating-point or integer field is a number (0 when null), a date field a date
// cell (the zero date when null), any other field its display text (nothing when null). Returns the
// number of records written.
qint64 writeQuery(Sheet& sheet, data::Query& query, int firstRow = 0);

// The workbook of the report screens' spreadsheet export: a list of worksheets that starts with one
// and grows by the worksheets added, whose first holds the data of each save; the others stay empty.
class Workbook
{
public:
    Workbook();

    QString Filename;

    const QStringList& sheetNames() const { return sheets_; }
    // Appends an empty worksheet, named after its position ("Planilha2", ...).
    void addSheet();
    void setSheetName(int index, const QString& name);

    // Writes the workbook to Filename (beside it first; an existing file is replaced when the new one
    // is complete), the first worksheet filled by `fillFirst`.
    void save(const std::function<void(Sheet& first)>& fillFirst);

private:
    QStringList sheets_;
};

} // namespace vorta::xlsx
