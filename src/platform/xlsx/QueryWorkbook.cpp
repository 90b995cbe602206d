/*
 * Exports query records to a spreadsheet file. writeQuery() settles a cell kind per column once,
 * then walks the records and writes each value by that kind, falling back to text when the value
 * does not fit it. Workbook keeps just the sheet names between saves; save() creates a fresh
 * Writer, adds the sheets in order, has the caller fill the first and commits.
 */
#include "QueryWorkbook.h"

#include "XlsxWriter.h"
#include "platform/base/Exception.h"
#include "platform/data/Query.h"
#include "platform/data/Variant.h"

#include <vector>

namespace vorta::xlsx {

namespace {

enum class CellKind { Number, Integer, Date, Text, Binary };

CellKind kindOf(data::FieldType type)
{
    switch (type) {
    case data::FieldType::Float:
        return CellKind::Number;
    case data::FieldType::Integer:
        return CellKind::Integer;
    case data::FieldType::DateTime:
        return CellKind::Date;
    case data::FieldType::Blob:
        return CellKind::Binary;
    default:
        return CellKind::Text;
    }
}

// The largest integer a cell's number holds exactly.
constexpr qint64 ExactInteger = qint64(1) << 53;

void writeText(Sheet& sheet, int row, int column, const QVariant& value)
{
    if (value.isNull())
        return; // an empty text is an empty cell
    // A string is read in place inside the variant, without a copy; other types go through their
    // display text.
    if (value.typeId() == QMetaType::QString)
        sheet.writeString(row, column, *static_cast<const QString*>(value.constData()));
    else
        sheet.writeString(row, column, Variant::fromQVariant(value).toText());
}

} // namespace

qint64 writeQuery(Sheet& sheet, data::Query& query, int firstRow)
{
    // Starts from the first record wherever the cursor was; the loop leaves it at the end.
    query.first();
    const int columns = query.fieldCount();
    // Types and headings once: they do not change from record to record.
    std::vector<CellKind> kinds;
    kinds.reserve(size_t(columns));
    for (int c = 0; c < columns; ++c) {
        kinds.push_back(kindOf(query.fieldType(c)));
        sheet.writeString(firstRow, c, query.displayLabel(c));
    }
    int row = firstRow;
    qint64 records = 0;
    while (!query.eof()) {
        // Rows only go up, as the Writer's constant-memory workbook needs: a row once passed
        // cannot be written again. With firstRow 0, three records land in rows 1 to 3.
        ++row;
        for (int c = 0; c < columns; ++c) {
            const QVariant value = query.currentValue(c);
            switch (kinds[size_t(c)]) {
            case CellKind::Number:
                if (value.isNull())
                    sheet.writeNumber(row, c, 0);
                else if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int)
                    sheet.writeNumber(row, c, value.toDouble());
                else
                    writeText(sheet, row, c, value);
                break;
            case CellKind::Integer:
                if (value.isNull()) {
                    sheet.writeNumber(row, c, 0);
                } else if (value.typeId() == QMetaType::Double) {
                    // A fraction in an integer field is kept, not rounded.
                    sheet.writeNumber(row, c, value.toDouble());
                } else {
                    bool ok = false;
                    // 9007199254740991 becomes a number, 9007199254740992 (2 to the 53rd) text; so
                    // does a value that does not convert.
                    const qint64 n = value.toLongLong(&ok);
                    // Beyond what a number holds exactly the digits stay, as text.
                    if (ok && n < ExactInteger && n > -ExactInteger)
                        sheet.writeNumber(row, c, double(n));
                    else
                        writeText(sheet, row, c, value);
                }
                break;
            case CellKind::Date:
                if (value.isNull())
                    sheet.writeZeroDate(row, c);
                else if (value.typeId() == QMetaType::QDateTime || value.typeId() == QMetaType::QDate)
                    sheet.writeDateTime(row, c, value.toDateTime());
                else
                    writeText(sheet, row, c, value);
                break;
            case CellKind::Text:
                writeText(sheet, row, c, value);
                break;
            case CellKind::Binary: // its display text, never its bytes
                if (!value.isNull())
                    sheet.writeString(row, c, QStringLiteral("(BLOB)"));
                break;
            }
        }
        ++records;
        query.next();
    }
    return records;
}

// There is at least one name from here on, which save() relies on when it takes the first sheet.
Workbook::Workbook()
    : sheets_{QStringLiteral("Planilha1")}
{}

void Workbook::addSheet()
{
    QString name;
    // Starts at the new sheet's position and skips names in use, whatever their case: with
    // "Planilha1" and "Planilha3" present, n = 3 is taken and the sheet becomes "Planilha4".
    for (qsizetype n = sheets_.size() + 1; name.isEmpty() || sheets_.contains(name, Qt::CaseInsensitive); ++n)
        name = QStringLiteral("Planilha%1").arg(n);
    sheets_ << name;
}

void Workbook::setSheetName(int index, const QString& name)
{
    // The index counts from 0. The name itself is not checked until save(), where
    // Writer::addSheet() throws on an invalid one.
    if (index < 0 || index >= sheets_.size())
        throw Exception(QStringLiteral("Planilha %1 inexistente.").arg(index));
    sheets_[index] = name;
}

void Workbook::save(const std::function<void(Sheet& first)>& fillFirst)
{
    Writer writer(Filename);
    std::vector<Sheet*> sheets;
    for (const QString& name : sheets_)
        sheets.push_back(&writer.addSheet(name));
    // An exception from the callback leaves before commit(), the step that puts the new file in
    // the target's place.
    fillFirst(*sheets.front());
    writer.commit();
}

} // namespace vorta::xlsx
