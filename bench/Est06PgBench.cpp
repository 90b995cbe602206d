// The stock balance on the central server, on the plant of the embedded benchmark (the same rows, copied
// into a private PostgreSQL cluster): what the user waits for after the view command (the screen's
// preparation block, then both report queries read through, every value, by the data layer), for each
// cost basis, against a bare GROUP BY of the same warehouse's movements on the same server summing the
// same types as the preparation's pass; then 8 sessions at once, each on a warehouse of its own, against
// 8 such GROUP BYs at once. Both sides run with one worker per query (the preparation's INSERT cannot use
// parallel workers, and the machine has two cores). Times are the clock's: the work is the server's.

#include "BenchMeasure.h"
#include "BenchDemo.h"
#include "Est06PgBench.h"

#include "PgCluster.h"
#include "Servers.h"
#include "StockBench.h"
#include "platform/base/Exception.h"
#include "platform/base/Settings.h"
#include "platform/data/Database.h"
#include "platform/data/Query.h"
#include "platform/data/Servers.h"
#include "platform/data/SqlDialect.h"
#include "postgres/PostgresDemo.h"
#include "reports/U_RFechamentoEstoqueV2.h"

#include <QDateTime>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <barrier>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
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

// The same movements summed per product by the server alone, as the preparation's pass reads them and
// in the same type (binary sums of the numeric columns). The outer sums read every per-product sum: a
// count alone lets the server drop the sums and only group.
const QString GroupBy = QStringLiteral(
    "SELECT count(*), sum(qe), sum(pe), sum(ve), sum(qs), sum(ps) FROM (SELECT m.sequencial_produto, "
    "sum(CASE WHEN m.tipo_movimento = 'E' THEN m.quantidade::float8 END) qe, sum(CASE WHEN m.tipo_movimento = 'E' THEN m.peso::float8 END) pe, "
    "sum(CASE WHEN m.tipo_movimento = 'E' THEN m.valor::float8 END) ve, sum(CASE WHEN m.tipo_movimento = 'S' THEN m.quantidade::float8 END) qs, "
    "sum(CASE WHEN m.tipo_movimento = 'S' THEN m.peso::float8 END) ps "
    "FROM vorta_mat.movimento_estoque m WHERE m.codigo_almoxarifado = :almox AND m.codigo_empresa = :empresa "
    "AND m.data_movimento <= :data GROUP BY m.sequencial_produto) g");

Binds floorBinds(int warehouse, int company)
{
    return {{QStringLiteral("data"), QDateTime(EndDate, QTime(23, 59, 59))},
            {QStringLiteral("almox"), warehouse},
            {QStringLiteral("empresa"), company}};
}

// The screen's view command on a connection of its own: its preparation block with the parameters it
// binds, then both report queries read once, front to back, through the data layer.
class Screen
{
public:
    struct Texts
    {
        QStringList prepare, report, summary;
    };
    // The statements as the screen holds them.
    static Texts screenTexts()
    {
        TF_RFechamentoEstoqueV2 form;
        return {form.Q_PreparaDados.sql(), form.Q_Relatorio.sql(), form.Q_Resumo.sql()};
    }

    // Made where the data layer's aliases are kept (the main thread); run on the connection's thread.
    Screen(const QString& alias, const Texts& texts)
        : db_(alias)
        , prepare_(alias)
        , report_(alias)
        , summary_(alias)
    {
        prepare_.setSql(texts.prepare);
        report_.setSql(texts.report);
        summary_.setSql(texts.summary);
        report_.setForwardOnly(true);
        summary_.setForwardOnly(true);
    }

    void adopt(const QString& connection) { db_.adopt(connection); }
    void release()
    {
        db_.closeDataSets();
        db_.release();
    }

    void prepare(int warehouse, int company, int custo)
    {
        prepare_.paramByName(QStringLiteral("custo")).setAsInteger(custo);
        prepare_.paramByName(QStringLiteral("data_base")).setAsDate(EndDate);
        prepare_.paramByName(QStringLiteral("tabela_preco_estoque")).setAsFloat(1);
        prepare_.paramByName(QStringLiteral("codigo_almoxarifado")).setAsFloat(warehouse);
        prepare_.paramByName(QStringLiteral("codigo_empresa")).setAsFloat(company);
        for (const char* p : {"linha", "grupo_sif", "sequencial_produto"})
            prepare_.paramByName(QString::fromLatin1(p)).setAsFloat(0);
        prepare_.execSql();
    }
    qint64 readReport() { return bench::readThrough(report_); }
    qint64 readSummary() { return bench::readThrough(summary_); }
    qint64 view(int warehouse, int company, int custo)
    {
        prepare(warehouse, company, custo);
        return readReport() + readSummary();
    }

private:
    data::Database db_;
    data::Query prepare_, report_, summary_;
};

// The session as the host prepares it: the role enabled with its password, the conventions, the company.
void prepareSession(const QSqlDatabase& db, int company)
{
    run(db, QStringLiteral("SET ROLE %1 IDENTIFIED BY %2")
                .arg(QString::fromLatin1(Settings::DefaultRole), benchDemoOptions(FullProducts).rolePassword));
    run(db, QStringLiteral("BEGIN VORTA.SET_NLS_PARAMETERS; END;"));
    run(db, QStringLiteral("BEGIN VORTA.PKG_VORTA.SET_EMPRESA(:empresa); END;"), {{QStringLiteral("empresa"), company}});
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
    auto session = [&](const QString& name, int company) {
        QSqlDatabase db = server.open(name, address, QString::fromLatin1(BenchUser), QString::fromLatin1(BenchPassword));
        QSqlQuery(db).exec(QStringLiteral("SET max_parallel_workers_per_gather = 0"));
        prepareSession(db, company);
        return db;
    };

    const Screen::Texts texts = Screen::screenTexts();
    if (qEnvironmentVariableIsSet("EST06_PG_EXPLAIN")) { // where the preparation's time goes, in the server's log
        test::PgConnection owner(cluster, database, cluster.superuser(), cluster.superuserPassword());
        for (const char* sql : {"LOAD 'auto_explain'", "SET auto_explain.log_min_duration = 0", "SET auto_explain.log_analyze = on",
                                "SET auto_explain.log_nested_statements = on", "SET max_parallel_workers_per_gather = 0",
                                "SET SESSION AUTHORIZATION \"vorta$admin\""})
            QSqlQuery(owner.db()).exec(QString::fromLatin1(sql));
        prepareSession(owner.db(), 1);
        run(owner.db(), texts.prepare.join(u'\n'),
            {{QStringLiteral("custo"), 3}, {QStringLiteral("data_base"), QDateTime(EndDate, QTime(0, 0))},
             {QStringLiteral("tabela_preco_estoque"), 1}, {QStringLiteral("codigo_almoxarifado"), MeasuredWarehouse},
             {QStringLiteral("codigo_empresa"), 1}, {QStringLiteral("linha"), 0}, {QStringLiteral("grupo_sif"), 0},
             {QStringLiteral("sequencial_produto"), 0}});
        QFile log(cluster.socketDir() + QStringLiteral("/server.log"));
        if (log.open(QIODevice::ReadOnly))
            std::printf("%s\n", log.readAll().right(20000).constData());
    }

    // One session: the view command for each cost basis against the bare GROUP BY, interleaved.
    double worst = 0;
    {
        const QString name = QStringLiteral("pg.single");
        QSqlDatabase db = session(name, 1);
        Screen screen(name, texts);
        screen.adopt(name);
        qint64 cells = 0;
        for (int custo = 0; custo <= 3; ++custo) // warm
            cells = screen.view(MeasuredWarehouse, 1, custo);
        run(db, GroupBy, floorBinds(MeasuredWarehouse, 1));
        if (qEnvironmentVariableIsSet("EST06_PARTS")) { // where the measured time goes
            for (int custo = 0; custo <= 3; ++custo) {
                const double p = wallMs([&] { screen.prepare(MeasuredWarehouse, 1, custo); });
                const double r = wallMs([&] { screen.readReport(); });
                const double s = wallMs([&] { screen.readSummary(); });
                std::printf("parts, basis %d: prepare %.1f ms, Q_Relatorio %.1f ms, Q_Resumo %.1f ms\n", custo, p, r, s);
            }
        }
        std::vector<double> floorMs;
        std::vector<std::vector<double>> basisMs(4);
        for (int r = 0; r < rounds; ++r) {
            for (int custo = 0; custo <= 3; ++custo) {
                double f = 0, m = 0;
                auto runFloor = [&] { f = wallMs([&] { run(db, GroupBy, floorBinds(MeasuredWarehouse, 1)); }); };
                auto runMeasured = [&] { m = wallMs([&] { screen.view(MeasuredWarehouse, 1, custo); }); };
                if ((r + custo) % 2 == 0) {
                    runFloor();
                    runMeasured();
                } else {
                    runMeasured();
                    runFloor();
                }
                floorMs.push_back(f);
                basisMs[size_t(custo)].push_back(m);
            }
        }
        const double f = median(floorMs);
        std::printf("bare GROUP BY on the server (binary sums): median %.1f ms, min %.1f ms\n", f, minimum(floorMs));
        for (int custo = 0; custo <= 3; ++custo) {
            const double m = median(basisMs[size_t(custo)]);
            worst = std::max(worst, m / f);
            std::printf("preparation + Q_Relatorio + Q_Resumo, basis %d: median %.1f ms, min %.1f ms, ratio %.2f\n", custo, m,
                        minimum(basisMs[size_t(custo)]), m / f);
        }
        std::printf("%lld values read per run\n", static_cast<long long>(cells));
        screen.release();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("pg.single"));

    // Eight sessions at once, each on a warehouse of its own, each a thread with its connection; every
    // step starts in all of them together and ends when the last one is done.
    static const std::pair<int, int> warehouses[] = {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {11, 2}, {12, 2}, {21, 3}, {22, 3}};
    constexpr int Sessions = 8;
    enum class Step { Floor, View, Stop };
    std::vector<std::unique_ptr<Screen>> screens;
    for (int s = 0; s < Sessions; ++s)
        screens.push_back(std::make_unique<Screen>(QStringLiteral("pg.concurrent.%1").arg(s), texts));
    std::barrier sync(Sessions + 1);
    Step step = Step::Stop;
    std::vector<QString> failures(Sessions);
    std::vector<std::thread> threads;
    for (int s = 0; s < Sessions; ++s) {
        threads.emplace_back([&, s] {
            const QString name = QStringLiteral("pg.concurrent.%1").arg(s);
            const auto [warehouse, company] = warehouses[s];
            {
                std::optional<QSqlDatabase> db;
                try {
                    db = session(name, company);
                    screens[size_t(s)]->adopt(name);
                    run(*db, GroupBy, floorBinds(warehouse, company)); // warm
                    screens[size_t(s)]->view(warehouse, company, s % 4);
                } catch (const std::exception& e) {
                    failures[size_t(s)] = QString::fromUtf8(e.what());
                }
                for (;;) {
                    sync.arrive_and_wait(); // start
                    if (step == Step::Stop)
                        break;
                    try {
                        if (failures[size_t(s)].isEmpty() && step == Step::Floor)
                            run(*db, GroupBy, floorBinds(warehouse, company));
                        else if (failures[size_t(s)].isEmpty())
                            screens[size_t(s)]->view(warehouse, company, s % 4);
                    } catch (const std::exception& e) {
                        failures[size_t(s)] = QString::fromUtf8(e.what());
                    }
                    sync.arrive_and_wait(); // done
                }
                screens[size_t(s)]->release();
                if (db)
                    db->close();
            }
            QSqlDatabase::removeDatabase(name);
        });
    }
    auto atOnce = [&](Step what) {
        step = what;
        QElapsedTimer clock;
        clock.start();
        sync.arrive_and_wait();
        sync.arrive_and_wait();
        return clock.nsecsElapsed() / 1e6;
    };
    std::vector<double> concurrentFloor, concurrentView;
    for (int r = 0; r < rounds; ++r) {
        if (r % 2 == 0) {
            concurrentFloor.push_back(atOnce(Step::Floor));
            concurrentView.push_back(atOnce(Step::View));
        } else {
            concurrentView.push_back(atOnce(Step::View));
            concurrentFloor.push_back(atOnce(Step::Floor));
        }
    }
    step = Step::Stop;
    sync.arrive_and_wait();
    for (std::thread& t : threads)
        t.join();
    screens.clear();
    for (const QString& f : failures) {
        if (!f.isEmpty())
            throw std::runtime_error(f.toStdString());
    }
    const double cf = median(concurrentFloor);
    const double cp = median(concurrentView);
    std::printf("8 bare GROUP BYs at once: median %.1f ms, min %.1f ms\n", cf, minimum(concurrentFloor));
    std::printf("8 preparations + Q_Relatorio + Q_Resumo at once: median %.1f ms, min %.1f ms\n", cp, minimum(concurrentView));
    std::printf("est06_pg ratio=%.2f rounds=%d target=1.5\n", worst, rounds);
    std::printf("est06_pg_concurrent ratio=%.2f rounds=%d target=1.5\n", cp / cf, rounds);
    return 0;
}
