#pragma once

#include "Glyphs.h"

#include <QToolButton>

namespace vorta::widgets {

// The framework's toolbar button: flat, 65 x 26, bold navy caption under its glyph, the hint on hover.
// Alt plus the caption's underlined letter presses it.
class ToolbarButton : public QToolButton
{
    Q_OBJECT
public:
    ToolbarButton(const QString& objectName, Glyph glyph, QWidget* parent = nullptr);
};

// A thin vertical divider between toolbar buttons.
QWidget* toolbarDivider(const QString& objectName, QWidget* parent = nullptr);

} // namespace vorta::widgets
