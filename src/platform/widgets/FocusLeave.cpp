/*
 * Tells a real leave from a passing loss of focus and moves the focus on behalf of commands. Two
 * pieces of state steer focusOutKind(): the control waiting in returning() to get the focus back,
 * and the one in takenAway() that is being sent a focus-out event by hand.
 */
#include "FocusLeave.h"

#include <QApplication>
#include <QFocusEvent>
#include <QPointer>
#include <QWidget>

namespace vorta::widgets {
namespace {

// A QPointer, so a control destroyed while it waits becomes null and is not focused.
QPointer<QWidget>& returning()
{
    static QPointer<QWidget> control;
    return control;
}

// The control a command is taking the focus away from, while it learns of it.
const QWidget*& takenAway()
{
    static const QWidget* control = nullptr;
    return control;
}

// Notes whether a control gets its focus-out event.
class FocusOutSeen : public QObject
{
public:
    explicit FocusOutSeen(QWidget* control)
        : control_(control)
    {
        control->installEventFilter(this);
    }
    ~FocusOutSeen() override
    {
        if (control_)
            control_->removeEventFilter(this);
    }

    bool seen = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == control_ && event->type() == QEvent::FocusOut)
            seen = true;
        return false;
    }

private:
    QPointer<QWidget> control_;
};

} // namespace

FocusOut focusOutKind(const QWidget* control, const QFocusEvent* event)
{
    if (QWidget* back = returning(); back && back != control)
        return FocusOut::Pass;
    // Tested before the checks below: with this window inactive, the application's focus widget
    // may be in another window, and the answer would be Stay.
    if (control == takenAway())
        return FocusOut::Leave;
    if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason)
        return FocusOut::Stay;
    const QWidget* next = QApplication::focusWidget();
    if (next && next->window() != control->window())
        return FocusOut::Stay;
    return FocusOut::Leave;
}

void giveFocusBack(QWidget* control)
{
    if (returning())
        return; // one give-back at a time
    returning() = control;
    // Queued, so the focus change under way finishes first. returning() is cleared after
    // setFocus(), because the focus-in handling has to see it still set.
    QMetaObject::invokeMethod(
        qApp,
        [] {
            if (QWidget* back = returning())
                back->setFocus(Qt::OtherFocusReason);
            returning() = nullptr;
        },
        Qt::QueuedConnection);
}

QWidget* focusGivenBackTo()
{
    return returning();
}

void takeFocusAway(QWidget* control, QWidget* to)
{
    QPointer<QWidget> alive(control);
    bool told = false;
    {
        // The block ends the watch before an event is sent by hand.
        FocusOutSeen out(control);
        if (to)
            to->setFocus(Qt::OtherFocusReason);
        else
            control->clearFocus();
        told = out.seen;
    }
    // alive is tested before control is used again, since a handler may have destroyed it. If the
    // control is still its window's focus widget, it was not left.
    if (told || !alive || control->window()->focusWidget() == control)
        return;
    struct Taking
    {
        explicit Taking(const QWidget* c) { takenAway() = c; }
        ~Taking() { takenAway() = nullptr; }
    } taking(control);
    QFocusEvent event(QEvent::FocusOut, Qt::OtherFocusReason);
    // sendEvent() returns after the event was handled, so the caller can tell at once whether the
    // exit check failed.
    QCoreApplication::sendEvent(control, &event);
}

} // namespace vorta::widgets
