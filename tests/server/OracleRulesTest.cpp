// Where the engine on its own would part from Oracle: blocks that fail half-way, text compared with
// numbers and dates, the place of nulls in a sort, division, and statement text the engine would cut.

#include "platform/base/Exception.h"
#include "platform/report/Pipeline.h"
#include "support/Errors.h"
#include "support/TestDatabase.h"

#include "sqlite/Session.h"

#include <sqlite3.h>

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>

#include <memory>
#include <tuple>

#include <gtest/gtest.h>

using namespace vorta;
using namespace vorta::data;
using namespace vorta::test;

namespace {

// Runs on an SQLite connection that GoogleTest builds anew for each test along with the fixture.
// Queries that name no database reach it through the alias, so the data layer's translation
// applies to them; raw() goes round that translation.
class OracleRules : public ::testing::Test
{
protected:
    // Hands the text to the driver as it stands, for things meant for the engine itself such as
    // triggers and plain transactions. A failed ASSERT here returns from this helper only, and the
    // calling test goes on.
    void raw(const QString& sql)
    {
        QSqlQuery q(connection.db());
        ASSERT_TRUE(q.exec(sql)) << sql.toStdString();
    }

    // Declared before the alias, which is built from it and has to be destroyed first.
    Connection connection;
    DataBaseAlias alias{connection};
};

// The third statement repeats a primary key, after an update and an insert have already succeeded.
// Both must be undone, even though another query on the same connection still has rows to read.
TEST_F(OracleRules, AFailingBlockLeavesNothingOfItsEarlierStatements)
{
    // Kept from before the block, so that the check does not depend on what the demonstration data
    // says.
    const QString linha = scalar({QStringLiteral("select descricao from vorta_ven.linha where sequencial_linha = 1")});
    Query open; // a grid's rows, still being read meanwhile
    open.sql() << QStringLiteral("select codigo_produto from vorta_ven.produto order by codigo_produto");
    open.open();
    // errorOf gives the message of the exception thrown inside, or an empty string when there was
    // none.
    const QString error = errorOf([] {
        exec({QStringLiteral("BEGIN"), QStringLiteral("  update vorta_ven.linha set descricao = 'alterada' where sequencial_linha = 1;"),
              QStringLiteral("  insert into vorta.clausula_in (chave, caracter) values (3, 'x');"),
              QStringLiteral("  insert into vorta_ven.linha (sequencial_linha, codigo_linha, descricao) values (1, 'X', 'repetida');"),
              QStringLiteral("END;")});
    });
    EXPECT_TRUE(error.contains(QStringLiteral("ORA-00001"))) << error.toStdString();
    EXPECT_EQ(scalar({QStringLiteral("select descricao from vorta_ven.linha where sequencial_linha = 1")}), linha);
    EXPECT_EQ(scalar({QStringLiteral("select count(*) from vorta.clausula_in")}), QStringLiteral("0"));
    // The reader has not moved since it was opened, so it must still yield the whole table:
    // undoing the block may not cut it short.
    int read = 0;
    for (; !open.eof(); open.next())
        ++read;
    EXPECT_EQ(QString::number(read), scalar({QStringLiteral("select count(*) from vorta_ven.produto")}));

    // A block that succeeds keeps everything, and the connection is left outside any transaction.
    exec({QStringLiteral("BEGIN insert into vorta.clausula_in (chave, caracter) values (3, 'x'); "
                         "insert into vorta.clausula_in (chave, caracter) values (3, 'y'); END;")});
    EXPECT_EQ(scalar({QStringLiteral("select count(*) from vorta.clausula_in")}), QStringLiteral("2"));
    // SQLite refuses a BEGIN inside a transaction, so this one succeeds only if the block left
    // none open. The COMMIT then ends the transaction that the probe itself began.
    QSqlQuery begin(connection.db());
    EXPECT_TRUE(begin.exec(QStringLiteral("BEGIN"))) << "a transaction was left open";
    begin.exec(QStringLiteral("COMMIT"));
}

TEST_F(OracleRules, ABlockThatReadsFirstWaitsForAnotherSessionsWrite)
{
    // Another session holds a write when the block starts, and commits while this one waits for it (the
    // busy handler stands in for the time it takes). A block reading before it writes still succeeds.
    Connection other;
    QSqlQuery writer(other.db());
    // IMMEDIATE takes the write lock at once rather than at the first write.
    ASSERT_TRUE(writer.exec(QStringLiteral("BEGIN IMMEDIATE")));
    // The block below takes this 1 off again, so the quantity ends where it began.
    ASSERT_TRUE(writer.exec(QStringLiteral("update vorta_mat.movimento_estoque set quantidade = quantidade + 1 "
                                           "where sequencial_movimento = 1")));
    sqlite3* db = server::sqliteHandle(connection.db());
    // SQLite calls the handler on this same thread when it finds the lock taken. The handler
    // commits the other session's write and returns 1 to have the lock tried again; if the COMMIT
    // fails it returns 0, which gives up. It holds a pointer to writer, a local variable, so it
    // must not stay installed after the test.
    sqlite3_busy_handler(
        db, [](void* w, int) { return static_cast<QSqlQuery*>(w)->exec(QStringLiteral("COMMIT")) ? 1 : 0; }, &writer);
    const QString read = errorOf([] {
        // SQLite can refuse the write lock at once, without calling the busy handler, to a
        // transaction that has already read. The wait therefore has to come before the block's
        // first select.
        exec({QStringLiteral("BEGIN select count(*) from vorta_mat.movimento_estoque where quantidade > 0;"),
              QStringLiteral("  update vorta_mat.movimento_estoque set quantidade = quantidade - 1 where sequencial_movimento = 1;"),
              QStringLiteral("END;")});
    });
    // A connection has one busy handler, so setting the timeout also removes the one above.
    sqlite3_busy_timeout(db, server::BusyTimeoutMs);
    EXPECT_EQ(read, QString());
    // The handler has already committed, so no transaction is left to commit here. Success would
    // mean the block ran without ever waiting.
    EXPECT_FALSE(writer.exec(QStringLiteral("COMMIT"))) << "the other session's write was not waited for";

    // Inside a transaction already open the block is part of it.
    const QString linha = scalar({QStringLiteral("select descricao from vorta_ven.linha where sequencial_linha = 1")});
    // Were the block to commit by itself, the ROLLBACK would come too late and the changed
    // description would stay.
    raw(QStringLiteral("BEGIN"));
    exec({QStringLiteral("BEGIN update vorta_ven.linha set descricao = 'alterada' where sequencial_linha = 1; END;")});
    raw(QStringLiteral("ROLLBACK"));
    EXPECT_EQ(scalar({QStringLiteral("select descricao from vorta_ven.linha where sequencial_linha = 1")}), linha);
}

TEST_F(OracleRules, TheAccountingBlocksRunWholeOrNotAtAll)
{
    // Two inconsistencies pending; recording fails at the second row, resetting fails at the delete.
    EXPECT_FALSE(errorOf([] {
                     exec({QStringLiteral("BEGIN VORTA_FIS.PKG_CONTABIL.CONTABILIZA_DOCUMENTO(99, NULL, 'NF', '1', 'K', 10, 20); END;")});
                 }).isEmpty());
    // The condition lets the first row in, as the table is still empty, and stops the second. The
    // failure thus falls in the middle of one procedure's work, with a row already written. A TEMP
    // trigger belongs to this connection alone.
    raw(QStringLiteral("CREATE TEMP TRIGGER so_um BEFORE INSERT ON VORTA.INCONSISTENCIA_CONTABILIZACAO "
                       "WHEN (SELECT count(*) FROM VORTA.INCONSISTENCIA_CONTABILIZACAO) > 0 BEGIN SELECT RAISE(ABORT, 'cheia'); END"));
    const QStringList grava{QStringLiteral("BEGIN"), QStringLiteral("  VORTA_FIS.PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia;"),
                            QStringLiteral("END;")};
    // Joined without line breaks, the words stay apart only through the blanks that begin the
    // middle line. The trigger's own message must arrive unchanged.
    EXPECT_EQ(errorOf([&] { exec({grava.join(QString())}); }), QStringLiteral("cheia"));
    EXPECT_EQ(scalar({QStringLiteral("select count(*) from vorta_fis.inconsistencia_contabilizacao")}), QStringLiteral("0"));

    raw(QStringLiteral("DROP TRIGGER so_um"));
    // The same block now succeeds with no new document posted, so the failed attempt must have
    // left the pending inconsistencies in place.
    exec({grava.join(QString())});
    const QString recorded = scalar({QStringLiteral("select count(*) from vorta_fis.inconsistencia_contabilizacao")});
    EXPECT_NE(recorded, QStringLiteral("0"));
    // The row with rowid 1 can be deleted and the next one cannot, so the delete fails with part
    // of its work done. This needs at least two recorded rows.
    raw(QStringLiteral("CREATE TEMP TRIGGER fixa BEFORE DELETE ON VORTA.INCONSISTENCIA_CONTABILIZACAO "
                       "WHEN OLD.rowid > 1 BEGIN SELECT RAISE(ABORT, 'fixa'); END"));
    const QString reset = QStringLiteral("BEGIN") + QStringLiteral("  VORTA_FIS.PKG_INCONSISTENCIA_CONTABIL.zera_inconsistencia;")
                          + QStringLiteral("  DELETE VORTA_FIS.INCONSISTENCIA_CONTABILIZACAO;") + QStringLiteral("END;");
    EXPECT_EQ(errorOf([&] { exec({reset}); }), QStringLiteral("fixa"));
    // The count must be back at its full value, with the row deleted before the failure among
    // them.
    EXPECT_EQ(scalar({QStringLiteral("select count(*) from vorta_fis.inconsistencia_contabilizacao")}), recorded);
    raw(QStringLiteral("DROP TRIGGER fixa"));
    exec({reset});
    EXPECT_EQ(scalar({QStringLiteral("select count(*) from vorta_fis.inconsistencia_contabilizacao")}), QStringLiteral("0"));
}

// The text before the NUL is a complete update with no where clause: cut there, it would change
// the description of every row in the table.
TEST_F(OracleRules, StatementTextHoldingNulIsRefusedBeforeAnythingRuns)
{
    const QString before = scalar({QStringLiteral("select count(*) from vorta_ven.linha where descricao = 'trocada'")});
    Query q;
    q.sql() << QStringLiteral("update vorta_ven.linha set descricao = 'trocada' ") + QChar(u'\0') + QStringLiteral("where sequencial_linha = 1");
    // The position counts from 1: 49 characters come before the NUL.
    EXPECT_EQ(errorOf([&] { q.execSql(); }), QStringLiteral("The statement holds a NUL character (at position 50) and was not run"));
    EXPECT_EQ(scalar({QStringLiteral("select count(*) from vorta_ven.linha where descricao = 'trocada'")}), before);
    // Inside a literal, and in a block, the same.
    EXPECT_FALSE(errorOf([] { exec({QStringLiteral("BEGIN insert into vorta.clausula_in (chave, caracter) values (1, 'a") + QChar(u'\0')
                                    + QStringLiteral("b'); END;")}); })
                     .isEmpty());
    EXPECT_EQ(scalar({QStringLiteral("select count(*) from vorta.clausula_in")}), QStringLiteral("0"));
}

// One condition written with text, and what it must amount to. Both are counted over the same
// join, so the test compares numbers of rows and not the rows themselves.
struct Comparison
{
    // Chooses the connection: true for the one given the Brazilian conventions, false for the one
    // left with the American ones.
    bool brazilian;
    const char* where;      // over vorta_mat.movimento_estoque m joined to vorta_ven.produto p
    const char* sameAs;     // the same rows asked for with values of the column's own type; null: an error
    const char* error = ""; // the error's code when sameAs is null
};

TEST_F(OracleRules, TextComparedWithANumberOrADateTakesTheColumnsType)
{
    // A cost with a fraction is needed, because the decimal sign is what tells the two conventions
    // apart. Without one the test stops at the next check.
    const QString custo = scalar({QStringLiteral("select custo_padrao from vorta_ven.produto where custo_padrao <> round(custo_padrao) "
                                                 "order by sequencial_produto")});
    ASSERT_FALSE(custo.isEmpty());
    QString custoBr = custo;
    custoBr.replace(u'.', u',');
    // Read through the driver, so the moment comes as the text the engine stores, which the format
    // used below relies on.
    QSqlQuery first(connection.db());
    ASSERT_TRUE(first.exec(QStringLiteral("select data_movimento from vorta_mat.movimento_estoque order by sequencial_movimento")));
    ASSERT_TRUE(first.next());
    const QString moment = first.value(0).toString();
    const QString momentBr = QDateTime::fromString(moment, QStringLiteral("yyyy-MM-dd HH:mm:ss")).toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    // Ends the read, so that no statement stays open on the table during the counts.
    first.finish();
    // In the conditions @ stands for the cost with a point and @BR for the same cost with a comma;
    // # is the stored moment and #BR the same moment written day first. With a cost of 12.5, '@BR'
    // becomes '12,5', which the Brazilian session reads as a number and the American one refuses.
    const Comparison cases[] = {
        {true, "m.data_movimento >= '01/06/2026'", "m.data_movimento >= '2026-06-01 00:00:00'"},
        {true, "m.data_movimento between '01/06/2026' and '15/06/2026 12:00:00'",
         "m.data_movimento between '2026-06-01 00:00:00' and '2026-06-15 12:00:00'"},
        {true, "m.data_movimento in ('01/01/2020', '#BR')", "m.data_movimento in ('#')"},
        {false, "'01-JUN-26' <= m.data_movimento", "m.data_movimento >= '2026-06-01 00:00:00'"},
        {true, "p.custo_padrao = '@BR'", "p.custo_padrao = @"},
        {false, "p.custo_padrao = '@'", "p.custo_padrao = @"},
        {true, "p.codigo_produto not in ('1001', '1002')", "p.codigo_produto not in (1001, 1002)"},
        {true, "m.quantidade > '10,5'", "m.quantidade > 10.5"},
        {true, "m.tipo_movimento = 'E'", "m.tipo_movimento = 'E'"},
        {true, "p.custo_padrao = '@'", nullptr, "ORA-01722"},
        {false, "p.custo_padrao = '@BR'", nullptr, "ORA-01722"},
        {true, "p.codigo_produto < 'abc'", nullptr, "ORA-01722"},
        {true, "m.data_movimento >= 'ontem'", nullptr, "ORA-018"},
    };
    Connection american; // this one keeps the conventions a session starts with
    DataBaseAlias americanAlias(american, QStringLiteral("American"));
    // Runs on the fixture's connection only, so the American one keeps its conventions.
    exec({QStringLiteral("BEGIN VORTA.SET_NLS_PARAMETERS; END;")});
    const auto count = [&](bool brazilian, const char* where) {
        QString condition = QString::fromUtf8(where);
        // The longer marks go first: replacing @ before @BR would leave the cost followed by a
        // stray BR. The same holds for # and #BR.
        condition.replace(QStringLiteral("@BR"), custoBr).replace(u'@', custo);
        condition.replace(QStringLiteral("#BR"), momentBr).replace(u'#', moment);
        return scalar({QStringLiteral("select count(*) from vorta_mat.movimento_estoque m, vorta_ven.produto p "
                                      "where m.sequencial_produto = p.sequencial_produto and ")
                           + condition},
                      brazilian ? QStringLiteral("Data_Base") : QStringLiteral("American"));
    };
    const QString all = scalar({QStringLiteral("select count(*) from vorta_mat.movimento_estoque")});
    for (const Comparison& c : cases) {
        SCOPED_TRACE(c.where);
        // No equivalent condition means the comparison must fail. Only the start of the message is
        // checked, so "ORA-018" accepts any date error whose code begins that way.
        if (!c.sameAs) {
            const QString error = errorOf([&] { count(c.brazilian, c.where); });
            EXPECT_TRUE(error.startsWith(QString::fromLatin1(c.error))) << error.toStdString();
            continue;
        }
        const QString expected = count(c.brazilian, c.sameAs);
        EXPECT_EQ(count(c.brazilian, c.where), expected);
        // Two conditions that both find nothing would agree without proving anything.
        EXPECT_NE(expected, QStringLiteral("0"));
        // Compared as plain text, a stored '2026-06-01 00:00:00' is greater than '01/06/2026'
        // because '2' sorts after '0', and so is any other date of that century. A date condition
        // that lets every movement through has therefore not been converted.
        if (QByteArray(c.where).contains("data_movimento")) {
            EXPECT_NE(expected, all);
        }
    }

    // "Código" of a search list wrapped around the statement, and text bound to a parameter.
    Query search;
    // The outer condition sees only the quoted alias, so the number type of the product code has
    // to be followed through the inner select for 'abc' to be refused.
    search.sql() << QStringLiteral("SELECT * FROM (") << QStringLiteral("select p.codigo_produto \"Código\", p.descricao \"Produto\" from vorta_ven.produto p")
                 << QStringLiteral(")") << QStringLiteral("/* Clausula WHERE */") << QStringLiteral("WHERE \"Código\" < 'abc' ");
    EXPECT_TRUE(errorOf([&] { search.open(); }).startsWith(QStringLiteral("ORA-01722")));
    Query bound;
    bound.sql() << QStringLiteral("select count(*) from vorta_mat.movimento_estoque where data_movimento >= :data and quantidade > :qtd");
    bound.paramByName(QStringLiteral("data")).setAsString(QStringLiteral("01/06/2026"));
    bound.paramByName(QStringLiteral("qtd")).setAsString(QStringLiteral("10,5"));
    bound.open();
    const QString byText = bound.field(0).asString();
    // The same query is closed, given values of the columns' own types and opened again; the two
    // counts must agree.
    bound.close();
    bound.paramByName(QStringLiteral("data")).setAsDate(QDate(2026, 6, 1));
    bound.paramByName(QStringLiteral("qtd")).setAsFloat(10.5);
    bound.open();
    EXPECT_EQ(byText, bound.field(0).asString());
    bound.close();
    // The date keeps its typed value from before, so the number is the only thing left to fail.
    bound.paramByName(QStringLiteral("qtd")).setAsString(QStringLiteral("dez"));
    EXPECT_TRUE(errorOf([&] { bound.open(); }).startsWith(QStringLiteral("ORA-01722")));
}

// An index on a plain column serves a comparison only while the column stands there unconverted.
// The text must therefore be turned into the column's type, and never the column into text.
TEST_F(OracleRules, ComparisonsWithTextKeepTheColumnsIndex)
{
    // The dates in these statements are written day first, which only the Brazilian conventions
    // read.
    exec({QStringLiteral("BEGIN VORTA.SET_NLS_PARAMETERS; END;")});
    // The statement, a text bound as :v, and what the plan must do.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"select descricao from vorta_ven.linha where codigo_linha = '10'", "", "USING INDEX sqlite_autoindex_LINHA_1 (CODIGO_LINHA=?)"},
        {"select descricao from vorta_ven.unidade_medida u where u.codigo_unidade_medida = :v", "CX",
         "USING INDEX sqlite_autoindex_UNIDADE_MEDIDA_1 (CODIGO_UNIDADE_MEDIDA=?)"},
        {"select peso from vorta_mat.movimento_estoque where sequencial_movimento = '5'", "", "USING INTEGER PRIMARY KEY (rowid=?)"},
        {"select p.descricao from vorta_ven.produto p where p.codigo_produto in ('1001', :v)", "1002",
         "USING INDEX sqlite_autoindex_PRODUTO_1 (CODIGO_PRODUTO=?)"},
        {"select count(*) from vorta_mat.movimento_estoque where codigo_almoxarifado = 1 and data_movimento >= '01/12/2026'", "",
         "MOVIMENTO_ESTOQUE_ALMOX_DATA (CODIGO_ALMOXARIFADO=? AND DATA_MOVIMENTO>?)"},
        {"select count(*) from vorta_mat.movimento_estoque m where m.codigo_almoxarifado = 1 "
         "and m.data_movimento between :v and '30/06/2026 23:59:59'",
         "01/06/2026", "MOVIMENTO_ESTOQUE_ALMOX_DATA (CODIGO_ALMOXARIFADO=? AND DATA_MOVIMENTO>? AND DATA_MOVIMENTO<?)"},
    };
    for (const auto& [sql, value, plan] : cases) {
        Query q;
        q.sql() << QStringLiteral("explain query plan ") + QString::fromUtf8(sql);
        // An empty value marks a statement that has no :v to bind.
        if (*value)
            q.paramByName(QStringLiteral("v")).setAsString(QString::fromUtf8(value));
        q.open();
        QStringList steps;
        // The fourth column of SQLite's query plan holds the description of the step.
        for (; !q.eof(); q.next())
            steps << q.field(3).asString();
        // SEARCH goes straight to the matching rows, while SCAN would walk the table. There must
        // be just one step, and its text must show which columns the index is used on.
        EXPECT_TRUE(steps.size() == 1 && steps[0].startsWith(QStringLiteral("SEARCH")) && steps[0].contains(QString::fromUtf8(plan)))
            << sql << "\n" << steps.join(u'\n').toStdString();
    }
    // The converted text finds what the value of the column's own type finds.
    EXPECT_EQ(scalar({QStringLiteral("select count(*) from vorta_mat.movimento_estoque where codigo_almoxarifado = 1 "
                                     "and data_movimento between '01/06/2026' and '30/06/2026 23:59:59'")}),
              scalar({QStringLiteral("select count(*) from vorta_mat.movimento_estoque where codigo_almoxarifado = 1 "
                                     "and data_movimento between '2026-06-01 00:00:00' and '2026-06-30 23:59:59'")}));
    // '5,0' is the number 5 in Brazilian writing, so it must find the integer key 5; compared as
    // text it would find nothing.
    EXPECT_EQ(scalar({QStringLiteral("select sequencial_movimento from vorta_mat.movimento_estoque where sequencial_movimento = '5,0'")}),
              QStringLiteral("5"));
    // A text that is no number is an error, even against the primary key, and not a search without
    // result.
    EXPECT_TRUE(errorOf([] { scalar({QStringLiteral("select 1 from vorta_mat.movimento_estoque where sequencial_movimento = '5x'")}); })
                    .startsWith(QStringLiteral("ORA-01722")));
}

// A date worked out of a bound date is a date, worked out once beside the column: the column's index is
// used, and it finds what the dates written out find.
TEST_F(OracleRules, DateArithmeticKeepsTheColumnsIndex)
{
    // Numbers added to a date are days: from 30 June, - 30 gives 31 May and + 0.5 gives noon on
    // the 30th. These are the two dates written out in the last check.
    const QString where = QStringLiteral("from vorta_mat.movimento_estoque where codigo_almoxarifado = 1 "
                                         "and data_movimento between :d - 30 and :d + 0.5");
    // Returns the query already open and owned by the caller, so that the plan and the count are
    // made from the same condition and the same bound date.
    auto bound = [&](const QString& select) {
        auto q = std::make_unique<Query>();
        q->sql() << select + where;
        q->paramByName(QStringLiteral("d")).setAsDateTime(QDateTime(QDate(2026, 6, 30), QTime(0, 0)));
        q->open();
        return q;
    };
    QStringList steps;
    for (auto plan = bound(QStringLiteral("explain query plan select count(*) ")); !plan->eof(); plan->next())
        steps << plan->field(3).asString();
    EXPECT_TRUE(steps.size() == 1
                && steps[0].contains(QStringLiteral("MOVIMENTO_ESTOQUE_ALMOX_DATA (CODIGO_ALMOXARIFADO=? AND DATA_MOVIMENTO>? AND DATA_MOVIMENTO<?)")))
        << steps.join(u'\n').toStdString();
    // The temporary query lives to the end of the full expression, long enough for its field to be
    // read.
    const QString found = bound(QStringLiteral("select count(*) "))->field(0).asString();
    EXPECT_NE(found, QStringLiteral("0"));
    EXPECT_EQ(found, scalar({QStringLiteral("select count(*) from vorta_mat.movimento_estoque where codigo_almoxarifado = 1 "
                                            "and data_movimento between '2026-05-31 00:00:00' and '2026-06-30 12:00:00'")}));
}

TEST_F(OracleRules, NullsSortLastAscendingAndFirstDescending)
{
    // The row marked n has the null. It comes in the middle, so it is out of place for both sort
    // directions before the sort.
    const QString values = QStringLiteral("(select 2 x, 'b' y from dual union all select null, 'n' from dual union all select 1, 'a' from dual)");
    const std::pair<const char*, const char*> cases[] = {
        {"order by x", "a,b,n"},
        {"order by x asc", "a,b,n"},
        {"order by x desc", "n,b,a"},
        {"order by x nulls first", "n,a,b"},
        {"order by x desc nulls last", "b,a,n"},
        {"order by 1", "a,b,n"},
    };
    // SQLite on its own takes null as the smallest value, which would give n,a,b for the plain
    // ascending sort. An explicit nulls first or nulls last must still win over the default, and a
    // sort by column position must follow the same rule.
    for (const auto& [order, expected] : cases) {
        Query q;
        q.sql() << QStringLiteral("select x, y from ") + values + QStringLiteral(" v ") + QString::fromLatin1(order);
        q.open();
        QStringList seen;
        for (; !q.eof(); q.next())
            seen << q.fieldByName(QStringLiteral("Y")).asString();
        EXPECT_EQ(seen.join(u','), QString::fromLatin1(expected)) << order;
    }
    // The order inside a window follows the rule too: the null comes after 1 and 2, so it gets
    // number 3.
    EXPECT_EQ(scalar({QStringLiteral("select r from (select y, row_number() over (order by x) r from ") + values
                      + QStringLiteral(" v) where y = 'n'")}),
              QStringLiteral("3"));

    // The session's hand-over rows: one without a position comes after the others, as Oracle reads them.
    exec({QStringLiteral("insert into vorta.vorta_session (name, n_value, c_value) select '*BDE*LANGUAGE', null, '3' from dual "
                         "union all select '*BDE*LANGUAGE', 1, '2' from dual")});
    // The row without a position went in first, yet the row at position 1 must be the first one
    // read.
    EXPECT_EQ(scalar({QStringLiteral("select c_value from vorta.vorta_session where name like '*BDE*%' order by n_value")}), QStringLiteral("2"));
}

// SQLite divides two integers to an integer, so 7/2 would give 3 there. The longer expressions
// check that the order of operations stays: 1 / 4 * 2 is 0.25 * 2, and 10 - 6 / 4 is 10 - 1.5.
TEST_F(OracleRules, DivisionIsExact)
{
    const std::pair<const char*, double> cases[] = {
        {"select 7/2 from dual", 3.5},
        {"select -7 / 2 from dual", -3.5},
        {"select 1 / 4 * 2 from dual", 0.5},
        {"select 10 - 6 / 4 from dual", 8.5},
        {"select sum(q) / count(*) from (select 1 q from dual union all select 2 from dual)", 1.5},
        {"select 6/3 from dual", 2},
    };
    for (const auto& [sql, expected] : cases) {
        Query q;
        q.sql() << QString::fromLatin1(sql);
        q.open();
        EXPECT_DOUBLE_EQ(q.field(0).asFloat(), expected) << sql;
    }

    // A whole quotient of integers is an integer, to the last digit; dividing by zero fails as in Oracle.
    const std::pair<const char*, const char*> exact[] = {
        {"select cast(4/2 as text) from dual", "2"},
        {"select typeof(7/2) from dual", "real"},
        {"select cast(9007199254740993/1 as text) from dual", "9007199254740993"},
        {"select cast(-9007199254740993/3 as text) from dual", "-3002399751580331"},
        {"select 1/nullif(0, 0) from dual", ""},
    };
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so a division that went through
    // one would lose the last digit. A null divisor gives null, read here as an empty text, and
    // not the zero-divide error.
    for (const auto& [sql, expected] : exact)
        EXPECT_EQ(scalar({QString::fromLatin1(sql)}), QString::fromLatin1(expected)) << sql;
    // The column holds text, so a quotient kept as a real would show up as "2.0".
    exec({QStringLiteral("insert into vorta.clausula_in (chave, caracter) values (1, 4/2)")});
    EXPECT_EQ(scalar({QStringLiteral("select caracter from vorta.clausula_in where chave = 1")}), QStringLiteral("2"));
    // The second divisor is zero only once it has been worked out, and its dividend is not an
    // integer; both must raise the same error.
    for (const char* sql : {"select 1/0 from dual", "select 1.5/(2 - 2) from dual"})
        EXPECT_EQ(errorOf([&] { scalar({QString::fromLatin1(sql)}); }), QStringLiteral("ORA-01476: divisor is equal to zero")) << sql;
}

// In doubles, 0.1 + 0.2 - 0.3 leaves about 5.6e-17 instead of 0, enough for a test against zero to
// go wrong. The sums must come out as the double nearest to the decimal result.
TEST_F(OracleRules, SumAddsDecimalsExactly)
{
    // Each case: the values (one per row), SUM over them, and the type of the sum ("null" for none).
    const struct
    {
        // Split at comma and blank, one row for each piece, so a piece can also be an expression
        // such as 1/3 or a null.
        const char* values;
        double sum;
        const char* type;
    } cases[] = {
        {"0.1, 0.2, -0.3", 0, "real"},
        {"0.1, 0.2", 0.3, "real"},
        {"1.005, 2.11, -3.115, null", 0, "real"},
        {"3000000.1, 0.2, -3000000.3", 0, "real"},
        {"1/3, 0.5, -1/3", 0.5, "real"}, // thirds have no decimal form: added apart, and gone once cancelled
        {"4, -9, null, 7", 2, "integer"},
        {"null, null", 0, "null"},
    };
    for (const auto& c : cases) {
        QStringList rows;
        for (const QString& v : QString::fromLatin1(c.values).split(QStringLiteral(", ")))
            rows << QStringLiteral("select %1 x from dual").arg(v);
        Query q;
        q.sql() << QStringLiteral("select sum(x), typeof(sum(x)) from (%1)").arg(rows.join(QStringLiteral(" union all ")));
        q.open();
        // The sum of decimals stays a real even when it comes to 0, integers give an integer, and
        // nulls alone give null, not 0.
        EXPECT_EQ(q.field(1).asString(), QString::fromLatin1(c.type)) << c.values;
        EXPECT_EQ(q.field(0).isNull(), std::string_view(c.type) == "null") << c.values;
        EXPECT_EQ(q.field(0).asFloat(), c.sum) << c.values; // to the last bit
    }
    // 2^53 + 1 again: adding integers by way of a double would change the last digit.
    EXPECT_EQ(scalar({QStringLiteral("select cast(sum(x) as text) from (select 9007199254740993 x from dual union all select 0 from dual)")}),
              QStringLiteral("9007199254740993"));

    // Over a window, also one that slides (values leaving the frame are taken away again).
    Query w;
    // The frame holds at most three rows. At n = 4 the first 0.1 has left it and 0.2 - 0.3 + 0.3
    // remains, which must be exactly 0.2. The group g = 1 adds up to exactly 0, which decode can
    // only see if no remainder is left; g = 2 holds 0.3 alone.
    w.sql() << QStringLiteral("select n, sum(x) over (order by n rows between 2 preceding and current row) slide,")
            << QStringLiteral("       decode(sum(x) over (partition by g), 0, 'zero', 'not zero') part")
            << QStringLiteral("  from (select 1 n, 0.1 x, 1 g from dual union all select 2, 0.2, 1 from dual union all")
            << QStringLiteral("        select 3, -0.3, 1 from dual union all select 4, 0.3, 2 from dual) order by n");
    w.open();
    const std::pair<double, const char*> expected[] = {{0.1, "zero"}, {0.3, "zero"}, {0, "zero"}, {0.2, "not zero"}};
    for (const auto& [slide, part] : expected) {
        // Stops the test if there are fewer rows than expected, before a field is read past the
        // end.
        ASSERT_FALSE(w.eof());
        EXPECT_EQ(w.fieldByName(QStringLiteral("SLIDE")).asFloat(), slide) << w.fieldByName(QStringLiteral("N")).asString().toStdString();
        EXPECT_EQ(w.fieldByName(QStringLiteral("PART")).asString(), QString::fromLatin1(part));
        w.next();
    }
}

// In SQLite || binds tighter than the arithmetic signs, so 'a' || 4/2 would be read as ('a' || 4)
// / 2. In Oracle it ranks with + and -, from left to right: 1 + 2 || 3 is 3 || 3, hence "33". The
// last case works out 8 / -4 before joining, hence "v-2w".
TEST_F(OracleRules, ConcatenationAndArithmeticBindAsInOracle)
{
    // Each expression and its value as Oracle gives it (TO_CHAR; empty for null).
    const std::pair<const char*, const char*> cases[] = {
        {"'a' || 4/2", "a2"},
        {"4/2 || 'x'", "2x"},
        {"1 + 2 || 3", "33"},
        {"'x' || -1", "x-1"},
        {"10/4*2", "5"},
        {"2*3/4", "1.5"},
        {"7/2", "3.5"},
        {"4/2", "2"},
        {"'a' || null", "a"},
        {"null || null", ""},
        {"(1 + 2) * 3 || '!'", "9!"},
        {"'n=' || case when 1 = 1 then 9/2 end || '.'", "n=4.5."},
        {"'v' || nvl(null, 8)/-4 || 'w'", "v-2w"},
    };
    for (const auto& [expression, expected] : cases) {
        EXPECT_EQ(scalar({QStringLiteral("select to_char(%1) from dual").arg(QString::fromLatin1(expression))}),
                  QString::fromLatin1(expected))
            << expression;
    }
}

} // namespace

namespace {

// A query read once, front to back, is run by the engine's own cursor; it must give what the driver
// gives a query that can scroll: the same names, types, values and failures.
TEST_F(OracleRules, AFrontToBackReadGivesWhatTheDriverGives)
{
    // Covers the kinds of column whose declared type can decide how a value is read: number,
    // integer, text, date and blob.
    raw(QStringLiteral("CREATE TABLE VORTA.LEITURA (N NUMBER, I INTEGER, T VARCHAR2(20), D DATE, B BLOB)"));
    // The second row is null throughout, and the third ends in an empty blob, which is a different
    // thing from null.
    raw(QStringLiteral("INSERT INTO VORTA.LEITURA VALUES (1.25, 7, 'Linguiça \"A\"', '2026-03-31 10:20:30', x'00ff'), "
                       "(NULL, NULL, NULL, NULL, NULL), (-0.5, 2, 'Linguiça \"A\"', '2026-04-01 00:00:00', x'')"));
    // Sorted by i downwards with nulls last, the rows come as 7, 2, null, so row 0 below is the
    // first one inserted. The alias with doubled quotes must come back as dobro "x".
    const QStringList statement{QStringLiteral("select n, i, t, d, b, n * 2 \"dobro \"\"x\"\"\", :p parametro, upper(t) maior"),
                                QStringLiteral("  from vorta.leitura order by i desc nulls last")};
    // One reader for both modes, so the mode is the only difference between the two results. Field
    // types are taken before the first move, as they must be known from the open on.
    auto read = [&](bool forwardOnly) {
        Query q;
        q.setForwardOnly(forwardOnly);
        q.sql() = statement;
        q.paramByName(QStringLiteral("p")).setAsString(QStringLiteral("ç'x"));
        q.open();
        std::vector<QVariantList> rows;
        std::vector<FieldType> types;
        for (int c = 0; c < q.fieldCount(); ++c)
            types.push_back(q.fieldType(c));
        for (; !q.eof(); q.next()) {
            QVariantList row;
            for (int c = 0; c < q.fieldCount(); ++c)
                row << q.currentValue(c);
            rows.push_back(row);
        }
        return std::make_tuple(q.fieldNames(), types, rows);
    };
    const auto [names, types, rows] = read(true);
    const auto [scrollNames, scrollTypes, scrollRows] = read(false);
    EXPECT_EQ(names, scrollNames);
    EXPECT_EQ(names.at(5), QStringLiteral("dobro \"x\""));
    EXPECT_EQ(types, scrollTypes);
    // Stops here on a wrong count, since the loop below uses the same index in both lists.
    ASSERT_EQ(rows.size(), 3u);
    ASSERT_EQ(rows.size(), scrollRows.size());
    for (size_t r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < rows[r].size(); ++c) {
            SCOPED_TRACE(testing::Message() << "row " << r << " column " << c);
            // The type is checked by itself because QVariant can find an integer and a real of the
            // same value equal.
            EXPECT_EQ(rows[r][c].typeId(), scrollRows[r][c].typeId());
            EXPECT_EQ(rows[r][c].isNull(), scrollRows[r][c].isNull());
            EXPECT_EQ(rows[r][c], scrollRows[r][c]);
        }
    }
    EXPECT_EQ(rows[0][2].toString(), QStringLiteral("Linguiça \"A\""));
    EXPECT_EQ(rows[0][3].toDateTime(), QDateTime(QDate(2026, 3, 31), QTime(10, 20, 30)));
    EXPECT_EQ(rows[0][6].toString(), QStringLiteral("ç'x"));

    // Going back is refused, and the rows run out as they do through the driver.
    Query q;
    q.setForwardOnly(true);
    q.sql() = statement;
    q.paramByName(QStringLiteral("p")).setAsString(QStringLiteral("x"));
    q.open();
    q.next();
    EXPECT_FALSE(q.canRewind());
    // The refused first() must not disturb the read: the two moves after it still pass rows 2 and
    // 3, and the count ends at 3.
    EXPECT_THROW(q.first(), DatabaseError);
    q.next();
    q.next();
    EXPECT_TRUE(q.eof());
    EXPECT_EQ(q.fetchedRowCount(), 3);

    // A failure on the first row fails the open; a statement without rows is said to be one.
    for (const QString& bad : {QStringLiteral("select 1 / 0 from dual"), QStringLiteral("select * from vorta.nao_existe"),
                               QStringLiteral("delete vorta.leitura where 1 = 0"),
                               QStringLiteral("select 1 from dual; delete vorta.leitura"), QStringLiteral("select ? from dual")}) {
        SCOPED_TRACE(bad.toStdString());
        Query forward, scroll;
        forward.setForwardOnly(true);
        forward.sql() << bad;
        scroll.sql() << bad;
        // The scrolling query sets the expected message, so the test holds the two ways of reading
        // to the same words without spelling them out.
        const QString expected = errorOf([&] { scroll.open(); });
        EXPECT_FALSE(expected.isEmpty());
        EXPECT_EQ(errorOf([&] { forward.open(); }), expected);
        // After a failed open the query must not pass for an open one.
        EXPECT_FALSE(forward.isActive());
    }
    // Nothing of the failed reads stays prepared on the connection, which could not close otherwise.
    q.close();
    // Walks the statements still prepared on the connection. The query above had to be closed
    // first, as its own statement would otherwise be on the list.
    sqlite3* handle = server::sqliteHandle(connection.db());
    for (sqlite3_stmt* st = sqlite3_next_stmt(handle, nullptr); st; st = sqlite3_next_stmt(handle, st))
        ADD_FAILURE() << "left prepared: " << sqlite3_sql(st);
    raw(QStringLiteral("DROP TABLE VORTA.LEITURA"));
}

// A front-to-back read against the driver's, column by column: its value, type and nullness.
void expectSameRows(const QStringList& statement)
{
    // The two reads run one after the other, and the first has released its query before the
    // second begins.
    auto read = [&](bool forwardOnly) {
        Query q;
        q.setForwardOnly(forwardOnly);
        q.sql() = statement;
        q.open();
        std::vector<QVariantList> rows;
        for (; !q.eof(); q.next()) {
            QVariantList row;
            for (int c = 0; c < q.fieldCount(); ++c)
                row << q.currentValue(c);
            rows.push_back(row);
        }
        return rows;
    };
    const auto rows = read(true);
    const auto scrollRows = read(false);
    // In a helper like this a failed ASSERT returns from the helper only; the caller goes on, and
    // here still drops its table.
    ASSERT_EQ(rows.size(), scrollRows.size());
    for (size_t r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < rows[r].size(); ++c) {
            SCOPED_TRACE(testing::Message() << "row " << r << " column " << c);
            EXPECT_EQ(rows[r][c].typeId(), scrollRows[r][c].typeId());
            EXPECT_EQ(rows[r][c].isNull(), scrollRows[r][c].isNull());
            EXPECT_EQ(rows[r][c], scrollRows[r][c]);
        }
    }
}

// The driver's answer is the measure, so no opinion is written down on whether an empty text reads
// as null.
TEST_F(OracleRules, AFrontToBackReadGivesAnEmptyTextAsTheDriverDoes)
{
    raw(QStringLiteral("CREATE TABLE VORTA.VAZIO (O INTEGER, T VARCHAR2(10))"));
    // Empty texts come both before and after a filled one, with a real null at the end, so a value
    // carried over from the row before would show.
    raw(QStringLiteral("INSERT INTO VORTA.VAZIO VALUES (1, ''), (2, 'x'), (3, ''), (4, NULL)"));
    expectSameRows({QStringLiteral("select t from vorta.vazio order by o")});
    raw(QStringLiteral("DROP TABLE VORTA.VAZIO"));
}

// The driver ends a read that failed: every later move fails the same way, and the rows never start over.
TEST_F(OracleRules, AFrontToBackReadThatFailsOnALaterRowStaysFailed)
{
    raw(QStringLiteral("CREATE TABLE VORTA.DIVISOR (O INTEGER, N NUMBER)"));
    raw(QStringLiteral("INSERT INTO VORTA.DIVISOR VALUES (1, 4), (2, 0), (3, 2)"));
    Query q;
    q.setForwardOnly(true);
    q.sql() << QStringLiteral("select 1 / n from vorta.divisor"); // in the order the rows went in, unsorted
    q.open();
    // 1 / 4: the open and the first row succeed, and the failure waits in the second row, whose
    // divisor is 0.
    EXPECT_DOUBLE_EQ(q.field(0).asFloat(), 0.25);
    const QString error = errorOf([&] { q.next(); });
    EXPECT_FALSE(error.isEmpty());
    // SQLite starts a statement over when it is stepped again after an error, which would bring
    // back the first row. The failure has to be remembered by the reader instead.
    EXPECT_EQ(errorOf([&] { q.next(); }), error);
    EXPECT_EQ(errorOf([&] { q.next(); }), error);
    // The read is ended before its table is dropped, since SQLite does not drop a table while a
    // statement is still reading.
    q.close();
    raw(QStringLiteral("DROP TABLE VORTA.DIVISOR"));
}

// A host may close its connection while a read is still open on it, or after one failed: the connection
// closes (the server's session goes with it) and the read fails from then on.
TEST_F(OracleRules, TheConnectionClosesUnderAFrontToBackRead)
{
    for (const bool failed : {false, true}) {
        SCOPED_TRACE(failed ? "after a failed open" : "while reading");
        // A connection made for this round only, as it gets closed; the fixture's own stays open.
        Connection host;
        DataBaseAlias alias(host, QStringLiteral("Anfitriao"));
        Query q(QStringLiteral("Anfitriao"));
        q.setForwardOnly(true);
        q.sql() << (failed ? QStringLiteral("select 1 / 0 from dual") : QStringLiteral("select codigo_produto from vorta_ven.produto"));
        if (failed) {
            EXPECT_THROW(q.open(), DatabaseError);
        } else {
            q.open();
            ASSERT_FALSE(q.eof());
        }
        QSqlDatabase db = host.db();
        // Taken while the connection is open, because it cannot be asked for once the connection
        // is closed.
        sqlite3* handle = server::sqliteHandle(db);
        ASSERT_NE(server::sessionOf(handle), nullptr);
        db.close();
        // SQLite refuses to close a connection that still has prepared statements, and the driver
        // would report that here. An empty error shows that the read's statement was released
        // first.
        EXPECT_FALSE(db.lastError().isValid()) << db.lastError().text().toStdString();
        EXPECT_EQ(server::sessionOf(handle), nullptr);
        if (!failed) {
            // The query object outlives its connection, so moving on must give an error instead of
            // touching the closed handle.
            EXPECT_THROW(q.next(), DatabaseError);
        }
    }
}

// A report passes over its rows again (a print from the preview): a query read once runs again for it.
TEST_F(OracleRules, AReportPassesAgainOverAFrontToBackRead)
{
    // One row, none and many: with no rows the read is at its end from the start, and passing over
    // it again must still work.
    for (const char* statement : {"select 'a' from dual", "select 'a' from dual where 1 = 0",
                                  "select codigo_produto from vorta_ven.produto"}) {
        SCOPED_TRACE(statement);
        Query q;
        q.setForwardOnly(true);
        q.sql() << QString::fromLatin1(statement);
        q.open();
        report::QueryPipeline rows(q);
        std::vector<int> counts;
        for (int pass = 0; pass < 2; ++pass) {
            // The first pass rewinds as well, right after the open; the second does it with the
            // rows used up, when they can only come from running the query again.
            rows.rewind();
            int count = 0;
            for (; !rows.atEnd(); rows.advance())
                ++count;
            counts.push_back(count);
        }
        // Only the number of rows is compared between the passes, not their contents.
        EXPECT_EQ(counts[0], counts[1]);
    }
}

} // namespace
