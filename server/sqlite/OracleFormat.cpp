/*
 * Converts numbers and dates to and from text by Oracle's rules, and matches LIKE patterns. Nls
 * carries the session's separators and the flag that picks month names and the default date
 * format; it is passed into the conversions, so nothing is remembered between calls. Both date
 * directions split the format with dateElements() and walk its elements in order, one consuming
 * the text, the other building it. Input or formats that cannot be converted raise a DatabaseError
 * with Oracle's code, while a number too wide for its format prints as '#' characters.
 */
#include "OracleFormat.h"

#include "common/OracleTranslator.h"
#include "platform/base/Exception.h"

#include <algorithm>
#include <cmath>

namespace vorta::server {
namespace {

// Marked noreturn so that textToNumber() can call it in the middle of its checks and carry on
// knowing the input passed.
[[noreturn]] void invalidNumber()
{
    throw DatabaseError(QStringLiteral("ORA-01722: invalid number"));
}

// Indexed by month minus one, for reading as well as writing. The names must stay in upper case
// and three letters long, because textToDate() takes three characters, upper-cases them and
// compares.
const char* const MonthsEn[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
const char* const MonthsPt[] = {"JAN", "FEV", "MAR", "ABR", "MAI", "JUN", "JUL", "AGO", "SET", "OUT", "NOV", "DEZ"};

// A date format split into elements: upper-case element names, or literal text prefixed by '"'.
QStringList dateElements(const QString& format)
{
    // The first name that fits is taken, so a longer name must stand before its own prefix: HH24
    // and HH12 before HH, YYYY before YY. With HH first, 'HH24' would match as HH and then fail on
    // the digits '24'.
    static const QStringList names{QStringLiteral("HH24"), QStringLiteral("HH12"), QStringLiteral("YYYY"),
                                   QStringLiteral("MON"),  QStringLiteral("HH"),   QStringLiteral("MI"),
                                   QStringLiteral("SS"),   QStringLiteral("DD"),   QStringLiteral("MM"),
                                   QStringLiteral("YY"),   QStringLiteral("RR"),   QStringLiteral("FM")};
    QStringList out;
    qsizetype i = 0;
    while (i < format.size()) {
        const QChar c = format.at(i);
        if (c == u'"') {
            // A quotation without its closing mark runs to the end of the format. The leading '"'
            // kept on the element is what tells literal text from an element name later on, so a
            // quoted "MM" is never taken for the month.
            const qsizetype end = format.indexOf(u'"', i + 1);
            const qsizetype stop = end < 0 ? format.size() : end;
            out << u'"' + format.mid(i + 1, stop - i - 1);
            i = stop + 1;
            continue;
        }
        // Punctuation and spaces stand for themselves, one element each: 'DD/MM' becomes DD, '"/',
        // MM.
        if (!c.isLetterOrNumber()) {
            out << u'"' + QString(c);
            ++i;
            continue;
        }
        bool matched = false;
        for (const QString& n : names) {
            if (format.mid(i, n.size()).compare(n, Qt::CaseInsensitive) == 0) {
                out << n;
                i += n.size();
                matched = true;
                break;
            }
        }
        if (!matched)
            throw DatabaseError(QStringLiteral("ORA-01821: date format not recognized"));
    }
    return out;
}

// Used for reading and for writing when no format is given: 15 March 2024 is 15/03/2024 in a
// Brazilian session and 15-MAR-24 in any other.
QString defaultDateFormat(const Nls& nls)
{
    return nls.brazilian ? QStringLiteral("DD/MM/YYYY") : QStringLiteral("DD-MON-RR");
}

} // namespace

Nls Nls::of(bool brazilian)
{
    Nls n;
    if (brazilian) {
        n.decimal = u',';
        n.group = u'.';
        n.brazilian = true;
    }
    return n;
}

// Rounds half away from zero. For 2.675 and 2 decimals, scaled is about 267.5, the nudge adds
// 1e-9, and round() gives 268, so the result is 2.68. copysign pushes negative values the other
// way, so -2.675 gives -2.68. Negative decimals round to the left of the point: 1250 with -2 is
// scaled to 12.5 and comes back as 1300.
double roundTo(double value, int decimals)
{
    // Powers of ten up to 10^22 are exact doubles, as std::pow gives them, without its cost.
    static constexpr double Exact[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const double scale = decimals >= 0 && decimals <= 22 ? Exact[decimals] : std::pow(10.0, decimals);
    const double scaled = value * scale;
    // Nudge by a relative epsilon so that 2.675 (stored as 2.67499999...) rounds as written.
    const double nudged = scaled + std::copysign(std::max(1e-9, std::fabs(scaled) * 1e-12), scaled);
    return std::round(nudged) / scale;
}

double textToNumber(const QString& text, const Nls& nls)
{
    // Plain digits (codes kept as text, sorted as numbers) read as they stand: exact up to 15 digits.
    if (!text.isEmpty() && text.size() <= 15
        && std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; })) {
        // Every intermediate value is a whole number below 10^15, which a double holds exactly, so
        // no step rounds.
        double v = 0;
        for (const QChar c : text)
            v = v * 10 + (c.unicode() - u'0');
        return v;
    }
    QString s = text.trimmed();
    if (s.isEmpty())
        invalidNumber();
    // With a decimal comma, a point in the text is refused instead of being read as a decimal or
    // group mark: '1,5' is 1.5, but '1.5' and '1.234,5' raise ORA-01722. The check has to come
    // before the replacement, which puts a point in itself.
    if (nls.decimal != u'.') {
        if (s.contains(u'.'))
            invalidNumber();
        s.replace(nls.decimal, u'.');
    }
    // What the engine cannot hold is refused rather than rounded (ORA-01426).
    checkNumberHeld(s, false);
    bool ok = false;
    const double v = s.toDouble(&ok);
    if (!ok || !std::isfinite(v) || s.contains(u'x', Qt::CaseInsensitive) || s.contains(u'n', Qt::CaseInsensitive))
        invalidNumber();
    return v;
}

QString numberToText(double value, const Nls& nls)
{
    // Whole numbers below 10^15 are printed as integers, which avoids an exponent. Everything else
    // gets 15 significant digits, enough to hide binary noise: 0.1 + 0.2 prints as .3.
    if (value == std::trunc(value) && std::fabs(value) < 1e15)
        return QString::number(static_cast<qint64>(value));
    QString s = QString::number(value, 'g', 15);
    // Oracle writes no zero before the decimal mark: 0.5 becomes .5 and -0.5 becomes -.5. This
    // must happen while the mark is still a point, before the session's own one replaces it.
    if (s.startsWith(QStringLiteral("0.")))
        s.remove(0, 1);
    else if (s.startsWith(QStringLiteral("-0.")))
        s.remove(1, 1);
    s.replace(u'.', nls.decimal);
    return s;
}

// Lays the integer digits into the format from right to left, then appends the fraction and
// inserts the sign. For example, 1234.5 with 9G999D99 in a Brazilian session gives '1.234,50' with
// one leading blank where a minus would go. FM strips the blanks at the end.
QString formatNumber(double value, const QString& format, const Nls& nls)
{
    QString f = format.trimmed().toUpper();
    const bool fm = f.startsWith(QStringLiteral("FM"));
    if (fm)
        f.remove(0, 2);
    for (QChar c : f) {
        if (!QStringLiteral("90DG.,").contains(c))
            throw DatabaseError(QStringLiteral("ORA-01481: invalid number format model"));
    }
    qsizetype decPos = f.indexOf(u'D');
    if (decPos < 0)
        decPos = f.indexOf(u'.');
    const QString intFmt = decPos < 0 ? f : f.left(decPos);
    const QString fracFmt = decPos < 0 ? QString() : f.mid(decPos + 1);
    const int decimals = int(fracFmt.count(u'9') + fracFmt.count(u'0'));
    // Rounding comes before the split into integer and fraction, so that a carry reaches the
    // integer digits: 9.996 with two decimals becomes 10 and 00, not 9 and 100. The sign is set
    // aside here and put back at the end.
    const double rounded = roundTo(std::fabs(value), decimals);
    const double intPart = std::floor(rounded);
    // A zero integer part has no digits of its own, so 0.5 with 999D99 prints as .50 after its
    // blanks; only a 0 in the format brings a zero out.
    QString intDigits = intPart == 0 ? QString() : QString::number(intPart, 'f', 0);
    const qsizetype digitSlots = intFmt.count(u'9') + intFmt.count(u'0');
    // Too many digits fill the whole width, sign place included, with '#'. The test uses the
    // rounded value, so 999.5 with 999 has become 1000 and prints ####.
    if (intDigits.size() > digitSlots)
        return QString(f.size() + 1, u'#');

    // From the leftmost 0 of the format rightwards every empty place is filled with a zero,
    // whether it is marked 9 or 0: 7 with 0999 prints 0007, but with 9909 it prints 07 after two
    // blanks. Places further left stay blank.
    const qsizetype firstZero = intFmt.indexOf(u'0');
    QString out;
    qsizetype next = intDigits.size() - 1;
    bool printedLeft = false;
    for (qsizetype p = intFmt.size() - 1; p >= 0; --p) {
        const QChar c = intFmt.at(p);
        if (c == u'9' || c == u'0') {
            if (next >= 0)
                out.prepend(intDigits.at(next--));
            else if (firstZero >= 0 && p >= firstZero)
                out.prepend(u'0');
            else
                out.prepend(u' ');
        } else {
            // Group separators print only between printed digits.
            bool digitToLeft = next >= 0 || (firstZero >= 0 && p > firstZero);
            out.prepend(digitToLeft ? (c == u'G' ? nls.group : u',') : u' ');
        }
    }
    printedLeft = out.trimmed().size() > 0;
    // A zero under a format of nines alone would print nothing, so its last place is given a 0.
    if (!printedLeft && decimals == 0 && !out.isEmpty())
        out[out.size() - 1] = u'0';
    if (decPos >= 0) {
        out += f.at(decPos) == u'D' ? nls.decimal : u'.';
        // The difference of two doubles is seldom exact, hence llround() rather than cutting off:
        // 1.05 leaves about 0.05, which gives 5, and the padding restores the lost zero to make
        // 05.
        const qint64 scaledFrac = std::llround((rounded - intPart) * std::pow(10.0, decimals));
        QString frac = QString::number(scaledFrac).rightJustified(decimals, u'0');
        out += frac;
    }
    // The sign takes the place just before the first printed character.
    const qsizetype firstChar = [&] {
        for (qsizetype i = 0; i < out.size(); ++i)
            if (out.at(i) != u' ')
                return i;
        return out.size();
    }();
    // The blank for a positive number keeps columns aligned with negative ones. A negative value
    // that rounds to zero, such as -0.004 with 0D00, gets no minus.
    out.insert(firstChar, value < 0 && rounded != 0 ? u'-' : u' ');
    if (fm)
        out = out.trimmed();
    return out;
}

// Reads the text with one cursor, i, that each format element moves forward, and checks the ranges
// only after the whole text is consumed, since the day depends on month and year, which may come
// later.
QDateTime textToDate(const QString& text, const QString& format, const Nls& nls)
{
    const QString s = text.trimmed();
    QStringList elements = dateElements(format.isEmpty() ? defaultDateFormat(nls) : format);
    int year = 1, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    bool pm = false, twelve = false;
    qsizetype i = 0;
    // Takes as many digits as there are, up to the limit, so '5/3/2024' reads under DD/MM/YYYY and
    // '20240315' splits correctly under YYYYMMDD. At least one digit is required.
    auto readInt = [&](int maxDigits) {
        qsizetype start = i;
        while (i < s.size() && i - start < maxDigits && s.at(i).isDigit())
            ++i;
        if (i == start)
            throw DatabaseError(QStringLiteral("ORA-01858: a non-numeric character was found where a numeric was expected"));
        return s.mid(start, i - start).toInt();
    };
    for (const QString& e : elements) {
        if (i >= s.size())
            break; // trailing elements may be left out
        if (e.startsWith(u'"')) {
            const QString lit = e.mid(1);
            if (s.mid(i, lit.size()).compare(lit, Qt::CaseInsensitive) != 0)
                throw DatabaseError(QStringLiteral("ORA-01861: literal does not match format string"));
            i += lit.size();
        } else if (e == QLatin1String("YYYY")) {
            year = readInt(4);
        } else if (e == QLatin1String("YY") || e == QLatin1String("RR")) {
            const qsizetype start = i;
            year = readInt(4);
            // Only one or two digits get a century: under RR, 50 to 99 fall in the 1900s and 0 to
            // 49 in the 2000s, so '99' is 1999, whereas YY makes it 2099. Three or four digits are
            // taken as written.
            if (i - start <= 2)
                year += (e == QLatin1String("RR") && year >= 50) ? 1900 : 2000;
        } else if (e == QLatin1String("MM")) {
            month = readInt(2);
        } else if (e == QLatin1String("MON")) {
            const QString m = s.mid(i, 3).toUpper();
            // Zero marks a name not found in the session's language, so FEV is refused outside a
            // Brazilian session and FEB within one.
            month = 0;
            for (int k = 0; k < 12; ++k) {
                if (m == QLatin1String(nls.brazilian ? MonthsPt[k] : MonthsEn[k]))
                    month = k + 1;
            }
            if (month == 0)
                throw DatabaseError(QStringLiteral("ORA-01843: not a valid month"));
            i += 3;
        } else if (e == QLatin1String("DD")) {
            day = readInt(2);
        } else if (e == QLatin1String("HH24")) {
            hour = readInt(2);
        } else if (e == QLatin1String("HH") || e == QLatin1String("HH12")) {
            hour = readInt(2);
            twelve = true;
        } else if (e == QLatin1String("MI")) {
            minute = readInt(2);
        } else if (e == QLatin1String("SS")) {
            second = readInt(2);
        }
    }
    if (i < s.size()) {
        // Oracle is lenient about a time of day after a date-only NLS format.
        const QDateTime withTime = QDateTime::fromString(s.mid(i).trimmed(), QStringLiteral("HH:mm:ss"));
        // '15/03/2024 10:30:00' under DD/MM/YYYY stops at the blank with i at 10, and the rest is
        // taken as the time. A format that names HH24 itself gets no such leniency, nor does a
        // rest that is not a full HH:mm:ss.
        if (!elements.contains(QStringLiteral("HH24")) && withTime.isValid() && s.at(i) == u' ') {
            hour = withTime.time().hour();
            minute = withTime.time().minute();
            second = withTime.time().second();
        } else {
            throw DatabaseError(QStringLiteral("ORA-01830: date format picture ends before converting entire input string"));
        }
    }
    if (twelve && pm && hour < 12)
        hour += 12;
    // Checked before the date is built: an invalid QDate reports zero days in its month, and a bad
    // month would then be blamed on the day.
    if (month < 1 || month > 12)
        throw DatabaseError(QStringLiteral("ORA-01843: not a valid month"));
    const QDate date(year, month, 1);
    if (day < 1 || day > date.daysInMonth())
        throw DatabaseError(QStringLiteral("ORA-01847: day of month must be between 1 and last day of month"));
    if (hour > 23 || minute > 59 || second > 59)
        throw DatabaseError(QStringLiteral("ORA-01850: hour must be between 0 and 23"));
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second));
}

// The mirror of textToDate(): each element is written in turn, with numbers padded to full width,
// so 5 March 2024 under DD/MM/YYYY gives 05/03/2024. On the twelve-hour clock, hours 0 and 12 both
// print as 12, and 13 as 01. The value must be valid, since its month indexes the name tables.
QString formatDate(const QDateTime& value, const QString& format, const Nls& nls)
{
    QString out;
    for (const QString& e : dateElements(format.isEmpty() ? defaultDateFormat(nls) : format)) {
        const QDate d = value.date();
        const QTime t = value.time();
        if (e.startsWith(u'"'))
            out += e.mid(1);
        else if (e == QLatin1String("YYYY"))
            out += QString::number(d.year()).rightJustified(4, u'0');
        else if (e == QLatin1String("YY") || e == QLatin1String("RR"))
            out += QString::number(d.year() % 100).rightJustified(2, u'0');
        else if (e == QLatin1String("MM"))
            out += QString::number(d.month()).rightJustified(2, u'0');
        else if (e == QLatin1String("MON"))
            out += QLatin1String(nls.brazilian ? MonthsPt[d.month() - 1] : MonthsEn[d.month() - 1]);
        else if (e == QLatin1String("DD"))
            out += QString::number(d.day()).rightJustified(2, u'0');
        else if (e == QLatin1String("HH24"))
            out += QString::number(t.hour()).rightJustified(2, u'0');
        else if (e == QLatin1String("HH") || e == QLatin1String("HH12"))
            out += QString::number(t.hour() % 12 == 0 ? 12 : t.hour() % 12).rightJustified(2, u'0');
        else if (e == QLatin1String("MI"))
            out += QString::number(t.minute()).rightJustified(2, u'0');
        else if (e == QLatin1String("SS"))
            out += QString::number(t.second()).rightJustified(2, u'0');
    }
    return out;
}

// Tells whether the whole text matches, case-sensitively. A null escape means there is none. After
// a mismatch the last '%' swallows one more character and matching resumes behind it: 'aXbXc'
// against '%Xc' fails at the first X, then succeeds at the second. Earlier '%' signs need no
// retry, because the later one can take up whatever they would have.
bool likeMatch(QStringView text, QStringView pattern, QChar escape)
{
    // Iterative matcher with backtracking on the last '%'.
    qsizetype t = 0, p = 0, starP = -1, starT = 0;
    while (t < text.size()) {
        if (p < pattern.size()) {
            QChar pc = pattern[p];
            // The character after the escape is compared as it stands, so '%' and '_' lose their
            // meaning there. A mismatch goes straight to the backtracking below. An escape at the
            // very end of the pattern is treated like any other character.
            if (!escape.isNull() && pc == escape && p + 1 < pattern.size()) {
                if (text[t] == pattern[p + 1]) {
                    ++t;
                    p += 2;
                    continue;
                }
            } else if (pc == u'%') {
                starP = p++;
                starT = t;
                continue;
            } else if (pc == u'_' || pc == text[t]) {
                ++t;
                ++p;
                continue;
            }
        }
        if (starP < 0)
            return false;
        p = starP + 1;
        t = ++starT;
    }
    // Once the text is used up, only '%' can still match, as nothing at all: 'ab' fits 'ab%%' but
    // not 'ab_'.
    while (p < pattern.size() && pattern[p] == u'%')
        ++p;
    return p == pattern.size();
}

} // namespace vorta::server
