#include "PostgresDialect.h"

#include "PostgresCursor.h"
#include "common/OracleTranslator.h"
#include "platform/base/Exception.h"

#include <QDateTime>
#include <QHash>
#include <QSqlDriver>
#include <QRegularExpression>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include <libpq-fe.h>

#include <limits>
#include <memory>
#include <mutex>
#include <optional>

namespace vorta::server {
namespace {

const std::vector<ObjectName>& objectNames()
{
    static const std::vector<ObjectName> names{
        {"VORTA.PKG_VORTA.SET_EMPRESA", "vorta.pkg_vorta__set_empresa", ObjectKind::Procedure},
        {"VORTA.PKG_VORTA.GET_EMPRESA", "vorta.pkg_vorta__get_empresa", ObjectKind::Function},
        {"VORTA.SET_NLS_PARAMETERS", "vorta.set_nls_parameters", ObjectKind::Procedure},
        {"VORTA.PERMISSAO_EMPRESA", "vorta.permissao_empresa", ObjectKind::Function},
        {"VORTA.PKG_ERRO.MENSAGEM_ERRO", "vorta.pkg_erro__mensagem_erro", ObjectKind::Function},
        {"VORTA_FIS.PKG_INCONSISTENCIA_CONTABIL.GRAVA_INCONSISTENCIA",
         "vorta_fis.pkg_inconsistencia_contabil__grava_inconsistencia", ObjectKind::Procedure},
        {"VORTA_FIS.PKG_INCONSISTENCIA_CONTABIL.ZERA_INCONSISTENCIA",
         "vorta_fis.pkg_inconsistencia_contabil__zera_inconsistencia", ObjectKind::Procedure},
        {"VORTA_FIS.PKG_CONTABIL.CONTABILIZA_DOCUMENTO", "vorta_fis.pkg_contabil__contabiliza_documento", ObjectKind::Procedure},
        {"VORTA_PCP.PKG_CONSULTA_ESTOQUE.CARREGA_REGISTROS_EST06", "vorta_pcp.pkg_consulta_estoque__carrega_registros_est06",
         ObjectKind::Procedure},
        {"VORTA_PCP.PKG_CONSULTA_ESTOQUE.PPL_CONSULTA_SALDO_ESTOQUE", "pg_temp.est06_saldo", ObjectKind::TableFunction},
        // What Oracle keeps per session is in the session's temporary tables.
        {"VORTA_FIS.INCONSISTENCIA_CONTABILIZACAO", "pg_temp.inconsistencia_contabilizacao", ObjectKind::Table},
    };
    return names;
}

// Oracle's names and the server's: an unquoted name is upper case in Oracle and lower case here, where
// only the letters A to Z are folded. Swapping the case of those letters maps each exact name of one onto
// the other's, both ways, so that "ATIVO", ATIVO and ativo are the same column and "abc" stays "abc".
QString swapAsciiCase(const QString& name)
{
    QString out = name;
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        if (u >= u'a' && u <= u'z')
            c = QChar(char16_t(u - 32));
        else if (u >= u'A' && u <= u'Z')
            c = QChar(char16_t(u + 32));
    }
    return out;
}

// The declared types of the columns of the product's tables and of the session's temporary tables, by
// "SCHEMA.TABLE" and column, as Oracle names them.
using Columns = QHash<QString, QHash<QString, ColumnType>>;

ColumnType typeOfServer(const QString& dataType)
{
    static const QStringList numbers{QStringLiteral("numeric"), QStringLiteral("integer"), QStringLiteral("bigint"),
                                     QStringLiteral("smallint"), QStringLiteral("double precision"), QStringLiteral("real")};
    if (numbers.contains(dataType))
        return ColumnType::Number;
    if (dataType.startsWith(QLatin1String("timestamp")) || dataType == QLatin1String("date"))
        return ColumnType::Date;
    if (dataType.startsWith(QLatin1String("character")) || dataType == QLatin1String("text"))
        return ColumnType::Text;
    return ColumnType::Unknown;
}

// Read once per connection (the schema does not change under a session; the session's temporary tables
// are made when it starts).
std::shared_ptr<const Columns> columnsOf(const QSqlDatabase& db)
{
    static std::mutex mutex;
    static QHash<QString, std::shared_ptr<const Columns>> cache;
    const QString key = db.connectionName() + u'\n' + db.hostName() + u'\n' + QString::number(db.port()) + u'\n' + db.databaseName()
                        + u'\n' + db.userName();
    {
        std::lock_guard lock(mutex);
        if (const auto it = cache.constFind(key); it != cache.cend())
            return *it;
    }
    auto columns = std::make_shared<Columns>();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    const bool read = q.exec(QStringLiteral(
        "SELECT CASE WHEN c.table_schema = pg_my_temp_schema()::regnamespace::text THEN 'PG_TEMP' ELSE c.table_schema END, "
        "c.table_name, c.column_name, c.data_type FROM information_schema.columns c "
        "WHERE c.table_schema IN ('vorta', 'vorta_fis', 'vorta_ven', 'vorta_mat', 'vorta_pec', 'vorta_pcp') "
        "OR c.table_schema = pg_my_temp_schema()::regnamespace::text"));
    if (!read)
        return nullptr; // not cached: tried again with the next statement
    while (q.next()) {
        const QString schema = q.value(0).toString();
        (*columns)[(schema == QLatin1String("PG_TEMP") ? schema : swapAsciiCase(schema)) + u'.' + swapAsciiCase(q.value(1).toString())]
            .insert(swapAsciiCase(q.value(2).toString()), typeOfServer(q.value(3).toString()));
    }
    std::lock_guard lock(mutex);
    cache.insert(key, columns);
    return columns;
}

// A table without a schema is the session's temporary one or the default schema's; the product's are all
// named with theirs.
QString qualified(const QString& schema, const QString& table)
{
    return (schema.isEmpty() ? QStringLiteral("PG_TEMP") : schema) + u'.' + table;
}

class CentralTarget final : public OracleTarget
{
public:
    CentralTarget(std::shared_ptr<const Columns> columns, const data::ParameterTypes* types)
        : columns_(std::move(columns))
        , types_(types)
    {}

    bool likeEscapesByDefault() const override { return true; }
    // The sessions' login roles own nothing and create nothing outside their temporary schema, and the
    // driver prepares every statement, which the server allows for queries and changes of rows alone.
    bool refusesDefinitions() const override { return true; }
    bool nvlNeedsTypedTexts() const override { return true; }

    // The server guesses an untyped parameter's type from the statement around it: beside a whole number it
    // takes 2.5 for 2, and a date given to TO_CHAR for a number. Those parameters say their type.
    QString placeholder(const QString& name) const override
    {
        if (types_) {
            const QString key = name.toUpper();
            if (types_->fractions.contains(key))
                return QStringLiteral("CAST(? AS NUMERIC)");
            if (types_->dates.contains(key))
                return QStringLiteral("CAST(? AS TIMESTAMP(0))");
        }
        return QStringLiteral("?");
    }

    QString serverName() const override { return QStringLiteral("central server"); }

    QString engineName(const QString& name) const override { return swapAsciiCase(name); }
    bool writesNullParameters() const override { return true; }
    QString typeOfNull(ColumnType type) const override
    {
        switch (type) {
        case ColumnType::Number:
            return QStringLiteral("NUMERIC");
        case ColumnType::Date:
            return QStringLiteral("TIMESTAMP(0)");
        default:
            return {};
        }
    }

    bool knowsSchema() const override { return columns_ != nullptr; }

    bool tableExists(const QString& schema, const QString& table) const override
    {
        return columns_->contains(qualified(schema, table));
    }

    std::optional<ColumnType> columnType(const QString& schema, const QString& table, const QString& column) const override
    {
        const auto t = columns_->constFind(qualified(schema, table));
        if (t == columns_->cend())
            return std::nullopt;
        const auto c = t->constFind(column);
        if (c == t->cend())
            return std::nullopt;
        return *c;
    }

    const ObjectName* findObject(const QString& dottedName) const override
    {
        const QString upper = dottedName.toUpper();
        for (const ObjectName& o : objectNames()) {
            if (upper == QLatin1String(o.oracle))
                return &o;
        }
        return nullptr;
    }

    QString routine(Builtin b) const override
    {
        switch (b) {
        case Builtin::Sysdate:
            return QStringLiteral("vorta.sysdate");
        case Builtin::User:
            return QStringLiteral("vorta.usuario");
        case Builtin::Sum:
            return {}; // the server adds numeric values exactly
        case Builtin::Upper:
            return QStringLiteral("upper");
        case Builtin::Lower:
            return QStringLiteral("lower");
        case Builtin::Divide:
            return QStringLiteral("vorta.div");
        case Builtin::Concat:
            return QStringLiteral("vorta.concat");
        case Builtin::NlsNumber:
            return QStringLiteral("vorta.nls_number");
        case Builtin::NlsDate:
            return QStringLiteral("vorta.nls_date");
        case Builtin::Comparable:
            return QStringLiteral("vorta.comparable");
        case Builtin::SetRole:
            return QStringLiteral("vorta.set_role");
        case Builtin::DateAdd:
            return QStringLiteral("vorta.data_mais");
        case Builtin::DateSubtract:
            return QStringLiteral("vorta.data_menos");
        case Builtin::ToChar:
            return QStringLiteral("vorta.to_char");
        case Builtin::ToNumber:
            return QStringLiteral("vorta.to_number");
        case Builtin::ToDate:
            return QStringLiteral("vorta.to_date");
        }
        return {};
    }

    QString dualTable() const override { return QStringLiteral("vorta.dual"); }
    QString nvl() const override { return QStringLiteral("vorta.nvl"); }
    QString rowId() const override { return QStringLiteral("ctid"); }
    // Each operand as Oracle turns it into text for ||: numbers and dates under the session's NLS.
    QString concatOperand() const override { return QStringLiteral("vorta.to_char"); }
    bool derivedTablesNeedAlias() const override { return true; }
    QString nullSafeEquals() const override { return QStringLiteral("IS NOT DISTINCT FROM"); }

    // The password comes folded by the rule of its quotes, so the server compares it as it is given.
    // The statement carrying the password never fails: a refusal is told by the one after it, so that the
    // server's log, which keeps the text of a failed statement, never holds a password.
    QStringList setRoleStatements(const QString& roleLiteral, const QString& passwordLiteral) const override
    {
        return {QStringLiteral("SELECT %1(%2, %3, true)").arg(routine(Builtin::SetRole), roleLiteral, passwordLiteral),
                QStringLiteral("SELECT vorta.confere_set_role()")};
    }

private:
    std::shared_ptr<const Columns> columns_;
    const data::ParameterTypes* types_;
};

} // namespace

PGconn* connectionOf(const QSqlDatabase& db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    // Qt names the type after libpq's own struct on some builds.
    if (!handle.isValid() || (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0))
        return nullptr;
    return *static_cast<PGconn* const*>(handle.constData());
}

PGconn* openConnectionOf(const QSqlDatabase& db)
{
    PGconn* c = connectionOf(db);
    if (!c)
        throw Exception(QStringLiteral("A conexão %1 não é uma conexão com o PostgreSQL.").arg(db.connectionName()));
    if (PQstatus(c) != CONNECTION_OK)
        throw ConnectionLostError(lostConnectionMessage());
    return c;
}

QString lostConnectionMessage()
{
    return QStringLiteral("ORA-03114: não há conexão com o banco de dados: ela foi fechada.");
}

QString libpqError(PGconn* c, const PGresult* r)
{
    if (c && PQstatus(c) == CONNECTION_BAD)
        return lostConnectionMessage();
    const char* primary = r ? PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    return QString::fromUtf8(primary ? primary : PQerrorMessage(c)).trimmed();
}

QString postgresMessage(const QSqlError& error)
{
    // The driver gives libpq's whole report: "ERROR:  message", then DETAIL, HINT and CONTEXT lines,
    // then "(SQLSTATE)".
    QString text = error.databaseText();
    if (text.trimmed().isEmpty())
        return error.text();
    QString first = text.section(u'\n', 0, 0).trimmed();
    for (const char* prefix : {"ERROR:", "FATAL:", "PANIC:"}) {
        if (first.startsWith(QLatin1String(prefix))) {
            first = first.mid(int(qstrlen(prefix))).trimmed();
            break;
        }
    }
    static const QRegularExpression state(QStringLiteral("\\([0-9A-Z]{5}\\)$"));
    first.remove(state);
    return first.trimmed();
}

bool PostgresDialect::appliesTo(const QSqlDatabase& db) const
{
    return db.driverName() == QLatin1String("QPSQL");
}

std::vector<data::EngineStatement> PostgresDialect::translate(const QString& sql, const QStringList* textParameters,
                                                              const QSqlDatabase* db, const data::ParameterTypes* types) const
{
    return translateOracle(sql, textParameters, CentralTarget(db && db->isOpen() ? columnsOf(*db) : nullptr, types), types);
}

QVariant PostgresDialect::toEngine(const QVariant& value) const
{
    switch (value.typeId()) {
    // The limits of the embedded server's numbers (checkNumberHeld): numeric would take more, but the
    // data layer reads every number back as a binary real.
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::ULongLong:
        return boundNumber(value);
    // Dates are the desk's wall-clock, as Oracle's DATE keeps them. The driver sends a date and time in UTC,
    // and the server's columns have no time zone: handed over as that same wall-clock in UTC, it arrives as
    // written, whatever the desk's zone.
    case QMetaType::QDate:
        return value.isNull() ? QVariant(QMetaType::fromType<QDateTime>()) : QVariant(QDateTime(value.toDate(), QTime(0, 0), Qt::UTC));
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        return dt.isValid() ? QVariant(QDateTime(dt.date(), dt.time(), Qt::UTC)) : value;
    }
    case QMetaType::QString: {
        // The server's texts cannot hold a NUL character, and the driver would cut the statement there.
        const QString text = value.toString();
        if (const qsizetype at = text.indexOf(QChar(u'\0')); at >= 0)
            throw DatabaseError(QStringLiteral("O texto informado contém um caractere nulo (na posição %1), que o servidor "
                                               "central não guarda: a operação não foi feita.")
                                    .arg(at + 1));
        return text.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : value;
    }
    default:
        return value;
    }
}

QVariant PostgresDialect::fromEngine(const QVariant& value) const
{
    // The driver gives no value at all for a number no binary real holds (beyond 1e308), and a binary
    // real for any other: both are refused beyond what Oracle holds, as the embedded server refuses them.
    if (!value.isValid() || (value.typeId() == QMetaType::Double && !value.isNull() && !numberHeld(value.toDouble())))
        throw DatabaseError(numericOverflow());
    return value;
}

QString PostgresDialect::errorMessage(const QSqlError& error) const
{
    // In the embedded server's words, whatever libpq or the server said.
    return connectionLost(error) ? lostConnectionMessage() : postgresMessage(error);
}

bool PostgresDialect::connectionLost(const QSqlError& error) const
{
    // Connection exceptions (class 08) and the server shutting the session down (57P01 to 57P03); a
    // connection that died between statements has no result to carry a code, only libpq's words.
    const QString code = error.nativeErrorCode();
    if (code.startsWith(QLatin1String("08")) || code == QLatin1String("57P01") || code == QLatin1String("57P02")
        || code == QLatin1String("57P03"))
        return true;
    const QString text = error.databaseText() + u' ' + error.driverText();
    for (const char* words : {"server closed the connection", "no connection to the server", "terminating connection",
                              "connection to server", "could not send data to server", "could not receive data from server"}) {
        if (text.contains(QLatin1String(words), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

data::BlockCommands PostgresDialect::blockCommands(const QSqlDatabase& db) const
{
    PGconn* conn = connectionOf(db);
    if (conn && PQtransactionStatus(conn) == PQTRANS_IDLE)
        return {QStringLiteral("BEGIN"), {QStringLiteral("COMMIT")}, {QStringLiteral("ROLLBACK")}};
    return data::savepointBlock();
}

data::BlockCommands PostgresDialect::statementCommands(const QSqlDatabase& db) const
{
    PGconn* conn = connectionOf(db);
    return conn && PQtransactionStatus(conn) == PQTRANS_INTRANS ? data::savepointBlock() : data::BlockCommands{};
}

void PostgresDialect::afterRollback(const QSqlDatabase& db, const QSqlError& error) const
{
    const QString text = error.databaseText();
    if (!text.contains(QLatin1String("CTB_ONLINE")))
        return;
    static const QRegularExpression detail(QStringLiteral("\\nDETAIL:\\s+(\\[.*\\])\\s*(\\n|\\(|$)"));
    const QRegularExpressionMatch m = detail.match(text);
    if (!m.hasMatch())
        return;
    QSqlQuery keep(db);
    if (!keep.prepare(QStringLiteral("SELECT vorta_fis.pkg_contabil__guarda_pendencias(CAST(? AS json))")))
        return;
    keep.addBindValue(m.captured(1));
    if (!keep.exec())
        qWarning("vorta: the pending accounting inconsistencies could not be kept: %s", qPrintable(postgresMessage(keep.lastError())));
}

void PostgresDialect::prepareCursor(QSqlQuery& cursor) const
{
    // NUMBER columns are numeric on the server; the data layer reads numbers as doubles, as on Oracle.
    cursor.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
    // A statement read front to back would keep the connection busy, row by row, until it is read
    // through: no other statement (not even the BEGIN of a block) could run meanwhile. The driver takes
    // the whole result at once instead.
    cursor.setForwardOnly(false);
}

std::unique_ptr<data::EngineCursor> PostgresDialect::openForwardCursor(const QSqlDatabase& db, const data::EngineStatement& statement,
                                                                       const std::vector<QVariant>& values) const
{
    return openPostgresCursor(*this, db, statement, values);
}

QStringList PostgresDialect::columnNames(const QSqlQuery& cursor) const
{
    const QSqlRecord record = cursor.record();
    QStringList names;
    for (int c = 0; c < record.count(); ++c) {
        names << swapAsciiCase(record.fieldName(c));
    }
    return names;
}

void registerPostgresDialect()
{
    data::registerDialect(std::make_shared<PostgresDialect>());
}

} // namespace vorta::server
