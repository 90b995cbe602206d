/*
 * Sets up the application's own database connection and its optional translation file. The
 * constructor gives Database1 its parameters, the function that opens it and the handler for
 * afterwards, then loads the translation; it does not connect. When Database1 connects, connectOwn
 * combines those parameters with the saved settings to open the server, and Database1AfterConnect
 * prepares the session with role, NLS parameters and company. SetEmpresa changes the company later
 * through the same stored procedure.
 */
#include "U_Datamodule_Library.h"

#include "platform/base/Exception.h"
#include "platform/base/Settings.h"
#include "platform/data/Query.h"
#include "Servers.h"
#include "platform/data/Servers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

TDataModule_Library* DataModule_Library = nullptr;

namespace {

// The library's own connection, to the server the settings name: "SERVER NAME" is the embedded server's
// data directory, or the central server's database; logged in with "USER NAME" and "PASSWORD" (the
// settings' password when the list has none).
QSqlDatabase connectOwn(const vorta::data::Database& db, const QString& connectionName)
{
    // Comes first because requireServer looks the driver up among the registered servers.
    vorta::registerServers();
    const vorta::Settings settings = vorta::Settings::load();
    vorta::data::ServerAddress address = vorta::data::addressFromSettings(settings);
    const QString serverName = db.paramValue(QStringLiteral("SERVER NAME"));
    const vorta::data::Server& server = vorta::data::requireServer(address.driver);
    // An empty SERVER NAME, as designTimeParams produces when the data directory setting is empty,
    // keeps the address taken from the settings.
    if (!serverName.isEmpty()) {
        if (server.driver() == QLatin1String("QSQLITE"))
            address.dataDir = serverName;
        else
            address.databaseName = serverName;
    }
    QString user = db.paramValue(QStringLiteral("USER NAME"));
    if (user.isEmpty())
        user = settings.value(vorta::Settings::User, vorta::Settings::DefaultUser);
    bool hasPassword = false;
    QString password = db.paramValue(QStringLiteral("PASSWORD"), &hasPassword);
    // The user name falls back when its text is empty, but the password only when the flag stays
    // false.
    if (!hasPassword)
        password = settings.value(vorta::Settings::Password);
    return server.open(connectionName, address, user, password);
}

// A word that may stand unquoted in SQL, so that a setting can never change the statement.
QString sqlWord(const QString& value, const char* what)
{
    // Role and role password are written into the SET ROLE text and not bound as parameters, hence
    // this check. A value like APP_1 passes; an empty one or "a b" throws. The message names the
    // setting and leaves out its value, which may be a password.
    static const QRegularExpression word(QStringLiteral("^[A-Za-z0-9_$#]+$"));
    if (!word.match(value).hasMatch())
        throw vorta::Exception(QStringLiteral("Configuração inválida: %1 vazio ou com caracteres não permitidos.")
                                   .arg(QLatin1String(what)));
    return value;
}

} // namespace

TDataModule_Library::TDataModule_Library(QObject* owner)
    : QObject(owner)
{
    setObjectName(QStringLiteral("DataModule_Library"));
    siLangDispatcher_Main.setObjectName(QStringLiteral("siLangDispatcher_Main"));
    Database1.setParams(designTimeParams());
    Database1.setConnector(connectOwn);
    Database1.setAfterConnect([this](vorta::data::Database& sender) { Database1AfterConnect(sender); });
    DataModuleCreate();
}

TDataModule_Library::~TDataModule_Library()
{
    // The application holds only a raw pointer to the translator, so it is taken out before
    // cxLocalizer frees it. The pointer is null when no translation file was found.
    if (cxLocalizer)
        QCoreApplication::removeTranslator(cxLocalizer.get());
    Database1.close();
}

QStringList TDataModule_Library::designTimeParams()
{
    const vorta::Settings settings = vorta::Settings::load();
    // connectOwn reads SERVER NAME, USER NAME and PASSWORD from this list, and
    // Database1AfterConnect reads DEFAULT COMPANY, so these keys must keep their spelling.
    return {
        QStringLiteral("SERVER NAME=") + settings.value(vorta::Settings::DataDir),
        QStringLiteral("NET PROTOCOL=TNS"),
        QStringLiteral("OPEN MODE=READ/WRITE"),
        QStringLiteral("SCHEMA CACHE SIZE=8"),
        QStringLiteral("LANGDRIVER=BLLT1PT0"),
        QStringLiteral("SQLQRYMODE=SERVER"),
        QStringLiteral("SQLPASSTHRU MODE=SHARED AUTOCOMMIT"),
        QStringLiteral("SCHEMA CACHE TIME=-1"),
        QStringLiteral("MAX ROWS=-1"),
        QStringLiteral("BATCH COUNT=200"),
        QStringLiteral("ENABLE SCHEMA CACHE=FALSE"),
        QStringLiteral("SCHEMA CACHE DIR="),
        QStringLiteral("ENABLE BCD=FALSE"),
        QStringLiteral("ENABLE INTEGERS=FALSE"),
        QStringLiteral("LIST SYNONYMS=NONE"),
        QStringLiteral("ROWSET SIZE=20"),
        QStringLiteral("BLOBS TO CACHE=6144"),
        QStringLiteral("BLOB SIZE=8192"),
        QStringLiteral("USER NAME=") + settings.value(vorta::Settings::User, vorta::Settings::DefaultUser),
        QStringLiteral("PASSWORD=") + settings.value(vorta::Settings::Password),
        QStringLiteral("DEFAULT COMPANY=1"),
    };
}

void TDataModule_Library::Database1AfterConnect(vorta::data::Database& Sender)
{
    const vorta::Settings settings = vorta::Settings::load();
    // Built on the sender's alias so that the statements run on the connection just opened. The
    // role comes first, so the calls after it run with the role active.
    vorta::data::Query q(Sender.alias());
    q.sql() << QStringLiteral("SET ROLE ") + sqlWord(settings.value(vorta::Settings::Role, vorta::Settings::DefaultRole), "database/role")
                   + QStringLiteral(" IDENTIFIED BY ") + sqlWord(settings.value(vorta::Settings::RolePassword), "database/rolePassword");
    q.execSql();

    // Assigns a new list instead of appending, because the SET ROLE line is still in the query.
    q.sql() = QStringList{QStringLiteral("BEGIN VORTA.SET_NLS_PARAMETERS; END;")};
    q.execSql();

    bool ok = false;
    double empresa = QLocale().toDouble(Sender.paramValue(QStringLiteral("DEFAULT COMPANY")).trimmed(), &ok);
    // A missing, empty or unreadable company number becomes 1. The text is read with the default
    // QLocale, so its decimal sign depends on that locale.
    if (!ok)
        empresa = 1;
    q.sql() = QStringList{QStringLiteral("BEGIN VORTA.PKG_VORTA.SET_EMPRESA(:empresa); END;")};
    q.paramByName(QStringLiteral("empresa")).setAsFloat(empresa);
    q.execSql();
}

QString TDataModule_Library::translationFilePath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("traducaodevexpress.ini"));
}

void TDataModule_Library::DataModuleCreate()
{
    const QString path = translationFilePath();
    if (!QFileInfo::exists(path))
        return;
    auto localizer = std::make_unique<vorta::i18n::IniTranslator>();
    localizer->loadFile(path);
    localizer->selectLanguage(1);
    // Loaded completely before it is installed, because installing makes Qt announce a language
    // change and widgets may ask for their texts at once.
    cxLocalizer = std::move(localizer);
    QCoreApplication::installTranslator(cxLocalizer.get());
}

void TDataModule_Library::SetEmpresa(double empresa)
{
    // Affects the session only: DEFAULT COMPANY in Database1's parameters stays as it was, so a
    // new connection starts from that value again.
    vorta::data::Query q;
    q.sql() << QStringLiteral("BEGIN VORTA.PKG_VORTA.SET_EMPRESA(:empresa); END;");
    q.paramByName(QStringLiteral("empresa")).setAsFloat(empresa);
    q.execSql();
}
