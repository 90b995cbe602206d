#include "Fonts.h"

#include "platform/app/MessageBox.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHash>
#include <QTimer>

namespace vorta::report {
namespace {

// Families with the same widths as the common office fonts reports are designed in.
QStringList standInsFor(const QString& family)
{
    static const QHash<QString, QStringList> table{
        {QStringLiteral("arial"), {QStringLiteral("Liberation Sans"), QStringLiteral("Arimo")}},
        {QStringLiteral("helvetica"), {QStringLiteral("Liberation Sans"), QStringLiteral("Arimo")}},
        {QStringLiteral("times new roman"), {QStringLiteral("Liberation Serif"), QStringLiteral("Tinos")}},
        {QStringLiteral("courier new"), {QStringLiteral("Liberation Mono"), QStringLiteral("Cousine")}},
    };
    return table.value(family.toLower());
}

QString anySansFamily()
{
    for (const char* name : {"DejaVu Sans", "Noto Sans", "FreeSans", "Nimbus Sans", "Cantarell"}) {
        const QString family = QString::fromLatin1(name);
        if (QFontDatabase::hasFamily(family))
            return family;
    }
    const QString general = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    // The desktop's general font counts only when it is installed and proportional, as a
    // fixed-pitch one would change text widths far more.
    if (QFontDatabase::hasFamily(general) && !QFontDatabase::isFixedPitch(general))
        return general;
    const QStringList families = QFontDatabase::families(QFontDatabase::Latin);
    for (const QString& family : families)
        if (!QFontDatabase::isFixedPitch(family))
            return family;
    // Reached when each Latin family is fixed-pitch, or when there is none: the first is taken, or
    // an empty name returned.
    return families.value(0);
}

void tellMissing(const QString& wanted, const QString& used)
{
    const QStringList standIns = standInsFor(wanted);
    QString text;
    if (used.isEmpty()) {
        text = QStringLiteral("Nenhuma fonte está instalada: os textos dos relatórios não serão impressos. "
                              "Instale as fontes do sistema (pacote fonts-liberation2).");
    } else {
        text = QStringLiteral("A fonte \"%1\" dos relatórios não está instalada").arg(wanted);
        if (!standIns.isEmpty())
            text += QStringLiteral(", nem a que a substitui (\"%1\")").arg(standIns.first());
        text += QStringLiteral(". Os textos serão impressos em \"%1\", que tem outras larguras. ").arg(used);
        text += standIns.isEmpty() ? QStringLiteral("Instale a fonte \"%1\".").arg(wanted)
                                   : QStringLiteral("Instale o pacote fonts-liberation2.");
    }
    // The cast gives null without a widget application, where no box can be shown. The lambda
    // below holds its own copy of the text because it runs after this function has returned.
    if (auto* application = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        // Fonts are looked up while measuring and painting: the box waits for the event loop.
        QTimer::singleShot(0, application, [text] { app::showMessage(app::MessageType::Warning, text); });
    } else {
        qWarning("%s", qPrintable(text));
    }
}

} // namespace

QString printedFamily(const QString& wanted)
{
    static QHash<QString, QString> resolved;
    const auto known = resolved.constFind(wanted);
    if (known != resolved.constEnd())
        return known.value();
    QString used;
    if (QFontDatabase::hasFamily(wanted))
        used = wanted;
    for (const QString& standIn : standInsFor(wanted))
        if (used.isEmpty() && QFontDatabase::hasFamily(standIn))
            used = standIn;
    if (used.isEmpty()) {
        used = anySansFamily();
        tellMissing(wanted, used);
    }
    // Fallbacks and empty results are stored too, which is what keeps the warning from coming back
    // with each text measured.
    resolved.insert(wanted, used);
    return used;
}

} // namespace vorta::report
