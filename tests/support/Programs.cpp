/*
 * Runs external programs to completion and hands back their exit code and output as text; the
 * helpers for tools and PDFs are short forms built around that one call.
 */
#include "Programs.h"

#include <QProcess>
#include <QProcessEnvironment>

namespace vorta::test {

ProgramResult runProgram(const QString& program, const QStringList& args, const QMap<QString, QString>& env,
                         const QByteArray& input, const QStringList& removed)
{
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    // Removals come first, so a name found in both lists ends up set.
    for (const QString& name : removed)
        e.remove(name);
    for (auto it = env.begin(); it != env.end(); ++it)
        e.insert(it.key(), it.value());
    p.setProcessEnvironment(e);
    p.start(program, args);
    p.write(input);
    // Gives the program its end of input; one that reads to the end would otherwise wait until the
    // timeout.
    p.closeWriteChannel();
    ProgramResult r;
    r.finished = p.waitForFinished(120000);
    r.code = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

QString toolPath(const QString& name)
{
    return qEnvironmentVariable("VORTA_TEST_BIN") + u'/' + name;
}

QString programOutput(const QString& program, const QStringList& args)
{
    return runProgram(program, args).out;
}

QString pdfText(const QString& pdf)
{
    return programOutput(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
}

} // namespace vorta::test
