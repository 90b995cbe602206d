/*
 * Checks how a Variant turns into text under a given regional setting, and pins its numeric type
 * codes and the conversion between dates and day counts. Each text case sets the default locale,
 * converts and puts the old one back, since that default is shared by the whole process.
 */
#include "platform/data/Variant.h"

#include <QLocale>

#include <gtest/gtest.h>

using vorta::Variant;

namespace {

struct TextCase
{
    const char* locale;
    Variant value;
    const char* text;
};

class VariantText : public ::testing::TestWithParam<TextCase>
{};

TEST_P(VariantText, ConvertsWithRegionalSeparators)
{
    // A QLocale made without arguments copies the current default, so this must come before
    // setDefault().
    const QLocale saved;
    QLocale::setDefault(QLocale(QString::fromLatin1(GetParam().locale)));
    EXPECT_EQ(GetParam().value.toText(), QString::fromUtf8(GetParam().text));
    // EXPECT_EQ lets the test go on after a mismatch, so the locale is restored then too.
    QLocale::setDefault(saved);
}

// Midnight on purpose: such a date prints without a time, while 37800 seconds later it prints
// 10:30:00.
const QDateTime march15(QDate(2024, 3, 15), QTime(0, 0));

// Numbers keep at most 15 significant digits, so 0.1 + 0.2 gives 0,3. Small ones stay plain down
// to 0,00001 and turn to an exponent at 1E-6. The locale changes the decimal sign only: no
// thousands separators appear, and dates stay day first under en_US.
INSTANTIATE_TEST_SUITE_P(
    Cases, VariantText,
    ::testing::Values(TextCase{"pt_BR", Variant::fromDouble(12.5), "12,5"}, TextCase{"en_US", Variant::fromDouble(12.5), "12.5"},
                      TextCase{"pt_BR", Variant::fromDouble(-2.25), "-2,25"},
                      TextCase{"pt_BR", Variant::fromDouble(1.0 / 3), "0,333333333333333"},
                      TextCase{"pt_BR", Variant::fromDouble(123456789012345678.0), "1,23456789012346E17"},
                      TextCase{"pt_BR", Variant::fromDouble(0.00001), "0,00001"},
                      TextCase{"pt_BR", Variant::fromDouble(0.000001), "1E-6"},
                      TextCase{"pt_BR", Variant::fromDouble(1500), "1500"},
                      // The fifteenth digit rounds half away from zero as written.
                      TextCase{"pt_BR", Variant::fromDouble(2.000000000000005), "2,00000000000001"},
                      TextCase{"en_US", Variant::fromDouble(-123456789.0123455), "-123456789.012346"},
                      TextCase{"pt_BR", Variant::fromDouble(0.1 + 0.2), "0,3"},
                      TextCase{"pt_BR", Variant::fromCurrency(1234.5), "1234,5"},
                      TextCase{"pt_BR", Variant::fromInteger(12), "12"},
                      TextCase{"pt_BR", Variant::fromDate(march15), "15/03/2024"},
                      TextCase{"en_US", Variant::fromDate(march15.addSecs(37800)), "15/03/2024 10:30:00"},
                      TextCase{"pt_BR", Variant::fromUString(QStringLiteral("Ação")), "Ação"},
                      TextCase{"pt_BR", Variant::null(), ""}, TextCase{"pt_BR", Variant(), ""}));

TEST(Variant, TypeCodesAndDayCounts)
{
    // The codes are fixed numbers with gaps, so reordering the enumeration must not shift them.
    EXPECT_EQ(int(Variant().type()), 0);
    EXPECT_EQ(int(Variant::null().type()), 1);
    EXPECT_EQ(int(Variant::fromSmallInt(1).type()), 2);
    EXPECT_EQ(int(Variant::fromInteger(1).type()), 3);
    EXPECT_EQ(int(Variant::fromSingle(1).type()), 4);
    EXPECT_EQ(int(Variant::fromDouble(1).type()), 5);
    EXPECT_EQ(int(Variant::fromCurrency(1).type()), 6);
    EXPECT_EQ(int(Variant::fromDate(march15).type()), 7);
    EXPECT_EQ(int(Variant::fromOleStr({}).type()), 8);
    EXPECT_EQ(int(Variant::fromBoolean(true).type()), 11);
    EXPECT_EQ(int(Variant::fromShortInt(1).type()), 16);
    EXPECT_EQ(int(Variant::fromByte(1).type()), 17);
    EXPECT_EQ(int(Variant::fromWord(1).type()), 18);
    EXPECT_EQ(int(Variant::fromLongWord(1).type()), 19);
    EXPECT_EQ(int(Variant::fromInt64(1).type()), 20);
    EXPECT_EQ(int(Variant::fromString({}).type()), 256);
    EXPECT_EQ(int(Variant::fromUString({}).type()), 258);

    // Day 0 is 30 December 1899 and the fraction is the part of the day gone by: .5 is noon, and
    // .125 of 24 hours is 3:00.
    EXPECT_DOUBLE_EQ(vorta::toDays(QDateTime(QDate(1899, 12, 30), QTime(0, 0))), 0.0);
    EXPECT_DOUBLE_EQ(vorta::toDays(QDateTime(QDate(2024, 3, 15), QTime(12, 0))), 45366.5);
    EXPECT_EQ(vorta::fromDays(45366.125), QDateTime(QDate(2024, 3, 15), QTime(3, 0)));
}

} // namespace
