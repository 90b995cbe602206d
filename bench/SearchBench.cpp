// The search dialog over a 500 000-row product table on the embedded database: the time from Open
// until the dialog shows its first screen of rows, and the time of a search that finds 10 rows, each
// against the floor: preparing the same statement with a bare QSqlQuery and fetching its first 50 rows.
// The checkbox dialog's Open (its statement described, then the show step's one search) is measured
// against the same floor as the first.

#include "BenchDemo.h"
#include "platform/data/Database.h"
#include "platform/data/Query.h"
#include "platform/data/SqlDialect.h"
#include "platform/widgets/DBGrid.h"
#include "platform/widgets/ToolbarButton.h"
#include "search/C_PesquisaGlobal5.h"
#include "search/C_PesquisaGlobal5Report.h"
#include "search/SearchPredicate.h"
#include "sqlite/EmbeddedDatabase.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace vorta;

namespace {

double medianMs(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Prepares the statement as the engine runs it, binds the values and reads up to 50 rows.
double floorMs(const QSqlDatabase& conn, const QString& oracleSql, const QVariantList& values,
               int* rows = nullptr)
{
    QElapsedTimer timer;
    timer.start();
    const std::vector<data::EngineStatement> statements = data::engineStatements(conn, oracleSql);
    const data::SqlDialect* dialect = data::dialectFor(conn);
    QSqlQuery q(conn);
    q.setForwardOnly(true);
    if (!q.prepare(statements.back().sql))
        qFatal("prepare: %s", qPrintable(q.lastError().text()));
    for (const QVariant& v : values)
        q.addBindValue(dialect ? dialect->toEngine(v) : v);
    if (!q.exec())
        qFatal("exec: %s", qPrintable(q.lastError().text()));
    int n = 0;
    while (n < 50 && q.next()) {
        for (int c = 0; c < q.record().count(); ++c)
            static_cast<void>(q.value(c));
        ++n;
    }
    const double ms = timer.nsecsElapsed() / 1e6;
    if (rows)
        *rows = n;
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir tmp;
    qputenv("VORTA_CONFIG", (tmp.path() + QStringLiteral("/vorta.conf")).toUtf8());
    const int rows = argc > 1 ? std::atoi(argv[1]) : 500000;

    const DemoOptions o = bench::benchDemoOptions(10);
    QElapsedTimer timer;
    timer.start();
    createDemoDatabase(tmp.path() + QStringLiteral("/data"), o);
    {
        QSqlQuery q(bench::setupConnection(tmp.path() + QStringLiteral("/data")));
        const bool ok =
            q.exec(QStringLiteral(
                "create table vorta_ven.produto_pesquisa (codigo integer, descricao varchar2(60), "
                "sequencial_linha integer)")) &&
            q.exec(QStringLiteral(
                       "insert into vorta_ven.produto_pesquisa with recursive n(i) as (select 1 union "
                       "all select i + 1 from n where i < %1) select 1000 + i, 'Produto ' || "
                       "printf('%06d', (i * 7919) % %1), 1 + i % 9 from n")
                       .arg(rows));
        if (!ok)
            qFatal("data: %s", qPrintable(q.lastError().text()));
    }
    bench::closeSetup();
    const QSqlDatabase conn =
        openEmbeddedDatabase(QStringLiteral("bench"), tmp.path() + QStringLiteral("/data"), QStringLiteral("vorta$admin"), o.password);
    std::printf("data: %d rows built in %.1f s\n", rows, timer.elapsed() / 1000.0);

    data::Database db(QStringLiteral("Data_Base"));
    db.adopt(QStringLiteral("bench"));

    // The shape of the product search of the stock screen: a join and the order of the description.
    // A second argument "unordered" drops the order, for comparison.
    const bool ordered = argc <= 2 || qstrcmp(argv[2], "unordered") != 0;
    const QString sql =
        QStringLiteral("select p.codigo \"Código\", p.descricao \"Produto\", l.descricao \"Linha\"\n"
                       "  from vorta_ven.produto_pesquisa p, vorta_ven.linha l\n"
                       " where p.sequencial_linha = l.sequencial_linha") +
        (ordered ? QStringLiteral("\n order by p.descricao") : QString());
    const QString text = QStringLiteral("produto 00012"); // "Produto 000120" to "Produto 000129"

    TF_PesquisaGlobal5 dialog;
    dialog.resize(800, 600);
    std::vector<double> openMs, searchMs, openFloor, searchFloor;
    int found = 0;
    int floorFound = 0;
    for (int run = 0; run < 5; ++run) {
        dialog.Word_Search->setText(text);
        QElapsedTimer clock;
        QTimer::singleShot(0, &dialog, [&] {
            // The modal loop runs: the window is shown; paint its first screen of rows.
            dialog.DBGrid1->viewport()->repaint();
            openMs.push_back(clock.nsecsElapsed() / 1e6);
            clock.restart();
            dialog.B_LocalizaClick(dialog.B_Localiza);
            dialog.DBGrid1->viewport()->repaint();
            searchMs.push_back(clock.nsecsElapsed() / 1e6);
            found = dialog.DBGrid1->model()->rowCount();
            dialog.reject();
        });
        clock.start();
        dialog.Open(sql, 1, 2, 3, pgWordSearch, QString());

        openFloor.push_back(floorMs(conn, sql, {}));
        const QString filtered =
            QStringLiteral("SELECT * FROM (\n%1\n)\nWHERE Upper(\"Produto\") LIKE :v").arg(sql);
        searchFloor.push_back(floorMs(conn, filtered, {QStringLiteral("%PRODUTO 00012%")}, &floorFound));
    }

    // The checkbox dialog over the same statement, its search box empty as on a first call.
    TF_PesquisaGlobal5Report report;
    report.resize(800, 600);
    std::vector<double> reportMs;
    int reportRows = 0;
    for (int run = 0; run < 5; ++run) {
        report.Word_Search->clear();
        report.parametrosPesquisa.Sql = sql;
        QElapsedTimer clock;
        QTimer::singleShot(0, &report, [&] {
            report.cxGrid1->viewport()->repaint();
            reportMs.push_back(clock.nsecsElapsed() / 1e6);
            reportRows = report.cxGrid1->model()->rowCount();
            report.reject();
        });
        clock.start();
        report.Open();
    }
    const double reportOpen = medianMs(reportMs);

    const double open = medianMs(openMs);
    const double search = medianMs(searchMs);
    const double of = medianMs(openFloor);
    const double sf = medianMs(searchFloor);
    std::printf(
        "floor open (prepare + first 50 rows): %.1f ms; dialog open to first screen: %.1f ms (median of 5)\n",
        of, open);
    std::printf("floor search (%d rows): %.1f ms; dialog search (%d rows): %.1f ms (median of 5)\n",
                floorFound, sf, found, search);
    std::printf("checkbox dialog open to first screen (%d rows read): %.1f ms (median of 5); "
                "report_open ratio=%.2f target=2.0\n",
                reportRows, reportOpen, reportOpen / of);
    std::printf("search_open ratio=%.2f search_ratio=%.2f target=2.0\n", open / of, search / sf);
    db.release();
    return found == 10 && floorFound == 10 && reportRows > 0 ? 0 : 1;
}
