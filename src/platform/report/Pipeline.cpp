#include "Pipeline.h"

#include "platform/base/Exception.h"
#include "platform/data/Query.h"

namespace vorta::report {

void QueryPipeline::rewind()
{
    columns_.clear();
    reading_ = false;
    if (!query_.isActive())
        return;
    // A query read once has left its first rows behind: it is run again for another pass.
    if (query_.canRewind())
        query_.first();
    else
        query_.open();
    reading_ = true;
}

bool QueryPipeline::atEnd() const
{
    // A query closed in the middle of a pass (its connection went, and took the open data sets with it) has
    // not run out of rows: what was read is not the whole.
    if (!query_.isActive() && reading_)
        throw ConnectionLostError(QStringLiteral("ORA-03114: não há conexão com o banco de dados: ela foi fechada durante "
                                                 "a leitura, e as linhas lidas não estão completas."));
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
