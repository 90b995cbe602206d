#pragma once

#include "platform/data/QueryModel.h"

#include <QTableView>

namespace vorta::data {
class Query;
}

namespace vorta::widgets {

// A read-only data grid over a query: its rows, the current row, a current column, title clicks.
class DBGrid : public QTableView
{
    Q_OBJECT
public:
    explicit DBGrid(QWidget* parent = nullptr);

    void setQuery(data::Query* query);
    data::Query* query() const { return model_.query(); }
    // Call after the query was opened again.
    void refresh();
    int fieldCount() const { return model_.columnCount(); }
    int selectedIndex() const;
    void setSelectedIndex(int column);
    data::QueryModel& queryModel() { return model_; }

signals:
    void titleClick(int column);

private:
    data::QueryModel model_;
};

} // namespace vorta::widgets
