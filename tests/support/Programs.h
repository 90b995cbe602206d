#pragma once

// Running programs from tests: our own command-line tools, and the PDF tools that read back what a
// report printed.

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

namespace vorta::test {

struct ProgramResult
{
    int code = -1;
    QString out;
    QString err;
    bool finished = false; // within the wait
};

// Runs a program with these variables added to (or, with an empty value under `removed`, taken from) the
// test's environment and `input` on its standard input; waits up to two minutes.
ProgramResult runProgram(const QString& program, const QStringList& args, const QMap<QString, QString>& env = {},
                         const QByteArray& input = {}, const QStringList& removed = {});

// One of our tools from the build's bin folder (VORTA_TEST_BIN).
QString toolPath(const QString& name);

// What a program writes to its standard output.
QString programOutput(const QString& program, const QStringList& args);

// A PDF's text as `pdftotext -layout` lays it out, pages separated by form feeds.
QString pdfText(const QString& pdf);

} // namespace vorta::test
