// Reading a statement front to back straight from the engine: the values as the Qt driver gives them
// (a null as a null text, texts from the engine's own UTF-8) and the dialect converts them, without the
// driver's row cache and the engine's conversion of every text to UTF-16 on the way.

#include "OracleDialect.h"
#include "Session.h"
#include "platform/base/Exception.h"

#include <sqlite3.h>

#include <cstring>
#include <memory>

namespace vorta::server {
namespace {

class SqliteCursor final : public data::EngineCursor
{
public:
    SqliteCursor(const OracleDialect& dialect, sqlite3* db, const data::EngineStatement& statement,
                 const std::vector<QVariant>& values)
        : dialect_(dialect)
        , db_(db)
    {
        const QByteArray sql = statement.sql.toUtf8();
        sqlite3_stmt* prepared = nullptr;
        const int rc = sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &prepared, nullptr);
        // Owned before anything can fail: a statement left unfinalized keeps its connection from closing.
        statement_.reset(prepared);
        stmt_ = prepared;
        if (rc != SQLITE_OK)
            fail();
        if (!stmt_) // nothing but a comment
            return;
        for (int i = 0; i < int(values.size()); ++i)
            bind(i + 1, values[size_t(i)]);
        columns_ = sqlite3_column_count(stmt_);
        texts_.resize(size_t(columns_));
        pending_ = step(); // runs it, as the driver does, so that it fails here rather than on the first read
    }


    int columnCount() const override { return columns_; }

    QStringList columnNames() const override
    {
        QStringList names;
        for (int c = 0; c < columns_; ++c)
            names << QString::fromUtf8(sqlite3_column_name(stmt_, c));
        return names;
    }

    std::vector<int> declaredTypes() const override { return declaredTypesOf(stmt_); }

    bool next() override
    {
        if (pending_) {
            pending_ = false;
            onRow_ = true;
            return true;
        }
        onRow_ = onRow_ && step();
        return onRow_;
    }

    QVariant value(int column) const override
    {
        if (!onRow_ || column < 0 || column >= columns_)
            return {};
        switch (sqlite3_column_type(stmt_, column)) {
        case SQLITE_INTEGER:
            return QVariant(qlonglong(sqlite3_column_int64(stmt_, column)));
        case SQLITE_FLOAT:
            return QVariant(sqlite3_column_double(stmt_, column));
        case SQLITE_BLOB: {
            const void* p = sqlite3_column_blob(stmt_, column);
            return QVariant(QByteArray(static_cast<const char*>(p), sqlite3_column_bytes(stmt_, column)));
        }
        case SQLITE_NULL:
            return QVariant(QMetaType::fromType<QString>());
        default:
            break;
        }
        // A column often holds the same text row after row: it is converted once.
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
        const int size = sqlite3_column_bytes(stmt_, column);
        auto& [bytes, text] = texts_[size_t(column)];
        if (bytes.size() != size || std::memcmp(bytes.constData(), p, size_t(size)) != 0) {
            bytes = QByteArray(p, size);
            text = dialect_.fromEngine(QVariant(QString::fromUtf8(bytes)));
        }
        return text;
    }

private:
    [[noreturn]] void fail() const { throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(db_))); }

    bool step()
    {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            fail();
        return false;
    }

    // As the Qt driver binds the values toEngine leaves.
    void bind(int index, const QVariant& v)
    {
        int rc = SQLITE_OK;
        if (!v.isValid() || v.isNull()) {
            rc = sqlite3_bind_null(stmt_, index);
        } else {
            switch (v.typeId()) {
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::Bool:
                rc = sqlite3_bind_int64(stmt_, index, v.toLongLong());
                break;
            case QMetaType::ULongLong:
            case QMetaType::Double:
                rc = sqlite3_bind_double(stmt_, index, v.toDouble());
                break;
            case QMetaType::QByteArray: {
                const QByteArray b = v.toByteArray();
                rc = sqlite3_bind_blob(stmt_, index, b.constData(), int(b.size()), SQLITE_TRANSIENT);
                break;
            }
            default: {
                const QString text = v.toString();
                rc = sqlite3_bind_text16(stmt_, index, text.utf16(), int(text.size() * 2), SQLITE_TRANSIENT);
                break;
            }
            }
        }
        if (rc != SQLITE_OK)
            fail();
    }

    struct Finalize
    {
        void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
    };

    const OracleDialect& dialect_;
    sqlite3* db_;
    std::unique_ptr<sqlite3_stmt, Finalize> statement_;
    sqlite3_stmt* stmt_ = nullptr;
    int columns_ = 0;
    bool pending_ = false; // the first row was read when it ran
    bool onRow_ = false;
    mutable std::vector<std::pair<QByteArray, QVariant>> texts_;
};

} // namespace

std::unique_ptr<data::EngineCursor> OracleDialect::openForwardCursor(const QSqlDatabase& db, const data::EngineStatement& statement,
                                                                     const std::vector<QVariant>& values) const
{
    sqlite3* handle = sqliteHandle(db);
    if (!handle)
        return nullptr;
    return std::make_unique<SqliteCursor>(*this, handle, statement, values);
}

} // namespace vorta::server
