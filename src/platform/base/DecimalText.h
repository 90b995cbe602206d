#pragma once

#include <QString>

namespace vorta {

// A finite number as its decimal digits: ±0.d₁d₂…dₙ × 10^point, without leading or trailing zero
// digits; zero has no digits.
//
// Numbers are shown from the shortest decimal form that reads back as the same binary value (845.515,
// not the 845.51499999… the binary value holds exactly), rounded half away from zero: what was
// written is what gets rounded.
struct DecimalDigits
{
    static constexpr int Capacity = 24; // the shortest form of a long double needs up to 21 digits

    char digits[Capacity] = {};
    int count = 0;
    int point = 0;
    bool negative = false;

    // The shortest decimal form (value must be finite). A long double that holds a double exactly takes
    // the double's shortest form: 845.515 set from a double is 845.515.
    static DecimalDigits shortest(double value);
    static DecimalDigits shortest(long double value);

    // `value` rounded half away from zero at `places` decimals. Digits beyond the fifteenth significant
    // one are what binary sums leave behind (253.524 + 1558.491 is 1812.0149999999999): they decide a
    // rounding only where the places reach them.
    static DecimalDigits rounded(double value, int places);
    static DecimalDigits rounded(long double value, int places);

    void roundToPlaces(int places);
    void roundToSignificant(int significant);
    bool isZero() const { return count == 0; }
    int integerDigits() const { return point > 0 ? point : 1; }
    char digitAt(int position) const; // '0'…'9' at 10^(point - 1 - position); '0' outside the digits

private:
    void roundToLength(int keep);
};

// The regional separators (QLocale()).
struct NumberSeparators
{
    QString decimalPoint;
    QString group;
};
NumberSeparators regionalSeparators();

struct FixedFormat
{
    int places = 2;
    int minPlaces = -1; // decimals always shown (the rest only when not zero); -1: all the places
    bool grouping = false;
};

// The number with a decimal point and optional thousands grouping, in the regional separators; a minus
// only when the rounded number is not zero. Not finite: Qt's "inf" or "nan".
QString formatFixed(double value, const FixedFormat& format);
QString formatFixed(long double value, const FixedFormat& format);
QString formatFixed(const DecimalDigits& rounded, const FixedFormat& format);

} // namespace vorta
