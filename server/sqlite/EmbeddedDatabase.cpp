#include "EmbeddedDatabase.h"

#include "OracleDialect.h"
#include "Passwords.h"
#include "Session.h"
#include "SqliteApi.h"
#include "platform/base/Exception.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>

namespace vorta {

using namespace server;

namespace {

// Reads a file's schema on a private read-only handle: tells a database from anything else.
void checkDatabaseFile(const QString& path)
{
    sqlite3* db = nullptr;
    const QByteArray name = path.toUtf8();
    QString error;
    if (sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        error = QString::fromUtf8(sqlite3_errmsg(db));
    else if (sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK)
        error = QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_close(db);
    if (!error.isEmpty())
        throw Exception(QStringLiteral("%1 não é um banco de dados: %2").arg(path, error));
}

} // namespace

void installEmbeddedServer(const QSqlDatabase& db)
{
    registerOracleDialect();
    installServer(db);
}

void releaseEmbeddedServers()
{
    uninstallAll();
}

QSqlDatabase openEmbeddedDatabase(const QString& connectionName, const QString& dataDir, const QString& user,
                                  const QString& password)
{
    const QFileInfo dir(dataDir);
    if (!dir.exists() || !dir.isDir())
        throw Exception(QStringLiteral("A pasta de dados %1 não existe.").arg(dataDir));
    if (!dir.isReadable() || !dir.isExecutable())
        throw Exception(QStringLiteral("A pasta de dados %1 não pode ser lida.").arg(dataDir));
    QStringList files{QLatin1String(CatalogFile)};
    for (const SchemaFile& f : schemaFiles())
        files << QLatin1String(f.file);
    for (const QString& file : files) {
        const QFileInfo info(QDir(dataDir).filePath(file));
        if (!info.exists())
            throw Exception(QStringLiteral("A pasta %1 não contém um banco de dados (falta %2).").arg(dataDir, file));
        if (!info.isReadable())
            throw Exception(QStringLiteral("O arquivo %1 não pode ser lido.").arg(info.filePath()));
        checkDatabaseFile(info.filePath());
    }
    if (QSqlDatabase::contains(connectionName))
        throw Exception(QStringLiteral("Já existe uma conexão chamada %1.").arg(connectionName));

    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
        db.setDatabaseName(QDir(dataDir).filePath(QLatin1String(CatalogFile)));
        try {
            if (!db.open())
                throw DatabaseError(db.lastError().databaseText());
            sqlite3* handle = sqliteHandle(db);
            installEmbeddedServer(db);
            checkLogin(handle, user, password);
            Session* session = sessionOf(handle);
            if (!session)
                throw Exception(QStringLiteral("O servidor embutido não pôde ser instalado na conexão %1.").arg(connectionName));
            session->user = user.toUpper();
        } catch (...) {
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(connectionName);
            throw;
        }
    }
    return QSqlDatabase::database(connectionName, false);
}

} // namespace vorta
