/*
 * Runs the database console on the standard streams under the C locale, and returns its result as
 * the exit code.
 */
#include "DbConsole.h"

#include <QCoreApplication>
#include <QLocale>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QLocale::setDefault(QLocale::c());
    QTextStream in(stdin);
    QTextStream out(stdout);
    QTextStream err(stderr);
    const int rc = vorta::runDbConsole(app.arguments().mid(1), in, out, err);
    out.flush();
    err.flush();
    return rc;
}
