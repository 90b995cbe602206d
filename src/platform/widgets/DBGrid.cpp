/*
 * Shows a query's rows through the grid's own QueryModel and passes header clicks on as
 * titleClick. setQuery() picks the source, and refresh() rereads it and makes a cell of the first
 * row current.
 */
#include "DBGrid.h"

#include "platform/data/Query.h"

#include <QHeaderView>

namespace vorta::widgets {

DBGrid::DBGrid(QWidget* parent)
    : QTableView(parent)
{
    setModel(&model_);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Tab then moves on to the next control instead of the next cell.
    setTabKeyNavigation(false);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &DBGrid::titleClick);
}

void DBGrid::setQuery(data::Query* query)
{
    model_.setQuery(query);
}

void DBGrid::refresh()
{
    // The column is noted before the model changes and clamped afterwards: column 5 of a query
    // that now has 3 columns becomes 2.
    const int column = selectedIndex();
    model_.refresh();
    // The view may show the rows through a proxy: indexes come from the model the view shows.
    if (model()->rowCount() > 0)
        setCurrentIndex(model()->index(0, std::clamp(column, 0, std::max(0, model()->columnCount() - 1))));
}

int DBGrid::selectedIndex() const
{
    return currentIndex().isValid() ? currentIndex().column() : 0;
}

void DBGrid::setSelectedIndex(int column)
{
    // Without a current cell, the first row is used.
    const int row = currentIndex().isValid() ? currentIndex().row() : 0;
    setCurrentIndex(model()->index(row, column));
}

} // namespace vorta::widgets
