#include "Opener.h"

#include "platform/base/Exception.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace vorta::office {

void openWithDesktop(const QString& path)
{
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
