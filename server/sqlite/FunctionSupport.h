#pragma once

// Shared plumbing of the engine functions that implement the server's routines.

#include "OracleFormat.h"
#include "Session.h"
#include "platform/base/Exception.h"
#include "platform/base/VectorState.h"

#include <sqlite3.h>

#include <cmath>

namespace vorta::server::fn {
inline constexpr const char* DateAdd = "VORTA__DATE_ADD";
inline constexpr const char* DateSubtract = "VORTA__DATE_SUB";
} // namespace vorta::server::fn

namespace vorta::server::detail {

inline Session* sessionOf(sqlite3_context* ctx)
{
    return static_cast<Session*>(sqlite3_user_data(ctx));
}

inline QString argText(sqlite3_value* v)
{
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
    return p ? QString::fromUtf8(p, sqlite3_value_bytes(v)) : QString();
}

inline bool argIsNull(sqlite3_value* v)
{
    return sqlite3_value_type(v) == SQLITE_NULL;
}

inline bool argIsNumber(sqlite3_value* v)
{
    const int t = sqlite3_value_type(v);
    return t == SQLITE_INTEGER || t == SQLITE_FLOAT;
}

inline Nls nlsOf(sqlite3_context* ctx)
{
    return Nls::of(sessionOf(ctx)->brazilianNls);
}

// A number argument; text is converted with the session's NLS settings, as Oracle does.
inline double argNumber(sqlite3_context* ctx, sqlite3_value* v)
{
    if (argIsNumber(v))
        return sqlite3_value_double(v);
    return textToNumber(argText(v), nlsOf(ctx));
}

// Oracle has no empty string: an empty result is null.
inline void resultText(sqlite3_context* ctx, const QString& text)
{
    if (text.isEmpty()) {
        sqlite3_result_null(ctx);
        return;
    }
    const QByteArray utf8 = text.toUtf8();
    sqlite3_result_text(ctx, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

inline void resultNumber(sqlite3_context* ctx, double v)
{
    if (v == std::trunc(v) && std::fabs(v) < 9e15)
        sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(v));
    else
        sqlite3_result_double(ctx, v);
}

// Runs a function body; an exception becomes the statement's error with the exception's text.
template<typename F>
void guarded(sqlite3_context* ctx, F&& body)
{
    try {
        body();
    } catch (const Exception& e) {
        const QByteArray utf8 = e.message().toUtf8();
        sqlite3_result_error(ctx, utf8.constData(), int(utf8.size()));
    } catch (const std::exception& e) {
        sqlite3_result_error(ctx, e.what(), -1);
    }
    // The engine goes on with its statement: back to it without the vector state the body may have left.
    base::clearUpperVectorState();
}

using FunctionBody = void (*)(sqlite3_context*, int, sqlite3_value**);

inline void addFunction(sqlite3* db, const char* name, int args, Session* s, FunctionBody f, bool deterministic = false)
{
    const int flags = SQLITE_UTF8 | (deterministic ? SQLITE_DETERMINISTIC : 0);
    if (sqlite3_create_function_v2(db, name, args, flags, s, f, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(db)));
    s->functions.emplace_back(QByteArray(name), args);
}

} // namespace vorta::server::detail
