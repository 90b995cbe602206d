/*
 * Sets up a throwaway PostgreSQL server for tests and gives out connections to it. Construction
 * checks the prerequisites, runs initdb, appends settings and starts the server; the destructor
 * stops it before the temporary folder goes. Server programs are launched through run(), which
 * switches user under root and turns a failure into an Exception carrying the program's output and
 * the end of the server log. SQL goes through short-lived PgConnection objects, which rely on Qt's
 * registry of named connections. One cluster can be shared by the whole process, guarded by a
 * mutex together with the error of a failed first start.
 */
#include "PgCluster.h"

#include "platform/base/Exception.h"

#include <QAtomicInteger>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QVariant>

#include <array>
#include <mutex>

#include <pwd.h>
#include <sys/types.h>
#include <unistd.h>

namespace vorta::test {

namespace {

const QString Driver = QStringLiteral("QPSQL");
// Two minutes, longer than the 60 seconds given to pg_ctl, so pg_ctl can report its own timeout
// before the process is killed.
constexpr int ProgramWaitMs = 120000;

// The system users a server may run as when the tests run as root, in order of preference.
std::optional<passwd> serverUser()
{
    for (const char* name : {"postgres", "nobody"}) {
        // The copy is shallow: the ids are copied, but pw_name still points into storage that a
        // later lookup may overwrite, so the name must be read soon.
        if (const passwd* pw = ::getpwnam(name))
            return *pw;
    }
    return std::nullopt;
}

// A socket's path must fit in about a hundred bytes, and a server running as another user must be able to
// reach the folder: /tmp when the usual temporary folder does not do.
QString folderTemplate()
{
    QString base = QDir::tempPath();
    // With a 60-character ASCII base, the folder name adds 16 and "/.s.PGSQL.54329" adds 15,
    // giving 91, which still fits a socket address.
    if (::geteuid() == 0 || base.size() > 60)
        base = QStringLiteral("/tmp");
    return base + QStringLiteral("/vorta-pg-XXXXXX");
}

// Six 32-bit words are 24 bytes, which become 32 base64 characters. The URL alphabet has no quote
// or line break, so the password fits on the single line initdb reads.
QString randomPassword()
{
    std::array<quint32, 6> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    const QByteArray bytes(reinterpret_cast<const char*>(words.data()), sizeof words);
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Quotes a value for postgresql.conf, where a quote inside is doubled: /tmp/it's becomes
// '/tmp/it''s'.
QString quotedSetting(const QString& value)
{
    return u'\'' + QString(value).replace(u'\'', QStringLiteral("''")) + u'\'';
}

// Guards the two variables below. At most one of them is set: a cluster that started, or the
// message of the attempt that failed.
std::mutex sharedMutex;
std::unique_ptr<PgCluster> sharedCluster;
QString sharedError;

} // namespace

QString PgCluster::binDir()
{
    QProcess p;
    p.start(QStringLiteral("pg_config"), {QStringLiteral("--bindir")});
    // A pg_config that is absent, slow or failing leads to the fallback, and so does a folder
    // without initdb. The fallback is not checked here; the constructor does that.
    if (p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0) {
        const QString dir = QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
        if (!dir.isEmpty() && QFileInfo(dir + QStringLiteral("/initdb")).isExecutable())
            return dir;
    }
    return QStringLiteral("/usr/lib/postgresql/15/bin");
}

PgCluster& PgCluster::shared()
{
    // Held while the cluster is being built, so concurrent first callers wait for the one server
    // instead of each starting their own.
    std::lock_guard lock(sharedMutex);
    if (!sharedCluster) {
        if (!sharedError.isEmpty())
            throw Exception(sharedError);
        try {
            sharedCluster = std::make_unique<PgCluster>();
        } catch (const Exception& e) {
            // Remembered so that later tests fail at once with the same message instead of
            // repeating a slow setup.
            sharedError = e.message();
            throw;
        }
    }
    return *sharedCluster;
}

void PgCluster::stopShared()
{
    std::lock_guard lock(sharedMutex);
    // Destroying the cluster stops its server. References obtained from shared() dangle from here
    // on, and a later shared() call would build a new cluster.
    sharedCluster.reset();
}

// When a step throws, ~PgCluster does not run, but dir_ is already built and its own destructor
// removes the folder. The checks come first so that a missing program or driver is reported before
// initdb runs.
PgCluster::PgCluster()
    : dir_(folderTemplate())
    , bin_(binDir())
    , password_(randomPassword())
{
    QStringList missing;
    for (const char* program : {"initdb", "pg_ctl", "postgres"}) {
        if (!QFileInfo(bin_ + u'/' + QLatin1String(program)).isExecutable())
            missing << QLatin1String(program);
    }
    if (!missing.isEmpty())
        throw Exception(QStringLiteral("The PostgreSQL server programs (%1) are not in %2: install postgresql-15 "
                                       "(scripts/setup-deps does)")
                            .arg(missing.join(QStringLiteral(", ")), bin_));
    if (!QSqlDatabase::isDriverAvailable(Driver))
        throw Exception(QStringLiteral("Qt's PostgreSQL driver (QPSQL) is not installed: install libqt6sql6-psql "
                                       "(scripts/setup-deps does)"));
    if (!dir_.isValid())
        throw Exception(QStringLiteral("No temporary folder for the PostgreSQL cluster: %1").arg(dir_.errorString()));

    std::optional<passwd> user;
    if (::geteuid() == 0) {
        user = serverUser();
        if (!user)
            throw Exception(QStringLiteral("Running as root, and there is neither a postgres nor a nobody user "
                                           "to run the PostgreSQL server as"));
        runAs_ = QString::fromLocal8Bit(user->pw_name);
        // The temporary folder is accessible to its owner only, so without this the server's user
        // could not create the data directory or the socket in it.
        if (::chown(QFile::encodeName(dir_.path()).constData(), user->pw_uid, user->pw_gid) != 0)
            throw Exception(QStringLiteral("Cannot hand %1 to the user %2").arg(dir_.path(), *runAs_));
    }

    // The superuser's password reaches initdb through a file only its user can read, removed right after.
    const QString pwFile = dir_.filePath(QStringLiteral("superuser-password"));
    {
        QFile f(pwFile);
        // The permissions are given at creation, so the file is never readable by others, and
        // flush() brings out a write error here. The enclosing block closes the file before initdb
        // reads it.
        if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)
            || f.write(password_.toUtf8() + '\n') < 0 || !f.flush())
            throw Exception(QStringLiteral("Cannot write %1: %2").arg(pwFile, f.errorString()));
    }
    if (user && ::chown(QFile::encodeName(pwFile).constData(), user->pw_uid, user->pw_gid) != 0) {
        QFile::remove(pwFile);
        throw Exception(QStringLiteral("Cannot hand %1 to the user %2").arg(pwFile, *runAs_));
    }
    try {
        // The auth method covers socket logins too, so even the superuser needs the password.
        // Skipping the sync is fine for data that need not survive a crash.
        run(QStringLiteral("initdb"),
            {QStringLiteral("--pgdata=") + dataDir(), QStringLiteral("--username=") + superuser_,
             QStringLiteral("--pwfile=") + pwFile, QStringLiteral("--auth=scram-sha-256"),
             QStringLiteral("--encoding=UTF8"), QStringLiteral("--locale=C.UTF-8"), QStringLiteral("--no-sync")},
            QStringLiteral("initdb"));
    } catch (...) {
        QFile::remove(pwFile);
        throw;
    }
    QFile::remove(pwFile);

    // Sized for tests on a small machine with a few dozen sessions at once; durability is not needed, and
    // compiling plans to machine code would only make the timings of small queries uneven.
    QFile conf(dataDir() + QStringLiteral("/postgresql.conf"));
    // Appended at the end because the last occurrence of a setting wins over what initdb wrote.
    // With no TCP address the port only names the socket file, so clusters in different folders
    // can use the same number.
    const QString settings = QStringLiteral("\n# Test cluster\n"
                                            "listen_addresses = ''\n"
                                            "unix_socket_directories = %1\n"
                                            "port = %2\n"
                                            "max_connections = 60\n"
                                            "shared_buffers = 32MB\n"
                                            "work_mem = 8MB\n"
                                            "max_wal_size = 256MB\n"
                                            "fsync = off\n"
                                            "synchronous_commit = off\n"
                                            "full_page_writes = off\n"
                                            "jit = off\n"
                                            "password_encryption = 'scram-sha-256'\n")
                                 .arg(quotedSetting(socketDir()))
                                 .arg(Port);
    if (!conf.open(QIODevice::Append | QIODevice::Text) || conf.write(settings.toUtf8()) < 0 || !conf.flush())
        throw Exception(QStringLiteral("Cannot write %1: %2").arg(conf.fileName(), conf.errorString()));
    conf.close();
    start();
}

// No Exception may leave a destructor, so failures are only logged. "fast" shuts down in order;
// "immediate" is the second try and skips the final checkpoint. dir_ is destroyed after this body,
// hence after the stop.
PgCluster::~PgCluster()
{
    if (!running_)
        return;
    try {
        stop(QStringLiteral("fast"));
    } catch (const Exception& e) {
        qWarning("%s", e.what());
        try {
            stop(QStringLiteral("immediate"));
        } catch (const Exception& again) {
            qWarning("%s", again.what());
        }
    }
}

void PgCluster::start()
{
    run(QStringLiteral("pg_ctl"),
        {QStringLiteral("start"), QStringLiteral("--pgdata=") + dataDir(), QStringLiteral("--wait"),
         QStringLiteral("--timeout=60"), QStringLiteral("--log=") + dir_.filePath(QStringLiteral("server.log"))},
        QStringLiteral("Starting the PostgreSQL test server"));
    // Reached only when pg_ctl, told to wait, has seen the server ready; run() throws otherwise.
    running_ = true;
}

void PgCluster::stop(const QString& mode)
{
    run(QStringLiteral("pg_ctl"),
        {QStringLiteral("stop"), QStringLiteral("--pgdata=") + dataDir(), QStringLiteral("--mode=") + mode,
         QStringLiteral("--wait"), QStringLiteral("--timeout=60")},
        QStringLiteral("Stopping the PostgreSQL test server"));
    // Stays true when the stop fails, so the destructor still tries to stop the server.
    running_ = false;
}

// Folder, port and passwords stay the same, so clients can reconnect with the same parameters, but
// connections opened before are broken.
void PgCluster::restart()
{
    stop(QStringLiteral("fast"));
    start();
}

// Runs one of the server's programs, as the server's user when we are root; its folder is the working
// directory, since that user may not be able to enter ours.
void PgCluster::run(const QString& program, const QStringList& args, const QString& what) const
{
    QString executable = bin_ + u'/' + program;
    QStringList arguments = args;
    if (runAs_) {
        // The "--" ends runuser's own options, so that arguments such as --pgdata reach the
        // program instead.
        arguments = QStringList{QStringLiteral("-u"), *runAs_, QStringLiteral("--"), executable} + args;
        executable = QStandardPaths::findExecutable(QStringLiteral("runuser"));
        // The PATH may lack the sbin folders even for root.
        if (executable.isEmpty())
            executable = QStringLiteral("/usr/sbin/runuser");
    }
    QProcess p;
    p.setWorkingDirectory(dir_.path());
    p.start(executable, arguments);
    // False both when the program never started and when time ran out; the error code tells them
    // apart below.
    const bool finished = p.waitForFinished(ProgramWaitMs);
    if (!finished)
        p.kill();
    if (finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        return;
    QString output = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    if (output.isEmpty())
        output = QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
    if (!finished && p.error() == QProcess::FailedToStart)
        output = p.errorString();
    // The texts are passed in one arg() call, so a "%1" inside the program's output is not taken
    // for a placeholder. A result reads like "initdb failed (as postgres, exit code 1): ...".
    throw Exception(QStringLiteral("%1 failed (%2%3): %4%5")
                        .arg(what, runAs_ ? QStringLiteral("as ") + *runAs_ + QStringLiteral(", ") : QString(),
                             finished ? QStringLiteral("exit code %1").arg(p.exitCode()) : QStringLiteral("no answer"),
                             output, logTail()));
}

// Put into the exception because the log disappears with the folder. Empty when there is no log
// yet, as during initdb. Of 25 lines it keeps those from index 15 on; of 4 lines, all.
QString PgCluster::logTail() const
{
    QFile log(dir_.filePath(QStringLiteral("server.log")));
    if (!log.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    const QStringList lines = QString::fromUtf8(log.readAll()).trimmed().split(u'\n');
    return QStringLiteral("\nServer log:\n") + lines.mid(qMax(0, lines.size() - 10)).join(u'\n');
}

QSqlDatabase PgCluster::open(const QString& connectionName, const QString& database, const QString& role,
                             const QString& password) const
{
    QSqlDatabase db = QSqlDatabase::addDatabase(Driver, connectionName);
    // A host name that starts with a slash is taken by libpq as the folder of a Unix socket.
    db.setHostName(socketDir());
    db.setPort(Port);
    db.setDatabaseName(database);
    db.setUserName(role);
    db.setPassword(password);
    if (db.open())
        return db;
    const QString message = db.lastError().text();
    // The handle must be dropped before the name is removed, or Qt warns that the connection is
    // still in use. The message is read first, while the connection exists.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(connectionName);
    throw Exception(message);
}

void PgCluster::execute(const QString& database, const QString& sql)
{
    const PgConnection c(*this, database, superuser_, password_);
    // Declared after the connection so that it is destroyed first; the connection is then removed
    // with no query on it.
    QSqlQuery q(c.db());
    if (!q.exec(sql))
        throw Exception(q.lastError().text());
}

// Runs the statement the server writes with format() from these values: the server quotes names and
// literals, since CREATE DATABASE and CREATE ROLE take no parameters.
void PgCluster::executeFormatted(const QString& format, const QStringList& values, const QString& what)
{
    // Uses the maintenance database that initdb creates. No transaction is opened, since CREATE
    // DATABASE is refused inside one.
    const PgConnection c(*this, QStringLiteral("postgres"), superuser_, password_);
    QSqlQuery make(c.db());
    make.prepare(format);
    // Bound by position, so the values must come in the order of the question marks in the format.
    for (const QString& v : values)
        make.addBindValue(v);
    QSqlQuery run(c.db());
    if (!make.exec() || !make.next())
        throw Exception(what + QStringLiteral(": ") + make.lastError().text());
    if (!run.exec(make.value(0).toString()))
        throw Exception(what + QStringLiteral(": ") + run.lastError().text());
}

void PgCluster::createDatabase(const QString& name)
{
    // format() accepts arguments of any type, so the cast tells the server the parameter's type. A
    // name such as my db comes back as CREATE DATABASE "my db".
    executeFormatted(QStringLiteral("SELECT format('CREATE DATABASE %I', CAST(? AS text))"), {name},
                     QStringLiteral("Cannot create the database ") + name);
}

void PgCluster::createLoginRole(const QString& name, const QString& password)
{
    executeFormatted(
        QStringLiteral("SELECT format('CREATE ROLE %I LOGIN PASSWORD %L', CAST(? AS text), CAST(? AS text))"),
        {name, password}, QStringLiteral("Cannot create the role ") + name);
}

// The counter gives each connection its own name, even across threads; reusing a name would
// replace the earlier connection. The returned handle can be dropped because Qt's registry keeps
// the connection. If open() throws, it has already removed the name.
PgConnection::PgConnection(const PgCluster& cluster, const QString& database, const QString& role,
                           const QString& password)
{
    static QAtomicInteger<int> counter;
    name_ = QStringLiteral("pg-test-%1").arg(counter.fetchAndAddRelaxed(1));
    cluster.open(name_, database, role, password);
}

// The temporary handle is gone by the end of the first statement, before the removal. Queries and
// handles taken from db() must be gone by then too.
PgConnection::~PgConnection()
{
    QSqlDatabase::database(name_, false).close();
    QSqlDatabase::removeDatabase(name_);
}

QSqlDatabase PgConnection::db() const
{
    // Passing false returns the connection as it is, without reopening a closed one.
    return QSqlDatabase::database(name_, false);
}

} // namespace vorta::test
