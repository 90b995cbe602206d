#pragma once

#include <QString>
#include <QHash>
#include <QVariant>

namespace vorta::data {
class Query;
}

namespace vorta::report {

// The rows a report runs over, read forward once per generation.
class Pipeline
{
public:
    virtual ~Pipeline() = default;
    virtual void rewind() = 0;
    virtual bool atEnd() const = 0;
    virtual void advance() = 0;
    virtual QVariant value(const QString& field) const = 0;
    virtual bool hasRows() = 0;
};

// Over an open query; fields by name, without regard to case.
class QueryPipeline : public Pipeline
{
public:
    explicit QueryPipeline(data::Query& query)
        : query_(query)
    {}
    void rewind() override;
    bool atEnd() const override;
    void advance() override;
    QVariant value(const QString& field) const override;
    bool hasRows() override;

private:
    data::Query& query_;
    mutable QHash<QString, int> columns_;
};

} // namespace vorta::report
