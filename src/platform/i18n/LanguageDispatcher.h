#pragma once

#include <QObject>
#include <QStringList>

#include <memory>

class QTranslator;

namespace vorta::i18n {

// Switches the library's windows between its languages: 1 Portuguese (the source texts), 2 Spanish,
// 3 English. Installing a language retranslates every open window (each handles LanguageChange) and
// every window created later. A number outside 1 to 3 is kept but translates nothing.
class LanguageDispatcher : public QObject
{
    Q_OBJECT
public:
    explicit LanguageDispatcher(QObject* parent = nullptr);
    ~LanguageDispatcher() override;

    static QStringList languageNames(); // "Portuguese", "Spanish", "English"
    int activeLanguage() const { return active_; }
    void setActiveLanguage(int language);

private:
    void removeTranslators();

    int active_ = 1;
    std::unique_ptr<QTranslator> library_;
};

} // namespace vorta::i18n
