#include "LanguageDispatcher.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace vorta::i18n {

LanguageDispatcher::LanguageDispatcher(QObject* parent)
    : QObject(parent)
{}

LanguageDispatcher::~LanguageDispatcher()
{
    removeTranslators();
}

QStringList LanguageDispatcher::languageNames()
{
    return {QStringLiteral("Portuguese"), QStringLiteral("Spanish"), QStringLiteral("English")};
}

void LanguageDispatcher::removeTranslators()
{
    if (library_)
        QCoreApplication::removeTranslator(library_.get());
    if (qt_)
        QCoreApplication::removeTranslator(qt_.get());
    library_.reset();
    qt_.reset();
}

void LanguageDispatcher::setActiveLanguage(int language)
{
    active_ = language;
    removeTranslators();
    static const char* const suffixes[] = {"pt_BR", "es", "en"};
    if (language < 1 || language > 3)
        return;
    const QString suffix = QString::fromLatin1(suffixes[language - 1]);
    // Qt's own texts (buttons of message boxes and dialogs) follow the language too.
    auto qt = std::make_unique<QTranslator>();
    if (qt->load(QStringLiteral("qtbase_") + suffix, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        qt_ = std::move(qt);
        QCoreApplication::installTranslator(qt_.get());
    }
    if (language == 1)
        return; // the library's source texts are Portuguese
    auto library = std::make_unique<QTranslator>();
    if (library->load(QStringLiteral(":/i18n/est27_") + suffix)) {
        library_ = std::move(library);
        QCoreApplication::installTranslator(library_.get());
    }
}

} // namespace vorta::i18n
