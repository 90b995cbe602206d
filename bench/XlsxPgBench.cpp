// The workbook export of a query read from the central server: the peak resident memory of the client
// writing 1 000 000 rows of 31 columns (numbers, integers, texts, dates), against the same export of a
// quarter of them. A client that holds the whole result grows with the rows; one that reads them a batch
// at a time stays level (the target: at most 1.5 times the quarter's peak). Each export runs in a child
// process of its own, on a private cluster.

#include "BenchMeasure.h"
#include "BenchDemo.h"
#include "PgCluster.h"
#include "Servers.h"
#include "platform/data/Database.h"
#include "platform/data/Query.h"
#include "platform/data/Servers.h"
#include "platform/xlsx/QueryWorkbook.h"
#include "postgres/PostgresDemo.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

using namespace vorta;

namespace {

constexpr int Numbers = 8, Integers = 8, Texts = 10, Dates = 5;
const QString Database = QStringLiteral("vorta_xlsx");

// Makes and fills the table in one statement; the casts give its columns their types. linha, the
// row number from 0, is there for the exports to cut the table by.
void build(const QSqlDatabase& db, int rows)
{
    QStringList values;
    // The doubled %% stands for SQL's modulo sign until the replace below makes it single. The
    // blank after it matters: %2000 without it would read as a place marker of arg.
    for (int c = 0; c < Numbers; ++c)
        values << QStringLiteral("(((i * %1) %% 1000000) / 100.0)::numeric(14,2) n%2").arg(c + 7).arg(c);
    for (int c = 0; c < Integers; ++c)
        values << QStringLiteral("((i * %1) %% 100000)::integer i%2").arg(c + 3).arg(c);
    for (int c = 0; c < Texts; ++c)
        values << QStringLiteral("('Produto ' || i || ' lote %1')::varchar(40) t%1").arg(c);
    for (int c = 0; c < Dates; ++c)
        values << QStringLiteral("(timestamp '2020-01-01' + ((i + %1) %% 2000) * interval '1 day')::timestamp(0) d%2").arg(c * 37).arg(c);
    QSqlQuery q(db);
    const QString sql = QStringLiteral("CREATE TABLE vorta_ven.exporta AS SELECT i linha, %1 FROM generate_series(0, %2) i")
                            .arg(values.join(QStringLiteral(", ")).replace(QStringLiteral("%%"), QStringLiteral("%")))
                            .arg(rows - 1);
    // The table belongs to the role that makes it, so vorta_sessao needs the grant to read it.
    // ANALYZE gives the planner its statistics before the first export.
    if (!q.exec(sql) || !q.exec(QStringLiteral("GRANT SELECT ON vorta_ven.exporta TO vorta_sessao"))
        || !q.exec(QStringLiteral("ANALYZE vorta_ven.exporta")))
        qFatal("data: %s", qPrintable(q.lastError().text()));
}

// One export, in this process: its rows, and the process's peak.
int child(const QStringList& args)
{
    data::ServerAddress address;
    address.driver = QStringLiteral("QPSQL");
    address.host = args.at(0);
    address.port = args.at(1).toInt();
    address.databaseName = Database;
    const int rows = args.at(2).toInt();
    const DemoOptions o = bench::benchDemoOptions(10);
    registerServers();
    data::requireServer(address.driver).open(QStringLiteral("bench"), address, QStringLiteral("vorta$admin"), o.password);
    qint64 written = 0;
    QTemporaryDir tmp;
    QElapsedTimer wall;
    wall.start();
    {
        data::Database db(QStringLiteral("Data_Base"));
        db.adopt(QStringLiteral("bench"));
        {
            // The inner block ends the query and the workbook before db.release() lets the
            // connection go.
            data::Query q;
            q.setForwardOnly(true);
            // linha selects and orders the rows but is left out of the columns, so the workbook
            // has 31. With rows = 250000 the query takes linha 0 to 249999.
            q.sql() << QStringLiteral("select n0, n1, n2, n3, n4, n5, n6, n7, i0, i1, i2, i3, i4, i5, i6, i7, t0, t1, t2, t3, t4, t5, "
                                      "t6, t7, t8, t9, d0, d1, d2, d3, d4 from vorta_ven.exporta where linha < :linhas order by linha");
            q.paramByName(QStringLiteral("linhas")).setAsInteger(rows);
            q.open();
            xlsx::Workbook book;
            book.Filename = tmp.filePath(QStringLiteral("exporta.xlsx"));
            book.addSheet();
            book.setSheetName(0, QStringLiteral("Relatório"));
            book.save([&](xlsx::Sheet& sheet) { written = xlsx::writeQuery(sheet, q); });
        }
        db.release();
    }
    if (written != rows)
        qFatal("wrote %lld rows of %d", static_cast<long long>(written), rows);
    // peakOf reads this line back: peak_mb has to stay a whole number right after that name.
    std::printf("rows=%d wall_ms=%lld peak_mb=%.0f\n", rows, static_cast<long long>(wall.elapsed()), bench::peakResidentMb());
    return 0;
}

// A process's peak does not fall again, so an export run after a larger one in the same process
// would show the larger peak; hence a child process for each size.
double peakOf(const test::PgCluster& cluster, int rows)
{
    QProcess p;
    // The child's errors go straight to the parent's error stream; its standard output is kept for
    // the match below.
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), cluster.socketDir(), QString::number(cluster.port()),
                                                      QString::number(rows)});
    // Waits without a time limit. A child that could not start, crashed or returned a nonzero
    // status stops the benchmark.
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        qFatal("the export of %d rows failed", rows);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    std::printf("%s", qPrintable(out));
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("peak_mb=(\\d+)")).match(out);
    if (!m.hasMatch())
        qFatal("no peak in: %s", qPrintable(out));
    return m.captured(1).toDouble();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir tmp;
    qputenv("VORTA_CONFIG", (tmp.path() + QStringLiteral("/vorta.conf")).toUtf8());
    const QStringList args = app.arguments().mid(1);
    // Tested before the cluster is made, since the child logs in to its parent's.
    if (args.size() == 4 && args[0] == QLatin1String("--child"))
        return child(args.mid(1));

    const int rows = args.isEmpty() ? 1000000 : args[0].toInt();
    test::PgCluster cluster;
    cluster.createDatabase(Database);
    QElapsedTimer timer;
    timer.start();
    {
        // This connection closes with the block, before the exports start. build comes second
        // because it needs the schema and the role, which it does not create itself.
        const test::PgConnection owner(cluster, Database, cluster.superuser(), cluster.superuserPassword());
        createPostgresDemo(owner.db(), bench::benchDemoOptions(10));
        build(owner.db(), rows);
    }
    std::printf("data: %d rows x %d columns built in %.1f s\n", rows, Numbers + Integers + Texts + Dates, timer.elapsed() / 1000.0);
    // Both exports read the same table and differ in the bound on linha: 1000000 / 4 = 250000
    // rows, then the full number.
    const double quarter = peakOf(cluster, rows / 4);
    const double whole = peakOf(cluster, rows);
    // 150 MB against 120 MB gives ratio=1.25, within the target, which is printed and not
    // enforced.
    std::printf("xlsx_pg peak_mb=%.0f peak_mb_quarter=%.0f ratio=%.2f target=1.5\n", whole, quarter, whole / quarter);
    return 0;
}
