#include "Servers.h"

#include "sqlite/EmbeddedDatabase.h"

namespace vorta {

void registerServers()
{
    registerEmbeddedServer();
}

} // namespace vorta
