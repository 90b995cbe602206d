#include "Pipeline.h"

#include "platform/data/Query.h"

namespace vorta::report {

void QueryPipeline::rewind()
{
    columns_.clear();
    if (!query_.isActive())
        return;
    // A query read once has left its first rows behind: it is run again for another pass.
    if (query_.canRewind())
        query_.first();
    else
        query_.open();
}

bool QueryPipeline::atEnd() const
{
    return !query_.isActive() || query_.eof();
}

void QueryPipeline::advance()
{
    query_.next();
}

bool QueryPipeline::hasRows()
{
    return query_.isActive() && !query_.isEmpty();
}

QVariant QueryPipeline::value(const QString& field) const
{
    auto it = columns_.find(field);
    if (it == columns_.end())
        it = columns_.insert(field, query_.fieldIndex(field));
    return it.value() < 0 ? QVariant() : query_.currentValue(it.value());
}

int QueryPipeline::columnOf(const QString& field) const
{
    return query_.fieldIndex(field);
}

QVariant QueryPipeline::valueAt(int column) const
{
    return query_.currentValue(column);
}

} // namespace vorta::report
