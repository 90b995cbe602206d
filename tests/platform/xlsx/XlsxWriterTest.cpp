// Workbooks read back from their files: cells, their types and formats, worksheet names.

#include "platform/base/Exception.h"
#include "platform/data/Query.h"
#include "platform/data/Variant.h"
#include "platform/xlsx/QueryWorkbook.h"
#include "platform/xlsx/ReadBack.h"
#include "platform/xlsx/XlsxWriter.h"
#include "support/Errors.h"
#include "support/TestDatabase.h"
#include "support/XlsxReader.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vorta;
using namespace vorta::test;

namespace {

// A table of every kind of column on the test connection, one row of values and one of nulls.
void createKinds(const Connection& c)
{
    // A temp table is seen only by the connection that created it, so the query must run on this
    // one. Column n exists to put the row of values before the row of nulls.
    QSqlQuery q(c.db());
    for (const char* sql : {
             "create temp table kinds (valor number(12,2), inteiro integer, texto varchar2(40), data date, momento date, n integer)",
             "insert into kinds values (1234.5, 42, '=SOMA(A1:A2)', '2026-06-30 00:00:00', '2026-06-30 14:05:09', 1)",
             "insert into kinds values (null, null, null, null, null, 2)",
         })
        ASSERT_TRUE(q.exec(QString::fromLatin1(sql))) << q.lastError().text().toStdString();
}

QString serial(const QDateTime& dt)
{
    // With 15 significant digits the fraction of the day stays fine enough for seconds, one of
    // which is about 0.0000116 of a day.
    return QString::number(toDays(dt), 'g', 15);
}

TEST(QueryWorkbook, CellsFollowTheFieldTypesAndNullsAndTheWorksheetsAccumulate)
{
    Connection c;
    DataBaseAlias alias(c);
    createKinds(c);
    data::Query q;
    q.sql() << QStringLiteral("select valor VALOR, inteiro INTEIRO, texto TEXTO, data DATA, momento MOMENTO from kinds order by n");
    q.open();
    q.setDisplayLabel(QStringLiteral("TEXTO"), QStringLiteral("Fórmula?"));
    q.next(); // the export starts from the first record wherever the query stands

    QTemporaryDir dir;
    xlsx::Workbook book;
    book.Filename = dir.filePath(QStringLiteral("saida")); // no extension: written under exactly that name
    // The workbook already has one worksheet, so this makes two. The second gets the default name
    // checked below.
    book.addSheet();
    book.setSheetName(0, QStringLiteral("Relatório"));
    // Stays at -1 if save never calls the function, which then fails the check for two records.
    qint64 records = -1;
    // save passes the first worksheet to the function; the one added above stays empty.
    book.save([&](xlsx::Sheet& sheet) { records = xlsx::writeQuery(sheet, q); });
    EXPECT_EQ(records, 2);
    EXPECT_TRUE(q.eof());

    const XlsxBook read = readXlsx(book.Filename);
    ASSERT_TRUE(read.error.isEmpty()) << read.error.toStdString();
    ASSERT_EQ(read.sheets.size(), 2);
    EXPECT_EQ(read.sheets[0].name, QStringLiteral("Relatório"));
    EXPECT_EQ(read.sheets[1].name, QStringLiteral("Planilha2"));
    EXPECT_TRUE(read.sheets[1].cells.isEmpty());
    const auto& cells = read.sheets[0].cells;

    // The third heading is the display label set on the query, not the column name TEXTO.
    const QStringList headings{"VALOR", "INTEIRO", "Fórmula?", "DATA", "MOMENTO"};
    for (int col = 0; col < headings.size(); ++col) {
        const XlsxCell cell = cells.value(xlsx::cellName(0, col));
        // An inlineStr cell holds its text in itself instead of pointing into a shared table of
        // strings.
        EXPECT_EQ(cell.type, QStringLiteral("inlineStr"));
        EXPECT_EQ(cell.value, headings[col]);
    }
    const QDateTime day(QDate(2026, 6, 30), QTime(0, 0));
    const QDateTime moment(QDate(2026, 6, 30), QTime(14, 5, 9));
    struct Expected
    {
        const char* cell;
        QString type, value, format;
        bool present = true;
    };
    // An empty type stands for a number. The date format follows the value and not the column:
    // MOMENTO shows hours for 14:05:09, but its null becomes zero and gets the plain date format.
    const Expected expected[] = {
        {"A2", {}, QStringLiteral("1234.5"), {}},
        {"B2", {}, QStringLiteral("42"), {}},
        // A text that starts like a formula stays a text.
        {"C2", QStringLiteral("inlineStr"), QStringLiteral("=SOMA(A1:A2)"), {}},
        {"D2", {}, serial(day), QStringLiteral("dd/mm/yyyy")},
        {"E2", {}, serial(moment), QStringLiteral("dd/mm/yyyy hh:mm:ss")},
        // Nulls: numbers 0, dates the zero date, texts nothing.
        {"A3", {}, QStringLiteral("0"), {}},
        {"B3", {}, QStringLiteral("0"), {}},
        {"C3", {}, {}, {}, false},
        {"D3", {}, QStringLiteral("0"), QStringLiteral("dd/mm/yyyy")},
        {"E3", {}, QStringLiteral("0"), QStringLiteral("dd/mm/yyyy")},
    };
    for (const Expected& e : expected) {
        const QString ref = QString::fromLatin1(e.cell);
        SCOPED_TRACE(e.cell);
        // Checks for absence too: a null text must leave no cell at all, not an empty one.
        ASSERT_EQ(cells.contains(ref), e.present);
        if (!e.present)
            continue;
        const XlsxCell cell = cells.value(ref);
        EXPECT_EQ(cell.type, e.type);
        // Numbers are compared as values, so their spelling in the file may differ. The allowance
        // of 1e-9 days is far below a second. Texts that are no numbers give 0 on both sides and
        // are compared exactly below.
        EXPECT_NEAR(cell.value.toDouble(), e.value.toDouble(), 1e-9) << cell.value.toStdString();
        if (e.type == QLatin1String("inlineStr")) {
            EXPECT_EQ(cell.value, e.value);
        }
        EXPECT_EQ(cell.numberFormat, e.format);
        EXPECT_TRUE(cell.formula.isEmpty());
    }
    // Five headings, five values and four cells for the nulls, as the null text has none.
    EXPECT_EQ(cells.size(), 5 + 5 + 4);

    // Another save through the same workbook: one more empty worksheet; an empty query gives the
    // heading row only.
    data::Query empty;
    empty.sql() << QStringLiteral("select valor VALOR, texto TEXTO from kinds where 1 = 0");
    empty.open();
    book.addSheet();
    book.save([&](xlsx::Sheet& sheet) { xlsx::writeQuery(sheet, empty); });
    const XlsxBook again = readXlsx(book.Filename);
    ASSERT_EQ(again.sheets.size(), 3);
    EXPECT_EQ(again.sheets[2].name, QStringLiteral("Planilha3"));
    // The cells of the first save are gone: a save writes the file anew and does not add to what
    // it held.
    EXPECT_EQ(again.sheets[0].cells.keys(), (QList<QString>{QStringLiteral("A1"), QStringLiteral("B1")}));
}

// Each case writes something a worksheet cannot hold. The error must name the cell, and the file
// that was there before must keep its bytes.
TEST(XlsxWriter, ACellThatCannotBeWrittenIsAnErrorAndLeavesTheTargetAsItWas)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("saldo.xlsx"));
    {
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("planilha antiga");
    }
    struct Case
    {
        const char* name;
        std::function<void(xlsx::Sheet&)> write;
        const char* cell;
    };
    // Rows and columns count from 0 in the calls but the message uses worksheet names: row 2,
    // column 1 is B3, and row 2000000, column 0 is A2000001.
    const Case cases[] = {
        {"a row already passed", [](xlsx::Sheet& s) { s.writeNumber(5, 0, 1); s.writeNumber(2, 1, 2); }, "B3"},
        {"a text longer than a cell holds", [](xlsx::Sheet& s) { s.writeString(1, 2, QString(40000, u'x')); }, "C2"},
        {"a number that is not finite", [](xlsx::Sheet& s) { s.writeNumber(0, 3, std::numeric_limits<double>::infinity()); }, "D1"},
        {"past the last row", [](xlsx::Sheet& s) { s.writeNumber(2000000, 0, 1); }, "A2000001"},
        {"a text holding a NUL", [](xlsx::Sheet& s) { s.writeString(0, 4, QStringLiteral("antes") + QChar(0) + QStringLiteral("depois")); }, "E1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Writing and commit run together, so the error may come from either. The writer is gone
        // before the folder is looked at.
        const QString error = errorOf([&] {
            xlsx::Writer writer(target);
            xlsx::Sheet& sheet = writer.addSheet(QStringLiteral("Relatório"));
            c.write(sheet);
            writer.commit();
        });
        // The blank after the name keeps a longer one from matching: B3 must not be found in B30.
        EXPECT_TRUE(error.contains(QStringLiteral("célula %1 ").arg(QString::fromLatin1(c.cell)))) << error.toStdString();
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), QByteArray("planilha antiga"));
        // Hidden files are listed too, so a temporary file left behind by the failed writer fails
        // the test.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("saldo.xlsx")});
    }
    // A worksheet name may not hold a slash; the error must come from addSheet, without a commit.
    EXPECT_FALSE(errorOf([&] { xlsx::Writer(target).addSheet(QStringLiteral("a/b")); }).isEmpty());
}

// Texts read back as written, also one that looks like the file's own escape for a character; a name as
// long as the folder takes; a binary column shows its display text, never its bytes.
TEST(XlsxWriter, TextsLongNamesAndBinaryColumnsReadBackAsTheyWere)
{
    QTemporaryDir dir;
    // 250 characters with the extension. Where a name may have 255, a temporary file named after
    // the target has room for only five more.
    const QString target = dir.filePath(QString(245, u'b') + QStringLiteral(".xlsx"));
    {
        xlsx::Writer writer(target);
        xlsx::Sheet& sheet = writer.addSheet(QStringLiteral("Relatório"));
        // In a workbook _x0041_ stands for the letter A, so this text written without escaping
        // would read back as loteAb.
        sheet.writeString(0, 0, QStringLiteral("lote_x0041_b"));
        // The escape's hexadecimal digits may be in either case, so both forms are tried.
        sheet.writeString(0, 1, QStringLiteral("_x00e9_ e _X00E9_"));
        writer.commit();
    }
    const XlsxBook texts = readXlsx(target);
    ASSERT_FALSE(texts.sheets.isEmpty());
    EXPECT_EQ(texts.sheets[0].cells.value(QStringLiteral("A1")).value, QStringLiteral("lote_x0041_b"));
    EXPECT_EQ(texts.sheets[0].cells.value(QStringLiteral("B1")).value, QStringLiteral("_x00e9_ e _X00E9_"));

    Connection c;
    DataBaseAlias alias(c);
    data::Query q;
    // The first blob is 40000 letters A, longer than the 32767 characters a cell can hold. The
    // second contains a NUL and a byte that is not valid UTF-8. Written as texts, neither could be
    // stored as it is.
    q.sql() << QStringLiteral("select 'Frigorífico' \"NOME\", cast(replace(hex(zeroblob(20000)), '0', 'A') as blob) \"LOGO\" from dual "
                              "union all select 'Outro', x'4100FF42' from dual");
    q.open();
    xlsx::Workbook book;
    book.Filename = dir.filePath(QStringLiteral("logo.xlsx"));
    const QString error = errorOf([&] { book.save([&](xlsx::Sheet& sheet) { xlsx::writeQuery(sheet, q); }); });
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    const XlsxBook logos = readXlsx(book.Filename);
    ASSERT_FALSE(logos.sheets.isEmpty());
    EXPECT_EQ(logos.sheets[0].cells.value(QStringLiteral("B2")).value, QStringLiteral("(BLOB)"));
    EXPECT_EQ(logos.sheets[0].cells.value(QStringLiteral("B3")).value, QStringLiteral("(BLOB)"));
}

// A workbook read back finds what a damaged file lacks: a member that no longer inflates to its
// checksum, an archive cut short, rows fewer than written, rows that differ from those passed on.
TEST(XlsxReadBack, FindsWhatADamagedWorkbookLacks)
{
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("saldo.xlsx"));
    {
        xlsx::Writer writer(good);
        xlsx::Sheet& sheet = writer.addSheet(QStringLiteral("Saldo Estoque"));
        for (int row = 0; row < 300; ++row)
            sheet.writeString(row, 0, QStringLiteral("Produto %1").arg(row));
        writer.commit();
    }
    QFile file(good);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const qsizetype sheetData = bytes.indexOf("xl/worksheets/sheet1.xml") + 200;
    // Keeps the changed byte in the first half of the file, away from the zip directory at its
    // end, so that it falls in the worksheet's compressed data.
    ASSERT_LT(sheetData, bytes.size() / 2);
    QByteArray flipped = bytes;
    // Flipping one bit surely changes the byte and keeps the length, so the archive's structure
    // stays intact.
    flipped[sheetData] = char(flipped[sheetData] ^ 0x10);

    // The first case shows that an undamaged file gives no complaint. Cutting 100 bytes removes
    // the record that closes a zip. For the missing and differing rows the file is whole, and it
    // is the expected content that disagrees with it.
    const struct
    {
        const char* name;
        QByteArray file;
        xlsx::SheetContent sheet;
        QString found; // empty: nothing wrong
    } cases[] = {
        {"whole", bytes, {QStringLiteral("Saldo Estoque"), 300}, {}},
        {"a byte changed", flipped, {QStringLiteral("Saldo Estoque"), 300}, QStringLiteral("a parte xl/worksheets/sheet1.xml está danificada")},
        {"cut short", bytes.chopped(100), {QStringLiteral("Saldo Estoque"), 300}, QStringLiteral("não é um zip completo")},
        {"rows missing", bytes, {QStringLiteral("Saldo Estoque"), 301}, QStringLiteral("tem 300 das 301 linhas escritas")},
        {"rows differ", bytes, {QStringLiteral("Saldo Estoque"), 300, 64, 0}, QStringLiteral("as linhas da planilha \"Saldo Estoque\" diferem")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one path, so Truncate is needed: the shortened file would otherwise keep
        // the tail of the one before.
        const QString path = dir.filePath(QStringLiteral("copia.xlsx"));
        QFile copy(path);
        ASSERT_TRUE(copy.open(QIODevice::WriteOnly | QIODevice::Truncate));
        copy.write(c.file);
        // Closing writes out what QFile still buffers before the file is read back.
        copy.close();
        const QString found = xlsx::readBack(path, {c.sheet});
        if (c.found.isEmpty())
            EXPECT_TRUE(found.isEmpty()) << found.toStdString();
        else
            EXPECT_TRUE(found.contains(c.found)) << found.toStdString();
    }
}

} // namespace
