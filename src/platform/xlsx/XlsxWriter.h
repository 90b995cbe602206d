#pragma once

#include "platform/base/AtomicFile.h"

#include <QDateTime>
#include <QString>
#include <QStringEncoder>

#include <memory>
#include <vector>

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace vorta::xlsx {

class Writer;

// A cell style of the workbook: a number format, and bold. The default style when empty.
struct Style
{
    QString numberFormat;
    bool bold = false;
};

class Format
{
public:
    Format() = default;

private:
    friend class Writer;
    friend class Sheet;
    explicit Format(lxw_format* f)
        : format_(f)
    {}
    lxw_format* format_ = nullptr;
};

// One worksheet of a workbook being written. Rows go in order, top to bottom: a row already passed
// cannot be written again. Every write is checked; a cell that cannot be written throws
// vorta::Exception naming the cell.
class Sheet
{
public:
    const QString& name() const { return name_; }

    // Always a text cell, whatever the text looks like ("=1+1" stays text).
    void writeString(int row, int column, const QString& text, Format format = {});
    void writeNumber(int row, int column, double value, Format format = {});
    // A date cell with a visible date format ("dd/mm/yyyy", with the time when it is not midnight).
    // A date before 1900 cannot be a date cell: it is written as its text.
    void writeDateTime(int row, int column, const QDateTime& value);
    // The zero date-time value (30/12/1899 as a count of days), as a date cell.
    void writeZeroDate(int row, int column);
    // A formula with its value as last computed, so that readers that do not recompute show it.
    void writeFormula(int row, int column, const QString& formula, double result, Format format = {});

    void setColumn(int first, int last, double width, Format format = {});
    // The row's outline level (0: none), hidden when folded away.
    void setRowLevel(int row, int level, bool hidden = false);
    void freezePanes(int row, int column);

private:
    friend class Writer;
    Sheet(Writer* writer, lxw_worksheet* sheet, QString name)
        : writer_(writer)
        , sheet_(sheet)
        , name_(std::move(name))
    {}
    void check(int error, int row, int column) const;
    // Counts the rows the sheet holds, and finds a failed write of the rows passed on as soon as it
    // happens.
    void written(int row);

    Writer* writer_;
    lxw_worksheet* sheet_;
    QString name_;
    qint64 rows_ = 0;
    int lastRow_ = -1;
    // Texts are encoded into one buffer, kept from cell to cell.
    QStringEncoder utf8_{QStringEncoder::Utf8, QStringEncoder::Flag::Stateless};
    QByteArray buffer_;
};

// A workbook (Excel 2007 and later) written in one forward pass: rows are passed to the file as they
// are written, so that memory does not grow with their number. The file is written beside its target
// and replaces it only in commit(), once complete and read back whole; a writer destroyed before that
// leaves the target as it was and nothing behind. Failures throw vorta::Exception with the reason.
class Writer
{
public:
    explicit Writer(const QString& target);
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    const QString& target() const { return file_.target(); }

    // A new worksheet after the others; its name must be valid and unused.
    Sheet& addSheet(const QString& name);
    Format format(const Style& style);
    Format dateFormat();
    Format dateTimeFormat();

    void commit();

private:
    friend class Sheet;
    [[noreturn]] void fail(const QString& reason);
    QString reasonOf(int error) const;
    // Why packing the workbook left it incomplete: the error number left, else the room it had (`room`
    // bytes free before, the largest sheet's rows, the `packed` bytes it came to) or the file size
    // limit; empty when unknown.
    QString packingReason(int error, qint64 room, qint64 largestRows, qint64 packed) const;

    AtomicFile file_;
    QByteArray tmpdir_;
    lxw_workbook* workbook_ = nullptr;
    std::vector<std::unique_ptr<Sheet>> sheets_;
    Format date_, dateTime_;
};

// "A1" for row 0, column 0.
QString cellName(int row, int column);

} // namespace vorta::xlsx
