#include "PostgresDemo.h"

#include "PostgresDialect.h"
#include "PostgresServer.h"
#include "platform/base/Exception.h"
#include "platform/base/Settings.h"

#include <QSqlDriver>
#include <QSqlError>

#include <libpq-fe.h>

#include <atomic>
#include <memory>
#include <type_traits>
#include <variant>

namespace vorta {
namespace {

struct ResultDeleter
{
    void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

Result check(PGconn* c, PGresult* raw, ExecStatusType expected)
{
    Result r(raw);
    if (!r || PQresultStatus(r.get()) != expected)
        throw DatabaseError(server::libpqError(c, r.get()));
    return r;
}

Result exec(PGconn* c, const QByteArray& sql, ExecStatusType expected = PGRES_COMMAND_OK)
{
    return check(c, PQexec(c, sql.constData()), expected);
}

// Runs a statement whose values are all bound as text parameters ($1, $2...); a null QByteArray binds NULL.
Result execParams(PGconn* c, const char* sql, const QList<QByteArray>& values, ExecStatusType expected = PGRES_TUPLES_OK)
{
    std::vector<const char*> params;
    for (const QByteArray& v : values)
        params.push_back(v.isNull() ? nullptr : v.constData());
    return check(c, PQexecParams(c, sql, int(params.size()), nullptr, params.data(), nullptr, nullptr, 0), expected);
}

// A statement the server writes from a format of ours: names through %I and literals through %L, so that
// no value can change what the statement does.
QByteArray formatted(PGconn* c, const char* format, const QList<QByteArray>& values)
{
    QByteArray sql = "SELECT pg_catalog.format($1::text";
    for (int i = 0; i < values.size(); ++i)
        sql += ", $" + QByteArray::number(i + 2) + "::text";
    sql += ')';
    QList<QByteArray> all{QByteArray(format)};
    all += values;
    const Result r = execParams(c, sql.constData(), all);
    return QByteArray(PQgetvalue(r.get(), 0, 0));
}

// Each table through COPY ... FROM STDIN in the text format.
class CopySink final : public DemoSink
{
public:
    explicit CopySink(PGconn* c)
        : c_(c)
    {}

    ~CopySink() override
    {
        if (copying_) {
            PQputCopyEnd(c_, "carga interrompida");
            while (PGresult* r = PQgetResult(c_))
                PQclear(r);
        }
    }

    CopySink(const CopySink&) = delete;
    CopySink& operator=(const CopySink&) = delete;

    const QStringList& tables() const { return tables_; }

    void beginTable(const QString& table, const QStringList& columns) override
    {
        const QString sql = QStringLiteral("COPY %1 (%2) FROM STDIN").arg(table, columns.join(QStringLiteral(", "))).toLower();
        exec(c_, sql.toUtf8(), PGRES_COPY_IN);
        copying_ = true;
        tables_ << table.toLower();
    }

    void row(const DemoRow& values) override
    {
        for (size_t i = 0; i < values.size(); ++i) {
            if (i > 0)
                buffer_ += '\t';
            std::visit([this](const auto& v) { append(v); }, values[i]);
        }
        buffer_ += '\n';
        if (buffer_.size() >= 1 << 20)
            flush();
    }

    void endTable() override
    {
        flush();
        copying_ = false;
        if (PQputCopyEnd(c_, nullptr) != 1)
            throw DatabaseError(server::libpqError(c_, nullptr));
        Result r(PQgetResult(c_));
        const bool ok = r && PQresultStatus(r.get()) == PGRES_COMMAND_OK;
        const QString failure = ok ? QString() : server::libpqError(c_, r.get());
        while (PGresult* more = PQgetResult(c_))
            PQclear(more);
        if (!ok)
            throw DatabaseError(failure);
    }

private:
    void append(std::monostate) { buffer_ += "\\N"; }
    void append(qint64 v) { buffer_ += QByteArray::number(v); }
    void append(double v) { buffer_ += QString::number(v, 'f', QLocale::FloatingPointShortest).toLatin1(); }
    void append(const QDateTime& v) { buffer_ += v.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1(); }
    void append(const QByteArray& v) { buffer_ += "\\\\x" + v.toHex(); }

    // COPY's text rules: a backslash, tab, line feed or carriage return would end or change the value.
    void append(const QString& v)
    {
        if (v.isEmpty()) { // as the embedded server keeps it: the empty string is NULL
            append(std::monostate());
            return;
        }
        for (const char ch : v.toUtf8()) {
            switch (ch) {
            case '\\':
                buffer_ += "\\\\";
                break;
            case '\t':
                buffer_ += "\\t";
                break;
            case '\n':
                buffer_ += "\\n";
                break;
            case '\r':
                buffer_ += "\\r";
                break;
            default:
                buffer_ += ch;
            }
        }
    }

    void flush()
    {
        if (buffer_.isEmpty())
            return;
        if (PQputCopyData(c_, buffer_.constData(), int(buffer_.size())) != 1)
            throw DatabaseError(server::libpqError(c_, nullptr));
        buffer_.clear();
    }

    PGconn* c_;
    bool copying_ = false;
    QByteArray buffer_;
    QStringList tables_;
};

// The settings' account as a login role of the server: its password only as a SCRAM verifier, made here.
void makeLoginRole(PGconn* c, const QString& user, const QString& password)
{
    const QByteArray name = loginRoleName(user).toUtf8();
    const Result found = execParams(c, "SELECT rolsuper OR rolname = session_user FROM pg_catalog.pg_roles WHERE rolname = $1", {name});
    const bool exists = PQntuples(found.get()) > 0;
    if (exists && QByteArray(PQgetvalue(found.get(), 0, 0)) == "t")
        throw Exception(QStringLiteral("A conta %1 é um superusuário do servidor ou a conta que cria a base: a base de demonstração "
                                       "não troca a sua senha. Configure outra conta (%2).")
                            .arg(user, QLatin1String(Settings::User)));
    char* verifier = PQencryptPasswordConn(c, password.toUtf8().constData(), name.constData(), "scram-sha-256");
    if (!verifier)
        throw DatabaseError(server::libpqError(c, nullptr));
    const QByteArray scram(verifier);
    PQfreemem(verifier);
    exec(c, formatted(c, exists ? "ALTER ROLE %I WITH LOGIN PASSWORD %L" : "CREATE ROLE %I LOGIN PASSWORD %L", {name, scram}));
    exec(c, formatted(c, "GRANT vorta_sessao TO %I", {name}));
}

// A QPSQL connection of the owner's, removed at the end of the scope. The password is libpq's to find.
class OwnerConnection
{
public:
    OwnerConnection(const data::ServerAddress& address, const QString& database, const QString& role)
        : name_(QStringLiteral("vorta-demo-owner-%1").arg(++counter))
    {
        connectPostgres(name_, address, database, role, QString(), QStringLiteral("vorta-db"));
    }

    ~OwnerConnection()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(name_, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name_);
    }

    OwnerConnection(const OwnerConnection&) = delete;
    OwnerConnection& operator=(const OwnerConnection&) = delete;

    QSqlDatabase db() const { return QSqlDatabase::database(name_, false); }

private:
    static inline std::atomic<int> counter{0};
    QString name_;
};

const QString MaintenanceDatabase = QStringLiteral("postgres");

// Nothing is left of a database made for a demo that failed; one that cannot be removed (the server went
// down meanwhile, say) is named, for whoever keeps the server to drop it.
void dropMade(const data::ServerAddress& address, const QString& ownerRole, const std::exception& failure)
{
    try {
        const OwnerConnection admin(address, MaintenanceDatabase, ownerRole);
        PGconn* c = server::openConnectionOf(admin.db());
        exec(c, formatted(c, "DROP DATABASE %I", {address.databaseName.toUtf8()}));
    } catch (const Exception& drop) {
        throw DatabaseError(QStringLiteral("%1\nA base %2, criada para a demonstração, não pôde ser removida (%3): remova-a "
                                           "com DROP DATABASE antes de criar a demonstração de novo.")
                                .arg(QString::fromUtf8(failure.what()), address.databaseName, drop.message()));
    }
}

} // namespace

void createPostgresDemo(const QSqlDatabase& owner, const DemoOptions& options)
{
    const DemoAccounts accounts = resolveDemoAccounts(options);
    PGconn* c = server::openConnectionOf(owner);
    // The schema and the rows in one transaction: a demo stopped anywhere (killed, say) leaves the database
    // as it found it.
    exec(c, "BEGIN");
    try {
        applyPostgresSchema(owner);
        {
            const Result filled = exec(c, "SELECT EXISTS (SELECT 1 FROM vorta_fis.empresa)", PGRES_TUPLES_OK);
            if (QByteArray(PQgetvalue(filled.get(), 0, 0)) == "t")
                throw Exception(QStringLiteral("O banco de dados %1 já tem empresas; a base de demonstração precisa de um banco novo.")
                                    .arg(owner.databaseName()));
        }
        QStringList tables;
        {
            CopySink sink(c);
            produceDemoPlant(options, sink);
            tables = sink.tables();
        }
        exec(c, "SELECT vorta_admin.acerta_sequencias()", PGRES_TUPLES_OK);
        makeLoginRole(c, accounts.user, accounts.password);
        for (int company = 1; company <= 3; ++company)
            execParams(c, "SELECT vorta_admin.concede_empresa($1, $2)", {accounts.user.toUtf8(), QByteArray::number(company)});
        execParams(c, "SELECT vorta_admin.define_senha_papel($1, $2)", {accounts.role.toUtf8(), accounts.rolePassword.toUtf8()});
        for (const QString& table : tables)
            exec(c, "ANALYZE " + table.toUtf8());
        // Kept before the commit: a password the server took is never one the settings lack (a commit that
        // fails leaves passwords a second attempt takes again).
        if (!accounts.generated.isEmpty() && options.storeGeneratedSecrets)
            Settings::store(accounts.generated);
        exec(c, "COMMIT");
    } catch (...) {
        if (PQtransactionStatus(c) != PQTRANS_IDLE)
            PQclear(PQexec(c, "ROLLBACK"));
        throw;
    }
}

void copyRows(const QSqlDatabase& db, const QString& table, const QStringList& columns, const std::vector<DemoRow>& rows)
{
    CopySink sink(server::openConnectionOf(db));
    sink.beginTable(table, columns);
    for (const DemoRow& r : rows)
        sink.row(r);
    sink.endTable();
}

void createPostgresDemoDatabase(const data::ServerAddress& address, const QString& ownerRole, const DemoOptions& options)
{
    if (address.databaseName.isEmpty())
        throw Exception(QStringLiteral("O banco de dados do servidor central não foi informado (--database ou database/name)."));
    const QByteArray name = address.databaseName.toUtf8();
    bool made = false;
    {
        const OwnerConnection admin(address, MaintenanceDatabase, ownerRole);
        PGconn* c = server::openConnectionOf(admin.db());
        const Result found = execParams(c, "SELECT 1 FROM pg_catalog.pg_database WHERE datname = $1", {name});
        if (PQntuples(found.get()) == 0) {
            exec(c, formatted(c, "CREATE DATABASE %I ENCODING 'UTF8' LC_COLLATE 'C.UTF-8' LC_CTYPE 'C.UTF-8' TEMPLATE template0", {name}));
            made = true;
        }
    }
    bool connected = false;
    try {
        const OwnerConnection target(address, address.databaseName, ownerRole);
        connected = true;
        createPostgresDemo(target.db(), options);
    } catch (const DatabaseError& failure) {
        // A database found there is left as it was (the demo's transaction took nothing into it): when the
        // server refuses the demo on it, it may be what an interrupted creation left.
        if (!made && connected)
            throw DatabaseError(QStringLiteral("%1\nO banco de dados %2 já existia e ficou como estava. Se ele sobrou de uma criação "
                                               "interrompida, remova-o (DROP DATABASE) e crie a base de novo com vorta-db create --server.")
                                    .arg(failure.message(), address.databaseName));
        if (made)
            dropMade(address, ownerRole, failure);
        throw;
    } catch (const std::exception& failure) {
        if (made)
            dropMade(address, ownerRole, failure);
        throw;
    }
}

} // namespace vorta
