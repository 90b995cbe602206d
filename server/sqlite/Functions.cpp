// Scalar functions that give the engine Oracle's behaviour: SYSDATE, USER, concatenation that ignores
// nulls, TO_CHAR / TO_NUMBER / TO_DATE under the session's NLS settings, Unicode UPPER / LOWER and a
// case-sensitive LIKE (the engine's own, switched to case-sensitive when the server is installed).

#include "FunctionSupport.h"
#include "OracleFormat.h"
#include "Routines.h"
#include "Session.h"
#include "common/OracleTranslator.h"
#include "platform/base/Exception.h"

#include <sqlite3.h>

#include <cmath>
#include <limits>
#include <optional>

namespace vorta::server {
namespace {

using namespace detail;

void sysdate(sqlite3_context* ctx, int, sqlite3_value**)
{
    resultText(ctx, dateToEngine(sessionOf(ctx)->now()));
}

void user(sqlite3_context* ctx, int, sqlite3_value**)
{
    resultText(ctx, sessionOf(ctx)->user);
}

void concat(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    guarded(ctx, [&] {
        QString out;
        for (int i = 0; i < argc; ++i) {
            if (argIsNull(argv[i]))
                continue;
            if (argIsNumber(argv[i]))
                out += numberToText(sqlite3_value_double(argv[i]), nlsOf(ctx));
            else
                out += argText(argv[i]);
        }
        resultText(ctx, out);
    });
}

void nlsNumber(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    guarded(ctx, [&] {
        if (argIsNull(argv[0]) || argIsNumber(argv[0]))
            sqlite3_result_value(ctx, argv[0]);
        else
            resultNumber(ctx, textToNumber(argText(argv[0]), nlsOf(ctx)));
    });
}

// a / b as Oracle divides: exactly, a whole quotient of two integers staying an integer (so it keeps
// every digit and reads back as 2, not 2.0), and a zero divisor an error.
void divide(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    guarded(ctx, [&] {
        if (argIsNull(argv[0]) || argIsNull(argv[1])) {
            sqlite3_result_null(ctx);
            return;
        }
        if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER && sqlite3_value_type(argv[1]) == SQLITE_INTEGER) {
            const sqlite3_int64 a = sqlite3_value_int64(argv[0]);
            const sqlite3_int64 b = sqlite3_value_int64(argv[1]);
            if (b == 0)
                throw DatabaseError(QStringLiteral("ORA-01476: divisor is equal to zero"));
            if (!(b == -1 && a == std::numeric_limits<sqlite3_int64>::min()) && a % b == 0) {
                sqlite3_result_int64(ctx, a / b);
                return;
            }
        }
        const double a = argNumber(ctx, argv[0]);
        const double b = argNumber(ctx, argv[1]);
        if (b == 0)
            throw DatabaseError(QStringLiteral("ORA-01476: divisor is equal to zero"));
        if (!numberHeld(a / b))
            throw DatabaseError(numericOverflow());
        resultNumber(ctx, a / b);
    });
}

void nlsDate(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    guarded(ctx, [&] {
        if (argIsNull(argv[0])) {
            sqlite3_result_null(ctx);
            return;
        }
        if (argIsNumber(argv[0]))
            throw DatabaseError(QStringLiteral("ORA-00932: inconsistent datatypes: expected DATE got NUMBER"));
        const QString text = argText(argv[0]);
        if (dateFromEngine(text).isValid())
            resultText(ctx, dateToEngine(dateFromEngine(text)));
        else
            resultText(ctx, dateToEngine(textToDate(text, {}, nlsOf(ctx))));
    });
}

// A date as the engine stores it ('yyyy-mm-dd hh:mm:ss', or 'yyyy-mm-dd'), in seconds from the start of
// the Julian day count: Oracle's DATE has no time zone, so a day is always 86 400 seconds.
std::optional<qint64> engineSeconds(QStringView text)
{
    if (text.size() != 19 && text.size() != 10)
        return std::nullopt;
    auto number = [&](qsizetype from, qsizetype count) {
        int n = 0;
        for (qsizetype i = from; i < from + count; ++i) {
            if (text[i] < u'0' || text[i] > u'9')
                return -1;
            n = n * 10 + (text[i].unicode() - u'0');
        }
        return n;
    };
    const QDate date(number(0, 4), number(5, 2), number(8, 2));
    if (text[4] != u'-' || text[7] != u'-' || !date.isValid() || date.year() < 1)
        return std::nullopt;
    qint64 seconds = date.toJulianDay() * 86400;
    if (text.size() == 19) {
        const int h = number(11, 2), m = number(14, 2), sec = number(17, 2);
        if (text[10] != u' ' || text[13] != u':' || text[16] != u':' || !QTime::isValid(h, m, sec))
            return std::nullopt;
        seconds += h * 3600 + m * 60 + sec;
    }
    return seconds;
}

qint64 dateArgument(sqlite3_value* v)
{
    if (argIsNumber(v))
        throw DatabaseError(QStringLiteral("ORA-00932: inconsistent datatypes: expected DATE got NUMBER"));
    const std::optional<qint64> seconds = engineSeconds(argText(v));
    if (!seconds)
        throw DatabaseError(QStringLiteral("ORA-00932: inconsistent datatypes: expected DATE got CHAR"));
    return *seconds;
}

void resultDate(sqlite3_context* ctx, qint64 seconds)
{
    const QDate date = QDate::fromJulianDay(seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400);
    const qint64 ofDay = seconds - date.toJulianDay() * 86400;
    if (!date.isValid() || date.year() < 1 || date.year() > 9999)
        throw DatabaseError(QStringLiteral("ORA-01841: (full) year must be between -4713 and +9999, and not be 0"));
    resultText(ctx, dateToEngine(QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(ofDay * 1000)), Qt::UTC)));
}

// The date that many days later, a fraction of a day to the nearest second.
void addDays(sqlite3_context* ctx, sqlite3_value* date, double days)
{
    if (!(std::fabs(days) < 4e6)) // more than the ten thousand years a date spans
        throw DatabaseError(QStringLiteral("ORA-01841: (full) year must be between -4713 and +9999, and not be 0"));
    resultDate(ctx, dateArgument(date) + std::llround(days * 86400));
}

// date + days, as Oracle adds a number to a DATE.
void dateAdd(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    guarded(ctx, [&] {
        if (argIsNull(argv[0]) || argIsNull(argv[1]))
            sqlite3_result_null(ctx);
        else
            addDays(ctx, argv[0], argNumber(ctx, argv[1]));
    });
}

// date - days, or date - date: the number of days between them (a fraction for the hours between).
void dateSubtract(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    guarded(ctx, [&] {
        if (argIsNull(argv[0]) || argIsNull(argv[1])) {
            sqlite3_result_null(ctx);
            return;
        }
        const std::optional<qint64> other = sqlite3_value_type(argv[1]) == SQLITE_TEXT ? engineSeconds(argText(argv[1])) : std::nullopt;
        if (other) {
            const qint64 seconds = dateArgument(argv[0]) - *other;
            if (seconds % 86400 == 0)
                sqlite3_result_int64(ctx, seconds / 86400);
            else
                sqlite3_result_double(ctx, double(seconds) / 86400);
            return;
        }
        addDays(ctx, argv[0], -argNumber(ctx, argv[1]));
    });
}

void toChar(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    guarded(ctx, [&] {
        if (argIsNull(argv[0])) {
            sqlite3_result_null(ctx);
            return;
        }
        const QString format = argc > 1 ? argText(argv[1]) : QString();
        const Nls nls = nlsOf(ctx);
        if (argIsNumber(argv[0])) {
            const double v = sqlite3_value_double(argv[0]);
            resultText(ctx, format.isEmpty() ? numberToText(v, nls) : formatNumber(v, format, nls));
            return;
        }
        const QString text = argText(argv[0]);
        const QDateTime dt = dateFromEngine(text);
        if (dt.isValid())
            resultText(ctx, formatDate(dt, format, nls));
        else if (format.isEmpty())
            resultText(ctx, text);
        else
            resultText(ctx, formatNumber(textToNumber(text, nls), format, nls));
    });
}

void toNumber(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    guarded(ctx, [&] {
        if (argIsNull(argv[0]) || argIsNumber(argv[0]))
            sqlite3_result_value(ctx, argv[0]);
        else
            resultNumber(ctx, textToNumber(argText(argv[0]), nlsOf(ctx)));
    });
}

void toDate(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    guarded(ctx, [&] {
        if (argIsNull(argv[0])) {
            sqlite3_result_null(ctx);
            return;
        }
        const QString text = argText(argv[0]);
        if (argc == 1 && dateFromEngine(text).isValid()) {
            resultText(ctx, dateToEngine(dateFromEngine(text)));
            return;
        }
        resultText(ctx, dateToEngine(textToDate(text, argc > 1 ? argText(argv[1]) : QString(), nlsOf(ctx))));
    });
}

// COMPARABLE(column, text), for a column whose declared type the dialect cannot find (beside a known
// column it converts the text alone, with NLS_NUMBER or NLS_DATE): the text as it compares beside the
// column's value, as Oracle converts it: a number beside a number, a date beside a date (under the
// session's NLS settings, failing with ORA-01722 or the date errors when it cannot be), text beside
// anything else. The conversion of a text that stays the same for the whole statement is kept for the
// next rows.
struct Converted
{
    std::optional<double> number;
    QString date;
};

void comparable(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    guarded(ctx, [&] {
        sqlite3_value* column = argv[0];
        sqlite3_value* value = argv[1];
        const int columnType = sqlite3_value_type(column);
        const bool isDate = columnType == SQLITE_TEXT && sqlite3_value_bytes(column) == 19
                            && dateFromEngine(argText(column)).isValid();
        if (sqlite3_value_type(value) != SQLITE_TEXT || !(argIsNumber(column) || isDate)) {
            sqlite3_result_value(ctx, value);
            return;
        }
        auto* known = static_cast<Converted*>(sqlite3_get_auxdata(ctx, 1));
        if (!known) {
            known = new Converted;
            sqlite3_set_auxdata(ctx, 1, known, [](void* p) { delete static_cast<Converted*>(p); });
            known = static_cast<Converted*>(sqlite3_get_auxdata(ctx, 1)); // null when the text changes per row
        }
        Converted local;
        Converted& c = known ? *known : local;
        if (isDate) {
            if (c.date.isEmpty()) {
                const QString text = argText(value);
                const QDateTime engine = dateFromEngine(text);
                c.date = dateToEngine(engine.isValid() ? engine : textToDate(text, {}, nlsOf(ctx)));
            }
            resultText(ctx, c.date);
            return;
        }
        if (!c.number)
            c.number = textToNumber(argText(value), nlsOf(ctx));
        resultNumber(ctx, *c.number);
    });
}

void upper(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (argIsNull(argv[0]))
        sqlite3_result_null(ctx);
    else
        resultText(ctx, argText(argv[0]).toUpper());
}

void lower(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (argIsNull(argv[0]))
        sqlite3_result_null(ctx);
    else
        resultText(ctx, argText(argv[0]).toLower());
}

} // namespace

void registerFunctions(sqlite3* db, Session* s)
{
    addFunction(db, fn::Sysdate, 0, s, sysdate);
    addFunction(db, fn::User, 0, s, user);
    addFunction(db, fn::Concat, -1, s, concat);
    addFunction(db, fn::NlsNumber, 1, s, nlsNumber);
    addFunction(db, fn::NlsDate, 1, s, nlsDate);
    addFunction(db, fn::Divide, 2, s, divide);
    addFunction(db, "TO_CHAR", 1, s, toChar);
    addFunction(db, "TO_CHAR", 2, s, toChar);
    addFunction(db, "TO_NUMBER", 1, s, toNumber);
    addFunction(db, "TO_DATE", 1, s, toDate);
    addFunction(db, "TO_DATE", 2, s, toDate);
    addFunction(db, fn::Comparable, 2, s, comparable);
    addFunction(db, fn::DateAdd, 2, s, dateAdd, true);
    addFunction(db, fn::DateSubtract, 2, s, dateSubtract, true);
    addFunction(db, fn::Upper, 1, s, upper, true);
    addFunction(db, fn::Lower, 1, s, lower, true);
}

} // namespace vorta::server
