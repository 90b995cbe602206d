#include "Authorizer.h"

#include "SqliteApi.h"

#include <cstring>
#include <strings.h>

namespace vorta::server {
namespace {

bool isCatalog(const char* schema)
{
    return schema && std::strcmp(schema, "main") == 0;
}

// arg3 is the schema of the object, arg4 the trigger or view the access comes from.
int authorize(void*, int action, const char* arg1, const char* arg2, const char* arg3, const char* arg4)
{
    switch (action) {
    case SQLITE_ATTACH: // VACUUM attaches too
    case SQLITE_DETACH:
    case SQLITE_PRAGMA:
        return ServerWork::active() ? SQLITE_OK : SQLITE_DENY;
    case SQLITE_FUNCTION:
        return arg2 && strcasecmp(arg2, "load_extension") == 0 ? SQLITE_DENY : SQLITE_OK;
    default:
        break;
    }
    const bool catalog = isCatalog(arg3) || (action == SQLITE_ALTER_TABLE && isCatalog(arg1));
    if (!catalog)
        return SQLITE_OK;
    // The server's own statements reach the catalog; never a trigger or a view a session may have
    // made, even when the server's statement is the one that sets it off.
    return ServerWork::active() && !arg4 ? SQLITE_OK : SQLITE_DENY;
}

} // namespace

void restrictSession(sqlite3* db)
{
    sqlite3_set_authorizer(db, authorize, nullptr);
}

void unrestrictSession(sqlite3* db)
{
    sqlite3_set_authorizer(db, nullptr, nullptr);
}

} // namespace vorta::server
