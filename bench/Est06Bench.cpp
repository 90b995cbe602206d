// Stock balance preparation for one warehouse with 1 000 000 movements over 20 000 products, against
// the floor: one plain GROUP BY summing the same movements.

#include "platform/data/Database.h"
#include "platform/data/Query.h"
#include "sqlite/EmbeddedDatabase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace vorta;

namespace {

double medianMs(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir tmp;
    qputenv("VORTA_CONFIG", (tmp.path() + QStringLiteral("/vorta.conf")).toUtf8());
    const int products = argc > 1 ? std::atoi(argv[1]) : 20000;
    const int movements = argc > 2 ? std::atoi(argv[2]) : 1000000;

    DemoOptions o;
    o.products = products;
    o.movements = movements;
    o.onlyWarehouse = 1;
    o.seed = 1;
    o.endDate = QDate(2026, 6, 30);
    o.password = QStringLiteral("bench-password");
    o.rolePassword = QStringLiteral("BENCHROLEPASSWORD");
    o.storeGeneratedSecrets = false;
    QElapsedTimer timer;
    timer.start();
    createDemoDatabase(tmp.path() + QStringLiteral("/data"), o);
    std::printf("data: %d products, %d movements in warehouse 1, built in %.1f s\n", products, movements,
                timer.elapsed() / 1000.0);

    openEmbeddedDatabase(QStringLiteral("bench"), tmp.path() + QStringLiteral("/data"), QStringLiteral("vorta$admin"), o.password);
    data::Database db(QStringLiteral("Data_Base"));
    db.adopt(QStringLiteral("bench"));

    data::Query floor;
    floor.sql() << QStringLiteral("select sequencial_produto, sum(decode(tipo_movimento, 'E', quantidade, -quantidade)) q,")
                << QStringLiteral("       sum(decode(tipo_movimento, 'E', peso, -peso)) p")
                << QStringLiteral("  from vorta_mat.movimento_estoque")
                << QStringLiteral(" where codigo_almoxarifado = 1 and codigo_empresa = 1 and data_movimento < :fim")
                << QStringLiteral(" group by sequencial_produto");
    floor.paramByName(QStringLiteral("fim")).setAsDate(QDate(2026, 7, 1));

    data::Query prepara;
    prepara.sql() << QStringLiteral("begin")
                  << QStringLiteral("  vorta_pcp.pkg_consulta_estoque.carrega_registros_est06(:custo, :data_base, :tabela, :almox, "
                                    ":empresa, :linha, :grupo_sif, :produto);")
                  << QStringLiteral("end;");
    prepara.paramByName(QStringLiteral("custo")).setAsInteger(1);
    prepara.paramByName(QStringLiteral("data_base")).setAsDate(QDate(2026, 6, 30));
    for (const char* p : {"tabela", "linha", "grupo_sif", "produto"})
        prepara.paramByName(QString::fromLatin1(p)).setAsFloat(0);
    prepara.paramByName(QStringLiteral("almox")).setAsFloat(1);
    prepara.paramByName(QStringLiteral("empresa")).setAsFloat(1);

    std::vector<double> floorMs, est06Ms;
    int floorRows = 0;
    for (int run = 0; run < 5; ++run) {
        timer.restart();
        floor.open();
        floorRows = 0;
        for (; !floor.eof(); floor.next())
            ++floorRows;
        floor.close();
        floorMs.push_back(timer.nsecsElapsed() / 1e6);

        timer.restart();
        prepara.execSql();
        est06Ms.push_back(timer.nsecsElapsed() / 1e6);
    }
    data::Query count;
    count.sql() << QStringLiteral("select count(*) from table (vorta_pcp.pkg_consulta_estoque.ppl_consulta_saldo_estoque) p");
    count.open();
    const int rows = count.field(0).asInteger();
    count.close();
    db.close();

    const double f = medianMs(floorMs);
    const double e = medianMs(est06Ms);
    std::printf("floor (GROUP BY): %.1f ms median of 5, %d products\n", f, floorRows);
    std::printf("carrega_registros_est06: %.1f ms median of 5, %d rows prepared\n", e, rows);
    std::printf("est06 ratio=%.2f target=2.0\n", e / f);
    return 0;
}
