/*
 * Carries a value with its type code and converts it to numbers, dates, bytes and text. The
 * conversions go by the code, while the QVariant beside it holds one storage type per family:
 * integers as qlonglong, floating numbers as double. Dates and numbers meet through the day count,
 * and floating numbers become text through formatGeneral.
 */
#include "Variant.h"

#include "platform/base/DecimalText.h"
#include "platform/base/FormatSettings.h"

#include <QLocale>

#include <cmath>

namespace vorta {
namespace {

constexpr qint64 MsecsPerDay = 86400000;

// Day 0 of the day count. Days are counted on the calendar, never through a time zone: a zone's
// offsets (daylight saving, the local mean time of 1899) must not shift the count.
QDate epochDate()
{
    return QDate(1899, 12, 30);
}

} // namespace

double toDays(const QDateTime& dt)
{
    // 31/12/1899 06:00 is one day and 21600000 ms, 108000000 ms in all, which gives 1.25.
    const qint64 ms = epochDate().daysTo(dt.date()) * MsecsPerDay + dt.time().msecsSinceStartOfDay();
    return static_cast<double>(ms) / double(MsecsPerDay);
}

QDateTime fromDays(double days)
{
    // Rounding to a whole millisecond comes first, so that a fraction a double cannot hold exactly
    // does not lose one. For -0.25 this gives -21600000 ms: the division yields day 0, the
    // correction makes it -1, and the remaining 64800000 ms are 18:00 on 29/12/1899.
    const auto ms = static_cast<qint64>(std::llround(days * double(MsecsPerDay)));
    qint64 day = ms / MsecsPerDay;
    if (ms % MsecsPerDay < 0)
        --day; // rounded down, so that the time of day is never negative
    return QDateTime(epochDate().addDays(day), QTime::fromMSecsSinceStartOfDay(int(ms - day * MsecsPerDay)));
}

QString formatGeneral(double value)
{
    // Negative zero equals 0 too and so loses its sign. Infinities and NaN have no digits to lay
    // out and leave here.
    if (value == 0 || !std::isfinite(value))
        return value == 0 ? QStringLiteral("0") : QString::number(value);
    DecimalDigits d = DecimalDigits::shortest(value);
    d.roundToSignificant(15);
    const QString sep = regionalSeparators().decimalPoint;
    // point counts the digits before the decimal point: 1234.5 has point 4 and exponent 3.
    const int exponent = d.point - 1;
    QString out;
    out.reserve(32);
    if (d.negative)
        out += u'-';
    const auto appendDigits = [&](int from, int to) {
        for (int i = from; i < to; ++i)
            out += QLatin1Char(d.digitAt(i));
    };
    // Exponents from -5 to 14 are written out in full. 0.00001 has exponent -5 and gets four zeros
    // after the separator before its digit; 1e15 comes out as "1E15", with no plus sign.
    if (exponent >= 15 || exponent < -5) {
        appendDigits(0, 1);
        if (d.count > 1) {
            out += sep;
            appendDigits(1, d.count);
        }
        out += u'E' + QString::number(exponent);
    } else if (exponent < 0) {
        out += u'0' + sep + QString(-exponent - 1, u'0');
        appendDigits(0, d.count);
    } else {
        // point may exceed count, as in 1500, so digitAt is also asked for positions past the last
        // digit held.
        appendDigits(0, d.point);
        if (d.count > d.point) {
            out += sep;
            appendDigits(d.point, d.count);
        }
    }
    return out;
}

Variant Variant::null() { return Variant(VarType::Null, QVariant()); }
Variant Variant::fromSmallInt(std::int16_t v) { return Variant(VarType::SmallInt, QVariant(qlonglong(v))); }
Variant Variant::fromInteger(std::int32_t v) { return Variant(VarType::Integer, QVariant(qlonglong(v))); }
Variant Variant::fromInt64(std::int64_t v) { return Variant(VarType::Int64, QVariant(qlonglong(v))); }
Variant Variant::fromShortInt(std::int8_t v) { return Variant(VarType::ShortInt, QVariant(qlonglong(v))); }
Variant Variant::fromByte(std::uint8_t v) { return Variant(VarType::Byte, QVariant(qlonglong(v))); }
Variant Variant::fromWord(std::uint16_t v) { return Variant(VarType::Word, QVariant(qlonglong(v))); }
Variant Variant::fromLongWord(std::uint32_t v) { return Variant(VarType::LongWord, QVariant(qlonglong(v))); }
Variant Variant::fromSingle(float v) { return Variant(VarType::Single, QVariant(double(v))); }
Variant Variant::fromDouble(double v) { return Variant(VarType::Double, QVariant(v)); }
Variant Variant::fromCurrency(double v)
{
    // Kept to four decimals, halves away from zero: 1.23456 becomes 1.2346.
    return Variant(VarType::Currency, QVariant(std::round(v * 10000.0) / 10000.0));
}
Variant Variant::fromBoolean(bool v) { return Variant(VarType::Boolean, QVariant(v)); }
Variant Variant::fromDate(const QDateTime& v) { return Variant(VarType::Date, QVariant(v)); }
Variant Variant::fromString(const QString& v) { return Variant(VarType::String, QVariant(v)); }
Variant Variant::fromUString(const QString& v) { return Variant(VarType::UString, QVariant(v)); }
Variant Variant::fromOleStr(const QString& v) { return Variant(VarType::OleStr, QVariant(v)); }
Variant Variant::fromBytes(const QByteArray& v) { return Variant(VarType::ByteArray, QVariant(v)); }

Variant Variant::fromQVariant(const QVariant& v)
{
    // A null that still carries a column type ends here as well, before its type could turn it
    // into 0 or an empty text.
    if (!v.isValid() || v.isNull())
        return null();
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::UChar:
    case QMetaType::SChar:
        return fromInteger(v.toInt());
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong: {
        const qlonglong x = v.toLongLong();
        // The code follows the value, not the column: 5 read from a 64-bit column becomes Integer
        // and equals a 5 from a 32-bit one, while 3000000000 stays Int64.
        if (x >= INT32_MIN && x <= INT32_MAX)
            return fromInteger(static_cast<std::int32_t>(x));
        return fromInt64(x);
    }
    case QMetaType::Double:
    case QMetaType::Float:
        return fromDouble(v.toDouble());
    case QMetaType::Bool:
        return fromBoolean(v.toBool());
    case QMetaType::QDateTime:
        return fromDate(v.toDateTime());
    case QMetaType::QDate:
        // Midnight makes toText leave out the time.
        return fromDate(QDateTime(v.toDate(), QTime(0, 0)));
    case QMetaType::QByteArray:
        return fromBytes(v.toByteArray());
    default:
        return fromUString(v.toString());
    }
}

bool Variant::isNumeric() const
{
    switch (type_) {
    case VarType::SmallInt:
    case VarType::Integer:
    case VarType::Single:
    case VarType::Double:
    case VarType::Currency:
    case VarType::ShortInt:
    case VarType::Byte:
    case VarType::Word:
    case VarType::LongWord:
    case VarType::Int64:
        return true;
    default:
        return false;
    }
}

bool Variant::isString() const
{
    return type_ == VarType::String || type_ == VarType::UString || type_ == VarType::OleStr;
}

double Variant::toDouble() const
{
    if (type_ == VarType::Date)
        return toDays(value_.toDateTime());
    if (isString()) {
        bool ok = false;
        // The regional form is tried first, then the one with a decimal point. With a locale that
        // groups thousands by points, "1.500" is therefore 1500. Text that neither reads gives 0.
        const double d = QLocale().toDouble(value_.toString().trimmed(), &ok);
        return ok ? d : value_.toString().trimmed().toDouble();
    }
    return value_.toDouble();
}

std::int64_t Variant::toInt64() const
{
    // Rounds to the nearest whole number, halves away from zero: 2.5 gives 3 and -2.5 gives -3. A
    // date rounds to a whole day, so 31/12/1899 12:00, day 1.5, gives 2.
    if (type_ == VarType::Single || type_ == VarType::Double || type_ == VarType::Currency || type_ == VarType::Date)
        return std::llround(toDouble());
    if (isString())
        return std::llround(toDouble());
    return value_.toLongLong();
}

QDateTime Variant::toDateTime() const
{
    if (type_ == VarType::Date)
        return value_.toDateTime();
    if (isNumeric())
        return fromDays(toDouble());
    if (isString()) {
        const QString s = value_.toString().trimmed();
        // A format must match the whole text, so a date alone passes over the first and gets
        // midnight from the second. With slashes the day comes first: 03/04/2024 is 3 April.
        for (const char* f : {"dd/MM/yyyy HH:mm:ss", "dd/MM/yyyy", "yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd"}) {
            const QDateTime dt = QDateTime::fromString(s, QString::fromLatin1(f));
            if (dt.isValid())
                return dt;
        }
    }
    // Unreadable text, booleans, bytes, null and empty all give an invalid date-time.
    return {};
}

QByteArray Variant::toBytes() const
{
    // Strings come out as UTF-8, the way QVariant converts them.
    return value_.toByteArray();
}

QString Variant::toText() const
{
    switch (type_) {
    case VarType::Empty:
    case VarType::Null:
        return {};
    case VarType::Single:
    case VarType::Double:
    case VarType::Currency:
        return formatGeneral(value_.toDouble());
    case VarType::Date: {
        const QDateTime dt = value_.toDateTime();
        QString text = dt.date().toString(formatSettings().shortDateFormat);
        if (dt.time() != QTime(0, 0))
            text += u' ' + dt.time().toString(formatSettings().longTimeFormat);
        return text;
    }
    case VarType::Boolean:
        return value_.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case VarType::ByteArray:
        // Each byte becomes one character, whatever encoding the bytes are in.
        return QString::fromLatin1(value_.toByteArray());
    default:
        // Only the integer codes are left by now; the floating ones were formatted above.
        if (isNumeric())
            return QString::number(value_.toLongLong());
        return value_.toString();
    }
}

} // namespace vorta
