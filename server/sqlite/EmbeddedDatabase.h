#pragma once

// The embedded database server: a data directory of SQLite files that behaves, for the statements of
// the product line, as its Oracle database does.

#include "common/DemoPlant.h"

#include <QSqlDatabase>
#include <QString>

namespace vorta {

// Opens a connection to the data directory under the given Qt SQL connection name and logs in.
// Throws vorta::Exception (a missing directory, files that are not a database) or vorta::DatabaseError
// (a wrong password). Nothing is created.
QSqlDatabase openEmbeddedDatabase(const QString& connectionName, const QString& dataDir, const QString& user,
                                  const QString& password);

// Builds a new data directory with the demo plant, readable by its owner only. Throws when the directory
// already holds a database, or when the role password could never be given in SET ROLE as the sessions
// give it (unquoted); on failure nothing is left behind.
void createDemoDatabase(const QString& dataDir, const DemoOptions& options);

// Makes an open SQLite connection (a host's, say) run the server: schemas, session objects, packages.
// Harmless when already done.
void installEmbeddedServer(const QSqlDatabase& db);

// Registers the embedded server (and its dialect) with the data layer's servers, for the driver QSQLITE.
void registerEmbeddedServer();

// Takes what this module registered off the connections that stay open after it: a plug-in calls it
// before it is unloaded, so that the host's connections never call into unloaded code.
void releaseEmbeddedServers();

} // namespace vorta
