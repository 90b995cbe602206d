// The workbook export of a query: 1 000 000 rows of 31 columns (numbers, integers, texts, dates) read
// from the embedded database and written by the export's writer, against the floor: the same cells,
// made in memory, written by a bare libxlsxwriter loop in the same mode. The ratio is of the CPU time of
// the working thread; peak_mb is the process's peak resident memory during the two writes.

#include "BenchMeasure.h"
#include "BenchDemo.h"
#include "platform/data/Database.h"
#include "platform/data/Query.h"
#include "platform/xlsx/QueryWorkbook.h"
#include "platform/xlsx/XlsxWriter.h"
#include "sqlite/EmbeddedDatabase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>

using namespace vorta;

namespace {

// The counts fix the column order the benchmark relies on: numbers 0-7, integers 8-15, texts
// 16-25, dates 26-30. build creates the table in that order and floor writes its cells in it.
constexpr int Numbers = 8, Integers = 8, Texts = 10, Dates = 5;
constexpr int Columns = Numbers + Integers + Texts + Dates; // 31
constexpr int FirstDay = 43831;                               // 01/01/2020 as a count of days

// Column c of row i, as the table holds it and the floor makes it.
double numberOf(qint64 i, int c) { return double((i * (c + 7)) % 1000000) / 100.0; }
qint64 integerOf(qint64 i, int c) { return (i * (c + 3)) % 100000; }
// Repeats after 2000 rows and shifts by 37 days from one column to the next. Row 1990 of column 1
// gives 2027 % 2000 = 27, so floor writes 43831 + 27 = 43858 where the table holds 2020-01-28
// 00:00:00.
int dayOf(qint64 i, int c) { return int((i + c * 37) % 2000); }
std::string textOf(qint64 i, int c)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "Produto %lld lote %d", static_cast<long long>(i), c);
    return buffer;
}

// Fills the table in one SQL insert, so that no row passes through the client here. The
// expressions repeat numberOf, integerOf, textOf and dayOf with the same multipliers and moduli;
// changing one side alone would make the export and the floor write different cells.
void build(const QSqlDatabase& db, int rows)
{
    QStringList columns, values;
    for (int c = 0; c < Numbers; ++c) {
        columns << QStringLiteral("n%1 number(14,2)").arg(c);
        values << QStringLiteral("((i * %1) % 1000000) / 100.0").arg(c + 7);
    }
    for (int c = 0; c < Integers; ++c) {
        columns << QStringLiteral("i%1 integer").arg(c);
        values << QStringLiteral("(i * %1) % 100000").arg(c + 3);
    }
    for (int c = 0; c < Texts; ++c) {
        columns << QStringLiteral("t%1 varchar2(40)").arg(c);
        values << QStringLiteral("'Produto ' || i || ' lote %1'").arg(c);
    }
    for (int c = 0; c < Dates; ++c) {
        columns << QStringLiteral("d%1 date").arg(c);
        values << QStringLiteral("date('2020-01-01', '+' || ((i + %1) % 2000) || ' days') || ' 00:00:00'").arg(c * 37);
    }
    QSqlQuery q(db);
    // The recursion starts at 0 and stops once i reaches rows - 1, which makes the rows 0 to rows
    // - 1. The starting row is there whatever the bound, so rows has to be at least 1.
    const bool ok = q.exec(QStringLiteral("create table vorta_ven.exporta (%1)").arg(columns.join(u','))) &&
                    q.exec(QStringLiteral("insert into vorta_ven.exporta with recursive n(i) as (select 0 union all select i + 1 from n "
                                          "where i < %1) select %2 from n")
                               .arg(rows - 1)
                               .arg(values.join(u',')));
    if (!ok)
        qFatal("data: %s", qPrintable(q.lastError().text()));
}

void floor(const QString& file, int rows)
{
    const QByteArray path = QFile::encodeName(file);
    // The options take a plain pointer, so this array is a named local that lives until the book
    // is closed. It puts the temporary files beside the output.
    QByteArray tmpdir = QFile::encodeName(QFileInfo(file).absolutePath());
    lxw_workbook_options options{};
    // In this mode libxlsxwriter keeps one row in memory and flushes it when the next one starts,
    // so the loop below has to write the rows in ascending order.
    options.constant_memory = LXW_TRUE;
    options.tmpdir = tmpdir.data();
    lxw_workbook* book = workbook_new_opt(path.constData(), &options);
    lxw_format* date = workbook_add_format(book);
    format_set_num_format(date, "dd/mm/yyyy");
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Relatório");
    workbook_add_worksheet(book, "Planilha2");
    auto check = [](lxw_error e) {
        if (e != LXW_NO_ERROR)
            qFatal("floor: %s", lxw_strerror(e));
    };
    char name[16];
    for (int c = 0; c < Columns; ++c) {
        std::snprintf(name, sizeof name, "C%d", c);
        check(worksheet_write_string(sheet, 0, lxw_col_t(c), name, nullptr));
    }
    for (qint64 i = 0; i < rows; ++i) {
        // Row 0 holds the headings, so record 0 goes to row 1. A sheet has 1 048 576 rows, enough
        // for 1 000 000 records and the headings; beyond that the write fails and check ends the
        // run.
        const lxw_row_t row = lxw_row_t(i + 1);
        int col = 0;
        for (int c = 0; c < Numbers; ++c)
            check(worksheet_write_number(sheet, row, lxw_col_t(col++), numberOf(i, c), nullptr));
        for (int c = 0; c < Integers; ++c)
            check(worksheet_write_number(sheet, row, lxw_col_t(col++), double(integerOf(i, c)), nullptr));
        for (int c = 0; c < Texts; ++c)
            check(worksheet_write_string(sheet, row, lxw_col_t(col++), textOf(i, c).c_str(), nullptr));
        for (int c = 0; c < Dates; ++c)
            check(worksheet_write_number(sheet, row, lxw_col_t(col++), double(FirstDay + dayOf(i, c)), date));
    }
    check(workbook_close(book));
}

double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

void resetPeak()
{
    // On Linux, writing 5 here sets the process's peak resident size back to its present size.
    // main calls it after the build, so the memory the build took stays out of the peak.
    std::ofstream("/proc/self/clear_refs") << "5";
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir tmp;
    qputenv("VORTA_CONFIG", (tmp.path() + QStringLiteral("/vorta.conf")).toUtf8());
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;

    const DemoOptions o = bench::benchDemoOptions(10);
    QElapsedTimer timer;
    timer.start();
    const QString dataDir = tmp.path() + QStringLiteral("/data");
    createDemoDatabase(dataDir, o);
    build(bench::setupConnection(dataDir), rows);
    bench::closeSetup();
    openEmbeddedDatabase(QStringLiteral("bench"), dataDir, QStringLiteral("vorta$admin"), o.password);
    std::printf("data: %d rows x %d columns built in %.1f s\n", rows, Columns, timer.elapsed() / 1000.0);

    data::Database db(QStringLiteral("Data_Base"));
    db.adopt(QStringLiteral("bench"));
    const QString ours = tmp.filePath(QStringLiteral("exporta.xlsx"));
    const QString bare = tmp.filePath(QStringLiteral("floor.xlsx"));

    resetPeak();
    QElapsedTimer wall;
    double cpu = threadCpuMs();
    wall.start();
    // Set inside the callback of save; should the callback not run, it stays 0 and the check below
    // stops the run.
    qint64 written = 0;
    {
        data::Query q;
        q.setForwardOnly(true);
        q.sql() << QStringLiteral("select * from vorta_ven.exporta");
        q.open();
        xlsx::Workbook book;
        book.Filename = ours;
        book.addSheet();
        book.setSheetName(0, QStringLiteral("Relatório"));
        book.save([&](xlsx::Sheet& sheet) { written = xlsx::writeQuery(sheet, q); });
    }
    // Read after the block has closed, so releasing the query and the workbook counts as work of
    // the export.
    const double oursCpu = threadCpuMs() - cpu;
    const double oursWall = double(wall.nsecsElapsed()) / 1e6;
    if (written != rows)
        qFatal("wrote %lld rows of %d", static_cast<long long>(written), rows);

    cpu = threadCpuMs();
    wall.restart();
    floor(bare, rows);
    const double floorCpu = threadCpuMs() - cpu;
    const double floorWall = double(wall.nsecsElapsed()) / 1e6;
    // There is no reset between the two writes, so this is the higher peak of both.
    const double peak = bench::peakResidentMb();

    std::printf("export: cpu %.0f ms, wall %.0f ms, %.1f MB\n", oursCpu, oursWall, QFileInfo(ours).size() / 1048576.0);
    std::printf("floor:  cpu %.0f ms, wall %.0f ms, %.1f MB\n", floorCpu, floorWall, QFileInfo(bare).size() / 1048576.0);
    std::printf("wall-clock ratio: %.2f\n", oursWall / floorWall);
    db.release();
    // 1300 ms against 1000 ms gives ratio=1.30. The target is printed for the reader and not
    // enforced; the exit status does not depend on it.
    std::printf("xlsx ratio=%.2f peak_mb=%.0f target=1.3\n", oursCpu / floorCpu, peak);
    return 0;
}
