// Reports without a display, for scheduled runs: the EST27 screen filled from the command line and its
// report printed into a PDF file or written as a workbook.

#include "HeadlessReport.h"

#include <QApplication>

#include <cstring>

int main(int argc, char** argv)
{
    // Qt's offscreen platform unless one is given.
    bool platformGiven = qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            platformGiven = true;
    }
    if (!platformGiven)
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Vorta"));
    QTextStream out(stdout);
    QTextStream err(stderr);
    const int rc = vorta::host::runHeadlessReport(app.arguments().mid(1), out, err);
    out.flush();
    err.flush();
    return rc;
}
