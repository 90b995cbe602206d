/*
 * Lays row marks and an active-row colour over a query model without changing its data. A mark is
 * looked up in two steps: the row's own entry in marks_ if it is 0 or 1, otherwise rule_, which
 * may consult the value the query gave. Ticks arrive through setData and setMarked, bulk changes
 * through bulkChange, and data reports the outcome to the view. The source model's signals keep
 * marks_ in step with the rows read, and a reset of the source drops marks and rule together.
 */
#include "MarkedRowsModel.h"

#include "platform/data/Query.h"
#include "platform/data/QueryModel.h"
#include "platform/data/Variant.h"

#include <QBrush>
#include <QColor>

namespace vorta::search {

MarkedRowsModel::MarkedRowsModel(QObject* parent)
    : QIdentityProxyModel(parent)
{
}

void MarkedRowsModel::setSourceModel(QAbstractItemModel* source)
{
    // Drops the handlers tied to the previous source, which would otherwise still resize or clear
    // the marks of the new one.
    if (sourceModel())
        disconnect(sourceModel(), nullptr, this, nullptr);
    QIdentityProxyModel::setSourceModel(source);
    marks_.clear();
    rule_ = Rule::AsGiven;
    if (!source)
        return;
    connect(source, &QAbstractItemModel::modelReset, this, [this] {
        marks_.assign(size_t(rowCount()), -1);
        rule_ = Rule::AsGiven;
    });
    // Newly read rows enter with -1 and so follow the rule. After MarkAll on 50 rows, the next 50
    // read show as marked with no further work.
    connect(source, &QAbstractItemModel::rowsInserted, this,
            [this] { marks_.resize(size_t(rowCount()), -1); });
    marks_.assign(size_t(rowCount()), -1);
}

void MarkedRowsModel::setColumns(int selectionColumn, int activeColumn)
{
    // This resets only the proxy, not the source, so the handler that clears the marks does not
    // run and they survive a change of columns.
    beginResetModel();
    selection_ = selectionColumn;
    active_ = activeColumn;
    endResetModel();
}

data::Query* MarkedRowsModel::query() const
{
    const auto* source = qobject_cast<const data::QueryModel*>(sourceModel());
    data::Query* q = source ? source->query() : nullptr;
    // A closed query counts as no query, which makes givenMark answer false instead of reading
    // from it.
    return q && q->isActive() ? q : nullptr;
}

bool MarkedRowsModel::givenMark(int row) const
{
    data::Query* q = query();
    if (!q || selection_ < 0 || selection_ >= q->fieldCount())
        return false;
    const Variant v = Variant::fromQVariant(q->valueAt(row, selection_));
    // A number must equal 1; anything else, null included, is compared as text, so a text value of
    // \" 1 \" also counts as marked.
    return !v.isNull() && v.isNumeric() ? v.toInt64() == 1 : v.toText().trimmed() == QLatin1String("1");
}

bool MarkedRowsModel::isMarked(int row) const
{
    if (row < 0)
        return false;
    // An explicit mark wins over the rule: after UnmarkAll, a row ticked by hand stays ticked.
    if (size_t(row) < marks_.size() && marks_[size_t(row)] >= 0)
        return marks_[size_t(row)] == 1;
    switch (rule_) {
    case Rule::All:
        return true;
    case Rule::None:
        return false;
    case Rule::Inverted:
        return !givenMark(row);
    case Rule::AsGiven:
        break;
    }
    return givenMark(row);
}

void MarkedRowsModel::setMarked(int row, bool marked)
{
    if (row < 0 || row >= rowCount() || selection_ < 0)
        return;
    // Entries added to reach this row get -1, so the rows between keep following the rule.
    if (size_t(row) >= marks_.size())
        marks_.resize(size_t(row) + 1, -1);
    marks_[size_t(row)] = marked ? 1 : 0;
    const QModelIndex cell = index(row, selection_);
    emit dataChanged(cell, cell, {Qt::CheckStateRole});
}

// Writes explicit marks for the rows already read and sets the rule for those still to come. With
// no rows or no selection column, nothing changes, not even the rule.
void MarkedRowsModel::bulkChange(Bulk change)
{
    const int rows = rowCount();
    if (rows == 0 || selection_ < 0)
        return;
    marks_.resize(size_t(rows), -1);
    switch (change) {
    case Bulk::MarkAll:
        std::fill(marks_.begin(), marks_.end(), std::int8_t(1));
        rule_ = Rule::All;
        break;
    case Bulk::UnmarkAll:
        std::fill(marks_.begin(), marks_.end(), std::int8_t(0));
        rule_ = Rule::None;
        break;
    case Bulk::Invert:
        // Must run before rule_ changes, because isMarked falls back on it for entries of -1.
        // Under None such a row reads as unmarked and becomes 1, while the rule turns to All for
        // later rows.
        for (int r = 0; r < rows; ++r)
            marks_[size_t(r)] = isMarked(r) ? 0 : 1;
        rule_ = rule_ == Rule::All        ? Rule::None
                : rule_ == Rule::None     ? Rule::All
                : rule_ == Rule::Inverted ? Rule::AsGiven
                                          : Rule::Inverted;
        break;
    }
    emit dataChanged(index(0, selection_), index(rows - 1, selection_), {Qt::CheckStateRole});
}

bool MarkedRowsModel::isActiveRow(int row) const
{
    if (active_ < 0)
        return true;
    // Reads through the base class because this class's own data returns nothing for the display
    // role of the selection column.
    return QIdentityProxyModel::data(index(row, active_), Qt::DisplayRole).toString() == QLatin1String("1");
}

QVariant MarkedRowsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    if (index.column() == selection_) {
        switch (role) {
        case Qt::CheckStateRole:
            // Exceptions must not pass through Qt's painting code, so a failed read is reported
            // and the box is drawn empty.
            try {
                return isMarked(index.row()) ? Qt::Checked : Qt::Unchecked;
            } catch (...) {
                // The view asks while it paints: the error goes the way the grid's own read errors go.
                if (const auto* source = qobject_cast<const data::QueryModel*>(sourceModel()))
                    source->readFailed(std::current_exception());
                return Qt::Unchecked;
            }
        case Qt::DisplayRole:
        case Qt::EditRole:
            // An empty text keeps the raw column value from being drawn beside the tick box.
            return {};
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(Qt::AlignCenter);
        default:
            break;
        }
    }
    if (role == Qt::ForegroundRole && active_ >= 0)
        return QBrush(isActiveRow(index.row()) ? QColor(0, 0, 0) : QColor(255, 0, 0));
    return QIdentityProxyModel::data(index, role);
}

bool MarkedRowsModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.column() != selection_ || role != Qt::CheckStateRole)
        return false;
    // Only the value of Qt::Checked, 2, marks the row; 0 and the partial state 1 unmark it.
    setMarked(index.row(), value.toInt() == Qt::Checked);
    return true;
}

// The tick box is drawn from CheckStateRole; the dialog toggles it on a click anywhere in its cell, so
// the view's own toggling on the box stays off.
Qt::ItemFlags MarkedRowsModel::flags(const QModelIndex& index) const
{
    return QIdentityProxyModel::flags(index) & ~(Qt::ItemIsEditable | Qt::ItemIsUserCheckable);
}

QVariant MarkedRowsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal) {
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(Qt::AlignCenter);
        // The selection column gets a blank caption, while row headers pass through unchanged.
        if (section == selection_ && role == Qt::DisplayRole)
            return QString();
    }
    return QIdentityProxyModel::headerData(section, orientation, role);
}

} // namespace vorta::search
