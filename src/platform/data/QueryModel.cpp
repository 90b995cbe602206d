/*
 * Feeds the rows of a Query to a Qt view in batches, reading further only when the view asks.
 * setQuery() reads the first batch inside a model reset, and fetchMore() appends the later ones.
 * Values are fetched by position, so painting does not move the query's current row. rows_ is the
 * count the view has been told of and may lag behind the query's own. A failed read sets failed_,
 * which stops further fetching until setQuery() or refresh() starts over.
 */
#include "QueryModel.h"

#include "Query.h"
#include "Variant.h"
#include "platform/app/Application.h"

#include <stdexcept>

namespace vorta::data {

QueryModel::QueryModel(QObject* parent)
    : QAbstractTableModel(parent)
{}

void QueryModel::setQuery(Query* query)
{
    beginResetModel();
    query_ = query;
    rows_ = 0;
    failed_ = false;
    try {
        if (query_ && query_->isActive()) {
            query_->fetchUpTo(BatchSize);
            rows_ = query_->fetchedRowCount();
        }
    } catch (...) {
        rows_ = 0;
        failed_ = true;
        // The reset has to be closed before the exception leaves, or the views would stay in the
        // middle of it. The caller gets the error directly here, unlike in data() and fetchMore().
        endResetModel();
        throw;
    }
    endResetModel();
}

void QueryModel::readFailed(std::exception_ptr error) const
{
    // A view may ask for many cells after a failure; only the first error is reported.
    if (failed_)
        return;
    failed_ = true;
    // Called from inside a view's paint or layout: the handler, which may show a modal message,
    // runs after it.
    auto* self = const_cast<QueryModel*>(this);
    // The exception_ptr keeps the error alive until the event loop runs this. With the model as
    // context, Qt drops the call if the model is destroyed first.
    QMetaObject::invokeMethod(
        self,
        [self, error] {
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                app::Application::instance().handleException(self, e);
            } catch (...) {
                app::Application::instance().handleException(self, std::runtime_error("Unknown error"));
            }
        },
        Qt::QueuedConnection);
}

void QueryModel::refresh()
{
    setQuery(query_);
}

int QueryModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : rows_;
}

int QueryModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() || !query_ || !query_->isActive() ? 0 : query_->fieldCount();
}

QVariant QueryModel::data(const QModelIndex& index, int role) const
{
    // Rows the query knows but the view has not been told of are refused as well.
    if (!index.isValid() || !query_ || !query_->isActive() || index.row() >= rows_)
        return {};
    try {
        if (role == Qt::DisplayRole) {
            const QVariant v = query_->valueAt(index.row(), index.column());
            return Variant::fromQVariant(v).toText();
        }
        // The edit role gives the value itself, the display role its text.
        if (role == Qt::EditRole)
            return query_->valueAt(index.row(), index.column());
    } catch (...) {
        readFailed(std::current_exception());
        return {};
    }
    if (role == Qt::TextAlignmentRole) {
        const FieldType t = query_->fieldType(index.column());
        if (t == FieldType::Integer || t == FieldType::Float)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    }
    return {};
}

QVariant QueryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || !query_ || !query_->isActive())
        return {};
    if (orientation == Qt::Horizontal)
        return query_->displayLabel(section);
    return section + 1;
}

bool QueryModel::canFetchMore(const QModelIndex& parent) const
{
    // Also when someone else (a print, say) has read rows through the query that the view has not shown.
    return !parent.isValid() && !failed_ && query_ && query_->isActive()
           && (!query_->allFetched() || query_->fetchedRowCount() > rows_);
}

void QueryModel::fetchMore(const QModelIndex& parent)
{
    // Asked again because Qt does not oblige a caller to check canFetchMore() first.
    if (!canFetchMore(parent))
        return;
    try {
        // When the query has read everything already, only the view has to catch up.
        if (!query_->allFetched())
            query_->fetchUpTo(rows_ + BatchSize);
    } catch (...) {
        readFailed(std::current_exception());
        return;
    }
    const int now = query_->fetchedRowCount();
    if (now > rows_) {
        // The last index is inclusive: going from 100 rows to 250 announces 100 to 249. rows_
        // changes between the two calls, as Qt expects.
        beginInsertRows({}, rows_, now - 1);
        rows_ = now;
        endInsertRows();
    }
}

} // namespace vorta::data
