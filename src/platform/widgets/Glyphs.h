#pragma once

#include <QIcon>

namespace vorta::widgets {

// The framework's small button pictures, drawn in code.
enum class Glyph { Exit, Locate, Details, Print, Chart, Search, Ok, Cancel, Preview, Configure, First, Prior, Next, Last };

QIcon glyph(Glyph g);

} // namespace vorta::widgets
