/*
 * Writes the stock balance as a workbook of two sheets, each filled in one forward pass over its
 * own query. Rows are grouped as they arrive: when the group's key changes, the totals of the open
 * group are written and a new one starts, so the queries must deliver their rows sorted by
 * conservation type and, for the detail, by product line within it. Totals are formulas over the
 * rows above them, written together with sums that the code keeps along the way.
 */
#include "StockBalanceWorkbook.h"

#include "platform/base/Exception.h"
#include "platform/data/Query.h"
#include "platform/data/Variant.h"
#include "platform/xlsx/XlsxWriter.h"

#include <array>
#include <vector>

namespace vorta::host {

namespace {

using xlsx::cellName;
using xlsx::Format;
using xlsx::Sheet;

// Semicolons separate the patterns for positive, negative and zero values. The second format ends
// in an empty zero pattern, so a cell holding 0 keeps its value but shows nothing.
const QString Money = QStringLiteral("#,##0.00;-#,##0.00");
const QString MoneyBlankZero = QStringLiteral("#,##0.00;-#,##0.00;"); // the report leaves these empty when zero

// How one column of the detail sheet is read and written. A number column is written as a number
// with a money format, the others as text. summed gives the column a total, which VALOR_UNITARIO
// lacks because adding unit prices means nothing. blankZero matters just for number columns.
struct Column
{
    const char* field;
    const char* heading;
    bool number;
    bool summed;
    bool blankZero;
    double width;
};

// An entry's position is its column on the sheet, counted from 0. DetailSheet::write puts the band
// headings at columns 2, 7, 9 and 11, so inserting or moving an entry means changing those numbers
// too. The bands also tell the repeated Volume and Quantidade headings apart.
const Column Detail[] = {
    {"CODIGO_PRODUTO", "Código", false, false, false, 10},
    {"DESCRICAO_PRODUTO", "Produto", false, false, false, 45},
    {"QUANTIDADE_SALDO_ESTOQUE", "Volume", true, true, false, 12},
    {"PESO_SALDO_ESTOQUE", "Quantidade", true, true, false, 14},
    {"CODIGO_UNIDADE_MEDIDA", "Un.", false, false, false, 5},
    {"VALOR_UNITARIO", "Unitário", true, false, false, 12},
    {"VALOR_TOTAL", "Total", true, true, false, 16},
    {"QTDE_SAIDA_PROCESSO", "Volume", true, true, true, 10},
    {"PESO_SAIDA_PROCESSO", "Quantidade", true, true, true, 12},
    {"QTDE_ENTRADA_PROCESSO", "Volume", true, true, true, 10},
    {"PESO_ENTRADA_PROCESSO", "Quantidade", true, true, true, 12},
    {"QUANTIDADE_TOTAL_ESTOQUE", "Volume", true, true, false, 12},
    {"PESO_TOTAL_ESTOQUE", "Quantidade", true, true, false, 14},
    {"CODIGO_UNIDADE_MEDIDA", "Un.", false, false, false, 5},
};
constexpr int DetailColumns = int(std::size(Detail));

// Turns a missing field into an exception that names it, so no caller goes on with a negative
// index.
int columnOf(const data::Query& query, const char* field)
{
    const int index = query.fieldIndex(QString::fromLatin1(field));
    if (index < 0)
        throw Exception(QStringLiteral("A consulta do relatório não tem o campo %1.").arg(QString::fromLatin1(field)));
    return index;
}

// A null counts as 0, both in the cell and in the sums.
double number(const data::Query& query, int column)
{
    const QVariant v = query.currentValue(column);
    return v.isNull() ? 0.0 : v.toDouble();
}

QString text(const data::Query& query, int column)
{
    return Variant::fromQVariant(query.currentValue(column)).toText();
}

// Function 9 of SUBTOTAL is the sum, and it passes over cells in its range that are SUBTOTAL
// formulas themselves. Outer totals can therefore span inner ones: with rows 5 and 7 and their
// line total 12, the type's range holds all three and still gives 12, not 24.
QString subtotal(int column, int firstRow, int lastRow)
{
    return QStringLiteral("SUBTOTAL(9,%1:%2)").arg(cellName(firstRow, column), cellName(lastRow, column));
}

// The cell formats shared by both sheets, made once for the writer. DetailSheet keeps a reference
// to this object, which must outlive it.
struct Formats
{
    explicit Formats(xlsx::Writer& w)
        : bold(w.format({{}, true}))
        , money(w.format({Money}))
        , moneyBold(w.format({Money, true}))
        , blankZero(w.format({MoneyBlankZero}))
        , blankZeroBold(w.format({MoneyBlankZero, true}))
    {}
    Format bold, money, moneyBold, blankZero, blankZeroBold;
};

// The detail sheet: one forward pass, groups closed as their key changes.
class DetailSheet
{
public:
    DetailSheet(Sheet& sheet, const Formats& formats, data::Query& rows, const QStringList& header)
        : sheet_(sheet)
        , f_(formats)
        , rows_(rows)
        , header_(header)
    {
        // Looks the fields up once, so the rows are read by index, and a missing field throws
        // before a cell of this sheet is written.
        for (int c = 0; c < DetailColumns; ++c) {
            columns_[size_t(c)] = columnOf(rows, Detail[c].field);
            sheet_.setColumn(c, c, Detail[c].width, Detail[c].number ? (Detail[c].blankZero ? f_.blankZero : f_.money) : Format());
        }
        type_ = columnOf(rows, "TIPO_CONSERVACAO");
        typeName_ = columnOf(rows, "DESCRICAO_TIPO_CONSERVACAO");
        line_ = columnOf(rows, "LINHA_PRODUTO");
        lineName_ = columnOf(rows, "DESCRICAO_LINHA");
    }

    void write()
    {
        sheet_.writeString(0, 0, QStringLiteral("Saldo Estoque"), f_.bold);
        // The header lines take rows 1 to n below the title. With 3 lines the band headings are in
        // row 4, the column headings in row 5 and the data starts in row 6, counted from 0; the
        // rows above the data stay frozen.
        const int top = int(header_.size()) + 1;
        for (int i = 0; i < int(header_.size()); ++i)
            sheet_.writeString(1 + i, 0, header_.at(i));
        sheet_.writeString(top, 2, QStringLiteral("Saldo Estoque"), f_.bold);
        sheet_.writeString(top, 7, QStringLiteral("Em Processo - Saída"), f_.bold);
        sheet_.writeString(top, 9, QStringLiteral("Em Processo - Entrada"), f_.bold);
        sheet_.writeString(top, 11, QStringLiteral("Disponibilidade"), f_.bold);
        for (int c = 0; c < DetailColumns; ++c)
            sheet_.writeString(top + 1, c, QString::fromUtf8(Detail[c].heading), f_.bold);
        sheet_.freezePanes(top + 2, 0);
        row_ = top + 2;
        const int first = row_;

        QVariant type, line;
        // Tells the first row apart from the rest: no group is open to be closed yet, and one must
        // be opened even if the first key equals an empty QVariant.
        bool any = false;
        while (!rows_.eof()) {
            const QVariant t = rows_.currentValue(type_);
            const QVariant l = rows_.currentValue(line_);
            // A new type also starts a new line, even when the line's key stays the same. The line
            // is closed before the type so that its total row falls inside the type's range.
            if (!any || t != type) {
                if (any) {
                    closeLine();
                    closeType();
                }
                openType();
                openLine();
            } else if (l != line) {
                closeLine();
                openLine();
            }
            any = true;
            type = t;
            line = l;
            detailRow();
            rows_.next();
        }
        // No key change follows the last row, so its groups are closed here.
        if (any) {
            closeLine();
            closeType();
        }
        // The range starts at the first type heading and spans all groups. Without rows it would
        // end before it starts, so any makes totalRow write zeros instead of formulas.
        totalRow(QStringLiteral("TOTAL"), 0, first, row_ - 1, total_, any);
    }

private:
    using Sums = std::array<double, DetailColumns>;

    void openType()
    {
        sheet_.writeString(row_, 0, QStringLiteral("Tipo Conservação:"), f_.bold);
        sheet_.writeString(row_, 1, text(rows_, typeName_), f_.bold);
        // Steps past the heading first, so the type's range begins at its first line heading.
        typeFirst_ = ++row_;
        typeSums_.fill(0);
    }

    void openLine()
    {
        // The outline has three levels: type headings and totals at 0, line headings and line
        // totals at 1, detail rows at 2. Collapsing level 2 leaves the lines with their totals.
        sheet_.setRowLevel(row_, 1);
        sheet_.writeString(row_, 0, QStringLiteral("Linha:"), f_.bold);
        sheet_.writeString(row_, 1, text(rows_, lineName_), f_.bold);
        lineFirst_ = ++row_;
        lineSums_.fill(0);
    }

    void detailRow()
    {
        sheet_.setRowLevel(row_, 2);
        for (int c = 0; c < DetailColumns; ++c) {
            const Column& column = Detail[c];
            if (!column.number) {
                sheet_.writeString(row_, c, text(rows_, columns_[size_t(c)]));
                continue;
            }
            const double v = number(rows_, columns_[size_t(c)]);
            sheet_.writeNumber(row_, c, v, column.blankZero ? f_.blankZero : f_.money);
            if (column.summed) {
                // Each value goes into the three sums at once and the total rows add nothing to
                // them, so these sums agree with what SUBTOTAL gives.
                lineSums_[size_t(c)] += v;
                typeSums_[size_t(c)] += v;
                total_[size_t(c)] += v;
            }
        }
        ++row_;
    }

    // A group's range ends at the row just above its total. For a line whose details fill rows 8
    // to 10, row_ is 11: the total covers 8 to 10, is written in row 11, and row_ moves on to 12.
    void closeLine() { totalRow(QString(), 1, lineFirst_, row_ - 1, lineSums_, true); }
    void closeType() { totalRow(QStringLiteral("Subtotal Tipo Conservação"), 0, typeFirst_, row_ - 1, typeSums_, true); }

    void totalRow(const QString& caption, int level, int first, int last, const Sums& sums, bool rows)
    {
        if (level > 0)
            sheet_.setRowLevel(row_, level);
        if (!caption.isEmpty())
            sheet_.writeString(row_, 0, caption, f_.bold);
        for (int c = 0; c < DetailColumns; ++c) {
            if (!Detail[c].summed)
                continue;
            const Format format = Detail[c].blankZero ? f_.blankZeroBold : f_.moneyBold;
            // The sum is handed over with the formula as its result, so a reader that does not
            // recalculate still has a value to show.
            if (rows)
                sheet_.writeFormula(row_, c, subtotal(c, first, last), sums[size_t(c)], format);
            else
                sheet_.writeNumber(row_, c, 0, format);
        }
        ++row_;
    }

    Sheet& sheet_;
    const Formats& f_;
    data::Query& rows_;
    std::array<int, DetailColumns> columns_{};
    int type_ = 0, typeName_ = 0, line_ = 0, lineName_ = 0;
    int row_ = 0, typeFirst_ = 0, lineFirst_ = 0;
    Sums lineSums_{}, typeSums_{}, total_{};
    QStringList header_;
};

// The summary sheet: per conservation type its lines, then the type's totals; the grand total last.
void writeSummary(Sheet& sheet, const Formats& f, data::Query& summary)
{
    const char* const fields[] = {"DESCRICAO_LINHA", "QTD_TOTAL", "PESO_TOTAL", "VALOR_UNITARIO", "TOTAL", "PORCENTAGEM_TIPO_CONSERVACAO"};
    const char* const headings[] = {"Linha", "Quantidade", "Peso", "Unitário", "Total", "%"};
    int columns[6];
    for (int c = 0; c < 6; ++c)
        columns[c] = columnOf(summary, fields[c]);
    const int type = columnOf(summary, "TIPO_CONSERVACAO");
    const int typeName = columnOf(summary, "DESCRICAO_TIPO_CONSERVACAO");
    sheet.setColumn(0, 0, 45);
    sheet.setColumn(1, 5, 16, f.money);
    sheet.writeString(0, 0, QStringLiteral("Resumo"), f.bold);

    int row = 2;
    int typeFirst = 0;
    std::vector<int> typeTotals; // rows of the types' totals
    double typeSums[6] = {}, total[6] = {};
    // Closes the open type. The unit value is a quotient and not a sum: a value of 300 over a
    // weight of 120 gives 2.5, and a weight of 0 gives 0, in the formula as in the computed
    // result. The step of 2 leaves an empty row before what follows.
    auto closeType = [&] {
        sheet.writeString(row, 0, QStringLiteral("Total"), f.bold);
        for (int c : {1, 2, 4, 5})
            sheet.writeFormula(row, c, subtotal(c, typeFirst, row - 1), typeSums[c], f.moneyBold);
        // The unit value of the type: its value over its weight.
        sheet.writeFormula(row, 3, QStringLiteral("IF(%1=0,0,%2/%1)").arg(cellName(row, 2), cellName(row, 4)),
                           typeSums[2] == 0 ? 0 : typeSums[4] / typeSums[2], f.moneyBold);
        typeTotals.push_back(row);
        row += 2;
    };
    QVariant current;
    bool any = false;
    const int first = row;
    while (!summary.eof()) {
        const QVariant t = summary.currentValue(type);
        if (!any || t != current) {
            if (any)
                closeType();
            sheet.writeString(row, 0, QStringLiteral("Tipo Conservação: ") + text(summary, typeName), f.bold);
            ++row;
            for (int c = 0; c < 6; ++c)
                sheet.writeString(row, c, QString::fromUtf8(headings[c]), f.bold);
            // For the first type the heading is in row 2, the column headings in row 3 and the
            // lines start in row 4. With two lines the total is in row 6 and the next type begins
            // in row 8.
            typeFirst = ++row;
            std::fill(std::begin(typeSums), std::end(typeSums), 0.0);
        }
        any = true;
        current = t;
        sheet.setRowLevel(row, 1);
        sheet.writeString(row, 0, text(summary, columns[0]));
        for (int c = 1; c < 6; ++c) {
            const double v = number(summary, columns[c]);
            sheet.writeNumber(row, c, v, f.money);
            typeSums[c] += v;
            total[c] += v;
        }
        ++row;
        summary.next();
    }
    if (any)
        closeType();
    sheet.writeString(row, 0, QStringLiteral("TOTAL"), f.bold);
    // These ranges run over the types' totals as well, which SUBTOTAL leaves out. Column 3 is
    // worked out from the totals in this row, so the sums must be in columns 2 and 4.
    for (int c : {1, 2, 4}) {
        if (any)
            sheet.writeFormula(row, c, subtotal(c, first, row - 1), total[c], f.moneyBold);
        else
            sheet.writeNumber(row, c, 0, f.moneyBold);
    }
    sheet.writeFormula(row, 3, QStringLiteral("IF(%1=0,0,%2/%1)").arg(cellName(row, 2), cellName(row, 4)),
                       total[2] == 0 ? 0 : total[4] / total[2], f.moneyBold);
    // The grand total's percentage is not added up from the rows: it is 100, or 0 when the total
    // value is 0.
    sheet.writeFormula(row, 5, QStringLiteral("IF(%1=0,0,100)").arg(cellName(row, 4)), total[4] == 0 ? 0 : 100, f.moneyBold);
}

} // namespace

// Both queries are read from their current row to the end and not rewound, so they must be open
// and at their first row. The workbook is committed last, after both sheets are filled; an
// exception on the way leaves commit uncalled.
void writeStockBalanceWorkbook(data::Query& rows, data::Query& summary, const QString& file, const QStringList& header)
{
    xlsx::Writer writer(file);
    const Formats formats(writer);
    Sheet& detail = writer.addSheet(QStringLiteral("Saldo Estoque"));
    Sheet& resumo = writer.addSheet(QStringLiteral("Resumo"));
    DetailSheet(detail, formats, rows, header).write();
    writeSummary(resumo, formats, summary);
    writer.commit();
}

} // namespace vorta::host
