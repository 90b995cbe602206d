#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace vorta::test {

// Answers the next modal window (message box or dialog) from a timer: the action gets the window once
// it is the active modal widget and the active window. A watchdog closes any modal window still open
// after the timeout, so a test never hangs.
class ModalAnswer : public QObject
{
    Q_OBJECT
public:
    explicit ModalAnswer(std::function<void(QWidget*)> action, int timeoutMs = 10000);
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
};

// The text of a message box, its title, and closes it.
struct MessageSeen
{
    QString title;
    QString text;
};
std::function<void(QWidget*)> readMessageAndClose(MessageSeen& seen);

} // namespace vorta::test
