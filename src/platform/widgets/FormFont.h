#pragma once

#include <QFont>

namespace vorta::widgets {

// The windows' font, "MS Sans Serif" at the given size. Where that family is not installed, the
// family with its metrics (Liberation Sans, then Arimo) stands in before any other sans font, so that
// captions laid out for it keep their widths.
QFont formFont(int pointSize = 8, bool bold = false);

} // namespace vorta::widgets
