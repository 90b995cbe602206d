#include "BenchDemo.h"
#include "StockBench.h"
#include "platform/base/VectorState.h"

#include "platform/report/PagePainter.h"
#include "sqlite/EmbeddedDatabase.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <unordered_map>

namespace vorta::bench {
namespace {

struct Warehouse
{
    int code, company;
};
// The demo plant's warehouses; the measured one first.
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
void addMovements(const QString& dataDir, int movements, int products)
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
        const int product = range(1, products);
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
    // One order open on the base date per 1 000 movements of a warehouse, and half as many more closed
    // before it (which the reads pass over).
    const int open = movements / 1000;
    for (int i = 0; i < open + open / 2; ++i) {
        const Warehouse& w = warehouseFor(i);
        const bool closed = i >= open;
        const QDate opened = start.addDays(range(0, days - (closed ? 31 : 0)));
        const QByteArray openedText = engineDate(QDateTime(opened, QTime(7, 0)));
        const QByteArray closedText = engineDate(QDateTime(opened.addDays(range(1, 30)), QTime(17, 0)));
        sqlite3_bind_int(order, 1, w.company);
        sqlite3_bind_int(order, 2, w.code);
        sqlite3_bind_text(order, 3, openedText.constData(), -1, SQLITE_TRANSIENT);
        if (!closed)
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
            sqlite3_bind_int(item, 2, range(1, products));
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

} // namespace

void buildPlant(const QString& dataDir, int movements, int products)
{
    createDemoDatabase(dataDir, benchDemoOptions(products));
    addMovements(dataDir, movements, products);
}

void storeCompanyLogo(const QString& dataDir, const QImage& logo)
{
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    if (!logo.save(&buffer, "BMP"))
        throw std::runtime_error("logo");
    sqlite3* db = nullptr;
    const QByteArray fis = (dataDir + QStringLiteral("/vorta_fis.db")).toUtf8();
    check(sqlite3_open_v2(fis.constData(), &db, SQLITE_OPEN_READWRITE, nullptr), db, "open");
    sqlite3_stmt* st = nullptr;
    check(sqlite3_prepare_v2(db, "UPDATE EMPRESA SET LOGOTIPO = ? WHERE CODIGO_EMPRESA = 1", -1, &st, nullptr), db, "logo");
    sqlite3_bind_blob(st, 1, bmp.constData(), int(bmp.size()), SQLITE_STATIC);
    check(sqlite3_step(st), db, "logo");
    sqlite3_finalize(st);
    sqlite3_close(db);
}

sqlite3* openPlantFiles(const QString& dataDir)
{
    return openFiles(dataDir, true);
}

// ---- MovementFloor

MovementFloor::MovementFloor(sqlite3* db)
    : db_(db)
{
    const char* columns = "SELECT SEQUENCIAL_PRODUTO, TIPO_MOVIMENTO, QUANTIDADE, PESO, VALOR, ESPECIE, DATA_MOVIMENTO ";
    const std::string where = " WHERE CODIGO_ALMOXARIFADO = ? AND DATA_MOVIMENTO < ? AND CODIGO_EMPRESA = ?";
    check(sqlite3_prepare_v2(db, (columns + std::string("FROM MOVIMENTO_ESTOQUE") + where).c_str(), -1, &indexed_, nullptr), db,
          "floor movements");
    check(sqlite3_prepare_v2(db, (columns + std::string("FROM MOVIMENTO_ESTOQUE NOT INDEXED") + where).c_str(), -1, &scanned_,
                             nullptr),
          db, "floor movements");
    check(sqlite3_prepare_v2(db,
                             "SELECT I.SEQUENCIAL_PRODUTO, I.TIPO, I.QUANTIDADE, I.PESO FROM VORTA_PCP.ORDEM_PROCESSO O "
                             "JOIN VORTA_PCP.ORDEM_PROCESSO_ITEM I ON I.SEQUENCIAL_ORDEM = O.SEQUENCIAL_ORDEM "
                             "WHERE O.CODIGO_ALMOXARIFADO = ? AND O.CODIGO_EMPRESA = ? AND O.DATA_ABERTURA < ? "
                             "AND (O.DATA_ENCERRAMENTO IS NULL OR O.DATA_ENCERRAMENTO >= ?)",
                             -1, &orders_, nullptr),
          db, "floor orders");
    // The cheaper of the two plain reads is the floor.
    indexedMs_ = scannedMs_ = 1e300;
    for (int i = 0; i < 2; ++i) {
        indexedMs_ = std::min(indexedMs_, timed([&] { run(indexed_); }).cpuMs);
        scannedMs_ = std::min(scannedMs_, timed([&] { run(scanned_); }).cpuMs);
    }
    chosen_ = indexedMs_ <= scannedMs_ ? indexed_ : scanned_;
}

MovementFloor::~MovementFloor()
{
    sqlite3_finalize(indexed_);
    sqlite3_finalize(scanned_);
    sqlite3_finalize(orders_);
}

QString MovementFloor::choice() const
{
    return QStringLiteral("%1 read (index %2 ms, full scan %3 ms)")
        .arg(chosen_ == indexed_ ? QStringLiteral("index") : QStringLiteral("full-scan"))
        .arg(indexedMs_, 0, 'f', 1)
        .arg(scannedMs_, 0, 'f', 1);
}

QString MovementFloor::plan() const
{
    QString text;
    for (sqlite3_stmt* st : {chosen_, orders_}) {
        const QByteArray sql = QByteArray("EXPLAIN QUERY PLAN ") + sqlite3_sql(st);
        sqlite3_stmt* p = nullptr;
        check(sqlite3_prepare_v2(db_, sql.constData(), -1, &p, nullptr), db_, "plan");
        while (sqlite3_step(p) == SQLITE_ROW)
            text += QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(p, 3))) + QStringLiteral("; ");
        sqlite3_finalize(p);
    }
    return text;
}

size_t MovementFloor::run()
{
    return run(chosen_);
}

size_t MovementFloor::run(sqlite3_stmt* movements)
{
    base::clearUpperVectorState(); // as the measured work does before its loops
    std::fill(table_.begin(), table_.end(), Slot{});
    used_ = 0;
    const QByteArray dayEnd = engineDate(QDateTime(EndDate.addDays(1), QTime(0, 0)));
    sqlite3_bind_int(movements, 1, MeasuredWarehouse);
    sqlite3_bind_text(movements, 2, dayEnd.constData(), int(dayEnd.size()), SQLITE_STATIC);
    sqlite3_bind_int(movements, 3, 1);
    while (sqlite3_step(movements) == SQLITE_ROW) {
        Sums& s = sumsOf(sqlite3_column_int64(movements, 0));
        const char kind = char(*sqlite3_column_text(movements, 1));
        const double q = sqlite3_column_double(movements, 2);
        const double k = sqlite3_column_double(movements, 3);
        const char* date = reinterpret_cast<const char*>(sqlite3_column_text(movements, 6));
        if (kind == 'E') {
            const double v = sqlite3_column_double(movements, 4);
            s.qIn += q;
            s.kIn += k;
            s.vIn += v;
            if (std::strncmp(s.last, date, sizeof s.last - 1) <= 0) {
                std::strncpy(s.last, date, sizeof s.last - 1);
                s.lastKg = k;
                s.lastValue = v;
            }
        } else {
            s.qOut += q;
            s.kOut += k;
            const char* especie = reinterpret_cast<const char*>(sqlite3_column_text(movements, 5));
            if (especie[0] == 'E' && especie[1] == 'X')
                s.shipped += q;
        }
    }
    sqlite3_reset(movements);
    sqlite3_bind_int(orders_, 1, MeasuredWarehouse);
    sqlite3_bind_int(orders_, 2, 1);
    sqlite3_bind_text(orders_, 3, dayEnd.constData(), int(dayEnd.size()), SQLITE_STATIC);
    sqlite3_bind_text(orders_, 4, dayEnd.constData(), int(dayEnd.size()), SQLITE_STATIC);
    while (sqlite3_step(orders_) == SQLITE_ROW) {
        Sums& s = sumsOf(sqlite3_column_int64(orders_, 0));
        const bool out = *sqlite3_column_text(orders_, 1) == 'S';
        (out ? s.pQOut : s.pQIn) += sqlite3_column_double(orders_, 2);
        (out ? s.pKOut : s.pKIn) += sqlite3_column_double(orders_, 3);
    }
    sqlite3_reset(orders_);
    size_t withStock = 0;
    for (const Slot& slot : table_) {
        const Sums& s = slot.sums;
        withStock += slot.used && (s.qIn - s.qOut != 0 || s.kIn - s.kOut != 0 || s.pQOut != 0 || s.pQIn != 0) ? 1 : 0;
    }
    return withStock;
}

MovementFloor::Sums& MovementFloor::sumsOf(sqlite3_int64 product)
{
    for (size_t at = size_t(product) & (table_.size() - 1);; at = (at + 1) & (table_.size() - 1)) {
        Slot& slot = table_[at];
        if (slot.used && slot.product == product)
            return slot.sums;
        if (!slot.used) {
            if (2 * (used_ + 1) > table_.size()) { // grow, keeping it at most half full
                std::vector<Slot> old(table_.size() * 2);
                old.swap(table_);
                used_ = 0;
                for (const Slot& s : old)
                    if (s.used)
                        sumsOf(s.product) = s.sums;
                return sumsOf(product);
            }
            slot.used = true;
            slot.product = product;
            ++used_;
            return slot.sums;
        }
    }
}

// ---- The report's floor

namespace {

int flagsOf(const report::Item& item)
{
    using report::Align;
    const int h = item.align == Align::Right ? Qt::AlignRight : item.align == Align::Center ? Qt::AlignHCenter : Qt::AlignLeft;
    return h | Qt::AlignTop | (item.wordWrap ? Qt::TextWordWrap : Qt::TextSingleLine);
}

} // namespace

DrawList drawListOf(const report::PageModel& model)
{
    using namespace report;
    constexpr double U = UnitsPerMm;
    constexpr double UnitsPerPoint = 2540.0 / 72.0;
    const QString printed = model.printedAt.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    DrawList list;
    list.pages.resize(size_t(model.pageCount()));
    for (int p = 0; p < model.pageCount(); ++p)
        for (const PlacedBand& band : model.pages[size_t(p)])
            for (const ResolvedItem& r : band.instance->items) {
                const Item& i = *r.item;
                if (!r.visible)
                    continue;
                auto& page = list.pages[size_t(p)];
                const double x = model.setup.marginLeft + i.left, y = model.setup.marginTop + band.top + i.top;
                switch (i.kind) {
                case Item::Kind::Line: {
                    DrawCommand c;
                    c.kind = DrawCommand::Line;
                    const double half = lineHalfWidthMm(i);
                    const double lx = i.width > 0 ? x : x + half, ly = i.width > 0 ? y + half : y;
                    c.from = QPointF(lx * U, ly * U);
                    c.to = QPointF((lx + std::max(i.width, 0.0)) * U, (ly + (i.width > 0 ? 0 : i.height)) * U);
                    c.penWidth = i.penWidthPt * UnitsPerPoint;
                    page.push_back(std::move(c));
                    break;
                }
                case Item::Kind::Rect: {
                    DrawCommand c;
                    c.kind = DrawCommand::Box;
                    c.box = QRectF(x * U, y * U, i.width * U, i.height * U);
                    c.fill = i.fill;
                    page.push_back(std::move(c));
                    break;
                }
                case Item::Kind::Image:
                    if (i.image) {
                        DrawCommand c;
                        c.kind = DrawCommand::Picture;
                        c.box = QRectF(x * U, y * U, i.width * U, i.height * U);
                        page.push_back(std::move(c));
                    }
                    break;
                default: {
                    const QString text = i.kind == Item::Kind::PageNumber ? QString::number(p + 1)
                                         : i.kind == Item::Kind::PrintDateTime ? printed
                                                                               : r.text;
                    if (text.isEmpty())
                        break;
                    QFont font = reportFont(i.font);
                    double shift = 0;
                    if (r.fontScale < 1) {
                        const QFont full = font;
                        font.setPixelSize(std::max(1, int(font.pixelSize() * r.fontScale)));
                        shift = QFontMetricsF(full).ascent() - QFontMetricsF(font).ascent();
                    }
                    DrawCommand c;
                    c.box = QRectF(x * U, y * U + shift, i.width * U, (std::max(r.height, i.height) + 1 / U) * U);
                    c.flags = flagsOf(i);
                    const auto known = std::find(list.fonts.begin(), list.fonts.end(), font);
                    c.font = int(known - list.fonts.begin());
                    if (known == list.fonts.end())
                        list.fonts.push_back(font);
                    c.text = text;
                    page.push_back(std::move(c));
                    ++list.strings;
                }
                }
            }
    return list;
}

void drawFloor(const DrawList& list, const QImage& logo, const QString& file)
{
    base::clearUpperVectorState();
    QPdfWriter writer(file);
    writer.setResolution(1200);
    writer.setPageSize(QPageSize(QSizeF(210, 297), QPageSize::Millimeter));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    report::setUpPainter(painter, 1200);
    int font = -1;
    double penWidth = -1;
    for (size_t p = 0; p < list.pages.size(); ++p) {
        if (p > 0)
            writer.newPage();
        for (const DrawCommand& c : list.pages[p]) {
            base::clearUpperVectorState(); // as the report does, here before every command
            switch (c.kind) {
            case DrawCommand::Text:
                if (penWidth != 0) {
                    painter.setPen(Qt::black);
                    penWidth = 0;
                }
                if (font != c.font) {
                    painter.setFont(list.fonts[size_t(c.font)]);
                    font = c.font;
                }
                painter.drawText(c.box, c.flags, c.text);
                break;
            case DrawCommand::Line:
                if (penWidth != c.penWidth) {
                    QPen pen(Qt::black);
                    pen.setWidthF(c.penWidth);
                    pen.setCapStyle(Qt::FlatCap);
                    painter.setPen(pen);
                    penWidth = c.penWidth;
                }
                painter.drawLine(c.from, c.to);
                break;
            case DrawCommand::Box:
                painter.setPen(Qt::NoPen);
                penWidth = -1;
                painter.fillRect(c.box, c.fill);
                break;
            case DrawCommand::Picture:
                painter.drawImage(c.box, logo);
                break;
            }
        }
    }
}

// ---- Timing

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double processCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

double minimum(const std::vector<double>& v)
{
    return *std::min_element(v.begin(), v.end());
}

} // namespace vorta::bench
