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
    // A field's column, for reading it by position in every row; -1 when the rows are read by name
    // (the default) or have no such field.
    virtual int columnOf(const QString& field) const
    {
        Q_UNUSED(field);
        return -1;
    }
    // The current row's value in a column that columnOf() gave.
    virtual QVariant valueAt(int column) const
    {
        Q_UNUSED(column);
        return {};
    }
};

// Over an open query; fields by name, without regard to case. A forward-only query is read once per
// generation, and run again when a generation starts after it was read.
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
    int columnOf(const QString& field) const override;
    QVariant valueAt(int column) const override;

private:
    data::Query& query_;
    mutable QHash<QString, int> columns_;
    bool reading_ = false; // a pass began over an open query

};

} // namespace vorta::report
