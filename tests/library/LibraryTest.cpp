// The plug-in through its real entry points, loaded as the host loads it.

#include "Plugin.h"
#include "platform/base/Settings.h"
#include "support/Errors.h"
#include "support/ModalAnswer.h"
#include "support/TestDatabase.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QThread>

#include <gtest/gtest.h>

using namespace vorta;
using namespace vorta::test;

namespace {

const QString Portuguese = QStringLiteral("EST27 - Saldo Estoque");
const QString Spanish = QStringLiteral("EST27 - Saldo de Existencias");
const QString English = QStringLiteral("EST27 - Stock Balance");

QString pluginPath()
{
    return qEnvironmentVariable("VORTA_TEST_BIN") + QStringLiteral("/libest27.so");
}

QWidget* screenWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("F_RFechamentoEstoqueV2"))
            return w;
    return nullptr;
}

void writeRows(const Connection& c, const std::vector<std::pair<QString, QString>>& rows)
{
    data::Database db(QStringLiteral("Host_Base"));
    db.adopt(c.name());
    int n = 0;
    for (const auto& [name, value] : rows) {
        data::Query q(QStringLiteral("Host_Base"));
        q.sql() << QStringLiteral("insert into vorta.vorta_session (name, n_value, c_value) values (:name, :n, :value)");
        q.paramByName(QStringLiteral("name")).setAsString(name);
        q.paramByName(QStringLiteral("n")).setAsInteger(++n);
        q.paramByName(QStringLiteral("value")).setAsString(value);
        q.execSql();
    }
}

// Opens the screen modally and tells what came up: the form's caption, or a message box's text.
struct Opened
{
    QString formTitle;
    MessageSeen message;
};

Opened openModal(host::Plugin& plugin)
{
    Opened seen;
    ModalAnswer answer([&](QWidget* w) {
        if (w->objectName() == QLatin1String("F_RFechamentoEstoqueV2"))
            seen.formTitle = w->windowTitle();
        else
            readMessageAndClose(seen.message)(w);
        w->close();
    });
    plugin.openScreen(true);
    EXPECT_TRUE(answer.answered());
    return seen;
}

class Library : public ::testing::Test
{
protected:
    void TearDown() override
    {
        if (plugin)
            plugin->exit();
        EXPECT_EQ(screenWindow(), nullptr);
    }
    void load() { plugin = std::make_unique<host::Plugin>(pluginPath()); }

    Connection host;
    std::unique_ptr<host::Plugin> plugin;
};

TEST_F(Library, ExportsExactlyTheThreeEntryPoints)
{
    QProcess nm;
    nm.start(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"), pluginPath()});
    ASSERT_TRUE(nm.waitForFinished());
    QStringList names;
    for (const QString& line : QString::fromUtf8(nm.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts))
        names << line.section(u' ', 2);
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("DBSync"), QStringLiteral("Ex_F_RFechamentoEstoqueV2"), QStringLiteral("LibExit")}));
}

TEST_F(Library, TheHandedOverLanguageChoosesTheScreensLanguage)
{
    data::Database check(QStringLiteral("Check_Base"));
    check.adopt(host.name());
    load();
    const struct
    {
        std::vector<std::pair<QString, QString>> rows;
        QString caption;
    } cases[] = {
        {{}, Portuguese},
        {{{QStringLiteral("*BDE*LANGUAGE"), QStringLiteral("2")}}, Spanish},
        {{{QStringLiteral("*BDE*USER NAME"), QStringLiteral("x")}, {QStringLiteral("*BDE*language"), QStringLiteral("3")}}, English},
        {{{QStringLiteral("*BDE*LANGUAGE"), QStringLiteral("x")}}, Portuguese},
        {{{QStringLiteral("*BDE*LANGUAGE"), QString()}}, Portuguese},
        {{{QStringLiteral("*BDE*LANGUAGE"), QStringLiteral("3")}, {QStringLiteral("*BDE*LANGUAGE"), QStringLiteral("2")}}, English},
        {{{QStringLiteral("*bde*LANGUAGE"), QStringLiteral("2")}}, Portuguese},
    };
    for (const auto& c : cases) {
        writeRows(host, c.rows);
        plugin->dbSync(host.name());
        EXPECT_EQ(openModal(*plugin).formTitle, c.caption);
        EXPECT_EQ(scalar({QStringLiteral("select count(*) from vorta.vorta_session where name like '*BDE*%'")}, QStringLiteral("Check_Base")),
                  QStringLiteral("0"));
        exec({QStringLiteral("delete vorta.vorta_session")}, QStringLiteral("Check_Base"));
    }
    // A second DBSync without new rows: the list is empty and the language falls back to Portuguese.
    writeRows(host, {{QStringLiteral("*BDE*LANGUAGE"), QStringLiteral("2")}});
    plugin->dbSync(host.name());
    plugin->dbSync(host.name());
    EXPECT_EQ(openModal(*plugin).formTitle, Portuguese);
}

TEST_F(Library, AFailedHandOverKeepsOrDropsTheConnectionAsItFailed)
{
    load();
    EXPECT_EQ(errorOf([&] { plugin->dbSync(QStringLiteral("nao-existe")); }),
              QStringLiteral("There is no database connection named 'nao-existe'"));
    // Nothing adopted and no data directory configured: the library cannot connect by itself.
    EXPECT_TRUE(errorOf([&] { plugin->openScreen(true); }).contains(QStringLiteral("não está configurado")));

    writeRows(host, {{QStringLiteral("*BDE*LANGUAGE"), QStringLiteral("3")}});
    plugin->dbSync(host.name());
    QSqlQuery rename(host.db());
    ASSERT_TRUE(rename.exec(QStringLiteral("ALTER TABLE VORTA.VORTA_SESSION RENAME TO VORTA_SESSION_X")));
    EXPECT_TRUE(errorOf([&] { plugin->dbSync(host.name()); }).contains(QStringLiteral("no such table")));
    ASSERT_TRUE(rename.exec(QStringLiteral("ALTER TABLE VORTA.VORTA_SESSION_X RENAME TO VORTA_SESSION")));
    // Still the adopted connection and the English parameter list of the first hand-over.
    EXPECT_EQ(openModal(*plugin).formTitle, English);
}

TEST_F(Library, AHandOverWithALineBreakInAParameterIsRefusedWhole)
{
    data::Database check(QStringLiteral("Check_Base"));
    check.adopt(host.name());
    load();
    writeRows(host, {{QStringLiteral("*BDE*LANGUAGE"), QStringLiteral("3")}});
    plugin->dbSync(host.name());
    writeRows(host, {{QStringLiteral("*BDE*SERVER NAME"), QStringLiteral("/x\r\nLANGUAGE=2")}});
    EXPECT_TRUE(errorOf([&] { plugin->dbSync(host.name()); }).contains(QStringLiteral("quebra de linha")));
    EXPECT_EQ(scalar({QStringLiteral("select count(*) from vorta.vorta_session where name like '*BDE*%'")}, QStringLiteral("Check_Base")),
              QStringLiteral("0"));
    // Nothing of it was taken: still the English hand-over before it.
    EXPECT_EQ(openModal(*plugin).formTitle, English);
}

TEST_F(Library, AScreenThatFailsToStartLeavesNoFormBehind)
{
    load();
    const auto before = QApplication::topLevelWidgets().size();
    // Nothing handed over and no data directory configured: reading the server's clock fails.
    for (const bool modal : {true, false, true, false}) {
        EXPECT_TRUE(errorOf([&] { plugin->openScreen(modal); }).contains(QStringLiteral("não está configurado")));
        EXPECT_EQ(screenWindow(), nullptr);
    }
    EXPECT_EQ(QApplication::topLevelWidgets().size(), before);
    // A later hand-over opens the screen as usual.
    plugin->dbSync(host.name());
    EXPECT_EQ(openModal(*plugin).formTitle, Portuguese);
}

TEST_F(Library, TheModalScreenOpensOnlyWithinThreeHoursOfTheServerClock)
{
    load();
    const struct
    {
        int offset;
        bool warning;
    } cases[] = {{10800, false}, {-10800, false}, {10801, true}, {-10801, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        bool done = false;
        for (int attempt = 0; attempt < 5 && !done; ++attempt) {
            while (QTime::currentTime().msec() > 300)
                QThread::msleep(5);
            const QDateTime now = QDateTime::currentDateTime();
            const QDateTime second(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()));
            qputenv("VORTA_FIXED_DATE", second.addSecs(c.offset).toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")).toUtf8());
            Connection clock;
            qunsetenv("VORTA_FIXED_DATE");
            plugin->dbSync(clock.name());
            const Opened seen = openModal(*plugin);
            const QDateTime after = QDateTime::currentDateTime();
            if (QDateTime(after.date(), QTime(after.time().hour(), after.time().minute(), after.time().second())) != second)
                continue; // the local clock moved on meanwhile: try again
            done = true;
            if (c.warning) {
                EXPECT_EQ(seen.message.text, QStringLiteral("Data/hora do servidor é muito diferente do computador local."));
                EXPECT_TRUE(seen.formTitle.isEmpty());
            } else {
                EXPECT_EQ(seen.formTitle, Portuguese);
            }
            EXPECT_EQ(screenWindow(), nullptr);
        }
        EXPECT_TRUE(done);
    }
}

TEST_F(Library, TheModelessScreenSkipsTheClockCheckAndGoesWithTheLibrary)
{
    qputenv("VORTA_FIXED_DATE", "01/01/2000 00:00:00");
    Connection farAway;
    qunsetenv("VORTA_FIXED_DATE");
    load();
    plugin->dbSync(farAway.name());
    plugin->openScreen(false);
    QWidget* screen = screenWindow();
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(screen->windowTitle(), Portuguese);
    // A new hand-over in English retranslates the window already open.
    writeRows(farAway, {{QStringLiteral("*BDE*LANGUAGE"), QStringLiteral("3")}});
    plugin->dbSync(farAway.name());
    QCoreApplication::processEvents();
    EXPECT_EQ(screen->windowTitle(), English);
    plugin->exit(); // LibExit leaves it open; unloading the library takes it away
    plugin.reset();
}

TEST_F(Library, EachModalCallCreatesAndDestroysItsOwnForm)
{
    load();
    plugin->dbSync(host.name());
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(openModal(*plugin).formTitle, Portuguese);
        EXPECT_EQ(screenWindow(), nullptr);
    }
}

TEST_F(Library, AnEmbeddedHostConnectionStaysServedThroughLoadsAndUnloads)
{
    for (int round = 0; round < 3; ++round) {
        load();
        plugin->dbSync(host.name());
        EXPECT_EQ(openModal(*plugin).formTitle, Portuguese) << round;
        plugin->exit();
        plugin.reset();
        ASSERT_TRUE(host.db().isOpen());
        // The host's own server still serves its connection.
        data::Database db(QStringLiteral("After_Base"));
        db.adopt(host.name());
        EXPECT_EQ(scalar({QStringLiteral("select upper('ação') from dual")}, QStringLiteral("After_Base")), QStringLiteral("AÇÃO"));
        EXPECT_EQ(scalar({QStringLiteral("select count(*) from dual where 'a' like 'A'")}, QStringLiteral("After_Base")), QStringLiteral("0"));
        exec({QStringLiteral("insert into vorta.clausula_in (chave, numero) values (1, 5)")}, QStringLiteral("After_Base"));
        exec({QStringLiteral("delete vorta.clausula_in")}, QStringLiteral("After_Base"));
    }
}

// What a plain connection shows of itself: settings, schemas, temporary objects, functions.
QStringList connectionState(const QSqlDatabase& db)
{
    QStringList state;
    QSqlQuery q(db);
    const QString probes[] = {
        QStringLiteral("select 'like ignores case', 'a' like 'A'"),
        QStringLiteral("select 'foreign keys', foreign_keys from pragma_foreign_keys"),
        QStringLiteral("select 'busy timeout', timeout from pragma_busy_timeout"),
        QStringLiteral("select 'schema', name from pragma_database_list order by seq"),
        QStringLiteral("select 'temporary', type || ' ' || name from sqlite_temp_master order by name"),
        QStringLiteral("select 'double quotes', \"dqs\""),
        QStringLiteral("select 'server', VORTA__SYSDATE()"),
    };
    for (const QString& sql : probes) {
        if (!q.exec(sql)) {
            state << sql.section(u'\'', 1, 1) + QStringLiteral(": fails");
            continue;
        }
        while (q.next())
            state << q.value(0).toString() + QStringLiteral(": ") + q.value(1).toString();
    }
    return state;
}

TEST_F(Library, APlainHostConnectionIsAsBeforeAfterEachUnload)
{
    // A plain SQLite connection of the host, on a catalog with the schema files beside it: the library
    // installs the server on it, and takes all of it off again before it is unloaded.
    {
        QSqlDatabase plain = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("plain"));
        plain.setDatabaseName(QDir(TestDataDir::path()).filePath(QStringLiteral("catalog.db")));
        ASSERT_TRUE(plain.open());
        QSqlQuery own(plain);
        ASSERT_TRUE(own.exec(QStringLiteral("create temp table host_own (x)")));
        const QStringList before = connectionState(plain);
        ASSERT_TRUE(before.contains(QStringLiteral("like ignores case: 1"))) << before.join(u'\n').toStdString();
        for (int round = 0; round < 3; ++round) {
            load();
            plugin->dbSync(QStringLiteral("plain"));
            EXPECT_EQ(openModal(*plugin).formTitle, Portuguese) << round;
            plugin->exit();
            plugin.reset();
            EXPECT_EQ(connectionState(plain), before) << round;
        }
        ASSERT_TRUE(own.exec(QStringLiteral("insert into host_own values (1)"))) << own.lastError().text().toStdString();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("plain"));
}

// The objects of every attached schema but the catalog, as "schema: type name".
QStringList schemaObjects(const QSqlDatabase& db)
{
    QStringList objects;
    QSqlQuery schemas(db);
    EXPECT_TRUE(schemas.exec(QStringLiteral("select name from pragma_database_list where name <> 'main' order by seq")));
    while (schemas.next()) {
        const QString schema = schemas.value(0).toString();
        QSqlQuery q(db);
        // The schema's name comes from the engine's own list, never from outside.
        EXPECT_TRUE(q.exec(QStringLiteral("select type || ' ' || name from \"%1\".sqlite_master order by type, name").arg(schema)));
        while (q.next())
            objects << schema + QStringLiteral(": ") + q.value(0).toString();
    }
    return objects;
}

TEST_F(Library, AHostsOwnSessionSchemaKeepsOnlyTheHostsObjectsAfterEachUnload)
{
    // A plain connection hands over parameters through a session schema of its own: the server adds its
    // objects to it and takes exactly those off again, leaving the host's own.
    {
        QSqlDatabase plain = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("plain"));
        plain.setDatabaseName(QDir(TestDataDir::path()).filePath(QStringLiteral("catalog.db")));
        ASSERT_TRUE(plain.open());
        QSqlQuery own(plain);
        ASSERT_TRUE(own.exec(QStringLiteral("attach ':memory:' as VORTA")));
        ASSERT_TRUE(own.exec(QStringLiteral("create table VORTA.VORTA_SESSION (NAME, N_VALUE, C_VALUE)")));
        ASSERT_TRUE(own.exec(QStringLiteral("create table VORTA.HOST_OWN (X)")));
        ASSERT_TRUE(own.exec(QStringLiteral("create temp table host_own (x)")));
        const QStringList before = connectionState(plain) + schemaObjects(plain);
        for (int round = 0; round < 2; ++round) {
            // The library takes the hand-over rows it has read.
            ASSERT_TRUE(own.exec(QStringLiteral("insert into VORTA.VORTA_SESSION values ('*BDE*LANGUAGE', 1, '3')")));
            load();
            plugin->dbSync(QStringLiteral("plain"));
            EXPECT_EQ(openModal(*plugin).formTitle, English) << round;
            plugin->exit();
            plugin.reset();
            EXPECT_EQ(connectionState(plain) + schemaObjects(plain), before) << round;
        }
        EXPECT_TRUE(own.exec(QStringLiteral("insert into vorta.host_own values (1)"))) << own.lastError().text().toStdString();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("plain"));
}

// What a connection holds besides the product's data: the tables of a data schema that stays attached
// are the product's own, anything else there (a trigger, a view) would be the server's.
QStringList withoutProductData(QStringList objects)
{
    static const QRegularExpression data(QStringLiteral("^VORTA_(FIS|VEN|MAT|PEC|PCP): table "));
    objects.removeIf([](const QString& o) { return data.match(o).hasMatch(); });
    return objects;
}

TEST_F(Library, AnUnloadWhileTheHostHoldsATransactionLeavesNothingThatNeedsTheServer)
{
    // Inside the host's transaction a schema the screen read or the server wrote to cannot be detached;
    // what stays attached holds nothing of the server, and the next load and unload still work.
    {
        QSqlDatabase plain = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("plain"));
        plain.setDatabaseName(QDir(TestDataDir::path()).filePath(QStringLiteral("catalog.db")));
        ASSERT_TRUE(plain.open());
        QSqlQuery own(plain);
        ASSERT_TRUE(own.exec(QStringLiteral("create temp table host_own (x)")));
        const QStringList before = connectionState(plain);
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(own.exec(QStringLiteral("begin")));
            load();
            plugin->dbSync(QStringLiteral("plain"));
            EXPECT_EQ(openModal(*plugin).formTitle, Portuguese) << round;
            plugin->exit();
            plugin.reset();
            ASSERT_TRUE(own.exec(QStringLiteral("commit"))) << own.lastError().text().toStdString();
            EXPECT_EQ(withoutProductData(schemaObjects(plain)), QStringList{QStringLiteral("temp: table host_own")}) << round;
            EXPECT_TRUE(connectionState(plain).contains(QStringLiteral("server: fails"))) << round;
        }
        load();
        plugin->dbSync(QStringLiteral("plain"));
        EXPECT_EQ(openModal(*plugin).formTitle, Portuguese);
        plugin->exit();
        plugin.reset();
        QStringList after = connectionState(plain);
        // Schemas a transaction kept attached (the empty session schema, the data schemas the screen read)
        // count as the host's own from then on.
        static const QRegularExpression kept(QStringLiteral("^schema: VORTA(_(FIS|VEN|MAT|PEC|PCP))?$"));
        after.removeIf([](const QString& e) { return kept.match(e).hasMatch(); });
        EXPECT_EQ(after, before);
        EXPECT_EQ(withoutProductData(schemaObjects(plain)), QStringList{QStringLiteral("temp: table host_own")});
    }
    QSqlDatabase::removeDatabase(QStringLiteral("plain"));
}

TEST_F(Library, WithoutDBSyncTheLibraryConnectsByItself)
{
    Settings::store({{QLatin1String(Settings::DataDir), TestDataDir::path()},
                     {QLatin1String(Settings::Password), TestPassword},
                     {QLatin1String(Settings::RolePassword), TestRolePassword}});
    load();
    EXPECT_EQ(openModal(*plugin).formTitle, Portuguese);
    plugin->exit();
    plugin.reset();
    QFile::remove(Settings::filePath());
}

} // namespace

namespace {

// A host logged in to the central server hands its connection over: the library prepares the session on
// it, reads the hand-over rows the host wrote in that session, and the screen opens.
TEST(LibraryOnTheCentralServer, TheScreenOpensOnAHostsConnectionToTheCentralServer)
{
    Connection host(demoPlant(Engine::Central));
    auto plugin = std::make_unique<host::Plugin>(pluginPath());
    writeRows(host, {{QStringLiteral("*BDE*LANGUAGE"), QStringLiteral("3")}});
    plugin->dbSync(host.name());
    EXPECT_EQ(openModal(*plugin).formTitle, English);
    // The rows were read in the host's own session, and taken away.
    data::Database check(QStringLiteral("Check_Base"));
    check.adopt(host.name());
    EXPECT_EQ(scalar({QStringLiteral("select count(*) from vorta.vorta_session where name like '*BDE*%'")}, QStringLiteral("Check_Base")),
              QStringLiteral("0"));
    plugin->exit();
    EXPECT_EQ(screenWindow(), nullptr);
}

} // namespace
