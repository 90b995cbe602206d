/*
 * Sets up the look of toolbar buttons and of the dividers between them, both 26 pixels high so
 * that they line up. The caption and hint are left to the caller.
 */
#include "ToolbarButton.h"

#include "FormFont.h"

#include <QFrame>

namespace vorta::widgets {

ToolbarButton::ToolbarButton(const QString& objectName, Glyph g, QWidget* parent)
    : QToolButton(parent)
{
    setObjectName(objectName);
    setAutoRaise(true);
    setFixedSize(65, 26);
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setIcon(glyph(g));
    // The 32-pixel picture is scaled down to leave room for the caption within the 26 pixels.
    setIconSize(QSize(11, 11));
    setFocusPolicy(Qt::NoFocus); // a speed button never takes the focus from the field being edited
    setCursor(Qt::PointingHandCursor);
    setFont(formFont(7, true));
    QPalette pal = palette();
    pal.setColor(QPalette::ButtonText, QColor(0, 0, 128));
    pal.setColor(QPalette::WindowText, QColor(0, 0, 128));
    setPalette(pal);
}

QWidget* toolbarDivider(const QString& objectName, QWidget* parent)
{
    // The parent, when given, owns the divider and deletes it.
    auto* line = new QFrame(parent);
    line->setObjectName(objectName);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setFixedSize(8, 26);
    return line;
}

} // namespace vorta::widgets
