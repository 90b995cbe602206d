// The demo plant: companies with logos, product lines, warehouses, products, price tables, half a year of
// stock movements and some process orders, all deterministic from a seed.

#include "DemoPlant.h"

#include "PasswordRules.h"
#include "platform/base/Exception.h"
#include "platform/base/Settings.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vorta {
namespace {

// A SplitMix64 generator: the state advances by a fixed odd step and each result is a scrambled
// copy of it, so a seed fixes the whole sequence. All draws share the one state, so adding,
// dropping or moving a draw changes every value drawn after it.
class Random
{
public:
    explicit Random(quint64 seed)
        : state_(seed)
    {}
    quint64 next()
    {
        quint64 z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // range(12, 25) takes the remainder by 14, 0 to 13, and adds 12. `hi` must not be below `lo`:
    // with hi = lo - 1 the divisor would be zero.
    int range(int lo, int hi) { return lo + int(next() % quint64(hi - lo + 1)); } // inclusive
    // Keeps the upper 53 bits, as many as a double holds exactly, and divides by 2^53: the result
    // can be 0 but never 1.
    double unit() { return double(next() >> 11) / double(1ULL << 53); }
    double between(double lo, double hi) { return lo + (hi - lo) * unit(); }
    bool chance(double p) { return unit() < p; }

private:
    quint64 state_;
};

double round2(double v) { return std::round(v * 100.0) / 100.0; }
double round3(double v) { return std::round(v * 1000.0) / 1000.0; }

// A small 24-bit Windows bitmap: a coloured band with a round emblem, the company's mark.
QByteArray logoBitmap(int width, int height, std::array<int, 3> band, std::array<int, 3> emblem)
{
    // Bitmap rows are padded to a multiple of four bytes: a width of 240 needs 720 and no padding,
    // a width of 241 needs 723 and gets 724.
    const int rowSize = (width * 3 + 3) & ~3;
    const int imageSize = rowSize * height;
    // 54 bytes are the file header (14) and the info header (40). Filling with zeros also sets the
    // header fields not written below, among them the compression, where 0 means plain pixels.
    QByteArray bmp(54 + imageSize, '\0');
    // Writes the low byte first, as the format asks, whatever the byte order of the machine.
    auto put32 = [&](int at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            bmp[at + i] = char((v >> (8 * i)) & 0xFF);
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put32(2, quint32(bmp.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, quint32(width));
    // A positive height means that rows are stored from the bottom up, so y = 0 below is the
    // lowest row of the picture.
    put32(22, quint32(height));
    bmp[26] = 1;
    bmp[28] = 24;
    put32(34, quint32(imageSize));
    // At a height of 96 the emblem is centred at (57.6, 48) with a radius of 36.48, drawn as rings
    // six pixels wide that alternate between its colour and white. The band covers the 19 rows at
    // the top and at the bottom, and the bars to the right are 8 pixels wide, one every 24, the
    // first at x = 120.
    const double cx = height * 0.6, cy = height / 2.0, r = height * 0.38;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::array<int, 3> c{255, 255, 255};
            const double d = std::hypot(x - cx, y - cy);
            if (d < r)
                c = (int(d) / 6) % 2 == 0 ? emblem : std::array<int, 3>{255, 255, 255};
            else if (y < height / 5 || y >= height - height / 5)
                c = band;
            else if (x > height * 1.2 && (x / 8) % 3 == 0 && y > height / 3 && y < height * 2 / 3)
                c = emblem;
            // The pixel's bytes are blue, green, red, the reverse of the arrays' order.
            const int at = 54 + y * rowSize + x * 3;
            bmp[at] = char(c[2]);
            bmp[at + 1] = char(c[1]);
            bmp[at + 2] = char(c[0]);
        }
    }
    return bmp;
}

// `family` indexes Names, FamilyCost and FamilyInspection and selects the conservation rule in
// produceDemoPlant, so a new family needs an entry in each of them.
struct Line
{
    int seq;
    const char* code;
    const char* description;
    int family; // 0 beef, 1 pork, 2 poultry, 3 offal, 4 sausages
};

const Line Lines[] = {
    {1, "10", "Cortes Bovinos", 0},
    {2, "11", "Bovinos com Osso", 0},
    {3, "20", "Cortes Suínos", 1},
    {4, "21", "Suínos Inteiros e Meias Carcaças", 1},
    {5, "30", "Aves Inteiras", 2},
    {6, "31", "Cortes de Aves", 2},
    {7, "40", "Miúdos Bovinos", 3},
    {8, "41", "Miúdos Suínos e de Aves", 3},
    {9, "50", "Embutidos Frescais", 4},
    {10, "51", "Embutidos Cozidos e Defumados", 4},
};

// One list per family. A product takes its name by position, so reordering a list renames the
// products made from it. "Charque" is also compared by its text when the conservation type is
// chosen.
const std::vector<std::vector<const char*>> Names = {
    {"Picanha", "Alcatra", "Contrafilé", "Filé Mignon", "Maminha", "Fraldinha", "Coxão Mole", "Coxão Duro",
     "Patinho", "Acém", "Paleta", "Músculo", "Costela", "Cupim", "Lagarto", "Ponta de Agulha"},
    {"Lombo", "Pernil", "Costela Suína", "Barriga", "Copa Lombo", "Paleta Suína", "Filé Suíno", "Carré",
     "Panceta", "Bisteca", "Meia Carcaça Suína", "Toucinho"},
    {"Frango Inteiro", "Peito de Frango", "Coxa e Sobrecoxa", "Asa de Frango", "Filé de Peito", "Coxinha da Asa",
     "Peru Inteiro", "Sassami", "Dorso de Frango"},
    {"Fígado Bovino", "Coração Bovino", "Língua Bovina", "Bucho", "Rabo Bovino", "Rim Bovino", "Moela de Frango",
     "Pé Suíno", "Orelha Suína", "Pele Suína", "Coração de Frango"},
    {"Linguiça Toscana", "Linguiça Calabresa", "Salsicha Hot Dog", "Mortadela", "Apresuntado", "Bacon em Manta",
     "Salame Italiano", "Linguiça de Frango", "Presunto Cozido", "Paio", "Charque"},
};

// Base cost per kg; each product multiplies it by 0.75 to 1.4, so beef runs from 23.85 to 44.52.
const double FamilyCost[] = {31.80, 15.40, 9.90, 7.20, 19.60};
// Codes of the rows written to INSPECAO_FEDERAL; offal shares code 1 with beef.
const int FamilyInspection[] = {1, 2, 3, 1, 4};

// `type` is a TIPO_CONSERVACAO code from 1 to 4 and decides which products the warehouse normally
// moves.
struct Warehouse
{
    int code;
    int company;
    const char* name;
    int type;
    int active;
};

const Warehouse Warehouses[] = {
    {1, 1, "Câmara Fria 01 - Resfriados", 1, 1},
    {2, 1, "Câmara de Congelados", 2, 1},
    {3, 1, "Depósito de Secos e Embalados", 3, 1},
    {4, 1, "Salga e Cura", 4, 1},
    {5, 1, "Câmara Fria 02 (desativada)", 1, 0},
    {11, 2, "Resfriados - Chapecó", 1, 1},
    {12, 2, "Congelados - Chapecó", 2, 1},
    {13, 2, "Expedição - Chapecó", 3, 1},
    {21, 3, "Câmara Mista - Rio Verde", 1, 1},
    {22, 3, "Congelados - Rio Verde", 2, 1},
};

// What the price, movement and order steps need of a product after its row has gone to the sink.
struct ProductInfo
{
    int seq;
    int type;
    double cost;
    double weight;
};

// The rows of a small table, written whole.
void writeTable(DemoSink& sink, const QString& table, const QStringList& columns, const std::vector<DemoRow>& rows)
{
    sink.beginTable(table, columns);
    for (const DemoRow& r : rows)
        sink.row(r);
    sink.endTable();
}

QStringList columns(const char* list)
{
    return QString::fromLatin1(list).split(u',', Qt::SkipEmptyParts);
}

DemoValue text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

} // namespace

// Each table is begun, filled and ended before the next, and tables come after those whose keys
// they use: lines before products, products before prices, movements and orders. The random draws
// run through these steps in the same order, so a change in the products also alters the prices
// and movements that follow.
void produceDemoPlant(const DemoOptions& o, DemoSink& sink)
{
    Random rnd(o.seed);

    writeTable(sink, QStringLiteral("VORTA_FIS.EMPRESA"),
               columns("CODIGO_EMPRESA,RAZAO_SOCIAL,NOME_FANTASIA,CNPJ,CIDADE,UF,LOGOTIPO"),
               {{qint64(1), text("Frigorífico Vale do Taquari Ltda"), text("Vale do Taquari"), text("12.345.678/0001-90"),
                 text("Lajeado"), text("RS"), logoBitmap(240, 96, {24, 48, 112}, {176, 32, 40})},
                {qint64(2), text("Carnes Serra Azul S.A."), text("Serra Azul"), text("23.456.789/0001-01"), text("Chapecó"),
                 text("SC"), logoBitmap(240, 96, {20, 90, 60}, {30, 60, 150})},
                {qint64(3), text("Indústria de Alimentos Campo Bom Ltda"), text("Campo Bom"), text("34.567.890/0001-12"),
                 text("Rio Verde"), text("GO"), DemoValue()}});
    writeTable(sink, QStringLiteral("VORTA_VEN.TIPO_CONSERVACAO"), columns("TIPO_CONSERVACAO,DESCRICAO"),
               {{qint64(1), text("Resfriado")}, {qint64(2), text("Congelado")}, {qint64(3), text("Ambiente")},
                {qint64(4), text("Salgado")}});
    writeTable(sink, QStringLiteral("VORTA_VEN.UNIDADE_MEDIDA"), columns("CODIGO_UNIDADE_MEDIDA,DESCRICAO"),
               {{text("KG"), text("Quilograma")}, {text("CX"), text("Caixa")}, {text("PC"), text("Peça")},
                {text("FD"), text("Fardo")}, {text("UN"), text("Unidade")}});
    writeTable(sink, QStringLiteral("VORTA_PEC.INSPECAO_FEDERAL"), columns("CODIGO_INSPECAO,DESCRICAO,NUMERO_SIF"),
               {{qint64(1), text("SIF 0226 - Abate e Desossa de Bovinos"), text("0226")},
                {qint64(2), text("SIF 1156 - Abate de Suínos"), text("1156")},
                {qint64(3), text("SIF 2034 - Abate de Aves"), text("2034")},
                {qint64(4), text("SIF 3390 - Industrializados Cárneos"), text("3390")}});
    sink.beginTable(QStringLiteral("VORTA_VEN.LINHA"), columns("SEQUENCIAL_LINHA,CODIGO_LINHA,DESCRICAO"));
    for (const Line& l : Lines)
        sink.row({qint64(l.seq), text(l.code), text(l.description)});
    sink.endTable();
    sink.beginTable(QStringLiteral("VORTA_MAT.ALMOXARIFADO"), columns("CODIGO_ALMOXARIFADO,CODIGO_EMPRESA,NOME,TIPO_CONSERVACAO,ATIVO"));
    for (const Warehouse& w : Warehouses)
        sink.row({qint64(w.code), qint64(w.company), text(w.name), qint64(w.type), qint64(w.active)});
    sink.endTable();

    // Products: each line cycles through its cuts, in the conservation states that suit its family.
    std::vector<ProductInfo> products;
    sink.beginTable(QStringLiteral("VORTA_VEN.PRODUTO"),
                    columns("SEQUENCIAL_PRODUTO,CODIGO_PRODUTO,DESCRICAO,SEQUENCIAL_LINHA,CODIGO_UNIDADE_MEDIDA,"
                            "TIPO_CONSERVACAO,CODIGO_INSPECAO,CODIGO_MATERIAL,CUSTO_PADRAO,PESO_MEDIO,ATIVO"));
    for (int i = 0; i < o.products; ++i) {
        // The products go round the ten lines, and `round` counts the full turns. For i = 23 the
        // line is the fourth, "21", and the round is 2, which gives "Costela Suína", frozen, with
        // product code 1024. Two lines of the same family get the same cut in the same round.
        const Line& l = Lines[i % std::size(Lines)];
        const auto& names = Names[size_t(l.family)];
        const int round = i / int(std::size(Lines));
        const QString base = QString::fromUtf8(names[size_t(round) % names.size()]);
        int type = 1;
        switch (l.family) {
        case 0:
        case 1:
            // Every third round is frozen and every seventh salted, with salted winning: round 20
            // meets both conditions and ends as type 4.
            type = round % 3 == 2 ? 2 : 1;
            if (round % 7 == 6)
                type = 4;
            break;
        case 2:
            type = round % 2 == 0 ? 2 : 1;
            break;
        case 3:
            type = 2;
            break;
        default:
            // Every third round is kept at ambient temperature, the others chilled, but "Charque"
            // is salted in any round.
            type = round % 3 == 0 ? 3 : 1;
            if (base == QLatin1String("Charque"))
                type = 4;
            break;
        }
        // Indexed by conservation type. The entry for type 3 is empty, so ambient products get no
        // suffix; index 0 is not a type.
        static const char* const state[] = {"", "Resfriado", "Congelado", "", "Salgado"};
        // Families other than sausages always come in boxes. Sausages do so in even rounds, and in
        // odd ones alternate between pieces (1, 5, 9) and kilograms (3, 7, 11).
        const bool box = l.family != 4 || round % 2 == 0;
        const QString unit = box ? QStringLiteral("CX") : (round % 4 == 1 ? QStringLiteral("PC") : QStringLiteral("KG"));
        // Average kilograms per unit: whole numbers for boxes, as the description prints them with
        // int(), and 1 for products counted in kilograms, whose quantity is already the weight.
        const double weight = unit == QLatin1String("CX") ? double(rnd.range(12, 25)) : unit == QLatin1String("PC") ? round3(rnd.between(0.8, 6.0)) : 1.0;
        QString description = base;
        if (*state[type])
            description += u' ' + QString::fromLatin1(state[type]);
        if (unit == QLatin1String("CX"))
            description += QStringLiteral(" Cx %1 kg").arg(int(weight));
        // Once a family's names are used up they start again with a lot number: poultry has nine,
        // so round 9 repeats "Frango Inteiro" as lot 2.
        if (round >= int(names.size()))
            description += QStringLiteral(" - Lote %1").arg(round / int(names.size()) + 1);
        const double cost = round2(FamilyCost[l.family] * rnd.between(0.75, 1.4));
        const int seq = i + 1;
        sink.row({qint64(seq), qint64(1000 + seq), description, qint64(l.seq), unit, qint64(type),
                  qint64(FamilyInspection[l.family]), qint64(50000 + seq), cost, weight, qint64(1)});
        products.push_back({seq, type, cost, weight});
    }
    sink.endTable();

    writeTable(sink, QStringLiteral("VORTA_VEN.TABELA_PRECO"), columns("SEQUENCIAL_TABELA_PRECO,NUMERO_TABELA,DESCRICAO,CANCELADO"),
               {{qint64(1), qint64(101), text("Tabela Estoque 2026"), qint64(0)},
                {qint64(2), qint64(102), text("Tabela Venda Atacado"), qint64(0)},
                {qint64(3), qint64(90), text("Tabela Estoque 2025"), qint64(1)},
                {qint64(4), qint64(103), text("Tabela Exportação"), qint64(0)}});
    // Company 3 gets an empty value here, so the plant also holds a company without a stock price
    // table, as it holds one without a logo.
    writeTable(sink, QStringLiteral("VORTA_VEN.PARAMETROS"), columns("CODIGO_EMPRESA,TABELA_PRECO_ESTOQUE"),
               {{qint64(1), qint64(1)}, {qint64(2), qint64(1)}, {qint64(3), DemoValue()}});
    sink.beginTable(QStringLiteral("VORTA_VEN.TABELA_PRECO_ITEM"), columns("SEQUENCIAL_TABELA_PRECO,SEQUENCIAL_PRODUTO,PRECO"));
    for (const ProductInfo& p : products) {
        // One factor on the cost per price table, in the order of their keys. The cancelled table
        // 3 is priced like the others.
        const double factors[] = {1.04, 1.38, 0.95, 1.52};
        for (int t = 1; t <= 4; ++t) {
            // Table 4 prices only products with an even key, so some products have no price in it.
            if (t == 4 && p.seq % 2 == 1)
                continue;
            sink.row({qint64(t), qint64(p.seq), round2(p.cost * factors[t - 1] * rnd.between(0.97, 1.03))});
        }
    }
    sink.endTable();

    // Movements over the six months that end on the end date.
    const QDate end = o.endDate.isValid() ? o.endDate : QDate::currentDate();
    // Without a valid end date the period ends today, so the same seed then gives other dates on
    // another day.
    const QDate start = end.addMonths(-6);
    const int days = int(start.daysTo(end));
    std::vector<const Warehouse*> active;
    for (const Warehouse& w : Warehouses) {
        // A warehouse asked for by code is taken even when inactive, such as 5; with 0, all active
        // ones take part. The list can therefore be empty only for an unknown code, which the
        // exception below reports.
        if (o.onlyWarehouse ? w.code == o.onlyWarehouse : w.active == 1)
            active.push_back(&w);
    }
    if (active.empty())
        throw Exception(QStringLiteral("Almoxarifado %1 não existe na base de demonstração.").arg(o.onlyWarehouse));
    // Holds pointers into `products`, as the movements do, so nothing may be added to that vector
    // from here on. Index 0 stays empty because the types start at 1.
    std::array<std::vector<const ProductInfo*>, 5> byType;
    for (const ProductInfo& p : products)
        byType[size_t(p.type)].push_back(&p);

    struct Movement
    {
        QString date; // as the rows give it, which also orders them
        QDateTime when;
        const Warehouse* w;
        const ProductInfo* p;
        bool entry;
        int especie;
        double qtd, kg, value;
    };
    std::vector<Movement> movements;
    movements.reserve(size_t(std::max(0, o.movements)));
    // Repetition sets the frequency: an index from 0 to 9 is drawn, so seven entries in ten are
    // PRD, two CMP and one TRF. Both arrays must keep ten elements, since the index is drawn
    // without regard to the direction.
    static const char* const entryKinds[] = {"PRD", "PRD", "PRD", "PRD", "PRD", "PRD", "PRD", "CMP", "CMP", "TRF"};
    static const char* const exitKinds[] = {"EXP", "EXP", "EXP", "EXP", "EXP", "EXP", "EXP", "TRF", "AJU", "CNS"};
    for (int i = 0; i < o.movements && !products.empty(); ++i) {
        const Warehouse* w = active[size_t(rnd.range(0, int(active.size()) - 1))];
        // A warehouse moves products of its own conservation type. When a single warehouse was
        // asked for, or no product has its type, the pool stays empty and the next line draws from
        // all products.
        const auto& pool = o.onlyWarehouse || byType[size_t(w->type)].empty() ? std::vector<const ProductInfo*>() : byType[size_t(w->type)];
        const ProductInfo* p = pool.empty() ? &products[size_t(rnd.range(0, int(products.size()) - 1))]
                                            : pool[size_t(rnd.range(0, int(pool.size()) - 1))];
        // Entries are both more frequent and larger on average, 22 units against 17.5, so stock
        // tends to build up over the period.
        const bool entry = rnd.chance(0.56);
        const double qtd = entry ? rnd.range(4, 40) : rnd.range(1, 34);
        // The weight strays up to 3% from the nominal one: 10 boxes of 20 kg give between 194 and
        // 206 kg.
        const double kg = round3(qtd * p->weight * rnd.between(0.97, 1.03));
        // Exits are valued at exactly the product's cost, entries at 88% to 116% of it. An exit
        // makes no draw here.
        const double value = round2(kg * p->cost * (entry ? rnd.between(0.88, 1.16) : 1.0));
        const QDateTime when(start.addDays(rnd.range(0, days)), QTime(rnd.range(6, 18), rnd.range(0, 59), 0));
        movements.push_back({when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), when, w, p, entry, rnd.range(0, 9), qtd, kg, value});
    }
    // Times have whole minutes, so ties occur; the stable sort keeps those in the order drawn.
    // Sorting comes before numbering, so the movement keys rise with the date.
    std::stable_sort(movements.begin(), movements.end(), [](const Movement& a, const Movement& b) { return a.date < b.date; });
    sink.beginTable(QStringLiteral("VORTA_MAT.MOVIMENTO_ESTOQUE"),
                    columns("SEQUENCIAL_MOVIMENTO,CODIGO_EMPRESA,CODIGO_ALMOXARIFADO,SEQUENCIAL_PRODUTO,DATA_MOVIMENTO,"
                            "TIPO_MOVIMENTO,ESPECIE,DOCUMENTO,QUANTIDADE,PESO,VALOR"));
    qint64 seq = 0;
    for (const Movement& m : movements) {
        ++seq;
        const char* especie = m.entry ? entryKinds[m.especie] : exitKinds[m.especie];
        // The document number follows the key: movement 3, if a purchase entry, reads "CMP
        // 100003".
        sink.row({seq, qint64(m.w->company), qint64(m.w->code), qint64(m.p->seq), m.when,
                  m.entry ? QStringLiteral("E") : QStringLiteral("S"), QString::fromLatin1(especie),
                  QStringLiteral("%1 %2").arg(QLatin1String(especie)).arg(100000 + seq), m.qtd, m.kg, m.value});
    }
    sink.endTable();

    // Process orders: two open and one closed per active warehouse of the first two companies.
    std::vector<DemoRow> orders;
    std::vector<DemoRow> items;
    int orderSeq = 0;
    for (const Warehouse* w : active) {
        // If the only warehouse belongs to company 3, or there are no products, both order tables
        // are still written, without rows.
        if (w->company > 2 || products.empty())
            continue;
        // Days before the end date. The third order closes ten days after it was opened, that is
        // 35 days before the end; the other two get no closing date.
        const int openedAgo[] = {12, 3, 45};
        for (int k = 0; k < 3; ++k) {
            ++orderSeq;
            const QDate opened = end.addDays(-openedAgo[k]);
            orders.push_back({qint64(orderSeq), qint64(w->company), qint64(w->code), QStringLiteral("Ordem de processo %1").arg(orderSeq),
                              QDateTime(opened, QTime(7, 0)), k == 2 ? DemoValue(QDateTime(opened.addDays(10), QTime(17, 0))) : DemoValue()});
            const int count = rnd.range(3, 6);
            for (int n = 0; n < count; ++n) {
                // Falls back to chilled products when none has the warehouse's type. If there are
                // none of those either, the order stays without items.
                const auto& pool = byType[size_t(w->type)].empty() ? byType[1] : byType[size_t(w->type)];
                if (pool.empty())
                    break;
                const ProductInfo* p = pool[size_t(rnd.range(0, int(pool.size()) - 1))];
                // Items alternate, starting with "S"; as there are at least three, an order with
                // items has both kinds.
                const bool out = n % 2 == 0;
                const double qtd = rnd.range(2, 20);
                // The item key is taken from the size before the insertion, so it starts at 1 and
                // runs on across all orders.
                items.push_back({qint64(items.size() + 1), qint64(orderSeq), qint64(p->seq), out ? QStringLiteral("S") : QStringLiteral("E"),
                                 qtd, round3(qtd * p->weight * rnd.between(0.95, 1.02))});
            }
        }
    }
    writeTable(sink, QStringLiteral("VORTA_PCP.ORDEM_PROCESSO"),
               columns("SEQUENCIAL_ORDEM,CODIGO_EMPRESA,CODIGO_ALMOXARIFADO,DESCRICAO,DATA_ABERTURA,DATA_ENCERRAMENTO"), orders);
    writeTable(sink, QStringLiteral("VORTA_PCP.ORDEM_PROCESSO_ITEM"),
               columns("SEQUENCIAL_ITEM,SEQUENCIAL_ORDEM,SEQUENCIAL_PRODUTO,TIPO,QUANTIDADE,PESO"), items);
}

// Each password comes from the options, else from the settings, else is generated; the user name
// falls back to a default instead, and the role is read from the settings alone. Throws when the
// role or its password cannot stand unquoted in SET ROLE.
DemoAccounts resolveDemoAccounts(const DemoOptions& options)
{
    using server::generatePassword;
    const Settings settings = Settings::load();
    DemoAccounts a;
    a.user = !options.user.isEmpty() ? options.user : settings.value(Settings::User, Settings::DefaultUser);
    a.role = settings.value(Settings::Role, Settings::DefaultRole);
    auto secret = [&](const QString& given, const QString& key, int length, const QString& alphabet) {
        if (!given.isEmpty())
            return given;
        const QString stored = settings.value(key);
        if (!stored.isEmpty())
            return stored;
        // Starts with a letter, so that it can stand unquoted in SQL.
        const QString fresh = generatePassword(1, alphabet.left(alphabet.indexOf(u'2'))) + generatePassword(length - 1, alphabet);
        // Only newly made passwords are recorded, under their settings key, so the caller can tell
        // them from those given or stored.
        a.generated.insert(key, fresh);
        return fresh;
    };
    // In both alphabets the letters must come first and '2' must be the first digit, because
    // secret() cuts there to get the letters for the first character.
    const QString lowerDigits = QStringLiteral("abcdefghijkmnopqrstuvwxyz23456789");
    const QString upperDigits = QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZ23456789");
    a.password = secret(options.password, Settings::Password, 16, lowerDigits);
    a.rolePassword = secret(options.rolePassword, Settings::RolePassword, 29, upperDigits);
    // Sessions name the role and give its password unquoted in SET ROLE, where they have no case.
    if (!server::isUnquotedRolePassword(a.role))
        throw Exception(QStringLiteral("O papel (%1) não pode ser usado: as sessões o nomeiam sem aspas em SET ROLE, onde ele precisa "
                                       "começar por uma letra e ter só letras, algarismos, _, $ ou #.")
                            .arg(QLatin1String(Settings::Role)));
    // Needed although generated passwords start with a letter: one given or stored comes through
    // secret() unchecked.
    if (!server::isUnquotedRolePassword(a.rolePassword))
        throw Exception(QStringLiteral("A senha do papel (%1) não pode ser usada: as sessões a enviam sem aspas em SET ROLE, "
                                       "onde ela precisa começar por uma letra e ter só letras, algarismos, _, $ ou #.")
                            .arg(QLatin1String(Settings::RolePassword)));
    return a;
}

} // namespace vorta
