#include "NumberFormat.h"

#include <QLocale>

#include <cmath>
#include <cstdio>

namespace vorta::report {

namespace {

// The common picture "#,0.00;-#,0.00" (grouping, fixed decimals, a leading minus), formatted straight
// into a buffer: reports print it for every number of every row.
struct FixedPicture
{
    QString pattern;
    int decimals = 0;
    bool valid = false;
};

const FixedPicture& fixedPictureOf(const QString& pattern)
{
    thread_local FixedPicture last;
    if (last.pattern == pattern && !last.pattern.isNull())
        return last;
    last = FixedPicture{pattern, 0, false};
    const QStringList sections = pattern.split(u';');
    const QString& positive = sections.at(0);
    const qsizetype point = positive.indexOf(u'.');
    const QString integer = positive.left(point < 0 ? positive.size() : point);
    const QString fraction = point < 0 ? QString() : positive.mid(point + 1);
    const bool plainInteger = integer == QLatin1String("#,0") || integer == QLatin1String("#,##0");
    const bool plainFraction = fraction.count(u'0') == fraction.size() && fraction.size() <= 9;
    const bool minusSection = sections.size() == 1 || (sections.size() == 2 && sections.at(1) == u'-' + positive);
    last.decimals = int(fraction.size());
    last.valid = plainInteger && plainFraction && minusSection;
    return last;
}

bool formatFixed(double value, int decimals, QString& out)
{
    const double magnitude = std::fabs(value);
    if (!(magnitude < 1e15))
        return false;
    char digits[40];
    const int n = std::snprintf(digits, sizeof digits, "%.*f", decimals, magnitude);
    if (n <= 0 || n >= int(sizeof digits))
        return false;
    const int integerDigits = decimals > 0 ? n - decimals - 1 : n;
    bool zero = true;
    for (int i = 0; i < n; ++i)
        if (digits[i] >= '1' && digits[i] <= '9')
            zero = false;
    thread_local QLocale cachedLocale;
    thread_local QString group, point;
    thread_local bool ready = false;
    const QLocale locale;
    if (!ready || locale != cachedLocale) {
        cachedLocale = locale;
        group = locale.groupSeparator();
        point = locale.decimalPoint();
        ready = true;
    }
    if (group.size() != 1 || point.size() != 1)
        return false;
    QChar buffer[64];
    int at = 0;
    if (value < 0 && !zero)
        buffer[at++] = u'-';
    for (int i = 0; i < integerDigits; ++i) {
        if (i > 0 && (integerDigits - i) % 3 == 0)
            buffer[at++] = group.at(0);
        buffer[at++] = QLatin1Char(digits[i]);
    }
    if (decimals > 0) {
        buffer[at++] = point.at(0);
        for (int i = integerDigits + 1; i < n; ++i)
            buffer[at++] = QLatin1Char(digits[i]);
    }
    out = QString(buffer, at);
    return true;
}

} // namespace

QString formatNumber(double value, const QString& pattern)
{
    const FixedPicture& fixed = fixedPictureOf(pattern);
    if (fixed.valid) {
        QString out;
        if (formatFixed(value, fixed.decimals, out))
            return out;
    }
    const QStringList sections = pattern.split(u';');
    const bool negative = value < 0;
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
    const int decimals = int(fraction.count(u'0') + fraction.count(u'#'));
    const int minDecimals = int(fraction.count(u'0'));
    const bool grouping = picture.left(point < 0 ? picture.size() : point).contains(u',');

    const QLocale locale;
    QString text = QString::number(std::fabs(value), 'f', decimals);
    if (decimals > minDecimals && text.contains(u'.')) {
        while (text.endsWith(u'0') && text.size() - text.indexOf(u'.') - 1 > minDecimals)
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
    }
    QString integer = text.section(u'.', 0, 0);
    const QString decimalsText = text.contains(u'.') ? text.section(u'.', 1) : QString();
    if (grouping && integer.size() > 3) {
        QString grouped;
        for (qsizetype i = 0; i < integer.size(); ++i) {
            if (i > 0 && (integer.size() - i) % 3 == 0)
                grouped += locale.groupSeparator();
            grouped += integer.at(i);
        }
        integer = grouped;
    }
    QString number = integer;
    if (!decimalsText.isEmpty())
        number += locale.decimalPoint() + decimalsText;
    const bool zero = number.count(u'0') + number.count(locale.groupSeparator()) + number.count(locale.decimalPoint()) == number.size();
    QString out = prefix + number + suffix;
    if (negative && !signInSection && !zero)
        out.prepend(u'-');
    if (negative && signInSection && zero)
        out = sections.at(0).isEmpty() ? out : formatNumber(0, sections.at(0));
    return out;
}

} // namespace vorta::report
