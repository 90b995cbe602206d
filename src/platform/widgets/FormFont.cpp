#include "FormFont.h"

#include <QFontDatabase>
#include <QStringList>

namespace vorta::widgets {
namespace {

const QString Family = QStringLiteral("MS Sans Serif");

void registerStandIns()
{
    static const bool done = [] {
        // The font database may answer for a family through the system's aliases; only a family really
        // installed counts.
        if (!QFontDatabase::families().contains(Family, Qt::CaseInsensitive))
            QFont::insertSubstitutions(Family, {QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"), QStringLiteral("DejaVu Sans")});
        return true;
    }();
    static_cast<void>(done);
}

} // namespace

QFont formFont(int pointSize, bool bold)
{
    registerStandIns();
    QFont f(Family);
    f.setStyleHint(QFont::SansSerif);
    f.setPointSize(pointSize);
    f.setBold(bold);
    return f;
}

} // namespace vorta::widgets
