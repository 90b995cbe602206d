#include "XlsxWriter.h"

#include "ReadBack.h"
#include "platform/base/Exception.h"
#include "platform/data/Variant.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <xlsxwriter.h>

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace vorta::xlsx {

QString cellName(int row, int column)
{
    QString letters;
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        letters.prepend(QChar(u'A' + (c - 1) % 26));
    return letters + QString::number(row + 1);
}

// ---- Sheet

void Sheet::check(int error, int row, int column) const
{
    if (error == LXW_NO_ERROR)
        return;
    QString cause = QString::fromUtf8(lxw_strerror(lxw_error(error)));
    while (cause.endsWith(u'.'))
        cause.chop(1);
    throw Exception(QStringLiteral("Não foi possível escrever a célula %1 da planilha \"%2\": %3.").arg(cellName(row, column), name_, cause));
}

void Sheet::written(int row)
{
    if (row == lastRow_)
        return;
    lastRow_ = row;
    ++rows_;
    // Moving to a row passes the one before to the sheet's temporary file, which the library writes
    // without looking at the result.
    FILE* rows = sheet_->optimize_tmpfile;
    if (rows && std::ferror(rows))
        writer_->fail(writer_->reasonOf(errno));
}

void Sheet::writeString(int row, int column, const QString& given, Format format)
{
    // The file keeps no NUL (the text would end there) and reads "_xHHHH_" as an escaped character: such
    // a sequence is escaped in turn, so the text reads back as written.
    if (given.contains(QChar(u'\0')))
        throw Exception(QStringLiteral("Não foi possível escrever a célula %1 da planilha \"%2\": o texto contém um caractere nulo.")
                            .arg(cellName(row, column), name_));
    static const QRegularExpression escapeLike(QStringLiteral("_(x[0-9A-Fa-f]{4}_)"));
    const bool escape = given.contains(QLatin1String("_x")) && given.contains(escapeLike);
    const QString text = escape ? QString(given).replace(escapeLike, QStringLiteral("_x005F_\\1")) : given;
    const qsizetype needed = utf8_.requiredSpace(text.size()) + 1;
    if (buffer_.size() < needed)
        buffer_.resize(needed);
    *utf8_.appendToBuffer(buffer_.data(), text) = '\0';
    check(worksheet_write_string(sheet_, lxw_row_t(row), lxw_col_t(column), buffer_.constData(), format.format_), row, column);
    if (!text.isEmpty() || format.format_) // an empty text without a style is no cell
        written(row);
}

void Sheet::writeNumber(int row, int column, double value, Format format)
{
    // The file format has no place for infinities or NaN: the cell would read as an error.
    if (!std::isfinite(value))
        check(LXW_ERROR_PARAMETER_VALIDATION, row, column);
    check(worksheet_write_number(sheet_, lxw_row_t(row), lxw_col_t(column), value, format.format_), row, column);
    written(row);
}

void Sheet::writeDateTime(int row, int column, const QDateTime& value)
{
    static const QDate First(1900, 1, 1);
    if (!value.isValid() || value.date() < First) {
        writeString(row, column, Variant::fromDate(value).toText());
        return;
    }
    // Days since 30/12/1899, as the file counts them from March 1900 on; before that it counts a
    // 29 February 1900 that never was, and its days are one less.
    double serial = toDays(value);
    if (value.date() < QDate(1900, 3, 1))
        serial -= 1;
    const bool midnight = value.time() == QTime(0, 0);
    writeNumber(row, column, serial, midnight ? writer_->dateFormat() : writer_->dateTimeFormat());
}

void Sheet::writeZeroDate(int row, int column)
{
    writeNumber(row, column, 0, writer_->dateFormat());
}

void Sheet::writeFormula(int row, int column, const QString& formula, double result, Format format)
{
    const QByteArray text = formula.toUtf8();
    check(worksheet_write_formula_num(sheet_, lxw_row_t(row), lxw_col_t(column), text.constData(), format.format_, result), row,
          column);
    written(row);
}

void Sheet::setColumn(int first, int last, double width, Format format)
{
    check(worksheet_set_column(sheet_, lxw_col_t(first), lxw_col_t(last), width, format.format_), 0, first);
}

void Sheet::setRowLevel(int row, int level, bool hidden)
{
    lxw_row_col_options options{};
    options.level = uint8_t(level);
    options.hidden = hidden ? 1 : 0;
    check(worksheet_set_row_opt(sheet_, lxw_row_t(row), LXW_DEF_ROW_HEIGHT, nullptr, &options), row, 0);
    written(row);
}

void Sheet::freezePanes(int row, int column)
{
    worksheet_freeze_panes(sheet_, lxw_row_t(row), lxw_col_t(column));
}

// ---- Writer

namespace {

bool isWriteError(int error)
{
    return error == ENOSPC || error == EDQUOT || error == EFBIG || error == EIO;
}

// The checksum of what a sheet's temporary file holds, read without moving its stream. False (errno
// set) when it cannot be read.
bool checksumRows(FILE* rows, SheetContent& content)
{
    const int fd = fileno(rows);
    struct stat st {};
    if (fd < 0)
        return true; // rows kept in memory: nothing to compare
    if (::fstat(fd, &st) != 0)
        return false;
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    uLong crc = crc32(0, nullptr, 0);
    for (off_t at = 0; at < st.st_size;) {
        const ssize_t read = ::pread(fd, buffer.data(), size_t(std::min<off_t>(buffer.size(), st.st_size - at)), at);
        if (read <= 0) {
            if (read < 0 && errno == EINTR)
                continue;
            if (read == 0)
                errno = EIO;
            return false;
        }
        crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer.constData()), uInt(read));
        at += read;
    }
    content.rowBytes = st.st_size;
    content.rowBytesCrc = quint32(crc);
    return true;
}

} // namespace

QString Writer::reasonOf(int error) const
{
    // 0: the error came earlier and its number is gone: a full disk, or unknown
    return error == 0 ? file_.incompleteReason() : file_.reasonOf(error);
}

QString Writer::packingReason(int error, qint64 room, qint64 largestRows, qint64 packed) const
{
    if (isWriteError(error))
        return reasonOf(error);
    // The library's failed writes leave no error number behind: what packing needed says why. It
    // copies a sheet's rows once more while the workbook grows beside them.
    const qint64 needed = 2 * largestRows + packed + (qint64(1) << 20);
    rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && qint64(limit.rlim_cur) < needed)
        return reasonOf(EFBIG);
    if (room >= 0 && room < needed)
        return reasonOf(ENOSPC);
    return {};
}

Writer::Writer(const QString& target)
    : file_(target)
{
    const QByteArray path = QFile::encodeName(file_.inPlacePath());
    // The library's own temporary files (the rows, each part before it is packed) go to the target's
    // folder, which has room for the workbook, rather than to the system's temporary folder, which may be
    // memory. It writes them without looking at the result: commit() reads the workbook back.
    tmpdir_ = QFile::encodeName(file_.folder());
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = tmpdir_.data();
    // Without ZIP64, which some spreadsheet programs refuse: a sheet of 4 GB of text fails at close.
    options.use_zip64 = LXW_FALSE;
    workbook_ = workbook_new_opt(path.constData(), &options);
    if (!workbook_)
        file_.abandon(QStringLiteral("sem memória para começar a planilha"));
}

Writer::~Writer()
{
    if (workbook_)
        lxw_workbook_free(workbook_);
}

void Writer::fail(const QString& reason)
{
    if (workbook_) {
        lxw_workbook_free(workbook_);
        workbook_ = nullptr;
    }
    file_.abandon(reason);
}

Sheet& Writer::addSheet(const QString& name)
{
    const QByteArray utf8 = name.toUtf8();
    const lxw_error invalid = workbook_validate_sheet_name(workbook_, utf8.constData());
    if (invalid != LXW_NO_ERROR)
        throw Exception(QStringLiteral("Nome de planilha inválido \"%1\": %2.").arg(name, QString::fromUtf8(lxw_strerror(invalid))));
    errno = 0;
    lxw_worksheet* sheet = workbook_add_worksheet(workbook_, utf8.constData());
    if (!sheet)
        fail(errno != 0 ? QString::fromLocal8Bit(std::strerror(errno)) : QStringLiteral("a planilha \"%1\" não pôde ser criada").arg(name));
    sheets_.push_back(std::unique_ptr<Sheet>(new Sheet(this, sheet, name)));
    return *sheets_.back();
}

Format Writer::format(const Style& style)
{
    lxw_format* f = workbook_add_format(workbook_);
    if (!f)
        fail(QStringLiteral("sem memória"));
    if (!style.numberFormat.isEmpty())
        format_set_num_format(f, style.numberFormat.toUtf8().constData());
    if (style.bold)
        format_set_bold(f);
    return Format(f);
}

Format Writer::dateFormat()
{
    if (!date_.format_)
        date_ = format({QStringLiteral("dd/mm/yyyy")});
    return date_;
}

Format Writer::dateTimeFormat()
{
    if (!dateTime_.format_)
        dateTime_ = format({QStringLiteral("dd/mm/yyyy hh:mm:ss")});
    return dateTime_;
}

void Writer::commit()
{
    if (!workbook_)
        return;
    // The rows already passed on sit in each sheet's temporary file: a write of them that failed is found
    // here, and what they hold is kept for comparing with the finished file.
    std::vector<SheetContent> contents;
    qint64 largestRows = 0;
    for (const auto& sheet : sheets_) {
        SheetContent content{sheet->name_, sheet->rows_};
        if (FILE* rows = sheet->sheet_->optimize_tmpfile) {
            errno = 0;
            if (std::fflush(rows) != 0 || std::ferror(rows) || !checksumRows(rows, content))
                fail(reasonOf(errno));
        }
        largestRows = std::max(largestRows, content.rowBytes);
        contents.push_back(content);
    }
    struct statvfs fs {};
    const qint64 room = ::statvfs(tmpdir_.constData(), &fs) == 0 ? qint64(fs.f_bavail) * qint64(fs.f_frsize) : -1;
    errno = 0;
    const lxw_error closed = workbook_close(workbook_); // frees the workbook whatever the result
    const int error = errno;
    workbook_ = nullptr;
    if (closed != LXW_NO_ERROR)
        file_.abandon(isWriteError(error) ? reasonOf(error) : QString::fromUtf8(lxw_strerror(closed)));
    // The library packs its parts from temporary files it writes unchecked: only a workbook read back
    // whole replaces the target.
    const QString packed = file_.inPlacePath();
    const QString wrong = readBack(packed, contents);
    if (!wrong.isEmpty()) {
        const QString reason = packingReason(error, room, largestRows, QFileInfo(packed).size());
        file_.abandon(!reason.isEmpty() ? reason : QStringLiteral("o arquivo gravado não confere ao ser lido de volta (%1)").arg(wrong));
    }
    file_.commit();
}

} // namespace vorta::xlsx
