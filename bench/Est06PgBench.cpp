// The stock balance preparation on the central server, on the plant of the embedded benchmark (the same
// rows, copied into a private PostgreSQL cluster): the preparation as the screen runs it, for each cost
// basis, against a bare GROUP BY of the same warehouse's movements on the same server; then the
// throughput of 8 sessions at once, each preparing a warehouse of its own, against 8 such GROUP BYs at
// once. Both sides run with one worker per query (the preparation's INSERT cannot use parallel workers,
// and the machine has two cores). Times are the clock's: the work is the server's.

#include "BenchDemo.h"
#include "Est06PgBench.h"

#include "PgCluster.h"
#include "Servers.h"
#include "StockBench.h"
#include "platform/base/Exception.h"
#include "platform/data/Servers.h"
#include "platform/data/SqlDialect.h"
#include "postgres/PostgresDemo.h"

#include <QDateTime>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <thread>
#include <vector>

using namespace vorta;
using namespace vorta::bench;

namespace {

using Binds = std::map<QString, QVariant>;

// Runs a text written in Oracle's dialect as the data layer does; the rows of its last statement are read
// through and counted.
qint64 run(const QSqlDatabase& db, const QString& sql, const Binds& binds = {})
{
    const data::SqlDialect* dialect = data::dialectFor(db);
    qint64 rows = 0;
    QStringList textParameters; // every value is bound with its own type
    for (const auto& [name, value] : binds) {
        if (value.typeId() == QMetaType::QString)
            textParameters << name;
    }
    for (const data::EngineStatement& st : data::engineStatements(db, sql, &textParameters)) {
        QSqlQuery q(db);
        dialect->prepareCursor(q);
        if (!q.prepare(st.sql))
            throw DatabaseError(dialect->errorMessage(q.lastError()));
        for (const QString& p : st.parameters)
            q.addBindValue(dialect->toEngine(binds.at(p)));
        if (!q.exec())
            throw DatabaseError(dialect->errorMessage(q.lastError()));
        rows = 0;
        while (q.isSelect() && q.next())
            ++rows;
    }
    return rows;
}

// Copies a table of the embedded plant into the server, a slice at a time.
void copyTable(sqlite3* from, const char* select, const QSqlDatabase& to, const QString& table, const QStringList& columns)
{
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(from, select, -1, &st, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(from));
    std::vector<DemoRow> rows;
    auto flush = [&] {
        if (!rows.empty())
            copyRows(to, table, columns, rows);
        rows.clear();
    };
    while (sqlite3_step(st) == SQLITE_ROW) {
        DemoRow row;
        for (int c = 0; c < sqlite3_column_count(st); ++c) {
            switch (sqlite3_column_type(st, c)) {
            case SQLITE_INTEGER:
                row.emplace_back(qint64(sqlite3_column_int64(st, c)));
                break;
            case SQLITE_FLOAT:
                row.emplace_back(sqlite3_column_double(st, c));
                break;
            case SQLITE_NULL:
                row.emplace_back(std::monostate{});
                break;
            default:
                row.emplace_back(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c))));
                break;
            }
        }
        rows.push_back(std::move(row));
        if (rows.size() == 100000)
            flush();
    }
    flush();
    sqlite3_finalize(st);
}

const QString Prepare = QStringLiteral("BEGIN vorta_pcp.pkg_consulta_estoque.carrega_registros_est06(:custo, :data, 1, :almox, "
                                       ":empresa, 0, 0, 0); END;");
// The same movements summed per product by the server alone, as the preparation's pass reads them. The
// outer sums read every per-product sum: a count alone lets the server drop the sums and only group.
const QString GroupBy = QStringLiteral(
    "SELECT count(*), sum(qe), sum(pe), sum(ve), sum(qs), sum(ps) FROM (SELECT m.sequencial_produto, sum(CASE WHEN m.tipo_movimento = 'E' THEN m.quantidade END) qe, "
    "sum(CASE WHEN m.tipo_movimento = 'E' THEN m.peso END) pe, sum(CASE WHEN m.tipo_movimento = 'E' THEN m.valor END) ve, "
    "sum(CASE WHEN m.tipo_movimento = 'S' THEN m.quantidade END) qs, sum(CASE WHEN m.tipo_movimento = 'S' THEN m.peso END) ps "
    "FROM vorta_mat.movimento_estoque m WHERE m.codigo_almoxarifado = :almox AND m.codigo_empresa = :empresa "
    "AND m.data_movimento <= :data GROUP BY m.sequencial_produto) g");

Binds bindsFor(int warehouse, int company, int custo)
{
    return {{QStringLiteral("custo"), custo},
            {QStringLiteral("data"), QDateTime(EndDate, QTime(23, 59, 59))},
            {QStringLiteral("almox"), warehouse},
            {QStringLiteral("empresa"), company}};
}

double wallMs(const std::function<void()>& work)
{
    QElapsedTimer t;
    t.start();
    work();
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int runEst06OnPostgres(int movements, int rounds)
{
    QTemporaryDir tmp;
    const QString dataDir = tmp.path() + QStringLiteral("/data");
    QElapsedTimer timer;
    timer.start();
    buildPlant(dataDir, movements, FullProducts);
    test::PgCluster cluster;
    const QString database = QStringLiteral("bench");
    cluster.createDatabase(database);
    {
        test::PgConnection owner(cluster, database, cluster.superuser(), cluster.superuserPassword());
        DemoOptions o = benchDemoOptions(FullProducts); // the embedded plant's, under its account
        o.user = QString::fromLatin1(BenchUser);
        createPostgresDemo(owner.db(), o);
        sqlite3* plant = openPlantFiles(dataDir);
        // The plant's own process orders (the demo's among them) replace the demo's.
        for (const char* sql : {"BEGIN", "DELETE FROM vorta_pcp.ordem_processo_item", "DELETE FROM vorta_pcp.ordem_processo"}) {
            QSqlQuery q(owner.db());
            if (!q.exec(QString::fromLatin1(sql)))
                throw std::runtime_error(q.lastError().text().toStdString());
        }
        copyTable(plant,
                  "SELECT SEQUENCIAL_MOVIMENTO, CODIGO_EMPRESA, CODIGO_ALMOXARIFADO, SEQUENCIAL_PRODUTO, DATA_MOVIMENTO, "
                  "TIPO_MOVIMENTO, ESPECIE, DOCUMENTO, QUANTIDADE, PESO, VALOR FROM MOVIMENTO_ESTOQUE",
                  owner.db(), QStringLiteral("vorta_mat.movimento_estoque"),
                  {QStringLiteral("sequencial_movimento"), QStringLiteral("codigo_empresa"), QStringLiteral("codigo_almoxarifado"),
                   QStringLiteral("sequencial_produto"), QStringLiteral("data_movimento"), QStringLiteral("tipo_movimento"),
                   QStringLiteral("especie"), QStringLiteral("documento"), QStringLiteral("quantidade"), QStringLiteral("peso"),
                   QStringLiteral("valor")});
        copyTable(plant,
                  "SELECT SEQUENCIAL_ORDEM, CODIGO_EMPRESA, CODIGO_ALMOXARIFADO, DESCRICAO, DATA_ABERTURA, DATA_ENCERRAMENTO "
                  "FROM VORTA_PCP.ORDEM_PROCESSO",
                  owner.db(), QStringLiteral("vorta_pcp.ordem_processo"),
                  {QStringLiteral("sequencial_ordem"), QStringLiteral("codigo_empresa"), QStringLiteral("codigo_almoxarifado"),
                   QStringLiteral("descricao"), QStringLiteral("data_abertura"), QStringLiteral("data_encerramento")});
        copyTable(plant,
                  "SELECT SEQUENCIAL_ITEM, SEQUENCIAL_ORDEM, SEQUENCIAL_PRODUTO, TIPO, QUANTIDADE, PESO FROM VORTA_PCP.ORDEM_PROCESSO_ITEM",
                  owner.db(), QStringLiteral("vorta_pcp.ordem_processo_item"),
                  {QStringLiteral("sequencial_item"), QStringLiteral("sequencial_ordem"), QStringLiteral("sequencial_produto"),
                   QStringLiteral("tipo"), QStringLiteral("quantidade"), QStringLiteral("peso")});
        sqlite3_close(plant);
        for (const char* sql : {"COMMIT", "SELECT vorta_admin.acerta_sequencias()", "ANALYZE"}) {
            QSqlQuery q(owner.db());
            if (!q.exec(QString::fromLatin1(sql)))
                throw std::runtime_error(q.lastError().text().toStdString());
        }
    }
    std::printf("data: %d products, %d movements in 10 warehouses (%d in warehouse %d), copied into PostgreSQL; built in %.1f s\n",
                FullProducts, movements, (movements + 3) / 4, MeasuredWarehouse, timer.elapsed() / 1000.0);

    registerServers();
    const data::Server& server = data::requireServer(QStringLiteral("QPSQL"));
    data::ServerAddress address;
    address.driver = QStringLiteral("QPSQL");
    address.host = cluster.socketDir();
    address.port = cluster.port();
    address.databaseName = database;
    auto session = [&](const QString& name) {
        QSqlDatabase db = server.open(name, address, QString::fromLatin1(BenchUser), QString::fromLatin1(BenchPassword));
        QSqlQuery(db).exec(QStringLiteral("SET max_parallel_workers_per_gather = 0"));
        return db;
    };

    if (qEnvironmentVariableIsSet("EST06_PG_EXPLAIN")) { // where the preparation's time goes, in the server's log
        test::PgConnection owner(cluster, database, cluster.superuser(), cluster.superuserPassword());
        for (const char* sql : {"LOAD 'auto_explain'", "SET auto_explain.log_min_duration = 0", "SET auto_explain.log_analyze = on",
                                "SET auto_explain.log_nested_statements = on", "SET max_parallel_workers_per_gather = 0",
                                "SELECT vorta.iniciar_sessao()"})
            QSqlQuery(owner.db()).exec(QString::fromLatin1(sql));
        run(owner.db(), Prepare, bindsFor(MeasuredWarehouse, 1, 0));
        QFile log(cluster.socketDir() + QStringLiteral("/server.log"));
        if (log.open(QIODevice::ReadOnly))
            std::printf("%s\n", log.readAll().right(20000).constData());
    }

    // One session: the preparation of each cost basis against the bare GROUP BY, interleaved.
    double worst = 0;
    {
        QSqlDatabase db = session(QStringLiteral("pg.single"));
        for (int custo = 0; custo <= 3; ++custo) // warm
            run(db, Prepare, bindsFor(MeasuredWarehouse, 1, custo));
        run(db, GroupBy, bindsFor(MeasuredWarehouse, 1, 0));
        std::vector<double> floorMs;
        std::vector<std::vector<double>> basisMs(4);
        for (int r = 0; r < rounds; ++r) {
            for (int custo = 0; custo <= 3; ++custo) {
                const Binds b = bindsFor(MeasuredWarehouse, 1, custo);
                const double f = wallMs([&] { run(db, GroupBy, b); });
                const double m = wallMs([&] { run(db, Prepare, b); });
                floorMs.push_back(f);
                basisMs[size_t(custo)].push_back(m);
            }
        }
        const double f = median(floorMs);
        std::printf("bare GROUP BY on the server: median %.1f ms, min %.1f ms\n", f, minimum(floorMs));
        for (int custo = 0; custo <= 3; ++custo) {
            const double m = median(basisMs[size_t(custo)]);
            worst = std::max(worst, m / f);
            std::printf("preparation on the server, basis %d: median %.1f ms, min %.1f ms, ratio %.2f\n", custo, m,
                        minimum(basisMs[size_t(custo)]), m / f);
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("pg.single"));

    // Eight sessions at once, each on a warehouse of its own.
    static const std::pair<int, int> warehouses[] = {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {11, 2}, {12, 2}, {21, 3}, {22, 3}};
    constexpr int Sessions = 8;
    std::vector<double> concurrentFloor, concurrentPrepare;
    auto atOnce = [&](const QString& sql) {
        std::atomic<int> ready{0};
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        std::vector<QString> failures(Sessions);
        QElapsedTimer clock;
        for (int s = 0; s < Sessions; ++s) {
            threads.emplace_back([&, s] {
                const QString name = QStringLiteral("pg.concurrent.%1").arg(s);
                try {
                    QSqlDatabase db = session(name);
                    const Binds b = bindsFor(warehouses[s].first, warehouses[s].second, s % 4);
                    run(db, sql, b); // warm
                    ++ready;
                    while (!go)
                        std::this_thread::yield();
                    run(db, sql, b);
                    db.close();
                } catch (const Exception& e) {
                    failures[size_t(s)] = e.message();
                    ++ready;
                }
                QSqlDatabase::removeDatabase(name);
            });
        }
        while (ready < Sessions)
            std::this_thread::yield();
        clock.start();
        go = true;
        for (std::thread& t : threads)
            t.join();
        const double ms = clock.nsecsElapsed() / 1e6;
        for (const QString& f : failures) {
            if (!f.isEmpty())
                throw std::runtime_error(f.toStdString());
        }
        return ms;
    };
    for (int r = 0; r < rounds; ++r) {
        concurrentFloor.push_back(atOnce(GroupBy));
        concurrentPrepare.push_back(atOnce(Prepare));
    }
    const double cf = median(concurrentFloor);
    const double cp = median(concurrentPrepare);
    std::printf("8 bare GROUP BYs at once: median %.1f ms, min %.1f ms\n", cf, minimum(concurrentFloor));
    std::printf("8 preparations at once: median %.1f ms, min %.1f ms\n", cp, minimum(concurrentPrepare));
    std::printf("est06_pg ratio=%.2f target=2.0\n", worst);
    std::printf("est06_pg_concurrent ratio=%.2f target=2.0\n", cp / cf);
    return 0;
}
