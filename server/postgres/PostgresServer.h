#pragma once

// The central server: the product's schemas and packages on PostgreSQL (server/postgres/sql), many desks
// at once, each session's state its own.

#include <QSqlDatabase>
#include <QString>

#include "platform/data/Servers.h"

namespace vorta {

// A QPSQL connection under the given name to a database of the server at the address, as the user
// (libpq finds the password when it is empty). Throws vorta::Exception when Qt's driver is missing, or
// vorta::DatabaseError with the server's words when the login fails, and leaves no connection of that name
// behind then.
QSqlDatabase connectPostgres(const QString& connectionName, const data::ServerAddress& address, const QString& database,
                             const QString& user, const QString& password, const QString& application);

// The login role of an account of the product. Account names have no case, as Oracle's users: the role
// is the name in lower case, made so by the demo and logged in to so by every desk.
QString loginRoleName(const QString& account);

// Registers the central server (and its dialect) with the data layer's servers, for the driver QPSQL.
void registerPostgresServer();

// Brings the database the connection (a superuser's, or the database owner's) is on up to the schema
// this build carries: the versions it has not applied yet, each whole or not at all, or all of them within
// the transaction the connection has open. Throws vorta::DatabaseError naming the version that failed.
void applyPostgresSchema(const QSqlDatabase& owner);

// The versions of the schema this build carries, in order (their file names).
QStringList postgresSchemaVersions();

} // namespace vorta
