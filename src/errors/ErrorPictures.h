#pragma once

#include <QPixmap>

namespace vorta::errors {

// The error dialog's pictures, drawn here rather than shipped as bitmaps, for the given device pixel
// ratio. The background: a blue band down the left side with the product line's name in white, a white
// field to its right, the whole framed by a thin blue line.
QPixmap errorBackground(const QSize& size, qreal devicePixelRatio = 1);
// The warning sign: a navy-blue disc with a white exclamation mark, on a transparent ground.
QPixmap warningSign(const QSize& size, qreal devicePixelRatio = 1);

} // namespace vorta::errors
