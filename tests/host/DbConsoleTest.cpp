// The database console, run as a program.

#include "support/TestDatabase.h"
#include "PgCluster.h"
#include "support/Programs.h"

#include <QDir>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vorta::test;

namespace {

using Result = ProgramResult;

// Runs vorta-db as a separate process and returns its exit code and both outputs, so the tests
// check what a user or a script would see. `input` is handed over as the program's standard input.
Result console(const QStringList& args, const QMap<QString, QString>& env = {}, const QByteArray& input = {})
{
    return runProgram(toolPath(QStringLiteral("vorta-db")), args, env, input);
}

class DbConsole : public ::testing::Test
{
protected:
    // The password goes in through the environment and not as an argument. Tests that create their
    // own data directory use an environment map of their own instead.
    const QMap<QString, QString> login{{QStringLiteral("VORTA_PASSWORD"), TestPassword}};
};

TEST_F(DbConsole, PrintsHeadersTabSeparatedRowsAndBlobSizes)
{
    // The bound values serve all three statements. An empty value, as in vazio=, is bound as null,
    // so nvl gives 'nulo'. The statements share one session: the company set by the block is read
    // back by the last select.
    const Result r = console({QStringLiteral("sql"), TestDataDir::path(), QStringLiteral("--bind"), QStringLiteral("empresa=1"),
                              QStringLiteral("--bind"), QStringLiteral("vazio="),
                              QStringLiteral("select codigo_empresa, uf, logotipo from vorta_fis.empresa where codigo_empresa <= :empresa"),
                              QStringLiteral("BEGIN VORTA.PKG_VORTA.SET_EMPRESA(:empresa); END;"),
                              QStringLiteral("select VORTA.PKG_VORTA.Get_Empresa EMPRESA, nvl(:vazio, 'nulo') v from dual")},
                             login);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QStringList lines = r.out.split(u'\n');
    ASSERT_GE(lines.size(), 6);
    EXPECT_EQ(lines[0], QStringLiteral("CODIGO_EMPRESA\tUF\tLOGOTIPO"));
    // A blob is printed as its size, in the form <n bytes>, and not as its content.
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("1\tRS\t<"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(" bytes>")));
    EXPECT_EQ(lines[2], QString());
    EXPECT_EQ(lines[3], QStringLiteral("EMPRESA\tV"));
    EXPECT_EQ(lines[4], QStringLiteral("1\tnulo"));
}

TEST_F(DbConsole, BindsDatesAndNumbersByTheirLook)
{
    // The look of a value decides its type: 15/03/2024 becomes a date that to_char can format, 2.5
    // a number that doubles to 5, and 007 stays text because of its leading zeros. As a number,
    // the last would give 7x.
    const Result r = console({QStringLiteral("sql"), TestDataDir::path(), QStringLiteral("--bind"), QStringLiteral("d=15/03/2024"),
                              QStringLiteral("--bind"), QStringLiteral("n=2.5"), QStringLiteral("--bind"), QStringLiteral("t=007"),
                              QStringLiteral("select to_char(:d, 'YYYY-MM-DD') d, :n * 2 n, :t || 'x' t from dual")},
                             login);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("D\tN\tT\n2024-03-15\t5\t7x\n\n"));
}

TEST_F(DbConsole, EscapesWhatWouldPassForAnotherColumnOrRow)
{
    // The value holds a tab, a line feed, a carriage return with line feed, and a backslash.
    // Unescaped, the first three would look like further columns or rows.
    const Result r = console({QStringLiteral("sql"), TestDataDir::path(), QStringLiteral("--bind"), QStringLiteral("v=a\tb\nc\r\nd\\te"),
                              QStringLiteral("select :v \"x\ty\", 'z' z from dual")},
                             login);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // The backslash is doubled, so a real one followed by t cannot be confused with an escaped
    // tab. Column names are escaped in the same way; the quoted one keeps its case while z is
    // printed as Z.
    EXPECT_EQ(r.out, QStringLiteral("x\\ty\tZ\na\\tb\\nc\\r\\nd\\\\te\tz\n\n"));

    // Other control characters and the Unicode line separators would break a line or drive a terminal.
    const Result other = console({QStringLiteral("sql"), TestDataDir::path(),
                                  QStringLiteral("select 'a'||char(11)||char(12)||char(27)||char(133)||char(8232)||char(8233)||'b' w from dual")},
                                 login);
    ASSERT_EQ(other.code, 0) << other.err.toStdString();
    EXPECT_EQ(other.out, QStringLiteral("W\na\\x0b\\x0c\\x1b\\x85\\u2028\\u2029b\n\n"));
}

TEST_F(DbConsole, StopsAtTheFirstErrorWithTheDatabaseMessage)
{
    // The statement in the middle fails. The output then holds the first result alone, which shows
    // that the third statement was not run.
    const Result r = console({QStringLiteral("sql"), TestDataDir::path(), QStringLiteral("select 1 x from dual"),
                              QStringLiteral("select * from vorta_fis.nao_existe"), QStringLiteral("select 2 y from dual")},
                             login);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, QStringLiteral("X\n1\n\n"));
    // The error output is exactly the database's message, with nothing added, and the table name
    // appears in upper case.
    EXPECT_EQ(r.err.trimmed(), QStringLiteral("no such table: VORTA_FIS.NAO_EXISTE"));

    // A refused login ends with code 1, the same as a failing statement, and gives its reason on
    // the error output.
    const Result wrong = console({QStringLiteral("sql"), TestDataDir::path(), QStringLiteral("select 1 from dual")},
                                 {{QStringLiteral("VORTA_PASSWORD"), QStringLiteral("errada")}});
    EXPECT_EQ(wrong.code, 1);
    EXPECT_EQ(wrong.err.trimmed(), QStringLiteral("ORA-01017: invalid username/password; logon denied"));

    const Result other = console({QStringLiteral("sql"), TestDataDir::path(), QStringLiteral("--user"), QStringLiteral("ninguem"),
                                  QStringLiteral("select 1 from dual")},
                                 login);
    EXPECT_EQ(other.code, 1);

    // Without any statement the command line itself is wrong, which is reported with code 2 and
    // the usage text, apart from the 1 of a failed run.
    const Result usage = console({QStringLiteral("sql"), TestDataDir::path()}, login);
    EXPECT_EQ(usage.code, 2);
    EXPECT_TRUE(usage.err.contains(QStringLiteral("usage:")));
}

TEST_F(DbConsole, RefusesAStatementHoldingNul)
{
    // The NUL is added as a separate character because a C string literal converted to QByteArray
    // would end at it. A statement cut there would lose its where clause and change all the rows
    // of the table.
    const QByteArray update = QByteArray("update vorta_ven.linha set descricao = 'trocada' ") + '\0' + "where sequencial_linha = 1";
    const QString count = QStringLiteral("select count(*) n from vorta_ven.linha where descricao = 'trocada'");
    // The count is sent as a second statement in the same input, so it also shows that the console
    // goes on after refusing the first one.
    const Result r = console({QStringLiteral("console"), TestDataDir::path()}, login, update + ";\n" + count.toUtf8() + ";\n");
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("NUL character"))) << r.err.toStdString();
    // Zero rows carry the new description, so neither the whole update nor a shortened one was
    // run. The exit code stays 1 although this last statement succeeded.
    EXPECT_TRUE(r.out.contains(QStringLiteral("N\n0\n"))) << r.out.toStdString();
}

TEST_F(DbConsole, CreatesADemoDirectoryOnlyWhereThereIsNone)
{
    QTemporaryDir tmp;
    const QString dir = tmp.path() + QStringLiteral("/demo");
    // The configuration file is placed in the temporary directory, so the test does not depend on
    // the one of the user who runs it.
    const QMap<QString, QString> env{{QStringLiteral("VORTA_CONFIG"), tmp.path() + QStringLiteral("/vorta.conf")}};
    const Result made = console({QStringLiteral("create"), dir, QStringLiteral("--products"), QStringLiteral("12"),
                                 QStringLiteral("--movements"), QStringLiteral("100"), QStringLiteral("--seed"), QStringLiteral("5")},
                                env);
    ASSERT_EQ(made.code, 0) << made.err.toStdString();
    // Opening the new directory with the tool shows that it is usable, and the 12 products show
    // that the sizes given at creation were followed.
    const Result count = console({QStringLiteral("sql"), dir, QStringLiteral("select count(*) n from vorta_ven.produto")}, env);
    ASSERT_EQ(count.code, 0) << count.err.toStdString();
    EXPECT_EQ(count.out, QStringLiteral("N\n12\n\n"));

    // The directory now holds the first demo, so creating again must fail instead of writing over
    // it.
    const Result again = console({QStringLiteral("create"), dir}, env);
    EXPECT_EQ(again.code, 1);
    EXPECT_TRUE(again.err.contains(QStringLiteral("não está vazia")));

    // Reading from a directory that does not exist has to fail without creating it, which the
    // check of the path below confirms.
    const Result missing = console({QStringLiteral("sql"), tmp.path() + QStringLiteral("/nada"), QStringLiteral("select 1 from dual")}, env);
    EXPECT_EQ(missing.code, 1);
    EXPECT_TRUE(missing.err.contains(QStringLiteral("não existe")));
    EXPECT_FALSE(QFileInfo::exists(tmp.path() + QStringLiteral("/nada")));
}

TEST_F(DbConsole, ARolePasswordGivenAtCreationEnablesTheRoleOrIsRefused)
{
    QTemporaryDir tmp;
    QMap<QString, QString> env{{QStringLiteral("VORTA_CONFIG"), tmp.path() + QStringLiteral("/vorta.conf")},
                               {QStringLiteral("VORTA_ROLE_PASSWORD"), QStringLiteral("segredo2026abc")}};
    const QString dir = tmp.path() + QStringLiteral("/demo");
    const Result made = console({QStringLiteral("create"), dir, QStringLiteral("--products"), QStringLiteral("3"),
                                 QStringLiteral("--movements"), QStringLiteral("10")},
                                env);
    ASSERT_EQ(made.code, 0) << made.err.toStdString();
    // The role password took effect if the session can enable the role with it. The password is
    // part of the statement's text, as a user would type it.
    const Result role = console({QStringLiteral("sql"), dir, QStringLiteral("SET ROLE VORTA_USER IDENTIFIED BY segredo2026abc")}, env);
    EXPECT_EQ(role.code, 0) << role.err.toStdString();

    // A password with spaces is refused at creation. The message speaks of the role's password,
    // and no directory may be left behind.
    env[QStringLiteral("VORTA_ROLE_PASSWORD")] = QStringLiteral("segredo com espaço");
    const QString other = tmp.path() + QStringLiteral("/outra");
    const Result refused = console({QStringLiteral("create"), other}, env);
    EXPECT_EQ(refused.code, 1);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("senha do papel"))) << refused.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(other));

    // Nor is a role the sessions could not name.
    env[QStringLiteral("VORTA_ROLE_PASSWORD")] = QStringLiteral("segredo2026abc");
    // The password is valid again at this point, so the refusal can come from nothing but the
    // quote in the role's name. The same target directory is reused because the refusal before did
    // not create it.
    env[QStringLiteral("VORTA_ROLE")] = QStringLiteral("PA'PEL");
    const Result badRole = console({QStringLiteral("create"), other}, env);
    EXPECT_EQ(badRole.code, 1);
    EXPECT_TRUE(badRole.err.contains(QStringLiteral("O papel"))) << badRole.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(other));
}

TEST_F(DbConsole, InteractiveConsoleRunsStatementsAndBlocks)
{
    // The block ends at END; with no slash line after it, and the select runs over two lines up to
    // its semicolon. The company set in the block is seen by the select, since both run in one
    // session.
    const Result r = console({QStringLiteral("console"), TestDataDir::path()}, login,
                             "BEGIN\n  VORTA.PKG_VORTA.SET_EMPRESA(3);\nEND;\nselect VORTA.PKG_VORTA.Get_Empresa e\nfrom dual;\n"
                             "select * from nada;\n");
    // One failing statement is enough for code 1, even though the statements before it worked and
    // their output was printed.
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.out.contains(QStringLiteral("E\n3\n"))) << r.out.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("no such table")));
}

TEST_F(DbConsole, AStatementUnfinishedAtTheEndOfTheInputIsNotRunButReported)
{
    // Each case gives the input, whether a complete first statement comes before the unfinished
    // one, and the text that must be reported. Blank lines at the end of the input are not part of
    // that text.
    const struct
    {
        QByteArray input;
        bool firstRuns;
        // In the block case the semicolon after the call does not end the statement: without its
        // END the whole block counts as unfinished and is reported from BEGIN on.
        QString unfinished;
    } cases[] = {
        {"select 1 x from dual", false, QStringLiteral("select 1 x from dual")},
        {"select 1 x from dual;\nselect 2 y\nfrom dual\n\n", true, QStringLiteral("select 2 y\nfrom dual")},
        {"BEGIN\n  VORTA.PKG_VORTA.SET_EMPRESA(3);\n", false, QStringLiteral("BEGIN\n  VORTA.PKG_VORTA.SET_EMPRESA(3);")},
        // A ';' inside a literal or a comment ends nothing.
        {"select 1 x from dual;\nselect 2 y from dual where 'a;' = 'b;\n", true, QStringLiteral("select 2 y from dual where 'a;' = 'b;")},
        {"select 1 x from dual;\nselect 2 y from dual -- ;\n", true, QStringLiteral("select 2 y from dual -- ;")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input.toStdString());
        const Result r = console({QStringLiteral("console"), TestDataDir::path()}, login, c.input);
        EXPECT_EQ(r.code, 1);
        // The first statement must have run exactly in the cases that finish it; in the others its
        // result must be absent.
        EXPECT_EQ(r.out.contains(QStringLiteral("X\n1\n")), c.firstRuns) << r.out.toStdString();
        // The column y belongs to the unfinished statement in the cases that have one, so its
        // header in the output would mean that the statement was run.
        EXPECT_FALSE(r.out.contains(QStringLiteral("Y\n"))) << r.out.toStdString();
        // The report repeats the statement, so the user can see what was left out.
        EXPECT_TRUE(r.err.contains(QStringLiteral("not run")) && r.err.contains(c.unfinished)) << r.err.toStdString();
    }
    // Finished statements followed by comments or blank lines: nothing is left over.
    for (const QByteArray& input : {QByteArray("select 1 x from dual;\n\n  \n"), QByteArray("select 1 x from dual; -- one\n-- the end\n"),
                                   QByteArray("select 1 x from dual /* one */ ;\n/* the end */\n")}) {
        SCOPED_TRACE(input.toStdString());
        const Result done = console({QStringLiteral("console"), TestDataDir::path()}, login, input);
        EXPECT_EQ(done.code, 0) << done.err.toStdString();
        // Comments and blank lines after the last semicolon do not count as a statement, so there
        // is nothing to report and the exit code is 0.
        EXPECT_EQ(done.err, QString());
        EXPECT_TRUE(done.out.contains(QStringLiteral("X\n1\n"))) << done.out.toStdString();
    }
}

TEST_F(DbConsole, BuildsTheSameDemoOnTheServerAndRunsStatementsThere)
{
    PgCluster& cluster = PgCluster::shared();
    QTemporaryDir tmp;
    const QString account = QStringLiteral("conferente_demo");
    // The account's password contains spaces, quotes and a backslash, so the creation and both
    // logins fail if it is not quoted properly on the way to the server.
    QMap<QString, QString> env{{QStringLiteral("VORTA_CONFIG"), tmp.path() + QStringLiteral("/vorta.conf")},
                               {QStringLiteral("VORTA_USER"), account},
                               {QStringLiteral("VORTA_PASSWORD"), QStringLiteral("senha 'da' demo\\1")},
                               {QStringLiteral("VORTA_ROLE_PASSWORD"), QStringLiteral("PapelDaDemo2026")},
                               {QStringLiteral("PGPASSWORD"), cluster.superuserPassword()}};
    // The same sizes and the same seed are given to both creations. The comparison of rows rests
    // on this, because other values would produce different demos.
    const QStringList sizes{QStringLiteral("--products"), QStringLiteral("23"), QStringLiteral("--movements"), QStringLiteral("400"),
                            QStringLiteral("--seed"), QStringLiteral("9")};
    const QString dir = tmp.path() + QStringLiteral("/demo");
    // These arguments are shared by the create and sql commands. The host is the directory of the
    // cluster's socket, and the database name is replaced further down for the failing case.
    const QStringList server{QStringLiteral("--server"), QStringLiteral("--host"), cluster.socketDir(), QStringLiteral("--port"),
                             QString::number(cluster.port()), QStringLiteral("--database"), QStringLiteral("demo_console")};
    // Passed to create alone. The sql command reads with the account from VORTA_USER, so the
    // comparison also tests that account's rights on the tables.
    const QStringList owner{QStringLiteral("--owner"), cluster.superuser()};

    const Result embedded = console(QStringList{QStringLiteral("create"), dir} + sizes, env);
    ASSERT_EQ(embedded.code, 0) << embedded.err.toStdString();
    const Result made = console(QStringList{QStringLiteral("create")} + server + owner + sizes, env);
    ASSERT_EQ(made.code, 0) << made.err.toStdString();

    // The same rows on both servers, read through each one's login.
    const QStringList rows{QStringLiteral("select count(*) n from vorta_ven.produto"),
                           QStringLiteral("select count(*) n from vorta_ven.tabela_preco_item"),
                           QStringLiteral("select count(*) n, round(sum(valor), 2) v from vorta_mat.movimento_estoque"),
                           QStringLiteral("select count(*) n from vorta_pcp.ordem_processo_item"),
                           QStringLiteral("select codigo_empresa, logotipo from vorta_fis.empresa order by 1")};
    const Result here = console(QStringList{QStringLiteral("sql"), dir} + rows, env);
    ASSERT_EQ(here.code, 0) << here.err.toStdString();
    const Result there = console(QStringList{QStringLiteral("sql")} + server + rows, env);
    ASSERT_EQ(there.code, 0) << there.err.toStdString();
    // Fixes the first result at 23 products, so that two outputs that are equal but wrong cannot
    // pass the comparison below.
    EXPECT_TRUE(here.out.startsWith(QStringLiteral("N\n23\n\n"))) << here.out.toStdString();
    EXPECT_EQ(there.out, here.out);

    // The account is a login role of the server; no password of ours is kept there in the clear.
    {
        // pg_authid can be read by a superuser but not by ordinary accounts, hence this
        // connection. The braces end it before the next commands run on the same database.
        const PgConnection admin(cluster, QStringLiteral("demo_console"), cluster.superuser(), cluster.superuserPassword());
        QSqlQuery q(admin.db());
        // Fourteen characters are just the length of SCRAM-SHA-256$, the start of a hashed
        // password. The name is put in upper case for usuario_empresa, and the last count looks
        // for the role password's text inside the stored hashes.
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT left(a.rolpassword, 14), pg_has_role(a.rolname, 'vorta_sessao', 'member'), "
                                          "(SELECT count(*) FROM vorta.usuario_empresa WHERE usuario = upper(a.rolname)), "
                                          "(SELECT count(*) FROM vorta.papel WHERE senha_hash LIKE '%PapelDaDemo%') "
                                          "FROM pg_authid a WHERE a.rolname = 'conferente_demo'")));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toString(), QStringLiteral("SCRAM-SHA-256$"));
        EXPECT_TRUE(q.value(1).toBool());
        // The account is linked to three companies.
        EXPECT_EQ(q.value(2).toInt(), 3);
        EXPECT_EQ(q.value(3).toInt(), 0);
    }

    // A database that already holds the demo is left as it is; a demo that fails leaves no database behind.
    const Result again = console(QStringList{QStringLiteral("create")} + server + owner + sizes, env);
    EXPECT_EQ(again.code, 1);
    EXPECT_TRUE(again.err.contains(QStringLiteral("já tem empresas"))) << again.err.toStdString();
    // Naming the superuser as the demo's account is what makes the next creation fail.
    env[QStringLiteral("VORTA_USER")] = cluster.superuser();
    QStringList failing = server;
    // Changes the database name in a copy of the arguments, so the failed attempt aims at a
    // database that did not exist before.
    failing[failing.indexOf(QStringLiteral("demo_console"))] = QStringLiteral("demo_falha");
    const Result refused = console(QStringList{QStringLiteral("create")} + failing + owner + sizes, env);
    EXPECT_EQ(refused.code, 1);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("superusuário"))) << refused.err.toStdString();
    // Connects to the postgres database because the one being looked for should not exist, and a
    // connection to it would fail.
    const PgConnection admin(cluster, QStringLiteral("postgres"), cluster.superuser(), cluster.superuserPassword());
    QSqlQuery gone(admin.db());
    ASSERT_TRUE(gone.exec(QStringLiteral("SELECT count(*) FROM pg_database WHERE datname = 'demo_falha'")) && gone.next());
    EXPECT_EQ(gone.value(0).toInt(), 0);
}

} // namespace

namespace {

// A console whose connection is lost stops there, with one message and a failure, instead of failing every
// statement left in its input.
TEST(DbConsoleLostConnection, StopsAtTheFirstLostConnection)
{
    const Plant& plant = demoPlant(Engine::Central);
    const QMap<QString, QString> env{{QStringLiteral("VORTA_PASSWORD"), TestPassword},
                                     {QStringLiteral("VORTA_ROLE_PASSWORD"), TestRolePassword}};
    const QStringList args{QStringLiteral("console"), QStringLiteral("--server"), QStringLiteral("--host"), plant.address.host,
                           QStringLiteral("--port"), QString::number(plant.address.port), QStringLiteral("--database"),
                           plant.address.databaseName};
    // The second statement makes the server end the session it runs in, which cuts the connection
    // from within the input at a known point.
    QByteArray input = "select 1 x from dual;\nselect pg_terminate_backend(pg_backend_pid()) from dual;\n";
    // Fifty more statements follow, so a console that carried on would report the loss again and
    // again, and the count of messages below would be far above two.
    for (int i = 0; i < 50; ++i)
        input += "select 2 y from dual;\n";
    const Result r = console(args, env, input);
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.out.contains(QStringLiteral("X\n1\n"))) << r.out.toStdString();
    // A result of 2 under Y would mean that the console had connected again, or had gone on with
    // the rest of its input.
    EXPECT_FALSE(r.out.contains(QStringLiteral("Y\n2\n"))) << r.out.toStdString();
    EXPECT_EQ(r.err.count(QStringLiteral("perdida")), 2) << r.err.toStdString(); // the error, and the console's word on it
    EXPECT_TRUE(r.err.contains(QStringLiteral("o restante da entrada não foi executado"))) << r.err.toStdString();
}

} // namespace
