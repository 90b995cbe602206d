#pragma once

#include <QIdentityProxyModel>
#include <cstdint>
#include <vector>

namespace vorta::data {
class Query;
}

namespace vorta::search {

// The grid's view of a search result for a dialog that marks rows and flags rows as active: over the
// lazy query model it adds a tick box on the selection column (SEL), the text colour of rows whose
// active flag is not "1", and centred captions.
//
// Marks live only here, never in the database: one value per row read so far, and for the rows
// beyond them a rule over the statement's own SEL value (as given, all marked, none marked, inverted),
// so marking every row of a result that was not read to its end costs one pass over the rows read
// and one dataChanged. Every reopening of the query (a model reset) forgets the marks.
class MarkedRowsModel : public QIdentityProxyModel
{
    Q_OBJECT
public:
    enum class Bulk { MarkAll, UnmarkAll, Invert };

    explicit MarkedRowsModel(QObject* parent = nullptr);

    void setSourceModel(QAbstractItemModel* source) override;
    // selectionColumn: the SEL column with its tick box, -1 for none; activeColumn: the flag whose
    // display text "1" means active, -1 for none (every row black).
    void setColumns(int selectionColumn, int activeColumn);
    int selectionColumn() const { return selection_; }
    int activeColumn() const { return active_; }

    // Marks of any row of the result, read or not; rows beyond the end are unmarked.
    bool isMarked(int row) const;
    void setMarked(int row, bool marked);
    void bulkChange(Bulk change);
    bool isActiveRow(int row) const;

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    enum class Rule : std::uint8_t { AsGiven, All, None, Inverted };
    data::Query* query() const;
    bool givenMark(int row) const; // the statement's SEL read as an integer is 1

    int selection_ = -1;
    int active_ = -1;
    std::vector<std::int8_t> marks_; // per row read: 1, 0, or -1 when the rule decides
    Rule rule_ = Rule::AsGiven;
};

} // namespace vorta::search
