#pragma once

#include "platform/data/SqlDialect.h"

#include <memory>

namespace vorta::server {

class PostgresDialect;

// A query read front to back through a cursor of the server's, a batch of rows at a time, so that the
// client holds one batch whatever the number of rows, and the connection runs other statements between two
// batches. The cursor outlives the transactions that run meanwhile (WITH HOLD): the server keeps the rows.
// Null for a statement the driver must run itself: one that changes rows, a transaction already open (a
// rollback of it would take the cursor along), values the driver alone binds, a connection that is gone
// (the driver says so as it says it for every statement). Throws vorta::DatabaseError with the server's
// message when the statement fails.
std::unique_ptr<data::EngineCursor> openPostgresCursor(const PostgresDialect& dialect, const QSqlDatabase& db,
                                                       const data::EngineStatement& statement, const std::vector<QVariant>& values);

} // namespace vorta::server
