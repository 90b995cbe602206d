#pragma once

#include <functional>

class QObject;
class QWidget;

namespace vorta::widgets {

using ControlHandler = std::function<void(QObject* Sender)>;

// A control's enter and exit handlers as every window of the framework runs them. The exit handler (the
// field's check) runs when the focus moves to another control of the same window (Tab, Enter, a click)
// or is taken off the control by a command; not when a popup, a message box, a dialog or another window
// merely takes the focus. The enter handler runs when the control is entered that way, not when the
// focus only comes back to it.
//
// An exit handler that throws (a message followed by the silent abort, say) has failed: the focus goes
// back to the control, the exception goes to the application's handler, and the command that took the
// focus away learns of it (leaveActiveControl, moveFocus). Controls that raise their own enter and exit
// signals under the same rules (the numeric edit) call runEnter and runExit from them instead.
void onEnter(QWidget* control, ControlHandler handler);
void onExit(QWidget* control, ControlHandler handler);

void runEnter(QWidget* control, const ControlHandler& handler);
void runExit(QWidget* control, const ControlHandler& handler);

// A control that checks its value itself refuses to be left: the focus goes back to it and the command
// that took the focus away learns of it, as after a failed exit handler.
void refuseExit(QWidget* control);

// Takes the focus off the window's active control so that its exit check runs, once, whether or not the
// window is the active one; false when that check failed.
bool leaveActiveControl(QWidget* window);

// Moves the focus to a control as a command does, in an active window or not; false when the exit check
// of the control left failed.
bool moveFocus(QWidget* control);

// True while an exit handler runs: a control that gets the focus meanwhile (back from the handler's
// message box, say) is not entered by it.
bool exitCheckRunning();

} // namespace vorta::widgets
