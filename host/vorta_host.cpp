// The host program: opens the embedded database or logs in to the central server, hands the connection to
// the EST27 plug-in and opens the screen.

#include "HostSession.h"
#include "LauncherWindow.h"
#include "Plugin.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QMessageBox>
#include <QTimer>

#include <memory>
#include <stdexcept>

// Whatever is thrown as a std::exception while the options are checked, the session is opened or
// the screen is set up ends in one message box and exit code 1. Otherwise the event loop's result
// is the exit code.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Vorta"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Opens the EST27 stock balance screen on the embedded database, or with --server on the central PostgreSQL "
        "server at the settings' address (database/host, database/port, database/name; VORTA_DB_HOST, VORTA_DB_PORT, "
        "VORTA_DB_NAME), the options below taking their place. The login is the settings' (database/user, "
        "database/password; VORTA_USER, VORTA_PASSWORD)."));
    parser.addHelpOption();
    const QCommandLineOption db(QStringLiteral("db"), QStringLiteral("Data directory of the embedded database."), QStringLiteral("DIR"));
    const QCommandLineOption language(QStringLiteral("language"), QStringLiteral("1 Portuguese, 2 Spanish, 3 English."),
                                      QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption company(QStringLiteral("company"), QStringLiteral("Default company."), QStringLiteral("N"),
                                     QStringLiteral("1"));
    const QCommandLineOption modeless(QStringLiteral("modeless"), QStringLiteral("Open the screen without blocking the host."));
    const QCommandLineOption plugin(QStringLiteral("plugin"), QStringLiteral("Path of the plug-in."), QStringLiteral("FILE"));
    const QCommandLineOption server(QStringLiteral("server"), QStringLiteral("Log in to the central PostgreSQL server instead."));
    const QCommandLineOption host(QStringLiteral("host"), QStringLiteral("With --server: host name, or the folder of its Unix socket."),
                                  QStringLiteral("H"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("With --server: port."), QStringLiteral("P"));
    const QCommandLineOption database(QStringLiteral("database"), QStringLiteral("With --server: database name."), QStringLiteral("NAME"));
    parser.addOptions({db, language, company, modeless, plugin, server, host, port, database});
    // Ends the program itself on --help or an unknown option, so nothing below runs in those
    // cases.
    parser.process(app);

    try {
        vorta::host::HostOptions options;
        options.dataDir = parser.value(db);
        options.server = parser.isSet(server);
        // The address options are refused without --server instead of being ignored: `--port 5433`
        // alone ends in this message.
        if (!options.server && (parser.isSet(host) || parser.isSet(port) || parser.isSet(database)))
            throw std::runtime_error("--host, --port and --database go with --server.");
        if (options.server && parser.isSet(db))
            throw std::runtime_error("--db is the embedded server's; --server logs in to the central one.");
        // Only options present on the command line are handed over, under their long name with the
        // dashes ("--port"), so an absent one doesn't overwrite what the options already hold.
        for (const QCommandLineOption* o : {&host, &port, &database}) {
            const QString name = QStringLiteral("--") + o->names().constFirst();
            try {
                if (parser.isSet(*o))
                    options.take(name, parser.value(*o));
            } catch (const vorta::host::ServerOptionError& e) {
                // Turned into a runtime_error so that the handler at the end shows it.
                // toStdString() gives UTF-8, which is how that handler reads what().
                throw std::runtime_error(e.message.toStdString());
            }
        }
        options.language = parser.value(language).toInt();
        options.company = parser.value(company).toInt();
        // Declared outside the inner block, so that the session outlives the window and the
        // plug-in that use it.
        vorta::host::HostSession session(options);
        int rc = 0;
        {
            vorta::host::Plugin est27(parser.isSet(plugin) ? parser.value(plugin) : vorta::host::Plugin::defaultPath());
            vorta::host::LauncherWindow launcher(session, est27);
            launcher.synchronise(options.language);
            launcher.show();
            const bool modal = !parser.isSet(modeless);
            // Fires once exec() is running, so the screen opens from inside the event loop with
            // the launcher already shown. The references captured stay valid because the block is
            // not left before exec() returns.
            QTimer::singleShot(0, &launcher, [&] { launcher.openScreen(modal); });
            rc = app.exec();
            // Called while the launcher and the session still exist. Leaving the block then
            // destroys the launcher before the plug-in it refers to.
            est27.exit();
        }
        return rc;
    } catch (const std::exception& e) {
        QMessageBox::critical(nullptr, QStringLiteral("Vorta"), QString::fromUtf8(e.what()));
        return 1;
    }
}
