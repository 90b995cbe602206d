// Sessions: logging in, what each connection keeps to itself, NLS conventions, Oracle semantics,
// and how a data directory is made and refused.

#include "platform/base/Exception.h"
#include "platform/base/Settings.h"
#include "sqlite/EmbeddedDatabase.h"
#include "sqlite/Passwords.h"
#include "sqlite/Session.h"
#include "support/Errors.h"
#include "support/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <iostream>
#include <thread>
#include <unistd.h>

using namespace vorta;
using namespace vorta::data;
using namespace vorta::test;

namespace {

// Runs one query in the session that c already holds and returns its single value as text. The
// Database lives for this call alone, so the same alias can stand for connection a in one call and
// for connection b in the next.
QString scalarOn(const Connection& c, const QString& sql)
{
    Database db(QStringLiteral("Iso_Base"));
    // Adopting by name reuses the open connection, so the query sees that session's role, NLS
    // settings and private rows instead of those of a fresh login.
    db.adopt(c.name());
    return scalar({sql}, QStringLiteral("Iso_Base"));
}

// The counterpart of scalarOn for statements and blocks without a result. A refusal by the server
// comes out as an exception, which the tests turn into text with errorOf; an empty text there
// means that the statement went through.
void execOn(const Connection& c, const QString& sql)
{
    Database db(QStringLiteral("Iso_Base"));
    db.adopt(c.name());
    exec({sql}, QStringLiteral("Iso_Base"));
}

// The error catalogue's wording of a raw error text.
QString wordingOn(const Connection& c, const QString& raw)
{
    Database db(QStringLiteral("Iso_Base"));
    db.adopt(c.name());
    Query wording(QStringLiteral("Iso_Base"));
    wording.sql() << QStringLiteral("select vorta.pkg_erro.mensagem_erro(:1) from dual");
    // The raw text is bound, not pasted into the SQL, because Oracle-style messages carry
    // apostrophes themselves, as in role 'OUTRO' does not exist, and these would end a literal
    // early.
    wording.paramByName(QStringLiteral("1")).setAsString(raw);
    wording.open();
    return wording.field(0).asString();
}

// A private copy of the small demo directory, for tests that change or break it.
QString copyOfTestData(const QTemporaryDir& tmp, const QString& name = QStringLiteral("copia"))
{
    // The name lets one temporary folder hold several independent copies, so a test can damage one
    // and start again from an intact one.
    const QString dir = tmp.path() + u'/' + name;
    QDir().mkpath(dir);
    // Just the *.db files are taken; whatever else lies in the demo directory stays out of the
    // copy.
    for (const QString& f : QDir(TestDataDir::path()).entryList({QStringLiteral("*.db")}, QDir::Files))
        QFile::copy(QDir(TestDataDir::path()).filePath(f), QDir(dir).filePath(f));
    return dir;
}

// The catalog as seen without the server, as an administrator would look at the file.
QString catalogScalar(const QString& dataDir, const QString& sql)
{
    // Stays a null string when the file doesn't open, the statement fails or no row comes back. A
    // caller that compares two results should first make sure that one of them holds a real value.
    QString value;
    {
        // The connection and the query live in an inner block because Qt wants no QSqlDatabase or
        // QSqlQuery object left on a connection when removeDatabase is called; with one still
        // alive it warns and the query stops working.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("catalog-look"));
        db.setDatabaseName(QDir(dataDir).filePath(QStringLiteral("catalog.db")));
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(sql) && q.next())
                value = q.value(0).toString();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("catalog-look"));
    return value;
}

// A wrong password and an unknown account must give exactly the same message on both engines, so
// that the answer does not tell which accounts exist.
TEST(Session, LoginRefusesAWrongPasswordOrAnUnknownAccount)
{
    for (const Engine engine : {Engine::Embedded, Engine::Central}) {
        const Plant& plant = demoPlant(engine);
        EXPECT_EQ(errorOf([&] { Connection c(plant, TestUser, QStringLiteral("errada")); }),
                  QStringLiteral("ORA-01017: invalid username/password; logon denied"))
            << engineName(engine);
        EXPECT_EQ(errorOf([&] { Connection c(plant, QStringLiteral("ninguem"), TestPassword); }),
                  QStringLiteral("ORA-01017: invalid username/password; logon denied"))
            << engineName(engine);
        // No expectation is needed here: a refused login throws out of the constructor and fails
        // the test.
        Connection ok(plant, QStringLiteral("VORTA$ADMIN"), TestPassword); // the account name has no case
    }
}

TEST(Session, RolePasswordIsChecked)
{
    Connection c;
    EXPECT_EQ(errorOf([&] { execOn(c, QStringLiteral("SET ROLE VORTA_USER IDENTIFIED BY NAOEESSA")); }),
              QStringLiteral("ORA-01979: missing or invalid password for role 'VORTA_USER'"));
    // An unknown role has a code of its own, 01919, apart from the 01979 of a wrong password. The
    // tests below rely on the difference to tell whether a role was stored.
    EXPECT_EQ(errorOf([&] { execOn(c, QStringLiteral("SET ROLE OUTRO IDENTIFIED BY X")); }),
              QStringLiteral("ORA-01919: role 'OUTRO' does not exist"));
    // Without quotes the password has no case, so its lower-case form still enables the role.
    EXPECT_EQ(errorOf([&] { execOn(c, QStringLiteral("SET ROLE VORTA_USER IDENTIFIED BY ") + TestRolePassword.toLower()); }),
              QString());
}

TEST(Session, RolePasswordsAreStoredAndCheckedByTheSameCaseRule)
{
    Connection c;
    sqlite3* db = server::sqliteHandle(c.db());
    // Unquoted, a password has no case; between double quotes it is taken as written.
    server::setRolePassword(db, QStringLiteral("papel_minusculo"), QStringLiteral("segredo2026abc"), 1000);
    server::setRolePassword(db, QStringLiteral("papel_aspas"), QStringLiteral("Senha com espaço"), 1000);
    // The third and fourth rows show which form is kept for an unquoted password: quoted
    // SEGREDO2026ABC matches and quoted segredo2026abc does not, so folding goes to upper case.
    // The other role's password has spaces and small letters, so it has to be quoted and must
    // match letter for letter.
    const std::pair<const char*, bool> cases[] = {
        {"SET ROLE PAPEL_MINUSCULO IDENTIFIED BY segredo2026abc", true},
        {"SET ROLE PAPEL_MINUSCULO IDENTIFIED BY SEGREDO2026ABC", true},
        {"SET ROLE PAPEL_MINUSCULO IDENTIFIED BY \"SEGREDO2026ABC\"", true},
        {"SET ROLE PAPEL_MINUSCULO IDENTIFIED BY \"segredo2026abc\"", false},
        {"SET ROLE PAPEL_ASPAS IDENTIFIED BY \"Senha com espaço\"", true},
        {"SET ROLE PAPEL_ASPAS IDENTIFIED BY \"senha com espaço\"", false},
    };
    for (const auto& [sql, enabled] : cases) {
        const QString error = errorOf([&] { execOn(c, QString::fromUtf8(sql)); });
        // An empty error means the role was enabled, so its emptiness must agree with the flag of
        // the case.
        EXPECT_EQ(error.isEmpty(), enabled) << sql << ": " << error.toStdString();
        if (!enabled) {
            // The code matters: 01919 here would mean that the role had not been stored at all,
            // and the refusal would say nothing about the password.
            EXPECT_TRUE(error.startsWith(QStringLiteral("ORA-01979"))) << error.toStdString();
        }
    }
    // A password that SET ROLE can give neither way is refused, not stored.
    for (const QString& bad : {QString(), QStringLiteral("com\"aspas"), QStringLiteral("linha\nquebrada")})
        EXPECT_TRUE(errorOf([&] { server::setRolePassword(db, QStringLiteral("papel_ruim"), bad, 1000); }).contains(QStringLiteral("SET ROLE")))
            << bad.toStdString();
    // Getting 01919 and not 01979 proves that none of the refused passwords left a role behind.
    EXPECT_EQ(errorOf([&] { execOn(c, QStringLiteral("SET ROLE PAPEL_RUIM IDENTIFIED BY X")); }),
              QStringLiteral("ORA-01919: role 'PAPEL_RUIM' does not exist"));
}

TEST(Session, PasswordsArePbkdf2Sha256AtTheCurrentFigureAndEarlierCountsStillVerify)
{
    const server::PasswordHash fresh = server::hashPassword(QStringLiteral("uma senha"));
    // hashPassword picks the count itself and returns it with the salt and the hash. This figure
    // and the one in the code have to be changed together.
    EXPECT_EQ(fresh.iterations, 600000);
    EXPECT_EQ(fresh.salt.size(), 16);
    EXPECT_TRUE(server::verifyPassword(QStringLiteral("uma senha"), fresh));
    EXPECT_FALSE(server::verifyPassword(QStringLiteral("Uma senha"), fresh));
    // A hash stored with another count: the published PBKDF2-HMAC-SHA256 vector at 4096 iterations.
    const server::PasswordHash earlier{QByteArray("salt"),
                                       QByteArray::fromHex("c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a"), 4096};
    // verifyPassword must work with the count stored in the hash it is given. If it used the
    // current 600000 instead, this 4096-round hash would stop matching, and so would the passwords
    // of existing accounts after a change of the figure.
    EXPECT_TRUE(server::verifyPassword(QStringLiteral("password"), earlier));
    EXPECT_FALSE(server::verifyPassword(QStringLiteral("passwore"), earlier));
}

TEST(Session, SessionsReachOnlyTheProductSchemas)
{
    QTemporaryDir tmp;
    // A private copy, since a statement that slipped past the refusal would change accounts and
    // rights.
    const QString dir = copyOfTestData(tmp);
    const QString users = QStringLiteral("select count(*) from usuario");
    const QString rights = QStringLiteral("select count(*) from usuario_empresa");
    // The counts are read straight from the file, before and after, because a session is refused
    // these very tables.
    const QString usersBefore = catalogScalar(dir, users);
    const QString rightsBefore = catalogScalar(dir, rights);
    // Besides fixing the starting point, this catches a catalog that could not be read: both
    // counts would then be empty, and the comparison at the end would pass without having checked
    // anything.
    ASSERT_EQ(usersBefore, QStringLiteral("1"));
    {
        Connection c(dir);
        const QString refused[] = {
            QStringLiteral("insert into main.usuario (login, salt, hash, iteracoes) select 'INTRUSO', salt, hash, iteracoes from main.usuario"),
            QStringLiteral("insert into usuario_empresa (login, codigo_empresa) values ('VORTA$ADMIN', 99)"),
            QStringLiteral("update main.usuario_empresa set codigo_empresa = 99"),
            QStringLiteral("delete from main.erro_mensagem"),
            QStringLiteral("select salt, hash from main.papel"),
            QStringLiteral("select login from usuario"),
            QStringLiteral("select sql from sqlite_master"),
            QStringLiteral("drop table main.papel"),
            QStringLiteral("create table main.nova (x integer)"),
            QStringLiteral("attach database '%1/outra.db' as outra").arg(tmp.path()),
            QStringLiteral("detach database vorta_fis"),
            QStringLiteral("pragma foreign_keys = off"),
            QStringLiteral("pragma vorta_fis.journal_mode = delete"),
            QStringLiteral("vacuum"),
            QStringLiteral("vacuum into '%1/copia.db'").arg(tmp.path()),
            QStringLiteral("select load_extension('/lib/x86_64-linux-gnu/libm.so.6') from dual"),
        };
        for (const QString& sql : refused) {
            const QString error = errorOf([&] { execOn(c, sql); });
            // SQLite words a denial differently according to the operation, for instance when a
            // column is read or a statement is refused outright, so each of the three forms counts
            // as a refusal.
            EXPECT_TRUE(error.contains(QStringLiteral("not authorized")) || error.contains(QStringLiteral("prohibited"))
                        || error.contains(QStringLiteral("authorization denied")))
                << sql.toStdString() << ": " << error.toStdString();
        }
        // The message alone would not show whether the refused statement had already made its file
        // on disk, so both target paths are looked at.
        EXPECT_FALSE(QFileInfo::exists(tmp.path() + QStringLiteral("/copia.db")));
        EXPECT_FALSE(QFileInfo::exists(tmp.path() + QStringLiteral("/outra.db")));

        // A trigger of the session's own cannot borrow the server's access to the catalog.
        execOn(c, QStringLiteral("create temp trigger escala after insert on vorta.inconsistencia_contabilizacao "
                                 "begin insert into usuario_empresa (login, codigo_empresa) values ('VORTA$ADMIN', 99); end"));
        // A debit of 10 against a credit of 20 does not balance; the next block writes out the
        // inconsistency that this leaves in the session. The results of both calls are ignored on
        // purpose: what decides is that the rights in the catalog are unchanged at the end.
        errorOf([&] { execOn(c, QStringLiteral("BEGIN VORTA_FIS.PKG_CONTABIL.CONTABILIZA_DOCUMENTO(1, SYSDATE, 'NF', '1', 'K', 10, 20); END;")); });
        errorOf([&] { execOn(c, QStringLiteral("BEGIN VORTA_FIS.PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia; END;")); });

        // The product's schemas and the server's own functions still work.
        EXPECT_EQ(scalarOn(c, QStringLiteral("select count(*) from vorta_fis.empresa")), QStringLiteral("3"));
        // The function answers from rights that the session may not read for itself. Company 99 is
        // the one the refused statements tried to grant, so the 0 on the next line also shows that
        // no such grant took hold.
        EXPECT_EQ(scalarOn(c, QStringLiteral("select vorta.permissao_empresa(2) from dual")), QStringLiteral("1"));
        EXPECT_EQ(scalarOn(c, QStringLiteral("select vorta.permissao_empresa(99) from dual")), QStringLiteral("0"));
        EXPECT_EQ(scalarOn(c, QStringLiteral("select vorta.pkg_erro.mensagem_erro('ORA-01017: x') from dual")),
                  QStringLiteral("Usuário ou senha inválidos."));
        execOn(c, QStringLiteral("SET ROLE VORTA_USER IDENTIFIED BY ") + TestRolePassword);
        execOn(c, QStringLiteral("insert into vorta.clausula_in (chave, caracter) values (1, 'x')"));
    }
    // The session has ended with the block above, so these counts show what really stayed in the
    // file.
    EXPECT_EQ(catalogScalar(dir, users), usersBefore);
    EXPECT_EQ(catalogScalar(dir, rights), rightsBefore);
    // The refused delete on erro_mensagem must have left its rows in place.
    EXPECT_NE(catalogScalar(dir, QStringLiteral("select count(*) from erro_mensagem")), QStringLiteral("0"));
}

TEST(Session, ConnectionsKeepTheirSessionStateApart)
{
    // Both sessions are opened with the same defaults, so a difference between them can come from
    // the session alone and not from the account or the data.
    Connection a;
    Connection b;
    // Connection a fills one kind of session state after another: the current company, the
    // hand-over table, the IN-list table and the prepared stock rows. The checks below look for
    // each of them from b.
    execOn(a, QStringLiteral("BEGIN VORTA.PKG_VORTA.SET_EMPRESA(2); END;"));
    execOn(a, QStringLiteral("insert into vorta.vorta_session (name, n_value, c_value) values ('*BDE*LANGUAGE', 1, '2')"));
    execOn(a, QStringLiteral("insert into vorta.clausula_in (chave, caracter) values (1, '10')"));
    execOn(a, QStringLiteral("BEGIN vorta_pcp.pkg_consulta_estoque.carrega_registros_est06(0, SYSDATE, 0, 1, 1, 0, 0, 0); END;"));

    EXPECT_EQ(scalarOn(a, QStringLiteral("select VORTA.PKG_VORTA.Get_Empresa EMPRESA from dual")), QStringLiteral("2"));
    // With no company set the function gives null, which reads back as an empty string.
    EXPECT_EQ(scalarOn(b, QStringLiteral("select VORTA.PKG_VORTA.Get_Empresa EMPRESA from dual")), QString());
    EXPECT_EQ(scalarOn(b, QStringLiteral("select count(*) from vorta.vorta_session")), QStringLiteral("0"));
    EXPECT_EQ(scalarOn(b, QStringLiteral("select count(*) from vorta.clausula_in")), QStringLiteral("0"));
    // Checking that a does have rows gives the next line its meaning: if the preparation had found
    // no stock, b's zero would prove nothing.
    EXPECT_NE(scalarOn(a, QStringLiteral("select count(*) from table (vorta_pcp.pkg_consulta_estoque.ppl_consulta_saldo_estoque) p")), QStringLiteral("0"));
    EXPECT_EQ(scalarOn(b, QStringLiteral("select count(*) from table (vorta_pcp.pkg_consulta_estoque.ppl_consulta_saldo_estoque) p")), QStringLiteral("0"));

    // The unbalanced document is refused, but the session remembers the inconsistency until its
    // own grava_inconsistencia writes it out.
    EXPECT_FALSE(errorOf([&] { execOn(a, QStringLiteral("BEGIN VORTA_FIS.PKG_CONTABIL.CONTABILIZA_DOCUMENTO(1, SYSDATE, 'NF', '1', 'K', 10, 20); END;")); }).isEmpty());
    // b goes first on purpose. Its call must write nothing although a has an entry waiting; once a
    // had written its own, a count of 0 could no longer be expected.
    execOn(b, QStringLiteral("BEGIN VORTA_FIS.PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia; END;"));
    EXPECT_EQ(scalarOn(b, QStringLiteral("select count(*) from vorta_fis.inconsistencia_contabilizacao")), QStringLiteral("0"));
    execOn(a, QStringLiteral("BEGIN VORTA_FIS.PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia; END;"));
    EXPECT_EQ(scalarOn(a, QStringLiteral("select count(*) from vorta_fis.inconsistencia_contabilizacao")), QStringLiteral("1"));

    // A balanced entry is posted and is seen by everybody.
    execOn(a, QStringLiteral("BEGIN VORTA_FIS.PKG_CONTABIL.CONTABILIZA_DOCUMENTO(1, SYSDATE, 'NF', 'ok-1', 'K', 10, 10); END;"));
    // The contrast to the checks above: posted entries are shared data, so b sees what a has
    // posted.
    EXPECT_EQ(scalarOn(b, QStringLiteral("select count(*) from vorta_fis.lancamento_contabil where documento = 'ok-1'")), QStringLiteral("1"));
}

TEST(Session, NlsSettingsGovernTextToNumberAndDate)
{
    Connection c;
    const QString insertNumber = QStringLiteral("insert into vorta.clausula_in (chave, numero) values (1, '12,5')");
    // Before the session sets its conventions the comma is no decimal sign, so '12,5' is no
    // number.
    EXPECT_EQ(errorOf([&] { execOn(c, insertNumber); }), QStringLiteral("ORA-01722: invalid number"));
    execOn(c, QStringLiteral("BEGIN VORTA.SET_NLS_PARAMETERS; END;"));
    execOn(c, insertNumber);
    execOn(c, QStringLiteral("insert into vorta.clausula_in (chave, data) values (2, '15/03/2024')"));
    // Doubling shows that the text was stored as the number 12.5: twice that is 25, without
    // decimals.
    EXPECT_EQ(scalarOn(c, QStringLiteral("select numero * 2 from vorta.clausula_in where chave = 1")), QStringLiteral("25"));
    // A date given without a time is stored as midnight of that day.
    EXPECT_EQ(scalarOn(c, QStringLiteral("select to_char(data, 'DD/MM/YYYY HH24:MI') from vorta.clausula_in where chave = 2")),
              QStringLiteral("15/03/2024 00:00"));
    // The comma replaces the point and is not accepted beside it: '12.5' was refused for no one
    // before, but is invalid from here on.
    EXPECT_EQ(errorOf([&] { execOn(c, QStringLiteral("insert into vorta.clausula_in (chave, numero) values (1, '12.5')")); }),
              QStringLiteral("ORA-01722: invalid number"));
    // The text fits the day/month/year pattern, yet February 2024 has 29 days, so the refusal
    // concerns the day and not the format.
    EXPECT_EQ(errorOf([&] { execOn(c, QStringLiteral("insert into vorta.clausula_in (chave, data) values (1, '31/02/2024')")); }),
              QStringLiteral("ORA-01847: day of month must be between 1 and last day of month"));
    // G and D follow the session's separators, here a point for groups and a comma for decimals,
    // and FM drops the padding, so 1234.5 becomes 1.234,50.
    EXPECT_EQ(scalarOn(c, QStringLiteral("select to_char(1234.5, 'FM999G990D00') from dual")), QStringLiteral("1.234,50"));
}

TEST(Session, OracleSemanticsTheStatementsRelyOn)
{
    Connection c;
    // Several of these differ from plain SQLite, where LIKE ignores the case of ASCII letters, ''
    // is not null, 'a' || null is null and upper leaves accented letters alone. In to_char the
    // '09' mask keeps a place for the sign, hence the blank in " 07"; 123 does not fit two digits,
    // so all three places become #.
    const std::pair<const char*, const char*> cases[] = {
        {"select count(*) from dual where 'ABC' like 'a%'", "0"},
        {"select count(*) from dual where 'ABC' like 'A_C'", "1"},
        {"select count(*) from dual where 'a%b' like 'a\\%b' escape '\\'", "1"},
        {"select upper('ação') from dual", "AÇÃO"},
        {"select lower('AÇÃO') from dual", "ação"},
        {"select count(*) from dual where '' is null", "1"},
        {"select nvl('', 'vazio') from dual", "vazio"},
        {"select 'a' || null || 'b' from dual", "ab"},
        {"select count(*) from dual where null || null is null", "1"},
        {"select decode(null, null, 'igual', 'diferente') from dual", "igual"},
        {"select to_char(7, '09') from dual", " 07"},
        {"select to_char(-7, '09') from dual", "-07"},
        {"select to_char(123, '09') from dual", "###"},
        {"select to_number('42') + 1 from dual", "43"},
    };
    for (const auto& [sql, expected] : cases)
        EXPECT_EQ(scalarOn(c, QString::fromUtf8(sql)), QString::fromUtf8(expected)) << sql;

    // A bound empty text is null too.
    Database db(QStringLiteral("Iso_Base"));
    // Done by hand here because scalarOn has no way to bind a parameter.
    db.adopt(c.name());
    Query q(QStringLiteral("Iso_Base"));
    q.sql() << QStringLiteral("select count(*) from dual where :v is null");
    q.paramByName(QStringLiteral("v")).setAsString(QString());
    q.open();
    EXPECT_EQ(q.field(0).asInteger(), 1);
    // Double quotes name a column; they never make a string.
    q.close();
    // Plain SQLite can take an unknown name in double quotes as a string and would return nada;
    // the statement has to fail as it does on Oracle.
    q.sql() = QStringList{QStringLiteral("select \"nada\" from dual")};
    EXPECT_TRUE(errorOf([&] { q.open(); }).contains(QStringLiteral("no such column")));
}

TEST(Session, ServerClockCanBeFixedOrShifted)
{
    // Both variables are set before the session opens and removed as soon as it has, yet the query
    // afterwards still sees the fixed time, so a session must take its clock settings while
    // opening. The offset is in seconds and adds to the fixed date: 10:00:00 less 3600 is
    // 09:00:00.
    qputenv("VORTA_FIXED_DATE", "15/03/2024 10:00:00");
    qputenv("VORTA_CLOCK_OFFSET", "-3600");
    Connection c;
    // Removed at once so that sessions opened by later tests go by the real clock.
    qunsetenv("VORTA_FIXED_DATE");
    qunsetenv("VORTA_CLOCK_OFFSET");
    EXPECT_EQ(scalarOn(c, QStringLiteral("SELECT SYSDATE \"Data\" FROM DUAL")), QStringLiteral("15/03/2024 09:00:00"));
}

TEST(Session, CompanyRightsFollowTheLoggedInUser)
{
    {
        // The administrator's session serves to reach the database handle; it closes with the
        // block, before the new account logs in.
        Connection admin;
        server::setUserPassword(server::sqliteHandle(admin.db()), QStringLiteral("operador"), QStringLiteral("op-senha"));
        server::grantCompany(server::sqliteHandle(admin.db()), QStringLiteral("operador"), 2);
    }
    Connection op(TestDataDir::path(), QStringLiteral("operador"), QStringLiteral("op-senha"));
    // The account was created and used in small letters, but the server reports its name in
    // capitals, as Oracle does.
    EXPECT_EQ(scalarOn(op, QStringLiteral("select user \"USER\" from dual")), QStringLiteral("OPERADOR"));
    // The function is applied to each company of the table, and just the granted one, company 2,
    // may pass.
    EXPECT_EQ(scalarOn(op, QStringLiteral("select count(*) from vorta_fis.empresa where vorta.permissao_empresa(empresa.codigo_empresa) = 1")),
              QStringLiteral("1"));
    EXPECT_EQ(scalarOn(op, QStringLiteral("select vorta.permissao_empresa(2) from dual")), QStringLiteral("1"));
    EXPECT_EQ(scalarOn(op, QStringLiteral("select vorta.permissao_empresa(1) from dual")), QStringLiteral("0"));
}

TEST(DataDirectory, MissingOrForeignFilesGiveClearErrorsAndCreateNothing)
{
    QTemporaryDir tmp;
    const QString missing = tmp.path() + QStringLiteral("/nada");
    EXPECT_EQ(errorOf([&] { openEmbeddedDatabase(QStringLiteral("x1"), missing, TestUser, TestPassword); }),
              QStringLiteral("A pasta de dados %1 não existe.").arg(missing));
    // A failed opening must leave neither a folder on disk nor a connection name registered in Qt,
    // where the leftover name would get in the way of the next attempt.
    EXPECT_FALSE(QFileInfo::exists(missing));
    EXPECT_FALSE(QSqlDatabase::contains(QStringLiteral("x1")));

    const QString empty = tmp.path() + QStringLiteral("/vazia");
    QDir().mkpath(empty);
    EXPECT_TRUE(errorOf([&] { openEmbeddedDatabase(QStringLiteral("x2"), empty, TestUser, TestPassword); }).contains(QStringLiteral("não contém um banco de dados")));
    // SQLite by default creates a file that is missing when it opens it, so a folder that is still
    // empty shows that the check came before any such opening.
    EXPECT_TRUE(QDir(empty).isEmpty());

    // A copy of a real directory whose sales file is something else.
    const QString fake = tmp.path() + QStringLiteral("/falsa");
    QDir().mkpath(fake);
    for (const QString& f : QDir(TestDataDir::path()).entryList(QDir::Files))
        QFile::copy(QDir(TestDataDir::path()).filePath(f), QDir(fake).filePath(f));
    QFile::remove(QDir(fake).filePath(QStringLiteral("vorta_ven.db")));
    QFile junk(QDir(fake).filePath(QStringLiteral("vorta_ven.db")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // The size is plausible for a database, but the content lacks the header SQLite looks for. The
    // rest of the directory is intact, so the message has to name this one file.
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    const QString error = errorOf([&] { openEmbeddedDatabase(QStringLiteral("x3"), fake, TestUser, TestPassword); });
    EXPECT_TRUE(error.contains(QStringLiteral("vorta_ven.db não é um banco de dados"))) << error.toStdString();
    EXPECT_FALSE(QSqlDatabase::contains(QStringLiteral("x3")));
}

// Mounts for one case of a test, taken off again when it ends. Mounting may not be allowed here.
class Mounts
{
public:
    // Runs the system's mount command on the point. A missing command, a crash, a timeout and a
    // non-zero exit code all give false, and the point is then not noted for unmounting.
    bool mount(const QStringList& args, const QString& point)
    {
        QProcess p;
        p.start(QStringLiteral("mount"), args + QStringList{point});
        if (!p.waitForFinished() || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            return false;
        // A bind mount that is then remounted read-only comes through here twice for the same
        // point, but remounting does not stack, so one umount must do. New points go to the front
        // so that the latest mount is taken off first.
        if (!points_.contains(point))
            points_.prepend(point);
        return true;
    }
    bool allowed() const { return allowed_; }
    // The functions that break a file return nothing, so they report a mount that was not
    // permitted through this flag, which the loop reads afterwards.
    void refuse() { allowed_ = false; }
    // Has to run while the folders still exist, so a Mounts object is declared after the temporary
    // folder it works in: C++ destroys local objects in reverse order.
    ~Mounts()
    {
        for (const QString& point : points_)
            QProcess::execute(QStringLiteral("umount"), {point});
    }

private:
    QStringList points_;
    bool allowed_ = true;
};

// The folder's files on a small file system of their own, its free space then filled up.
bool onAFullDisk(Mounts& mounts, const QString& dir)
{
    // Mounting over dir hides the files in it, so they are first set aside here and copied back
    // once the new file system is in place.
    QTemporaryDir keep;
    qint64 size = 0;
    for (const QString& f : QDir(dir).entryList(QDir::Files)) {
        size += QFileInfo(QDir(dir).filePath(f)).size();
        QFile::copy(QDir(dir).filePath(f), QDir(keep.path()).filePath(f));
    }
    // The size is that of the files in KiB plus 256 to spare: for files of 1048576 bytes, 1024 +
    // 256 = 1280k. The margin covers the rounding down and the space lost to partly filled pages.
    // If mounting is refused the function returns with the files in dir untouched.
    if (!mounts.mount({QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                       QStringLiteral("size=%1k,mode=700").arg(size / 1024 + 256), QStringLiteral("tmpfs")},
                      dir))
        return false;
    for (const QString& f : QDir(keep.path()).entryList(QDir::Files))
        QFile::copy(QDir(keep.path()).filePath(f), QDir(dir).filePath(f));
    // The test deletes this file by its name later on, to free the space again.
    QFile fill(QDir(dir).filePath(QStringLiteral("fill")));
    fill.open(QIODevice::WriteOnly);
    const QByteArray block(4096, '\0');
    // QFile buffers what it writes, so write alone could succeed on a full disk; flush makes each
    // block reach the file system, and the loop ends at the first one that finds no room.
    while (fill.write(block) == block.size() && fill.flush()) {
    }
    return true;
}

TEST(DataDirectory, EachFaultOfAFileIsWordedForWhatItIs)
{
    QTemporaryDir tmp;
    // The case table is built once, ahead of the loop, while each round has a Mounts of its own.
    // The last case therefore reaches it through this pointer, which must be set before breakIt is
    // called.
    Mounts* mounts = nullptr; // the current case's
    const struct
    {
        // An empty name means that the folder itself is what gets broken.
        const char* file;
        std::function<void(const QString&)> breakIt;
        QString wording;
    } cases[] = {
        {"vorta_mat.db", [](const QString& f) { QFile::remove(f); }, QStringLiteral("Falta o arquivo vorta_mat.db")},
        {"vorta_fis.db",
         [](const QString& f) {
             QFile file(f);
             file.open(QIODevice::ReadWrite);
             // Cutting the file in half keeps the header at its start, so it is still recognisable
             // as a database, but with pages missing. That is why damage is expected here and not
             // a foreign file.
             file.resize(file.size() / 2);
         },
         QStringLiteral("vorta_fis.db está danificado")},
        {"vorta_ven.db",
         [](const QString& f) {
             QFile file(f);
             file.open(QIODevice::WriteOnly | QIODevice::Truncate);
             file.write(QByteArray(4096, 'x'));
         },
         QStringLiteral("vorta_ven.db não é um banco de dados")},
        {"vorta_pec.db",
         [](const QString& f) {
             QFile file(f);
             // Truncated to nothing. SQLite itself accepts a file of zero bytes as a new, empty
             // database, so this state has to be noticed and worded separately.
             file.open(QIODevice::WriteOnly | QIODevice::Truncate);
         },
         QStringLiteral("vorta_pec.db está vazio")},
        {"", [](const QString& d) { QFile::setPermissions(d, QFile::ReadOwner | QFile::ExeOwner); }, QStringLiteral("somente leitura")},
        {"vorta_pcp.db",
         [](const QString& f) {
             QFile::remove(f);
             QDir().mkpath(f);
         },
         QStringLiteral("vorta_pcp.db é uma pasta no lugar do arquivo")},
        {"vorta_pec.db",
         [&](const QString& f) {
             // The superuser writes in any file whatever its modes, but not through a read-only mount.
             if (geteuid() != 0)
                 QFile::setPermissions(f, QFile::ReadOwner);
             else if (!mounts->mount({QStringLiteral("--bind"), f}, f)
                      || !mounts->mount({QStringLiteral("-o"), QStringLiteral("remount,bind,ro")}, f))
                 mounts->refuse();
         },
         QStringLiteral("vorta_pec.db é somente leitura")},
    };
    int n = 0;
    for (const auto& c : cases) {
        // A fresh copy for each case, in folders named by the counter, so that the damage of one
        // does not carry over to the next.
        const QString dir = copyOfTestData(tmp, QString::number(++n));
        // The comparison is for the whole text, so it skips the folder case alone. The read-only
        // file case contains these words too, but it has a way of its own for the superuser and
        // must run.
        if (c.wording == QLatin1String("somente leitura") && geteuid() == 0)
            continue; // the superuser writes in any folder
        // Declared inside the loop so that its mounts come off at the end of each round.
        Mounts caseMounts;
        mounts = &caseMounts;
        c.breakIt(*c.file ? QDir(dir).filePath(QLatin1String(c.file)) : dir);
        // Where mounting is not permitted the file was never made read-only, so the case is
        // reported as unchecked and the others go on.
        if (!caseMounts.allowed()) {
            std::cerr << "not checked here (mounting is not allowed): " << c.wording.toStdString() << '\n';
            continue;
        }
        const QString error = errorOf([&] { Connection broken(dir); });
        // Gives the owner back the right to write in the folder; without it the temporary
        // directory could not delete the files inside.
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        EXPECT_TRUE(error.contains(c.wording)) << c.wording.toStdString() << " / " << error.toStdString();
        // This wording belongs to foreign content alone. In the other cases it would mislead the
        // user, even if it stood beside the right one.
        if (!c.wording.contains(QStringLiteral("não é um banco de dados"))) {
            EXPECT_FALSE(error.contains(QStringLiteral("não é um banco de dados"))) << error.toStdString();
        }
    }
}

// On a full disk a session still logs in and reads; a block that cannot be written fails whole, worded for
// the user with Oracle's code, and nothing of it or of what was there before is lost.
TEST(DataDirectory, AFullDiskFailsAWriteWholeAndSaysSo)
{
    QTemporaryDir tmp;
    const QString dir = copyOfTestData(tmp);
    // The order of declaration counts: at the end the connection closes first, then the file
    // system is unmounted, and the temporary folder is deleted last.
    Mounts mounts;
    if (!onAFullDisk(mounts, dir))
        GTEST_SKIP() << "mounting is not allowed here";
    Connection c(dir);
    // Logging in and counting on the full disk is already part of the test; the number is also the
    // reference for what must survive the failure.
    const QString before = scalarOn(c, QStringLiteral("select count(*) from vorta_mat.movimento_estoque"));
    // The block writes to two schemas kept in separate files: first a single entry in vorta_fis,
    // then a copy of warehouse 1's movements as warehouse 5. When space runs out the first insert
    // has to be undone along with the second.
    const QString copy = QStringLiteral(
        "BEGIN INSERT INTO vorta_fis.lancamento_contabil (codigo_empresa, data, chave, especie, documento, valor_debito, "
        "valor_credito) VALUES (1, SYSDATE, 'K', 'EST', 'CHEIO', 1, 1); "
        "INSERT INTO vorta_mat.movimento_estoque (codigo_empresa, codigo_almoxarifado, sequencial_produto, data_movimento, "
        "tipo_movimento, especie, documento, quantidade, peso, valor) SELECT codigo_empresa, 5, sequencial_produto, data_movimento, "
        "tipo_movimento, especie, 'CHEIO', quantidade, peso, valor FROM vorta_mat.movimento_estoque "
        "WHERE codigo_almoxarifado = 1; END;");
    const int copied = scalarOn(c, QStringLiteral("select count(*) from vorta_mat.movimento_estoque where codigo_almoxarifado = 1")).toInt();
    // With no movements to copy, the large insert would write nothing and might not run out of
    // space.
    ASSERT_GT(copied, 0);
    const QString error = errorOf([&] { execOn(c, copy); });
    EXPECT_TRUE(error.startsWith(QStringLiteral("ORA-01653: "))) << error.toStdString();
    // The catalogue must still be readable on the full disk, since that is just when the user
    // needs its wording.
    EXPECT_EQ(wordingOn(c, error), QStringLiteral("O disco do banco de dados está cheio: libere espaço nele e tente novamente."));
    QFile::remove(QDir(dir).filePath(QStringLiteral("fill")));
    // Checked in the same session: the failed block has left neither part of its rows nor taken
    // any of the earlier ones.
    EXPECT_EQ(scalarOn(c, QStringLiteral("select count(*) from vorta_mat.movimento_estoque")), before);
    EXPECT_EQ(scalarOn(c, QStringLiteral("select count(*) from vorta_fis.lancamento_contabil where documento = 'CHEIO'")),
              QStringLiteral("0"));
    // The same block again, now with space free: the session must have come out of the failure
    // without a transaction left open. With 50 movements before and 20 copied, the count must be
    // 70; more would mean that remains of the first attempt had survived.
    execOn(c, copy);
    EXPECT_EQ(scalarOn(c, QStringLiteral("select count(*) from vorta_mat.movimento_estoque")), QString::number(before.toInt() + copied));
}

TEST(DataDirectory, ASessionWaitsForAFileAnotherHoldsLocked)
{
    QTemporaryDir tmp;
    const QString dir = copyOfTestData(tmp);
    std::atomic<bool> locked{false};
    std::atomic<bool> release{false};
    std::thread holder([&] {
        sqlite3* db = nullptr;
        sqlite3_open(QDir(dir).filePath(QStringLiteral("catalog.db")).toUtf8().constData(), &db);
        // An exclusive transaction keeps readers out as well in the rollback-journal mode, so the
        // session cannot even read the accounts until it is released.
        sqlite3_exec(db, "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE; SELECT count(*) FROM sqlite_master;", nullptr, nullptr, nullptr);
        // Set once the lock statement has run; the main thread waits for it, since a session
        // opened earlier could get in before the lock and prove nothing.
        locked = true;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // The lock is held for another 300 ms after the signal, which gives the session time to
        // run into it and have to wait.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    });
    while (!locked)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    release = true; // lets go a moment after the session has begun to open
    const QString error = errorOf([&] {
        Connection c(dir);
        EXPECT_EQ(scalarOn(c, QStringLiteral("select count(*) from vorta_fis.empresa")), QStringLiteral("3"));
    });
    // The thread uses local variables by reference and has to end before they go. The join is
    // always reached because errorOf catches what the session throws; destroying a thread that was
    // not joined would end the whole program.
    holder.join();
    EXPECT_EQ(error, QString());
}

// While another connection holds a write transaction on the stock file, blocks that only read (the
// session's conventions, the stock preparation) run at once; a block that writes waits for it, and when
// the wait runs out the user reads what was busy and for how long, in the catalogue's words.
TEST(DataDirectory, BlocksThatOnlyReadNeverWaitForAWriter)
{
    QTemporaryDir tmp;
    const QString dir = copyOfTestData(tmp);
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(QDir(dir).filePath(QStringLiteral("vorta_mat.db")).toUtf8().constData(), &writer), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once. The update sets each name to itself, so no
    // data changes, but the transaction stays open until the rollback further down.
    ASSERT_EQ(sqlite3_exec(writer, "BEGIN IMMEDIATE; UPDATE almoxarifado SET nome = nome WHERE codigo_almoxarifado = 1;", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    // Logging in happens while the writer holds its lock, so opening a session must not need to
    // write to that file either.
    Connection c(dir);
    // The first block sets conventions, the second reads the locked stock file to prepare its
    // rows, and the third changes rows that belong to the session alone. None of them may ask for
    // the write lock of a data file.
    for (const char* block : {"BEGIN VORTA.SET_NLS_PARAMETERS; END;",
                              "BEGIN VORTA.PKG_VORTA.SET_EMPRESA(1); VORTA_PCP.PKG_CONSULTA_ESTOQUE.CARREGA_REGISTROS_EST06(1, "
                              "SYSDATE, 1, 1, 1, 0, 0, 0); END;",
                              "BEGIN DELETE VORTA.CLAUSULA_IN; INSERT INTO VORTA.CLAUSULA_IN (CHAVE, NUMERO) VALUES (1, 10); END;"})
        EXPECT_EQ(errorOf([&] { execOn(c, QString::fromLatin1(block)); }), QString()) << block;
    EXPECT_NE(scalarOn(c, QStringLiteral("select count(*) from table (vorta_pcp.pkg_consulta_estoque.ppl_consulta_saldo_estoque)")),
              QStringLiteral("0"));

    // The writer changed warehouse 1 and this block wants warehouse 2, but SQLite locks whole
    // files and not rows, so it waits all the same. Nothing releases the lock meanwhile, so the
    // test lasts as long as the wait allowed.
    const QString error = errorOf([&] {
        execOn(c, QStringLiteral("BEGIN UPDATE vorta_mat.almoxarifado SET ativo = 1 WHERE codigo_almoxarifado = 2; END;"));
    });
    sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(writer);
    EXPECT_TRUE(error.startsWith(QStringLiteral("ORA-30006: "))) << error.toStdString();
    EXPECT_EQ(wordingOn(c, error), QStringLiteral("O banco de dados ficou ocupado por outra sessão por mais de 10 segundos e "
                                                          "a operação não foi feita. Tente novamente em instantes."));
}

// A data directory an earlier version made (its files in write-ahead-log mode, its error catalogue without
// the later wordings) is brought up to date when a session opens it alone.
TEST(DataDirectory, AnEarlierVersionsDirectoryIsBroughtUpToDateAtLogin)
{
    QTemporaryDir tmp;
    const QString dir = copyOfTestData(tmp);
    // Runs a statement over a connection of its own and closes it before returning, so that none
    // is open when the session logs in and has the directory to itself. The callback overwrites
    // the result with the first column of each row, so the last row is what comes back.
    const auto raw = [&](const char* file, const char* sql) {
        sqlite3* db = nullptr;
        sqlite3_open(QDir(dir).filePath(QLatin1String(file)).toUtf8().constData(), &db);
        char* text = nullptr;
        QString result;
        sqlite3_exec(
            db, sql,
            [](void* out, int, char** values, char**) {
                *static_cast<QString*>(out) = QString::fromUtf8(values[0]);
                return 0;
            },
            &result, nullptr);
        sqlite3_free(text);
        sqlite3_close(db);
        return result;
    };
    for (const char* file : {"catalog.db", "vorta_fis.db", "vorta_mat.db"})
        EXPECT_EQ(raw(file, "PRAGMA journal_mode = WAL"), QStringLiteral("wal")) << file;
    raw("catalog.db", "DELETE FROM ERRO_MENSAGEM WHERE SEQUENCIA IN (75, 89, 95)");
    // Three wordings are missing and one has been rewritten by the user's side: logging in must
    // add the missing ones without touching the rewritten one, which the session below checks with
    // one message of each kind.
    raw("catalog.db", "UPDATE ERRO_MENSAGEM SET MENSAGEM = 'Reescrita pela fábrica.' WHERE SEQUENCIA = 86");
    {
        Connection c(dir);
        EXPECT_EQ(wordingOn(c, QStringLiteral("ORA-30006: x")),
                  QStringLiteral("O banco de dados ficou ocupado por outra sessão por mais de 10 segundos e a operação não foi feita. "
                                 "Tente novamente em instantes."));
        EXPECT_EQ(wordingOn(c, QStringLiteral("ORA-01841: x")), QStringLiteral("Reescrita pela fábrica."));
    }
    // Read through new connections after the session has ended, so the answer is what the files
    // themselves record.
    for (const char* file : {"catalog.db", "vorta_fis.db", "vorta_mat.db"})
        EXPECT_EQ(raw(file, "PRAGMA journal_mode"), QStringLiteral("delete")) << file;
}

TEST(DataDirectory, DemoCreationRefusesAUsedFolderAndStoresGeneratedSecretsPrivately)
{
    QTemporaryDir tmp;
    const QString dir = tmp.path() + QStringLiteral("/demo");
    const QString config = tmp.path() + QStringLiteral("/cfg/vorta.conf");
    // The variable belongs to the whole process, so its value is kept here and put back at the end
    // for the tests that follow.
    const QByteArray savedConfig = qgetenv("VORTA_CONFIG");
    qputenv("VORTA_CONFIG", config.toUtf8());
    DemoOptions o;
    o.products = 5;
    o.movements = 50;
    createDemoDatabase(dir, o);
    EXPECT_EQ(QFile::permissions(config) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther), 0);
    const Settings settings = Settings::load();
    const QString password = settings.value(Settings::Password);
    const QString rolePassword = settings.value(Settings::RolePassword);
    EXPECT_EQ(password.size(), 16);
    EXPECT_EQ(rolePassword.size(), 29);
    // The role password is given without quotes in SET ROLE, where a word has to begin with a
    // letter; the refusal of 2026segredo further down is the same rule.
    EXPECT_TRUE(rolePassword.at(0).isLetter());
    {
        // Logging in and enabling the role with the values read back from the settings shows that
        // the secrets saved there are the ones the database was made with.
        Connection c(dir, QStringLiteral("vorta$admin"), password);
        execOn(c, QStringLiteral("SET ROLE VORTA_USER IDENTIFIED BY ") + rolePassword);
    }
    // The same folder again: it now holds the first database, which a second run must not
    // overwrite.
    EXPECT_TRUE(errorOf([&] { createDemoDatabase(dir, o); }).contains(QStringLiteral("não está vazia")));
    // The directory and its files are its owner's only; a folder given empty is made so as well.
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                      | QFile::WriteOther | QFile::ExeOther;
    EXPECT_EQ(QFile::permissions(dir) & others, QFile::Permissions());
    for (const QString& f : QDir(dir).entryList(QDir::Files))
        EXPECT_EQ(QFile::permissions(QDir(dir).filePath(f)) & others, QFile::Permissions()) << f.toStdString();
    const QString given = tmp.path() + QStringLiteral("/dada");
    QDir().mkpath(given);
    // Starts with others allowed to read and enter, so that creation has to take these rights away
    // and not just choose them for new folders.
    QFile::setPermissions(given, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    o.passwordIterations = 1000;
    createDemoDatabase(given, o);
    EXPECT_EQ(QFile::permissions(given) & others, QFile::Permissions());
    EXPECT_EQ(QFile::permissions(QDir(given).filePath(QStringLiteral("catalog.db"))) & others, QFile::Permissions());

    // A role password the sessions could never give in SET ROLE is refused before anything is made.
    for (const QString& bad : {QStringLiteral("2026segredo"), QStringLiteral("senha com espaço"), QStringLiteral("x;y")}) {
        DemoOptions r = o;
        r.rolePassword = bad;
        // The target lies two levels deep and neither level exists yet. Checking the outer one
        // afterwards shows that the refusal came before even the parent folder was made.
        const QString refusedDir = tmp.path() + QStringLiteral("/recusada/demo");
        EXPECT_TRUE(errorOf([&] { createDemoDatabase(refusedDir, r); }).contains(QStringLiteral("senha do papel"))) << bad.toStdString();
        EXPECT_FALSE(QFileInfo::exists(tmp.path() + QStringLiteral("/recusada")));
    }

    // Settings holding a password must not be readable by others.
    QFile::setPermissions(config, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    EXPECT_TRUE(errorOf([] { Settings::load(); }).contains(QStringLiteral("contém senhas")));
    qputenv("VORTA_CONFIG", savedConfig);
}

// A settings file that is not one is refused, naming the file and the line, instead of being read as
// whatever keys its garbage makes.
TEST(SettingsFile, GarbageIsRefusedNamingTheFileAndTheLine)
{
    QTemporaryDir tmp;
    const QString config = tmp.path() + QStringLiteral("/vorta.conf");
    const QByteArray savedConfig = qgetenv("VORTA_CONFIG");
    qputenv("VORTA_CONFIG", config.toUtf8());
    const struct
    {
        // A QByteArray made from a plain literal ends at its first null byte, so the case about
        // null characters uses QByteArrayLiteral, which keeps the full length. The binary case
        // needs no such care: its invalid byte comes before the first null.
        QByteArray text;
        const char* fault; // empty: read
    } cases[] = {
        {"; comment\r\n\xef\xbb\xbf\n[database]\r\nuser = conferente\r\n# other\n\nname=x=y\n", ""},
        {"\xef\xbb\xbf[database]\nuser=conferente\n", ""},
        {"[database]\nuser=a\n\x89PNG\x0d\x0a\x1a\x0a\x00\x00\x00\x0dIHDR", "a linha 3 não é texto UTF-8"},
        {QByteArrayLiteral("[database]\nuser=a\0b\n"), "a linha 2 contém um caractere nulo"},
        {"[database\nuser=a\n", "a linha 1 abre uma seção sem fechá-la"},
        {"[database]\n=valor\n", "a linha 2 não tem chave antes do '='"},
        {"[database]\nuser=a\nlixo sem igual\n", "a linha 3 não tem a forma chave=valor"},
    };
    for (const auto& c : cases) {
        QFile f(config);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.text);
        // Closing writes out the buffer, so that load reads the complete text.
        f.close();
        const QString error = errorOf([] { Settings::load(); });
        if (!*c.fault) {
            EXPECT_EQ(error, QString()) << c.text.toStdString();
            // Both readable texts must give the same user, so neither the carriage return at the
            // end of the line nor the byte order mark may end up in the value or hide the section.
            EXPECT_EQ(Settings::load().value(Settings::User), QStringLiteral("conferente"));
        } else {
            // The message must begin with the full path of the file; the line and its problem
            // follow and are checked separately.
            EXPECT_TRUE(error.startsWith(QStringLiteral("Não foi possível ler o arquivo de configuração %1: ").arg(config)))
                << error.toStdString();
            EXPECT_TRUE(error.contains(QString::fromUtf8(c.fault))) << error.toStdString();
        }
    }
    qputenv("VORTA_CONFIG", savedConfig);
}

} // namespace

TEST(Session, EngineDatesReadAsTheGeneralParserReadsThem)
{
    // Correct dates stand beside near misses: days and months that do not exist, values one past
    // the range such as hour 24 or minute 60, a sign in place of a digit, a letter or blank inside
    // a number, a wrong separator and digits from another script.
    const char* const texts[] = {
        "2026-06-30 13:45:10", "2026-06-30 00:00:00", "1899-12-30 00:00:00", "2024-02-29 23:59:59", "2026-02-29 00:00:00",
        "2026-13-01 00:00:00", "2026-06-31 00:00:00", "2026-06-30 24:00:00", "2026-06-30 13:60:00", "2026-06-30 13:45:60",
        "0000-01-01 00:00:00", "+026-06-30 13:45:10", "2026-06-30 13:45:1x", "2026-06-30 13:45-10", "2026-0a-30 13:45:10",
        "2026-06-30 1 :45:10", "2026-06-30 ١٣:45:10",
    };
    for (const char* t : texts) {
        const QString text = QString::fromUtf8(t);
        // The expected result comes from Qt's own parser and not from the table, so a new text can
        // be added without stating whether it is valid.
        const QDateTime general = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        const QDateTime read = server::dateFromEngine(text);
        EXPECT_EQ(read.isValid(), general.isValid()) << t;
        // For an invalid text it is enough that both refuse it; the values are compared when there
        // is a date to compare.
        if (general.isValid()) {
            EXPECT_EQ(read, general) << t;
        }
    }
    // Stands apart from the table because the pattern used there requires a time. A date alone is
    // read as midnight.
    EXPECT_EQ(server::dateFromEngine(u"2026-06-30"), QDateTime(QDate(2026, 6, 30), QTime(0, 0)));
}
