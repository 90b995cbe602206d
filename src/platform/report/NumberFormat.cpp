#include "NumberFormat.h"

#include <QLocale>

#include <cmath>

namespace vorta::report {

QString formatNumber(double value, const QString& pattern)
{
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
