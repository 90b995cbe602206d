#pragma once

#include <QString>

namespace vorta::report {

// Formats a number with a pattern of the report designer's kind: sections "positive;negative", digits
// '0' (always) and '#' (when needed), ',' for thousands grouping, '.' for the decimal point, other
// characters literal. The separators are the regional ones (QLocale()); the number is rounded half away from
// zero as written (DecimalText.h).
QString formatNumber(double value, const QString& pattern);

} // namespace vorta::report
