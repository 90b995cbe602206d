/*
 * Turns a double into text by a picture pattern. formatNumber first has the pattern checked by
 * fixedPictureOf; when it is of the common kind and the value is finite, formatFixed writes the
 * number at once. Otherwise the section for the value's sign is chosen and cut into prefix, digits
 * and suffix, and the sign is settled only after rounding.
 */
#include "NumberFormat.h"

#include "platform/base/DecimalText.h"

#include <QStringList>

#include <cmath>

namespace vorta::report {

namespace {

// The common picture "#,0.00;-#,0.00" (grouping, fixed decimals, a leading minus) is read once and
// formatted without splitting it again: reports print it for every number of every row.
struct FixedPicture
{
    QString pattern;
    int decimals = 0;
    bool valid = false;
};

// The reference is to the one static entry, which the next call with another pattern overwrites,
// so use it before asking again.
const FixedPicture& fixedPictureOf(const QString& pattern)
{
    static FixedPicture last; // not per thread: that would keep the plug-in loaded after its host unloads it
    // The entry before the first call holds a null pattern, which compares equal to an empty one;
    // the null test has such a pattern read, not matched.
    if (last.pattern == pattern && !last.pattern.isNull())
        return last;
    last = FixedPicture{pattern, 0, false};
    const QStringList sections = pattern.split(u';');
    const QString& positive = sections.at(0);
    const qsizetype point = positive.indexOf(u'.');
    const QString integer = positive.left(point < 0 ? positive.size() : point);
    const QString fraction = point < 0 ? QString() : positive.mid(point + 1);
    const bool plainInteger = integer == QLatin1String("#,0") || integer == QLatin1String("#,##0");
    // "#,0" passes with no decimals; "#,0.##" does not, because its decimals vary with the value.
    const bool plainFraction = fraction.count(u'0') == fraction.size() && fraction.size() <= 9;
    const bool minusSection = sections.size() == 1 || (sections.size() == 2 && sections.at(1) == u'-' + positive);
    last.decimals = int(fraction.size());
    last.valid = plainInteger && plainFraction && minusSection;
    return last;
}

} // namespace

QString formatNumber(double value, const QString& pattern)
{
    const FixedPicture& fixed = fixedPictureOf(pattern);
    if (fixed.valid && std::isfinite(value))
        return formatFixed(value, FixedFormat{fixed.decimals, -1, true});
    const QStringList sections = pattern.split(u';');
    const bool negative = value < 0;
    // The second section brings its own sign, such as "(0.00)", so the digits are made from the
    // absolute value.
    QString section = negative && sections.size() > 1 ? sections.at(1) : sections.at(0);
    const bool signInSection = negative && sections.size() > 1;
    // Split the section into a literal prefix, the number picture and a literal suffix.
    const auto isPicture = [](QChar c) { return c == u'0' || c == u'#' || c == u',' || c == u'.'; };
    qsizetype start = 0;
    while (start < section.size() && !isPicture(section.at(start)))
        ++start;
    qsizetype end = section.size();
    while (end > start && !isPicture(section.at(end - 1)))
        --end;
    const QString prefix = section.left(start);
    const QString picture = section.mid(start, end - start);
    const QString suffix = section.mid(end);
    const qsizetype point = picture.indexOf(u'.');
    const QString fraction = point < 0 ? QString() : picture.mid(point + 1);
    // "0.0#" gives at most 2 decimals and at least 1.
    const int decimals = int(fraction.count(u'0') + fraction.count(u'#'));
    const int minDecimals = int(fraction.count(u'0'));
    const bool grouping = picture.left(point < 0 ? picture.size() : point).contains(u',');

    QString number;
    bool zero = false;
    const FixedFormat format{decimals, minDecimals, grouping};
    if (std::isfinite(value)) {
        const DecimalDigits rounded = DecimalDigits::rounded(std::fabs(value), decimals);
        number = formatFixed(rounded, format);
        zero = rounded.isZero();
    } else {
        number = QString::number(std::fabs(value));
    }
    QString out = prefix + number + suffix;
    if (negative && !signInSection && !zero)
        out.prepend(u'-');
    // With "0.00;(0.00)", -0.004 rounds to zero and would read "(0.00)"; the first section makes
    // it "0.00". The nested call gets 0, which is not negative, so it goes no deeper.
    if (negative && signInSection && zero)
        out = sections.at(0).isEmpty() ? out : formatNumber(0, sections.at(0));
    return out;
}

} // namespace vorta::report
