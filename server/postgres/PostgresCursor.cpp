// A query read front to back through DECLARE ... WITH HOLD and FETCH: the rows wait on the server, and the
// driver reads each batch, so that its values are the driver's own (then the dialect's), as they are when
// the driver reads the whole result.

#include "PostgresCursor.h"

#include "PostgresDialect.h"
#include "platform/base/Exception.h"

#include <QDateTime>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include <libpq-fe.h>

#include <atomic>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace vorta::server {
namespace {

// Cursors left open on a connection, by connection, to close when it is next idle.
std::mutex pendingMutex;
std::unordered_map<PGconn*, std::vector<QByteArray>> pendingCloses;

void closeLater(PGconn* c, const QByteArray& name)
{
    std::lock_guard lock(pendingMutex);
    pendingCloses[c].push_back(name);
}

void closePending(PGconn* c)
{
    std::vector<QByteArray> names;
    {
        std::lock_guard lock(pendingMutex);
        const auto it = pendingCloses.find(c);
        if (it == pendingCloses.end())
            return;
        names.swap(it->second);
        pendingCloses.erase(it);
    }
    // A cursor the session has lost meanwhile (a new connection at the same address) is simply not there.
    for (const QByteArray& name : names)
        PQclear(PQexec(c, QByteArray("CLOSE " + name).constData()));
}

constexpr int BatchRows = 2000;
constexpr Oid TimestampWithTimeZone = 1184;

// The words of a statement outside its literals, quoted names and comments, upper case.
QStringList wordsOf(const QString& sql)
{
    QStringList words;
    const qsizetype n = sql.size();
    for (qsizetype i = 0; i < n;) {
        const QChar ch = sql.at(i);
        if (ch == u'\'' || ch == u'"') {
            const qsizetype end = sql.indexOf(ch, i + 1);
            i = end < 0 ? n : end + 1;
        } else if (ch == u'-' && i + 1 < n && sql.at(i + 1) == u'-') {
            const qsizetype end = sql.indexOf(u'\n', i);
            i = end < 0 ? n : end + 1;
        } else if (ch == u'/' && i + 1 < n && sql.at(i + 1) == u'*') {
            const qsizetype end = sql.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? n : end + 2;
        } else if (ch.isLetter() || ch == u'_') {
            qsizetype end = i + 1;
            while (end < n && (sql.at(end).isLetterOrNumber() || sql.at(end) == u'_' || sql.at(end) == u'$'))
                ++end;
            words << sql.mid(i, end - i).toUpper();
            i = end;
        } else {
            ++i;
        }
    }
    return words;
}

// Only a query that reads rows can be a cursor's.
bool readsOnly(const QString& sql)
{
    const QStringList words = wordsOf(sql);
    if (words.isEmpty() || (words.front() != QLatin1String("SELECT") && words.front() != QLatin1String("WITH")
                            && words.front() != QLatin1String("VALUES")))
        return false;
    for (const char* changes : {"INSERT", "UPDATE", "DELETE", "MERGE", "INTO", "SHARE"})
        if (words.contains(QLatin1String(changes)))
            return false;
    return true;
}

// The driver's placeholders as the server numbers them: each '?' outside quotes becomes $1, $2..., as the
// driver's own preparation turns them.
QString numbered(const QString& sql, int* count)
{
    QString out;
    out.reserve(sql.size() + 16);
    QChar closing;
    int n = 0;
    for (const QChar ch : sql) {
        if (!closing.isNull()) {
            if (ch == closing)
                closing = QChar();
            out += ch;
        } else if (ch == u'?') {
            out += u'$' + QString::number(++n);
        } else {
            if (ch == u'\'' || ch == u'"' || ch == u'`')
                closing = ch;
            out += ch;
        }
    }
    *count = n;
    return out;
}

// A bound value as the server's text, typed where the driver types its literal (a date and time with its
// zone, which the server converts as it converts the driver's); false for a value the driver alone binds.
bool textOf(const QVariant& value, QByteArray* text, Oid* type)
{
    *type = 0;
    if (value.isNull()) {
        *text = QByteArray();
        return true;
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
        *text = value.toBool() ? "true" : "false";
        return true;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
        *text = QByteArray::number(value.toLongLong());
        return true;
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        *text = QByteArray::number(value.toULongLong());
        return true;
    case QMetaType::Double:
    case QMetaType::Float:
        *text = QByteArray::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
        return true;
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        if (!dt.isValid())
            return false;
        *text = dt.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).toLatin1() + 'Z';
        *type = TimestampWithTimeZone;
        return true;
    }
    case QMetaType::QString: {
        const QString s = value.toString();
        *text = s.toUtf8();
        return true;
    }
    default:
        return false;
    }
}

class PostgresCursor final : public data::EngineCursor
{
public:
    PostgresCursor(const PostgresDialect& dialect, const QSqlDatabase& db)
        : dialect_(dialect)
        , name_(QByteArrayLiteral("vorta_leitura_") + QByteArray::number(++counter))
        , fetch_(QStringLiteral("FETCH FORWARD %1 FROM %2").arg(BatchRows).arg(QString::fromLatin1(name_)))
        , batch_(db)
    {
        dialect_.prepareCursor(batch_); // numbers as the driver reads them for every statement, the batch whole
    }

    ~PostgresCursor() override { closeCursor(); }

    PostgresCursor(const PostgresCursor&) = delete;
    PostgresCursor& operator=(const PostgresCursor&) = delete;

    // False when the connection went down under the declaration.
    bool declare(PGconn* c, const QString& sql, const std::vector<QByteArray>& texts, const std::vector<Oid>& types)
    {
        const QByteArray statement = "DECLARE " + name_ + " NO SCROLL CURSOR WITH HOLD FOR " + sql.toUtf8();
        std::vector<const char*> values;
        values.reserve(texts.size());
        for (const QByteArray& t : texts)
            values.push_back(t.isNull() ? nullptr : t.constData());
        PGresult* r = PQexecParams(c, statement.constData(), int(values.size()), types.data(), values.data(), nullptr, nullptr, 0);
        const bool ok = r && PQresultStatus(r) == PGRES_COMMAND_OK;
        const QString failure = ok ? QString() : libpqError(c, r);
        PQclear(r);
        if (ok) {
            open_ = true;
            return true;
        }
        if (PQstatus(c) != CONNECTION_OK)
            return false;
        throw DatabaseError(failure);
    }

    // The first batch: the columns, and the first rows.
    void start()
    {
        fetch();
        const QSqlRecord record = batch_.record();
        columns_ = record.count();
        names_ = dialect_.columnNames(batch_);
        for (int c = 0; c < columns_; ++c)
            types_.push_back(record.field(c).metaType().id());
    }

    int columnCount() const override { return columns_; }
    QStringList columnNames() const override { return names_; }
    std::vector<int> declaredTypes() const override { return types_; }

    bool next() override
    {
        if (batch_.next())
            return true;
        if (done_)
            return false;
        fetch();
        return batch_.next();
    }

    QVariant value(int column) const override { return dialect_.fromEngine(batch_.value(column)); }

private:
    void fetch()
    {
        if (!batch_.exec(fetch_)) {
            const QSqlError e = batch_.lastError();
            done_ = true;
            if (dialect_.connectionLost(e))
                throw ConnectionLostError(dialect_.errorMessage(e));
            throw DatabaseError(dialect_.errorMessage(e));
        }
        if (batch_.size() < BatchRows) {
            done_ = true;
            closeCursor();
        }
    }

    // Best effort. A cursor that cannot be closed now (its connection is in a failed transaction, say) is
    // closed before the next one opens on that connection, so that its rows do not wait on the server
    // until the session ends.
    void closeCursor()
    {
        if (!open_)
            return;
        open_ = false;
        // The connection as the driver has it now: none once it was closed.
        const QVariant handle = batch_.driver() ? batch_.driver()->handle() : QVariant();
        PGconn* c = handle.isValid() ? *static_cast<PGconn* const*>(handle.constData()) : nullptr;
        if (!c || PQstatus(c) != CONNECTION_OK)
            return;
        if (PQtransactionStatus(c) != PQTRANS_INERROR && PQtransactionStatus(c) != PQTRANS_ACTIVE)
            PQclear(PQexec(c, QByteArray("CLOSE " + name_).constData()));
        else
            closeLater(c, name_);
    }

    static inline std::atomic<quint64> counter{0};
    const PostgresDialect& dialect_;
    QByteArray name_;
    QString fetch_;
    QSqlQuery batch_;
    bool open_ = false;
    bool done_ = false;
    int columns_ = 0;
    QStringList names_;
    std::vector<int> types_;
};

} // namespace

std::unique_ptr<data::EngineCursor> openPostgresCursor(const PostgresDialect& dialect, const QSqlDatabase& db,
                                                       const data::EngineStatement& statement, const std::vector<QVariant>& values)
{
    PGconn* c = connectionOf(db);
    if (!c || PQstatus(c) != CONNECTION_OK || PQtransactionStatus(c) != PQTRANS_IDLE || !readsOnly(statement.sql))
        return nullptr;
    closePending(c);
    int placeholders = 0;
    const QString sql = numbered(statement.sql, &placeholders);
    if (placeholders != int(values.size()))
        return nullptr;
    std::vector<QByteArray> texts(values.size());
    std::vector<Oid> types(values.size());
    for (size_t i = 0; i < values.size(); ++i)
        if (!textOf(values[i], &texts[i], &types[i]))
            return nullptr;
    auto cursor = std::make_unique<PostgresCursor>(dialect, db);
    if (!cursor->declare(c, sql, texts, types))
        return nullptr;
    cursor->start();
    return cursor;
}

} // namespace vorta::server
