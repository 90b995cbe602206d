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

// The session's own schemas: its temporary objects and its memory schema VORTA. Both go with the
// connection and are written to no file, so what a session makes there can spoil nothing but itself
// (hosts and the suite keep tables of their own there).
bool isSessionsOwn(const char* schema)
{
    return schema && (strcasecmp(schema, "temp") == 0 || strcasecmp(schema, "VORTA") == 0);
}

// The schema a statement that creates, alters or drops an object works on; null for any other action.
// The files' schemas are made by the server alone: an object a session made there (a view naming
// another schema, say) could leave the file unreadable for every later login.
const char* definedSchema(int action, const char* arg1, const char* arg3)
{
    switch (action) {
    case SQLITE_CREATE_INDEX:
    case SQLITE_CREATE_TABLE:
    case SQLITE_CREATE_TRIGGER:
    case SQLITE_CREATE_VIEW:
    case SQLITE_CREATE_VTABLE:
    case SQLITE_DROP_INDEX:
    case SQLITE_DROP_TABLE:
    case SQLITE_DROP_TRIGGER:
    case SQLITE_DROP_VIEW:
    case SQLITE_DROP_VTABLE:
    case SQLITE_CREATE_TEMP_INDEX:
    case SQLITE_CREATE_TEMP_TABLE:
    case SQLITE_CREATE_TEMP_TRIGGER:
    case SQLITE_CREATE_TEMP_VIEW:
    case SQLITE_DROP_TEMP_INDEX:
    case SQLITE_DROP_TEMP_TABLE:
    case SQLITE_DROP_TEMP_TRIGGER:
    case SQLITE_DROP_TEMP_VIEW:
    case SQLITE_ANALYZE: // writes the planner's statistics into the file's schema
        return arg3 ? arg3 : "";
    case SQLITE_ALTER_TABLE:
        return arg1 ? arg1 : "";
    default:
        return nullptr;
    }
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
    if (const char* schema = definedSchema(action, arg1, arg3); schema && !isSessionsOwn(schema) && !ServerWork::active())
        return SQLITE_DENY;
    // The engine's own tables in the files (the planner's statistics, say) are written by the engine
    // alone: statistics a session planted would change every later session's plans.
    if ((action == SQLITE_INSERT || action == SQLITE_UPDATE || action == SQLITE_DELETE) && arg1
        && strncasecmp(arg1, "sqlite_", 7) == 0 && !isSessionsOwn(arg3) && !ServerWork::active())
        return SQLITE_DENY;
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
