/*
 * Checks a data directory file by file, opens its catalogue through Qt's SQLite driver and turns
 * that connection into a logged-in server session. Each file is first probed on a private handle,
 * so a fault is reported with the file's path before a named connection exists. The server has to
 * be installed on the connection before its session can be looked up, and the login comes last
 * because the user is stored in that session. The data layer reaches the same code through a
 * server object registered with it.
 */
#include "EmbeddedDatabase.h"

#include "OracleDialect.h"
#include "platform/data/Servers.h"
#include "Passwords.h"
#include "Schema.h"
#include "Session.h"
#include "SqliteApi.h"
#include "platform/base/Exception.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>

#include <cerrno>

namespace vorta {

using namespace server;

namespace {

// What went wrong reading a file of the data directory, worded for the one who has to act on it: a
// locked or unreadable file is never called "not a database".
QString fileFault(const QString& path, int code, int systemError, const QString& detail)
{
    const QString dir = QFileInfo(path).absolutePath();
    // The low byte of an extended result code is its primary code: SQLITE_IOERR_WRITE is 778, and
    // 778 & 0xff is 10, SQLITE_IOERR. Running out of space can surface as such an I/O error, and
    // then only the system's errno tells a full disk from a read fault.
    if ((code & 0xff) == SQLITE_FULL || ((code & 0xff) == SQLITE_IOERR && systemError == ENOSPC))
        return QStringLiteral("O disco da pasta de dados %1 está cheio: libere espaço nele e tente de novo.").arg(dir);
    switch (code & 0xff) {
    case SQLITE_READONLY:
        // Compared with the whole code, since the mask would drop the part that sets it apart. The
        // directory counts as much as the file because SQLite creates its journal beside the
        // database.
        if (code == SQLITE_READONLY_DIRECTORY || !QFileInfo(dir).isWritable())
            return QStringLiteral("A pasta de dados %1 é somente leitura: o servidor precisa gravar nela.").arg(dir);
        return QStringLiteral("O arquivo %1 é somente leitura: o servidor precisa gravar nele.").arg(path);
    case SQLITE_CANTOPEN:
        // SQLITE_CANTOPEN alone does not say whether the file is missing or merely refused, so the
        // file system is asked.
        if (!QFileInfo::exists(path))
            return QStringLiteral("O arquivo %1 não existe.").arg(path);
        return QStringLiteral("O arquivo %1 não pode ser aberto: %2").arg(path, detail);
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("O arquivo %1 está bloqueado por outro programa há mais de %2 segundos; tente de novo em instantes.")
            .arg(path)
            .arg(BusyTimeoutMs / 1000);
    case SQLITE_CORRUPT:
        return QStringLiteral("O arquivo %1 está danificado: %2").arg(path, detail);
    case SQLITE_NOTADB:
        return QStringLiteral("O arquivo %1 não é um banco de dados: %2").arg(path, detail);
    case SQLITE_IOERR:
        return QStringLiteral("Erro de leitura no arquivo %1: %2").arg(path, detail);
    default:
        return QStringLiteral("O arquivo %1 não pode ser lido: %2").arg(path, detail);
    }
}

// Reads a file's schema on a private handle, waiting for other connections' locks as every access does:
// tells a database from anything else. The handle may write: a block cut short by a crash left its
// journal behind, and the first reader rolls the file back to its last whole block.
void checkDatabaseFile(const QString& path)
{
    sqlite3* db = nullptr;
    const QByteArray name = path.toUtf8();
    // Without SQLITE_OPEN_CREATE a missing file is an error instead of a new, empty database.
    int rc = sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    qint64 tables = 0;
    if (rc == SQLITE_OK) {
        sqlite3_extended_result_codes(db, 1);
        sqlite3_busy_timeout(db, BusyTimeoutMs);
        sqlite3_stmt* st = nullptr;
        // Opening does not yet read the file; this first query does, so a foreign, damaged or
        // locked file shows itself here and not at the open.
        rc = sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master WHERE type = 'table'", -1, &st, nullptr);
        if (rc == SQLITE_OK) {
            rc = sqlite3_step(st);
            // count(*) gives exactly one row, so SQLITE_ROW is the success case; it becomes
            // SQLITE_OK so that one test of rc below covers the open, the prepare and the step.
            if (rc == SQLITE_ROW) {
                tables = sqlite3_column_int64(st, 0);
                rc = SQLITE_OK;
            }
        }
        sqlite3_finalize(st);
    }
    // The code, the errno and the message belong to the handle and must be taken before it is
    // closed. Without a handle, rc is all there is to report.
    const int code = db ? sqlite3_extended_errcode(db) : rc;
    const int systemError = db ? sqlite3_system_errno(db) : 0;
    const QString detail = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    sqlite3_close(db);
    if (rc != SQLITE_OK)
        throw Exception(fileFault(path, code == SQLITE_OK ? rc : code, systemError, detail));
    // SQLite accepts a file of zero bytes as a valid database without tables, so it passes every
    // step above and only the count gives it away.
    if (tables == 0)
        throw Exception(QStringLiteral("O arquivo %1 está vazio: não tem as tabelas do banco de dados.").arg(path));
}

} // namespace

// Registers the dialect here too, so a host that installs the server on its own connection need
// not have called registerEmbeddedServer() first.
void installEmbeddedServer(const QSqlDatabase& db)
{
    registerOracleDialect();
    installServer(db);
}

void releaseEmbeddedServers()
{
    uninstallAll();
}

namespace {

class EmbeddedServer final : public data::Server
{
public:
    QString driver() const override { return QStringLiteral("QSQLITE"); }

    QSqlDatabase open(const QString& connectionName, const data::ServerAddress& address, const QString& user,
                      const QString& password) const override
    {
        // An unset directory gets its own message; further on it would be reported as a missing
        // folder with an empty name.
        if (address.dataDir.isEmpty())
            throw Exception(QStringLiteral("O banco de dados não está configurado (database/dataDir)."));
        return openEmbeddedDatabase(connectionName, address.dataDir, user, password);
    }

    void prepare(const QSqlDatabase& db) const override
    {
        if (db.isOpen())
            installEmbeddedServer(db);
    }

    void release() const override { releaseEmbeddedServers(); }
};

} // namespace

void registerEmbeddedServer()
{
    registerOracleDialect();
    data::registerServer(std::make_shared<EmbeddedServer>());
}

QSqlDatabase openEmbeddedDatabase(const QString& connectionName, const QString& dataDir, const QString& user,
                                  const QString& password)
{
    const QFileInfo dir(dataDir);
    if (!dir.exists() || !dir.isDir())
        throw Exception(QStringLiteral("A pasta de dados %1 não existe.").arg(dataDir));
    // On Unix a directory needs the execute permission before the files in it can be reached.
    if (!dir.isReadable() || !dir.isExecutable())
        throw Exception(QStringLiteral("A pasta de dados %1 não pode ser lida.").arg(dataDir));
    if (!dir.isWritable())
        throw Exception(QStringLiteral("A pasta de dados %1 é somente leitura: o servidor precisa gravar nela.").arg(dataDir));
    // The catalogue goes first, so a folder without it is reported as holding no database rather
    // than as lacking one of its files.
    QStringList files{QLatin1String(CatalogFile)};
    for (const SchemaFile& f : schemaFiles())
        files << QLatin1String(f.file);
    for (const QString& file : files) {
        const QFileInfo info(QDir(dataDir).filePath(file));
        if (!info.exists() && file == QLatin1String(CatalogFile))
            throw Exception(QStringLiteral("A pasta %1 não contém um banco de dados (falta %2).").arg(dataDir, file));
        if (!info.exists())
            throw Exception(QStringLiteral("Falta o arquivo %1 do banco de dados na pasta %2.").arg(file, dataDir));
        if (info.isDir())
            throw Exception(QStringLiteral("%1 é uma pasta no lugar do arquivo do banco de dados.").arg(info.filePath()));
        if (!info.isReadable())
            throw Exception(QStringLiteral("O arquivo %1 não pode ser lido.").arg(info.filePath()));
        // The check below only reads; the server writes in every file.
        if (!info.isWritable())
            throw Exception(QStringLiteral("O arquivo %1 é somente leitura: o servidor precisa gravar nele.").arg(info.filePath()));
        checkDatabaseFile(info.filePath());
    }
    // addDatabase() would replace an existing connection of the same name under those who still
    // use it.
    if (QSqlDatabase::contains(connectionName))
        throw Exception(QStringLiteral("Já existe uma conexão chamada %1.").arg(connectionName));

    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
        db.setDatabaseName(QDir(dataDir).filePath(QLatin1String(CatalogFile)));
        // From here on the name is registered with Qt. Any failure has to take it back, or the
        // next attempt would be refused by the check above.
        try {
            if (!db.open())
                throw DatabaseError(db.lastError().databaseText());
            sqlite3* handle = sqliteHandle(db);
            installEmbeddedServer(db);
            // The installation returns no result, so finding the session is the proof that it
            // worked.
            Session* session = sessionOf(handle);
            if (!session)
                throw Exception(QStringLiteral("O servidor embutido não pôde ser instalado na conexão %1.").arg(connectionName));
            addMissingErrorWordings(handle);
            restrictToSession(handle);
            checkLogin(handle, user, password);
            // Set only once checkLogin() has returned without throwing, and in upper case, as
            // Oracle folds unquoted names: maria becomes MARIA.
            session->user = user.toUpper();
        } catch (...) {
            db.close();
            // Qt wants no QSqlDatabase copy left when a connection is removed, so this one is
            // emptied first.
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(connectionName);
            throw;
        }
    }
    // With false, Qt hands back the connection as it stands and does not try to open it itself.
    return QSqlDatabase::database(connectionName, false);
}

} // namespace vorta
