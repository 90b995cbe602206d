/*
 * Opens the connection the host works with, embedded or central, and prepares it for the plug-in.
 * The constructor picks the server, logs in, lets the Host_Base alias adopt the connection, and
 * then enables the role and sets the NLS parameters and the company through that alias. It does
 * not insert the connection parameters: that is left to writeParameters. The destructor closes
 * alias and connection before it removes the connection's name.
 */
#include "HostSession.h"

#include "platform/base/Exception.h"
#include "platform/base/Settings.h"
#include "platform/data/Database.h"
#include "platform/data/Query.h"
#include "platform/data/Servers.h"
#include "Servers.h"
#include "sqlite/EmbeddedDatabase.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QStandardPaths>

namespace vorta::host {
namespace {

const QString Alias = QStringLiteral("Host_Base");

// Runs one statement through the alias, so hostDatabase() must have adopted the connection first.
// A string value is bound as a string and any other type as a double; with an empty param nothing
// is bound.
void run(const QString& sql, const QString& param = {}, const QVariant& value = {})
{
    data::Query q(Alias);
    q.sql() << sql;
    if (!param.isEmpty()) {
        if (value.typeId() == QMetaType::QString)
            q.paramByName(param).setAsString(value.toString());
        else
            q.paramByName(param).setAsFloat(value.toDouble());
    }
    q.execSql();
}

data::Database& hostDatabase()
{
    static data::Database db(Alias);
    return db;
}

} // namespace

QString HostSession::defaultDataDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/vorta/demo");
}

HostSession::HostSession(const HostOptions& options)
    : options_(options)
{
    if (options_.server) {
        // The central server: its demo is made with vorta-db create --server, never here.
        registerServers();
        const Settings settings = Settings::load();
        const data::ServerAddress address = options_.address(settings);
        // The central server has no data directory, so the field carries the database name
        // instead; the launcher's title and the SERVER NAME row then show that name.
        options_.dataDir = address.databaseName;
        const QString user = settings.value(Settings::User, Settings::DefaultUser);
        data::requireServer(address.driver).open(ConnectionName, address, user, settings.value(Settings::Password));
    } else {
        const Settings settings = Settings::load();
        if (options_.dataDir.isEmpty())
            options_.dataDir = settings.value(Settings::DataDir, defaultDataDir());
        if (!QFileInfo::exists(QDir(options_.dataDir).filePath(QStringLiteral("catalog.db")))) {
            if (!options_.createDemo)
                throw Exception(QStringLiteral("Não há base de dados em %1.").arg(options_.dataDir));
            createDemoDatabase(options_.dataDir, DemoOptions{});
        }
        const Settings current = Settings::load(); // the demo may have stored new passwords
        const QString user = current.value(Settings::User, Settings::DefaultUser);
        openEmbeddedDatabase(ConnectionName, options_.dataDir, user, current.value(Settings::Password));
    }
    hostDatabase().adopt(ConnectionName);
    const Settings current = Settings::load();

    // The session as the product line's hosts prepare it: role, NLS conventions, company.
    const QString setRole = roleStatement(current);
    // Settings without a role password give an empty statement, which ends the construction here,
    // before the NLS and company calls are made.
    if (setRole.isEmpty())
        throw Exception(QStringLiteral("Configuração inválida: papel ou senha do papel vazios ou com caracteres não permitidos."));
    run(setRole);
    run(QStringLiteral("BEGIN VORTA.SET_NLS_PARAMETERS; END;"));
    run(QStringLiteral("BEGIN VORTA.PKG_VORTA.SET_EMPRESA(:empresa); END;"), QStringLiteral("empresa"), double(options_.company));
}

HostSession::~HostSession()
{
    hostDatabase().close();
    {
        // The handle has a block of its own because removeDatabase expects that no QSqlDatabase
        // copy of the connection is left. The false keeps database() from opening a connection
        // that is closed.
        QSqlDatabase db = QSqlDatabase::database(ConnectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(ConnectionName);
}

void HostSession::writeParameters(int language)
{
    options_.language = language;
    const Settings settings = Settings::load();
    const std::pair<QString, QString> rows[] = {
        {QStringLiteral("SERVER NAME"), options_.dataDir},
        {QStringLiteral("USER NAME"), settings.value(Settings::User, Settings::DefaultUser)},
        {QStringLiteral("LANGUAGE"), QString::number(language)},
        {QStringLiteral("DEFAULT COMPANY"), QString::number(options_.company)},
    };
    // Numbers the rows in the order of the array: SERVER NAME gets 1 and DEFAULT COMPANY gets 4.
    int position = 0;
    for (const auto& [name, value] : rows) {
        data::Query q(Alias);
        q.sql() << QStringLiteral("insert into vorta.vorta_session (name, n_value, c_value) values (:name, :n, :value)");
        q.paramByName(QStringLiteral("name")).setAsString(QStringLiteral("*BDE*") + name);
        q.paramByName(QStringLiteral("n")).setAsInteger(++position);
        q.paramByName(QStringLiteral("value")).setAsString(value);
        q.execSql();
    }
}

} // namespace vorta::host
