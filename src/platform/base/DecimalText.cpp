/*
 * Turns binary floating-point numbers into decimal text by working on digit characters instead of
 * arithmetic. std::to_chars supplies the shortest digits, which are rounded in place, first to a
 * significant length and then to the wanted places, and the formatter lays them out with the
 * separators of the current QLocale. Each rounding strips trailing zeros again, so a number that
 * rounds to zero ends up without digits.
 */
#include "DecimalText.h"

#include <QLocale>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <mutex>

namespace vorta {
namespace {

// Reads to_chars' shortest scientific form, "-d.ddde±xx".
template <typename Number>
DecimalDigits fromScientific(Number value)
{
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific);
    DecimalDigits d;
    const char* p = text;
    if (p < result.ptr && *p == '-') {
        d.negative = true;
        ++p;
    }
    int written = 0;
    for (; p < result.ptr && *p != 'e'; ++p)
        if (*p != '.' && written < DecimalDigits::Capacity)
            d.digits[written++] = *p;
    int exponent = 0;
    if (p < result.ptr) {
        ++p;
        const bool negativeExponent = p < result.ptr && *p == '-';
        if (p < result.ptr && (*p == '-' || *p == '+'))
            ++p;
        for (; p < result.ptr; ++p)
            exponent = exponent * 10 + (*p - '0');
        if (negativeExponent)
            exponent = -exponent;
    }
    // Zero arrives as "0e+00" and loses its only digit here, which is what isZero() tests.
    while (written > 0 && d.digits[written - 1] == '0')
        --written;
    d.count = written;
    // The scientific form has one digit before its point and DecimalDigits has none, hence the +1:
    // 845.515 is 8.45515e+02, so the digits are 845515 and point is 3.
    d.point = written > 0 ? exponent + 1 : 0;
    return d;
}

} // namespace

DecimalDigits DecimalDigits::shortest(double value)
{
    return fromScientific(value);
}

DecimalDigits DecimalDigits::shortest(long double value)
{
    const double narrow = static_cast<double>(value);
    if (std::isfinite(narrow) && static_cast<long double>(narrow) == value)
        return fromScientific(narrow);
    return fromScientific(value);
}

DecimalDigits DecimalDigits::rounded(double value, int places)
{
    DecimalDigits d = shortest(value);
    // 1812.0149999999999 at 2 places first becomes 1812.015 at 15 digits and then 1812.02;
    // rounding straight to the places would see the 4 and give 1812.01.
    d.roundToSignificant(std::max(15, d.point + places));
    d.roundToPlaces(places);
    return d;
}

DecimalDigits DecimalDigits::rounded(long double value, int places)
{
    DecimalDigits d = shortest(value);
    d.roundToSignificant(std::max(15, d.point + places));
    d.roundToPlaces(places);
    return d;
}

void DecimalDigits::roundToPlaces(int places)
{
    roundToLength(point + places);
}

void DecimalDigits::roundToSignificant(int significant)
{
    roundToLength(significant);
}

void DecimalDigits::roundToLength(int keep)
{
    if (keep >= count)
        return;
    // The number is below a tenth of the last place kept, so it is zero. With keep at 0 the first
    // digit still decides: 0.06 at 1 place becomes 0.1.
    if (keep < 0) {
        count = 0;
        return;
    }
    const bool up = digits[keep] >= '5';
    count = keep;
    if (up) {
        int i = keep - 1;
        while (i >= 0 && digits[i] == '9')
            --i;
        // The carry ran through every kept digit: 9.996 at 2 places becomes a single 1 with point
        // raised from 1 to 2, which is 10.
        if (i < 0) {
            digits[0] = '1';
            count = 1;
            ++point;
        } else {
            ++digits[i];
            count = i + 1;
        }
    }
    while (count > 0 && digits[count - 1] == '0')
        --count;
}

char DecimalDigits::digitAt(int position) const
{
    return position >= 0 && position < count ? digits[position] : '0';
}

NumberSeparators regionalSeparators()
{
    // Not thread_local: an object with a destructor kept per thread would keep the plug-in loaded after
    // its host unloads it.
    static std::mutex mutex;
    static QLocale cached;
    static NumberSeparators separators{cached.decimalPoint(), cached.groupSeparator()};
    const QLocale locale;
    // Held until the returned copy is made, so no caller sees separators half replaced by another
    // thread.
    const std::lock_guard lock(mutex);
    if (locale != cached) {
        cached = locale;
        separators = NumberSeparators{locale.decimalPoint(), locale.groupSeparator()};
    }
    return separators;
}

QString formatFixed(const DecimalDigits& d, const FixedFormat& format)
{
    const NumberSeparators& separators = regionalSeparators();
    const int places = std::max(0, format.places);
    const int minPlaces = format.minPlaces < 0 ? places : std::min(format.minPlaces, places);
    int shown = places;
    // Drops zeros from the right down to minPlaces: 2.5 with 2 places and a minimum of 0 shows one
    // decimal.
    while (shown > minPlaces && d.digitAt(d.point + shown - 1) == '0')
        --shown;
    const bool minus = d.negative && !d.isZero();
    const int integers = d.integerDigits();
    const int groups = format.grouping ? (integers - 1) / 3 : 0;
    // Must match exactly what is written below, because the string starts uninitialized and is
    // filled through a raw pointer.
    const qsizetype size = (minus ? 1 : 0) + integers + groups * separators.group.size()
                           + (shown > 0 ? separators.decimalPoint.size() + shown : 0);

    QString out(size, Qt::Uninitialized);
    QChar* at = out.data();
    if (minus)
        *at++ = u'-';
    for (int i = 0; i < integers; ++i) {
        // A separator goes where a multiple of three digits remains: in 1234567 before the 2 and
        // before the 5.
        if (groups > 0 && i > 0 && (integers - i) % 3 == 0)
            at = std::copy(separators.group.cbegin(), separators.group.cend(), at);
        *at++ = QLatin1Char(d.point > 0 ? d.digitAt(i) : '0');
    }
    if (shown > 0) {
        at = std::copy(separators.decimalPoint.cbegin(), separators.decimalPoint.cend(), at);
        // Positions before the first digit read as '0': 0.05 has point -1, so its decimals come
        // from positions -1 and 0.
        for (int i = 0; i < shown; ++i)
            *at++ = QLatin1Char(d.digitAt(d.point + i));
    }
    return out;
}

QString formatFixed(double value, const FixedFormat& format)
{
    // to_chars writes letters for these values, which the digit code cannot take.
    if (!std::isfinite(value))
        return QString::number(value);
    return formatFixed(DecimalDigits::rounded(value, std::max(0, format.places)), format);
}

QString formatFixed(long double value, const FixedFormat& format)
{
    if (!std::isfinite(value))
        return QString::number(double(value));
    return formatFixed(DecimalDigits::rounded(value, std::max(0, format.places)), format);
}

} // namespace vorta
