#include "LanguageDispatcher.h"

#include <QCoreApplication>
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
    library_.reset();
}

void LanguageDispatcher::setActiveLanguage(int language)
{
    active_ = language;
    removeTranslators();
    static const char* const suffixes[] = {"pt_BR", "es", "en"};
    // Portuguese is the source language; the message-box titles and buttons are then the platform's
    // own English ones, which only Spanish translates (its file carries them too).
    if (language < 2 || language > 3)
        return;
    const QString suffix = QString::fromLatin1(suffixes[language - 1]);
    auto library = std::make_unique<QTranslator>();
    if (library->load(QStringLiteral(":/i18n/est27_") + suffix)) {
        library_ = std::move(library);
        QCoreApplication::installTranslator(library_.get());
    }
}

} // namespace vorta::i18n
