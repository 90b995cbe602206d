#include "Session.h"

#include "Authorizer.h"
#include "PreparedStock.h"
#include "Routines.h"
#include "SqliteApi.h"
#include "platform/base/Exception.h"
#include "platform/base/Settings.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDriver>

#include <algorithm>
#include <mutex>
#include <unordered_map>

namespace vorta::server {
namespace {

std::mutex& registryMutex()
{
    static std::mutex m;
    return m;
}

std::unordered_map<sqlite3*, Session*>& registry()
{
    static std::unordered_map<sqlite3*, Session*> map;
    return map;
}

// Called by the engine when the connection closes: the session goes with it.
void dropSession(void* p)
{
    auto* session = static_cast<Session*>(p);
    {
        std::lock_guard lock(registryMutex());
        registry().erase(session->db);
    }
    delete session;
}

void anchor(sqlite3_context* ctx, int, sqlite3_value**)
{
    sqlite3_result_int(ctx, 1);
}

const char* const SessionSchema = R"sql(
CREATE TABLE IF NOT EXISTS VORTA.VORTA_SESSION (NAME VARCHAR2(100), N_VALUE NUMERIC, C_VALUE VARCHAR2(4000));
CREATE TABLE IF NOT EXISTS VORTA.CLAUSULA_IN (CHAVE INTEGER NOT NULL, NUMERO, DATA, CARACTER VARCHAR2(4000));
CREATE INDEX IF NOT EXISTS VORTA.CLAUSULA_IN_CHAVE ON CLAUSULA_IN (CHAVE);
CREATE TRIGGER IF NOT EXISTS VORTA.CLAUSULA_IN_CONVERTE AFTER INSERT ON CLAUSULA_IN
WHEN typeof(NEW.NUMERO) = 'text' OR typeof(NEW.DATA) = 'text'
BEGIN
  UPDATE CLAUSULA_IN SET NUMERO = VORTA__NLS_NUMBER(NUMERO), DATA = VORTA__NLS_DATE(DATA) WHERE rowid = NEW.rowid;
END;
CREATE TRIGGER IF NOT EXISTS VORTA.CLAUSULA_IN_CONVERTE_UPD AFTER UPDATE OF NUMERO, DATA ON CLAUSULA_IN
WHEN typeof(NEW.NUMERO) = 'text' OR (typeof(NEW.DATA) = 'text' AND VORTA__NLS_DATE(NEW.DATA) IS NOT NEW.DATA)
BEGIN
  UPDATE CLAUSULA_IN SET NUMERO = VORTA__NLS_NUMBER(NUMERO), DATA = VORTA__NLS_DATE(DATA) WHERE rowid = NEW.rowid;
END;
CREATE TABLE IF NOT EXISTS VORTA.INCONSISTENCIA_CONTABILIZACAO (
  CODIGO_EMPRESA INTEGER, DATA DATE, CHAVE VARCHAR2(40), ESPECIE VARCHAR2(20), DOCUMENTO VARCHAR2(40),
  DESCRICAO_ERRO VARCHAR2(4000));
CREATE VIRTUAL TABLE IF NOT EXISTS VORTA.EST06_SALDO USING VORTA__EST06_SALDO;
CREATE TEMP VIEW IF NOT EXISTS DUAL AS SELECT 'X' AS DUMMY;
)sql";

bool isAttached(sqlite3* db, const char* schema)
{
    Statement list(db, "PRAGMA database_list");
    while (list.step()) {
        if (list.text(1).compare(QLatin1String(schema), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// A block that writes several files is whole or absent after a crash only under the rollback journal:
// the engine then commits every file it wrote through one super-journal. In write-ahead-log mode each file
// commits on its own. Files an earlier version left in that mode are taken out of it here; that needs the
// file to itself, so while another connection holds one open in that mode it stays so until the next open.
void useRollbackJournal(sqlite3* db)
{
    QStringList schemas{QStringLiteral("main")};
    for (const SchemaFile& f : schemaFiles())
        schemas << QLatin1String(f.schema);
    for (const QString& schema : schemas) {
        const QByteArray name = schema.toUtf8();
        const char* file = sqlite3_db_filename(db, name.constData());
        if (!file || !*file)
            continue;
        Statement mode(db, QStringLiteral("PRAGMA %1.journal_mode").arg(schema));
        if (!mode.step() || mode.text(0).compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
            continue;
        mode.reset();
        sqlite3_busy_timeout(db, 0); // another connection's hold is not waited for
        try {
            execSql(db, QStringLiteral("PRAGMA %1.journal_mode = DELETE").arg(schema).toUtf8().constData());
        } catch (const std::exception&) {
        }
        sqlite3_busy_timeout(db, BusyTimeoutMs);
    }
}

void readClockSettings(Session& s)
{
    const Settings settings = Settings::load();
    const QString fixed = settings.value(Settings::FixedDate).trimmed();
    if (!fixed.isEmpty()) {
        QDateTime dt;
        for (const char* f : {"dd/MM/yyyy HH:mm:ss", "dd/MM/yyyy", "yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss"}) {
            dt = QDateTime::fromString(fixed, QString::fromLatin1(f));
            if (dt.isValid())
                break;
        }
        if (!dt.isValid())
            throw Exception(QStringLiteral("Data fixa do servidor inválida: %1").arg(fixed));
        s.fixedDate = dt;
    }
    const QString offset = settings.value(Settings::ClockOffset).trimmed();
    if (!offset.isEmpty()) {
        bool ok = false;
        s.clockOffsetSeconds = offset.toLongLong(&ok);
        if (!ok)
            throw Exception(QStringLiteral("Deslocamento do relógio do servidor inválido: %1").arg(offset));
    }
}

// The connection's own settings, before the server changes them.
void recordBefore(sqlite3* db, Session::Before& b)
{
    Statement fk(db, "PRAGMA foreign_keys");
    b.foreignKeys = fk.step() && fk.integer(0) != 0;
    Statement like(db, "SELECT 'a' LIKE 'A'");
    b.likeIgnoresCase = like.step() && like.integer(0) != 0;
    Statement busy(db, "PRAGMA busy_timeout");
    b.busyTimeoutMs = busy.step() ? int(busy.integer(0)) : 0;
    Statement spill(db, "PRAGMA cache_spill");
    b.cacheSpill = !spill.step() || spill.integer(0) != 0;
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, -1, &b.dqsDml);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, -1, &b.dqsDdl);
}

bool hasTempObject(sqlite3* db, const char* name)
{
    Statement st(db, "SELECT 1 FROM temp.sqlite_master WHERE upper(name) = ?");
    st.bindText(1, QString::fromLatin1(name));
    return st.step();
}

using SchemaObjects = std::vector<std::pair<QByteArray, QByteArray>>;

SchemaObjects sessionSchemaObjects(sqlite3* db)
{
    SchemaObjects objects;
    Statement list(db, "SELECT type, name FROM VORTA.sqlite_master WHERE name NOT LIKE 'sqlite\\_%' ESCAPE '\\'");
    while (list.step())
        objects.emplace_back(list.text(0).toUtf8(), list.text(1).toUtf8());
    return objects;
}

// The objects of the session schema that are not in `existing`, triggers and indexes before what they
// belong to.
SchemaObjects madeSince(sqlite3* db, const SchemaObjects& existing)
{
    SchemaObjects made;
    for (const auto& object : sessionSchemaObjects(db)) {
        if (std::find(existing.cbegin(), existing.cend(), object) == existing.cend())
            made.push_back(object);
    }
    const auto rank = [](const QByteArray& type) { return type == "trigger" ? 0 : type == "index" ? 1 : type == "view" ? 2 : 3; };
    std::stable_sort(made.begin(), made.end(), [&](const auto& a, const auto& b) { return rank(a.first) < rank(b.first); });
    return made;
}

// Best effort: what cannot be put back is said, and the rest is still put back.
void tryExec(sqlite3* db, const QByteArray& sql)
{
    const ServerWork work;
    char* error = nullptr;
    if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, &error) != SQLITE_OK)
        qWarning("vorta: %s: %s", sql.constData(), error ? error : "error");
    sqlite3_free(error);
}

void restoreBefore(sqlite3* db, const Session::Before& b)
{
    // Objects go first: dropping works inside the host's transaction, where a detach may not.
    for (const auto& [type, name] : b.made)
        tryExec(db, "DROP " + type.toUpper() + " IF EXISTS VORTA.\"" + QByteArray(name).replace('"', "\"\"") + '"');
    if (b.dual)
        tryExec(db, "DROP VIEW IF EXISTS temp.DUAL");
    for (auto it = b.attached.crbegin(); it != b.attached.crend(); ++it)
        tryExec(db, "DETACH DATABASE " + it->toLatin1());
    tryExec(db, b.foreignKeys ? "PRAGMA foreign_keys = ON" : "PRAGMA foreign_keys = OFF");
    try {
        // Inside the host's transaction the setting silently stays as it is.
        Statement fk(db, "PRAGMA foreign_keys");
        if (fk.step() && (fk.integer(0) != 0) != b.foreignKeys)
            qWarning("vorta: PRAGMA foreign_keys could not be put back inside the host's transaction");
    } catch (const std::exception&) {
    }
    if (b.likeIgnoresCase)
        tryExec(db, "PRAGMA case_sensitive_like = OFF");
    if (b.cacheSpill)
        tryExec(db, "PRAGMA cache_spill = ON");
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, b.dqsDml, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, b.dqsDdl, nullptr);
    sqlite3_busy_timeout(db, b.busyTimeoutMs);
}

// Takes the server off the connection; the session goes with its anchor.
void takeOff(Session* s)
{
    sqlite3* db = s->db;
    const Session::Before before = s->before;
    if (s->restricted)
        unrestrictSession(db);
    for (const auto& [name, args] : s->functions)
        sqlite3_create_function_v2(db, name.constData(), args, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr, nullptr);
    // Dropping the anchor frees the session.
    sqlite3_create_function_v2(db, "VORTA__SESSION", 0, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr, nullptr);
    restoreBefore(db, before);
    unregisterPreparedStock(db);
}

} // namespace

QString dateToEngine(const QDateTime& dt)
{
    return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

namespace {

// The digits at [from, from + count) as a number; -1 when one of them is not a digit.
int digitsAt(QStringView text, qsizetype from, qsizetype count)
{
    int n = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        n = n * 10 + (c - u'0');
    }
    return n;
}

} // namespace

QDateTime dateFromEngine(QStringView text)
{
    if (text.size() == 19 && text[4] == u'-' && text[7] == u'-' && text[10] == u' ' && text[13] == u':') {
        // The engine's own form, read directly; anything else in it goes through the general parser.
        if (text[16] == u':') {
            const QDate date(digitsAt(text, 0, 4), digitsAt(text, 5, 2), digitsAt(text, 8, 2));
            const QTime time(digitsAt(text, 11, 2), digitsAt(text, 14, 2), digitsAt(text, 17, 2));
            if (date.isValid() && time.isValid() && digitsAt(text, 0, 4) > 0) {
                QDateTime dt(date, time);
                if (dt.isValid())
                    return dt;
            }
        }
        return QDateTime::fromString(text.toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    if (text.size() == 10 && text[4] == u'-' && text[7] == u'-')
        return QDateTime(QDate::fromString(text.toString(), QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
    return {};
}

QDateTime Session::now() const
{
    QDateTime t = fixedDate ? *fixedDate : QDateTime::currentDateTime();
    t = t.addSecs(clockOffsetSeconds);
    return QDateTime(t.date(), QTime(t.time().hour(), t.time().minute(), t.time().second()));
}

const std::vector<SchemaFile>& schemaFiles()
{
    static const std::vector<SchemaFile> files{
        {"VORTA_FIS", "vorta_fis.db"}, {"VORTA_VEN", "vorta_ven.db"}, {"VORTA_MAT", "vorta_mat.db"},
        {"VORTA_PEC", "vorta_pec.db"}, {"VORTA_PCP", "vorta_pcp.db"},
    };
    return files;
}

sqlite3* sqliteHandle(const QSqlDatabase& db)
{
    if (!db.isValid() || !db.driver())
        return nullptr;
    const QVariant v = db.driver()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(v.constData());
}

Session* sessionOf(sqlite3* db)
{
    if (!db)
        return nullptr;
    std::lock_guard lock(registryMutex());
    const auto it = registry().find(db);
    return it == registry().end() ? nullptr : it->second;
}

Session* sessionOf(const QSqlDatabase& db)
{
    return sessionOf(sqliteHandle(db));
}

bool serverInstalled(sqlite3* db)
{
    if (!db)
        return false;
    // The anchor function is there exactly while a copy of the server serves the connection.
    const ServerWork work;
    sqlite3_stmt* probe = nullptr;
    const int rc = sqlite3_prepare_v2(db, "SELECT VORTA__SESSION()", -1, &probe, nullptr);
    sqlite3_finalize(probe);
    return rc == SQLITE_OK;
}

void restrictToSession(sqlite3* db)
{
    Session* s = sessionOf(db);
    if (!s)
        throw DatabaseError(QStringLiteral("The embedded server is not installed on this connection"));
    restrictSession(db);
    s->restricted = true;
}

void uninstallAll()
{
    std::vector<Session*> sessions;
    {
        std::lock_guard lock(registryMutex());
        for (const auto& [db, session] : registry())
            sessions.push_back(session);
    }
    for (Session* s : sessions)
        takeOff(s);
}

void installServer(const QSqlDatabase& qdb)
{
    sqlite3* db = sqliteHandle(qdb);
    if (!db || !qdb.isOpen())
        throw DatabaseError(QStringLiteral("The embedded server needs an open SQLite connection"));
    if (sessionOf(db) || serverInstalled(db))
        return;

    auto session = std::make_unique<Session>();
    session->db = db;
    readClockSettings(*session);
    Session::Before& before = session->before;
    recordBefore(db, before);

    Session* raw = nullptr;
    Session::Before snapshot; // what to put back while no anchor owns the session
    try {
        // Oracle reads a double-quoted word as a name, never as a string.
        sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
        sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
        sqlite3_busy_timeout(db, BusyTimeoutMs);
        execSql(db, "PRAGMA foreign_keys = ON");
        // A write transaction keeps its pages in memory until it commits: spilled early, it would take a
        // file's exclusive lock in the middle of the block, out of the order a commit takes them in.
        execSql(db, "PRAGMA cache_spill = OFF");
        // Oracle's LIKE tells upper from lower case. The engine's own LIKE does so with this setting, and
        // stays the engine's own: nothing of this module is left behind on a host connection.
        execSql(db, "PRAGMA case_sensitive_like = ON");

        const char* mainFile = sqlite3_db_filename(db, "main");
        const QString dir = mainFile && *mainFile ? QFileInfo(QString::fromUtf8(mainFile)).absolutePath() : QString();
        for (const SchemaFile& f : schemaFiles()) {
            const QString path = QDir(dir).filePath(QLatin1String(f.file));
            if (dir.isEmpty() || isAttached(db, f.schema) || !QFileInfo::exists(path))
                continue;
            Statement attach(db, QStringLiteral("ATTACH DATABASE ? AS %1").arg(QLatin1String(f.schema)));
            attach.bindText(1, path);
            attach.run();
            before.attached << QLatin1String(f.schema);
        }

        useRollbackJournal(db);

        // The anchor function is dropped with the connection and takes the session with it (also when
        // registering it fails).
        snapshot = before;
        raw = session.release();
        if (sqlite3_create_function_v2(db, "VORTA__SESSION", 0, SQLITE_UTF8, raw, anchor, nullptr, nullptr, dropSession)
            != SQLITE_OK) {
            const QString message = QString::fromUtf8(sqlite3_errmsg(db));
            raw = nullptr;
            throw DatabaseError(message);
        }
        {
            std::lock_guard lock(registryMutex());
            registry()[db] = raw;
        }

        registerFunctions(db, raw);
        registerAggregates(db, raw);
        registerPackages(db, raw);
        registerStockBalance(db, raw);
        registerBlockFunctions(db, raw);
        registerPreparedStock(db);
        if (!isAttached(db, "VORTA")) {
            execSql(db, "ATTACH DATABASE ':memory:' AS VORTA");
            raw->before.attached << QStringLiteral("VORTA");
        }
        raw->before.dual = !hasTempObject(db, "DUAL");
        // A session schema of the host's (it hands over parameters through it) keeps what it holds.
        const SchemaObjects existing = sessionSchemaObjects(db);
        try {
            execSql(db, SessionSchema);
        } catch (...) {
            raw->before.made = madeSince(db, existing);
            throw;
        }
        raw->before.made = madeSince(db, existing);
    } catch (...) {
        // Nothing of a failed installation stays on the connection.
        if (raw)
            takeOff(raw);
        else
            restoreBefore(db, session ? session->before : snapshot);
        throw;
    }
}

} // namespace vorta::server
