/*
 * Loads the plug-in library, resolves its three entry points and forwards the host's calls to
 * them. Once exit() has unloaded the library the stored pointers are no longer valid, so dbSync
 * and openScreen must not be called after it.
 */
#include "Plugin.h"

#include "platform/base/Exception.h"

#include <QCoreApplication>
#include <QDir>

namespace vorta::host {

QString Plugin::defaultPath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("libest27.so"));
}

Plugin::Plugin(const QString& path)
    : library_(path)
{
    if (!library_.load())
        throw Exception(QStringLiteral("Não foi possível carregar %1: %2").arg(path, library_.errorString()));
    dbSync_ = reinterpret_cast<decltype(dbSync_)>(library_.resolve("DBSync"));
    open_ = reinterpret_cast<decltype(open_)>(library_.resolve("Ex_F_RFechamentoEstoqueV2"));
    libExit_ = reinterpret_cast<decltype(libExit_)>(library_.resolve("LibExit"));
    if (!dbSync_ || !open_ || !libExit_) {
        library_.unload();
        throw Exception(QStringLiteral("%1 não tem as funções esperadas.").arg(path));
    }
}

Plugin::~Plugin()
{
    // An exception that left the destructor would end the program.
    try {
        exit();
    } catch (...) {
    }
}

void Plugin::dbSync(const QString& connectionName)
{
    const QByteArray name = connectionName.toUtf8();
    dbSync_(0, name.constData(), 0);
}

void Plugin::openScreen(bool modal)
{
    open_(0, modal);
}

void Plugin::exit()
{
    // Allows a second call: the destructor calls exit() again after an explicit one.
    if (!library_.isLoaded())
        return;
    libExit_();
    library_.unload();
}

} // namespace vorta::host
