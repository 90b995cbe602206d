#pragma once

#include <QChar>

class QWidget;

namespace vorta::widgets {

// The framework's Enter rule for a window's key preview: in a data grid the next column (wrapping; the
// grid still gets the key), in a memo nothing, anywhere else the next control in tab order (the key is
// swallowed).
void applyEnterRule(QWidget* window, QChar& key);

// Moves the focus from the window's active control to the next one in tab order, as a Tab would.
void focusNextControl(QWidget* window);

} // namespace vorta::widgets
