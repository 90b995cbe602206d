#pragma once

// A private PostgreSQL cluster for a test run: made with initdb in a fresh temporary folder, reached only
// through a Unix socket in that folder (nothing listens on TCP), with SCRAM logins, and removed at the end.
// When the tests run as root the server runs as an unprivileged system user, since PostgreSQL refuses root.

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace vorta::test {

class PgCluster
{
public:
    // The cluster shared by every test of the process, started by the first call; stopped at the end of the
    // run by stopShared() (the test main does it), else when the process exits. Throws vorta::Exception
    // naming what is missing when the server's programs or Qt's driver are not installed, or why it did
    // not start (the same error again on later calls).
    static PgCluster& shared();
    static void stopShared();

    // Makes and starts a cluster of its own.
    PgCluster();
    ~PgCluster();
    PgCluster(const PgCluster&) = delete;
    PgCluster& operator=(const PgCluster&) = delete;

    QString socketDir() const { return dir_.path(); }
    int port() const { return Port; }
    const QString& superuser() const { return superuser_; }
    const QString& superuserPassword() const { return password_; }

    void createDatabase(const QString& name);
    // A login role with this password (stored by the server as a SCRAM verifier).
    void createLoginRole(const QString& name, const QString& password);
    // Runs one statement as the superuser on a database.
    void execute(const QString& database, const QString& sql);

    // Opens a QPSQL connection under `connectionName` to a database as a role; throws vorta::Exception with
    // the server's message when it is refused (the connection name is then removed again).
    QSqlDatabase open(const QString& connectionName, const QString& database, const QString& role,
                      const QString& password) const;

    // Stops the server (ending every session) and starts it again on the same data.
    void restart();

    // The folder of the server's programs: `pg_config --bindir` when there is one, else Debian's.
    static QString binDir();

private:
    static constexpr int Port = 54329;

    void start();
    void stop(const QString& mode);
    void executeFormatted(const QString& format, const QStringList& values, const QString& what);
    void run(const QString& program, const QStringList& args, const QString& what) const;
    QString logTail() const;
    QString dataDir() const { return dir_.filePath(QStringLiteral("data")); }

    QTemporaryDir dir_;
    QString bin_;
    std::optional<QString> runAs_; // the system user the server runs as when we are root
    QString superuser_ = QStringLiteral("vorta_super");
    QString password_;
    bool running_ = false;
};

// Opens a connection on a cluster and removes it at the end of the scope.
class PgConnection
{
public:
    PgConnection(const PgCluster& cluster, const QString& database, const QString& role, const QString& password);
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;
    const QString& name() const { return name_; }
    QSqlDatabase db() const;

private:
    QString name_;
};

} // namespace vorta::test
