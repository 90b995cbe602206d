#include "Opener.h"

#include "platform/base/Exception.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace vorta::office {

bool desktopHasProgramFor(const QString& path)
{
    const QString query = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (query.isEmpty())
        return true; // nothing to ask: the desktop's services say for themselves
    const QString type = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension).name();
    QProcess ask;
    ask.start(query, {QStringLiteral("query"), QStringLiteral("default"), type});
    if (!ask.waitForFinished(5000)) {
        ask.kill();
        ask.waitForFinished(1000);
        return true;
    }
    return ask.exitStatus() == QProcess::NormalExit && ask.exitCode() == 0 && !ask.readAllStandardOutput().trimmed().isEmpty();
}

void openWithDesktop(const QString& path)
{
    // The desktop's opener reports success as soon as it starts, also when no program takes the file.
    if (!desktopHasProgramFor(path))
        throw Exception(QStringLiteral("A área de trabalho não tem programa para abrir o arquivo %1.").arg(path));
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath())))
        throw Exception(QStringLiteral("A área de trabalho não abriu o arquivo %1.").arg(path));
}

void openWithLibreOffice(const QString& path)
{
    QString program;
    for (const QString& name : {QStringLiteral("libreoffice"), QStringLiteral("soffice")}) {
        program = QStandardPaths::findExecutable(name);
        if (!program.isEmpty())
            break;
    }
    if (program.isEmpty())
        throw Exception(QStringLiteral("O LibreOffice não está instalado."));
    // An absolute path never reads as one of the program's options, whatever the file is called.
    if (!QProcess::startDetached(program, {QFileInfo(path).absoluteFilePath()}))
        throw Exception(QStringLiteral("O LibreOffice (%1) não pôde ser iniciado.").arg(program));
}

} // namespace vorta::office
