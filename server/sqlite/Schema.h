#pragma once

struct sqlite3;

namespace vorta::server {

// Creates every table of a new data directory on a connection where the schema files are attached.
void createSchema(sqlite3* db);

} // namespace vorta::server
