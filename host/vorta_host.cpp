// The host program: opens the embedded database, hands it to the EST27 plug-in and opens the screen.

#include "HostSession.h"
#include "LauncherWindow.h"
#include "Plugin.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QMessageBox>
#include <QTimer>

#include <memory>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Vorta"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Opens the EST27 stock balance screen on the embedded database."));
    parser.addHelpOption();
    const QCommandLineOption db(QStringLiteral("db"), QStringLiteral("Data directory of the embedded database."), QStringLiteral("DIR"));
    const QCommandLineOption language(QStringLiteral("language"), QStringLiteral("1 Portuguese, 2 Spanish, 3 English."),
                                      QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption company(QStringLiteral("company"), QStringLiteral("Default company."), QStringLiteral("N"),
                                     QStringLiteral("1"));
    const QCommandLineOption modeless(QStringLiteral("modeless"), QStringLiteral("Open the screen without blocking the host."));
    const QCommandLineOption plugin(QStringLiteral("plugin"), QStringLiteral("Path of the plug-in."), QStringLiteral("FILE"));
    parser.addOptions({db, language, company, modeless, plugin});
    parser.process(app);

    try {
        vorta::host::HostOptions options;
        options.dataDir = parser.value(db);
        options.language = parser.value(language).toInt();
        options.company = parser.value(company).toInt();
        vorta::host::HostSession session(options);
        int rc = 0;
        {
            vorta::host::Plugin est27(parser.isSet(plugin) ? parser.value(plugin) : vorta::host::Plugin::defaultPath());
            vorta::host::LauncherWindow launcher(session, est27);
            launcher.synchronise(options.language);
            launcher.show();
            const bool modal = !parser.isSet(modeless);
            QTimer::singleShot(0, &launcher, [&] { launcher.openScreen(modal); });
            rc = app.exec();
            est27.exit();
        }
        return rc;
    } catch (const std::exception& e) {
        QMessageBox::critical(nullptr, QStringLiteral("Vorta"), QString::fromUtf8(e.what()));
        return 1;
    }
}
