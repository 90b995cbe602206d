// VORTA_PCP.PKG_CONSULTA_ESTOQUE: the stock balance of one warehouse on a base date, prepared into the
// session's rows (PreparedStock.h), which PPL_CONSULTA_SALDO_ESTOQUE returns.

#include "ExactSum.h"
#include "FunctionSupport.h"
#include "PreparedStock.h"
#include "Routines.h"
#include "SqliteApi.h"

#include <QHash>
#include <QSet>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vorta::server {
namespace {

using namespace detail;

enum CostBasis { CustoProduto = 0, CustoMedio = 1, TabelaPreco = 2, UltimaEntrada = 3 };

// A value of a number column, as the engine holds it.
StoredNumber storedNumber(const Statement& st, int col)
{
    StoredNumber n;
    switch (sqlite3_column_type(st.handle(), col)) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        n.kind = StoredNumber::Kind::Real;
        n.real = st.real(col);
        break;
    case SQLITE_TEXT: // a text the column could not take as a number; empty is null
        n.bytes = st.utf8(col);
        n.kind = n.bytes.isEmpty() ? StoredNumber::Kind::Null : StoredNumber::Kind::Text;
        break;
    case SQLITE_BLOB:
        n.kind = StoredNumber::Kind::Blob;
        n.bytes = st.blob(col);
        break;
    default:
        break;
    }
    return n;
}

// The movements' sums are binary, which keeps the one pass over them cheap: a residue of values that
// cancel out never survives, since every figure taken from them is rounded to the thousandths the
// quantities and weights hold (and the average cost divides only by entry weight that is not 0 so).
// A movement in or out touches only its own part of a product's sums, one cache line at most: the pass
// reaches the products in no order, and a miss per movement is most of what it costs.
struct alignas(64) EntrySums
{
    double qtd = 0, kg = 0, value = 0;
    double lastKg = 0, lastValue = 0;
    qint64 lastDate = 0; // dateKey of the latest entry
    qint64 lastSeq = 0;
    bool any = false;
};

struct alignas(32) ExitSums
{
    double qtd = 0, kg = 0, shipped = 0;
};

struct ProcessSums
{
    double qtdOut = 0, qtdIn = 0, kgOut = 0, kgIn = 0; // summed by the engine, exactly
};

struct Movements
{
    double qtdIn = 0, qtdOut = 0, kgIn = 0, kgOut = 0, valueIn = 0;
    double lastEntryKg = 0, lastEntryValue = 0;
    bool hasEntry = false;
    double shipped = 0;
    double procQtdOut = 0, procQtdIn = 0, procKgOut = 0, procKgIn = 0;
};

// A date in the engine's form (yyyy-MM-dd HH:mm:ss, or yyyy-MM-dd) as a number that orders as the dates
// do; 0, before every date, for a text that is not one.
qint64 dateKey(const unsigned char* text, int size)
{
    static constexpr int Digits[] = {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18};
    if (!text || (size != 19 && size != 10))
        return 0;
    const int count = size == 19 ? 14 : 8;
    qint64 key = 0;
    for (int i = 0; i < count; ++i) {
        const unsigned digit = unsigned(text[Digits[i]]) - unsigned('0');
        if (digit > 9)
            return 0;
        key = key * 10 + qint64(digit);
    }
    return size == 19 ? key : key * 1000000;
}

// The sums per product. Product numbers come from a sequence, so the sums are kept in tables indexed by
// number over the catalogue's range, which the pass over the movements reaches without hashing; a
// number outside that range (or a catalogue too sparse for a table) gets a place after it through a map.
class PerProduct
{
public:
    PerProduct(qint64 first, qint64 last)
    {
        size_t dense = 0;
        if (last >= first && quint64(last) - quint64(first) < quint64(DenseLimit)) {
            first_ = first;
            dense = size_t(last - first + 1);
        }
        dense_ = dense;
        resize(dense);
        sparse_.reserve(dense == 0 ? 32768 : 64);
    }

    size_t slotOf(qint64 seq)
    {
        const quint64 at = quint64(seq) - quint64(first_);
        size_t slot = at;
        if (at >= dense_) {
            const auto [it, added] = sparse_.try_emplace(seq, seen_.size());
            if (added)
                resize(seen_.size() + 1);
            slot = it->second;
        }
        if (!seen_[slot]) {
            seen_[slot] = 1;
            ++count_;
        }
        return slot;
    }

    EntrySums& entry(size_t slot) { return entries_[slot]; }
    ExitSums& exit(size_t slot) { return exits_[slot]; }
    ProcessSums& process(size_t slot) { return process_[slot]; }

    std::optional<Movements> find(qint64 seq) const
    {
        const quint64 at = quint64(seq) - quint64(first_);
        size_t slot = at;
        if (at >= dense_) {
            const auto it = sparse_.find(seq);
            if (it == sparse_.end())
                return std::nullopt;
            slot = it->second;
        }
        if (!seen_[slot])
            return std::nullopt;
        const EntrySums& e = entries_[slot];
        const ExitSums& x = exits_[slot];
        const ProcessSums& p = process_[slot];
        return Movements{e.qtd, x.qtd, e.kg, x.kg, e.value, e.lastKg, e.lastValue, e.any, x.shipped,
                         p.qtdOut, p.qtdIn, p.kgOut, p.kgIn};
    }

    size_t size() const { return count_; }

private:
    void resize(size_t n)
    {
        entries_.resize(n);
        exits_.resize(n);
        process_.resize(n);
        seen_.resize(n);
    }

    static constexpr qint64 DenseLimit = qint64(1) << 18;
    qint64 first_ = 0;
    size_t dense_ = 0;
    std::vector<EntrySums> entries_;
    std::vector<ExitSums> exits_;
    std::vector<ProcessSums> process_;
    std::vector<std::uint8_t> seen_;
    std::unordered_map<qint64, size_t> sparse_;
    size_t count_ = 0;
};

// The catalogue's range of product numbers (empty when it holds none).
std::pair<qint64, qint64> productRange(sqlite3* db)
{
    Statement st(db, "SELECT MIN(SEQUENCIAL_PRODUTO), MAX(SEQUENCIAL_PRODUTO) FROM VORTA_VEN.PRODUTO");
    if (!st.step() || st.isNull(0) || st.isNull(1))
        return {1, 0};
    return {st.integer(0), st.integer(1)};
}


// Averages over many rows: their sums are exact, so that volumes or weights that cancel out give 0.
struct Ratio
{
    ExactSum kg{}, qtd{}, value{};
    void add(double k, double q, double v)
    {
        kg.add(k);
        qtd.add(q);
        value.add(v);
    }
    double kgPerUnit() const { return qtd.value() == 0 ? 0 : roundTo(kg.value() / qtd.value(), 6); }
    double valuePerKg() const { return kg.value() == 0 ? 0 : roundTo(value.value() / kg.value(), 6); }
};

// A code compared with integer columns: bound as an integer when it is one, which the engine compares
// row by row far more cheaply than an integer against a float (with the same outcome).
void bindCode(Statement& st, int index, double code)
{
    if (std::trunc(code) == code && std::fabs(code) < 9e15)
        st.bindInt(index, qint64(code));
    else
        st.bindDouble(index, code);
}

QSet<QString> listedLines(sqlite3* db)
{
    QSet<QString> codes;
    Statement st(db, "SELECT COALESCE(NUMERO, CARACTER) FROM VORTA.CLAUSULA_IN WHERE CHAVE = 1");
    while (st.step()) {
        if (st.isNull(0))
            continue;
        const int t = sqlite3_column_type(st.handle(), 0);
        codes.insert(t == SQLITE_TEXT ? st.text(0) : numberToText(st.real(0), Nls()));
    }
    return codes;
}

QString nameOf(sqlite3* db, const char* sql, double code)
{
    Statement st(db, sql);
    st.bindDouble(1, code);
    return st.step() ? st.text(0) : QString();
}

void carregaRegistrosEst06(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    guarded(ctx, [&] {
        Session* s = sessionOf(ctx);
        sqlite3* db = s->db;
        const int custo = argIsNull(argv[0]) ? 0 : int(argNumber(ctx, argv[0]));
        if (custo < 0 || custo > 3)
            throw DatabaseError(QStringLiteral("ORA-20011: Base de custo inválida: %1.").arg(custo));
        QDateTime baseDate;
        if (!argIsNull(argv[1])) {
            const QString text = argText(argv[1]);
            baseDate = dateFromEngine(text);
            if (!baseDate.isValid())
                baseDate = textToDate(text, {}, nlsOf(ctx));
        }
        if (!baseDate.isValid())
            throw DatabaseError(QStringLiteral("ORA-20010: Data base não informada."));
        const double tabela = argIsNull(argv[2]) ? 0 : argNumber(ctx, argv[2]);
        const double almoxarifado = argIsNull(argv[3]) ? 0 : argNumber(ctx, argv[3]);
        const double empresa = argIsNull(argv[4]) ? 0 : argNumber(ctx, argv[4]);
        const bool byLine = !argIsNull(argv[5]) && argNumber(ctx, argv[5]) == 1;
        const double grupoSif = argIsNull(argv[6]) ? 0 : argNumber(ctx, argv[6]);
        const double sequencialProduto = argIsNull(argv[7]) ? 0 : argNumber(ctx, argv[7]);

        const QDate day = baseDate.date();
        // The last second of the base date (the stored dates hold whole seconds): the next day's midnight
        // would be out of the calendar on 31/12/9999.
        const QByteArray dayEnd = dateToEngine(QDateTime(day, QTime(23, 59, 59))).toUtf8();
        const QByteArray monthStart = dateToEngine(QDateTime(QDate(day.year(), day.month(), 1), QTime(0, 0))).toUtf8();
        const QSet<QString> lines = byLine ? listedLines(db) : QSet<QString>();

        // One pass over the warehouse's movements up to the end of the base date, in any order: the last
        // entry is the one with the latest date (and, on the same date, the latest movement). A warehouse
        // holding a large share of the movements is read by scanning the table, which is far cheaper
        // than visiting its rows one by one through the index, in date order, when they were not
        // entered in that order.
        const auto [firstProduct, lastProduct] = productRange(db);
        PerProduct perProduct(firstProduct, lastProduct);
        {
            const bool scan = [&] {
                // More than one movement in 20 is a large share; counting stops as soon as it is one.
                Statement last(db, "SELECT MAX(SEQUENCIAL_MOVIMENTO) FROM VORTA_MAT.MOVIMENTO_ESTOQUE");
                const qint64 all = last.step() ? last.integer(0) : 0;
                Statement share(db, "SELECT COUNT(*) FROM (SELECT 1 FROM VORTA_MAT.MOVIMENTO_ESTOQUE "
                                    "WHERE CODIGO_ALMOXARIFADO = ? LIMIT ?)");
                bindCode(share, 1, almoxarifado);
                share.bindInt(2, all / 20 + 1);
                return share.step() && share.integer(0) * 20 > all;
            }();
            Statement st(db, scan ? "SELECT SEQUENCIAL_PRODUTO, TIPO_MOVIMENTO, QUANTIDADE, PESO, VALOR, ESPECIE, DATA_MOVIMENTO, "
                                    "SEQUENCIAL_MOVIMENTO FROM VORTA_MAT.MOVIMENTO_ESTOQUE NOT INDEXED "
                                    "WHERE CODIGO_ALMOXARIFADO = ? AND DATA_MOVIMENTO <= ? AND CODIGO_EMPRESA = ?"
                                  : "SELECT SEQUENCIAL_PRODUTO, TIPO_MOVIMENTO, QUANTIDADE, PESO, VALOR, ESPECIE, DATA_MOVIMENTO, "
                                    "SEQUENCIAL_MOVIMENTO FROM VORTA_MAT.MOVIMENTO_ESTOQUE INDEXED BY MOVIMENTO_ESTOQUE_ALMOX_DATA "
                                    "WHERE CODIGO_ALMOXARIFADO = ? AND DATA_MOVIMENTO <= ? AND CODIGO_EMPRESA = ?");
            bindCode(st, 1, almoxarifado);
            sqlite3_bind_text(st.handle(), 2, dayEnd.constData(), int(dayEnd.size()), SQLITE_STATIC);
            bindCode(st, 3, empresa);
            sqlite3_stmt* h = st.handle();
            const qint64 monthKey = dateKey(reinterpret_cast<const unsigned char*>(monthStart.constData()), int(monthStart.size()));
            while (st.step()) {
                const size_t slot = perProduct.slotOf(sqlite3_column_int64(h, 0));
                const unsigned char* kindText = sqlite3_column_text(h, 1);
                const char kind = kindText ? char(*kindText) : 0;
                const double qtd = sqlite3_column_double(h, 2);
                const double kg = sqlite3_column_double(h, 3);
                if (kind == 'E') {
                    EntrySums& e = perProduct.entry(slot);
                    const double value = sqlite3_column_double(h, 4);
                    e.qtd += qtd;
                    e.kg += kg;
                    e.value += value;
                    const qint64 date = dateKey(sqlite3_column_text(h, 6), sqlite3_column_bytes(h, 6));
                    const qint64 seq = sqlite3_column_int64(h, 7);
                    if (!e.any || date > e.lastDate || (date == e.lastDate && seq > e.lastSeq)) {
                        e.lastKg = kg;
                        e.lastValue = value;
                        e.lastDate = date;
                        e.lastSeq = seq;
                        e.any = true;
                    }
                } else {
                    ExitSums& x = perProduct.exit(slot);
                    x.qtd += qtd;
                    x.kg += kg;
                    const unsigned char* especie = sqlite3_column_text(h, 5);
                    if (especie && especie[0] == 'E' && especie[1] == 'X' && especie[2] == 'P' && especie[3] == 0
                        && dateKey(sqlite3_column_text(h, 6), sqlite3_column_bytes(h, 6)) >= monthKey)
                        x.shipped += qtd;
                }
            }
        }
        // Process orders open on the base date: stock out into processing and back from it.
        {
            Statement st(db, "SELECT I.SEQUENCIAL_PRODUTO, I.TIPO, VORTA__SUM(I.QUANTIDADE), VORTA__SUM(I.PESO) "
                             "FROM VORTA_PCP.ORDEM_PROCESSO O JOIN VORTA_PCP.ORDEM_PROCESSO_ITEM I "
                             "ON I.SEQUENCIAL_ORDEM = O.SEQUENCIAL_ORDEM "
                             "WHERE O.CODIGO_ALMOXARIFADO = ? AND O.CODIGO_EMPRESA = ? AND O.DATA_ABERTURA <= ? "
                             "AND (O.DATA_ENCERRAMENTO IS NULL OR O.DATA_ENCERRAMENTO > ?) "
                             "GROUP BY I.SEQUENCIAL_PRODUTO, I.TIPO");
            bindCode(st, 1, almoxarifado);
            bindCode(st, 2, empresa);
            st.bindText(3, QString::fromUtf8(dayEnd)).bindText(4, QString::fromUtf8(dayEnd));
            while (st.step()) {
                ProcessSums& m = perProduct.process(perProduct.slotOf(st.integer(0)));
                if (st.text(1) == QLatin1String("S")) {
                    m.qtdOut += st.real(2);
                    m.kgOut += st.real(3);
                } else {
                    m.qtdIn += st.real(2);
                    m.kgIn += st.real(3);
                }
            }
        }

        std::unordered_map<qint64, double> prices;
        if (custo == TabelaPreco) {
            Statement st(db, "SELECT SEQUENCIAL_PRODUTO, PRECO FROM VORTA_VEN.TABELA_PRECO_ITEM "
                             "WHERE SEQUENCIAL_TABELA_PRECO = ?");
            st.bindDouble(1, tabela);
            while (st.step())
                prices[st.integer(0)] = st.real(1);
        }

        const QString razaoSocial = nameOf(db, "SELECT RAZAO_SOCIAL FROM VORTA_FIS.EMPRESA WHERE CODIGO_EMPRESA = ?", empresa);
        const QString nomeAlmoxarifado =
            nameOf(db, "SELECT NOME FROM VORTA_MAT.ALMOXARIFADO WHERE CODIGO_ALMOXARIFADO = ?", almoxarifado);

        // The rows are worked out whole before they replace the session's: a failure on the way leaves
        // the rows of the previous preparation as they were.
        auto stock = std::make_shared<PreparedStock>();
        stock->almoxarifado = almoxarifado;
        stock->empresa = empresa;
        stock->razaoSocial = razaoSocial.toUtf8();
        stock->nomeAlmoxarifado = nomeAlmoxarifado.toUtf8();
        stock->dataSaldo = dateToEngine(QDateTime(day, QTime(0, 0))).toUtf8();
        std::vector<StockProduct>& products = stock->products;
        products.reserve(perProduct.size());
        {
            // The lines and conservation types are few: read once, each product takes their texts shared.
            struct Line
            {
                QByteArray codigo, descricao;
            };
            QHash<qint64, Line> linesBySeq;
            {
                Statement st(db, "SELECT SEQUENCIAL_LINHA, CODIGO_LINHA, DESCRICAO FROM VORTA_VEN.LINHA");
                while (st.step()) {
                    if (!st.isNull(0))
                        linesBySeq.insert(st.integer(0), Line{st.utf8(1), st.utf8(2)});
                }
            }
            QHash<qint64, QByteArray> types;
            {
                Statement st(db, "SELECT TIPO_CONSERVACAO, DESCRICAO FROM VORTA_VEN.TIPO_CONSERVACAO");
                while (st.step()) {
                    if (!st.isNull(0))
                        types.insert(st.integer(0), st.utf8(1));
                }
            }
            Statement st(db, "SELECT SEQUENCIAL_PRODUTO, CODIGO_PRODUTO, DESCRICAO, CODIGO_UNIDADE_MEDIDA, CUSTO_PADRAO, "
                             "CODIGO_MATERIAL, CODIGO_INSPECAO, SEQUENCIAL_LINHA, TIPO_CONSERVACAO FROM VORTA_VEN.PRODUTO");
            while (st.step()) {
                const qint64 seq = st.integer(0);
                if (!perProduct.find(seq))
                    continue;
                if (sequencialProduto != 0 && double(seq) != sequencialProduto)
                    continue;
                if (grupoSif != 0 && double(st.integer(6)) != grupoSif)
                    continue;
                // A product belongs to a line of the catalogue; one whose line is not there is left out.
                const auto line = st.isNull(7) ? linesBySeq.cend() : linesBySeq.constFind(st.integer(7));
                if (line == linesBySeq.cend())
                    continue;
                if (byLine && !lines.contains(QString::fromUtf8(line->codigo)))
                    continue;
                const auto type = st.isNull(8) ? types.cend() : types.constFind(st.integer(8));
                products.push_back({seq, QByteArray::number(st.integer(1)), st.utf8(2), st.utf8(3), st.real(4), storedNumber(st, 5),
                                    st.integer(6), line->codigo, line->descricao, st.integer(8),
                                    type == types.cend() ? QByteArray() : *type});
            }
        }

        std::vector<StockRow>& rows = stock->rows;
        rows.reserve(products.size());
        for (const StockProduct& p : products) {
            const Movements m = *perProduct.find(p.sequencial);
            const double qtdSaldo = roundTo(m.qtdIn - m.qtdOut, 3);
            const double kgSaldo = roundTo(m.kgIn - m.kgOut, 3);
            const double qtdTotal = roundTo(qtdSaldo - m.procQtdOut + m.procQtdIn, 3);
            const double kgTotal = roundTo(kgSaldo - m.procKgOut + m.procKgIn, 3);
            double unit = 0;
            switch (custo) {
            case CustoProduto:
                unit = p.custoPadrao;
                break;
            case CustoMedio:
                unit = roundTo(m.kgIn, 3) == 0 ? 0 : m.valueIn / m.kgIn;
                break;
            case TabelaPreco: {
                const auto it = prices.find(p.sequencial);
                unit = it == prices.end() ? 0 : it->second;
                break;
            }
            case UltimaEntrada:
                unit = !m.hasEntry || m.lastEntryKg == 0 ? 0 : m.lastEntryValue / m.lastEntryKg;
                break;
            }
            const bool anyQuantity = qtdSaldo != 0 || kgSaldo != 0 || m.procQtdOut != 0 || m.procQtdIn != 0
                                     || m.procKgOut != 0 || m.procKgIn != 0 || qtdTotal != 0 || kgTotal != 0;
            if (!anyQuantity)
                continue;
            StockRow row;
            row.product = &p;
            row[StockFigure::QuantidadeExpedida] = roundTo(m.shipped, 3);
            row[StockFigure::QuantidadeSaldo] = qtdSaldo;
            row[StockFigure::PesoSaldo] = kgSaldo;
            row[StockFigure::QtdeEntradaProcesso] = roundTo(m.procQtdIn, 3);
            row[StockFigure::QtdeSaidaProcesso] = roundTo(m.procQtdOut, 3);
            row[StockFigure::PesoEntradaProcesso] = roundTo(m.procKgIn, 3);
            row[StockFigure::PesoSaidaProcesso] = roundTo(m.procKgOut, 3);
            row[StockFigure::ValorUnitario] = unit;
            row[StockFigure::QuantidadeTotal] = qtdTotal;
            row[StockFigure::PesoTotal] = kgTotal;
            row[StockFigure::ValorTotal] = roundTo(unit * kgTotal, 2);
            rows.push_back(row);
        }

        // Averages of available kg per volume: by line (within its conservation type), type, warehouse.
        Ratio all;
        std::map<std::pair<qint64, QByteArray>, Ratio> byLineRatio;
        std::map<qint64, Ratio> byType;
        for (const StockRow& r : rows) {
            const double kg = r[StockFigure::PesoTotal], qtd = r[StockFigure::QuantidadeTotal], value = r[StockFigure::ValorTotal];
            all.add(kg, qtd, value);
            byLineRatio[{r.product->tipo, r.product->codigoLinha}].add(kg, qtd, value);
            byType[r.product->tipo].add(kg, qtd, value);
        }
        // Each group's averages are worked out once, not once per row.
        struct Averages
        {
            double kgPerUnit, valuePerKg;
        };
        std::map<std::pair<qint64, QByteArray>, Averages> lineAverages;
        for (const auto& [key, ratio] : byLineRatio)
            lineAverages.emplace(key, Averages{ratio.kgPerUnit(), ratio.valuePerKg()});
        std::map<qint64, double> typeAverages;
        for (const auto& [key, ratio] : byType)
            typeAverages.emplace(key, ratio.kgPerUnit());
        const double warehouseAverage = all.kgPerUnit();
        const Averages* line = nullptr;
        std::pair<qint64, QByteArray> lineKey;
        for (StockRow& r : rows) {
            const StockProduct& p = *r.product;
            if (!line || lineKey.first != p.tipo || lineKey.second != p.codigoLinha) {
                lineKey = {p.tipo, p.codigoLinha};
                line = &lineAverages.at(lineKey);
            }
            Ratio own;
            own.add(r[StockFigure::PesoTotal], r[StockFigure::QuantidadeTotal], r[StockFigure::ValorTotal]);
            r[StockFigure::Media] = own.kgPerUnit();
            r[StockFigure::MediaLinha] = line->kgPerUnit;
            r[StockFigure::MediaTipo] = typeAverages.at(p.tipo);
            r[StockFigure::MediaAlmoxarifado] = warehouseAverage;
            r[StockFigure::MediaTotal] = warehouseAverage;
            r[StockFigure::ValorUnitarioTotal] = line->valuePerKg;
        }
        stock->orderByType();
        replacePreparedStock(db, std::move(stock));
        sqlite3_result_null(ctx);
    });
}

} // namespace

void registerStockBalance(sqlite3* db, Session* s)
{
    addFunction(db, fn::CarregaEst06, 8, s, carregaRegistrosEst06);
}

} // namespace vorta::server
