#pragma once

struct sqlite3;

namespace vorta::server {

// Creates every table of a new data directory on a connection where the schema files are attached.
void createSchema(sqlite3* db);
// Adds to the error catalogue of a data directory the wordings an earlier version did not have.
void addMissingErrorWordings(sqlite3* db);

} // namespace vorta::server
