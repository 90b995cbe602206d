#pragma once

#include <QString>

namespace vorta::report {

// The installed family a report font prints in: the family itself when installed, else the family that
// stands in for it with the same metrics (Liberation Sans for Arial), else any sans-serif family, so
// that texts always print. A family with neither is reported to the user once per process, in a
// message box shown from the event loop (a warning on standard error without a widget application).
// Empty only when no font at all is installed.
QString printedFamily(const QString& wanted);

} // namespace vorta::report
