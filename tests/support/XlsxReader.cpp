/*
 * Reads a workbook back into plain structures so that tests can check what was written. The zip
 * archive is unpacked into a map from part name to bytes, then the XML parts are parsed in order
 * of need: styles, shared strings and relationships come before the sheets, which refer to them by
 * index or id. Failure to open the file, find the archive's directory or find a sheet is told
 * through an error text, not an exception.
 */
#include "XlsxReader.h"

#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <zlib.h>

namespace vorta::test {

namespace {

// A text as a spreadsheet program shows it: "_xHHHH_" stands for the character with that code.
QString unescaped(const QString& text)
{
    if (!text.contains(QLatin1String("_x")))
        return text;
    static const QRegularExpression escape(QStringLiteral("_x([0-9A-Fa-f]{4})_"));
    QString out;
    qsizetype at = 0;
    // For a_x0041_b the match spans 1 to 8: a is copied, A is added, and b is left for the return.
    // Replaced text is not scanned again, so _x005F_x000D_ gives the literal _x000D_ and not a
    // carriage return.
    for (auto it = escape.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        out += text.mid(at, m.capturedStart() - at);
        out += QChar(char16_t(m.captured(1).toUShort(nullptr, 16)));
        at = m.capturedEnd();
    }
    return out + text.mid(at);
}

// Reads a little-endian number of up to four bytes: 34 12 gives 0x1234. The caller keeps the range
// within the array.
quint32 le(const QByteArray& b, qsizetype at, int bytes)
{
    quint32 v = 0;
    // The cast to quint8 matters where char is signed: a byte of 0x80 or more would otherwise
    // extend its sign over the higher bytes.
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | quint8(b.at(at + i));
    return v;
}

QByteArray inflateRaw(const QByteArray& in, qsizetype size)
{
    QByteArray out(size, Qt::Uninitialized);
    z_stream z{};
    // Negative window bits mean raw deflate data, which is how a zip holds it, without zlib's
    // header and checksum.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        return {};
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
    z.avail_in = uInt(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    // The whole stream must fit the size given in one call; if it does not reach its end, the
    // result is empty.
    const int rc = inflate(&z, Z_FINISH);
    inflateEnd(&z);
    return rc == Z_STREAM_END ? out : QByteArray();
}

QString attr(const QXmlStreamReader& x, const char* name)
{
    return x.attributes().value(QLatin1String(name)).toString();
}

} // namespace

QHash<QString, QByteArray> readZip(const QString& path, QString* error)
{
    QHash<QString, QByteArray> parts;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot open ") + path;
        return parts;
    }
    const QByteArray zip = file.readAll();
    // The end record takes at least 22 bytes and may be followed by a comment of unknown length,
    // so the search starts at the last possible place and goes backwards. A file shorter than that
    // starts below zero and is reported as no zip.
    qsizetype end = zip.size() - 22;
    while (end >= 0 && le(zip, end, 4) != 0x06054b50)
        --end;
    if (end < 0) {
        if (error)
            *error = QStringLiteral("not a zip: ") + path;
        return parts;
    }
    const quint32 entries = le(zip, end + 10, 2);
    qsizetype at = le(zip, end + 16, 4);
    // Stops at the stated count, at the end of the file or at a wrong signature, whichever comes
    // first.
    for (quint32 i = 0; i < entries && at + 46 <= zip.size() && le(zip, at, 4) == 0x02014b50; ++i) {
        const quint32 method = le(zip, at + 10, 2);
        const quint32 packed = le(zip, at + 20, 4);
        const quint32 size = le(zip, at + 24, 4);
        const quint32 nameLength = le(zip, at + 28, 2);
        const quint32 skip = nameLength + le(zip, at + 30, 2) + le(zip, at + 32, 2);
        const qsizetype local = le(zip, at + 42, 4);
        const QString name = QString::fromUtf8(zip.mid(at + 46, nameLength));
        // The local header has its own name and extra lengths, and its extra field can differ from
        // the directory's, so the start of the data is worked out from the local one.
        const qsizetype data = local + 30 + le(zip, local + 26, 2) + le(zip, local + 28, 2);
        const QByteArray stored = zip.mid(data, packed);
        // Method 0 means stored as is; any other is treated as deflate.
        parts.insert(name, method == 0 ? stored : inflateRaw(stored, size));
        at += 46 + skip;
    }
    return parts;
}

const XlsxSheet* XlsxBook::sheet(const QString& name) const
{
    // The pointer leads into the book's own list, so it holds only while the book lives and the
    // list is unchanged.
    for (const XlsxSheet& s : sheets)
        if (s.name == name)
            return &s;
    return nullptr;
}

XlsxBook readXlsx(const QString& path)
{
    XlsxBook book;
    const QHash<QString, QByteArray> parts = readZip(path, &book.error);
    if (!book.error.isEmpty())
        return book;

    // Styles: number format and boldness of each cell style.
    QHash<int, QString> formats;
    QList<bool> boldFonts;
    QList<QPair<QString, bool>> styles;
    {
        QXmlStreamReader x(parts.value(QStringLiteral("xl/styles.xml")));
        // font, b and xf elements also occur in other sections of the styles, such as
        // cellStyleXfs; counting those would shift the indexes that cells use.
        bool inFonts = false, inCellXfs = false;
        while (!x.atEnd()) {
            x.readNext();
            const QStringView n = x.name();
            if (x.isStartElement()) {
                if (n == u"numFmt")
                    formats.insert(attr(x, "numFmtId").toInt(), attr(x, "formatCode"));
                else if (n == u"fonts")
                    inFonts = true;
                else if (inFonts && n == u"font")
                    boldFonts << false;
                else if (inFonts && n == u"b" && !boldFonts.isEmpty())
                    boldFonts.last() = true;
                else if (n == u"cellXfs")
                    inCellXfs = true;
                else if (inCellXfs && n == u"xf") {
                    const int id = attr(x, "numFmtId").toInt();
                    // Format 0 is the general one and gives an empty text. An id the workbook does
                    // not define is built in, so 14 becomes builtin:14.
                    const QString code = id == 0 ? QString() : formats.value(id, QStringLiteral("builtin:%1").arg(id));
                    styles << qMakePair(code, boldFonts.value(attr(x, "fontId").toInt()));
                }
            } else if (x.isEndElement()) {
                if (n == u"fonts")
                    inFonts = false;
                else if (n == u"cellXfs")
                    inCellXfs = false;
            }
        }
    }
    QStringList shared;
    {
        QXmlStreamReader x(parts.value(QStringLiteral("xl/sharedStrings.xml")));
        while (!x.atEnd()) {
            x.readNext();
            // Each si is one entry, even an empty one, so that positions match the indexes in the
            // cells. Rich text splits an entry into several t elements, which are joined.
            if (x.isStartElement() && x.name() == u"si")
                shared << QString();
            else if (x.isStartElement() && x.name() == u"t" && !shared.isEmpty())
                shared.last() += unescaped(x.readElementText());
        }
    }
    QHash<QString, QString> targets;
    {
        QXmlStreamReader x(parts.value(QStringLiteral("xl/_rels/workbook.xml.rels")));
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == u"Relationship")
                targets.insert(attr(x, "Id"), attr(x, "Target"));
        }
    }
    QXmlStreamReader w(parts.value(QStringLiteral("xl/workbook.xml")));
    while (!w.atEnd()) {
        w.readNext();
        if (!w.isStartElement() || w.name() != u"sheet")
            continue;
        XlsxSheet sheet;
        sheet.name = attr(w, "name");
        // The id leads to a path relative to xl, so worksheets/sheet1.xml is looked up as
        // xl/worksheets/sheet1.xml. A missing part leaves a sheet without cells.
        const QString target = targets.value(w.attributes().value(QLatin1String("r:id")).toString());
        QXmlStreamReader x(parts.value(QStringLiteral("xl/") + target));
        XlsxCell* cell = nullptr;
        while (!x.atEnd()) {
            x.readNext();
            if (!x.isStartElement())
                continue;
            const QStringView n = x.name();
            if (n == u"row") {
                XlsxRow row;
                row.outlineLevel = attr(x, "outlineLevel").toInt();
                row.hidden = attr(x, "hidden") == QLatin1String("1");
                // Just rows that are grouped or hidden are kept; a row not found in the map is a
                // plain one.
                if (row.outlineLevel || row.hidden)
                    sheet.rows.insert(attr(x, "r").toInt(), row);
            } else if (n == u"c") {
                // Set anew at every c element, and the v, f and t elements that follow fill in
                // this cell.
                cell = &sheet.cells[attr(x, "r")];
                cell->type = attr(x, "t");
                const QString s = attr(x, "s");
                if (!s.isEmpty()) {
                    cell->numberFormat = styles.value(s.toInt()).first;
                    cell->bold = styles.value(s.toInt()).second;
                }
            } else if (cell && n == u"v") {
                cell->value = x.readElementText();
                // For type s the value is an index into the shared strings, not the text itself.
                if (cell->type == QLatin1String("s"))
                    cell->value = shared.value(cell->value.toInt());
            } else if (cell && n == u"f") {
                cell->formula = x.readElementText();
            } else if (cell && n == u"t") {
                // Inline text may also come in several runs, hence the appending.
                cell->value += unescaped(x.readElementText());
            }
        }
        book.sheets << sheet;
    }
    // A missing or unreadable workbook part ends up here too, since it yields no sheet.
    if (book.sheets.isEmpty())
        book.error = QStringLiteral("no worksheets in ") + path;
    return book;
}

} // namespace vorta::test
