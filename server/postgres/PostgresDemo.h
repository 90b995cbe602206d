#pragma once

// The demo plant on the central server: the schema, the demo's rows bulk-loaded, the settings' account as
// a login role of the server with rights on the demo's companies, and the role password.

#include "common/DemoPlant.h"
#include "platform/data/Servers.h"

#include <QSqlDatabase>
#include <QString>

namespace vorta {

// On a connection of the database's owner (or a superuser), with the right to create roles: brings the
// schema up to date, then loads the rows, makes (or updates) the account's login role, grants it the
// sessions' group role and the companies, and records the role password, all in one transaction. The
// account's password reaches the server only as a SCRAM verifier. Throws vorta::Exception when the
// database already holds companies, or with the server's message; all of it is rolled back then. New
// passwords go to the settings file just before the commit.
void createPostgresDemo(const QSqlDatabase& owner, const DemoOptions& options);

// Logs in as `ownerRole` (the login's default when empty; the password from PGPASSWORD or libpq's password
// file, never given here), makes the address's database when it is missing (UTF8) and builds the demo on
// it. A database made here is dropped again when the demo fails on it.
void createPostgresDemoDatabase(const data::ServerAddress& address, const QString& ownerRole, const DemoOptions& options);

// Loads rows into a table (SCHEMA.TABLE and columns named by our code, never by outside input) with COPY
// ... FROM STDIN in the text format, within the connection's transaction when one is open. The empty text
// loads as NULL, as the embedded server keeps it. Throws vorta::DatabaseError with the server's message.
void copyRows(const QSqlDatabase& db, const QString& table, const QStringList& columns, const std::vector<DemoRow>& rows);

} // namespace vorta
