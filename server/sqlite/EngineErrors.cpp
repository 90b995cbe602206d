// The engine's own error texts, said as the product's Oracle database says them, with its code, so that
// the error catalogue words them for the user as it words every other.

#include "OracleDialect.h"
#include "Session.h"

#include <QSqlError>

#include <sqlite3.h>

namespace vorta::server {
namespace {

// Gives what follows the marker, trimmed, or a null string when the marker is absent, which is
// what the caller tests. "UNIQUE constraint failed: T.ID" gives "T.ID".
QString constraintOf(const QString& text, QLatin1StringView failed)
{
    const qsizetype at = text.indexOf(failed);
    return at < 0 ? QString() : text.mid(at + failed.size()).trimmed();
}

} // namespace

QString OracleDialect::errorMessage(const QSqlError& error) const
{
    const QString text = SqlDialect::errorMessage(error);
    bool numeric = false;
    // A native code that is not a number leaves primary at -1, which equals no SQLite code, so the
    // texts alone decide. An extended code is cut to its low byte: SQLITE_BUSY_RECOVERY, 261,
    // gives 5, SQLITE_BUSY.
    const int code = error.nativeErrorCode().toInt(&numeric);
    const int primary = numeric ? code & 0xff : -1;
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED || text.contains(QLatin1String("database is locked")))
        return QStringLiteral("ORA-30006: recurso ocupado; a espera de %1 s terminou sem que outra sessão liberasse o "
                              "banco de dados (%2)")
            .arg(BusyTimeoutMs / 1000)
            .arg(text);
    // The texts are tested as well because an error may arrive without a usable code; "is
    // prohibited" is how SQLite words a refused column read.
    if (primary == SQLITE_AUTH || text.contains(QLatin1String("not authorized")) || text.contains(QLatin1String("is prohibited")))
        return QStringLiteral("ORA-01031: insufficient privileges (%1)").arg(text);
    if (primary == SQLITE_FULL || text.contains(QLatin1String("database or disk is full")))
        return QStringLiteral("ORA-01653: não há espaço no disco do banco de dados para gravar (%1)").arg(text);
    static const struct
    {
        QLatin1StringView failed;
        const char* oracle;
    } constraints[] = {
        {QLatin1StringView("UNIQUE constraint failed:"), "ORA-00001: unique constraint (%1) violated"},
        {QLatin1StringView("NOT NULL constraint failed:"), "ORA-01400: cannot insert NULL into (%1)"},
        {QLatin1StringView("CHECK constraint failed:"), "ORA-02290: check constraint (%1) violated"},
    };
    // Matched by text, since the name Oracle's message needs stands only there. A text with none
    // of these markers is returned unchanged below.
    for (const auto& c : constraints) {
        const QString name = constraintOf(text, c.failed);
        if (!name.isNull())
            return QString::fromLatin1(c.oracle).arg(name);
    }
    return text;
}

} // namespace vorta::server
