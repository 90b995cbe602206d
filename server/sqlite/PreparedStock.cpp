/*
 * Serves the prepared stock balance as an SQLite virtual table whose rows are a shared, read-only
 * snapshot held by the session. A query runs through bestIndex, filter, next and column, and its
 * cursor keeps the snapshot it started on. replacePreparedStock swaps the snapshot by running an
 * INSERT that update accepts only while the thread's replacing pointer is set. The transaction
 * callbacks save and put back snapshot pointers in the session's PreparedStockUndo, so a rollback
 * copies no rows.
 */
#include "PreparedStock.h"

#include "Session.h"
#include "SqliteApi.h"
#include "platform/base/Exception.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace vorta::server {

// SQLite asks column for a value by its position in this list. The Column enumerators must follow
// the same order, and from QUANTIDADE_SALDO_ESTOQUE on so must the figures of StockFigure.
const char* const PreparedStockTable = "CREATE TABLE EST06_SALDO ("
                                       "CODIGO_ALMOXARIFADO DOUBLE, CODIGO_EMPRESA DOUBLE, RAZAO_SOCIAL VARCHAR2(60), "
                                       "NOME_ALMOXARIFADO VARCHAR2(60), CODIGO_MATERIAL DOUBLE, LINHA_PRODUTO VARCHAR2(60), "
                                       "DESCRICAO_LINHA VARCHAR2(43), CODIGO_UNIDADE_MEDIDA VARCHAR2(3), SEQUENCIAL_PRODUTO DOUBLE, "
                                       "APURACAO_QUANTIDADE_EXPEDIDA DOUBLE, CODIGO_PRODUTO VARCHAR2(10), "
                                       "DESCRICAO_PRODUTO VARCHAR2(250), TIPO_CONSERVACAO DOUBLE, "
                                       "DESCRICAO_TIPO_CONSERVACAO VARCHAR2(60), DATA_SALDO DATE, QUANTIDADE_SALDO_ESTOQUE DOUBLE, "
                                       "PESO_SALDO_ESTOQUE DOUBLE, QTDE_ENTRADA_PROCESSO DOUBLE, QTDE_SAIDA_PROCESSO DOUBLE, "
                                       "PESO_ENTRADA_PROCESSO DOUBLE, PESO_SAIDA_PROCESSO DOUBLE, VALOR_UNITARIO DOUBLE, "
                                       "QUANTIDADE_TOTAL_ESTOQUE DOUBLE, PESO_TOTAL_ESTOQUE DOUBLE, MEDIA DOUBLE, MEDIA_LINHA DOUBLE, "
                                       "MEDIA_TIPO DOUBLE, MEDIA_ALMOXARIFADO DOUBLE, MEDIA_TOTAL DOUBLE, VALOR_TOTAL DOUBLE, "
                                       "VALOR_UNITARIO_TOTAL DOUBLE)";

namespace {

constexpr const char* ModuleName = "VORTA__EST06_SALDO";

enum Column {
    CodigoAlmoxarifado,
    CodigoEmpresa,
    RazaoSocial,
    NomeAlmoxarifado,
    CodigoMaterial,
    LinhaProduto,
    DescricaoLinha,
    CodigoUnidadeMedida,
    SequencialProduto,
    ApuracaoQuantidadeExpedida,
    CodigoProduto,
    DescricaoProduto,
    TipoConservacao,
    DescricaoTipoConservacao,
    DataSaldo,
    FirstBalanceFigure, // QUANTIDADE_SALDO_ESTOQUE to VALOR_UNITARIO_TOTAL, in the figures' order
};

// The order the summary groups on: TIPO_CONSERVACAO, DESCRICAO_TIPO_CONSERVACAO, DESCRICAO_LINHA.
enum Order { Natural = 0, ByType = 1 };

// Nulls first, then bytes, shorter first on a tie: the engine's own order for texts.
int compareTexts(const QByteArray& a, const QByteArray& b)
{
    // An empty text stands for null, as resultText hands it out. Two empty texts tie, and an empty
    // one sorts before any other.
    if (a.isEmpty() || b.isEmpty())
        return int(!a.isEmpty()) - int(!b.isEmpty());
    const int c = std::memcmp(a.constData(), b.constData(), size_t(std::min(a.size(), b.size())));
    // When the common bytes are equal the length decides, so "AB" comes before "ABC".
    return c != 0 ? c : a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

using Rows = std::shared_ptr<const PreparedStock>;

} // namespace

// What a rollback puts back on a connection: the rows as they were when the transaction began, and when
// each savepoint was opened since the table took part in it. A savepoint opened before that has the rows
// of the beginning. The engine tells every table of the connection (one read again with the schema
// meanwhile too), so each step is the same done twice.
struct PreparedStockUndo
{
    // True from the first begin until a commit or rollback. The savepoint and rollback callbacks
    // do nothing with the rows outside that span.
    bool active = false;
    Rows atBegin;
    std::vector<std::pair<int, Rows>> atSavepoint; // by level, the innermost last

    const Rows& at(int level) const
    {
        for (const auto& [l, rows] : atSavepoint) {
            if (l == level)
                return rows;
        }
        return atBegin;
    }
    // Levels grow towards the back of the vector, so popping from there drops the given level and
    // all deeper ones.
    void forgetFrom(int level)
    {
        while (!atSavepoint.empty() && atSavepoint.back().first >= level)
            atSavepoint.pop_back();
    }
};

namespace {

// The rows a preparation hands over. Its statement writes the table, which makes the table take part in
// the transaction (and hear of its savepoints and rollbacks) before the rows change.
struct Replacement
{
    sqlite3* db;
    Rows rows;
    // Set by update once the rows are taken, so one Replacement is used for one row only, and
    // replacePreparedStock can tell that the swap took place.
    bool done = false;
};
// Null except while replacePreparedStock runs on this thread. This is how update tells a
// preparation from an ordinary INSERT.
thread_local Replacement* replacing = nullptr;

// The session is looked up on every use: the table may outlive it, should taking the server off the
// connection fail to drop the table.
struct Table
{
    // Must stay the first member: SQLite holds a pointer to it, and the callbacks cast that
    // pointer back to Table.
    sqlite3_vtab base{};
    sqlite3* db = nullptr;

    // Returns the session's own pointer, which may itself be null when nothing has been prepared.
    // A null return means that there is no session, and the error text is then already set.
    const Rows* rows()
    {
        const Session* session = sessionOf(db);
        if (session)
            return &session->preparedStock;
        // SQLite frees zErrMsg itself, so an older message is released first and the new one comes
        // from sqlite3_mprintf.
        sqlite3_free(base.zErrMsg);
        base.zErrMsg = sqlite3_mprintf("the embedded server is not installed on this connection");
        return nullptr;
    }
    Rows current() const
    {
        const Session* session = sessionOf(db);
        return session ? session->preparedStock : nullptr;
    }
    void restore(const Rows& rows) const
    {
        if (Session* session = sessionOf(db))
            session->preparedStock = rows;
    }
    // Null once the server is taken off the connection.
    PreparedStockUndo* undo(bool make = false) const
    {
        Session* session = sessionOf(db);
        // Only begin asks for the record to be made. It belongs to the session, so several Table
        // objects on one connection share it.
        if (session && make && !session->preparedStockUndo)
            session->preparedStockUndo = std::make_shared<PreparedStockUndo>();
        return session ? session->preparedStockUndo.get() : nullptr;
    }
};

Table* tableOf(sqlite3_vtab* vtab)
{
    return reinterpret_cast<Table*>(vtab);
}

struct Cursor
{
    // First member for the same reason as in Table.
    sqlite3_vtab_cursor base{};
    std::shared_ptr<const PreparedStock> rows; // what the cursor started on, whatever replaces it
    // Rows it went over before, when a new preparation came in between: the texts are handed to the engine
    // without a copy, and it may hold on to them (an aggregate's value, a group's key) until the cursor closes.
    std::vector<std::shared_ptr<const PreparedStock>> earlier;
    // Points into the byType of the snapshot that rows keeps alive. Null means the rows' own
    // order.
    const std::vector<std::uint32_t>* order = nullptr;
    size_t at = 0;

    size_t size() const { return rows ? rows->rows.size() : 0; }
    // Valid only while at is below size(), which SQLite ensures by asking eof before it reads a
    // row.
    const StockRow& row() const { return rows->rows[order ? (*order)[at] : at]; }
};

int connect(sqlite3* db, void*, int, const char* const*, sqlite3_vtab** out, char** error)
{
    const int rc = sqlite3_declare_vtab(db, PreparedStockTable);
    if (rc != SQLITE_OK) {
        *error = sqlite3_mprintf("%s", sqlite3_errmsg(db));
        return rc;
    }
    auto* table = new (std::nothrow) Table;
    if (!table)
        return SQLITE_NOMEM;
    table->db = db;
    *out = &table->base;
    return SQLITE_OK;
}

// Frees only the Table. The rows belong to the session, so they survive when the engine drops this
// object and connects again.
int disconnect(sqlite3_vtab* vtab)
{
    delete reinterpret_cast<Table*>(vtab);
    return SQLITE_OK;
}

int bestIndex(sqlite3_vtab* vtab, sqlite3_index_info* info)
{
    const auto* stock = reinterpret_cast<Table*>(vtab)->rows();
    if (!stock)
        return SQLITE_ERROR;
    // No WHERE term is claimed, so each plan is a full scan and the engine filters the rows
    // itself. The estimate is therefore the whole row count.
    const double rows = *stock ? double((*stock)->rows.size()) : 0;
    info->estimatedRows = sqlite3_int64(rows);
    info->estimatedCost = rows + 1;
    static constexpr int byType[] = {TipoConservacao, DescricaoTipoConservacao, DescricaoLinha};
    // A leading part of the three columns is enough: TIPO_CONSERVACAO alone fits, or with
    // DESCRICAO_TIPO_CONSERVACAO after it. DESCRICAO_LINHA alone or a descending term does not,
    // and the engine then sorts for itself.
    bool matches = info->nOrderBy > 0 && info->nOrderBy <= 3;
    for (int i = 0; matches && i < info->nOrderBy; ++i)
        matches = info->aOrderBy[i].iColumn == byType[i] && !info->aOrderBy[i].desc;
    if (matches) {
        // idxNum reaches filter, which picks the order from it.
        info->idxNum = ByType;
        // Tells the engine to skip its own sort, so byType has to agree exactly with the engine's
        // order. Otherwise groups would come out split.
        info->orderByConsumed = 1;
    }
    return SQLITE_OK;
}

int open(sqlite3_vtab*, sqlite3_vtab_cursor** out)
{
    auto* cursor = new (std::nothrow) Cursor;
    if (!cursor)
        return SQLITE_NOMEM;
    *out = &cursor->base;
    return SQLITE_OK;
}

int close(sqlite3_vtab_cursor* c)
{
    delete reinterpret_cast<Cursor*>(c);
    return SQLITE_OK;
}

int filter(sqlite3_vtab_cursor* c, int idxNum, const char*, int, sqlite3_value**)
{
    auto* cursor = reinterpret_cast<Cursor*>(c);
    const auto* stock = reinterpret_cast<Table*>(c->pVtab)->rows();
    if (!stock)
        return SQLITE_ERROR;
    // The engine may start the same cursor again, as for the inner side of a join. The old
    // snapshot is set aside only if the session's rows have changed since.
    if (cursor->rows && cursor->rows != *stock)
        cursor->earlier.push_back(std::move(cursor->rows));
    cursor->rows = *stock;
    // With nothing prepared the cursor has no rows, size() is 0 and eof is true at once.
    cursor->order = idxNum == ByType && cursor->rows ? &cursor->rows->byType : nullptr;
    cursor->at = 0;
    return SQLITE_OK;
}

int next(sqlite3_vtab_cursor* c)
{
    ++reinterpret_cast<Cursor*>(c)->at;
    return SQLITE_OK;
}

int eof(sqlite3_vtab_cursor* c)
{
    const auto* cursor = reinterpret_cast<Cursor*>(c);
    return cursor->at >= cursor->size();
}

void resultText(sqlite3_context* ctx, const QByteArray& text)
{
    // SQLITE_STATIC hands the bytes over without a copy, which holds because the cursor keeps its
    // snapshots until it closes.
    if (text.isEmpty())
        sqlite3_result_null(ctx);
    else
        sqlite3_result_text(ctx, text.constData(), int(text.size()), SQLITE_STATIC);
}

void resultNumber(sqlite3_context* ctx, const StoredNumber& n)
{
    // The value goes back with the storage kind it was read with, so a number kept as text stays
    // text. Unlike in resultText, an empty text here does not become null.
    switch (n.kind) {
    case StoredNumber::Kind::Null:
        sqlite3_result_null(ctx);
        break;
    case StoredNumber::Kind::Real:
        sqlite3_result_double(ctx, n.real);
        break;
    case StoredNumber::Kind::Text:
        sqlite3_result_text(ctx, n.bytes.constData(), int(n.bytes.size()), SQLITE_STATIC);
        break;
    case StoredNumber::Kind::Blob:
        sqlite3_result_blob(ctx, n.bytes.constData(), int(n.bytes.size()), SQLITE_STATIC);
        break;
    }
}

int column(sqlite3_vtab_cursor* c, sqlite3_context* ctx, int index)
{
    const auto* cursor = reinterpret_cast<Cursor*>(c);
    const PreparedStock& stock = *cursor->rows;
    const StockRow& row = cursor->row();
    const StockProduct& p = *row.product;
    switch (index) {
    case CodigoAlmoxarifado:
        sqlite3_result_double(ctx, stock.almoxarifado);
        break;
    case CodigoEmpresa:
        sqlite3_result_double(ctx, stock.empresa);
        break;
    case RazaoSocial:
        resultText(ctx, stock.razaoSocial);
        break;
    case NomeAlmoxarifado:
        resultText(ctx, stock.nomeAlmoxarifado);
        break;
    case CodigoMaterial:
        resultNumber(ctx, p.codigoMaterial);
        break;
    case LinhaProduto:
        resultText(ctx, p.codigoLinha);
        break;
    case DescricaoLinha:
        resultText(ctx, p.descricaoLinha);
        break;
    case CodigoUnidadeMedida:
        resultText(ctx, p.unidade);
        break;
    case SequencialProduto:
        sqlite3_result_double(ctx, double(p.sequencial));
        break;
    case ApuracaoQuantidadeExpedida:
        sqlite3_result_double(ctx, row[StockFigure::QuantidadeExpedida]);
        break;
    case CodigoProduto:
        resultText(ctx, p.codigo);
        break;
    case DescricaoProduto:
        resultText(ctx, p.descricao);
        break;
    case TipoConservacao:
        sqlite3_result_double(ctx, double(p.tipo));
        break;
    case DescricaoTipoConservacao:
        resultText(ctx, p.descricaoTipo);
        break;
    case DataSaldo:
        resultText(ctx, stock.dataSaldo);
        break;
    default: {
        // FirstBalanceFigure is 15, so index 16, PESO_SALDO_ESTOQUE, gives the figure one after
        // QuantidadeSaldo. QuantidadeExpedida lies outside this run and has its own case above.
        const int figure = index - FirstBalanceFigure + int(StockFigure::QuantidadeSaldo);
        if (index < FirstBalanceFigure || figure >= int(StockFigure::Count))
            return SQLITE_RANGE;
        sqlite3_result_double(ctx, row.figures[size_t(figure)]);
        break;
    }
    }
    return SQLITE_OK;
}

int rowid(sqlite3_vtab_cursor* c, sqlite3_int64* out)
{
    // The id is the row's place in the snapshot plus one, not its place in the scan: the row at
    // index 4 has id 5 in either order.
    const auto* cursor = reinterpret_cast<Cursor*>(c);
    *out = sqlite3_int64(cursor->order ? (*cursor->order)[cursor->at] : cursor->at) + 1;
    return SQLITE_OK;
}

// Only a preparation writes the rows, and only by replacing them whole.
int update(sqlite3_vtab* vtab, int argc, sqlite3_value** argv, sqlite3_int64*)
{
    Table* table = tableOf(vtab);
    Session* session = sessionOf(table->db);
    // SQLite calls with one argument for a DELETE, and with a non-null argv[0] for an UPDATE. What
    // passes is an INSERT on the connection being prepared, and its column values are ignored.
    if (replacing && !replacing->done && replacing->db == table->db && session && argc > 1
        && sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        session->preparedStock = std::move(replacing->rows);
        replacing->done = true;
        return SQLITE_OK;
    }
    sqlite3_free(vtab->zErrMsg);
    vtab->zErrMsg = sqlite3_mprintf("ORA-01031: insufficient privileges");
    return SQLITE_ERROR;
}

int begin(sqlite3_vtab* vtab)
{
    const Table* table = tableOf(vtab);
    PreparedStockUndo* undo = table->undo(true);
    // A second table of the connection may report the same transaction later. Saving again then
    // could overwrite the starting rows with changed ones.
    if (undo && !undo->active) {
        undo->active = true;
        undo->atBegin = table->current();
        undo->atSavepoint.clear();
    }
    return SQLITE_OK;
}

void end(PreparedStockUndo* undo)
{
    if (!undo)
        return;
    // Clearing the pointers also lets go of the old snapshots, which are freed once no session or
    // cursor holds them.
    undo->active = false;
    undo->atBegin.reset();
    undo->atSavepoint.clear();
}

int commit(sqlite3_vtab* vtab)
{
    end(tableOf(vtab)->undo());
    return SQLITE_OK;
}

int rollback(sqlite3_vtab* vtab)
{
    const Table* table = tableOf(vtab);
    PreparedStockUndo* undo = table->undo();
    // The first call restores the rows and end clears the record. Without the check on active, a
    // second table's call would put back a null pointer and lose the rows.
    if (undo && undo->active)
        table->restore(undo->atBegin);
    end(undo);
    return SQLITE_OK;
}

int savepoint(sqlite3_vtab* vtab, int level)
{
    const Table* table = tableOf(vtab);
    if (PreparedStockUndo* undo = table->undo(); undo && undo->active) {
        // Drops an entry already made for this level by another table, so each level appears once
        // and the vector stays in order.
        undo->forgetFrom(level);
        undo->atSavepoint.emplace_back(level, table->current());
    }
    return SQLITE_OK;
}

int release(sqlite3_vtab* vtab, int level)
{
    // Releasing a savepoint keeps the current rows and forgets only the way back to it and to
    // those opened inside it.
    if (PreparedStockUndo* undo = tableOf(vtab)->undo())
        undo->forgetFrom(level);
    return SQLITE_OK;
}

int rollbackTo(sqlite3_vtab* vtab, int level)
{
    const Table* table = tableOf(vtab);
    if (PreparedStockUndo* undo = table->undo(); undo && undo->active) {
        table->restore(undo->at(level));
        // The savepoint itself stays open after a ROLLBACK TO and can be used again, so its entry
        // is kept. With levels 0, 1 and 2, going back to 1 restores its rows and drops only 2.
        undo->forgetFrom(level + 1);
    }
    return SQLITE_OK;
}

sqlite3_module makeModule()
{
    sqlite3_module m{};
    // SQLite calls the savepoint, release and rollback-to methods only from module version 2 on.
    m.iVersion = 2;
    m.xCreate = connect;
    // Creating and connecting are the same step, since the table has no storage of its own to set
    // up. For the same reason xDestroy only disconnects.
    m.xConnect = connect;
    m.xBestIndex = bestIndex;
    m.xDisconnect = disconnect;
    m.xDestroy = disconnect;
    m.xOpen = open;
    m.xClose = close;
    m.xFilter = filter;
    m.xNext = next;
    m.xEof = eof;
    m.xColumn = column;
    m.xRowid = rowid;
    m.xUpdate = update;
    m.xBegin = begin;
    m.xCommit = commit;
    m.xRollback = rollback;
    m.xSavepoint = savepoint;
    m.xRelease = release;
    m.xRollbackTo = rollbackTo;
    return m;
}

// SQLite keeps the pointer it is given at registration, so the module must live as long as the
// program.
const sqlite3_module Module = makeModule();

} // namespace

// Must run once the rows are final and before the snapshot is handed over: a scan by type uses
// byType for as many positions as there are rows.
void PreparedStock::orderByType()
{
    byType.resize(rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
        byType[i] = std::uint32_t(i);
    // Sorts row numbers, not rows, so both orders share one set of data. Rows equal on all three
    // keys keep their natural order.
    std::stable_sort(byType.begin(), byType.end(), [&](std::uint32_t a, std::uint32_t b) {
        const StockProduct& x = *rows[a].product;
        const StockProduct& y = *rows[b].product;
        if (x.tipo != y.tipo)
            return x.tipo < y.tipo;
        const int t = compareTexts(x.descricaoTipo, y.descricaoTipo);
        return t != 0 ? t < 0 : compareTexts(x.descricaoLinha, y.descricaoLinha) < 0;
    });
}

void registerPreparedStock(sqlite3* db)
{
    if (sqlite3_create_module_v2(db, ModuleName, &Module, nullptr, nullptr) != SQLITE_OK)
        throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(db)));
}

void unregisterPreparedStock(sqlite3* db)
{
    // A null module takes the name off the connection.
    sqlite3_create_module_v2(db, ModuleName, nullptr, nullptr, nullptr);
}

void replacePreparedStock(sqlite3* db, std::shared_ptr<const PreparedStock> rows)
{
    Replacement replacement{db, std::move(rows)};
    // Puts the outer pointer back on every way out, a throw included. Otherwise replacing would
    // point at a local that no longer exists.
    struct Handing
    {
        Replacement* outer;
        ~Handing() { replacing = outer; }
    } handing{std::exchange(replacing, &replacement)};
    // The null value is only there to make a valid INSERT. Running it makes the engine call begin
    // before update, so the old rows are saved before they are replaced.
    Statement(db, "INSERT INTO VORTA.EST06_SALDO (CODIGO_ALMOXARIFADO) VALUES (NULL)").run();
    // Catches an INSERT that ended without an error but did not reach update with these rows.
    if (!replacement.done)
        throw DatabaseError(QStringLiteral("As linhas preparadas do saldo de estoque não puderam ser substituídas."));
}

} // namespace vorta::server
