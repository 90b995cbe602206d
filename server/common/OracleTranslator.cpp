#include "OracleTranslator.h"

#include <limits>

#include "platform/base/Exception.h"
#include "platform/data/SqlLexer.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

namespace vorta::server {
namespace {


using data::EngineStatement;
using data::SqlToken;
using data::TokenKind;
using Tokens = std::vector<SqlToken>;

// The target of the translation under way on this thread.
thread_local const OracleTarget* currentTarget = nullptr;

const OracleTarget& target()
{
    return *currentTarget;
}

// Which parameters the data layer bound as text; all of them when it did not say.
struct TextParameters
{
    const QStringList* names = nullptr;
    bool contains(const QString& name) const { return !names || names->contains(name, Qt::CaseInsensitive); }
};

class StatementTables;

// What is known of the statement under way on this thread: its tables, and how its parameters are bound.
struct StatementContext
{
    const StatementTables* tables = nullptr;
    TextParameters text;
    const QSet<QString>* dates = nullptr; // parameters bound as dates, upper case
};
thread_local const StatementContext* currentStatement = nullptr;

[[noreturn]] void cannotTranslate(const QString& construct)
{
    throw DatabaseError(QStringLiteral("The %1 cannot run this statement: %2 is not supported").arg(target().serverName(), construct));
}

QString routine(Builtin b)
{
    return target().routine(b);
}

SqlToken name(const QString& text) { return {TokenKind::Name, text}; }
SqlToken symbol(const QString& text) { return {TokenKind::Symbol, text}; }
SqlToken space() { return {TokenKind::Space, QStringLiteral(" ")}; }

size_t nextSig(const Tokens& t, size_t i)
{
    for (++i; i < t.size(); ++i)
        if (!t[i].isTrivia())
            return i;
    return t.size();
}

// Index of the previous significant token, or npos.
size_t prevSig(const Tokens& t, size_t i)
{
    while (i-- > 0)
        if (!t[i].isTrivia())
            return i;
    return std::string::npos;
}

size_t firstSig(const Tokens& t)
{
    for (size_t i = 0; i < t.size(); ++i)
        if (!t[i].isTrivia())
            return i;
    return t.size();
}

// The significant tokens of [first, last).
std::vector<size_t> significant(const Tokens& t, size_t first, size_t last)
{
    std::vector<size_t> sig;
    for (size_t k = first; k < last && k < t.size(); ++k) {
        if (!t[k].isTrivia())
            sig.push_back(k);
    }
    return sig;
}

size_t matchClose(const Tokens& t, size_t open)
{
    int depth = 0;
    for (size_t i = open; i < t.size(); ++i) {
        if (t[i].isSymbol(u"("))
            ++depth;
        else if (t[i].isSymbol(u")") && --depth == 0)
            return i;
    }
    cannotTranslate(QStringLiteral("an unbalanced parenthesis"));
}

Tokens slice(const Tokens& t, size_t from, size_t to) // [from, to)
{
    return Tokens(t.begin() + std::ptrdiff_t(from), t.begin() + std::ptrdiff_t(std::min(to, t.size())));
}

Tokens trimmed(Tokens t)
{
    while (!t.empty() && (t.back().isTrivia() || t.back().isSymbol(u";") || t.back().isSymbol(u"/")))
        t.pop_back();
    const size_t f = firstSig(t);
    return slice(t, f, t.size());
}

// A dotted name starting at i: its parts and the index of its last token.
struct Chain
{
    QStringList parts;
    size_t last = 0;
};

Chain readChain(const Tokens& t, size_t i)
{
    Chain c;
    c.parts << t[i].text;
    c.last = i;
    for (;;) {
        const size_t dot = nextSig(t, c.last);
        if (dot >= t.size() || !t[dot].isSymbol(u"."))
            break;
        const size_t part = nextSig(t, dot);
        if (part >= t.size() || (t[part].kind != TokenKind::Name && t[part].kind != TokenKind::QuotedName))
            break;
        c.parts << t[part].text;
        c.last = part;
    }
    return c;
}

void checkSupported(const Tokens& t)
{
    for (size_t i = 0; i < t.size(); ++i) {
        const SqlToken& tok = t[i];
        if (tok.kind == TokenKind::Number)
            checkNumberHeld(tok.text, true);
        if (tok.isWord(u"ROWNUM"))
            cannotTranslate(QStringLiteral("ROWNUM"));
        if (tok.isWord(u"CONNECT") && nextSig(t, i) < t.size() && t[nextSig(t, i)].isWord(u"BY"))
            cannotTranslate(QStringLiteral("CONNECT BY"));
        if (tok.isWord(u"MERGE") && i == firstSig(t))
            cannotTranslate(QStringLiteral("MERGE"));
        if (tok.isSymbol(u":="))
            cannotTranslate(QStringLiteral("the PL/SQL assignment :="));
        if (tok.isSymbol(u"(")) {
            const size_t a = nextSig(t, i);
            const size_t b = nextSig(t, a);
            if (b < t.size() && t[a].isSymbol(u"+") && t[b].isSymbol(u")"))
                cannotTranslate(QStringLiteral("the outer join operator (+)"));
        }
    }
}

// Names, package members, TABLE (), SYSDATE, USER, NVL, SUM, MINUS, '' and DELETE without FROM.
Tokens resolveNames(const Tokens& in)
{
    Tokens out;
    const size_t first = firstSig(in);
    for (size_t i = 0; i < in.size(); ++i) {
        const SqlToken& tok = in[i];
        if (tok.kind == TokenKind::String && tok.text == QLatin1String("''")) {
            out.push_back(name(QStringLiteral("NULL")));
            continue;
        }
        if (tok.kind != TokenKind::Name) {
            out.push_back(tok);
            continue;
        }
        const size_t prev = prevSig(in, i);
        const bool afterDot = prev != std::string::npos && in[prev].isSymbol(u".");
        const size_t next = nextSig(in, i);
        const bool beforeParen = next < in.size() && in[next].isSymbol(u"(");
        if (tok.isWord(u"ROWID") && !beforeParen && !target().rowId().isEmpty()) {
            out.push_back(name(target().rowId()));
            continue;
        }
        if (afterDot) {
            out.push_back(tok);
            continue;
        }
        if (i == first && tok.isWord(u"DELETE")) {
            out.push_back(tok);
            if (next < in.size() && !in[next].isWord(u"FROM")) {
                out.push_back(space());
                out.push_back(name(QStringLiteral("FROM")));
            }
            continue;
        }
        if (tok.isWord(u"TABLE") && beforeParen) {
            const size_t inner = nextSig(in, next);
            if (inner < in.size() && in[inner].kind == TokenKind::Name) {
                const Chain chain = readChain(in, inner);
                const size_t close = nextSig(in, chain.last);
                const ObjectName* object = target().findObject(chain.parts.join(u'.'));
                if (close < in.size() && in[close].isSymbol(u")")) {
                    if (!object || object->kind != ObjectKind::TableFunction)
                        cannotTranslate(QStringLiteral("TABLE (%1)").arg(chain.parts.join(u'.')));
                    out.push_back(name(QString::fromLatin1(object->engine)));
                    i = close;
                    continue;
                }
            }
            cannotTranslate(QStringLiteral("this use of TABLE ()"));
        }
        const Chain chain = readChain(in, i);
        if (chain.parts.size() >= 2) {
            const QString dotted = chain.parts.join(u'.');
            const ObjectName* object = target().findObject(dotted);
            const size_t after = nextSig(in, chain.last);
            // A table's column list follows its name after INTO, ON, TABLE or REFERENCES.
            const bool tableContext = prev != std::string::npos
                                      && (in[prev].isWord(u"INTO") || in[prev].isWord(u"ON") || in[prev].isWord(u"TABLE")
                                          || in[prev].isWord(u"REFERENCES"));
            const bool call = !tableContext && after < in.size() && in[after].isSymbol(u"(");
            if (object) {
                if (object->kind == ObjectKind::TableFunction)
                    cannotTranslate(QStringLiteral("%1 outside TABLE ()").arg(dotted));
                out.push_back(name(QString::fromLatin1(object->engine)));
                if ((object->kind == ObjectKind::Function || object->kind == ObjectKind::Procedure) && !call) {
                    out.push_back(symbol(QStringLiteral("(")));
                    out.push_back(symbol(QStringLiteral(")")));
                }
                i = chain.last;
                continue;
            }
            if (call)
                cannotTranslate(QStringLiteral("the unknown routine %1").arg(dotted));
            out.push_back(tok);
            continue;
        }
        if (tok.isWord(u"SYSDATE") || (tok.isWord(u"USER") && !beforeParen)) {
            out.push_back(name(routine(tok.isWord(u"SYSDATE") ? Builtin::Sysdate : Builtin::User)));
            out.push_back(symbol(QStringLiteral("(")));
            out.push_back(symbol(QStringLiteral(")")));
            continue;
        }
        if (tok.isWord(u"DUAL") && !beforeParen && !target().dualTable().isEmpty()) {
            out.push_back(name(target().dualTable()));
            continue;
        }
        if ((tok.isWord(u"TO_CHAR") || tok.isWord(u"TO_NUMBER") || tok.isWord(u"TO_DATE")) && beforeParen) {
            const QString own = routine(tok.isWord(u"TO_CHAR") ? Builtin::ToChar : tok.isWord(u"TO_NUMBER") ? Builtin::ToNumber : Builtin::ToDate);
            out.push_back(own.isEmpty() ? tok : name(own));
            continue;
        }
        if (tok.isWord(u"NVL") && beforeParen) {
            out.push_back(name(target().nvl()));
            continue;
        }
        // SUM adds exactly, as Oracle's NUMBER does (also over a window).
        if (tok.isWord(u"SUM") && beforeParen && !routine(Builtin::Sum).isEmpty()) {
            out.push_back(name(routine(Builtin::Sum)));
            continue;
        }
        // Unicode-aware case functions; the engine's own only know A to Z.
        if ((tok.isWord(u"UPPER") || tok.isWord(u"LOWER")) && beforeParen) {
            out.push_back(name(routine(tok.isWord(u"UPPER") ? Builtin::Upper : Builtin::Lower)));
            continue;
        }
        if (tok.isWord(u"MINUS")) {
            out.push_back(name(QStringLiteral("EXCEPT")));
            continue;
        }
        out.push_back(tok);
    }
    return out;
}

// Words that never stand for a value, so an operand never starts with one.
bool isReservedWord(const SqlToken& tok)
{
    static const char* const words[] = {
        "SELECT", "FROM",   "WHERE",  "AND",    "OR",     "NOT",       "AS",        "ON",      "JOIN",      "INNER",
        "LEFT",   "RIGHT",  "FULL",   "OUTER",  "CROSS",  "NATURAL",   "USING",     "GROUP",   "BY",        "ORDER",
        "HAVING", "UNION",  "INTERSECT", "EXCEPT", "MINUS", "ALL",     "DISTINCT",  "ANY",     "SOME",      "CASE",
        "WHEN",   "THEN",   "ELSE",   "END",    "IS",     "IN",        "BETWEEN",   "LIKE",    "ESCAPE",    "EXISTS",
        "INTO",   "VALUES", "SET",    "UPDATE", "DELETE", "INSERT",    "WITH",      "ASC",     "DESC",      "NULLS",
        "OVER",   "PARTITION", "PRIOR", "RETURNING", "LIMIT", "OFFSET", "FETCH",    "FOR",     "COLLATE",   "ROWS",
        "RANGE",  "FILTER", "WITHIN"};
    return tok.kind == TokenKind::Name
           && std::any_of(std::begin(words), std::end(words), [&](const char* w) { return tok.isWord(QString::fromLatin1(w)); });
}

bool isSign(const SqlToken& tok)
{
    return tok.isSymbol(u"-") || tok.isSymbol(u"+");
}

bool isArithmetic(const SqlToken& tok)
{
    return isSign(tok) || tok.isSymbol(u"*") || tok.isSymbol(u"/") || tok.isSymbol(u"||");
}

// The END that closes the CASE at token caseWord.
size_t caseEnd(const Tokens& t, size_t caseWord)
{
    int depth = 0;
    for (size_t k = caseWord; k < t.size(); ++k) {
        if (t[k].isWord(u"CASE"))
            ++depth;
        else if (t[k].isWord(u"END") && --depth == 0)
            return k;
    }
    cannotTranslate(QStringLiteral("CASE without END"));
}

// The last token of the value that starts at token i (no sign), or npos when none starts there.
size_t primaryEnd(const Tokens& t, size_t i)
{
    const SqlToken& tok = t[i];
    switch (tok.kind) {
    case TokenKind::String:
    case TokenKind::Number:
    case TokenKind::Parameter:
        return i;
    case TokenKind::Symbol:
        return tok.isSymbol(u"(") ? matchClose(t, i) : std::string::npos;
    case TokenKind::Name:
    case TokenKind::QuotedName: {
        if (tok.isWord(u"CASE"))
            return caseEnd(t, i);
        if (tok.isWord(u"DATE") || tok.isWord(u"TIMESTAMP")) {
            const size_t literal = nextSig(t, i);
            if (literal < t.size() && t[literal].kind == TokenKind::String)
                return literal;
        }
        if (isReservedWord(tok))
            return std::string::npos;
        size_t last = readChain(t, i).last;
        const size_t paren = nextSig(t, last);
        if (paren >= t.size() || !t[paren].isSymbol(u"("))
            return last;
        // A call, with what an aggregate or analytic call may have after its arguments.
        last = matchClose(t, paren);
        for (;;) {
            size_t k = nextSig(t, last);
            if (k >= t.size())
                return last;
            if (t[k].isWord(u"WITHIN") && nextSig(t, k) < t.size() && t[nextSig(t, k)].isWord(u"GROUP"))
                k = nextSig(t, k);
            else if (!t[k].isWord(u"OVER") && !t[k].isWord(u"FILTER") && !t[k].isWord(u"KEEP"))
                return last;
            const size_t next = nextSig(t, k);
            if (next >= t.size())
                return last;
            if (t[next].isSymbol(u"("))
                last = matchClose(t, next);
            else if (t[k].isWord(u"OVER") && (t[next].kind == TokenKind::Name || t[next].kind == TokenKind::QuotedName))
                last = next; // a named window
            else
                return last;
        }
    }
    default:
        return std::string::npos;
    }
}

// Where an operand ends, as Oracle reads an expression: ||, + and - bind alike from left to right, * and
// / tighter, a sign tighter still. An operand is a literal, a parameter, a (qualified) name, a call, a
// parenthesised group or CASE ... END, with any signs before it. The last token of the operand that
// starts at token i, or npos when none starts there.
size_t operandEnd(const Tokens& t, size_t i)
{
    size_t k = i;
    while (k < t.size() && isSign(t[k]))
        k = nextSig(t, k);
    return k < t.size() ? primaryEnd(t, k) : std::string::npos;
}

Tokens rewriteArithmetic(const Tokens& t);

// The operand [first, last] with the expressions nested in it rewritten.
Tokens operandTokens(const Tokens& t, size_t first, size_t last)
{
    size_t p = first;
    while (isSign(t[p]))
        p = nextSig(t, p);
    Tokens out = slice(t, first, p);
    auto nested = [&](size_t open, size_t close) { // keeps t[open] and t[close], rewrites what is between
        out.push_back(t[open]);
        const Tokens inner = rewriteArithmetic(slice(t, open + 1, close));
        out.insert(out.end(), inner.begin(), inner.end());
        out.push_back(t[close]);
    };
    if (t[p].isWord(u"CASE")) {
        nested(p, last);
        return out;
    }
    for (size_t k = p; k <= last; ++k) {
        if (t[k].isSymbol(u"(")) {
            const size_t close = matchClose(t, k);
            nested(k, close);
            k = close;
        } else {
            out.push_back(t[k]);
        }
    }
    return out;
}

Tokens functionCall(const QString& function, const std::vector<Tokens>& args)
{
    Tokens out{name(function), symbol(QStringLiteral("("))};
    for (size_t n = 0; n < args.size(); ++n) {
        if (n > 0)
            out.push_back(symbol(QStringLiteral(",")));
        out.insert(out.end(), args[n].begin(), args[n].end());
    }
    out.push_back(symbol(QStringLiteral(")")));
    return out;
}

// An operand of ||, as the engine's Concat takes it.
Tokens concatOperand(Tokens operand)
{
    const QString wrapper = target().concatOperand();
    return wrapper.isEmpty() ? operand : functionCall(wrapper, {operand});
}

// What an operand of an arithmetic expression is, as far as the statement tells: a number, a text
// (a literal, or a parameter bound as text), a date (a column declared as one, a parameter bound as one,
// SYSDATE, TO_DATE, and what is worked out of them), or anything else.
enum class ValueKind { Other, Number, Text, Date };

ValueKind operandKind(const Tokens& t, size_t first, size_t last); // defined with the statement's tables

// The kind of `left op right`, as Oracle types it: a date plus or minus a number is a date, a date minus
// a date the number of days between them.
ValueKind combinedKind(ValueKind left, const SqlToken& op, ValueKind right)
{
    if (op.isSymbol(u"||"))
        return ValueKind::Text;
    if (!isSign(op))
        return ValueKind::Number;
    const bool minus = op.isSymbol(u"-");
    if (left == ValueKind::Date)
        return right == ValueKind::Date ? (minus ? ValueKind::Number : ValueKind::Other)
               : right == ValueKind::Other ? (minus ? ValueKind::Other : ValueKind::Date)
                                           : ValueKind::Date;
    if (right == ValueKind::Date)
        return minus ? ValueKind::Other : ValueKind::Date;
    return left == ValueKind::Other || right == ValueKind::Other ? ValueKind::Other : ValueKind::Number;
}

// An expression of operands joined by ||, +, -, * and /: Oracle's || ignores nulls and its division is
// exact, so each || and / becomes a call on exactly its two operands (a run of || one call). A text
// operand of +, -, * or / is a number under the session's NLS settings, as Oracle converts it; a date
// plus or minus a number, and a date minus a date, become the engine's date routines. What has none of
// those is written back as it was.
Tokens rewriteChain(const Tokens& t, const std::vector<std::pair<size_t, size_t>>& operands)
{
    auto op = [&](size_t k) -> const SqlToken& { return t[nextSig(t, operands[k - 1].second)]; }; // before operand k
    auto between = [&](size_t k) { return slice(t, operands[k - 1].second + 1, operands[k].first); }; // with the operator
    auto append = [](Tokens& to, const Tokens& more) { to.insert(to.end(), more.begin(), more.end()); };
    auto arithmetic = [&](size_t k) {
        return (k > 0 && !op(k).isSymbol(u"||")) || (k + 1 < operands.size() && !op(k + 1).isSymbol(u"||"));
    };
    // Only operands of + - * / have a kind that matters; a lone operand or a run of || is left as it is.
    std::vector<ValueKind> kinds(operands.size(), ValueKind::Other);
    for (size_t k = 1; k < operands.size(); ++k) {
        if (!op(k).isSymbol(u"||")) {
            for (size_t j = 0; j < operands.size(); ++j)
                kinds[j] = operandKind(t, operands[j].first, operands[j].second);
            break;
        }
    }
    auto operand = [&](size_t k) {
        Tokens tokens = operandTokens(t, operands[k].first, operands[k].second);
        if (kinds[k] != ValueKind::Text || !arithmetic(k))
            return tokens;
        size_t p = 0;
        while (isSign(tokens[p]) || tokens[p].isTrivia())
            ++p;
        Tokens converted = slice(tokens, 0, p);
        append(converted, functionCall(routine(Builtin::NlsNumber), {slice(tokens, p, tokens.size())}));
        kinds[k] = ValueKind::Number;
        return converted;
    };
    // Arithmetic on a NULL is NULL, of no type, for an engine that would otherwise type it from the other operand.
    const bool foldsNull = target().writesNullParameters();
    auto isNull = [&](size_t k) {
        const std::vector<size_t> sig = significant(t, operands[k].first, operands[k].second + 1);
        return foldsNull && !sig.empty() && std::all_of(sig.begin(), sig.end() - 1, [&](size_t s) { return isSign(t[s]); }) && t[sig.back()].isWord(u"NULL");
    };
    const Tokens null{name(QStringLiteral("NULL"))};
    Tokens sum;
    ValueKind sumKind = ValueKind::Other;
    bool sumNull = false;
    std::vector<Tokens> concatenated;
    for (size_t k = 0; k < operands.size();) {
        // A term: operands joined by * and /.
        Tokens term = operand(k);
        ValueKind termKind = kinds[k];
        bool termNull = isNull(k);
        size_t m = k + 1;
        for (; m < operands.size() && (op(m).isSymbol(u"*") || op(m).isSymbol(u"/")); ++m) {
            const Tokens right = operand(m);
            termKind = ValueKind::Number;
            termNull = termNull || isNull(m);
            if (op(m).isSymbol(u"/")) {
                term = functionCall(routine(Builtin::Divide), {term, right});
            } else {
                append(term, between(m));
                append(term, right);
            }
        }
        if (termNull && m > k + 1) {
            term = null;
            termKind = ValueKind::Other;
        }
        if (k == 0) {
            sum = std::move(term);
            sumKind = termKind;
            sumNull = termNull;
        } else if (op(k).isSymbol(u"||")) {
            if (concatenated.empty())
                concatenated.push_back(concatOperand(std::move(sum)));
            concatenated.push_back(concatOperand(std::move(term)));
            sumKind = ValueKind::Text;
            sumNull = false;
        } else {
            if (!concatenated.empty()) {
                sum = functionCall(routine(Builtin::Concat), concatenated);
                concatenated.clear();
            }
            const bool minus = op(k).isSymbol(u"-");
            const ValueKind kind = combinedKind(sumKind, op(k), termKind);
            if (sumNull || termNull) {
                sum = null;
                sumKind = ValueKind::Other;
                sumNull = true;
                k = m;
                continue;
            }
            if (sumKind == ValueKind::Date) {
                sum = functionCall(routine(minus ? Builtin::DateSubtract : Builtin::DateAdd), {sum, term});
            } else if (termKind == ValueKind::Date && !minus) {
                sum = functionCall(routine(Builtin::DateAdd), {term, sum});
            } else {
                append(sum, between(k));
                append(sum, term);
            }
            sumKind = kind;
        }
        k = m;
    }
    return concatenated.empty() ? sum : functionCall(routine(Builtin::Concat), concatenated);
}

// The operands of the expression that starts at token i, each [first, last]; empty when none starts there.
std::vector<std::pair<size_t, size_t>> expressionOperands(const Tokens& t, size_t i)
{
    const size_t end = t[i].isTrivia() ? std::string::npos : operandEnd(t, i);
    if (end == std::string::npos)
        return {};
    std::vector<std::pair<size_t, size_t>> operands{{i, end}};
    for (;;) {
        const size_t op = nextSig(t, operands.back().second);
        if (op >= t.size() || !isArithmetic(t[op]))
            break;
        const size_t next = nextSig(t, op);
        const size_t nextEnd = next < t.size() ? operandEnd(t, next) : std::string::npos;
        if (nextEnd == std::string::npos)
            break;
        operands.push_back({next, nextEnd});
    }
    return operands;
}

// The kind of the tokens when they are one expression of operands and operators, else Other.
ValueKind expressionKind(const Tokens& t)
{
    const size_t first = firstSig(t);
    if (first >= t.size())
        return ValueKind::Other;
    const auto operands = expressionOperands(t, first);
    if (operands.empty() || nextSig(t, operands.back().second) < t.size())
        return ValueKind::Other;
    ValueKind kind = operandKind(t, operands[0].first, operands[0].second);
    for (size_t k = 1; k < operands.size(); ++k)
        kind = combinedKind(kind, t[nextSig(t, operands[k - 1].second)], operandKind(t, operands[k].first, operands[k].second));
    return kind;
}

Tokens rewriteArithmetic(const Tokens& t)
{
    Tokens out;
    out.reserve(t.size());
    for (size_t i = 0; i < t.size();) {
        const std::vector<std::pair<size_t, size_t>> operands = expressionOperands(t, i);
        if (operands.empty()) {
            out.push_back(t[i++]);
            continue;
        }
        const Tokens rewritten = rewriteChain(t, operands);
        out.insert(out.end(), rewritten.begin(), rewritten.end());
        i = operands.back().second + 1;
    }
    return out;
}

// Oracle's LIKE has no escape character unless the statement names one; an engine whose LIKE takes the
// backslash for one is told it has none, so that a search text holding a backslash finds what it says.
Tokens likeWithoutEscape(const Tokens& t)
{
    if (!target().likeEscapesByDefault())
        return t;
    std::set<size_t> after; // the last token of each pattern that names no escape character
    for (size_t i = 0; i < t.size(); ++i) {
        if (!t[i].isWord(u"LIKE"))
            continue;
        size_t end = operandEnd(t, nextSig(t, i));
        while (end != std::string::npos) {
            const size_t op = nextSig(t, end);
            if (op >= t.size() || !isArithmetic(t[op]))
                break;
            const size_t next = nextSig(t, op);
            end = next < t.size() ? operandEnd(t, next) : std::string::npos;
        }
        if (end == std::string::npos)
            continue;
        const size_t following = nextSig(t, end);
        if (following < t.size() && t[following].isWord(u"ESCAPE"))
            continue;
        after.insert(end);
    }
    if (after.empty())
        return t;
    Tokens out;
    out.reserve(t.size() + 4 * after.size());
    for (size_t i = 0; i < t.size(); ++i) {
        out.push_back(t[i]);
        if (after.count(i)) {
            out.push_back(space());
            out.push_back(name(QStringLiteral("ESCAPE")));
            out.push_back(space());
            out.push_back({TokenKind::String, QStringLiteral("''")});
        }
    }
    return out;
}

// DECODE(a, s1, r1, ..., [default]) becomes a CASE that, like DECODE, finds NULL equal to NULL.
Tokens rewriteDecode(const Tokens& t)
{
    Tokens out;
    for (size_t i = 0; i < t.size(); ++i) {
        const size_t open = nextSig(t, i);
        if (!t[i].isWord(u"DECODE") || open >= t.size() || !t[open].isSymbol(u"(")) {
            out.push_back(t[i]);
            continue;
        }
        const size_t close = matchClose(t, open);
        std::vector<Tokens> args;
        Tokens current;
        int depth = 0;
        for (size_t j = open + 1; j < close; ++j) {
            if (t[j].isSymbol(u"("))
                ++depth;
            else if (t[j].isSymbol(u")"))
                --depth;
            if (depth == 0 && t[j].isSymbol(u",")) {
                args.push_back(rewriteDecode(current));
                current.clear();
                continue;
            }
            current.push_back(t[j]);
        }
        args.push_back(rewriteDecode(current));
        if (args.size() < 3)
            cannotTranslate(QStringLiteral("DECODE with fewer than three arguments"));
        auto paren = [&](const Tokens& e) {
            out.push_back(symbol(QStringLiteral("(")));
            out.insert(out.end(), e.begin(), e.end());
            out.push_back(symbol(QStringLiteral(")")));
        };
        auto word = [&](const char* w) {
            out.push_back(space());
            out.push_back(name(QString::fromLatin1(w)));
            out.push_back(space());
        };
        out.push_back(symbol(QStringLiteral("(")));
        out.push_back(name(QStringLiteral("CASE")));
        size_t n = 1;
        for (; n + 1 < args.size(); n += 2) {
            word("WHEN");
            paren(args[0]);
            out.push_back(space());
            out.push_back(name(target().nullSafeEquals()));
            out.push_back(space());
            paren(args[n]);
            word("THEN");
            paren(args[n + 1]);
        }
        if (n < args.size()) {
            word("ELSE");
            paren(args[n]);
        }
        word("END");
        out.push_back(symbol(QStringLiteral(")")));
        i = close;
    }
    return out;
}

// Words that end an ORDER BY clause (a window's frame, FOR UPDATE, a set operator).
bool endsOrderBy(const SqlToken& tok)
{
    static const char* const words[] = {"ROWS", "RANGE", "GROUPS", "FOR", "LIMIT", "OFFSET", "FETCH",
                                        "UNION", "INTERSECT", "EXCEPT", "MINUS"};
    return tok.isSymbol(u";")
           || (tok.kind == TokenKind::Name
               && std::any_of(std::begin(words), std::end(words), [&](const char* w) { return tok.isWord(QString::fromLatin1(w)); }));
}

// Oracle sorts nulls after every value: last in ascending order, first in descending order. Each ORDER BY
// term that does not say where its nulls go is told so.
Tokens oracleNullOrder(const Tokens& t)
{
    std::vector<std::pair<size_t, bool>> marks; // after that token: nulls first?
    auto markTerm = [&](size_t from, size_t to) { // [from, to)
        size_t last = to;
        while (last > from && t[last - 1].isTrivia())
            --last;
        if (last == from)
            return;
        const SqlToken& end = t[last - 1];
        if (end.isWord(u"FIRST") || end.isWord(u"LAST")) {
            const size_t before = prevSig(t, last - 1);
            if (before != std::string::npos && before >= from && t[before].isWord(u"NULLS"))
                return;
        }
        marks.emplace_back(last - 1, end.isWord(u"DESC"));
    };
    for (size_t i = 0; i < t.size(); ++i) {
        if (!t[i].isWord(u"ORDER"))
            continue;
        const size_t by = nextSig(t, i);
        if (by >= t.size() || !t[by].isWord(u"BY"))
            continue;
        int depth = 0;
        size_t termStart = by + 1;
        size_t k = by + 1;
        for (; k < t.size(); ++k) {
            const SqlToken& tok = t[k];
            if (tok.isSymbol(u"(")) {
                ++depth;
            } else if (tok.isSymbol(u")")) {
                if (--depth < 0)
                    break;
            } else if (depth == 0 && tok.isSymbol(u",")) {
                markTerm(termStart, k);
                termStart = k + 1;
            } else if (depth == 0 && endsOrderBy(tok)) {
                break;
            }
        }
        markTerm(termStart, k);
    }
    if (marks.empty())
        return t;
    std::sort(marks.begin(), marks.end());
    Tokens out;
    out.reserve(t.size() + 4 * marks.size());
    size_t m = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        out.push_back(t[i]);
        for (; m < marks.size() && marks[m].first == i; ++m) {
            out.push_back(space());
            out.push_back(name(QStringLiteral("NULLS")));
            out.push_back(space());
            out.push_back(name(QString::fromLatin1(marks[m].second ? "FIRST" : "LAST")));
        }
    }
    return out;
}

// A name as the engine knows it: unquoted upper case, quoted as written. Names the dialect put in for
// Oracle's (VORTA.EST06_SALDO) are one token holding their dots.
QStringList nameParts(const Tokens& t, size_t first, size_t last)
{
    QStringList parts;
    for (size_t k = first; k <= last; ++k) {
        if (t[k].kind == TokenKind::Name)
            parts << t[k].text.toUpper().split(u'.');
        else if (t[k].kind == TokenKind::QuotedName)
            parts << t[k].text.mid(1, t[k].text.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
    }
    return parts;
}

// The tables a statement reads or changes (FROM lists, joins, UPDATE), with their aliases, and the
// declared type of their columns from the engine's schema. A column is resolved when every table it
// may belong to is a table of the schema and those that have it agree on its type; a derived table, a
// view or a WITH query it may come from leaves it unresolved.
class StatementTables
{
public:
    explicit StatementTables(const Tokens& t)
        : known_(target().knowsSchema())
    {
        if (known_)
            collect(t);
    }

    ColumnType typeOf(const QStringList& column) const
    {
        if (!known_ || column.isEmpty() || column.size() > 3)
            return ColumnType::Unknown;
        const QString key = column.join(u'.');
        if (const auto it = types_.find(key); it != types_.end())
            return it->second;
        return types_[key] = resolve(column);
    }

private:
    struct Table
    {
        QString schema;
        QString name;
        QString alias;
        bool inSchema = false; // a table of the engine's schema, whose columns can be looked up
    };

    static bool endsFromList(const SqlToken& tok)
    {
        static const char* const words[] = {"WHERE", "GROUP", "ORDER", "HAVING", "UNION", "INTERSECT", "EXCEPT", "SELECT",
                                            "CONNECT", "START", "LIMIT", "FETCH", "FOR", "WINDOW", "RETURNING", "SET"};
        return tok.kind == TokenKind::Name
               && std::any_of(std::begin(words), std::end(words), [&](const char* w) { return tok.isWord(QString::fromLatin1(w)); });
    }

    void collect(const Tokens& t)
    {
        std::vector<bool> listing{false}; // per level of parentheses: within a FROM list
        const size_t first = firstSig(t);
        for (size_t i = 0; i < t.size(); ++i) {
            const SqlToken& tok = t[i];
            if (tok.isSymbol(u"(")) {
                listing.push_back(false);
            } else if (tok.isSymbol(u")")) {
                if (listing.size() > 1)
                    listing.pop_back();
            } else if (tok.isWord(u"FROM")) {
                listing.back() = true;
                add(t, nextSig(t, i));
            } else if (tok.isWord(u"JOIN") || (tok.isWord(u"UPDATE") && i == first) || (tok.isSymbol(u",") && listing.back())
                       || (tok.isWord(u"INTO") && t[first].isWord(u"INSERT"))) {
                add(t, nextSig(t, i));
            } else if (endsFromList(tok)) {
                listing.back() = false;
            }
        }
    }

    void add(const Tokens& t, size_t k)
    {
        if (k >= t.size())
            return;
        Table table;
        size_t last = k;
        if (t[k].isSymbol(u"(")) {
            last = matchClose(t, k);
        } else if ((t[k].kind == TokenKind::Name && !isReservedWord(t[k])) || t[k].kind == TokenKind::QuotedName) {
            last = readChain(t, k).last;
            const QStringList parts = nameParts(t, k, last);
            if (parts.size() == 1 && parts[0] == u"DUAL")
                return;
            table.name = parts.back();
            if (parts.size() == 2)
                table.schema = parts[0];
            table.inSchema = parts.size() <= 2 && exists(table);
        } else {
            return;
        }
        size_t alias = nextSig(t, last);
        if (alias < t.size() && t[alias].isWord(u"AS"))
            alias = nextSig(t, alias);
        if (alias < t.size()
            && ((t[alias].kind == TokenKind::Name && !isReservedWord(t[alias])) || t[alias].kind == TokenKind::QuotedName))
            table.alias = nameParts(t, alias, alias).join(u'.');
        tables_.push_back(table);
    }

    bool exists(const Table& table) const { return target().tableExists(table.schema, table.name); }

    ColumnType resolve(const QStringList& column) const
    {
        std::optional<ColumnType> type;
        for (const Table& table : tables_) {
            if (column.size() == 2 && column[0] != (table.alias.isEmpty() ? table.name : table.alias))
                continue;
            if (column.size() == 3 && (column[0] != table.schema || column[1] != table.name || !table.alias.isEmpty()))
                continue;
            if (!table.inSchema)
                return ColumnType::Unknown;
            const std::optional<ColumnType> declared = target().columnType(table.schema, table.name, column.back());
            if (!declared)
                continue;
            const ColumnType declaredType = *declared;
            if (type && *type != declaredType)
                return ColumnType::Unknown;
            type = declaredType;
        }
        return type.value_or(ColumnType::Unknown);
    }

    bool known_;
    std::vector<Table> tables_;
    mutable std::map<QString, ColumnType> types_;
};

// The top-level arguments of the call whose parenthesis opens at token open.
std::vector<Tokens> callArguments(const Tokens& t, size_t open)
{
    const size_t close = matchClose(t, open);
    std::vector<Tokens> args(1);
    int depth = 0;
    for (size_t k = open + 1; k < close; ++k) {
        if (t[k].isSymbol(u"("))
            ++depth;
        else if (t[k].isSymbol(u")"))
            --depth;
        if (depth == 0 && t[k].isSymbol(u","))
            args.emplace_back();
        else
            args.back().push_back(t[k]);
    }
    return args;
}

ValueKind operandKind(const Tokens& t, size_t first, size_t last)
{
    size_t p = first;
    while (p < last && isSign(t[p]))
        p = nextSig(t, p);
    const SqlToken& tok = t[p];
    const StatementContext* statement = currentStatement;
    ValueKind kind = ValueKind::Other;
    switch (tok.kind) {
    case TokenKind::String:
        kind = ValueKind::Text;
        break;
    case TokenKind::Number:
        kind = ValueKind::Number;
        break;
    case TokenKind::Parameter:
        if (statement && statement->dates && statement->dates->contains(tok.text.toUpper()))
            kind = ValueKind::Date;
        else if (statement && statement->text.names)
            kind = statement->text.contains(tok.text) ? ValueKind::Text : ValueKind::Number;
        break;
    case TokenKind::Symbol:
        if (tok.isSymbol(u"(")) {
            const size_t inner = nextSig(t, p);
            if (inner < t.size() && !t[inner].isWord(u"SELECT") && !t[inner].isWord(u"WITH"))
                kind = expressionKind(slice(t, p + 1, matchClose(t, p)));
            if (kind == ValueKind::Text) // worked out: only a literal or a parameter is converted
                kind = ValueKind::Other;
        }
        break;
    case TokenKind::Name:
    case TokenKind::QuotedName: {
        if (tok.isWord(u"CASE") || tok.isWord(u"NULL"))
            break;
        const Chain chain = readChain(t, p);
        const size_t open = nextSig(t, chain.last);
        if (open <= last && t[open].isSymbol(u"(")) {
            // SYSDATE and TO_DATE as the target names them, and the calls that give one of their arguments.
            const QString called = chain.parts.join(u'.');
            const auto is = [&](const QString& n) { return !n.isEmpty() && called.compare(n, Qt::CaseInsensitive) == 0; };
            if (is(routine(Builtin::Sysdate)) || is(routine(Builtin::ToDate)) || is(QStringLiteral("TO_DATE"))) {
                kind = ValueKind::Date;
            } else if (is(QStringLiteral("MAX")) || is(QStringLiteral("MIN")) || is(QStringLiteral("NVL")) || is(target().nvl())
                       || is(QStringLiteral("COALESCE")) || is(QStringLiteral("GREATEST")) || is(QStringLiteral("LEAST"))) {
                for (const Tokens& arg : callArguments(t, open)) {
                    if (expressionKind(arg) == ValueKind::Date)
                        kind = ValueKind::Date;
                }
            }
        } else if (tok.kind == TokenKind::QuotedName || !isReservedWord(tok)) {
            if (statement && statement->tables && statement->tables->typeOf(nameParts(t, p, chain.last)) == ColumnType::Date)
                kind = ValueKind::Date;
        }
        break;
    }
    default:
        break;
    }
    // A date with a sign before it is no date Oracle would take.
    return p != first && kind == ValueKind::Date ? ValueKind::Other : kind;
}

// Oracle converts a text compared with a number or a date to that type, under the session's NLS settings,
// and fails when it cannot. The engine compares such text as text. Where a column meets a text literal or
// a parameter bound as text (=, <>, <, <=, >, >=, BETWEEN, IN with a list), the text is converted on its
// own side, so that the column stays bare and its index usable: to a number beside a column declared as a
// number, to a date beside a date, left as it is beside text. A column whose declaration cannot be found
// (StatementTables) gives the text to a function that converts it to the type of each row's value.
class TypedComparisons
{
public:
    TypedComparisons(const Tokens& t, TextParameters text, const StatementTables& tables)
        : t_(t)
        , text_(text)
        , tables_(tables)
    {}

    Tokens run()
    {
        for (size_t i = 0; i < t_.size(); ++i) {
            const SqlToken& tok = t_[i];
            if (isComparison(tok))
                comparison(i);
            else if (tok.isWord(u"BETWEEN"))
                between(i);
            else if (tok.isWord(u"IN"))
                inList(i);
            else if (tok.isWord(u"INTO") && firstSig(t_) < i && t_[firstSig(t_)].isWord(u"INSERT"))
                insertValues(i);
            else if (tok.kind == TokenKind::Name && target().nvlNeedsTypedTexts()
                     && tok.text.compare(target().nvl(), Qt::CaseInsensitive) == 0)
                nvlArguments(i);
        }
        if (columnOf_.empty() && texts_.empty())
            return t_;
        Tokens out;
        out.reserve(t_.size() + 8 * columnOf_.size());
        for (size_t i = 0; i < t_.size(); ++i) {
            if (texts_.count(i)) {
                const Tokens cast{name(QStringLiteral("CAST")), symbol(QStringLiteral("(")), t_[i], space(), name(QStringLiteral("AS")),
                                  space(), name(QStringLiteral("TEXT")), symbol(QStringLiteral(")"))};
                out.insert(out.end(), cast.begin(), cast.end());
                continue;
            }
            const auto it = std::find_if(columnOf_.begin(), columnOf_.end(), [&](const auto& c) { return c.first == i; });
            if (it == columnOf_.end()) {
                out.push_back(t_[i]);
                continue;
            }
            const auto [first, last] = it->second;
            const ColumnType type = tables_.typeOf(nameParts(t_, first, last));
            switch (type) {
            case ColumnType::Text:
                out.push_back(t_[i]);
                break;
            case ColumnType::Number:
            case ColumnType::Date: {
                const Tokens converted = functionCall(routine(type == ColumnType::Number ? Builtin::NlsNumber : Builtin::NlsDate), {{t_[i]}});
                out.insert(out.end(), converted.begin(), converted.end());
                break;
            }
            case ColumnType::Unknown: {
                // A value inserted into a column of no known type stays as it is: the column is no value
                // there to take the type of.
                if (inserted_.count(i)) {
                    out.push_back(t_[i]);
                    break;
                }
                Tokens column;
                for (size_t k = first; k <= last; ++k) {
                    if (!t_[k].isTrivia())
                        column.push_back(t_[k]);
                }
                const Tokens converted = functionCall(routine(Builtin::Comparable), {column, {t_[i]}});
                out.insert(out.end(), converted.begin(), converted.end());
                break;
            }
            }
        }
        return out;
    }

private:
    static bool isComparison(const SqlToken& tok)
    {
        return tok.kind == TokenKind::Symbol
               && (tok.text == u"=" || tok.text == u"<>" || tok.text == u"!=" || tok.text == u"<" || tok.text == u"<="
                   || tok.text == u">" || tok.text == u">=");
    }

    bool isTextValue(size_t i) const
    {
        if (i >= t_.size())
            return false;
        return t_[i].kind == TokenKind::String || (t_[i].kind == TokenKind::Parameter && text_.contains(t_[i].text));
    }

    // Nothing of an expression goes on after token i: it is the whole operand.
    bool endsOperand(size_t i) const
    {
        const size_t next = nextSig(t_, i);
        if (next >= t_.size())
            return true;
        const SqlToken& n = t_[next];
        return !(n.isSymbol(u"||") || n.isSymbol(u"+") || n.isSymbol(u"-") || n.isSymbol(u"*") || n.isSymbol(u"/")
                 || n.isSymbol(u".") || n.isSymbol(u"(") || n.isWord(u"COLLATE"));
    }

    // Nothing of an expression comes before token i: a condition starts there.
    bool startsCondition(size_t i) const
    {
        const size_t prev = prevSig(t_, i);
        if (prev == std::string::npos)
            return true;
        const SqlToken& p = t_[prev];
        return p.isSymbol(u"(") || p.isWord(u"WHERE") || p.isWord(u"AND") || p.isWord(u"OR") || p.isWord(u"NOT")
               || p.isWord(u"ON") || p.isWord(u"WHEN") || p.isWord(u"HAVING");
    }

    // An UPDATE's assignment starts at token i (SET col = value, col = value): the value takes the
    // column's type as a compared one does.
    bool startsAssignment(size_t i) const
    {
        const size_t head = firstSig(t_);
        if (head >= t_.size() || !t_[head].isWord(u"UPDATE"))
            return false;
        const size_t prev = prevSig(t_, i);
        return prev != std::string::npos && (t_[prev].isWord(u"SET") || t_[prev].isSymbol(u","));
    }

    static bool isKeyword(const SqlToken& tok)
    {
        static const char* const words[] = {"NULL", "TRUE", "FALSE", "AND", "OR", "NOT", "CASE", "END", "THEN", "ELSE",
                                            "WHEN", "SELECT", "ALL", "ANY", "SOME", "EXISTS", "PRIOR", "DATE",
                                            "TIMESTAMP", "INTERVAL", "DISTINCT", "WHERE", "SET", "BY"};
        return tok.kind == TokenKind::Name
               && std::any_of(std::begin(words), std::end(words), [&](const char* w) { return tok.isWord(QString::fromLatin1(w)); });
    }

    static bool isNamePart(const SqlToken& tok)
    {
        return (tok.kind == TokenKind::Name && !isKeyword(tok)) || tok.kind == TokenKind::QuotedName;
    }

    // The first token of the column name (a.b."c") that ends at token last, or npos.
    size_t columnEndingAt(size_t last) const
    {
        if (last == std::string::npos || last >= t_.size() || !isNamePart(t_[last]))
            return std::string::npos;
        size_t first = last;
        for (;;) {
            const size_t dot = prevSig(t_, first);
            if (dot == std::string::npos || !t_[dot].isSymbol(u"."))
                break;
            const size_t part = prevSig(t_, dot);
            if (part == std::string::npos || !isNamePart(t_[part]))
                return std::string::npos;
            first = part;
        }
        return first;
    }

    // The last token of the column name that starts at token first, or npos.
    size_t columnStartingAt(size_t first) const
    {
        if (first >= t_.size() || !isNamePart(t_[first]))
            return std::string::npos;
        const size_t last = readChain(t_, first).last;
        return endsOperand(last) ? last : std::string::npos;
    }

    void convert(size_t value, size_t columnFirst, size_t columnLast) { columnOf_.push_back({value, {columnFirst, columnLast}}); }

    // The first token of the list item after the one at `item`, in a list that ends at `close`; `close`
    // after the last.
    size_t nextItem(size_t item, size_t close) const
    {
        int depth = 0;
        size_t k = item;
        for (; k < close; ++k) {
            if (t_[k].isSymbol(u"("))
                ++depth;
            else if (t_[k].isSymbol(u")"))
                --depth;
            else if (depth == 0 && t_[k].isSymbol(u","))
                break;
        }
        return k < close ? nextSig(t_, k) : close;
    }

    // NVL of two texts is a text. An engine that offers NVL of a number and a text too would take a bare
    // literal or text parameter for a number: those arguments say they are texts.
    void nvlArguments(size_t word)
    {
        const size_t open = nextSig(t_, word);
        if (open >= t_.size() || !t_[open].isSymbol(u"("))
            return;
        const size_t close = matchClose(t_, open);
        for (size_t item = nextSig(t_, open); item < close; item = nextItem(item, close)) {
            const size_t after = nextSig(t_, item);
            const bool text = t_[item].kind == TokenKind::String
                              || (t_[item].kind == TokenKind::Parameter && text_.names && text_.contains(t_[item].text));
            if (text && (after == close || t_[after].isSymbol(u",")))
                texts_.insert(item);
        }
    }

    // INSERT INTO table (columns) VALUES (values): a text value takes the type of its column, as a text
    // compared with it does.
    void insertValues(size_t into)
    {
        const size_t table = nextSig(t_, into);
        if (table >= t_.size() || (t_[table].kind != TokenKind::Name && t_[table].kind != TokenKind::QuotedName))
            return;
        const size_t open = nextSig(t_, readChain(t_, table).last);
        if (open >= t_.size() || !t_[open].isSymbol(u"("))
            return;
        const size_t close = matchClose(t_, open);
        std::vector<std::pair<size_t, size_t>> columns;
        for (size_t k = nextSig(t_, open); k < close;) {
            if (t_[k].kind != TokenKind::Name && t_[k].kind != TokenKind::QuotedName)
                return;
            const size_t last = readChain(t_, k).last;
            columns.push_back({k, last});
            const size_t comma = nextSig(t_, last);
            if (comma >= close)
                break;
            if (!t_[comma].isSymbol(u","))
                return;
            k = nextSig(t_, comma);
        }
        const size_t values = nextSig(t_, close);
        if (values >= t_.size() || !t_[values].isWord(u"VALUES"))
            return;
        const size_t valuesOpen = nextSig(t_, values);
        if (valuesOpen >= t_.size() || !t_[valuesOpen].isSymbol(u"("))
            return;
        const size_t valuesClose = matchClose(t_, valuesOpen);
        size_t n = 0;
        for (size_t item = nextSig(t_, valuesOpen); item < valuesClose && n < columns.size(); ++n) {
            const size_t after = nextSig(t_, item);
            if (isTextValue(item) && (after == valuesClose || t_[after].isSymbol(u","))) {
                convert(item, columns[n].first, columns[n].second);
                inserted_.insert(item);
            }
            item = nextItem(item, valuesClose);
        }
    }

    void comparison(size_t op)
    {
        const size_t left = prevSig(t_, op);
        const size_t right = nextSig(t_, op);
        if (left == std::string::npos || right >= t_.size())
            return;
        if (isTextValue(right) && endsOperand(right)) {
            const size_t first = columnEndingAt(left);
            if (first != std::string::npos && (startsCondition(first) || startsAssignment(first)))
                convert(right, first, left);
        } else if (isTextValue(left) && startsCondition(left)) {
            const size_t last = columnStartingAt(right);
            if (last != std::string::npos)
                convert(left, right, last);
        }
    }

    // The column before a [NOT] BETWEEN / [NOT] IN at token word: its first and last token, or npos.
    std::pair<size_t, size_t> columnBefore(size_t word) const
    {
        size_t last = prevSig(t_, word);
        if (last != std::string::npos && t_[last].isWord(u"NOT"))
            last = prevSig(t_, last);
        const size_t first = columnEndingAt(last);
        if (first == std::string::npos || !startsCondition(first))
            return {std::string::npos, std::string::npos};
        return {first, last};
    }

    void between(size_t word)
    {
        const auto [first, last] = columnBefore(word);
        if (first == std::string::npos)
            return;
        const size_t low = nextSig(t_, word);
        const size_t andWord = nextSig(t_, low);
        if (andWord >= t_.size() || !t_[andWord].isWord(u"AND"))
            return;
        const size_t high = nextSig(t_, andWord);
        if (isTextValue(low))
            convert(low, first, last);
        if (isTextValue(high) && endsOperand(high))
            convert(high, first, last);
    }

    void inList(size_t word)
    {
        const auto [first, last] = columnBefore(word);
        const size_t open = nextSig(t_, word);
        if (first == std::string::npos || open >= t_.size() || !t_[open].isSymbol(u"("))
            return;
        const size_t close = matchClose(t_, open);
        for (size_t item = nextSig(t_, open); item < close;) {
            const size_t after = nextSig(t_, item);
            if (isTextValue(item) && (after == close || t_[after].isSymbol(u",")))
                convert(item, first, last);
            item = nextItem(item, close);
        }
    }

    const Tokens& t_;
    TextParameters text_;
    const StatementTables& tables_;
    std::vector<std::pair<size_t, std::pair<size_t, size_t>>> columnOf_; // value token -> column tokens
    std::set<size_t> inserted_; // value tokens of an INSERT's VALUES
    std::set<size_t> texts_;    // arguments of NVL that say they are texts
};

EngineStatement finish(const Tokens& t)
{
    EngineStatement st;
    for (const SqlToken& tok : t) {
        if (tok.kind == TokenKind::Parameter) {
            st.parameters << tok.text;
            st.sql += target().placeholder(tok.text);
        } else if (tok.kind == TokenKind::Name) {
            st.sql += tok.text.toUpper();
        } else if (tok.kind == TokenKind::QuotedName && tok.text.size() >= 2 && tok.text.endsWith(u'"')) {
            const QString exact = tok.text.mid(1, tok.text.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
            const QString own = target().engineName(exact);
            st.sql += own == exact ? tok.text : u'"' + QString(own).replace(u'"', QStringLiteral("\"\"")) + u'"';
        } else {
            st.sql += tok.text;
        }
    }
    return st;
}

// A subquery in a FROM list or a join without an alias gets one, for an engine that needs it.
Tokens aliasDerivedTables(const Tokens& t)
{
    if (!target().derivedTablesNeedAlias())
        return t;
    std::vector<size_t> closes; // the ')' of each subquery that has no alias
    std::vector<bool> listing{false}; // per level of parentheses: within a FROM list
    for (size_t i = 0; i < t.size(); ++i) {
        const SqlToken& tok = t[i];
        if (tok.isSymbol(u"(")) {
            const size_t prev = prevSig(t, i);
            const size_t inner = nextSig(t, i);
            const bool tableSlot = prev != std::string::npos
                                   && (t[prev].isWord(u"FROM") || t[prev].isWord(u"JOIN") || (t[prev].isSymbol(u",") && listing.back()));
            if (tableSlot && inner < t.size() && (t[inner].isWord(u"SELECT") || t[inner].isWord(u"WITH"))) {
                const size_t close = matchClose(t, i);
                size_t after = nextSig(t, close);
                if (after < t.size() && t[after].isWord(u"AS"))
                    after = nextSig(t, after);
                const bool aliased = after < t.size()
                                     && ((t[after].kind == TokenKind::Name && !isReservedWord(t[after]))
                                         || t[after].kind == TokenKind::QuotedName);
                if (!aliased)
                    closes.push_back(close);
            }
            listing.push_back(false);
        } else if (tok.isSymbol(u")")) {
            if (listing.size() > 1)
                listing.pop_back();
        } else if (tok.isWord(u"FROM")) {
            listing.back() = true;
        } else if (tok.isWord(u"WHERE") || tok.isWord(u"GROUP") || tok.isWord(u"ORDER") || tok.isWord(u"HAVING")
                   || tok.isWord(u"UNION") || tok.isWord(u"SELECT")) {
            listing.back() = false;
        }
    }
    if (closes.empty())
        return t;
    Tokens out;
    out.reserve(t.size() + 2 * closes.size());
    int n = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        out.push_back(t[i]);
        if (std::find(closes.begin(), closes.end(), i) != closes.end()) {
            out.push_back(space());
            out.push_back(name(QStringLiteral("VORTA_SUBCONSULTA_%1").arg(++n)));
            out.push_back(space());
        }
    }
    return out;
}

// How the statement's parameters are bound: those bound as text, and those bound as dates.
struct Bound
{
    TextParameters text;
    const QSet<QString>* dates = nullptr;
    const QSet<QString>* nulls = nullptr;
};

// Parameters bound as NULL written as NULL, for an engine that asks it. A date among them stays a parameter,
// which the engine is told is a date.
Tokens nullParameters(const Tokens& t, const Bound& bound)
{
    if (!bound.nulls || bound.nulls->isEmpty() || !target().writesNullParameters())
        return t;
    Tokens out = t;
    for (SqlToken& tok : out) {
        if (tok.kind != TokenKind::Parameter)
            continue;
        const QString key = tok.text.toUpper();
        if (bound.nulls->contains(key) && !(bound.dates && bound.dates->contains(key)))
            tok = name(QStringLiteral("NULL"));
    }
    return out;
}

bool endsSelectList(const SqlToken& tok)
{
    static const char* const words[] = {"FROM", "INTO", "WHERE", "GROUP", "HAVING", "ORDER", "UNION", "INTERSECT", "EXCEPT", "MINUS"};
    return tok.isSymbol(u";")
           || (tok.kind == TokenKind::Name
               && std::any_of(std::begin(words), std::end(words), [&](const char* w) { return tok.isWord(QString::fromLatin1(w)); }));
}

// Calls f(first, last) for each item [first, last) of each select list of the statement, at any depth,
// with the item's position in its list.
template<typename F>
void forEachSelectItem(const Tokens& t, F f)
{
    for (size_t i = 0; i < t.size(); ++i) {
        if (!t[i].isWord(u"SELECT"))
            continue;
        size_t k = nextSig(t, i);
        if (k < t.size() && (t[k].isWord(u"DISTINCT") || t[k].isWord(u"ALL") || t[k].isWord(u"UNIQUE")))
            k = nextSig(t, k);
        for (size_t position = 0; k < t.size(); ++position) {
            size_t e = k;
            for (int depth = 0; e < t.size(); ++e) {
                if (t[e].isSymbol(u"("))
                    ++depth;
                else if (t[e].isSymbol(u")") && depth-- == 0)
                    break;
                else if (depth == 0 && (t[e].isSymbol(u",") || endsSelectList(t[e])))
                    break;
            }
            f(k, e, position);
            if (e >= t.size() || !t[e].isSymbol(u","))
                break;
            k = nextSig(t, e);
        }
    }
}

// Oracle names the column of a COUNT(*) without an alias "COUNT(*)", however the statement spaces it.
Tokens nameCountStar(const Tokens& t)
{
    std::set<size_t> after;
    forEachSelectItem(t, [&](size_t first, size_t last, size_t) {
        const std::vector<size_t> sig = significant(t, first, last);
        if (sig.size() == 4 && t[sig[0]].isWord(u"COUNT") && t[sig[1]].isSymbol(u"(") && t[sig[2]].isSymbol(u"*")
            && t[sig[3]].isSymbol(u")"))
            after.insert(sig[3]);
    });
    if (after.empty())
        return t;
    Tokens out;
    out.reserve(t.size() + 2 * after.size());
    for (size_t i = 0; i < t.size(); ++i) {
        out.push_back(t[i]);
        if (after.count(i)) {
            out.push_back(space());
            out.push_back({TokenKind::QuotedName, QStringLiteral("\"COUNT(*)\"")});
        }
    }
    return out;
}

// INSERT INTO table (columns) SELECT ...: a NULL a branch gives a column says the column's type, where the
// engine would otherwise take a NULL in every branch of a set operation for text.
Tokens typeInsertedNulls(const Tokens& t)
{
    if (!target().knowsSchema())
        return t;
    const size_t head = firstSig(t);
    const size_t into = nextSig(t, head);
    if (into >= t.size() || !t[head].isWord(u"INSERT") || !t[into].isWord(u"INTO"))
        return t;
    const size_t table = nextSig(t, into);
    if (table >= t.size() || (t[table].kind != TokenKind::Name && t[table].kind != TokenKind::QuotedName))
        return t;
    const size_t tableLast = readChain(t, table).last;
    const QStringList parts = nameParts(t, table, tableLast);
    const size_t open = nextSig(t, tableLast);
    if (parts.size() > 2 || open >= t.size() || !t[open].isSymbol(u"("))
        return t;
    const size_t close = matchClose(t, open);
    const size_t select = nextSig(t, close);
    if (select >= t.size() || !t[select].isWord(u"SELECT"))
        return t;
    std::vector<QString> types;
    for (const Tokens& column : callArguments(t, open)) {
        const std::vector<size_t> sig = significant(column, 0, column.size());
        const std::optional<ColumnType> type =
            sig.empty() ? std::nullopt
                        : target().columnType(parts.size() == 2 ? parts[0] : QString(), parts.back(),
                                              nameParts(column, sig.front(), sig.back()).join(u'.'));
        types.push_back(type ? target().typeOfNull(*type) : QString());
    }
    // The select lists of the INSERT's own branches, not of the subqueries within them.
    std::map<size_t, QString> typed;
    int depth = 0;
    std::vector<int> depthOf(t.size(), 0);
    for (size_t i = select; i < t.size(); ++i) {
        if (t[i].isSymbol(u")"))
            --depth;
        depthOf[i] = depth;
        if (t[i].isSymbol(u"("))
            ++depth;
    }
    forEachSelectItem(t, [&](size_t first, size_t last, size_t position) {
        const std::vector<size_t> sig = significant(t, first, last);
        if (first < select || depthOf[first] != 0 || sig.size() != 1 || !t[sig[0]].isWord(u"NULL") || position >= types.size()
            || types[position].isEmpty())
            return;
        typed[sig[0]] = types[position];
    });
    if (typed.empty())
        return t;
    Tokens out;
    out.reserve(t.size() + 7 * typed.size());
    for (size_t i = 0; i < t.size(); ++i) {
        const auto it = typed.find(i);
        if (it == typed.end()) {
            out.push_back(t[i]);
            continue;
        }
        const Tokens cast{name(QStringLiteral("CAST")), symbol(QStringLiteral("(")), name(QStringLiteral("NULL")), space(),
                          name(QStringLiteral("AS")), space(), name(it->second), symbol(QStringLiteral(")"))};
        out.insert(out.end(), cast.begin(), cast.end());
    }
    return out;
}

EngineStatement translateStatement(const Tokens& tokens, Bound bound)
{
    checkSupported(tokens);
    const Tokens named = typeInsertedNulls(resolveNames(tokens));
    const StatementTables tables(named);
    const StatementContext context{&tables, bound.text, bound.dates};
    struct Current
    {
        const StatementContext* before = currentStatement;
        explicit Current(const StatementContext& c) { currentStatement = &c; }
        ~Current() { currentStatement = before; }
    } current(context);
    // Null parameters are written NULL once the typing above has seen them as the parameters they are
    // (a text one among NVL's arguments is cast to text, say).
    const Tokens resolved = nullParameters(TypedComparisons(named, bound.text, tables).run(), bound);
    return finish(oracleNullOrder(rewriteDecode(rewriteArithmetic(likeWithoutEscape(aliasDerivedTables(nameCountStar(resolved)))))));
}

QString quoted(const QString& text)
{
    QString q = text;
    q.replace(u'\'', QStringLiteral("''"));
    return u'\'' + q + u'\'';
}

std::vector<EngineStatement> translateSetRole(const Tokens& t)
{
    // SET ROLE name IDENTIFIED BY password; an unquoted password is one word, read as upper case.
    std::vector<size_t> sig;
    for (size_t i = 0; i < t.size(); ++i)
        if (!t[i].isTrivia())
            sig.push_back(i);
    if (sig.size() < 6 || !t[sig[3]].isWord(u"IDENTIFIED") || !t[sig[4]].isWord(u"BY")
        || t[sig[2]].kind != TokenKind::Name)
        cannotTranslate(QStringLiteral("this form of SET ROLE"));
    QString password;
    for (size_t i = sig[5]; i < t.size(); ++i) {
        if (t[i].isTrivia())
            cannotTranslate(QStringLiteral("this form of SET ROLE"));
        password += t[i].text;
    }
    if (t[sig[5]].kind == TokenKind::QuotedName && sig.size() == 6)
        password = password.mid(1, password.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
    else
        password = password.toUpper();
    const QStringList sql = target().setRoleStatements(quoted(t[sig[2]].text.toUpper()), quoted(password));
    std::vector<EngineStatement> out;
    for (const QString& text : sql) {
        EngineStatement st;
        st.yieldsRows = false;
        st.inBlock = sql.size() > 1;
        st.sql = text;
        out.push_back(std::move(st));
    }
    return out;
}

std::vector<EngineStatement> translateBlock(const Tokens& t, Bound bound)
{
    size_t last = t.size();
    while (last > 0 && t[last - 1].isTrivia())
        --last;
    if (last == 0 || !t[last - 1].isWord(u"END"))
        cannotTranslate(QStringLiteral("a block without END"));
    const Tokens body = slice(t, firstSig(t) + 1, last - 1);

    std::vector<EngineStatement> out;
    std::vector<Tokens> parts(1);
    int depth = 0;
    for (const SqlToken& tok : body) {
        if (tok.isSymbol(u"("))
            ++depth;
        else if (tok.isSymbol(u")"))
            --depth;
        if (depth == 0 && tok.isSymbol(u";")) {
            parts.emplace_back();
            continue;
        }
        parts.back().push_back(tok);
    }
    static const char* const plsql[] = {"DECLARE", "IF", "LOOP", "FOR", "WHILE", "EXCEPTION", "RAISE", "RETURN",
                                        "BEGIN", "COMMIT", "ROLLBACK", "EXECUTE", "OPEN", "FETCH", "CLOSE", "GOTO"};
    for (const Tokens& raw : parts) {
        const Tokens part = trimmed(raw);
        if (part.empty() || (part.size() == 1 && part[0].isWord(u"NULL")))
            continue;
        const SqlToken& head = part[0];
        for (const char* word : plsql) {
            if (head.isWord(QString::fromLatin1(word)))
                cannotTranslate(QStringLiteral("the PL/SQL statement %1").arg(QString::fromLatin1(word)));
        }
        if (head.isWord(u"SELECT") || head.isWord(u"INSERT") || head.isWord(u"UPDATE") || head.isWord(u"DELETE")
            || head.isWord(u"WITH")) {
            out.push_back(translateStatement(part, bound));
            out.back().inBlock = true;
            continue;
        }
        if (head.kind != TokenKind::Name)
            cannotTranslate(QStringLiteral("the block statement '%1'").arg(data::joinTokens(part)));
        const Chain chain = readChain(part, 0);
        const ObjectName* object = target().findObject(chain.parts.join(u'.'));
        if (!object || (object->kind != ObjectKind::Procedure && object->kind != ObjectKind::Function))
            cannotTranslate(QStringLiteral("the unknown procedure %1").arg(chain.parts.join(u'.')));
        Tokens call{name(QStringLiteral("SELECT")), space()};
        call.insert(call.end(), part.begin(), part.end());
        out.push_back(translateStatement(call, bound));
        out.back().yieldsRows = false;
        out.back().inBlock = true;
    }
    return out;
}

} // namespace

QStringList OracleTarget::setRoleStatements(const QString& roleLiteral, const QString& passwordLiteral) const
{
    return {QStringLiteral("SELECT %1(%2, %3)").arg(routine(Builtin::SetRole), roleLiteral, passwordLiteral)};
}

ColumnType typeOfDeclared(const QByteArray& declared)
{
    const QByteArray d = declared.toUpper();
    if (d.contains("DATE") || d.contains("TIMESTAMP"))
        return ColumnType::Date;
    if (d.contains("INT"))
        return ColumnType::Number;
    if (d.contains("CHAR") || d.contains("CLOB") || d.contains("TEXT"))
        return ColumnType::Text;
    if (d.isEmpty() || d.contains("BLOB") || d.contains("BYTEA"))
        return ColumnType::Unknown;
    return ColumnType::Number; // NUMBER, NUMERIC, DECIMAL, FLOAT, REAL, DOUBLE
}

QVariant boundNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        // Oracle has no infinity, and nothing as large as binary reals reach.
        if (!value.isNull() && !numberHeld(value.toDouble()))
            throw DatabaseError(numericOverflow());
        return value;
    case QMetaType::ULongLong:
        if (value.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
            throw DatabaseError(numericOverflow());
        return value.toLongLong();
    default:
        return value;
    }
}

QString numericOverflow()
{
    return QStringLiteral("ORA-01426: numeric overflow");
}

void checkNumberHeld(QStringView decimal, bool asLiteral)
{
    // The mantissa's digits without its point, where the point stands among them, and the exponent.
    qsizetype i = 0;
    const qsizetype n = decimal.size();
    if (i < n && (decimal[i] == u'+' || decimal[i] == u'-'))
        ++i;
    QString digits;
    qint64 point = -1;
    for (; i < n && (decimal[i].isDigit() || decimal[i] == u'.'); ++i) {
        if (decimal[i] == u'.') {
            if (point >= 0)
                return;
            point = digits.size();
        } else {
            if (decimal[i].unicode() > u'9')
                return;
            digits += decimal[i];
        }
    }
    qsizetype first = 0;
    while (first < digits.size() && digits[first] == u'0')
        ++first;
    if (first == digits.size())
        return; // zero, or no digits at all
    const bool digitsAlone = point < 0 && i == n;
    if (point < 0)
        point = digits.size();
    if (i < n) {
        if (decimal[i] != u'e' && decimal[i] != u'E')
            return;
        bool ok = false;
        const QStringView exponent = decimal.mid(i + 1);
        const qint64 e = exponent.size() <= 9 ? exponent.toLongLong(&ok) : 0;
        if (!ok) {
            if (exponent.size() <= 9 || exponent.startsWith(u'-'))
                return; // not a decimal, or far below anything held: the reader's to judge
            throw DatabaseError(numericOverflow());
        }
        point += e;
    }
    qsizetype last = digits.size() - 1;
    while (digits[last] == u'0')
        --last;
    const qint64 magnitude = point - first - 1; // 10^magnitude <= |x| < 10^(magnitude + 1)
    if (magnitude >= 126)
        throw DatabaseError(numericOverflow());
    if (last - first + 1 <= 15)
        return;
    // More significant digits than a binary real keeps: only a whole number it keeps exactly is held.
    if (last >= point)
        throw DatabaseError(numericOverflow());
    const auto notAbove = [&](const char* limit) {
        const qsizetype width = qsizetype(qstrlen(limit));
        if (magnitude + 1 != width)
            return magnitude + 1 < width;
        const QString whole = digits.mid(first).leftJustified(width, u'0', true);
        return whole <= QLatin1String(limit);
    };
    if (notAbove("9007199254740992") || (asLiteral && digitsAlone && notAbove("9223372036854775807")))
        return;
    throw DatabaseError(numericOverflow());
}

std::vector<EngineStatement> translateOracle(const QString& sql, const QStringList* textParameters, const OracleTarget& on,
                                            const data::ParameterTypes* types)
{
    struct Current
    {
        const OracleTarget* before;
        explicit Current(const OracleTarget& t)
            : before(currentTarget)
        {
            currentTarget = &t;
        }
        ~Current() { currentTarget = before; }
    } current(on);
    const Tokens tokens = trimmed(data::tokenizeSql(sql));
    if (tokens.empty())
        throw DatabaseError(QStringLiteral("Empty statement"));
    const SqlToken& head = tokens[0];
    if (head.isWord(u"DECLARE"))
        cannotTranslate(QStringLiteral("a PL/SQL block with DECLARE"));
    if (on.refusesDefinitions()) {
        for (const char* word : {"CREATE", "DROP", "ALTER", "TRUNCATE", "RENAME", "COMMENT", "GRANT", "REVOKE", "ANALYZE", "VACUUM",
                                 "REINDEX", "CLUSTER"}) {
            if (head.isWord(QString::fromLatin1(word)))
                throw DatabaseError(QStringLiteral("ORA-01031: insufficient privileges"));
        }
    }
    const Bound bound{{textParameters}, types ? &types->dates : nullptr, types ? &types->nulls : nullptr};
    if (head.isWord(u"BEGIN"))
        return translateBlock(tokens, bound);
    const size_t second = nextSig(tokens, 0);
    if (head.isWord(u"SET") && second < tokens.size() && tokens[second].isWord(u"ROLE"))
        return translateSetRole(tokens);
    return {translateStatement(tokens, bound)};
}

} // namespace vorta::server
