// The demo plant: companies with logos and user rights, warehouses, product lines, products, price
// tables, half a year of stock movements and some process orders, all deterministic from a seed.

#include "EmbeddedDatabase.h"
#include "Passwords.h"
#include "Schema.h"
#include "Session.h"
#include "SqliteApi.h"
#include "platform/base/Exception.h"
#include "platform/base/Settings.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cmath>

namespace vorta {
namespace {

using namespace server;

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
    int range(int lo, int hi) { return lo + int(next() % quint64(hi - lo + 1)); } // inclusive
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
    const int rowSize = (width * 3 + 3) & ~3;
    const int imageSize = rowSize * height;
    QByteArray bmp(54 + imageSize, '\0');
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
    put32(22, quint32(height));
    bmp[26] = 1;
    bmp[28] = 24;
    put32(34, quint32(imageSize));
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
            const int at = 54 + y * rowSize + x * 3;
            bmp[at] = char(c[2]);
            bmp[at + 1] = char(c[1]);
            bmp[at + 2] = char(c[0]);
        }
    }
    return bmp;
}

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

const double FamilyCost[] = {31.80, 15.40, 9.90, 7.20, 19.60};
const int FamilyInspection[] = {1, 2, 3, 1, 4};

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

struct ProductInfo
{
    int seq;
    int type;
    double cost;
    double weight;
};

void fill(sqlite3* db, const DemoOptions& o, const QString& user, const QString& password, const QString& role,
          const QString& rolePassword)
{
    Random rnd(o.seed);
    Transaction tx(db);

    Statement company(db, "INSERT INTO VORTA_FIS.EMPRESA VALUES (?, ?, ?, ?, ?, ?, ?)");
    company.bindInt(1, 1).bindText(2, QStringLiteral("Frigorífico Vale do Taquari Ltda")).bindText(3, QStringLiteral("Vale do Taquari"));
    company.bindText(4, QStringLiteral("12.345.678/0001-90")).bindText(5, QStringLiteral("Lajeado")).bindText(6, QStringLiteral("RS"));
    company.bind(7, logoBitmap(240, 96, {24, 48, 112}, {176, 32, 40}));
    company.run();
    company.bindInt(1, 2).bindText(2, QStringLiteral("Carnes Serra Azul S.A.")).bindText(3, QStringLiteral("Serra Azul"));
    company.bindText(4, QStringLiteral("23.456.789/0001-01")).bindText(5, QStringLiteral("Chapecó")).bindText(6, QStringLiteral("SC"));
    company.bind(7, logoBitmap(240, 96, {20, 90, 60}, {30, 60, 150}));
    company.run();
    company.bindInt(1, 3).bindText(2, QStringLiteral("Indústria de Alimentos Campo Bom Ltda")).bindText(3, QStringLiteral("Campo Bom"));
    company.bindText(4, QStringLiteral("34.567.890/0001-12")).bindText(5, QStringLiteral("Rio Verde")).bindText(6, QStringLiteral("GO"));
    company.bindNull(7);
    company.run();

    execSql(db, R"sql(
INSERT INTO VORTA_VEN.TIPO_CONSERVACAO VALUES (1, 'Resfriado'), (2, 'Congelado'), (3, 'Ambiente'), (4, 'Salgado');
INSERT INTO VORTA_VEN.UNIDADE_MEDIDA VALUES ('KG', 'Quilograma'), ('CX', 'Caixa'), ('PC', 'Peça'), ('FD', 'Fardo'),
  ('UN', 'Unidade');
INSERT INTO VORTA_PEC.INSPECAO_FEDERAL VALUES (1, 'SIF 0226 - Abate e Desossa de Bovinos', '0226'),
  (2, 'SIF 1156 - Abate de Suínos', '1156'), (3, 'SIF 2034 - Abate de Aves', '2034'),
  (4, 'SIF 3390 - Industrializados Cárneos', '3390');
)sql");
    Statement line(db, "INSERT INTO VORTA_VEN.LINHA VALUES (?, ?, ?)");
    for (const Line& l : Lines) {
        line.bindInt(1, l.seq).bindText(2, QString::fromUtf8(l.code)).bindText(3, QString::fromUtf8(l.description));
        line.run();
    }
    Statement wh(db, "INSERT INTO VORTA_MAT.ALMOXARIFADO VALUES (?, ?, ?, ?, ?)");
    for (const Warehouse& w : Warehouses) {
        wh.bindInt(1, w.code).bindInt(2, w.company).bindText(3, QString::fromUtf8(w.name)).bindInt(4, w.type);
        wh.bindInt(5, w.active);
        wh.run();
    }

    // Products: each line cycles through its cuts, in the conservation states that suit its family.
    std::vector<ProductInfo> products;
    Statement prod(db, "INSERT INTO VORTA_VEN.PRODUTO VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1)");
    for (int i = 0; i < o.products; ++i) {
        const Line& l = Lines[i % std::size(Lines)];
        const auto& names = Names[size_t(l.family)];
        const int round = i / int(std::size(Lines));
        const QString base = QString::fromUtf8(names[size_t(round) % names.size()]);
        int type = 1;
        switch (l.family) {
        case 0:
        case 1:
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
            type = round % 3 == 0 ? 3 : 1;
            if (base == QLatin1String("Charque"))
                type = 4;
            break;
        }
        static const char* const state[] = {"", "Resfriado", "Congelado", "", "Salgado"};
        const bool box = l.family != 4 || round % 2 == 0;
        const QString unit = box ? QStringLiteral("CX") : (round % 4 == 1 ? QStringLiteral("PC") : QStringLiteral("KG"));
        const double weight = unit == QLatin1String("CX") ? double(rnd.range(12, 25)) : unit == QLatin1String("PC") ? round3(rnd.between(0.8, 6.0)) : 1.0;
        QString description = base;
        if (*state[type])
            description += u' ' + QString::fromLatin1(state[type]);
        if (unit == QLatin1String("CX"))
            description += QStringLiteral(" Cx %1 kg").arg(int(weight));
        if (round >= int(names.size()))
            description += QStringLiteral(" - Lote %1").arg(round / int(names.size()) + 1);
        const double cost = round2(FamilyCost[l.family] * rnd.between(0.75, 1.4));
        const int seq = i + 1;
        prod.bindInt(1, seq).bindInt(2, 1000 + seq).bindText(3, description).bindInt(4, l.seq).bindText(5, unit);
        prod.bindInt(6, type).bindInt(7, FamilyInspection[l.family]).bindInt(8, 50000 + seq).bindDouble(9, cost);
        prod.bindDouble(10, weight);
        prod.run();
        products.push_back({seq, type, cost, weight});
    }

    execSql(db, R"sql(
INSERT INTO VORTA_VEN.TABELA_PRECO VALUES (1, 101, 'Tabela Estoque 2026', 0), (2, 102, 'Tabela Venda Atacado', 0),
  (3, 90, 'Tabela Estoque 2025', 1), (4, 103, 'Tabela Exportação', 0);
INSERT INTO VORTA_VEN.PARAMETROS VALUES (1, 1), (2, 1), (3, NULL);
)sql");
    Statement price(db, "INSERT INTO VORTA_VEN.TABELA_PRECO_ITEM VALUES (?, ?, ?)");
    for (const ProductInfo& p : products) {
        const double factors[] = {1.04, 1.38, 0.95, 1.52};
        for (int t = 1; t <= 4; ++t) {
            if (t == 4 && p.seq % 2 == 1)
                continue;
            price.bindInt(1, t).bindInt(2, p.seq).bindDouble(3, round2(p.cost * factors[t - 1] * rnd.between(0.97, 1.03)));
            price.run();
        }
    }

    // Movements over the six months that end on the end date.
    const QDate end = o.endDate.isValid() ? o.endDate : QDate::currentDate();
    const QDate start = end.addMonths(-6);
    const int days = int(start.daysTo(end));
    std::vector<const Warehouse*> active;
    for (const Warehouse& w : Warehouses) {
        if (o.onlyWarehouse ? w.code == o.onlyWarehouse : w.active == 1)
            active.push_back(&w);
    }
    if (active.empty())
        throw Exception(QStringLiteral("Almoxarifado %1 não existe na base de demonstração.").arg(o.onlyWarehouse));
    std::array<std::vector<const ProductInfo*>, 5> byType;
    for (const ProductInfo& p : products)
        byType[size_t(p.type)].push_back(&p);

    struct Movement
    {
        QString date;
        const Warehouse* w;
        const ProductInfo* p;
        bool entry;
        int especie;
        double qtd, kg, value;
    };
    std::vector<Movement> movements;
    movements.reserve(size_t(std::max(0, o.movements)));
    static const char* const entryKinds[] = {"PRD", "PRD", "PRD", "PRD", "PRD", "PRD", "PRD", "CMP", "CMP", "TRF"};
    static const char* const exitKinds[] = {"EXP", "EXP", "EXP", "EXP", "EXP", "EXP", "EXP", "TRF", "AJU", "CNS"};
    for (int i = 0; i < o.movements && !products.empty(); ++i) {
        const Warehouse* w = active[size_t(rnd.range(0, int(active.size()) - 1))];
        const auto& pool = o.onlyWarehouse || byType[size_t(w->type)].empty() ? std::vector<const ProductInfo*>() : byType[size_t(w->type)];
        const ProductInfo* p = pool.empty() ? &products[size_t(rnd.range(0, int(products.size()) - 1))]
                                            : pool[size_t(rnd.range(0, int(pool.size()) - 1))];
        const bool entry = rnd.chance(0.56);
        const double qtd = entry ? rnd.range(4, 40) : rnd.range(1, 34);
        const double kg = round3(qtd * p->weight * rnd.between(0.97, 1.03));
        const double value = round2(kg * p->cost * (entry ? rnd.between(0.88, 1.16) : 1.0));
        const QDateTime when(start.addDays(rnd.range(0, days)), QTime(rnd.range(6, 18), rnd.range(0, 59), 0));
        movements.push_back({dateToEngine(when), w, p, entry, rnd.range(0, 9), qtd, kg, value});
    }
    std::stable_sort(movements.begin(), movements.end(), [](const Movement& a, const Movement& b) { return a.date < b.date; });
    Statement mov(db, "INSERT INTO VORTA_MAT.MOVIMENTO_ESTOQUE VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    qint64 seq = 0;
    for (const Movement& m : movements) {
        ++seq;
        mov.bindInt(1, seq).bindInt(2, m.w->company).bindInt(3, m.w->code).bindInt(4, m.p->seq).bindText(5, m.date);
        mov.bindText(6, m.entry ? QStringLiteral("E") : QStringLiteral("S"));
        const char* especie = m.entry ? entryKinds[m.especie] : exitKinds[m.especie];
        mov.bindText(7, QString::fromLatin1(especie)).bindText(8, QStringLiteral("%1 %2").arg(QLatin1String(especie)).arg(100000 + seq));
        mov.bindDouble(9, m.qtd).bindDouble(10, m.kg).bindDouble(11, m.value);
        mov.run();
    }

    // Process orders: two open and one closed per active warehouse of the first two companies.
    Statement order(db, "INSERT INTO VORTA_PCP.ORDEM_PROCESSO VALUES (?, ?, ?, ?, ?, ?)");
    Statement item(db, "INSERT INTO VORTA_PCP.ORDEM_PROCESSO_ITEM (SEQUENCIAL_ORDEM, SEQUENCIAL_PRODUTO, TIPO, "
                       "QUANTIDADE, PESO) VALUES (?, ?, ?, ?, ?)");
    int orderSeq = 0;
    for (const Warehouse* w : active) {
        if (w->company > 2 || products.empty())
            continue;
        const int openedAgo[] = {12, 3, 45};
        for (int k = 0; k < 3; ++k) {
            ++orderSeq;
            const QDate opened = end.addDays(-openedAgo[k]);
            order.bindInt(1, orderSeq).bindInt(2, w->company).bindInt(3, w->code);
            order.bindText(4, QStringLiteral("Ordem de processo %1").arg(orderSeq));
            order.bindText(5, dateToEngine(QDateTime(opened, QTime(7, 0))));
            if (k == 2)
                order.bindText(6, dateToEngine(QDateTime(opened.addDays(10), QTime(17, 0))));
            else
                order.bindNull(6);
            order.run();
            const int items = rnd.range(3, 6);
            for (int n = 0; n < items; ++n) {
                const auto& pool = byType[size_t(w->type)].empty() ? byType[1] : byType[size_t(w->type)];
                if (pool.empty())
                    break;
                const ProductInfo* p = pool[size_t(rnd.range(0, int(pool.size()) - 1))];
                const bool out = n % 2 == 0;
                const double qtd = rnd.range(2, 20);
                item.bindInt(1, orderSeq).bindInt(2, p->seq).bindText(3, out ? QStringLiteral("S") : QStringLiteral("E"));
                item.bindDouble(4, qtd).bindDouble(5, round3(qtd * p->weight * rnd.between(0.95, 1.02)));
                item.run();
            }
        }
    }

    setUserPassword(db, user, password, QStringLiteral("Administrador"), o.passwordIterations);
    for (int c = 1; c <= 3; ++c)
        grantCompany(db, user, c);
    setRolePassword(db, role, rolePassword, o.passwordIterations);
    tx.commit();
}

} // namespace

void createDemoDatabase(const QString& dataDir, const DemoOptions& options)
{
    const QFileInfo target(dataDir);
    if (target.exists() && !target.isDir())
        throw Exception(QStringLiteral("%1 existe e não é uma pasta.").arg(dataDir));
    if (target.exists() && !QDir(dataDir).isEmpty())
        throw Exception(QStringLiteral("A pasta %1 não está vazia; o banco de demonstração precisa de uma pasta nova.").arg(dataDir));
    const Settings settings = Settings::load();
    const QString user = !options.user.isEmpty() ? options.user : settings.value(Settings::User, Settings::DefaultUser);
    const QString role = settings.value(Settings::Role, Settings::DefaultRole);
    QMap<QString, QString> generated;
    auto secret = [&](const QString& given, const QString& key, int length, const QString& alphabet) {
        if (!given.isEmpty())
            return given;
        const QString stored = settings.value(key);
        if (!stored.isEmpty())
            return stored;
        // Starts with a letter, so that it can stand unquoted in SQL.
        const QString fresh = generatePassword(1, alphabet.left(alphabet.indexOf(u'2'))) + generatePassword(length - 1, alphabet);
        generated.insert(key, fresh);
        return fresh;
    };
    const QString lowerDigits = QStringLiteral("abcdefghijkmnopqrstuvwxyz23456789");
    const QString upperDigits = QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZ23456789");
    const QString password = secret(options.password, Settings::Password, 16, lowerDigits);
    const QString rolePassword = secret(options.rolePassword, Settings::RolePassword, 29, upperDigits);
    // Sessions give the role password unquoted in SET ROLE, where it has no case.
    if (!isUnquotedRolePassword(rolePassword))
        throw Exception(QStringLiteral("A senha do papel (%1) não pode ser usada: as sessões a enviam sem aspas em SET ROLE, "
                                       "onde ela precisa começar por uma letra e ter só letras, algarismos, _, $ ou #.")
                            .arg(QLatin1String(Settings::RolePassword)));

    const QString parent = target.absolutePath();
    if (!QDir().mkpath(parent))
        throw Exception(QStringLiteral("Não foi possível criar a pasta %1.").arg(parent));

    QTemporaryDir work(parent + QStringLiteral("/.vorta-demo-XXXXXX"));
    if (!work.isValid())
        throw Exception(QStringLiteral("Não foi possível criar uma pasta temporária em %1.").arg(parent));
    {
        sqlite3* db = nullptr;
        const QByteArray catalog = QDir(work.path()).filePath(QLatin1String(CatalogFile)).toUtf8();
        if (sqlite3_open_v2(catalog.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
            const QString message = QString::fromUtf8(sqlite3_errmsg(db));
            sqlite3_close(db);
            throw DatabaseError(message);
        }
        try {
            execSql(db, "PRAGMA journal_mode = WAL");
            for (const SchemaFile& f : schemaFiles()) {
                Statement attach(db, QStringLiteral("ATTACH DATABASE ? AS %1").arg(QLatin1String(f.schema)));
                attach.bindText(1, QDir(work.path()).filePath(QLatin1String(f.file)));
                attach.run();
                execSql(db, QStringLiteral("PRAGMA %1.journal_mode = WAL").arg(QLatin1String(f.schema)).toUtf8().constData());
            }
            createSchema(db);
            fill(db, options, user, password, role, rolePassword);
            execSql(db, "ANALYZE");
        } catch (...) {
            sqlite3_close(db);
            throw;
        }
        if (sqlite3_close(db) != SQLITE_OK)
            throw DatabaseError(QStringLiteral("Could not close the new database"));
    }
    // Owner only; the engine gives its journal files the mode of their database.
    const QDir made(work.path());
    for (const QString& file : made.entryList(QDir::Files)) {
        if (!QFile::setPermissions(made.filePath(file), QFile::ReadOwner | QFile::WriteOwner))
            throw Exception(QStringLiteral("Não foi possível restringir o acesso a %1.").arg(made.filePath(file)));
    }
    const QFile::Permissions ownerDir = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    if (!generated.isEmpty() && options.storeGeneratedSecrets)
        Settings::store(generated);
    // Move the finished files into place.
    if (!target.exists()) {
        if (!QFile::setPermissions(work.path(), ownerDir) || !QDir().rename(work.path(), target.absoluteFilePath()))
            throw Exception(QStringLiteral("Não foi possível criar a pasta %1.").arg(dataDir));
        work.setAutoRemove(false);
    } else {
        if (!QFile::setPermissions(target.absoluteFilePath(), ownerDir))
            throw Exception(QStringLiteral("Não foi possível restringir o acesso à pasta %1.").arg(dataDir));
        const QDir from(work.path());
        for (const QString& file : from.entryList(QDir::Files)) {
            if (!QFile::rename(from.filePath(file), QDir(dataDir).filePath(file)))
                throw Exception(QStringLiteral("Não foi possível gravar %1 em %2.").arg(file, dataDir));
        }
    }
}

} // namespace vorta
