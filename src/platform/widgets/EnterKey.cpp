/*
 * Applies the Enter rule according to the type of the window's focused widget, and walks Qt's
 * focus chain when the focus has to move on.
 */
#include "EnterKey.h"

#include "DBGrid.h"

#include <QPlainTextEdit>
#include <QTextEdit>

namespace vorta::widgets {

void focusNextControl(QWidget* window)
{
    QWidget* current = window->focusWidget();
    if (!current)
        return;
    QWidget* next = current;
    do {
        // The chain is circular: the walk ends back at the current control if no other qualifies.
        next = next->nextInFocusChain();
        // The mask is compared whole, so StrongFocus passes and ClickFocus does not.
        const bool takesTab = (next->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
        if (next->window() == window && takesTab && next->isEnabled() && next->isVisibleTo(window) && !next->focusProxy()) {
            next->setFocus(Qt::TabFocusReason);
            return;
        }
    } while (next != current);
}

void applyEnterRule(QWidget* window, QChar& key)
{
    if (key != QChar(13))
        return;
    QWidget* active = window->focusWidget();
    if (auto* grid = qobject_cast<DBGrid*>(active)) {
        // In a grid of 4 columns, index 3 gives 4, which wraps to 0.
        const int next = grid->selectedIndex() + 1;
        grid->setSelectedIndex(next >= grid->fieldCount() ? 0 : next);
        return;
    }
    if (qobject_cast<QPlainTextEdit*>(active) || qobject_cast<QTextEdit*>(active))
        return;
    key = QChar(0);
    focusNextControl(window);
}

} // namespace vorta::widgets
