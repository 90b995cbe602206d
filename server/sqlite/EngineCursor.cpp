// Reading a statement front to back straight from the engine: the values as the Qt driver gives them
// (a null as a null text, texts from the engine's own UTF-8) and the dialect converts them, without the
// driver's row cache and the engine's conversion of every text to UTF-16 on the way.

#include "OracleDialect.h"
#include "Session.h"
#include "common/OracleTranslator.h"
#include "platform/base/Exception.h"

#include <QSqlError>
#include <QSqlDriver>
#include <QSqlResult>

#include <sqlite3.h>

#include <cstring>

namespace vorta::server {
namespace {

QString messageOf(const QSqlError& e)
{
    QString text = e.databaseText();
    if (text.isEmpty())
        text = e.driverText();
    return text.isEmpty() ? e.text() : text;
}

// The statement is the driver's own, prepared by it and stepped here: the driver finalizes it before it
// closes the connection (a statement it does not know of would keep the connection from closing), and
// its preparation refuses what the driver's would. It is looked up on every use for that reason.
class SqliteCursor final : public data::EngineCursor
{
public:
    SqliteCursor(const OracleDialect& dialect, const QSqlDatabase& db, const data::EngineStatement& statement,
                 const std::vector<QVariant>& values)
        : dialect_(dialect)
        , query_(db)
    {
        query_.setForwardOnly(true);
        if (!query_.prepare(statement.sql))
            throw DatabaseError(messageOf(query_.lastError()));
        result_ = query_.result();
        driver_ = query_.driver();
        if (qstrcmp(result_->handle().typeName(), "sqlite3_stmt*") != 0)
            throw DatabaseError(QStringLiteral("The connection is not the embedded engine's"));
        sqlite3_stmt* stmt = live();
        if (!stmt) // nothing but a comment
            return;
        // As the driver checks before it runs a statement.
        if (sqlite3_bind_parameter_count(stmt) != int(values.size()))
            throw DatabaseError(QStringLiteral("Parameter count mismatch"));
        for (int i = 0; i < int(values.size()); ++i)
            bind(stmt, i + 1, values[size_t(i)]);
        columns_ = sqlite3_column_count(stmt);
        texts_.resize(size_t(columns_));
        pending_ = step(stmt); // runs it, as the driver does, so that it fails here rather than on the first read
    }

    int columnCount() const override { return columns_; }

    QStringList columnNames() const override
    {
        QStringList names;
        sqlite3_stmt* stmt = live();
        for (int c = 0; stmt && c < columns_; ++c)
            names << QString::fromUtf8(sqlite3_column_name(stmt, c));
        return names;
    }

    std::vector<int> declaredTypes() const override
    {
        sqlite3_stmt* stmt = live();
        return stmt ? declaredTypesOf(stmt) : std::vector<int>();
    }

    bool next() override
    {
        // A failed statement stays failed: stepping it again would run it again from its first row.
        if (!failure_.isEmpty())
            throw DatabaseError(failure_);
        if (pending_) {
            pending_ = false;
            onRow_ = true;
            rowStatement_ = live();
            if (!rowStatement_) { // the driver finalized it: the connection was closed
                onRow_ = false;
                failure_ = QStringLiteral("No query");
                throw DatabaseError(failure_);
            }
            return true;
        }
        if (!onRow_)
            return false;
        onRow_ = false;
        sqlite3_stmt* stmt = live();
        if (!stmt) { // the driver finalized it: the connection was closed
            failure_ = QStringLiteral("No query");
            throw DatabaseError(failure_);
        }
        onRow_ = step(stmt);
        rowStatement_ = onRow_ ? stmt : nullptr;
        return onRow_;
    }

    QVariant value(int column) const override
    {
        // The statement of the row next() moved to; the driver finalizes it only when its connection
        // closes, which a reader of one row cannot miss more cheaply than by asking the driver.
        sqlite3_stmt* stmt = onRow_ && driver_->isOpen() ? rowStatement_ : nullptr;
        if (!stmt || column < 0 || column >= columns_)
            return {};
        switch (sqlite3_column_type(stmt, column)) {
        case SQLITE_INTEGER:
            return QVariant(qlonglong(sqlite3_column_int64(stmt, column)));
        case SQLITE_FLOAT: {
            const double v = sqlite3_column_double(stmt, column);
            if (!numberHeld(v)) // as OracleDialect::fromEngine refuses it
                throw DatabaseError(numericOverflow());
            return QVariant(v);
        }
        case SQLITE_BLOB: {
            const void* p = sqlite3_column_blob(stmt, column);
            return QVariant(QByteArray(static_cast<const char*>(p), sqlite3_column_bytes(stmt, column)));
        }
        case SQLITE_NULL:
            return QVariant(QMetaType::fromType<QString>());
        default:
            break;
        }
        // A column often holds the same text row after row: it is converted once.
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
        const int size = sqlite3_column_bytes(stmt, column);
        auto& [bytes, text] = texts_[size_t(column)];
        if (!text.isValid() || bytes.size() != size || (size > 0 && std::memcmp(bytes.constData(), p, size_t(size)) != 0)) {
            bytes = QByteArray(p, size);
            text = dialect_.fromEngine(QVariant(QString::fromUtf8(bytes)));
        }
        return text;
    }

private:
    // Null once the driver finalized it.
    sqlite3_stmt* live() const
    {
        const QVariant handle = result_->handle();
        return *static_cast<sqlite3_stmt* const*>(handle.constData());
    }

    bool step(sqlite3_stmt* stmt)
    {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE) {
            failure_ = QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(stmt)));
            throw DatabaseError(failure_);
        }
        return false;
    }

    // As the Qt driver binds the values toEngine leaves.
    static void bind(sqlite3_stmt* stmt, int index, const QVariant& v)
    {
        int rc = SQLITE_OK;
        if (!v.isValid() || v.isNull()) {
            rc = sqlite3_bind_null(stmt, index);
        } else {
            switch (v.typeId()) {
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::Bool:
                rc = sqlite3_bind_int64(stmt, index, v.toLongLong());
                break;
            case QMetaType::ULongLong:
            case QMetaType::Double:
                rc = sqlite3_bind_double(stmt, index, v.toDouble());
                break;
            case QMetaType::QByteArray: {
                const QByteArray b = v.toByteArray();
                rc = sqlite3_bind_blob(stmt, index, b.constData(), int(b.size()), SQLITE_TRANSIENT);
                break;
            }
            default: {
                const QString text = v.toString();
                rc = sqlite3_bind_text16(stmt, index, text.utf16(), int(text.size() * 2), SQLITE_TRANSIENT);
                break;
            }
            }
        }
        if (rc != SQLITE_OK)
            throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(stmt))));
    }

    const OracleDialect& dialect_;
    QSqlQuery query_;
    const QSqlResult* result_ = nullptr;
    const QSqlDriver* driver_ = nullptr;
    sqlite3_stmt* rowStatement_ = nullptr; // the statement on the current row
    int columns_ = 0;
    bool pending_ = false; // the first row was read when it ran
    bool onRow_ = false;
    QString failure_; // what the statement failed with, said again on every later move
    mutable std::vector<std::pair<QByteArray, QVariant>> texts_;
};

} // namespace

std::unique_ptr<data::EngineCursor> OracleDialect::openForwardCursor(const QSqlDatabase& db, const data::EngineStatement& statement,
                                                                     const std::vector<QVariant>& values) const
{
    if (!sqliteHandle(db))
        return nullptr;
    return std::make_unique<SqliteCursor>(*this, db, statement, values);
}

} // namespace vorta::server
