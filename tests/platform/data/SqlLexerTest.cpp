/*
 * Splits SQL text into tokens and joins them again, checking that only real parameters turn into ?
 * and all other text comes back unchanged.
 */
#include "platform/data/SqlLexer.h"

#include <gtest/gtest.h>

using namespace vorta::data;

TEST(SqlLexer, ParametersAreFoundOnlyOutsideLiteralsNamesAndComments)
{
    const QString sql = QStringLiteral("select ':x', \"a:b\", c -- :d\n from t /* :e */ where f = :Chave and g = :1 "
                                       "and h = :CHAVE and i := 1 and j::int");
    // Chave and CHAVE are one name, kept as first spelled, yet each place gets its own ?.
    EXPECT_EQ(parameterNames(sql), (QStringList{QStringLiteral("Chave"), QStringLiteral("1")}));
    EXPECT_EQ(joinTokens(tokenizeSql(sql)),
              QStringLiteral("select ':x', \"a:b\", c -- :d\n from t /* :e */ where f = ? and g = ? and h = ? and i := 1 "
                             "and j::int"));
}

TEST(SqlLexer, LiteralsKeepDoubledQuotesAndUnterminatedTextRunsToTheEnd)
{
    const auto tokens = tokenizeSql(QStringLiteral("'it''s' \"x\"\"y\" 'open"));
    // The two spaces are tokens as well, at 1 and 3.
    ASSERT_EQ(tokens.size(), 5u);
    EXPECT_EQ(tokens[0].kind, TokenKind::String);
    EXPECT_EQ(tokens[0].text, QStringLiteral("'it''s'"));
    EXPECT_EQ(tokens[2].kind, TokenKind::QuotedName);
    EXPECT_EQ(tokens[2].text, QStringLiteral("\"x\"\"y\""));
    EXPECT_EQ(tokens[4].text, QStringLiteral("'open"));
}
