#pragma once

// The stock balance rows a session prepared (VORTA_PCP.PKG_CONSULTA_ESTOQUE), kept in the session's
// memory and read through VORTA.EST06_SALDO, a read-only table over them. A preparation replaces the
// rows whole once it has worked them all out, so a reader never sees half of them; a reader that is
// still going on over the rows before keeps reading those. The replacement belongs to the transaction it
// is made in: rolled back, the rows before it come back.

#include <QByteArray>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

struct sqlite3;

namespace vorta::server {

// A value as the engine holds it in a number column: null, a number, or a text that is not one.
struct StoredNumber
{
    enum class Kind : std::uint8_t { Null, Real, Text, Blob };
    Kind kind = Kind::Null;
    double real = 0;
    QByteArray bytes; // Text, Blob
};

// What a row takes from the product's catalogue entry. Texts are UTF-8 as the engine holds them; an empty
// text is null, as Oracle has it.
struct StockProduct
{
    qint64 sequencial = 0;
    QByteArray codigo;
    QByteArray descricao;
    QByteArray unidade;
    double custoPadrao = 0;
    StoredNumber codigoMaterial;
    qint64 inspecao = 0;
    QByteArray codigoLinha;
    QByteArray descricaoLinha;
    qint64 tipo = 0;
    QByteArray descricaoTipo;
};

// The figures of a row, by the table's column: only the number columns that vary from row to row.
enum class StockFigure : std::uint8_t {
    QuantidadeExpedida,
    QuantidadeSaldo,
    PesoSaldo,
    QtdeEntradaProcesso,
    QtdeSaidaProcesso,
    PesoEntradaProcesso,
    PesoSaidaProcesso,
    ValorUnitario,
    QuantidadeTotal,
    PesoTotal,
    Media,
    MediaLinha,
    MediaTipo,
    MediaAlmoxarifado,
    MediaTotal,
    ValorTotal,
    ValorUnitarioTotal,
    Count
};

struct StockRow
{
    const StockProduct* product = nullptr;
    std::array<double, std::size_t(StockFigure::Count)> figures{};
    double& operator[](StockFigure f) { return figures[std::size_t(f)]; }
    double operator[](StockFigure f) const { return figures[std::size_t(f)]; }
};

struct PreparedStock
{
    double almoxarifado = 0;
    double empresa = 0;
    QByteArray razaoSocial;
    QByteArray nomeAlmoxarifado;
    QByteArray dataSaldo; // engine form
    std::vector<StockProduct> products; // the rows point into it: never grown once they do
    std::vector<StockRow> rows;
    // The rows by conservation type, its description and the line's description, as the engine orders
    // them: the summary groups on these, and reads them in this order without sorting them itself.
    std::vector<std::uint32_t> byType;

    void orderByType();
};

// The table VORTA.EST06_SALDO reads; made in the session schema when the server is installed.
extern const char* const PreparedStockTable;
void registerPreparedStock(sqlite3* db);
void unregisterPreparedStock(sqlite3* db);

// Makes these the session's prepared rows within the transaction that is open, if any: a rollback, to a
// savepoint too, brings back the rows that were there before, as a rollback brings back a table's rows.
void replacePreparedStock(sqlite3* db, std::shared_ptr<const PreparedStock> rows);

} // namespace vorta::server
