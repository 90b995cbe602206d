#include "FocusLeave.h"

#include <QApplication>
#include <QFocusEvent>
#include <QPointer>
#include <QWidget>

namespace vorta::widgets {
namespace {

QPointer<QWidget>& returning()
{
    static QPointer<QWidget> control;
    return control;
}

} // namespace

FocusOut focusOutKind(const QWidget* control, const QFocusEvent* event)
{
    if (QWidget* back = returning(); back && back != control)
        return FocusOut::Pass;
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

} // namespace vorta::widgets
