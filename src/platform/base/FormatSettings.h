#pragma once

#include <QString>

namespace vorta {

// Conversions between dates and text use the short date format ("dd/MM/yyyy" once the library has
// started); decimal and thousands separators come from the regional settings (QLocale()).
struct FormatSettings
{
    QString shortDateFormat = QStringLiteral("dd/MM/yyyy");
    QString longTimeFormat = QStringLiteral("HH:mm:ss");
};

FormatSettings& formatSettings();

} // namespace vorta
