/*
 * Combines the command line's server options with the stored settings and builds the statement
 * that enables the role. take() stores one option's value at a time, and address() later lays the
 * stored values over the settings' address. An empty host or database, or port 0, counts as not
 * given and leaves the settings' value.
 */
#include "ServerOptions.h"

#include "platform/base/Exception.h"
#include "platform/base/Settings.h"

#include <QRegularExpression>

namespace vorta::host {

bool ServerOptions::isAddressOption(const QString& option)
{
    return option == QLatin1String("--host") || option == QLatin1String("--port") || option == QLatin1String("--database");
}

bool ServerOptions::take(const QString& option, const QString& value)
{
    if (option == QLatin1String("--host")) {
        host = value;
    } else if (option == QLatin1String("--database")) {
        database = value;
    } else if (option == QLatin1String("--port")) {
        bool ok = false;
        // toInt gives 0 for text that is no number, and ok reports that; 70000 converts well but
        // fails the range check.
        port = value.toInt(&ok);
        if (!ok || port <= 0 || port > 65535)
            throw ServerOptionError{QStringLiteral("--port needs a port number, not '%1'").arg(value)};
    } else {
        return false;
    }
    return true;
}

data::ServerAddress ServerOptions::address(const Settings& settings) const
{
    data::ServerAddress a = data::addressFromSettings(settings);
    // Replaces whatever driver the settings name.
    a.driver = QStringLiteral("QPSQL");
    if (!host.isEmpty())
        a.host = host;
    if (port > 0)
        a.port = port;
    if (!database.isEmpty())
        a.databaseName = database;
    return a;
}

bool settingsNameTheServer(const Settings& settings)
{
    return data::addressFromSettings(settings).driver == QLatin1String("QPSQL");
}

QString roleStatement(const Settings& settings)
{
    // Role and password stand unquoted in the statement, so both are matched against this pattern;
    // a password with a space in it throws.
    static const QRegularExpression word(QStringLiteral("^[A-Za-z0-9_$#]+$"));
    const QString role = settings.value(Settings::Role, Settings::DefaultRole);
    const QString rolePassword = settings.value(Settings::RolePassword);
    if (rolePassword.isEmpty())
        return {};
    if (!word.match(role).hasMatch() || !word.match(rolePassword).hasMatch())
        throw Exception(QStringLiteral("Configuração inválida: papel ou senha do papel com caracteres não permitidos."));
    return QStringLiteral("SET ROLE %1 IDENTIFIED BY %2").arg(role, rolePassword);
}

} // namespace vorta::host
