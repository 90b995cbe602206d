#pragma once

class QFocusEvent;
class QWidget;

namespace vorta::widgets {

// What a control's loss of the focus means for its exit check.
enum class FocusOut {
    Leave, // the focus moved to another control of the same window, or was taken away within it
    Stay,  // a popup menu or another window took it: the control is still its window's current control
    Pass,  // the control only held the focus in passing, while another control takes it back
};

// Decides from inside the control's focusOutEvent (Qt has already moved the focus on).
FocusOut focusOutKind(const QWidget* control, const QFocusEvent* event);

// Gives the focus back to a control that refused to be left, once, after the current event. Until it
// is back, a control the focus passes through is not entered nor left (focusOutKind gives Pass).
void giveFocusBack(QWidget* control);

// The control the focus is being given back to, or null.
QWidget* focusGivenBackTo();

// Takes the focus off a control as a command does, to another control of its window or (to null) to
// none: the control loses it as a leave, whichever window is active. Qt tells a control of the active
// window with a focus-out event and one of an inactive window nothing at all; the latter gets that same
// event from here, so the control's exit handling runs once either way.
void takeFocusAway(QWidget* control, QWidget* to = nullptr);

} // namespace vorta::widgets
