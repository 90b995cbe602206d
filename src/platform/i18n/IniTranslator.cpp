/*
 * Parses INI-style text into one table of translations per section and answers Qt's lookups from
 * the table selected last. Loading has to come before selecting, because selecting copies the
 * table and a later load does not reach that copy. A second load adds to the first, a repeated key
 * taking the newer translation.
 */
#include "IniTranslator.h"

#include "platform/base/Exception.h"

#include <QFile>
#include <algorithm>
#include <QTextStream>

namespace vorta::i18n {

void IniTranslator::loadFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw Exception(QStringLiteral("Não foi possível ler o arquivo de tradução %1: %2").arg(path, file.errorString()));
    QTextStream in(&file);
    QString section;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            section = line.mid(1, line.size() - 2).trimmed();
            if (!languages_.contains(section))
                languages_ << section;
            continue;
        }
        // The first "=" ends the key, so a translation may hold more of them. Spaces beside it are
        // kept as part of the key or the translation.
        const qsizetype eq = line.indexOf(u'=');
        if (section.isEmpty() || eq <= 0)
            continue;
        QString value = line.mid(eq + 1);
        value.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
        entries_[section].insert(line.left(eq), value);
    }
}

void IniTranslator::selectLanguage(int index)
{
    current_.clear();
    selected_.clear();
    if (languages_.isEmpty())
        return;
    selected_ = languages_.at(std::clamp<qsizetype>(index, 0, languages_.size() - 1));
    current_ = entries_.value(selected_);
}

QString IniTranslator::translate(const char* context, const char* sourceText, const char*, int) const
{
    if (current_.isEmpty() || !sourceText)
        return {};
    const QString source = QString::fromUtf8(sourceText);
    // An entry for this context wins over the bare source text. A miss in both returns a null
    // string, on which Qt goes on to its other translators.
    const auto withContext = current_.find(QString::fromUtf8(context) + u'|' + source);
    if (withContext != current_.end())
        return withContext.value();
    return current_.value(source);
}

} // namespace vorta::i18n
