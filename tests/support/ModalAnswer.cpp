#include "ModalAnswer.h"

#include <QApplication>
#include <QMessageBox>

namespace vorta::test {

ModalAnswer::ModalAnswer(std::function<void(QWidget*)> action, int timeoutMs, Activation activation)
    : action_(std::move(action))
    , activation_(activation)
{
    poll_.setInterval(5);
    connect(&poll_, &QTimer::timeout, this, &ModalAnswer::poll);
    poll_.start();
    watchdog_.setSingleShot(true);
    connect(&watchdog_, &QTimer::timeout, this, [this] {
        timedOut_ = true;
        poll_.stop();
        while (QWidget* w = QApplication::activeModalWidget())
            w->close();
    });
    watchdog_.start(timeoutMs);
}

void ModalAnswer::poll()
{
    QWidget* w = QApplication::activeModalWidget();
    if (!w || answered_ || !w->isVisible())
        return;
    // The platform activates a new window a little later, later still on a loaded machine; keys and
    // focus checks need it active. A window that never becomes active is answered after a while anyway.
    if (activation_ == Activation::Awaited && !w->isActiveWindow()) {
        if (!inactiveSince_.isValid())
            inactiveSince_.start();
        if (inactiveSince_.elapsed() < 3000)
            return;
    }
    answered_ = true;
    poll_.stop();
    QPointer<QWidget> guard(w);
    action_(w);
}

std::function<void(QWidget*)> readMessageAndClose(MessageSeen& seen)
{
    return [&seen](QWidget* w) {
        seen.title = w->windowTitle();
        if (auto* box = qobject_cast<QMessageBox*>(w))
            seen.text = box->text();
        w->close();
    };
}

} // namespace vorta::test
