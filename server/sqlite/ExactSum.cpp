// Exact sums, and SUM as Oracle computes it (VORTA__SUM, also as a window function).

#include "ExactSum.h"

#include "FunctionSupport.h"
#include "Routines.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace vorta::server {

void ExactSum::addLarge(double v, int sign)
{
    constexpr double Limit = 1e18; // leaves room in the 128 bits for 2^36 values of that size
    if (!std::isfinite(v) || std::fabs(v) >= Limit) {
        addInexact(v, sign);
        return;
    }
    if (v == std::trunc(v)) {
        scaled_ += sign * Int128(static_cast<std::int64_t>(v)) * Scale;
        return;
    }
    // The shortest decimal that reads back as v: its digits and exponent.
    char text[40];
    const auto written = std::to_chars(text, text + sizeof text, v, std::chars_format::scientific);
    const char* const end = written.ptr;
    const char* const e = static_cast<const char*>(std::memchr(text, 'e', size_t(end - text)));
    if (written.ec != std::errc() || !e) {
        addInexact(v, sign);
        return;
    }
    std::int64_t digits = 0;
    int count = 0;
    for (const char* c = text; c < e; ++c) {
        if (*c >= '0' && *c <= '9') {
            digits = digits * 10 + (*c - '0');
            ++count;
        }
    }
    // The exponent ends where the written text ends (the buffer holds no terminating NUL).
    const char* exponentAt = e + 1;
    if (exponentAt < end && *exponentAt == '+')
        ++exponentAt;
    int exponent = 0;
    if (std::from_chars(exponentAt, end, exponent).ec != std::errc()) {
        addInexact(v, sign);
        return;
    }
    const int shift = exponent - (count - 1) + 9; // billionths = digits * 10^shift
    if (shift < 0) {
        addInexact(v, sign);
        return;
    }
    Int128 n = digits;
    for (int i = 0; i < shift; ++i)
        n *= 10;
    scaled_ += (v < 0 ? -sign : sign) * n;
}

void ExactSum::addInexact(double v, int sign)
{
    const double x = sign * v;
    const double t = rest_ + x;
    if (std::fabs(rest_) >= std::fabs(x))
        compensation_ += (rest_ - t) + x;
    else
        compensation_ += (x - t) + rest_;
    rest_ = t;
    inexact_ += sign;
    if (inexact_ == 0) {
        rest_ = 0;
        compensation_ = 0;
    }
}

double ExactSum::value() const
{
    double exact = 0;
    constexpr Int128 Exact = Int128(1) << 53;
    if (scaled_ > -Exact && scaled_ < Exact) {
        exact = static_cast<double>(scaled_) / 1e9; // both exact: the quotient is the nearest double
    } else {
        // The decimal written out, read back to the nearest double.
        char text[64];
        char* p = text + sizeof text;
        Int128 n = scaled_ < 0 ? -scaled_ : scaled_;
        int place = 0;
        do {
            *--p = char('0' + int(n % 10));
            n /= 10;
            if (++place == 9)
                *--p = '.';
        } while (n != 0 || place < 10);
        if (scaled_ < 0)
            *--p = '-';
        std::from_chars(p, text + sizeof text, exact);
    }
    return inexact_ == 0 ? exact : exact + (rest_ + compensation_);
}

std::optional<std::int64_t> ExactSum::whole() const
{
    if (inexact_ != 0 || scaled_ % Scale != 0)
        return std::nullopt;
    const Int128 n = scaled_ / Scale;
    if (n < std::numeric_limits<std::int64_t>::min() || n > std::numeric_limits<std::int64_t>::max())
        return std::nullopt;
    return static_cast<std::int64_t>(n);
}

namespace {

using namespace detail;

// SUM over the rows of a group or a window frame: null when no value is; an integer when every value is
// one (as the engine's own SUM gives), a real number otherwise.
struct SumState
{
    ExactSum sum;
    std::int64_t values;
    std::int64_t reals;
};
static_assert(std::is_trivial_v<SumState>);

// The engine's aggregate memory, zeroed on first use, is aligned for 8 bytes only; the 128-bit sum needs 16.
SumState* stateOf(sqlite3_context* ctx, bool create)
{
    void* raw = sqlite3_aggregate_context(ctx, create ? int(sizeof(SumState) + alignof(SumState)) : 0);
    if (!raw)
        return nullptr;
    const auto at = (reinterpret_cast<std::uintptr_t>(raw) + alignof(SumState) - 1) & ~std::uintptr_t(alignof(SumState) - 1);
    return reinterpret_cast<SumState*>(at);
}

void sumStep(sqlite3_context* ctx, sqlite3_value* v, int sign)
{
    guarded(ctx, [&] {
        const int type = sqlite3_value_type(v);
        if (type == SQLITE_NULL)
            return;
        SumState* s = stateOf(ctx, true);
        if (!s) {
            sqlite3_result_error_nomem(ctx);
            return;
        }
        if (type == SQLITE_INTEGER) {
            const std::int64_t i = sqlite3_value_int64(v);
            sign > 0 ? s->sum.add(i) : s->sum.remove(i);
        } else {
            const double d = argNumber(ctx, v); // text as Oracle converts it, under the session's NLS settings
            sign > 0 ? s->sum.add(d) : s->sum.remove(d);
            s->reals += sign;
        }
        s->values += sign;
    });
}

void sumResult(sqlite3_context* ctx)
{
    const SumState* s = stateOf(ctx, false);
    if (!s || s->values == 0) {
        sqlite3_result_null(ctx);
        return;
    }
    if (s->reals == 0) {
        if (const auto whole = s->sum.whole()) {
            sqlite3_result_int64(ctx, *whole);
            return;
        }
    }
    sqlite3_result_double(ctx, s->sum.value());
}

} // namespace

void registerAggregates(sqlite3* db, Session* s)
{
    const int rc = sqlite3_create_window_function(
        db, fn::Sum, 1, SQLITE_UTF8, s, [](sqlite3_context* ctx, int, sqlite3_value** argv) { sumStep(ctx, argv[0], 1); },
        sumResult, sumResult, [](sqlite3_context* ctx, int, sqlite3_value** argv) { sumStep(ctx, argv[0], -1); }, nullptr);
    if (rc != SQLITE_OK)
        throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(db)));
    s->functions.emplace_back(QByteArray(fn::Sum), 1);
}

} // namespace vorta::server
