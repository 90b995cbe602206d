// The stock balance preparation as the user waits for it: the screen's preparation block and both
// report queries read through, for each cost basis, on a plant of 10 warehouses and 2 000 000 movements
// (the measured warehouse holding a quarter of them, inserted out of date order, one process order per
// 1 000 movements). The floor is the cheapest plain read of the same columns of that warehouse's
// movements and orders, aggregated in a hash table in C++.
//
// Usage: bench_est06 [movements] [rounds]

#include "platform/data/Database.h"
#include "platform/data/Query.h"
#include "reports/U_RFechamentoEstoqueV2.h"
#include "sqlite/EmbeddedDatabase.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

using namespace vorta;

namespace {

constexpr int Products = 20000;
constexpr int Measured = 1; // warehouse
const QDate EndDate(2026, 6, 30);

struct Warehouse
{
    int code, company;
};
// The demo plant's warehouses.
const Warehouse Warehouses[] = {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {11, 2}, {12, 2}, {13, 2}, {21, 3}, {22, 3}};

void check(int rc, sqlite3* db, const char* what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
}

sqlite3* openFiles(const QString& dataDir, bool readOnly)
{
    sqlite3* db = nullptr;
    const QByteArray mat = (dataDir + QStringLiteral("/vorta_mat.db")).toUtf8();
    check(sqlite3_open_v2(mat.constData(), &db, readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE, nullptr), db, "open");
    const QByteArray attach = QStringLiteral("ATTACH '%1/vorta_pcp.db' AS VORTA_PCP").arg(dataDir).toUtf8();
    check(sqlite3_exec(db, attach.constData(), nullptr, nullptr, nullptr), db, "attach");
    return db;
}

QByteArray engineDate(const QDateTime& dt)
{
    return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
}

// Movements and process orders in random order of date; the demo's own few orders stay.
void addMovements(const QString& dataDir, int movements)
{
    sqlite3* db = openFiles(dataDir, false);
    std::mt19937_64 rnd(27);
    auto range = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rnd); };
    const QDate start = EndDate.addMonths(-6);
    const int days = int(start.daysTo(EndDate));
    auto warehouseFor = [&](int i) -> const Warehouse& {
        // Every fourth movement goes to the measured warehouse, the rest to the nine others.
        return i % 4 == 0 ? Warehouses[0] : Warehouses[size_t(range(1, 9))];
    };
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
    sqlite3_stmt* ins = nullptr;
    check(sqlite3_prepare_v2(db,
                             "INSERT INTO MOVIMENTO_ESTOQUE (CODIGO_EMPRESA, CODIGO_ALMOXARIFADO, SEQUENCIAL_PRODUTO, "
                             "DATA_MOVIMENTO, TIPO_MOVIMENTO, ESPECIE, DOCUMENTO, QUANTIDADE, PESO, VALOR) "
                             "VALUES (?, ?, ?, ?, ?, ?, NULL, ?, ?, ?)",
                             -1, &ins, nullptr),
          db, "prepare");
    static const char* const entryKinds[] = {"PRD", "PRD", "CMP", "TRF"};
    static const char* const exitKinds[] = {"EXP", "EXP", "EXP", "AJU", "CNS"};
    for (int i = 0; i < movements; ++i) {
        const Warehouse& w = warehouseFor(i);
        const bool entry = range(0, 99) < 56;
        const int product = range(1, Products);
        const double qtd = entry ? range(4, 40) : range(1, 34);
        const double kg = qtd * range(900, 2500) / 100.0;
        const QDateTime when(start.addDays(range(0, days)), QTime(range(6, 18), range(0, 59)));
        const QByteArray date = engineDate(when);
        sqlite3_bind_int(ins, 1, w.company);
        sqlite3_bind_int(ins, 2, w.code);
        sqlite3_bind_int(ins, 3, product);
        sqlite3_bind_text(ins, 4, date.constData(), int(date.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(ins, 5, entry ? "E" : "S", 1, SQLITE_STATIC);
        sqlite3_bind_text(ins, 6, entry ? entryKinds[range(0, 3)] : exitKinds[range(0, 4)], 3, SQLITE_STATIC);
        sqlite3_bind_double(ins, 7, qtd);
        sqlite3_bind_double(ins, 8, kg);
        sqlite3_bind_double(ins, 9, entry ? std::round(kg * range(800, 4000)) / 100.0 : 0);
        check(sqlite3_step(ins), db, "insert");
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);

    sqlite3_stmt* order = nullptr;
    sqlite3_stmt* item = nullptr;
    check(sqlite3_prepare_v2(db,
                             "INSERT INTO VORTA_PCP.ORDEM_PROCESSO (CODIGO_EMPRESA, CODIGO_ALMOXARIFADO, DESCRICAO, "
                             "DATA_ABERTURA, DATA_ENCERRAMENTO) VALUES (?, ?, 'Ordem', ?, ?)",
                             -1, &order, nullptr),
          db, "prepare order");
    check(sqlite3_prepare_v2(db,
                             "INSERT INTO VORTA_PCP.ORDEM_PROCESSO_ITEM (SEQUENCIAL_ORDEM, SEQUENCIAL_PRODUTO, TIPO, "
                             "QUANTIDADE, PESO) VALUES (?, ?, ?, ?, ?)",
                             -1, &item, nullptr),
          db, "prepare item");
    for (int i = 0; i < movements / 1000; ++i) {
        const Warehouse& w = warehouseFor(i);
        const QDate opened = start.addDays(range(0, days));
        const QByteArray openedText = engineDate(QDateTime(opened, QTime(7, 0)));
        const QByteArray closedText = engineDate(QDateTime(opened.addDays(range(1, 30)), QTime(17, 0)));
        sqlite3_bind_int(order, 1, w.company);
        sqlite3_bind_int(order, 2, w.code);
        sqlite3_bind_text(order, 3, openedText.constData(), -1, SQLITE_TRANSIENT);
        if (range(0, 1) == 0)
            sqlite3_bind_null(order, 4);
        else
            sqlite3_bind_text(order, 4, closedText.constData(), -1, SQLITE_TRANSIENT);
        check(sqlite3_step(order), db, "order");
        sqlite3_reset(order);
        const sqlite3_int64 seq = sqlite3_last_insert_rowid(db);
        const int items = range(3, 6);
        for (int n = 0; n < items; ++n) {
            const double qtd = range(1, 12);
            sqlite3_bind_int64(item, 1, seq);
            sqlite3_bind_int(item, 2, range(1, Products));
            sqlite3_bind_text(item, 3, n % 2 == 0 ? "S" : "E", 1, SQLITE_STATIC);
            sqlite3_bind_double(item, 4, qtd);
            sqlite3_bind_double(item, 5, qtd * range(900, 2500) / 100.0);
            check(sqlite3_step(item), db, "item");
            sqlite3_reset(item);
        }
    }
    sqlite3_finalize(order);
    sqlite3_finalize(item);
    check(sqlite3_exec(db, "COMMIT; ANALYZE", nullptr, nullptr, nullptr), db, "commit");
    sqlite3_close(db);
}

// The floor: the warehouse's movements and open orders up to the base date, the same columns the
// preparation reads, summed per product in a hash table.
class Floor
{
public:
    Floor(sqlite3* db, bool fullScan)
        : db_(db)
    {
        const char* movementsSql =
            fullScan ? "SELECT SEQUENCIAL_PRODUTO, TIPO_MOVIMENTO, QUANTIDADE, PESO, VALOR, ESPECIE, DATA_MOVIMENTO "
                       "FROM MOVIMENTO_ESTOQUE NOT INDEXED WHERE CODIGO_ALMOXARIFADO = ? AND DATA_MOVIMENTO < ? AND CODIGO_EMPRESA = ?"
                     : "SELECT SEQUENCIAL_PRODUTO, TIPO_MOVIMENTO, QUANTIDADE, PESO, VALOR, ESPECIE, DATA_MOVIMENTO "
                       "FROM MOVIMENTO_ESTOQUE WHERE CODIGO_ALMOXARIFADO = ? AND DATA_MOVIMENTO < ? AND CODIGO_EMPRESA = ?";
        check(sqlite3_prepare_v2(db, movementsSql, -1, &movements_, nullptr), db, "floor movements");
        check(sqlite3_prepare_v2(db,
                                 "SELECT I.SEQUENCIAL_PRODUTO, I.TIPO, I.QUANTIDADE, I.PESO FROM VORTA_PCP.ORDEM_PROCESSO O "
                                 "JOIN VORTA_PCP.ORDEM_PROCESSO_ITEM I ON I.SEQUENCIAL_ORDEM = O.SEQUENCIAL_ORDEM "
                                 "WHERE O.CODIGO_ALMOXARIFADO = ? AND O.CODIGO_EMPRESA = ? AND O.DATA_ABERTURA < ? "
                                 "AND (O.DATA_ENCERRAMENTO IS NULL OR O.DATA_ENCERRAMENTO >= ?)",
                                 -1, &orders_, nullptr),
              db, "floor orders");
    }
    ~Floor()
    {
        sqlite3_finalize(movements_);
        sqlite3_finalize(orders_);
    }

    QString plan() const
    {
        QString text;
        for (sqlite3_stmt* st : {movements_, orders_}) {
            const QByteArray sql = QByteArray("EXPLAIN QUERY PLAN ") + sqlite3_sql(st);
            sqlite3_stmt* p = nullptr;
            check(sqlite3_prepare_v2(db_, sql.constData(), -1, &p, nullptr), db_, "plan");
            while (sqlite3_step(p) == SQLITE_ROW)
                text += QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(p, 3))) + QStringLiteral("; ");
            sqlite3_finalize(p);
        }
        return text;
    }

    // Products with stock.
    size_t run()
    {
        struct Sums
        {
            double qIn = 0, qOut = 0, kIn = 0, kOut = 0, vIn = 0, lastKg = 0, lastValue = 0, shipped = 0;
            double pQOut = 0, pQIn = 0, pKOut = 0, pKIn = 0;
            std::string last;
        };
        std::unordered_map<sqlite3_int64, Sums> sums;
        sums.reserve(32768);
        const QByteArray dayEnd = engineDate(QDateTime(EndDate.addDays(1), QTime(0, 0)));
        sqlite3_bind_int(movements_, 1, Measured);
        sqlite3_bind_text(movements_, 2, dayEnd.constData(), int(dayEnd.size()), SQLITE_STATIC);
        sqlite3_bind_int(movements_, 3, 1);
        while (sqlite3_step(movements_) == SQLITE_ROW) {
            Sums& s = sums[sqlite3_column_int64(movements_, 0)];
            const char kind = char(*sqlite3_column_text(movements_, 1));
            const double q = sqlite3_column_double(movements_, 2);
            const double k = sqlite3_column_double(movements_, 3);
            const char* especie = reinterpret_cast<const char*>(sqlite3_column_text(movements_, 5));
            const char* date = reinterpret_cast<const char*>(sqlite3_column_text(movements_, 6));
            if (kind == 'E') {
                const double v = sqlite3_column_double(movements_, 4);
                s.qIn += q;
                s.kIn += k;
                s.vIn += v;
                if (s.last.compare(date) <= 0) {
                    s.last = date;
                    s.lastKg = k;
                    s.lastValue = v;
                }
            } else {
                s.qOut += q;
                s.kOut += k;
                if (especie[0] == 'E' && especie[1] == 'X')
                    s.shipped += q;
            }
        }
        sqlite3_reset(movements_);
        sqlite3_bind_int(orders_, 1, Measured);
        sqlite3_bind_int(orders_, 2, 1);
        sqlite3_bind_text(orders_, 3, dayEnd.constData(), int(dayEnd.size()), SQLITE_STATIC);
        sqlite3_bind_text(orders_, 4, dayEnd.constData(), int(dayEnd.size()), SQLITE_STATIC);
        while (sqlite3_step(orders_) == SQLITE_ROW) {
            Sums& s = sums[sqlite3_column_int64(orders_, 0)];
            const bool out = *sqlite3_column_text(orders_, 1) == 'S';
            (out ? s.pQOut : s.pQIn) += sqlite3_column_double(orders_, 2);
            (out ? s.pKOut : s.pKIn) += sqlite3_column_double(orders_, 3);
        }
        sqlite3_reset(orders_);
        size_t withStock = 0;
        for (const auto& [product, s] : sums)
            withStock += (s.qIn - s.qOut != 0 || s.kIn - s.kOut != 0 || s.pQOut != 0 || s.pQIn != 0) ? 1 : 0;
        return withStock;
    }

private:
    sqlite3* db_;
    sqlite3_stmt* movements_ = nullptr;
    sqlite3_stmt* orders_ = nullptr;
};

// Reads every value of every row, as the report does.
qint64 readThrough(data::Query& q)
{
    q.close();
    q.open();
    qint64 cells = 0;
    for (; !q.eof(); q.next()) {
        for (int c = 0; c < q.fieldCount(); ++c)
            cells += q.currentValue(c).isValid() ? 1 : 0;
    }
    return cells;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double minimum(const std::vector<double>& v)
{
    return *std::min_element(v.begin(), v.end());
}

double msSince(QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int movements = argc > 1 ? std::atoi(argv[1]) : 2000000;
    const int rounds = std::max(7, argc > 2 ? std::atoi(argv[2]) : 7);
    QTemporaryDir tmp;
    qputenv("VORTA_CONFIG", (tmp.path() + QStringLiteral("/vorta.conf")).toUtf8());
    const QString dataDir = tmp.path() + QStringLiteral("/data");

    DemoOptions o;
    o.products = Products;
    o.movements = 0;
    o.seed = 1;
    o.endDate = EndDate;
    o.password = QStringLiteral("bench-password");
    o.rolePassword = QStringLiteral("BENCHROLEPASSWORD");
    o.storeGeneratedSecrets = false;
    QElapsedTimer timer;
    timer.start();
    createDemoDatabase(dataDir, o);
    addMovements(dataDir, movements);
    std::printf("data: %d products, %d movements in 10 warehouses (%d in warehouse %d), %d process orders, built in %.1f s\n",
                Products, movements, (movements + 3) / 4, Measured, movements / 1000, timer.elapsed() / 1000.0);

    openEmbeddedDatabase(QStringLiteral("bench"), dataDir, QStringLiteral("vorta$admin"), o.password);
    data::Database db(QStringLiteral("Data_Base"));
    db.adopt(QStringLiteral("bench"));
    sqlite3* floorDb = openFiles(dataDir, true);

    // The screen's own statements.
    auto form = std::make_unique<TF_RFechamentoEstoqueV2>();
    data::Query& prepara = form->Q_PreparaDados;
    prepara.paramByName(QStringLiteral("data_base")).setAsDate(EndDate);
    prepara.paramByName(QStringLiteral("tabela_preco_estoque")).setAsFloat(1);
    prepara.paramByName(QStringLiteral("codigo_almoxarifado")).setAsFloat(Measured);
    prepara.paramByName(QStringLiteral("codigo_empresa")).setAsFloat(1);
    for (const char* p : {"linha", "grupo_sif", "sequencial_produto"})
        prepara.paramByName(QString::fromLatin1(p)).setAsFloat(0);
    qint64 cells = 0;
    auto measured = [&](int custo) {
        prepara.paramByName(QStringLiteral("custo")).setAsInteger(custo);
        prepara.execSql();
        cells = readThrough(form->Q_Relatorio) + readThrough(form->Q_Resumo);
    };

    // The cheaper of the two plain reads is the floor.
    Floor indexed(floorDb, false);
    Floor scanned(floorDb, true);
    size_t floorProducts = 0;
    double indexedMs = 1e300, scannedMs = 1e300;
    for (int i = 0; i < 2; ++i) {
        timer.restart();
        floorProducts = indexed.run();
        indexedMs = std::min(indexedMs, msSince(timer));
        timer.restart();
        scanned.run();
        scannedMs = std::min(scannedMs, msSince(timer));
    }
    Floor& floor = indexedMs <= scannedMs ? indexed : scanned;
    const QString plan = floor.plan();
    std::printf("floor: %s read (index %.1f ms, full scan %.1f ms); plan: %s\n", indexedMs <= scannedMs ? "index" : "full-scan",
                indexedMs, scannedMs, qPrintable(plan));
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
            const double p = msSince(timer);
            timer.restart();
            readThrough(form->Q_Relatorio);
            const double r = msSince(timer);
            timer.restart();
            readThrough(form->Q_Resumo);
            std::printf("parts: prepare %.1f ms, Q_Relatorio %.1f ms, Q_Resumo %.1f ms\n", p, r, msSince(timer));
        }
    }

    std::vector<double> floorMs;
    std::vector<std::vector<double>> basisMs(4);
    for (int r = 0; r < rounds; ++r) {
        for (int custo = 0; custo <= 3; ++custo) {
            timer.restart();
            floor.run();
            floorMs.push_back(msSince(timer));
            timer.restart();
            measured(custo);
            basisMs[size_t(custo)].push_back(msSince(timer));
        }
    }
    data::Query count;
    count.sql() << QStringLiteral("select count(*) from table (vorta_pcp.pkg_consulta_estoque.ppl_consulta_saldo_estoque) p");
    count.open();
    const int rows = count.field(0).asInteger();
    count.close();

    const double f = median(floorMs);
    std::printf("floor (plain read, hash aggregation): median %.1f ms, min %.1f ms, %zu products\n", f, minimum(floorMs),
                floorProducts);
    double worst = 0;
    static const char* const names[] = {"Custo Produto", "Custo Médio Ponderado", "Tabela Preço Estoque", "Última Entrada"};
    for (int custo = 0; custo <= 3; ++custo) {
        const double m = median(basisMs[size_t(custo)]);
        worst = std::max(worst, m / f);
        std::printf("preparation + Q_Relatorio + Q_Resumo, basis %d (%s): median %.1f ms, min %.1f ms, ratio %.2f\n", custo,
                    names[custo], m, minimum(basisMs[size_t(custo)]), m / f);
    }
    std::printf("%d rows prepared, %lld values read per run\n", rows, static_cast<long long>(cells));
    form.reset();
    sqlite3_close(floorDb);
    db.close();
    std::printf("est06 ratio=%.2f rounds=%d target=1.5\n", worst, rounds);
    return 0;
}
