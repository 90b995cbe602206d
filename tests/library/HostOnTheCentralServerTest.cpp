// The host program on the central server, as vorta-host --server runs it: the server's address from the
// settings or from the command line, the login, and the screen opened from the launcher's buttons.

#include "HostSession.h"
#include "LauncherWindow.h"
#include "PgCluster.h"
#include "Plugin.h"
#include "platform/base/Exception.h"
#include "platform/base/Settings.h"
#include "postgres/PostgresServer.h"
#include "support/ModalAnswer.h"
#include "support/TestDatabase.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlDatabase>
#include <QTest>

#include <gtest/gtest.h>

using namespace vorta;
using namespace vorta::test;

namespace {

// VORTA_TEST_BIN has to name the directory that holds the library; when it is unset the path
// becomes /libest27.so in the root directory.
QString pluginPath()
{
    return qEnvironmentVariable("VORTA_TEST_BIN") + QStringLiteral("/libest27.so");
}

// The settings file for the test's scope.
class StoredSettings
{
public:
    // Lives as long as the settings are needed: the constructor writes the file and the destructor
    // deletes it, so the next test doesn't inherit this address or password.
    explicit StoredSettings(const QMap<QString, QString>& values) { Settings::store(values); }
    ~StoredSettings() { QFile::remove(Settings::filePath()); }
    StoredSettings(const StoredSettings&) = delete;
    StoredSettings& operator=(const StoredSettings&) = delete;
};

// The password is a parameter, unlike the user and the role password, so that a test can store one
// the server refuses.
QMap<QString, QString> serverSettings(const data::ServerAddress& address, const QString& password)
{
    return {{QLatin1String(Settings::Driver), QStringLiteral("QPSQL")},
            {QLatin1String(Settings::Host), address.host},
            {QLatin1String(Settings::Port), QString::number(address.port)},
            {QLatin1String(Settings::Name), address.databaseName},
            {QLatin1String(Settings::User), TestUser},
            {QLatin1String(Settings::Password), password},
            {QLatin1String(Settings::RolePassword), TestRolePassword}};
}

// Clicks one of the launcher's buttons and gives the caption of the modal screen that came up.
QString openFrom(host::LauncherWindow& launcher, const char* button)
{
    QString caption;
    // The answer has to be in place before the click, because the modal screen holds up mouseClick
    // until this callback closes it. By the time the click returns, caption is filled.
    ModalAnswer answer([&](QWidget* w) {
        // A window other than the expected screen, such as a message box, yields its object name
        // instead, so the caller's comparison with a caption fails.
        caption = w->objectName() == QLatin1String("F_RFechamentoEstoqueV2") ? w->windowTitle() : w->objectName();
        w->close();
    });
    auto* b = launcher.findChild<QPushButton*>(QLatin1String(button));
    if (!b)
        return QStringLiteral("no button %1").arg(QLatin1String(button));
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_TRUE(answer.answered());
    return caption;
}

TEST(HostOnTheCentralServer, TheLauncherOpensTheScreenOnTheServerItsSettingsName)
{
    const Plant& plant = demoPlant(Engine::Central);
    StoredSettings settings(serverSettings(plant.address, TestPassword));
    host::HostOptions options;
    // No host, port or database is set here, so the address can only come from the stored
    // settings.
    options.server = true;
    {
        // The nesting sets the teardown order: the launcher goes first, then the plug-in is told
        // to exit and is released, and the session they both use closes last.
        host::HostSession session(options);
        EXPECT_EQ(session.options().dataDir, plant.address.databaseName);
        host::Plugin plugin(pluginPath());
        {
            host::LauncherWindow launcher(session, plugin);
            launcher.synchronise(1);
            launcher.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&launcher));
            EXPECT_EQ(openFrom(launcher, "openModal"), QStringLiteral("EST27 - Saldo Estoque"));
            // The language chosen in the launcher reaches the screen through the session's hand-over rows.
            launcher.findChild<QComboBox*>(QStringLiteral("language"))->setCurrentIndex(2);
            EXPECT_EQ(openFrom(launcher, "openModal"), QStringLiteral("EST27 - Stock Balance"));
        }
        plugin.exit();
    }
    // Checked outside the block because the connection name is released only once the session is
    // destroyed.
    EXPECT_FALSE(QSqlDatabase::contains(host::HostSession::ConnectionName));
}

// A host with a connection of its own, nothing of ours in between, hands its parameters over with plain SQL.
TEST(HostOnTheCentralServer, AHostsOwnConnectionHandsItsParametersOver)
{
    const Plant& plant = demoPlant(Engine::Central);
    const PgConnection host(PgCluster::shared(), plant.address.databaseName, loginRoleName(TestUser), TestPassword);
    QSqlQuery handOver(host.db());
    // The row must be written before dbSync, which reads it on this same connection. The value '3'
    // selects the English caption expected below.
    ASSERT_TRUE(handOver.exec(QStringLiteral("insert into vorta.vorta_session (name, n_value, c_value) values ('*BDE*LANGUAGE', 1, '3')")));
    host::Plugin plugin(pluginPath());
    plugin.dbSync(host.name());
    QString caption;
    {
        ModalAnswer answer([&](QWidget* w) {
            caption = w->windowTitle();
            w->close();
        });
        plugin.openScreen(true);
    }
    plugin.exit();
    EXPECT_EQ(caption, QStringLiteral("EST27 - Stock Balance"));
    // Counts without a name filter, so the table must be completely empty, and it runs on the
    // host's own connection, which must still work after the plug-in's exit.
    QSqlQuery left(host.db());
    ASSERT_TRUE(left.exec(QStringLiteral("select count(*) from vorta.vorta_session")) && left.next());
    EXPECT_EQ(left.value(0).toInt(), 0);
}

TEST(HostOnTheCentralServer, TheCommandLinesAddressWinsAndARefusedLoginIsSaidPlainly)
{
    const Plant& plant = demoPlant(Engine::Central);
    // Only host and database are changed, so a session that preferred the settings would fail to
    // connect or report outra_base.
    data::ServerAddress elsewhere = plant.address;
    elsewhere.host = QStringLiteral("/nonexistent");
    elsewhere.databaseName = QStringLiteral("outra_base");
    host::HostOptions options;
    options.server = true;
    options.host = plant.address.host;
    options.port = plant.address.port;
    options.database = plant.address.databaseName;
    {
        // The options carry no password, so the login still depends on the stored one even though
        // the address is overridden.
        StoredSettings settings(serverSettings(elsewhere, TestPassword));
        host::HostSession session(options);
        EXPECT_EQ(session.options().dataDir, plant.address.databaseName);
    }
    {
        StoredSettings settings(serverSettings(plant.address, QStringLiteral("senha-errada")));
        QString message;
        try {
            // A constructor that throws never gets its destructor run, so it has to remove the
            // registered connection itself; the check on ConnectionName below covers that. If
            // nothing is thrown, message stays empty and the comparison fails.
            host::HostSession session(options);
        } catch (const Exception& e) {
            message = e.message();
        }
        EXPECT_EQ(message, QStringLiteral("ORA-01017: invalid username/password; logon denied"));
        EXPECT_FALSE(QSqlDatabase::contains(host::HostSession::ConnectionName));
    }
}

} // namespace
