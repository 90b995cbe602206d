#pragma once

#include <QAbstractTableModel>
#include <exception>

namespace vorta::data {

class Query;

// Table model over an open query for grids. Rows are read from the engine in batches as the view asks
// for them, so a grid over a very large result shows its first screen at once.
class QueryModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit QueryModel(QObject* parent = nullptr);

    // Call after the query was opened or closed.
    void setQuery(Query* query);
    void refresh();
    Query* query() const { return query_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent = {}) const override;
    void fetchMore(const QModelIndex& parent = {}) override;

    // Reading a row failed: no more rows are read until the next setQuery, and the error is reported
    // (the first one only) once control is back in the event loop.
    void readFailed(std::exception_ptr error) const;
    bool hasFailed() const { return failed_; }

    static constexpr int BatchSize = 256;

private:
    Query* query_ = nullptr;
    int rows_ = 0;
    mutable bool failed_ = false;
};

} // namespace vorta::data
