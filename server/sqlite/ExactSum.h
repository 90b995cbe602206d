#pragma once

// Sums of NUMBER values as Oracle adds them: exactly. The engine stores a decimal such as 0.1 as the
// nearest binary fraction, so adding 0.1, 0.2 and -0.3 in binary leaves 5.55e-17 where Oracle has 0, and a
// guard like decode(sum, 0, ...) misses it. Each value that stands for a decimal of up to nine places
// (every value of a NUMBER(p, s) column with s <= 9 below 10^18, and every integer) is added as a whole
// number of billionths; any other value goes into a compensated binary sum beside it, which is dropped
// again once the last such value has been taken away.

#include <cmath>
#include <cstdint>
#include <optional>
#include <type_traits>

namespace vorta::server {

__extension__ using Int128 = __int128;

// A trivial type, so that the engine's zeroed aggregate memory is an empty sum: value-initialize it
// (`ExactSum s{};`).
class ExactSum
{
public:
    void add(double v) { addSigned(v, 1); }
    void remove(double v) { addSigned(v, -1); }
    void add(std::int64_t v) { scaled_ += Int128(v) * Scale; }
    void remove(std::int64_t v) { scaled_ -= Int128(v) * Scale; }

    double value() const;
    // The sum as an integer, when it is one (and fits).
    std::optional<std::int64_t> whole() const;

private:
    static constexpr std::int64_t Scale = 1'000'000'000;
    static constexpr double FastLimit = 2e6; // below it, v * 10^9 rounds to the decimal's billionths

    void addSigned(double v, int sign)
    {
        if (std::fabs(v) < FastLimit) {
            // The billionths nearest to v stand for v exactly when they convert back to it.
            const auto n = static_cast<std::int64_t>(std::nearbyint(v * 1e9));
            if (static_cast<double>(n) / 1e9 == v) {
                scaled_ += sign * n;
                return;
            }
            addInexact(v, sign);
            return;
        }
        addLarge(v, sign);
    }
    void addLarge(double v, int sign);
    void addInexact(double v, int sign);

    Int128 scaled_;        // the decimal values, in billionths
    double rest_;          // the other values, Neumaier's sum and its compensation
    double compensation_;
    std::int64_t inexact_; // how many values the binary sum holds
};

static_assert(std::is_trivial_v<ExactSum>);

} // namespace vorta::server
