/*
 * Checks, on statement texts alone, how Oracle SQL is rewritten for the two engines. A Translation
 * pairs an Oracle text with the engine statements and parameter names it must become.
 * expectTranslation runs it through a given dialect, so the embedded server's OracleDialect and
 * the central server's PostgresDialect share one check and differ in their tables of cases. Two
 * single tests add what the tables leave out: the lists that say which parameters are bound as
 * text or as dates. A last table holds texts that must be refused, each with a fragment its error
 * must contain.
 */
#include "platform/base/Exception.h"
#include "postgres/PostgresDialect.h"
#include "sqlite/OracleDialect.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace vorta;

namespace {

// The three fields are filled in this order by the cases. The texts are UTF-8, as some hold
// accented names.
struct Translation
{
    const char* oracle;
    // One text for each statement the engine is to run, in order: a block with a call and a DELETE
    // has two.
    std::vector<const char*> engine;
    // The names behind the ? marks, in the order of the marks and running on across the
    // statements. They keep the case they are written in: :P1 gives P1 and :empresa gives empresa.
    std::vector<const char*> parameters;
};

class DialectTranslation : public ::testing::TestWithParam<Translation>
{};

// A failed ASSERT leaves this function alone and needs it to return void.
void expectTranslation(const data::SqlDialect& dialect, const Translation& t)
{
    const auto out = dialect.translate(QString::fromUtf8(t.oracle));
    // The loop below indexes the expected texts by the size of the result, so a result with more
    // statements than expected has to stop here.
    ASSERT_EQ(out.size(), t.engine.size());
    QStringList params;
    for (size_t i = 0; i < out.size(); ++i) {
        EXPECT_EQ(out[i].sql, QString::fromUtf8(t.engine[i]));
        // Names are gathered over all the statements and compared once as a list, so a wrong order
        // or a missing repeat fails as well as a wrong name.
        params << out[i].parameters;
    }
    QStringList expected;
    for (const char* p : t.parameters)
        expected << QString::fromUtf8(p);
    EXPECT_EQ(params, expected);
}

TEST_P(DialectTranslation, RewritesTheConstructsTheEngineLacks)
{
    // No parameter types are passed here. That is why the cases expect VORTA__COMPARABLE around a
    // parameter compared with a column: it may turn out to be a text.
    expectTranslation(server::OracleDialect(), GetParam());
}

// Several cases rest on how Oracle differs from SQLite. An empty text is NULL, so nvl(a, '') ends
// in NULL. 7/2 is 3.5 in Oracle but 3 in SQLite, so division becomes a function, and a / b / c
// nests from the left as DIV(DIV(A,B),C). DECODE matches NULL with NULL, hence IS instead of =.
// Oracle sorts NULL last ascending and first descending, SQLite the other way round, so ORDER BY
// spells it out. Where the statement already says NULLS FIRST or LAST, that stands. Quoted names
// and texts keep their case while the rest is raised.
INSTANTIATE_TEST_SUITE_P(
    Cases, DialectTranslation,
    ::testing::Values(
        Translation{"BEGIN VORTA.SET_NLS_PARAMETERS; END;", {"SELECT VORTA__SET_NLS_PARAMETERS()"}, {}},
        Translation{"begin\n  vorta.pkg_vorta.set_empresa(:empresa);\n\nend;",
                    {"SELECT VORTA__PKG_VORTA__SET_EMPRESA(?)"}, {"empresa"}},
        Translation{"BEGIN  VORTA_FIS.PKG_INCONSISTENCIA_CONTABIL.zera_inconsistencia;  DELETE "
                    "VORTA_FIS.INCONSISTENCIA_CONTABILIZACAO;END;",
                    {"SELECT VORTA_FIS__PKG_INCONSISTENCIA_CONTABIL__ZERA_INCONSISTENCIA()",
                     "DELETE FROM VORTA.INCONSISTENCIA_CONTABILIZACAO"},
                    {}},
        Translation{"select VORTA.PKG_VORTA.Get_Empresa EMPRESA from dual", {"SELECT VORTA__PKG_VORTA__GET_EMPRESA() EMPRESA FROM DUAL"}, {}},
        Translation{"select nvl(a, '') x from t where y like '%:no%' and z = :P1 -- :c",
                    {"SELECT COALESCE(A, NULL) X FROM T WHERE Y LIKE '%:no%' AND Z = VORTA__COMPARABLE(Z,?)"}, {"P1"}},
        Translation{"select \"Código\", codigo \"Nome\" from t", {"SELECT \"Código\", CODIGO \"Nome\" FROM T"}, {}},
        Translation{"select decode(a, 0, 0, b / a) r from t",
                    {"SELECT (CASE WHEN (A) IS ( 0) THEN ( 0) ELSE ( VORTA__DIV(B,A)) END ) R FROM T"}, {}},
        Translation{"select 7/2 x, a / b / c y from dual", {"SELECT VORTA__DIV(7,2) X, VORTA__DIV(VORTA__DIV(A,B),C) Y FROM DUAL"}, {}},
        // || + - bind alike from left to right, * / tighter, a sign tighter still.
        Translation{"select 'a' || 4/2, 4/2 || 'x', 1 + 2 || 3, 'x' || -t.n, 2 * 3 / 4 * 5, a - b / c + d, (x || y) / 2 from t",
                    {"SELECT VORTA__CONCAT('a',VORTA__DIV(4,2)), VORTA__CONCAT(VORTA__DIV(4,2),'x'), VORTA__CONCAT(1 + 2,3), "
                     "VORTA__CONCAT('x',-T.N), VORTA__DIV(2 * 3,4) * 5, A - VORTA__DIV(B,C) + D, VORTA__DIV((VORTA__CONCAT(X,Y)),2) FROM T"},
                    {}},
        Translation{"select case when a = 1 then b end || f(c, d / 2) || :p, x.y || 'z' w from t x where -a || 'b' = 'c'",
                    {"SELECT VORTA__CONCAT(CASE WHEN A = 1 THEN B END,F(C, VORTA__DIV(D,2)),?), VORTA__CONCAT(X.Y,'z') W FROM T X "
                     "WHERE VORTA__CONCAT(-A,'b') = 'c'"},
                    {"p"}},
        Translation{"select sum(a) over (partition by b) / sum(c) over () || '%' from t",
                    {"SELECT VORTA__CONCAT(VORTA__DIV(VORTA__SUM(A) OVER (PARTITION BY B),VORTA__SUM(C) OVER ()),'%') FROM T"}, {}},
        Translation{"select a from t order by a, b desc, c nulls first, d desc nulls last, f(e) asc",
                    {"SELECT A FROM T ORDER BY A NULLS LAST, B DESC NULLS FIRST, C NULLS FIRST, D DESC NULLS LAST, F(E) ASC NULLS LAST"},
                    {}},
        Translation{"select * from (select a, row_number() over (partition by b order by c desc) r from t order by a) order by 2 "
                    "union select 1, 2 from dual",
                    {"SELECT * FROM (SELECT A, ROW_NUMBER() OVER (PARTITION BY B ORDER BY C DESC NULLS FIRST) R FROM T ORDER BY A NULLS LAST) "
                     "ORDER BY 2 NULLS LAST UNION SELECT 1, 2 FROM DUAL"},
                    {}},
        Translation{"select a from t where d >= '01/12/2026' and '5' < n and p.c between '1' and :p and x not in ('a', 2, :q) "
                    "and y in (select z from u where k = :k) and \"Código\" <> 'abc' and s = 'a' || b and f(x) = 'x'",
                    {"SELECT A FROM T WHERE D >= VORTA__COMPARABLE(D,'01/12/2026') AND VORTA__COMPARABLE(N,'5') < N AND "
                     "P.C BETWEEN VORTA__COMPARABLE(P.C,'1') AND VORTA__COMPARABLE(P.C,?) AND X NOT IN (VORTA__COMPARABLE(X,'a'), 2, "
                     "VORTA__COMPARABLE(X,?)) AND Y IN (SELECT Z FROM U WHERE K = VORTA__COMPARABLE(K,?)) AND \"Código\" <> "
                     "VORTA__COMPARABLE(\"Código\",'abc') AND S = VORTA__CONCAT('a',B) AND F(X) = 'x'"},
                    {"p", "q", "k"}},
        Translation{"update t set a = 'x', b = :b where c = 'y' and d = 1",
                    {"UPDATE T SET A = VORTA__COMPARABLE(A,'x'), B = VORTA__COMPARABLE(B,?) WHERE C = VORTA__COMPARABLE(C,'y') AND D = 1"}, {"b"}},
        Translation{"select '('||to_char(c,'09')||') '||n x from t",
                    {"SELECT VORTA__CONCAT('(',TO_CHAR(C,'09'),') ',N) X FROM T"}, {}},
        Translation{"select ppl.* from table (vorta_pcp.pkg_consulta_estoque.ppl_consulta_saldo_estoque) ppl",
                    {"SELECT PPL.* FROM VORTA.EST06_SALDO PPL"}, {}},
        Translation{"delete vorta.vorta_session where name like '*BDE*%'",
                    {"DELETE FROM VORTA.VORTA_SESSION WHERE NAME LIKE '*BDE*%'"}, {}},
        Translation{"select user \"USER\", sysdate from dual minus select 'x', sysdate from dual",
                    {"SELECT VORTA__USER() \"USER\", VORTA__SYSDATE() FROM DUAL EXCEPT SELECT 'x', VORTA__SYSDATE() FROM DUAL"},
                    {}},
        // A date plus or minus a number is a date; a date minus a date a number of days.
        Translation{"select sysdate + 1, 0.5 + sysdate, sysdate - sysdate, (sysdate + 1) - 2 * x, sysdate - x, a + b - 1 from dual",
                    {"SELECT VORTA__DATE_ADD(VORTA__SYSDATE(),1), VORTA__DATE_ADD(VORTA__SYSDATE(),0.5), "
                     "VORTA__DATE_SUB(VORTA__SYSDATE(),VORTA__SYSDATE()), VORTA__DATE_SUB((VORTA__DATE_ADD(VORTA__SYSDATE(),1)),2 * X), "
                     "VORTA__DATE_SUB(VORTA__SYSDATE(),X), A + B - 1 FROM DUAL"},
                    {}},
        Translation{"SET ROLE vorta_user IDENTIFIED BY Abc123", {"SELECT VORTA__SET_ROLE('VORTA_USER', 'ABC123')"}, {}},
        Translation{"SET ROLE VORTA_USER IDENTIFIED BY \"x'Y\"", {"SELECT VORTA__SET_ROLE('VORTA_USER', 'x''Y')"}, {}}));

TEST(DialectComparisons, ConvertOnlyParametersBoundAsText)
{
    // The list holds the name in upper case while the statement writes :texto, so the match has to
    // ignore the case.
    const QStringList text{QStringLiteral("TEXTO")};
    const auto out = server::OracleDialect().translate(QStringLiteral("select 1 from t where a = :texto and b >= :data and c in (:numero)"), &text);
    ASSERT_EQ(out.size(), 1u);
    // With a list given, :data and :numero are known not to be texts and stay bare; only :texto is
    // wrapped. The same comparison without a list would wrap them too.
    EXPECT_EQ(out[0].sql, QStringLiteral("SELECT 1 FROM T WHERE A = VORTA__COMPARABLE(A,?) AND B >= ? AND C IN (?)"));
}

// A text in arithmetic is a number under the session's conventions; a parameter bound as a date is a date.
TEST(DialectArithmetic, TextIsANumberAndADateParameterADate)
{
    const QStringList text{QStringLiteral("T")};
    data::ParameterTypes types;
    // T is a text and D a date; N and E stand in neither list.
    types.dates.insert(QStringLiteral("D"));
    const auto out = server::OracleDialect().translate(
        QStringLiteral("select :t + 1, '2,5' * :n, :d + 1, :d - :t, :d - :e, :t || 'x' from dual"), &text, nullptr, &types);
    ASSERT_EQ(out.size(), 1u);
    // :t becomes a number in :t + 1 and in :d - :t, but stays as it is in :t || 'x', where a text
    // is wanted. :d + 1 is date arithmetic because D is known as a date, and :d - :e subtracts E
    // as it is bound, since nothing marks it as a text.
    EXPECT_EQ(out[0].sql, QStringLiteral("SELECT VORTA__NLS_NUMBER(?) + 1, VORTA__NLS_NUMBER('2,5') * ?, VORTA__DATE_ADD(?,1), "
                                         "VORTA__DATE_SUB(?,VORTA__NLS_NUMBER(?)), VORTA__DATE_SUB(?,?), VORTA__CONCAT(?,'x') FROM DUAL"));
}

// The first text is the statement, the second a fragment that the error must contain.
class DialectRefusal : public ::testing::TestWithParam<std::pair<const char*, const char*>>
{};

TEST_P(DialectRefusal, NamesTheConstructItCannotTranslate)
{
    // A translation that succeeds reaches FAIL. Just DatabaseError is caught, so an exception of
    // another kind fails the test through the framework.
    try {
        server::OracleDialect().translate(QString::fromUtf8(GetParam().first));
        FAIL() << "translated " << GetParam().first;
    } catch (const DatabaseError& e) {
        EXPECT_TRUE(e.message().contains(QString::fromUtf8(GetParam().second))) << e.what();
    }
}

// A refused call is named as the statement wrote it, in lower case. The number cases lie just past
// what can be held: 12345678901234567890 is above the largest 64-bit integer, 9223372036854775807,
// 1.5e126 is past Oracle's range, which ends below 1e126, and 0.1234567890123456 has 16
// significant digits where 15 are kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, DialectRefusal,
    ::testing::Values(std::pair{"select * from t where rownum < 10", "ROWNUM"},
                      std::pair{"select * from t connect by prior a = b", "CONNECT BY"},
                      std::pair{"select * from a, b where a.x = b.x(+)", "(+)"},
                      std::pair{"declare x number; begin null; end;", "DECLARE"},
                      std::pair{"begin if 1 = 1 then null; end if; end;", "IF"},
                      std::pair{"begin vorta.pkg_nada.faz(1); end;", "vorta.pkg_nada.faz"},
                      std::pair{"select vorta.pkg_x.f(1) from dual", "vorta.pkg_x.f"},
                      std::pair{"select * from table (vorta.pkg_x.rows) r", "TABLE (vorta.pkg_x.rows)"},
                      std::pair{"select * from vorta_pcp.pkg_consulta_estoque.ppl_consulta_saldo_estoque",
                                "outside TABLE"},
                      std::pair{"merge into t using s on (1 = 1) when matched then update set a = 1", "MERGE"},
                      std::pair{"select decode(a, 1) from t", "DECODE"},
                      std::pair{"begin null; ", "END"},
                      std::pair{"select 12345678901234567890 from dual", "ORA-01426"},
                      std::pair{"select 1.5e126 from dual", "ORA-01426"},
                      std::pair{"select 0.1234567890123456 from dual", "ORA-01426"}));

} // namespace

namespace {

// The same statements on the central server: the packages' functions, the session's temporary tables,
// DUAL, and Oracle's conversions and operators as the server's functions.
class CentralTranslation : public ::testing::TestWithParam<Translation>
{};

TEST_P(CentralTranslation, RewritesTheStatementsForTheCentralServer)
{
    // The same check as for the embedded server, with the other dialect; again no parameter types
    // are given.
    expectTranslation(server::PostgresDialect(), GetParam());
}

// Packages become functions inside their own schema, with the double underscore just between
// package and procedure. The session's tables are read from PG_TEMP, PostgreSQL's name for the
// session's temporary schema, while clausula_in keeps its own. DECODE needs IS NOT DISTINCT FROM,
// since PostgreSQL's IS does not compare two values. SET ROLE becomes two statements, so a caller
// has to run both. In the alias case the first and third subqueries get numbers 1 and 2; the one
// already called x uses up no number, and the one under IN needs no alias.
INSTANTIATE_TEST_SUITE_P(
    Cases, CentralTranslation,
    ::testing::Values(
        Translation{"begin\n  vorta.pkg_vorta.set_empresa(:empresa);\n\nend;", {"SELECT VORTA.PKG_VORTA__SET_EMPRESA(?)"}, {"empresa"}},
        Translation{"BEGIN  VORTA_FIS.PKG_INCONSISTENCIA_CONTABIL.zera_inconsistencia;  DELETE "
                    "VORTA_FIS.INCONSISTENCIA_CONTABILIZACAO;END;",
                    {"SELECT VORTA_FIS.PKG_INCONSISTENCIA_CONTABIL__ZERA_INCONSISTENCIA()",
                     "DELETE FROM PG_TEMP.INCONSISTENCIA_CONTABILIZACAO"},
                    {}},
        // A quoted name is exact in Oracle; the server folds unquoted names to lower case: A to Z swap case.
        Translation{"select SYSDATE \"Data\", user \"USER\", vorta.pkg_vorta.get_empresa e from dual",
                    {"SELECT VORTA.SYSDATE() \"dATA\", VORTA.USUARIO() \"user\", VORTA.PKG_VORTA__GET_EMPRESA() E FROM VORTA.DUAL"},
                    {}},
        Translation{"select ppl.* from table (vorta_pcp.pkg_consulta_estoque.ppl_consulta_saldo_estoque) ppl order by ppl.a",
                    {"SELECT PPL.* FROM PG_TEMP.EST06_SALDO PPL ORDER BY PPL.A NULLS LAST"}, {}},
        Translation{"insert into vorta.clausula_in (chave, caracter) values (1, :v)",
                    {"INSERT INTO VORTA.CLAUSULA_IN (CHAVE, CARACTER) VALUES (1, ?)"}, {"v"}},
        Translation{"select decode(sum(p), 0, 0, sum(v) / sum(p)) r, to_char(c, '09') || ' ' || nvl(x, '') s from t",
                    {"SELECT (CASE WHEN (SUM(P)) IS NOT DISTINCT FROM ( 0) THEN ( 0) ELSE ( VORTA.DIV(SUM(V),SUM(P))) END ) R, "
                     "VORTA.CONCAT(VORTA.TO_CHAR(VORTA.TO_CHAR(C, '09')),VORTA.TO_CHAR(' '),VORTA.TO_CHAR(VORTA.NVL(X, NULL))) S FROM T"},
                    {}},
        Translation{"SET ROLE vorta_user IDENTIFIED BY segredo1",
                    {"SELECT vorta.set_role('VORTA_USER', 'SEGREDO1', true)", "SELECT vorta.confere_set_role()"}, {}},
        // A subquery in FROM gets the alias the server needs, unless it has one.
        Translation{"select * from (select a from t), (select b from u) x join (select c from v) on 1 = 1 where d in (select e from w)",
                    {"SELECT * FROM (SELECT A FROM T) VORTA_SUBCONSULTA_1 , (SELECT B FROM U) X JOIN (SELECT C FROM V) "
                     "VORTA_SUBCONSULTA_2  ON 1 = 1 WHERE D IN (SELECT E FROM W)"},
                    {}},
        Translation{"select * from(select a from t)order by a", {"SELECT * FROM(SELECT A FROM T) VORTA_SUBCONSULTA_1 ORDER BY A NULLS LAST"}, {}},
        Translation{"select sysdate - 1, sysdate - sysdate from dual",
                    {"SELECT VORTA.DATA_MENOS(VORTA.SYSDATE(),1), VORTA.DATA_MENOS(VORTA.SYSDATE(),VORTA.SYSDATE()) FROM VORTA.DUAL"}, {}}));

} // namespace
