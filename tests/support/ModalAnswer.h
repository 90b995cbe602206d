#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace vorta::test {

// Answers the next modal window (message box or dialog) from a timer: the action gets the window once
// it is the active modal widget and the active window (or, with Activation::NotAwaited, as soon as it is
// shown: for a test that must act while the window is still busy). A watchdog closes any modal window
// still open after the timeout, so a test never hangs.
class ModalAnswer : public QObject
{
    Q_OBJECT
public:
    enum class Activation { Awaited, NotAwaited };
    explicit ModalAnswer(std::function<void(QWidget*)> action, int timeoutMs = 10000, Activation activation = Activation::Awaited);
    bool answered() const { return answered_; }
    bool timedOut() const { return timedOut_; }

private:
    void poll();

    std::function<void(QWidget*)> action_;
    QTimer poll_;
    QTimer watchdog_;
    bool answered_ = false;
    bool timedOut_ = false;
    QElapsedTimer inactiveSince_;
    Activation activation_;
};

// The text of a message box, its title, and closes it.
struct MessageSeen
{
    QString title;
    QString text;
};
std::function<void(QWidget*)> readMessageAndClose(MessageSeen& seen);

} // namespace vorta::test
