/*
 * Registers the embedded server first, then the PostgreSQL one.
 */
#include "Servers.h"

#include "postgres/PostgresServer.h"
#include "sqlite/EmbeddedDatabase.h"

namespace vorta {

void registerServers()
{
    registerEmbeddedServer();
    registerPostgresServer();
}

} // namespace vorta
