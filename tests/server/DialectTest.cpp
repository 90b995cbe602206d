#include "platform/base/Exception.h"
#include "sqlite/OracleDialect.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace vorta;

namespace {

struct Translation
{
    const char* oracle;
    std::vector<const char*> engine;
    std::vector<const char*> parameters;
};

class DialectTranslation : public ::testing::TestWithParam<Translation>
{};

TEST_P(DialectTranslation, RewritesTheConstructsTheEngineLacks)
{
    const auto out = server::OracleDialect().translate(QString::fromUtf8(GetParam().oracle));
    ASSERT_EQ(out.size(), GetParam().engine.size());
    QStringList params;
    for (size_t i = 0; i < out.size(); ++i) {
        EXPECT_EQ(out[i].sql, QString::fromUtf8(GetParam().engine[i]));
        params << out[i].parameters;
    }
    QStringList expected;
    for (const char* p : GetParam().parameters)
        expected << QString::fromUtf8(p);
    EXPECT_EQ(params, expected);
}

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
                    {"SELECT COALESCE(A, NULL) X FROM T WHERE Y LIKE '%:no%' AND Z = ?"}, {"P1"}},
        Translation{"select \"Código\", codigo \"Nome\" from t", {"SELECT \"Código\", CODIGO \"Nome\" FROM T"}, {}},
        Translation{"select decode(a, 0, 0, b / a) r from t",
                    {"SELECT (CASE WHEN (A) IS ( 0) THEN ( 0) ELSE ( B / A) END ) R FROM T"}, {}},
        Translation{"select '('||to_char(c,'09')||') '||n x from t",
                    {"SELECT VORTA__CONCAT('(',TO_CHAR(C,'09'),') ',N) X FROM T"}, {}},
        Translation{"select ppl.* from table (vorta_pcp.pkg_consulta_estoque.ppl_consulta_saldo_estoque) ppl",
                    {"SELECT PPL.* FROM VORTA.EST06_SALDO PPL"}, {}},
        Translation{"delete vorta.vorta_session where name like '*BDE*%'",
                    {"DELETE FROM VORTA.VORTA_SESSION WHERE NAME LIKE '*BDE*%'"}, {}},
        Translation{"select user \"USER\", sysdate from dual minus select 'x', sysdate from dual",
                    {"SELECT VORTA__USER() \"USER\", VORTA__SYSDATE() FROM DUAL EXCEPT SELECT 'x', VORTA__SYSDATE() FROM DUAL"},
                    {}},
        Translation{"SET ROLE vorta_user IDENTIFIED BY Abc123", {"SELECT VORTA__SET_ROLE('VORTA_USER', 'ABC123')"}, {}},
        Translation{"SET ROLE VORTA_USER IDENTIFIED BY \"x'Y\"", {"SELECT VORTA__SET_ROLE('VORTA_USER', 'x''Y')"}, {}}));

class DialectRefusal : public ::testing::TestWithParam<std::pair<const char*, const char*>>
{};

TEST_P(DialectRefusal, NamesTheConstructItCannotTranslate)
{
    try {
        server::OracleDialect().translate(QString::fromUtf8(GetParam().first));
        FAIL() << "translated " << GetParam().first;
    } catch (const DatabaseError& e) {
        EXPECT_TRUE(e.message().contains(QString::fromUtf8(GetParam().second))) << e.what();
    }
}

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
                      std::pair{"begin null; ", "END"}));

} // namespace
