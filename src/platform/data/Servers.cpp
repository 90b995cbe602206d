/*
 * Keeps the process-wide list of database servers and reads from the settings the address to open
 * one at. Each use of the list takes the same mutex. Entries are only ever added, so the plain
 * pointer serverFor hands out outlives the lock it was found under.
 */
#include "Servers.h"

#include "platform/base/Exception.h"
#include "platform/base/Settings.h"

#include <mutex>
#include <vector>

namespace vorta::data {
namespace {

std::mutex& registryMutex()
{
    static std::mutex m;
    return m;
}

std::vector<std::shared_ptr<const Server>>& registry()
{
    static std::vector<std::shared_ptr<const Server>> servers;
    return servers;
}

} // namespace

ServerAddress addressFromSettings(const Settings& settings)
{
    ServerAddress a;
    a.driver = settings.value(Settings::Driver).trimmed();
    if (a.driver.isEmpty())
        a.driver = QStringLiteral("QSQLITE");
    a.dataDir = settings.value(Settings::DataDir);
    a.host = settings.value(Settings::Host).trimmed();
    a.databaseName = settings.value(Settings::Name).trimmed();
    const QString port = settings.value(Settings::Port).trimmed();
    if (!port.isEmpty()) {
        bool ok = false;
        a.port = port.toInt(&ok);
        // A port written as 0 is refused as well: in the address 0 means that none was set, which
        // only an empty setting gives.
        if (!ok || a.port <= 0 || a.port > 65535)
            throw Exception(QStringLiteral("Configuração inválida: a porta do servidor (database/port) não é um número de porta: %1").arg(port));
    }
    return a;
}

void registerServer(std::shared_ptr<const Server> server)
{
    std::lock_guard lock(registryMutex());
    for (const auto& s : registry()) {
        if (s->driver().compare(server->driver(), Qt::CaseInsensitive) == 0)
            return;
    }
    registry().push_back(std::move(server));
}

const Server* serverFor(const QString& driver)
{
    std::lock_guard lock(registryMutex());
    for (const auto& s : registry()) {
        if (s->driver().compare(driver, Qt::CaseInsensitive) == 0)
            return s.get();
    }
    return nullptr;
}

const Server& requireServer(const QString& driver)
{
    if (const Server* s = serverFor(driver))
        return *s;
    throw Exception(QStringLiteral("Nenhum servidor de banco de dados atende o driver \"%1\".").arg(driver));
}

void releaseServers()
{
    // The list is copied so that release runs without the lock; a release that looked up a server
    // would otherwise wait for itself. The servers stay registered afterwards.
    std::vector<std::shared_ptr<const Server>> servers;
    {
        std::lock_guard lock(registryMutex());
        servers = registry();
    }
    for (const auto& s : servers)
        s->release();
}

} // namespace vorta::data
