#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QTranslator>

namespace vorta::i18n {

// Translations of Qt's own texts from an INI file beside the host executable. Each section is a
// language, in file order; its lines are "source=translation" or "Context|source=translation".
class IniTranslator : public QTranslator
{
    Q_OBJECT
public:
    // Throws vorta::Exception when the file cannot be read.
    void loadFile(const QString& path);
    QStringList languages() const { return languages_; }
    // Selects a language by index from 0; an index past the last selects the last.
    void selectLanguage(int index);
    QString selectedLanguage() const { return selected_; }

    QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
                      int n = -1) const override;
    bool isEmpty() const override { return current_.isEmpty(); }

private:
    QStringList languages_;
    QHash<QString, QHash<QString, QString>> entries_;
    QHash<QString, QString> current_;
    QString selected_;
};

} // namespace vorta::i18n
