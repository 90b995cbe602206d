/*
 * Verifies a finished workbook by walking the zip archive itself. readBack() gets the member list
 * from membersOf(), then sends each member through inflateMember(), which feeds the unpacked bytes
 * in chunks to a PartCheck. That object keeps its state between chunks, so a tag or row may be
 * split anywhere, and its finish() is asked once the member has ended. The first problem found
 * ends the check and is returned as text.
 */
#include "ReadBack.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <QXmlStreamReader>

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace vorta::xlsx {

namespace {

constexpr qsizetype Chunk = 1 << 16;

// Reads a little-endian number of up to 4 bytes, highest byte first: 50 4B 03 04 gives 0x04034b50.
// The caller makes sure the bytes are there.
quint32 le(const QByteArray& b, qsizetype at, int bytes)
{
    quint32 v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | quint8(b.at(at + i));
    return v;
}

// One entry of the central directory: `packed` and `size` are the lengths before and after
// inflating, `local` the offset of the member's own header.
struct Member
{
    QString name;
    quint32 method = 0;
    quint32 crc = 0;
    quint32 packed = 0;
    quint32 size = 0;
    quint32 local = 0;
};

// Checks one part as it inflates: a whole XML document and, for a worksheet, its rows. A sheet's rows
// as they were passed on are compared byte for byte where its data opens, and counted there without
// parsing them again (they are most of the file).
class PartCheck
{
public:
    // `sheet` is null for parts that are no worksheet. With no known row bytes (-1 or 0) a
    // worksheet is parsed as XML throughout and its rows are counted there.
    PartCheck(const QString& name, const SheetContent* sheet)
        : name_(name)
        , sheet_(sheet)
        , xml_(name.endsWith(QLatin1String(".xml")) || name.endsWith(QLatin1String(".rels")))
        , comparesRows_(sheet && sheet->rowBytes > 0)
    {
        crc_ = quint32(crc32(0, nullptr, 0));
    }

    void add(const char* data, qsizetype size)
    {
        if (!comparesRows_) {
            parse(data, size);
            return;
        }
        qsizetype i = 0;
        // The data falls into three stretches: up to the opening (rowsLeft_ is -1), the known rows
        // (above 0) and the rest (0). If the opening ends at byte 300 of a 65536-byte chunk and
        // 1000000 row bytes are due, 300 bytes are parsed, 65236 go into the checksum and 934764
        // stay due.
        if (rowsLeft_ < 0) {
            i = findOpening(data, size);
            parse(data, i);
        }
        if (rowsLeft_ > 0 && i < size) {
            const qsizetype take = qsizetype(std::min<qint64>(rowsLeft_, size - i));
            crc_ = quint32(crc32(crc_, reinterpret_cast<const Bytef*>(data + i), uInt(take)));
            countRows(data + i, take);
            rowsLeft_ -= take;
            i += take;
        }
        // The parser never sees the known rows, so to it the sheet's data goes straight from the
        // opening to what follows. Rows written after the known ones are parsed and counted here.
        if (i < size)
            parse(data + i, size - i);
    }

    // Empty when the part holds what it must.
    QString finish() const
    {
        // rowsLeft_ is still -1 if the opening never came and above 0 if the rows broke off, so
        // both count as a difference.
        if (comparesRows_ && (rowsLeft_ != 0 || crc_ != sheet_->rowBytesCrc))
            return QStringLiteral("as linhas da planilha \"%1\" diferem das escritas").arg(sheet_->name);
        if (xml_ && (!broken_.isEmpty() || !ended_))
            return QStringLiteral("a parte %1 não é um XML completo").arg(name_);
        if (sheet_ && rows_ != sheet_->rows)
            return QStringLiteral("a planilha \"%1\" tem %2 das %3 linhas escritas").arg(sheet_->name).arg(rows_).arg(sheet_->rows);
        return {};
    }

private:
    static constexpr char Opening[] = "<sheetData>";
    static constexpr char RowOpening[] = "<row ";

    void parse(const char* data, qsizetype size)
    {
        if (!xml_ || size == 0)
            return;
        reader_.addData(QByteArray(data, size));
        while (!reader_.atEnd()) {
            switch (reader_.readNext()) {
            case QXmlStreamReader::StartElement:
                ++depth_;
                if (sheet_ && reader_.name() == QLatin1String("row"))
                    ++rows_;
                break;
            case QXmlStreamReader::EndElement:
                // Depth returns to 0 when the root element closes, which marks the document as
                // whole.
                if (--depth_ == 0)
                    ended_ = true;
                break;
            default:
                break;
            }
        }
        // Running out of data between chunks is normal, as the reader goes on after the next
        // addData(); a part that is cut short shows in ended_ instead. The first real error is
        // kept.
        if (reader_.hasError() && reader_.error() != QXmlStreamReader::PrematureEndOfDocumentError && broken_.isEmpty())
            broken_ = reader_.errorString();
    }

    // How far the data goes up to the end of the opening of the sheet's data (all of it when the
    // opening is not there).
    qsizetype findOpening(const char* data, qsizetype size)
    {
        qsizetype i = 0;
        while (rowsLeft_ < 0 && i < size) {
            const char c = data[i++];
            // On a mismatch a '<' starts a new match, and nothing else can, as it occurs only at
            // the front of the opening. "<sheetViews>" gets six characters far and drops to 0 at
            // the V.
            openingMatched_ = c == Opening[openingMatched_] ? openingMatched_ + 1 : (c == '<' ? 1 : 0);
            if (openingMatched_ == qsizetype(sizeof(Opening) - 1))
                rowsLeft_ = sheet_->rowBytes;
        }
        return i;
    }

    void countRows(const char* data, qsizetype size)
    {
        constexpr qsizetype Size = sizeof(RowOpening) - 1;
        qsizetype i = 0;
        for (;;) {
            // Finishes a match begun earlier, perhaps in the previous chunk. In "</row><row " the
            // '/' ends the first try and the search below jumps to the next '<', whose five
            // matching characters count one row. A '<' inside cell text is stored as an entity, so
            // text cannot count as a row.
            while (rowMatched_ > 0 && i < size) {
                if (data[i] != RowOpening[rowMatched_]) {
                    rowMatched_ = 0; // data[i] is looked at again: it may open a row
                    break;
                }
                ++i;
                if (++rowMatched_ == Size) {
                    ++rows_;
                    rowMatched_ = 0;
                }
            }
            if (i >= size)
                return;
            const void* next = std::memchr(data + i, '<', size_t(size - i));
            if (!next)
                return;
            i = static_cast<const char*>(next) - data + 1;
            rowMatched_ = 1;
        }
    }

    QString name_;
    const SheetContent* sheet_;
    bool xml_;
    bool comparesRows_;
    QXmlStreamReader reader_;
    int depth_ = 0;
    bool ended_ = false;
    QString broken_;
    // Raised by both countRows() and parse(), each for its own stretch of the sheet.
    qint64 rows_ = 0;
    qsizetype openingMatched_ = 0;
    qint64 rowsLeft_ = -1; // -1 until the sheet's data opens
    quint32 crc_ = 0;
    qsizetype rowMatched_ = 0;
};

// Inflates a member through its check; false when it does not inflate to its recorded length and
// checksum.
bool inflateMember(QFile& file, qint64 data, const Member& m, PartCheck& check)
{
    if (!file.seek(data))
        return false;
    z_stream z{};
    // Negative window bits mean raw deflate data, as zip stores it without the zlib header. Method
    // 0 is stored data and uses `z` just to track the input.
    if (m.method == 8 && inflateInit2(&z, -MAX_WBITS) != Z_OK)
        return false;
    QByteArray in(Chunk, Qt::Uninitialized), out(Chunk, Qt::Uninitialized);
    qint64 left = m.packed;
    qint64 produced = 0;
    uLong crc = crc32(0, nullptr, 0);
    bool whole = false;
    for (;;) {
        // Refills only when the input is used up, and never reads beyond the member's packed
        // length.
        if (z.avail_in == 0 && left > 0) {
            const qint64 read = file.read(in.data(), std::min<qint64>(Chunk, left));
            if (read <= 0)
                break;
            left -= read;
            z.next_in = reinterpret_cast<Bytef*>(in.data());
            z.avail_in = uInt(read);
        }
        const char* bytes = reinterpret_cast<const char*>(z.next_in);
        qsizetype have = qsizetype(z.avail_in);
        int rc = Z_STREAM_END;
        if (m.method == 8) {
            bytes = out.constData();
            z.next_out = reinterpret_cast<Bytef*>(out.data());
            z.avail_out = uInt(out.size());
            rc = inflate(&z, Z_NO_FLUSH);
            have = out.size() - qsizetype(z.avail_out);
            if (rc != Z_OK && rc != Z_STREAM_END && !(rc == Z_BUF_ERROR && have > 0))
                break;
        } else {
            // Stored bytes are passed on as read and the end comes with the last of them: of
            // 100000 bytes, 65536 go first with 34464 left, then the rest ends the loop.
            z.avail_in = 0;
            if (left > 0)
                rc = Z_OK;
        }
        if (have > 0) {
            crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes), uInt(have));
            produced += have;
            check.add(bytes, have);
        }
        if (rc == Z_STREAM_END) {
            // The stream must end exactly where the packed data does; bytes left over count as
            // damage.
            whole = left == 0 && z.avail_in == 0;
            break;
        }
        if (have == 0 && z.avail_in == 0 && left == 0)
            break; // the stream ends early
    }
    if (m.method == 8)
        inflateEnd(&z);
    return whole && produced == qint64(m.size) && quint32(crc) == m.crc;
}

// The members of the archive from its central directory, which starts at `directory`; empty with
// `error` set when it is not whole.
std::vector<Member> membersOf(QFile& file, qint64& directory, QString& error)
{
    // Set beforehand so that every early return reports it; cleared once the whole directory has
    // been accepted.
    error = QStringLiteral("o arquivo não é um zip completo");
    const qint64 size = file.size();
    // The end record has 22 bytes plus a comment of at most 65535, so it must start within this
    // tail.
    const qint64 tailSize = std::min<qint64>(size, 22 + 0xFFFF);
    if (tailSize < 22 || !file.seek(size - tailSize))
        return {};
    const QByteArray tail = file.read(tailSize);
    // Searches backwards for the end record's signature; its comment length must then reach
    // exactly to the end of the file.
    qsizetype end = tail.size() - 22;
    while (end >= 0 && le(tail, end, 4) != 0x06054b50)
        --end;
    if (end < 0 || end + 22 + qsizetype(le(tail, end + 20, 2)) != tail.size())
        return {};
    const quint32 count = le(tail, end + 10, 2);
    const qint64 directorySize = le(tail, end + 12, 4);
    directory = le(tail, end + 16, 4);
    // The directory has to end where the end record starts: in a 10000-byte file without a comment
    // that is 9978, so a directory at 9500 must be 478 long.
    if (directory + directorySize != size - tailSize + end || !file.seek(directory))
        return {};
    const QByteArray d = file.read(directorySize);
    if (d.size() != directorySize)
        return {};
    std::vector<Member> members;
    qsizetype at = 0;
    while (at + 46 <= d.size() && le(d, at, 4) == 0x02014b50) {
        Member m;
        m.method = le(d, at + 10, 2);
        m.crc = le(d, at + 16, 4);
        m.packed = le(d, at + 20, 4);
        m.size = le(d, at + 24, 4);
        const qsizetype nameSize = le(d, at + 28, 2);
        m.local = le(d, at + 42, 4);
        if (at + 46 + nameSize > d.size() || (m.method != 0 && m.method != 8) || m.local >= directory)
            return {};
        m.name = QString::fromUtf8(d.mid(at + 46, nameSize));
        members.push_back(m);
        // An entry is 46 fixed bytes followed by name, extra field and comment, each of its own
        // length.
        at += 46 + nameSize + le(d, at + 30, 2) + le(d, at + 32, 2);
    }
    // Entries must fill the directory to its last byte and match the recorded count.
    if (at != d.size() || members.size() != count)
        return {};
    error.clear();
    return members;
}

} // namespace

QString readBack(const QString& path, const std::vector<SheetContent>& sheets)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("o arquivo não pôde ser lido");
    QString error;
    qint64 directory = 0;
    const std::vector<Member> members = membersOf(file, directory, error);
    if (!error.isEmpty())
        return error;

    // Maps each required part to the rows it must hold, null when it is no worksheet. A member not
    // listed here gets null too and is still checked.
    QHash<QString, const SheetContent*> needed;
    for (const char* part : {"[Content_Types].xml", "_rels/.rels", "docProps/app.xml", "docProps/core.xml", "xl/workbook.xml",
                             "xl/_rels/workbook.xml.rels", "xl/styles.xml", "xl/theme/theme1.xml"})
        needed.insert(QString::fromLatin1(part), nullptr);
    for (size_t i = 0; i < sheets.size(); ++i)
        needed.insert(QStringLiteral("xl/worksheets/sheet%1.xml").arg(i + 1), &sheets[i]);

    QSet<QString> seen;
    for (const Member& m : members) {
        if (seen.contains(m.name))
            return QStringLiteral("a parte %1 aparece duas vezes").arg(m.name);
        seen.insert(m.name);
        QByteArray local;
        if (file.seek(m.local))
            local = file.read(30);
        if (local.size() != 30 || le(local, 0, 4) != 0x04034b50)
            return QStringLiteral("a parte %1 está danificada").arg(m.name);
        // The data follows the local header, whose own name and extra lengths are used since they
        // may differ from the directory's. A header at 1000 with a 15-byte name and no extra field
        // puts the data at 1045.
        const qint64 data = qint64(m.local) + 30 + le(local, 26, 2) + le(local, 28, 2);
        PartCheck check(m.name, needed.value(m.name));
        // The packed data must end before the directory starts.
        if (data + m.packed > directory || !inflateMember(file, data, m, check))
            return QStringLiteral("a parte %1 está danificada").arg(m.name);
        const QString wrong = check.finish();
        if (!wrong.isEmpty())
            return wrong;
    }
    for (auto it = needed.cbegin(); it != needed.cend(); ++it)
        if (!seen.contains(it.key()))
            return QStringLiteral("falta a parte %1").arg(it.key());
    return {};
}

} // namespace vorta::xlsx
