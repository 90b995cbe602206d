#pragma once

struct sqlite3;

namespace vorta::server {

// Limits what a logged-in session may prepare: the product's schemas, its own session schema and its
// temporary objects. The catalog (users, company rights, roles, error wordings) is reached only through
// the server's own functions; ATTACH, DETACH, PRAGMA, VACUUM and load_extension are refused. What the
// server prepares itself (SqliteApi's ServerWork) passes.
void restrictSession(sqlite3* db);
void unrestrictSession(sqlite3* db);

} // namespace vorta::server
