#include "PostgresServer.h"

#include "PostgresDialect.h"
#include "platform/base/Exception.h"
#include "platform/data/Servers.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>

#include <memory>

#include <libpq-fe.h>

namespace vorta {
namespace {

QString errorText(const QSqlError& e)
{
    return server::postgresMessage(e);
}

void run(const QSqlDatabase& db, const QString& sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        throw DatabaseError(errorText(q.lastError()));
}

const QString SchemaFolder = QStringLiteral(":/postgres/sql");

// Runs a file of many statements. libpq runs them in order and stops at the first that fails, with that
// statement's message; the driver would look at the first statement's result alone.
void runScript(const QSqlDatabase& db, const QString& sql)
{
    PGconn* c = server::openConnectionOf(db);
    PGresult* r = PQexec(c, sql.toUtf8().constData());
    const ExecStatusType status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
    const bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_EMPTY_QUERY;
    const QString failure = ok ? QString() : server::libpqError(c, r);
    PQclear(r);
    if (!ok)
        throw DatabaseError(failure);
}

} // namespace

QSqlDatabase connectPostgres(const QString& connectionName, const data::ServerAddress& address, const QString& database,
                             const QString& user, const QString& password, const QString& application)
{
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
        throw Exception(QStringLiteral("O driver do PostgreSQL (QPSQL) não está instalado (pacote libqt6sql6-psql)."));
    QString failure;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
        db.setHostName(address.host);
        if (address.port > 0)
            db.setPort(address.port);
        db.setDatabaseName(database);
        db.setUserName(user);
        db.setPassword(password);
        db.setConnectOptions(QStringLiteral("connect_timeout=10;application_name=%1").arg(application));
        if (db.open())
            return db;
        failure = errorText(db.lastError());
    }
    // A refused login reads as Oracle's, which the error catalog words for the user. The server answers an
    // unknown role and a wrong password alike.
    if (failure.contains(QLatin1String("password authentication failed for user"))
        || (failure.contains(QLatin1String("role \"")) && failure.contains(QLatin1String("\" does not exist"))))
        failure = QStringLiteral("ORA-01017: invalid username/password; logon denied");
    QSqlDatabase::removeDatabase(connectionName);
    throw DatabaseError(failure);
}

QString loginRoleName(const QString& account)
{
    return account.toLower();
}

namespace {

// Whether the database holds the product's schema; true when that cannot be told (the failure that led here
// is the one to report then).
bool holdsTheSchema(const QSqlDatabase& db)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT to_regnamespace('vorta') IS NOT NULL")) || !q.next())
        return true;
    return q.value(0).toBool();
}

// A database the demo's creation made and never filled (it was stopped before its transaction ended).
QString emptyDatabase(const QString& name)
{
    return QStringLiteral("O banco de dados %1 do servidor central está vazio: a sua criação não terminou. Crie a base de novo com "
                          "vorta-db create --server --database %1 (como o dono do banco de dados).")
        .arg(name);
}

class CentralServer final : public data::Server
{
public:
    QString driver() const override { return QStringLiteral("QPSQL"); }

    QSqlDatabase open(const QString& connectionName, const data::ServerAddress& address, const QString& user,
                      const QString& password) const override
    {
        if (address.databaseName.isEmpty())
            throw Exception(QStringLiteral("O banco de dados do servidor central não está configurado (database/name)."));
        if (QSqlDatabase::contains(connectionName))
            throw Exception(QStringLiteral("Já existe uma conexão chamada %1.").arg(connectionName));
        QSqlDatabase db =
            connectPostgres(connectionName, address, address.databaseName, loginRoleName(user), password, QStringLiteral("vorta"));
        QString failure;
        try {
            prepare(db);
            return db;
        } catch (const Exception& e) {
            failure = holdsTheSchema(db) ? e.message() : emptyDatabase(address.databaseName);
        }
        // No connection of that name stays behind a failed login.
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        throw DatabaseError(failure);
    }

    void prepare(const QSqlDatabase& db) const override
    {
        if (db.isOpen())
            run(db, QStringLiteral("SELECT vorta.iniciar_sessao()"));
    }
};

} // namespace

QStringList postgresSchemaVersions()
{
    return QDir(SchemaFolder).entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name);
}

void applyPostgresSchema(const QSqlDatabase& owner)
{
    // Each version in a transaction of its own, unless the caller's is open: then all of them go with it.
    const bool own = PQtransactionStatus(server::openConnectionOf(owner)) == PQTRANS_IDLE;
    // Texts sort by their bytes and upper case raises accented letters, as on the embedded server: a
    // database made with another locale would sort and compare the product's texts otherwise.
    {
        QSqlQuery q(owner);
        if (!q.exec(QString::fromUtf8("SELECT upper('ção') = 'ÇÃO' AND 'B' < 'a' AND 'Z' < 'a', "
                                      "current_setting('lc_collate'), current_setting('lc_ctype')"))
            || !q.next())
            throw DatabaseError(errorText(q.lastError()));
        if (!q.value(0).toBool())
            throw DatabaseError(QStringLiteral("A base de dados tem LC_COLLATE %1 e LC_CTYPE %2: o sistema precisa de textos ordenados "
                                               "byte a byte e de maiúsculas acentuadas. Crie a base com LC_COLLATE 'C.UTF-8' e "
                                               "LC_CTYPE 'C.UTF-8' (TEMPLATE template0).")
                                    .arg(q.value(1).toString(), q.value(2).toString()));
    }
    // The first version makes the table of applied versions.
    QStringList applied;
    {
        QSqlQuery q(owner);
        if (!q.exec(QStringLiteral("SELECT to_regclass('vorta.versao_esquema') IS NOT NULL")) || !q.next())
            throw DatabaseError(errorText(q.lastError()));
        if (q.value(0).toBool()) {
            if (!q.exec(QStringLiteral("SELECT versao FROM vorta.versao_esquema")))
                throw DatabaseError(errorText(q.lastError()));
            while (q.next())
                applied << q.value(0).toString();
        }
    }
    for (const QString& file : postgresSchemaVersions()) {
        const QString version = file.section(u'_', 0, 0);
        bool numeric = false;
        const int number = version.toInt(&numeric);
        if (!numeric)
            throw DatabaseError(QStringLiteral("Versão do esquema sem número: %1").arg(file));
        if (applied.contains(QString::number(number)))
            continue;
        QFile f(SchemaFolder + u'/' + file);
        if (!f.open(QIODevice::ReadOnly))
            throw DatabaseError(QStringLiteral("A versão %1 do esquema não pôde ser lida.").arg(file));
        const QString sql = QString::fromUtf8(f.readAll());
        if (own)
            run(owner, QStringLiteral("BEGIN"));
        try {
            runScript(owner, sql);
            QSqlQuery record(owner);
            record.prepare(QStringLiteral("INSERT INTO vorta.versao_esquema (versao, aplicada_em) VALUES (?, LOCALTIMESTAMP(0))"));
            record.addBindValue(number);
            if (!record.exec())
                throw DatabaseError(errorText(record.lastError()));
            if (own)
                run(owner, QStringLiteral("COMMIT"));
        } catch (const Exception& e) {
            if (own)
                QSqlQuery(owner).exec(QStringLiteral("ROLLBACK"));
            throw DatabaseError(QStringLiteral("A versão %1 do esquema falhou: %2").arg(file, e.message()));
        }
    }
}

void registerPostgresServer()
{
    server::registerPostgresDialect();
    data::registerServer(std::make_shared<CentralServer>());
}

} // namespace vorta
