/*
 * Cuts SQL text into tokens in one pass from left to right; writing statements with placeholders
 * and listing parameters both build on that. Each branch takes at least one character and none is
 * skipped, so the tokens hold the whole text apart from the colons of parameters.
 */
#include "SqlLexer.h"

namespace vorta::data {
namespace {

bool isNameStart(QChar c)
{
    return c.isLetter() || c == u'_';
}

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'#';
}

} // namespace

std::vector<SqlToken> tokenizeSql(const QString& sql)
{
    std::vector<SqlToken> tokens;
    const qsizetype n = sql.size();
    qsizetype i = 0;
    auto push = [&](TokenKind kind, qsizetype from, qsizetype to) { tokens.push_back({kind, sql.mid(from, to - from)}); };
    while (i < n) {
        const QChar c = sql.at(i);
        const qsizetype start = i;
        if (c.isSpace()) {
            while (i < n && sql.at(i).isSpace())
                ++i;
            push(TokenKind::Space, start, i);
        } else if (c == u'-' && i + 1 < n && sql.at(i + 1) == u'-') {
            // The line break is left for the next Space token, so dropping a comment does not join
            // two lines.
            while (i < n && sql.at(i) != u'\n')
                ++i;
            push(TokenKind::Comment, start, i);
        } else if (c == u'/' && i + 1 < n && sql.at(i + 1) == u'*') {
            const qsizetype end = sql.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? n : end + 2;
            push(TokenKind::Comment, start, i);
        } else if (c == u'\'' || c == u'"') {
            ++i;
            while (i < n) {
                if (sql.at(i) == c) {
                    // A doubled quote stands for one inside the literal: 'it''s' is a single
                    // token.
                    if (i + 1 < n && sql.at(i + 1) == c) {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            push(c == u'\'' ? TokenKind::String : TokenKind::QuotedName, start, i);
        } else if (isNameStart(c)) {
            while (i < n && isNameChar(sql.at(i)))
                ++i;
            push(TokenKind::Name, start, i);
        } else if (c.isDigit() || (c == u'.' && i + 1 < n && sql.at(i + 1).isDigit())) {
            while (i < n && (sql.at(i).isDigit() || sql.at(i) == u'.'))
                ++i;
            // The exponent is taken only when a digit follows: "1e-5" is one number, while "1else"
            // gives the number 1 and the name else.
            if (i < n && (sql.at(i) == u'e' || sql.at(i) == u'E')) {
                qsizetype j = i + 1;
                if (j < n && (sql.at(j) == u'+' || sql.at(j) == u'-'))
                    ++j;
                if (j < n && sql.at(j).isDigit()) {
                    i = j;
                    while (i < n && sql.at(i).isDigit())
                        ++i;
                }
            }
            // Must come before the parameter branch: otherwise the second colon of "x::int" would
            // start a parameter named int.
            push(TokenKind::Number, start, i);
        } else if (c == u':' && i + 1 < n && sql.at(i + 1) == u':') {
            i += 2;
            push(TokenKind::Symbol, start, i);
        } else if (c == u':' && i + 1 < n && (isNameChar(sql.at(i + 1)))) {
            // Any name character may come first here, so ":1" is a parameter too; ":=" is not and
            // falls to the symbols.
            ++i;
            while (i < n && isNameChar(sql.at(i)))
                ++i;
            tokens.push_back({TokenKind::Parameter, sql.mid(start + 1, i - start - 1)});
        } else {
            static const QString twoCharSymbols[] = {QStringLiteral("||"), QStringLiteral("<="), QStringLiteral(">="),
                                                     QStringLiteral("<>"), QStringLiteral("!="), QStringLiteral(":="),
                                                     QStringLiteral("=>")};
            qsizetype len = 1;
            for (const QString& s : twoCharSymbols) {
                // At the last character the view is one long and matches none of the pairs.
                if (QStringView(sql).mid(i, 2) == s) {
                    len = 2;
                    break;
                }
            }
            i += len;
            push(TokenKind::Symbol, start, i);
        }
    }
    return tokens;
}

QString joinTokens(const std::vector<SqlToken>& tokens)
{
    QString out;
    for (const SqlToken& t : tokens)
        out += t.kind == TokenKind::Parameter ? QStringLiteral("?") : t.text;
    return out;
}

QStringList parameterNames(const QString& sql)
{
    QStringList names;
    for (const SqlToken& t : tokenizeSql(sql)) {
        // Unlike the placeholders of joinTokens, a name counts once: ":id = :ID" has two '?' but
        // lists only id, as first spelled.
        if (t.kind == TokenKind::Parameter && !names.contains(t.text, Qt::CaseInsensitive))
            names << t.text;
    }
    return names;
}

} // namespace vorta::data
