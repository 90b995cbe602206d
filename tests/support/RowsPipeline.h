/*
 * Feeds a report from rows held in memory, through a cursor that yields an invalid value once past
 * the last row instead of reading outside the vector.
 */
#pragma once

#include "platform/report/Pipeline.h"

#include <QVariantMap>

#include <vector>

namespace vorta::test {

// Rows given in the test, as a report pipeline.
class RowsPipeline : public report::Pipeline
{
public:
    explicit RowsPipeline(std::vector<QVariantMap> rows = {})
        : rows_(std::move(rows))
    {}
    void rewind() override { at_ = 0; }
    bool atEnd() const override { return at_ >= rows_.size(); }
    void advance() override { ++at_; }
    QVariant value(const QString& field) const override { return atEnd() ? QVariant() : rows_[at_].value(field); }
    bool hasRows() override { return !rows_.empty(); }
    // Changing the rows does not move the cursor; rewind starts over.
    std::vector<QVariantMap>& rows() { return rows_; }

private:
    std::vector<QVariantMap> rows_;
    size_t at_ = 0;
};

} // namespace vorta::test
