/*
 * Checks the conversions between numbers, dates and text that the embedded server does the way
 * Oracle does, along with its rounding and its LIKE matching. The functions are called directly,
 * without a database or a session. Where a result depends on national conventions, the test passes
 * an Nls value, built with true for the Brazilian ones and false for the American ones. The tests
 * share no state and can run in any order.
 */
#include "platform/base/Exception.h"
#include "sqlite/OracleFormat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace vorta::server;

TEST(OracleFormat, NumberFormatsPlaceSignZerosAndSeparators)
{
    const Nls br = Nls::of(true);
    const Nls us = Nls::of(false);
    // Without FM a place is kept for the sign, so 1 under "09" gives a blank and "01". 1e6 needs
    // seven digits where "999G999" has six, and the whole width, sign included, fills with eight
    // #.
    struct Case
    {
        double value;
        const char* format;
        const Nls* nls;
        const char* text;
    } cases[] = {
        {1, "09", &br, " 01"},          {12, "09", &br, " 12"},         {0, "999", &br, "   0"},
        {1234.5, "999G990D00", &br, "   1.234,50"}, {1234.5, "999G990D00", &us, "   1,234.50"},
        {-0.5, "FM990D00", &br, "-0,50"}, {0.125, "FM0D00", &br, "0,13"}, {2.675, "FM0D00", &us, "2.68"},
        {1e6, "999G999", &br, "########"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatNumber(c.value, QString::fromLatin1(c.format), *c.nls), QString::fromLatin1(c.text)) << c.format;
}

// 1.005 * 100 comes to 100.49999999999999 in binary, which plain rounding would take down to 1.00.
// Negative values round away from zero, as their positive twins do.
TEST(OracleFormat, RoundingToTheCentIsHalfUpOnTheWrittenValue)
{
    EXPECT_DOUBLE_EQ(roundTo(1.005, 2), 1.01);
    EXPECT_DOUBLE_EQ(roundTo(2.675, 2), 2.68);
    EXPECT_DOUBLE_EQ(roundTo(-2.675, 2), -2.68);
    EXPECT_DOUBLE_EQ(roundTo(1778.8235294, 2), 1778.82);
}

TEST(OracleFormat, DatesFollowTheFormatOrTheSessionDefault)
{
    const Nls br = Nls::of(true);
    const Nls us = Nls::of(false);
    EXPECT_EQ(textToDate(QStringLiteral("15/03/2024"), {}, br), QDateTime(QDate(2024, 3, 15), QTime(0, 0)));
    EXPECT_EQ(textToDate(QStringLiteral("15/03/2024 10:30:05"), {}, br), QDateTime(QDate(2024, 3, 15), QTime(10, 30, 5)));
    EXPECT_EQ(textToDate(QStringLiteral("15-MAR-24"), {}, us), QDateTime(QDate(2024, 3, 15), QTime(0, 0)));
    EXPECT_EQ(textToDate(QStringLiteral("2024-03-15"), QStringLiteral("YYYY-MM-DD"), us), QDateTime(QDate(2024, 3, 15), QTime(0, 0)));
    EXPECT_EQ(formatDate(QDateTime(QDate(2024, 2, 5), QTime(7, 8, 9)), QStringLiteral("DD/MM/YYYY HH24:MI:SS"), br),
              QStringLiteral("05/02/2024 07:08:09"));
    // Month 13 and an unknown format element are errors, not null dates.
    EXPECT_THROW(textToDate(QStringLiteral("15/13/2024"), {}, br), vorta::DatabaseError);
    EXPECT_THROW(textToDate(QStringLiteral("x"), QStringLiteral("QQ"), br), vorta::DatabaseError);
}

TEST(OracleFormat, LikeIsCaseSensitiveWithWildcardsAndEscape)
{
    EXPECT_TRUE(likeMatch(u"*BDE*LANGUAGE", u"*BDE*%"));
    EXPECT_FALSE(likeMatch(u"*bde*LANGUAGE", u"*BDE*%"));
    EXPECT_TRUE(likeMatch(u"AÇÃO", u"A_ÃO"));
    // The match has to try again: the first "bc" does not end the text, the second does.
    EXPECT_TRUE(likeMatch(u"abcabc", u"%b%c"));
    EXPECT_FALSE(likeMatch(u"abc", u"%d%"));
    EXPECT_TRUE(likeMatch(u"50%", u"50!%", u'!'));
    EXPECT_FALSE(likeMatch(u"500", u"50!%", u'!'));
}

TEST(OracleFormat, TextToNumberReadsCodesAndRoundsToAnyNumberOfPlaces)
{
    // Digits alone, as codes are kept, and the general forms around them.
    const std::pair<const char*, double> texts[] = {
        {"10001", 10001}, {"0042", 42}, {"0", 0}, {"999999999999999", 999999999999999.0}, {"1234567890123456", 1234567890123456.0},
        {" 17 ", 17},     {"-5", -5},   {"3,25", 3.25},
    };
    for (const auto& [text, value] : texts)
        EXPECT_EQ(textToNumber(QString::fromLatin1(text), Nls::of(true)), value) << text;
    // Rounding at any number of places: the scale is the power of ten std::pow gives.
    auto reference = [](double value, int places) {
        // The small push away from zero lifts products such as 100.49999999999999 over the half.
        const double scale = std::pow(10.0, places);
        const double scaled = value * scale;
        return std::round(scaled + std::copysign(std::max(1e-9, std::fabs(scaled) * 1e-12), scaled)) / scale;
    };
    // Negative places round to the left of the point: at -3, 1778.8235294 becomes 2000.
    for (int places = -3; places <= 25; ++places)
        for (double value : {1.5, -2.675, 1778.8235294, 0.1})
            EXPECT_EQ(roundTo(value, places), reference(value, places)) << value << ' ' << places;
}
