// The statements the screens and helpers send, exactly as they send them, run on the embedded server.

#include "platform/base/Exception.h"
#include "support/TestDatabase.h"

#include <gtest/gtest.h>

using namespace vorta;
using namespace vorta::data;
using namespace vorta::test;

namespace {

// Line lists of the statements, verbatim.
const QStringList QEmpresa{
    QStringLiteral("select /*PRG# 6089*/ * from("), QStringLiteral("select codigo_empresa,"), QStringLiteral("       uf,"),
    QStringLiteral("       '('||to_char(codigo_empresa,'09')||') '||razao_social razao_social"),
    QStringLiteral("from vorta_fis.empresa"), QStringLiteral("where vorta.permissao_empresa(empresa.codigo_empresa) = 1"),
    QStringLiteral(")order by razao_social")};
// The code is compared as text with no trimming on either side, which the parameter screen test
// relies on when it tries both "20" and " 20".
const QStringList QValidaLinha{QStringLiteral("SELECT /*PRG# 6089*/ l.codigo_linha , l.descricao  "),
                               QStringLiteral("FROM vorta_ven.linha l"), QStringLiteral("WHERE l.codigo_linha = :codigo_linha ")};
// Eight named binds, each used once. The stock test fills them in a different order from the one
// written here, so the binding goes by name and not by position. The block returns no rows and is
// run with execSql.
const QStringList QPreparaDados{
    QStringLiteral("begin"),
    QStringLiteral("  vorta_pcp.pkg_consulta_estoque.carrega_registros_est06(:custo,"),
    QStringLiteral("                                                         :data_base,"),
    QStringLiteral("                                                         :tabela_preco_estoque,"),
    QStringLiteral("                                                         :codigo_almoxarifado,"),
    QStringLiteral("                                                         :codigo_empresa,"),
    QStringLiteral("                                                         :linha,"),
    QStringLiteral("                                                         :grupo_sif,"),
    QStringLiteral("                                                         :sequencial_produto);"),
    QString(),
    QStringLiteral("end;")};
// The table function takes no arguments, so what it returns depends on what the session loaded
// beforehand through QPreparaDados. The last sort key goes through to_number because the product
// code is text: as text "1001" would come before "999", as a number it comes after.
const QStringList QRelatorio{QStringLiteral("select ppl.*"),
                             QStringLiteral("  from table (vorta_pcp.pkg_consulta_estoque.ppl_consulta_saldo_estoque) ppl"),
                             QStringLiteral(" order by ppl.codigo_empresa"), QStringLiteral("         ,ppl.codigo_almoxarifado"),
                             QStringLiteral("         ,ppl.descricao_tipo_conservacao"), QStringLiteral("         ,ppl.descricao_linha"),
                             QStringLiteral("         ,to_number(ppl.codigo_produto)")};
// The inner SUM totals one tipo_conservacao and descricao_linha group, and the outer SUM(...)
// over(...) adds those group totals up again per type, or over the whole result where the
// parentheses are empty. Two lines of one type worth 300 and 100 therefore get 75 and 25 as
// porcentagem_tipo_conservacao. Each decode(x, 0, 0, ...) returns 0 when x is 0, so a group with
// no weight or no value does not end in a division by zero.
const QStringList QResumo{
    QStringLiteral("SELECT /*PRG# 6089*/"),
    QStringLiteral("       tipo_conservacao"),
    QStringLiteral("      ,descricao_tipo_conservacao"),
    QStringLiteral("      ,descricao_linha"),
    QStringLiteral("      ,SUM(quantidade_total_estoque) qtd_total"),
    QStringLiteral("      ,SUM(peso_total_estoque) peso_total"),
    QStringLiteral("      ,decode(SUM(peso_total_estoque), 0, 0, SUM(valor_total) / SUM(peso_total_estoque)) valor_unitario"),
    QStringLiteral("      ,SUM(valor_total) total"),
    QStringLiteral("      ,decode(SUM(valor_total), 0, 0, ((SUM(valor_total) / SUM(SUM(valor_total)) over(PARTITION BY "
                   "tipo_conservacao))) * 100) porcentagem_tipo_conservacao"),
    QStringLiteral("      ,decode(SUM(peso_total_estoque), 0, 0, SUM(SUM(valor_total)) over(PARTITION BY tipo_conservacao) / "
                   "SUM(SUM(peso_total_estoque)) over(PARTITION BY tipo_conservacao)) valor_unitario_total_tipo"),
    QStringLiteral("      ,decode(SUM(peso_total_estoque), 0, 0, SUM(SUM(valor_total)) over() / SUM(SUM(peso_total_estoque)) "
                   "over()) valor_unitario_total_geral"),
    QStringLiteral("  FROM (select *"),
    QStringLiteral("  from table (vorta_pcp.pkg_consulta_estoque.ppl_consulta_saldo_estoque) ppl)"),
    QStringLiteral(" GROUP BY tipo_conservacao,"),
    QStringLiteral("          descricao_tipo_conservacao,"),
    QStringLiteral("          descricao_linha"),
    QStringLiteral(" ORDER BY tipo_conservacao,"),
    QStringLiteral("          descricao_tipo_conservacao,"),
    QStringLiteral("          descricao_linha "),
    QString()};

// Centres a line in 51 columns, with the odd blank going to the right: "SELECT nome," has 12
// characters, so 39 blanks are split into 19 before and 20 after. The longest line passed in has
// 48 characters and still gets 1 and 2. The blanks are part of the statement text under test.
QString padded(const QString& s)
{
    const qsizetype total = 51 - s.size();
    return QString(total / 2, u' ') + s + QString(total - total / 2, u' ');
}

// The same statements and expectations on both engines.
class Statements : public ::testing::TestWithParam<Engine>
{
protected:
    // Declared before alias, which is built from it: members are constructed in this order and
    // destroyed in reverse, so the alias is gone before its connection. The tests create their
    // Query objects without passing a connection. gtest constructs a new fixture for each test and
    // engine, so demoPlant is called again each time.
    Connection connection{demoPlant(GetParam())};
    DataBaseAlias alias{connection};
};

// Runs each TEST_P below once per engine. The lambda supplies the suffix of the test name, so
// engineName must give different names made of letters, digits or underscores, as gtest demands.
INSTANTIATE_TEST_SUITE_P(Engines, Statements, ::testing::Values(Engine::Embedded, Engine::Central),
                         [](const auto& info) { return std::string(engineName(info.param)); });

// The company is set through one Query and read back through another, which shows that the package
// keeps it for the session and not for the statement. It goes in as a float and comes out as the
// integer 12.
TEST_P(Statements, SessionStartUp)
{
    exec({QStringLiteral("SET ROLE VORTA_USER IDENTIFIED BY ") + TestRolePassword});
    exec({QStringLiteral("BEGIN VORTA.SET_NLS_PARAMETERS; END;")});
    Query setEmpresa;
    setEmpresa.sql() << QStringLiteral("BEGIN VORTA.PKG_VORTA.SET_EMPRESA(:empresa); END;");
    setEmpresa.paramByName(QStringLiteral("empresa")).setAsFloat(12);
    setEmpresa.execSql();
    Query atual;
    atual.sql() << QStringLiteral("select VORTA.PKG_VORTA.Get_Empresa EMPRESA from dual");
    atual.open();
    EXPECT_EQ(atual.fieldByName(QStringLiteral("EMPRESA")).asInteger(), 12);
}

// Covers a lookup with a bind, one that takes its key from the session, and reads of the session
// user and the server clock.
TEST_P(Statements, HelperLookups)
{
    Query nome;
    nome.sql() << QStringLiteral("select RAZAO_SOCIAL NOME from VORTA_FIS.EMPRESA WHERE Codigo_Empresa=:empresa");
    nome.paramByName(QStringLiteral("empresa")).setAsFloat(3);
    nome.open();
    EXPECT_EQ(nome.fieldByName(QStringLiteral("NOME")).asString(), QStringLiteral("Indústria de Alimentos Campo Bom Ltda"));

    // The logo query has no bind. It finds its row through GET_EMPRESA, so the company must be set
    // in the session first.
    exec({QStringLiteral("BEGIN VORTA.PKG_VORTA.SET_EMPRESA(1); END;")});
    Query logo;
    logo.sql() << QStringLiteral("SELECT LOGOTIPO FROM VORTA_FIS.EMPRESA") << QStringLiteral(" WHERE CODIGO_EMPRESA = VORTA.PKG_VORTA.GET_EMPRESA");
    logo.open();
    // "BM" are the two bytes a Windows bitmap starts with, so this checks that the image arrives
    // as raw bytes and not as converted text.
    EXPECT_TRUE(logo.fieldByName(QStringLiteral("LOGOTIPO")).asBytes().startsWith("BM"));

    // USER is a reserved word in Oracle, so it can serve as a column alias only inside quotes.
    EXPECT_EQ(scalar({QStringLiteral("select user \"USER\" from dual")}), QStringLiteral("VORTA$ADMIN"));
    Query clock;
    clock.sql() << QStringLiteral("SELECT SYSDATE \"Data\" FROM DUAL");
    clock.open();
    EXPECT_EQ(clock.fieldType(0), FieldType::DateTime);
    // Server and client read their clocks at different moments, and SYSDATE carries whole seconds.
    // The absolute difference allows five seconds either way.
    EXPECT_LE(std::abs(clock.fieldByName(QStringLiteral("Data")).asDateTime().secsTo(QDateTime::currentDateTime())), 5);
}

// One case of the lookup test. It becomes SELECT column FROM table WHERE key = :1, followed by AND
// (filter) when there is a filter. The column and key are read as Latin-1 and the rest as UTF-8,
// so accents belong in the other fields.
struct Lookup
{
    // May name several tables with aliases, separated by commas. The join condition then has to
    // stand in filter.
    const char* table;
    const char* column;
    const char* key;
    // Empty for no extra condition. It must not be null, since its first character is read to
    // decide.
    const char* filter;
    // Bound as a string even where the key column holds numbers.
    const char* value;
    // An empty string differs from null: a row must be found, but its value reads as empty, as for
    // tabela_preco_estoque of company 3.
    const char* expected; // null: no row; ending in *: a prefix
};

TEST_P(Statements, SingleValueLookups)
{
    exec({QStringLiteral("BEGIN VORTA.SET_NLS_PARAMETERS; END;")});
    exec({QStringLiteral("INSERT INTO VORTA.CLAUSULA_IN ( CHAVE , "), QStringLiteral("CARACTER ) "), QStringLiteral("VALUES ( 1 , '10' )")});
    // Several cases work as pairs. Product 1003 gives no row under the line filter, yet the
    // unfiltered case after it finds the same code, so it is the filter that excludes it. Likewise
    // price table 101 passes CANCELADO = 0 and 90 does not. The case with an empty value expects
    // no row, because an empty string is null and null equals nothing.
    const Lookup cases[] = {
        {"VORTA_VEN.PRODUTO P, VORTA_VEN.LINHA L", "P.DESCRICAO", "P.CODIGO_PRODUTO",
         "P.SEQUENCIAL_LINHA = L.SEQUENCIAL_LINHA AND L.CODIGO_LINHA IN (SELECT NVL(NUMERO, CARACTER) FROM VORTA.CLAUSULA_IN WHERE CHAVE = '1')",
         "1001", "Picanha Resfriado Cx *"},
        {"VORTA_VEN.PRODUTO P, VORTA_VEN.LINHA L", "P.DESCRICAO", "P.CODIGO_PRODUTO",
         "P.SEQUENCIAL_LINHA = L.SEQUENCIAL_LINHA AND L.CODIGO_LINHA IN (SELECT NVL(NUMERO, CARACTER) FROM VORTA.CLAUSULA_IN WHERE CHAVE = '1')",
         "1003", nullptr},
        {"VORTA_VEN.PRODUTO", "SEQUENCIAL_PRODUTO", "CODIGO_PRODUTO", "", "1003", "3"},
        {"VORTA_VEN.PRODUTO", "DESCRICAO", "CODIGO_PRODUTO", "", "", nullptr},
        {"VORTA_VEN.PARAMETROS", "tabela_preco_estoque", "codigo_empresa", "", "1", "1"},
        {"VORTA_VEN.PARAMETROS", "tabela_preco_estoque", "codigo_empresa", "", "3", ""},
        {"VORTA_VEN.TABELA_PRECO", "NUMERO_TABELA", "SEQUENCIAL_TABELA_PRECO", "", "1", "101"},
        {"VORTA_VEN.TABELA_PRECO", "DESCRICAO", "NUMERO_TABELA", "CANCELADO = 0", "101", "Tabela Estoque 2026"},
        {"VORTA_VEN.TABELA_PRECO", "DESCRICAO", "NUMERO_TABELA", "CANCELADO = 0", "90", nullptr},
        {"VORTA_PEC.INSPECAO_FEDERAL", "DESCRICAO", "CODIGO_INSPECAO", "", "2", "SIF 1156 - Abate de Suínos"},
    };
    for (const Lookup& c : cases) {
        Query q;
        // The three-argument arg() fills %1 to %3 in a single pass, so a percent sign inside an
        // inserted text is not taken for a placeholder. The :1 has no percent sign and stays in
        // the statement as the bind.
        q.sql() << QStringLiteral("SELECT %1 FROM %2 WHERE %3 = :1").arg(QLatin1String(c.column), QString::fromUtf8(c.table), QLatin1String(c.key));
        // The brackets keep the whole filter as one condition beside the key test, whatever
        // operators it contains.
        if (*c.filter)
            q.sql() << QStringLiteral("AND (%1)").arg(QString::fromUtf8(c.filter));
        // The bind is named "1", so it too is looked up by name.
        q.paramByName(QStringLiteral("1")).setAsString(QString::fromUtf8(c.value));
        q.open();
        // The ten cases share the same checks, so the statement text is added to a failure message
        // to show which one failed.
        SCOPED_TRACE(q.text().toStdString());
        // With no row there is no field to read, so the case ends here.
        if (!c.expected) {
            EXPECT_TRUE(q.eof());
            continue;
        }
        // Stops the test if the row is missing, since the checks below read its first field.
        ASSERT_FALSE(q.eof());
        QString expected = QString::fromUtf8(c.expected);
        // chopped(1) removes the star and nothing else. "Picanha Resfriado Cx *" thus requires a
        // start of "Picanha Resfriado Cx " with its final blank.
        if (expected.endsWith(u'*')) // a prefix
            EXPECT_TRUE(q.field(0).asString().startsWith(expected.chopped(1))) << q.field(0).asString().toStdString();
        else
            EXPECT_EQ(q.field(0).asString(), expected);
    }
}

// Follows two tables through insert, read in order and delete: the key table that holds selected
// values, and the session table that carries the hand-over rows.
TEST_P(Statements, KeyTableAndSessionHandOver)
{
    exec({QStringLiteral("BEGIN VORTA.SET_NLS_PARAMETERS; END;")});
    // Each entry ends the column list that the INSERT leaves open, so the closing bracket belongs
    // to it. The entries pair up by index with values.
    const char* columns[] = {"NUMERO ) ", "DATA )", "CARACTER ) "};
    const char* values[] = {"12,5", "15/03/2024", "12"};
    // The same :DADOS bind is sent as text for a number, a date and a character column. The server
    // converts it by the session's formats, which is why the NLS call comes first: "12,5" has to
    // become 12.5, and "15/03/2024" the 15th of March.
    for (int i = 0; i < 3; ++i) {
        Query ins;
        ins.sql() << QStringLiteral("INSERT INTO VORTA.CLAUSULA_IN ( CHAVE , ") << QString::fromLatin1(columns[i])
                  << QStringLiteral("VALUES ( :CHAVE , :DADOS )");
        ins.paramByName(QStringLiteral("CHAVE")).setAsInteger(7);
        ins.paramByName(QStringLiteral("DADOS")).setAsString(QString::fromLatin1(values[i]));
        ins.execSql();
    }
    Query rows;
    // Sorting by rowid returns the rows in the order they were inserted, and the checks below
    // depend on it: first the number, then the date, then the text.
    rows.sql() << QStringLiteral("select numero, data, caracter from vorta.clausula_in where chave = 7 order by rowid");
    rows.open();
    EXPECT_DOUBLE_EQ(rows.field(0).asFloat(), 12.5);
    // Each insert fills one value column, so the others must be null and not zero or empty text.
    EXPECT_TRUE(rows.field(1).isNull());
    rows.next();
    // A date sent without a time is stored as midnight.
    EXPECT_EQ(rows.field(1).asDateTime(), QDateTime(QDate(2024, 3, 15), QTime(0, 0)));
    rows.next();
    EXPECT_TRUE(rows.field(0).isNull());
    EXPECT_EQ(rows.field(2).asString(), QStringLiteral("12"));
    rows.close();

    Query del;
    del.sql() << QStringLiteral("DELETE VORTA.CLAUSULA_IN WHERE CHAVE = :Chave");
    // The statement spells the bind :Chave and the code asks for "chave", so parameter names are
    // matched without regard to case.
    del.paramByName(QStringLiteral("chave")).setAsInteger(7);
    del.execSql();
    // Counts the whole table and not just key 7, so the test needs it to hold no other rows at the
    // start.
    EXPECT_EQ(scalar({QStringLiteral("select count(*) from vorta.clausula_in")}), QStringLiteral("0"));

    // The hand-over rows: only names that begin with *BDE*, case-sensitive, in n_value order.
    exec({QStringLiteral("insert into vorta.vorta_session (name, n_value, c_value) select '*BDE*LANGUAGE', 2, '3' from dual "
                         "union all select '*BDE*LANGUAGE', 1, '2' from dual union all select '*bde*USER NAME', 3, 'x' from dual "
                         "union all select 'X*BDE*', 4, 'y' from dual union all select '*BDE*SERVER NAME*BDE*', 5, null from dual")});
    Query read;
    // In LIKE the asterisks are ordinary characters and only the percent sign is a wildcard. Of
    // the five rows, '*bde*USER NAME' fails on case and 'X*BDE*' on its first letter. The rest
    // come back with n_value 1, 2 and 5, although 2 was inserted before 1.
    read.sql() << QStringLiteral("select * from vorta.vorta_session where name like '*BDE*%' order by n_value");
    read.open();
    QStringList lines;
    for (; !read.eof(); read.next())
        lines << read.fieldByName(QStringLiteral("name")).asString() + u'=' + read.fieldByName(QStringLiteral("c_value")).asString();
    // The null c_value reads as an empty string, so the last line ends right after the equals
    // sign.
    EXPECT_EQ(lines, (QStringList{QStringLiteral("*BDE*LANGUAGE=2"), QStringLiteral("*BDE*LANGUAGE=3"),
                                  QStringLiteral("*BDE*SERVER NAME*BDE*=")}));
    read.close();
    exec({QStringLiteral("delete vorta.vorta_session where name like '*BDE*%'")});
    // The two rows left are the ones the LIKE pattern passed over, so the delete selects the same
    // names as the read.
    EXPECT_EQ(scalar({QStringLiteral("select count(*) from vorta.vorta_session")}), QStringLiteral("2"));
}

// First checks how raw error texts are reworded, then provokes a failed posting and follows its
// entry into the inconsistency list and out again.
TEST_P(Statements, ErrorWordingAndAccountingInconsistencies)
{
    Query wording;
    wording.sql() << QStringLiteral("select vorta.pkg_erro.mensagem_erro(:1) mensagem from dual");
    // The raw texts come in two styles, ORA- codes and "constraint failed" messages, and both must
    // lead to the same kind of wording. Details such as the constraint's name are dropped. A text
    // that is not recognised returns unchanged, and so does "ora-01403" in lower case, as the
    // codes are matched by case.
    const std::pair<const char*, const char*> cases[] = {
        {"ORA-01403: no data found", "Nenhum registro encontrado."},
        {"UNIQUE constraint failed: EMPRESA.CODIGO_EMPRESA", "Registro já cadastrado: já existe um registro com esta chave."},
        {"ORA-02291: integrity constraint violated - parent key not found", "Registro relacionado não encontrado: informe um código cadastrado."},
        {"CHECK constraint failed: ATIVO", "Valor não permitido: uma regra de validação do banco de dados não foi atendida."},
        {"ORA-03113: end-of-file on communication channel", "A conexão com o banco de dados foi perdida. Feche o sistema e entre novamente."},
        {"ORA-12899: value too large for column", "Valor maior que o permitido para o campo."},
        {"ora-01403 in lower case", "ora-01403 in lower case"},
        {"Algo que ninguém previu", "Algo que ninguém previu"},
    };
    // One Query serves all cases: each pass sets the parameter, opens, reads and closes before the
    // next value is set.
    for (const auto& [raw, expected] : cases) {
        wording.paramByName(QStringLiteral("1")).setAsString(QString::fromUtf8(raw));
        wording.open();
        EXPECT_EQ(wording.fieldByName(QStringLiteral("mensagem")).asString(), QString::fromUtf8(expected));
        wording.close();
    }

    // The two amounts, 150 and 149.9, differ by 0.1, so the call must raise an error. FAIL is
    // reached only if it does not, and it leaves the test at once, because the steps below need
    // the failed posting.
    try {
        exec({QStringLiteral("BEGIN VORTA_FIS.PKG_CONTABIL.CONTABILIZA_DOCUMENTO(1, SYSDATE, 'NF', '4711', 'K-1', 150, 149.9); END;")});
        FAIL() << "an unbalanced entry was posted";
    } catch (const DatabaseError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("CTB_ONLINE"))) << e.what();
    }
    // Must follow the failed posting in the same session: this call writes the inconsistency that
    // the list then shows. The pieces are joined into one line without separators, so the two
    // blanks before the package name are what keeps it apart from BEGIN.
    exec({QStringLiteral("BEGIN") + QStringLiteral("  VORTA_FIS.PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia;") + QStringLiteral("END;")});
    Query list;
    // substr counts from 1, so descricao holds the first 250 characters of the error, next to the
    // full columns from i.*.
    list.sql() << QStringLiteral("select i.*,") << QStringLiteral("       substr(i.descricao_erro, 1, 250) descricao")
               << QStringLiteral("  from vorta_fis.inconsistencia_contabilizacao i") << QStringLiteral("order by i.data,")
               << QStringLiteral("         i.especie");
    list.open();
    ASSERT_FALSE(list.eof());
    EXPECT_EQ(list.fieldByName(QStringLiteral("DOCUMENTO")).asString(), QStringLiteral("4711"));
    EXPECT_EQ(list.fieldByName(QStringLiteral("CODIGO_EMPRESA")).asInteger(), 1);
    EXPECT_TRUE(list.fieldByName(QStringLiteral("DESCRICAO")).asString().startsWith(QStringLiteral("Lançamento desbalanceado")));
    list.close();
    // Two clearings in one block: zera_inconsistencia resets what the package holds, and the
    // DELETE empties the table.
    exec({QStringLiteral("BEGIN") + QStringLiteral("  VORTA_FIS.PKG_INCONSISTENCIA_CONTABIL.zera_inconsistencia;")
          + QStringLiteral("  DELETE VORTA_FIS.INCONSISTENCIA_CONTABILIZACAO;") + QStringLiteral("END;")});
    EXPECT_EQ(scalar({QStringLiteral("select count(*) from vorta_fis.inconsistencia_contabilizacao")}), QStringLiteral("0"));
    // Writing once more must leave the table empty. This shows that the entry was also dropped
    // from the package, which the count above cannot tell.
    exec({QStringLiteral("BEGIN") + QStringLiteral("  VORTA_FIS.PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia;") + QStringLiteral("END;")});
    EXPECT_EQ(scalar({QStringLiteral("select count(*) from vorta_fis.inconsistencia_contabilizacao")}), QStringLiteral("0"));
}

// Runs the list and validation queries of the parameter screen, then the same kind of query
// wrapped as an inline view with search, filter and sort added around it.
TEST_P(Statements, ParameterScreenQueriesAndTheirSearchWrappers)
{
    Query empresas;
    empresas.sql() = QEmpresa;
    empresas.open();
    EXPECT_EQ(empresas.fieldNames(), (QStringList{QStringLiteral("CODIGO_EMPRESA"), QStringLiteral("UF"), QStringLiteral("RAZAO_SOCIAL")}));
    // to_char with '09' keeps a place for the sign, so 1 becomes " 01" and the blank after the
    // bracket is expected. The outer order by sorts this built text, so the code decides: "( 01)
    // Frigorífico" comes before "( 02) Carnes", though the bare names would sort the other way.
    EXPECT_EQ(empresas.fieldByName(QStringLiteral("RAZAO_SOCIAL")).asString(), QStringLiteral("( 01) Frigorífico Vale do Taquari Ltda"));
    empresas.next();
    EXPECT_EQ(empresas.fieldByName(QStringLiteral("RAZAO_SOCIAL")).asString(), QStringLiteral("( 02) Carnes Serra Azul S.A."));

    Query linha;
    linha.sql() = QValidaLinha;
    linha.paramByName(QStringLiteral("codigo_linha")).setAsString(QStringLiteral("20"));
    linha.open();
    EXPECT_EQ(linha.fieldByName(QStringLiteral("DESCRICAO")).asString(), QStringLiteral("Cortes Suínos"));
    linha.close();
    // A leading blank makes this a different text, so no line is found. A numeric comparison would
    // have accepted it.
    linha.paramByName(QStringLiteral("codigo_linha")).setAsString(QStringLiteral(" 20"));
    linha.open();
    EXPECT_TRUE(linha.eof());

    Query almox;
    almox.sql() << padded(QStringLiteral("SELECT nome,")) << padded(QStringLiteral("ativo"))
                << padded(QStringLiteral("FROM vorta_mat.almoxarifado")) << padded(QStringLiteral("WHERE codigo_almoxarifado = :codigo_almoxarifado"));
    almox.paramByName(QStringLiteral("codigo_almoxarifado")).setAsFloat(5);
    almox.open();
    // This query has no condition on ativo, so a deactivated almoxarifado is still found and
    // reported with 0.
    EXPECT_EQ(almox.fieldByName(QStringLiteral("ativo")).asInteger(), 0);
    EXPECT_EQ(almox.fieldByName(QStringLiteral("nome")).asString(), QStringLiteral("Câmara Fria 02 (desativada)"));

    // The checkbox dialog's wrapping with a search and the active filter after the order marker.
    Query search;
    // The markers are plain SQL comments, so the AND after the order marker still continues the
    // WHERE before it. The quoted aliases become column names of the view T and must be repeated
    // with the same case and accents, while the unquoted ativo is reported as ATIVO.
    search.sql() << QStringLiteral("SELECT T.*  FROM (")
                 << QStringLiteral("SELECT codigo_almoxarifado \"Código\", nome \"Nome\" , ativo FROM vorta_mat.almoxarifado WHERE codigo_empresa = 1")
                 << QStringLiteral(") T ") << QStringLiteral("/* Clausula WHERE */") << QStringLiteral("WHERE Upper(\"Nome\") LIKE '%CÂMARA%' ")
                 << QStringLiteral("/* Clausula ORDER BY */") << QStringLiteral(" AND ATIVO = 1 ");
    search.open();
    EXPECT_EQ(search.fieldNames(), (QStringList{QStringLiteral("Código"), QStringLiteral("Nome"), QStringLiteral("ATIVO")}));
    QList<int> found;
    for (; !search.eof(); search.next())
        found << search.fieldByName(QStringLiteral("Código")).asInteger();
    EXPECT_EQ(found, (QList<int>{1, 2})); // the inactive chamber (5) is filtered out

    // The single-selection wrapping: a search in Idêntico mode, then a title sort.
    const QString produtos = QStringList{QStringLiteral("select p.codigo_produto \"Código\",      "), QStringLiteral("       p.descricao \"Produto\","),
                                         QStringLiteral("       l.descricao \"Linha\"    "), QStringLiteral("  from vorta_ven.produto p,   "),
                                         QStringLiteral("       vorta_ven.linha l     "), QStringLiteral(" where p.sequencial_linha = l.sequencial_linha"),
                                         QStringLiteral("   and l.codigo_linha     in (select nvl(numero, caracter) from vorta.clausula_in where chave = 1)"),
                                         QStringLiteral(" order by p.descricao")}
                                 .join(u'\r');
    exec({QStringLiteral("INSERT INTO VORTA.CLAUSULA_IN ( CHAVE , CARACTER ) VALUES ( 1 , '10' )")});
    Query pick;
    // The product query goes in as a single list entry whose lines are separated by carriage
    // returns alone, so these have to count as white space on the server. Its own order by sits
    // inside the view; the outer one on "Código" decides the final order. The search compares
    // without Upper, so 'Picanha' must match in case.
    pick.sql() << QStringLiteral("SELECT * FROM (") << produtos << QStringLiteral(")") << QStringLiteral("/* Clausula WHERE */")
               << QStringLiteral("WHERE \"Produto\" LIKE '%Picanha%' ") << QStringLiteral("/* Clausula ORDER BY */")
               << QStringLiteral("ORDER BY \"Código\"");
    pick.open();
    EXPECT_EQ(pick.fieldByName(QStringLiteral("Código")).asInteger(), 1001);
    EXPECT_EQ(pick.fieldByName(QStringLiteral("Linha")).asString(), QStringLiteral("Cortes Bovinos"));

    // "=" with an empty value matches nothing: the empty string is null.
    Query none;
    none.sql() << QStringLiteral("SELECT * FROM (") << QStringLiteral("SELECT /*PRG# 6089*/ Numero_Tabela \"Número Tabela\", descricao \"Descrição\" FROM vorta_ven.tabela_preco where cancelado = 0")
               << QStringLiteral(")") << QStringLiteral("/* Clausula WHERE */") << QStringLiteral("WHERE \"Descrição\" = '' ")
               << QStringLiteral("/* Clausula ORDER BY */");
    none.open();
    EXPECT_TRUE(none.eof());

    // With no search text the WHERE marker is followed directly by the order marker, and the
    // wrapped statement must still be valid.
    for (const QString& sql : {QStringLiteral("SELECT /*PRG# 6089*/ l.codigo_linha \"Código\", l.descricao \"Linha\" FROM vorta_ven.linha l"),
                               QStringLiteral("SELECT /*PRG# 6089*/ codigo_inspecao \"Código\", descricao \"Descrição\" FROM vorta_pec.inspecao_federal ")}) {
        Query q;
        q.sql() << QStringLiteral("SELECT * FROM (") << sql << QStringLiteral(")") << QStringLiteral("/* Clausula WHERE */")
                << QStringLiteral("/* Clausula ORDER BY */") << QStringLiteral("ORDER BY \"Código\"");
        q.open();
        EXPECT_FALSE(q.eof()) << sql.toStdString();
    }
}

// The preparation block has to run first, on the same connection, since both reports read what it
// loaded.
TEST_P(Statements, StockBalancePreparationAndReports)
{
    Query prepara;
    prepara.sql() = QPreparaDados;
    prepara.paramByName(QStringLiteral("codigo_empresa")).setAsFloat(1);
    prepara.paramByName(QStringLiteral("sequencial_produto")).setAsFloat(0);
    prepara.paramByName(QStringLiteral("data_base")).setAsDate(QDate(2026, 6, 30));
    prepara.paramByName(QStringLiteral("codigo_almoxarifado")).setAsFloat(1);
    prepara.paramByName(QStringLiteral("custo")).setAsInteger(1);
    prepara.paramByName(QStringLiteral("grupo_sif")).setAsFloat(0);
    prepara.paramByName(QStringLiteral("tabela_preco_estoque")).setAsFloat(0);
    prepara.paramByName(QStringLiteral("linha")).setAsFloat(0);
    prepara.execSql();

    Query relatorio;
    relatorio.sql() = QRelatorio;
    relatorio.open();
    // Stops the test on a different column count, because the type checks below go by position,
    // counted from 0: the last column is 30.
    ASSERT_EQ(relatorio.fieldCount(), 31);
    EXPECT_EQ(relatorio.fieldNames().first(), QStringLiteral("CODIGO_ALMOXARIFADO"));
    EXPECT_EQ(relatorio.fieldNames().last(), QStringLiteral("VALOR_UNITARIO_TOTAL"));
    EXPECT_EQ(relatorio.fieldType(14), FieldType::DateTime);
    EXPECT_EQ(relatorio.fieldType(10), FieldType::String);
    EXPECT_EQ(relatorio.fieldType(29), FieldType::Float);
    double total = 0;
    int rows = 0;
    QString lastKey;
    for (; !relatorio.eof(); relatorio.next(), ++rows) {
        total += relatorio.fieldByName(QStringLiteral("VALOR_TOTAL")).asFloat();
        const QString key = relatorio.fieldByName(QStringLiteral("DESCRICAO_TIPO_CONSERVACAO")).asString() + u'|'
                            + relatorio.fieldByName(QStringLiteral("DESCRICAO_LINHA")).asString();
        // The report sorts by company and almoxarifado before these two columns. Leaving them out
        // of the key works because the preparation asked for one of each; with several, the key
        // could fall back at the change from one to the next. The first comparison is against an
        // empty lastKey, which sorts before any text.
        EXPECT_LE(lastKey, key);
        lastKey = key;
    }
    // Without this an empty report would pass, as the loop would have checked nothing.
    ASSERT_GT(rows, 0);

    Query resumo;
    resumo.sql() = QResumo;
    resumo.open();
    EXPECT_EQ(resumo.fieldCount(), 10);
    double resumoTotal = 0;
    QMap<int, double> shareByType;
    for (; !resumo.eof(); resumo.next()) {
        resumoTotal += resumo.fieldByName(QStringLiteral("TOTAL")).asFloat();
        // QMap creates a missing entry as 0.0, so the shares of each type add up from zero.
        shareByType[resumo.fieldByName(QStringLiteral("TIPO_CONSERVACAO")).asInteger()] +=
            resumo.fieldByName(QStringLiteral("PORCENTAGEM_TIPO_CONSERVACAO")).asFloat();
        // Recomputes the average price from the group's own total and weight. It needs groups with
        // weight, since for a weight of 0 the statement returns 0 instead of dividing.
        EXPECT_NEAR(resumo.fieldByName(QStringLiteral("VALOR_UNITARIO")).asFloat(),
                    resumo.fieldByName(QStringLiteral("TOTAL")).asFloat() / resumo.fieldByName(QStringLiteral("PESO_TOTAL")).asFloat(), 1e-6);
    }
    // The summary groups the rows that the report lists singly, so both must reach the same total,
    // within half a hundredth.
    EXPECT_NEAR(resumoTotal, total, 0.005);
    // The shares are worked out within each type, so they reach 100 per type and not across the
    // whole summary.
    for (double share : shareByType)
        EXPECT_NEAR(share, 100.0, 1e-6);
}

} // namespace
