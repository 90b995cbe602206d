// The stock balance preparation as the user waits for it: the screen's preparation block and both
// report queries read through, for each cost basis, on a plant of 10 warehouses and 2 000 000 movements
// (the measured warehouse holding a quarter of them, inserted out of date order, one process order per
// 1 000 movements). The floor is the cheapest plain read of the same columns of that warehouse's
// movements and orders, aggregated in a hash table in C++. The ratio is of the medians of the time the
// working thread had the processor (the wall-clock ratio is printed too). The floor starts with the
// upper halves of the vector registers clear, as the engine's loops do (platform/base/VectorState.h):
// run after the measured work's string hashing, it would otherwise take twice as long.
//
// Usage: bench_est06 [--engine embedded|postgres] [movements] [rounds]

#include "BenchMeasure.h"
#include "Est06PgBench.h"
#include "StockBench.h"
#include "platform/data/Database.h"
#include "platform/data/Query.h"
#include "reports/U_RFechamentoEstoqueV2.h"
#include "sqlite/EmbeddedDatabase.h"

#include <QApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace vorta;
using namespace vorta::bench;

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString engine = QStringLiteral("embedded");
    if (const qsizetype at = args.indexOf(QStringLiteral("--engine")); at >= 0 && at + 1 < args.size()) {
        engine = args.at(at + 1);
        args.remove(at, 2);
    }
    const int movements = !args.isEmpty() ? args.at(0).toInt() : FullMovements;
    const int rounds = std::max(7, args.size() > 1 ? args.at(1).toInt() : 7);
    if (engine == QLatin1String("postgres")) {
        try {
            return runEst06OnPostgres(movements, rounds);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "bench_est06: %s\n", e.what());
            return 1;
        }
    }
    if (engine != QLatin1String("embedded")) {
        std::fprintf(stderr, "bench_est06: unknown engine %s (embedded or postgres)\n", qPrintable(engine));
        return 2;
    }
    QTemporaryDir tmp;
    qputenv("VORTA_CONFIG", (tmp.path() + QStringLiteral("/vorta.conf")).toUtf8());
    const QString dataDir = tmp.path() + QStringLiteral("/data");

    QElapsedTimer timer;
    timer.start();
    buildPlant(dataDir, movements, FullProducts);
    std::printf("data: %d products, %d movements in 10 warehouses (%d in warehouse %d), %d process orders open on the base date "
                "(and %d closed before it), built in %.1f s\n",
                FullProducts, movements, (movements + 3) / 4, MeasuredWarehouse, movements / 1000, movements / 2000,
                timer.elapsed() / 1000.0);

    openEmbeddedDatabase(QStringLiteral("bench"), dataDir, QString::fromLatin1(BenchUser), QString::fromLatin1(BenchPassword));
    data::Database db(QStringLiteral("Data_Base"));
    db.adopt(QStringLiteral("bench"));
    sqlite3* floorDb = openPlantFiles(dataDir);

    // The screen's own statements.
    auto form = std::make_unique<TF_RFechamentoEstoqueV2>();
    data::Query& prepara = form->Q_PreparaDados;
    // Read as the screen reads them for the view and the print: once, front to back.
    form->Q_Relatorio.setForwardOnly(true);
    form->Q_Resumo.setForwardOnly(true);
    prepara.paramByName(QStringLiteral("data_base")).setAsDate(EndDate);
    prepara.paramByName(QStringLiteral("tabela_preco_estoque")).setAsFloat(1);
    prepara.paramByName(QStringLiteral("codigo_almoxarifado")).setAsFloat(MeasuredWarehouse);
    prepara.paramByName(QStringLiteral("codigo_empresa")).setAsFloat(1);
    for (const char* p : {"linha", "grupo_sif", "sequencial_produto"})
        prepara.paramByName(QString::fromLatin1(p)).setAsFloat(0);
    qint64 cells = 0;
    auto measured = [&](int custo) {
        prepara.paramByName(QStringLiteral("custo")).setAsInteger(custo);
        prepara.execSql();
        cells = bench::readThrough(form->Q_Relatorio) + bench::readThrough(form->Q_Resumo);
    };

    MovementFloor floor(floorDb);
    const size_t floorProducts = floor.run();
    const QString plan = floor.plan();
    std::printf("floor: %s; plan: %s\n", qPrintable(floor.choice()), qPrintable(plan));
    if (plan.contains(QStringLiteral("TEMP B-TREE"))) {
        std::printf("the floor's plan sorts through a temporary B-tree\n");
        return 1;
    }
    for (int custo = 0; custo <= 3; ++custo)
        measured(custo); // warm
    if (qEnvironmentVariableIsSet("EST06_PARTS")) { // where the measured time goes
        for (int i = 0; i < 3; ++i) {
            timer.restart();
            prepara.execSql();
            const double p = timer.nsecsElapsed() / 1e6;
            timer.restart();
            bench::readThrough(form->Q_Relatorio);
            const double r = timer.nsecsElapsed() / 1e6;
            timer.restart();
            bench::readThrough(form->Q_Resumo);
            std::printf("parts: prepare %.1f ms, Q_Relatorio %.1f ms, Q_Resumo %.1f ms\n", p, r, timer.nsecsElapsed() / 1e6);
        }
    }

    // Both the time on the clock and the time the (single) working thread had the processor: on a
    // machine shared with other work the second is the stable measure, and the ratio uses it.
    std::vector<double> floorMs, floorCpu;
    std::vector<std::vector<double>> basisMs(4), basisCpu(4);
    for (int r = 0; r < rounds; ++r) {
        for (int custo = 0; custo <= 3; ++custo) {
            Times ft{}, mt{};
            auto runFloor = [&] { ft = timed([&] { floor.run(); }); };
            auto runMeasured = [&] { mt = timed([&] { measured(custo); }); };
            if ((r + custo) % 2 == 0) {
                runFloor();
                runMeasured();
            } else {
                runMeasured();
                runFloor();
            }
            floorMs.push_back(ft.wallMs);
            floorCpu.push_back(ft.cpuMs);
            basisMs[size_t(custo)].push_back(mt.wallMs);
            basisCpu[size_t(custo)].push_back(mt.cpuMs);
        }
    }
    data::Query count;
    count.sql() << QStringLiteral("select count(*) from table (vorta_pcp.pkg_consulta_estoque.ppl_consulta_saldo_estoque) p");
    count.open();
    const int rows = count.field(0).asInteger();
    count.close();

    const double f = median(floorCpu);
    std::printf("floor (plain read, hash aggregation): cpu median %.1f ms, min %.1f ms; wall median %.1f ms, min %.1f ms; %zu products\n",
                f, minimum(floorCpu), median(floorMs), minimum(floorMs), floorProducts);
    double worst = 0, worstWall = 0;
    static const char* const names[] = {"Custo Produto", "Custo Médio Ponderado", "Tabela Preço Estoque", "Última Entrada"};
    for (int custo = 0; custo <= 3; ++custo) {
        const double m = median(basisCpu[size_t(custo)]);
        const double w = median(basisMs[size_t(custo)]);
        worst = std::max(worst, m / f);
        worstWall = std::max(worstWall, w / median(floorMs));
        std::printf("preparation + Q_Relatorio + Q_Resumo, basis %d (%s): cpu median %.1f ms, min %.1f ms, ratio %.2f; wall median "
                    "%.1f ms, min %.1f ms, ratio %.2f\n",
                    custo, names[custo], m, minimum(basisCpu[size_t(custo)]), m / f, w, minimum(basisMs[size_t(custo)]),
                    w / median(floorMs));
    }
    std::printf("wall-clock ratio (worst basis): %.2f\n", worstWall);
    std::printf("%d rows prepared, %lld values read per run\n", rows, static_cast<long long>(cells));
    form.reset();
    sqlite3_close(floorDb);
    db.close();
    std::printf("est06 ratio=%.2f rounds=%d target=1.5\n", worst, rounds);
    return 0;
}
