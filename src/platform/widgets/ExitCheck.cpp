/*
 * Runs enter and exit handlers from an event filter attached to each control that has them. Two
 * counters are shared by all windows: failures(), which just grows, and running(), the number of
 * exit handlers under way. The functions that move the focus compare failures() before and after,
 * which works because takeFocusAway() has the focus-out handled before it returns. The focus
 * itself comes back later, through giveFocusBack().
 */
#include "ExitCheck.h"

#include "FocusLeave.h"
#include "platform/app/Application.h"

#include <QEvent>
#include <QFocusEvent>
#include <QWidget>

namespace vorta::widgets {
namespace {

int& failures()
{
    static int count = 0;
    return count;
}

// A depth rather than a flag, because an exit handler may move the focus and so start another one.
int& running()
{
    static int depth = 0;
    return depth;
}

// Watches one control's focus events for its enter and exit handlers.
class FocusWatcher : public QObject
{
public:
    // As a child of the control, the watcher is deleted with it and can be found again by find().
    explicit FocusWatcher(QWidget* control)
        : QObject(control)
        , control_(control)
    {
        control->installEventFilter(this);
    }

    static FocusWatcher* find(QWidget* control)
    {
        for (QObject* child : control->children()) {
            // The class has no Q_OBJECT macro, so qobject_cast cannot pick it out.
            if (auto* w = dynamic_cast<FocusWatcher*>(child))
                return w;
        }
        return nullptr;
    }

    // One watcher serves both handlers of a control; setting a handler again replaces the earlier
    // one.
    static FocusWatcher* of(QWidget* control)
    {
        FocusWatcher* w = find(control);
        return w ? w : new FocusWatcher(control);
    }

    // Its exit check failed: the control was never left, and getting the focus back does not enter it.
    void refused() { entered_ = true; }

    ControlHandler enter;
    ControlHandler exit;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != control_)
            return false;
        switch (event->type()) {
        case QEvent::FocusIn:
            focusIn(static_cast<QFocusEvent*>(event));
            break;
        case QEvent::FocusOut:
            focusOut(static_cast<QFocusEvent*>(event));
            break;
        case QEvent::Hide:
            entered_ = false; // its window closed: entered anew when shown again
            break;
        default:
            break;
        }
        return false;
    }

private:
    void focusIn(const QFocusEvent* event)
    {
        const Qt::FocusReason reason = event->reason();
        // entered_ is still set after a Stay in focusOut(), which is how a return from a popup or
        // another window is told from a new entry.
        const bool comingBack = entered_ && (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason);
        if (comingBack || focusGivenBackTo() || exitCheckRunning())
            return;
        entered_ = true;
        if (enter)
            runEnter(control_, enter);
    }

    void focusOut(const QFocusEvent* event)
    {
        const FocusOut kind = focusOutKind(control_, event);
        if (kind == FocusOut::Stay)
            return;
        const bool wasEntered = entered_;
        // Cleared before the handler runs, so that refused() can set it again when the check
        // fails.
        entered_ = false;
        if (kind == FocusOut::Pass && !wasEntered)
            return;
        if (exit)
            runExit(control_, exit);
    }

    QWidget* control_;
    bool entered_ = false;
};

} // namespace

void onEnter(QWidget* control, ControlHandler handler)
{
    FocusWatcher::of(control)->enter = std::move(handler);
}

void onExit(QWidget* control, ControlHandler handler)
{
    FocusWatcher::of(control)->exit = std::move(handler);
}

void runEnter(QWidget* control, const ControlHandler& handler)
{
    app::guarded(control, [&] { handler(control); });
}

void runExit(QWidget* control, const ControlHandler& handler)
{
    ++running();
    app::guarded(control, [&] {
        // Its destructor lowers the count on a throw too, after the catch block below has
        // finished.
        struct Done
        {
            ~Done() { --running(); }
        } done;
        try {
            handler(control);
        } catch (...) {
            ++failures();
            // find() and not of(): a control that calls runExit() itself may have no watcher.
            if (FocusWatcher* w = FocusWatcher::find(control))
                w->refused();
            giveFocusBack(control);
            throw;
        }
    });
}

void refuseExit(QWidget* control)
{
    ++failures();
    giveFocusBack(control);
}

bool leaveActiveControl(QWidget* window)
{
    const int before = failures();
    if (QWidget* active = window->focusWidget())
        takeFocusAway(active);
    return failures() == before;
}

bool moveFocus(QWidget* control)
{
    const int before = failures();
    // If nothing else in the window has the focus, there is no control to leave and no check to
    // run.
    QWidget* left = control->window()->focusWidget();
    if (left && left != control)
        takeFocusAway(left, control);
    else
        control->setFocus(Qt::OtherFocusReason);
    return failures() == before;
}

bool exitCheckRunning()
{
    return running() > 0;
}

} // namespace vorta::widgets
