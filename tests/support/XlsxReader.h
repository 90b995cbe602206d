#pragma once

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>

namespace vorta::test {

// What a workbook file holds, read back with no help from the writer: an .xlsx is a zip of XML parts.
struct XlsxCell
{
    QString type;    // the cell's t attribute: "" or "n" number, "inlineStr", "s" shared string, "str", "b", "e"
    QString value;   // the number as written, or the text
    QString formula; // empty when none
    QString numberFormat; // the cell style's number format code, empty for General
    bool bold = false;
};

struct XlsxRow
{
    int outlineLevel = 0;
    bool hidden = false;
};

struct XlsxSheet
{
    QString name;
    QMap<QString, XlsxCell> cells; // by reference, "A1"
    QMap<int, XlsxRow> rows;       // by row number from 1, rows with attributes only
};

struct XlsxBook
{
    QList<XlsxSheet> sheets; // in the workbook's order
    QString error;           // why the file could not be read; empty when read

    const XlsxSheet* sheet(const QString& name) const;
};

// The zip's parts by name; empty with `error` set when the file is not a zip.
QHash<QString, QByteArray> readZip(const QString& path, QString* error = nullptr);
XlsxBook readXlsx(const QString& path);

} // namespace vorta::test
