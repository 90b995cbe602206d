/*
 * Watches the whole application's events and picks out key presses that go to the focused control
 * of one window. typedCharacter() turns the press into a character, the handler may change it, and
 * eventFilter() then lets the press through, drops it or sends a replacement.
 */
#include "KeyPreview.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace vorta::widgets {

QChar typedCharacter(const QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return QChar(13);
    case Qt::Key_Backspace:
        return QChar(8);
    case Qt::Key_Escape:
        return QChar(27);
    default:
        break;
    }
    // matches() follows the platform's bindings, so another shortcut bound to copying gives 3 as
    // well.
    if (event->matches(QKeySequence::Copy))
        return QChar(3);
    if (event->matches(QKeySequence::Paste))
        return QChar(22);
    if (event->matches(QKeySequence::Cut))
        return QChar(24);
    const QString text = event->text();
    if (text.size() == 1 && text.at(0).isPrint() && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return text.at(0);
    return {};
}

KeyPreview::KeyPreview(QWidget* window, Handler handler)
    : QObject(window)
    , window_(window)
    , handler_(std::move(handler))
{
    qApp->installEventFilter(this);
}

KeyPreview::~KeyPreview()
{
    qApp->removeEventFilter(this);
}

bool KeyPreview::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !enabled_ || resending_ || !window_)
        return false;
    auto* control = qobject_cast<QWidget*>(watched);
    // A press the control ignores travels on to its parents and passes here again; the focus test
    // keeps the handler from running twice.
    if (!control || control->window() != window_ || control != QApplication::focusWidget())
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const QChar typed = typedCharacter(key);
    if (typed.isNull())
        return false;
    QChar changed = typed;
    handler_(control, changed);
    if (changed == typed)
        return false;
    if (!changed.isNull()) {
        QKeyEvent replacement(QEvent::KeyPress, 0, key->modifiers(), QString(changed));
        // The replacement passes this filter too; the flag keeps it from reaching the handler
        // again.
        resending_ = true;
        QApplication::sendEvent(control, &replacement);
        resending_ = false;
    }
    return true;
}

} // namespace vorta::widgets
