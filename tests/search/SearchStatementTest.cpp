/*
 * Pins down how a search is added to a caller's SQL and how the typed text becomes a bound value.
 * The statement tests treat the SQL as a list of lines in which marker comments show where the
 * WHERE and ORDER BY lines go, so that either can be replaced without touching the other. The
 * predicate tests pass a field, an operator, a text and a case mode to makeSearchCondition, then
 * compare the WHERE line and the value separately. Number and date parsing follows Qt's default
 * locale, so those tests set it before building a condition.
 */
#include "search/SearchStatement.h"

#include "search/SearchPredicate.h"
#include "support/Errors.h"

#include <QLocale>
#include <gtest/gtest.h>

using namespace vorta;
using namespace vorta::search;
using vorta::test::errorOf;

namespace {

// Expected lists compare these markers as complete lines, so a change in spacing or wording here
// must match what wrapStatement and the replace functions emit.
const QString Where = QStringLiteral("/* Clausula WHERE */");
const QString Order = QStringLiteral("/* Clausula ORDER BY */");

SearchFields sampleFields()
{
    // Names and kinds are parallel lists: entry i of one describes entry i of the other, so a new
    // column needs an entry in both. The names include an accent and an embedded quote to exercise
    // identifier quoting.
    SearchFields f;
    f.names = {QStringLiteral("ROWID"), QStringLiteral("Código"), QStringLiteral("Nome"),
               QStringLiteral("Data"), QStringLiteral("a\"b")};
    f.kinds = {ColumnKind::Text, ColumnKind::Number, ColumnKind::Text, ColumnKind::Date, ColumnKind::Text};
    return f;
}

// Qt's default locale is process-wide, so it is put back on scope exit, even when a test leaves
// early. The destructor sets the C locale, not the one that was active before, so an inner scope
// would not give an outer one its locale back.
struct LocaleScope
{
    explicit LocaleScope(const char* name) { QLocale::setDefault(QLocale(QString::fromLatin1(name))); }
    ~LocaleScope() { QLocale::setDefault(QLocale::c()); }
};

} // namespace

TEST(SearchStatement, WrapsTheStatementAndFindsTheLastMarker)
{
    // The caller's SQL holds a line break yet stays a single list element, which is why the real
    // marker sits at index 3.
    const QString caller = QStringLiteral("select a \"A\"\nfrom t -- /* Clausula WHERE */ in a comment");
    QStringList lines = wrapStatement(caller);
    EXPECT_EQ(lines,
              (QStringList{QStringLiteral("SELECT * FROM ("), caller, QStringLiteral(")"), Where, Order}));
    EXPECT_EQ(findMarker(lines, Where), 3); // the caller's line mentions it too: the last one wins
    // A list without the marker yields 0, so 0 cannot be read as a position on its own.
    EXPECT_EQ(findMarker({QStringLiteral("select 1")}, Where), 0);
    EXPECT_EQ(wrapStatement(QStringLiteral("x"), QStringLiteral("SELECT T.*  FROM ("), QStringLiteral(") T "))
                  .first(),
              QStringLiteral("SELECT T.*  FROM ("));
}

TEST(SearchStatement, SearchesAndSortsReplaceTheirOwnLinesAndKeepEachOther)
{
    QStringList lines = wrapStatement(QStringLiteral("select 1 x from dual"));
    // Searches and sorts are interleaved to show that repeated calls don't pile up: after three
    // WHERE and two ORDER BY calls, only "WHERE c" and the last sort remain, each right below its
    // marker.
    replaceWhere(lines, QStringLiteral("WHERE a"));
    replaceOrderBy(lines, orderByLine(QStringLiteral("x")));
    replaceWhere(lines, QStringLiteral("WHERE b"));
    replaceOrderBy(lines, orderByLine(QStringLiteral("Nome \"curto\"")));
    replaceWhere(lines, QStringLiteral("WHERE c"));
    EXPECT_EQ(lines, (QStringList{QStringLiteral("SELECT * FROM ("), QStringLiteral("select 1 x from dual"),
                                  QStringLiteral(")"), Where, QStringLiteral("WHERE c"), Order,
                                  QStringLiteral("ORDER BY \"Nome \"\"curto\"\"\"")}));
    // A statement without the marker keeps its lines.
    QStringList plain{QStringLiteral("select 1 from dual")};
    // With no marker to find, the marker and its line are both appended, giving a list of three.
    replaceOrderBy(plain, orderByLine(QStringLiteral("x")));
    EXPECT_EQ(plain,
              (QStringList{QStringLiteral("select 1 from dual"), Order, QStringLiteral("ORDER BY \"x\"")}));
}

TEST(SearchStatement, AlternateOrderSwitchesBetweenAscendingAndDescending)
{
    struct Case
    {
        const char* text;
        const char* field;
        const char* expected;
    };
    // The trailing ORDER comment carries the state between calls: a statement tagged ASC comes
    // back as DESC, and the reverse. An ORDER BY without that tag is removed instead of switched.
    // Statements with a where lose the final newline and gain one space before the where, so the
    // spaces in these strings are significant.
    const Case cases[] = {
        {"select a, b from t\n", "B", "select a, b from t\n order by \"B\" ASC /* ORDER ASC */"},
        {"select a from t where x = :WordSearch\n", "A",
         "select a from t  where x = :WordSearch order by \"A\" ASC /* ORDER ASC */"},
        {"select a from t  where x = 1 order by \"A\" ASC /* ORDER ASC */\n", "A",
         "select a from t   where x = 1 order by \"A\" DESC /* ORDER DESC */"},
        {"select a from t  where x = 1 order by \"A\" DESC /* ORDER DESC */\n", "A",
         "select a from t   where x = 1 order by \"A\" ASC /* ORDER ASC */"},
        {"select a from t order by \"A\"\n", "A", "select a from t "},
        {"select a from t\n", "x\"y", "select a from t\n order by \"x\"\"y\" ASC /* ORDER ASC */"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(alternateOrder(QString::fromUtf8(c.text), QString::fromUtf8(c.field)),
                  QString::fromUtf8(c.expected))
            << c.text;
}

TEST(SearchPredicate, BuildsTheWhereLineAndTheBoundValue)
{
    LocaleScope locale("pt_BR");
    const SearchFields fields = sampleFields();
    // A long text must reach the value whole, with no truncation.
    const QString fourKb = QString(4096, u'x');
    // Quotes and comment marks in the text must show up only in the bound value; the WHERE line
    // carries just the placeholder.
    const QString hostile = QStringLiteral("'; delete from t; -- /* x */");
    struct Case
    {
        QString field;
        QString op;
        QString text;
        CaseMode mode;
        QString where;
        Variant value;
    };
    // The trailing space belongs to the expected text, since whereLine is compared exactly.
    const QString param = QStringLiteral(":PESQUISA_VALOR ");
    // Text is trimmed, then given its wildcards: " O'Brien " with Contendo and Upper becomes
    // %O'BRIEN%. Blank text still gives a pattern for LIKE, but null for "=". The case mode wraps
    // text columns only. Numbers and dates are compared as typed values, yet go through TO_CHAR
    // for LIKE, so a partial date such as 15/01 is accepted there. 9007199254740993 is 2^53 + 1,
    // which a double cannot hold, hence the 64-bit integer.
    const Case cases[] = {
        {QStringLiteral("Nome"), QStringLiteral("Contendo"), QStringLiteral(" O'Brien "), CaseMode::Upper,
         QStringLiteral("WHERE Upper(\"Nome\") LIKE ") + param,
         Variant::fromUString(QStringLiteral("%O'BRIEN%"))},
        {QStringLiteral("Nome"), QStringLiteral("Iniciado"), hostile, CaseMode::Identical,
         QStringLiteral("WHERE \"Nome\" LIKE ") + param, Variant::fromUString(hostile + u'%')},
        {QStringLiteral("Nome"), QStringLiteral("Finalizado"), QStringLiteral("AÇÃO"), CaseMode::Lower,
         QStringLiteral("WHERE Lower(\"Nome\") LIKE ") + param,
         Variant::fromUString(QStringLiteral("%ação"))},
        {QStringLiteral("Nome"), QStringLiteral("="), QStringLiteral("ação"), CaseMode::Upper,
         QStringLiteral("WHERE Upper(\"Nome\") = ") + param, Variant::fromUString(QStringLiteral("AÇÃO"))},
        {QStringLiteral("Nome"), QStringLiteral("Contendo"), QStringLiteral("10%_"), CaseMode::Identical,
         QStringLiteral("WHERE \"Nome\" LIKE ") + param, Variant::fromUString(QStringLiteral("%10%_%"))},
        {QStringLiteral("Nome"), QStringLiteral("Contendo"), QStringLiteral("\t \r\n"), CaseMode::Upper,
         QStringLiteral("WHERE Upper(\"Nome\") LIKE ") + param, Variant::fromUString(QStringLiteral("%%"))},
        {QStringLiteral("Nome"), QStringLiteral("Finalizado"), QString(), CaseMode::Upper,
         QStringLiteral("WHERE Upper(\"Nome\") LIKE ") + param, Variant::fromUString(QStringLiteral("%"))},
        {QStringLiteral("Nome"), QStringLiteral("="), QStringLiteral("  "), CaseMode::Upper,
         QStringLiteral("WHERE Upper(\"Nome\") = ") + param, Variant::null()},
        {QStringLiteral("Nome"), QStringLiteral("<>"),
         QString(QChar(0)) + QStringLiteral("a") + QChar(0) + QStringLiteral("b") + QChar(0),
         CaseMode::Identical, QStringLiteral("WHERE \"Nome\" <> ") + param,
         Variant::fromUString(QStringLiteral("a") + QChar(0) + u'b')},
        {QStringLiteral("Nome"), QStringLiteral(">="), fourKb, CaseMode::Identical,
         QStringLiteral("WHERE \"Nome\" >= ") + param, Variant::fromUString(fourKb)},
        {QStringLiteral("Código"), QStringLiteral("<="), QStringLiteral("1.234,5"), CaseMode::Upper,
         QStringLiteral("WHERE \"Código\" <= ") + param, Variant::fromDouble(1234.5)},
        {QStringLiteral("Código"), QStringLiteral("Contendo"), QStringLiteral("12"), CaseMode::Upper,
         QStringLiteral("WHERE TO_CHAR(\"Código\") LIKE ") + param,
         Variant::fromUString(QStringLiteral("%12%"))},
        {QStringLiteral("Código"), QStringLiteral("="), QStringLiteral("9007199254740993"), CaseMode::Upper,
         QStringLiteral("WHERE \"Código\" = ") + param, Variant::fromInt64(9007199254740993LL)},
        {QStringLiteral("Data"), QStringLiteral(">"), QStringLiteral("15/01/2026"), CaseMode::Upper,
         QStringLiteral("WHERE \"Data\" > ") + param,
         Variant::fromDate(QDateTime(QDate(2026, 1, 15), QTime(0, 0)))},
        {QStringLiteral("Data"), QStringLiteral("Iniciado"), QStringLiteral("15/01"), CaseMode::Upper,
         QStringLiteral("WHERE TO_CHAR(\"Data\", 'DD/MM/YYYY') LIKE ") + param,
         Variant::fromUString(QStringLiteral("15/01%"))},
        {QStringLiteral("a\"b"), QStringLiteral("<"), QStringLiteral("z"), CaseMode::Identical,
         QStringLiteral("WHERE \"a\"\"b\" < ") + param, Variant::fromUString(QStringLiteral("z"))},
        {QStringLiteral("ROWID"), QStringLiteral("="), QStringLiteral("x"), CaseMode::Identical,
         QStringLiteral("WHERE \"ROWID\" = ") + param, Variant::fromUString(QStringLiteral("x"))},
    };
    for (const Case& c : cases) {
        const SearchCondition condition = makeSearchCondition(fields, c.field, c.op, c.text, c.mode);
        // Only the first 20 characters go into the failure message, which keeps the 4096-character
        // case readable.
        EXPECT_EQ(condition.whereLine, c.where) << c.op.toStdString() << ' ' << c.text.left(20).toStdString();
        EXPECT_EQ(condition.value, c.value) << c.op.toStdString() << ' ' << c.text.left(20).toStdString();
    }
}

TEST(SearchPredicate, RefusesTextOfTheWrongKindAndFieldsOutsideTheResult)
{
    LocaleScope locale("pt_BR");
    const SearchFields fields = sampleFields();
    // The Oracle-style message comes from building the condition; no database takes part in this
    // test.
    EXPECT_EQ(errorOf([&] {
                  makeSearchCondition(fields, QStringLiteral("Código"), QStringLiteral("<"),
                                      QStringLiteral("abc"), CaseMode::Upper);
              }),
              QStringLiteral("ORA-01722: invalid number"));
    // In pt_BR the comma is the decimal sign and the dot groups thousands, so "1.5" is refused
    // while "1.234,5" parses as 1234.5.
    EXPECT_EQ(errorOf([&] {
                  makeSearchCondition(fields, QStringLiteral("Código"), QStringLiteral("="),
                                      QStringLiteral("1.5"), CaseMode::Upper);
              }),
              QStringLiteral("ORA-01722: invalid number"));
    EXPECT_EQ(errorOf([&] {
                  makeSearchCondition(fields, QStringLiteral("Data"), QStringLiteral("="),
                                      QStringLiteral("32/01/2026"), CaseMode::Upper);
              }),
              QStringLiteral("ORA-01861: literal does not match format string"));
    // A column name becomes part of the SQL text and cannot be bound, so it has to match a field
    // of the result.
    EXPECT_TRUE(errorOf([&] {
                    makeSearchCondition(fields, QStringLiteral("nome\" = 1 or \"x"), QStringLiteral("="),
                                        QStringLiteral("1"), CaseMode::Upper);
                }).contains(QStringLiteral("não é uma coluna")));
    // Operator names are case-sensitive: "Contendo" is accepted elsewhere, its lower-case form is
    // not.
    EXPECT_TRUE(errorOf([&] {
                    makeSearchCondition(fields, QStringLiteral("Nome"), QStringLiteral("contendo"),
                                        QStringLiteral("1"), CaseMode::Upper);
                }).contains(QStringLiteral("contendo")));
    // Field lookup ignores case but returns the stored spelling, which matters because a quoted
    // identifier is case-sensitive in Oracle.
    EXPECT_EQ(fields.resolve(QStringLiteral("NOME")), QStringLiteral("Nome"));
}

TEST(SearchPredicate, PredicateAndOperatorLists)
{
    EXPECT_EQ(makePredicate(QStringLiteral("Contendo"), QStringLiteral("x")).comparison,
              QStringLiteral("LIKE :PESQUISA_VALOR "));
    EXPECT_EQ(makePredicate(QStringLiteral("<>"), QStringLiteral("x")).comparison,
              QStringLiteral("<> :PESQUISA_VALOR "));
    // Positions are checked as well as contents, so reordering either operator list breaks this
    // test.
    EXPECT_EQ(searchOperators().indexOf(QStringLiteral("Contendo")), 2);
    EXPECT_EQ(searchOperatorsContainsFirst().indexOf(QStringLiteral("Finalizado")), 2);
    EXPECT_EQ(searchOperators().size(), 9);
    // Upper-casing can lengthen the text: ß becomes SS, so six letters turn into seven.
    EXPECT_EQ(applyCase(QStringLiteral("straße ação"), CaseMode::Upper), QStringLiteral("STRASSE AÇÃO"));
}
