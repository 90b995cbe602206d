#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace vorta::data {

enum class TokenKind { Space, Comment, String, QuotedName, Name, Number, Parameter, Symbol };

struct SqlToken
{
    TokenKind kind;
    QString text; // as written; for a Parameter the name without the colon

    bool is(TokenKind k) const { return kind == k; }
    bool isWord(QStringView word) const { return kind == TokenKind::Name && text.compare(word, Qt::CaseInsensitive) == 0; }
    bool isSymbol(QStringView s) const { return kind == TokenKind::Symbol && text == s; }
    bool isTrivia() const { return kind == TokenKind::Space || kind == TokenKind::Comment; }
};

// Splits SQL into tokens; string literals, quoted names and comments stay whole, so nothing inside them
// is ever taken for a parameter or a keyword. Unterminated literals run to the end of the text.
std::vector<SqlToken> tokenizeSql(const QString& sql);

// Writes tokens back; parameters come out as '?'.
QString joinTokens(const std::vector<SqlToken>& tokens);

// Parameter names in order of first use, each once (compared without regard to case).
QStringList parameterNames(const QString& sql);

} // namespace vorta::data
