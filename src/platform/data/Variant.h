#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <cstdint>

namespace vorta {

// Type codes of the tagged value, as the data helpers distinguish them.
enum class VarType : std::uint16_t {
    Empty = 0,
    Null = 1,
    SmallInt = 2,
    Integer = 3,
    Single = 4,
    Double = 5,
    Currency = 6,
    Date = 7,
    OleStr = 8,
    Boolean = 11,
    ShortInt = 16,
    Byte = 17,
    Word = 18,
    LongWord = 19,
    Int64 = 20,
    String = 256,
    UString = 258,
    ByteArray = 0x2011,
};

// A date-time as a count of days since 30/12/1899, the time of day as the fraction. The count reads the
// date and the clock time as they stand, without any time zone.
double toDays(const QDateTime& dt);
QDateTime fromDays(double days);

// Number in general format: up to 15 significant digits (rounded half away from zero as written), the
// regional decimal separator.
QString formatGeneral(double value);

class Variant
{
public:
    Variant() = default; // empty

    static Variant null();
    static Variant fromSmallInt(std::int16_t v);
    static Variant fromInteger(std::int32_t v);
    static Variant fromInt64(std::int64_t v);
    static Variant fromShortInt(std::int8_t v);
    static Variant fromByte(std::uint8_t v);
    static Variant fromWord(std::uint16_t v);
    static Variant fromLongWord(std::uint32_t v);
    static Variant fromSingle(float v);
    static Variant fromDouble(double v);
    static Variant fromCurrency(double v);
    static Variant fromBoolean(bool v);
    static Variant fromDate(const QDateTime& v);
    static Variant fromString(const QString& v);     // single-byte string (256)
    static Variant fromUString(const QString& v);    // wide string (258)
    static Variant fromOleStr(const QString& v);
    static Variant fromBytes(const QByteArray& v);
    // From a database value: integers, floats, texts, dates, blobs; an invalid or null value gives null.
    static Variant fromQVariant(const QVariant& v);

    VarType type() const { return type_; }
    bool isEmpty() const { return type_ == VarType::Empty; }
    bool isNull() const { return type_ == VarType::Null; }
    bool isNumeric() const;
    bool isString() const;

    double toDouble() const;
    std::int64_t toInt64() const;
    QDateTime toDateTime() const;
    QByteArray toBytes() const;
    const QVariant& raw() const { return value_; }

    // The text form: numbers in general format with the regional decimal separator, dates as dd/mm/yyyy
    // (with hh:nn:ss when not midnight), strings as they are, null and empty as the empty text.
    QString toText() const;

    bool operator==(const Variant& other) const { return type_ == other.type_ && value_ == other.value_; }

private:
    Variant(VarType type, QVariant value)
        : type_(type)
        , value_(std::move(value))
    {}

    VarType type_ = VarType::Empty;
    QVariant value_;
};

} // namespace vorta
