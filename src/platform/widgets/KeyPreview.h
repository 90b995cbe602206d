#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QKeyEvent;
class QWidget;

namespace vorta::widgets {

// A window's key preview: the window sees the characters typed into any of its controls before the
// control does. The handler gets the character by reference; setting it to 0 swallows the key press,
// another character replaces it.
class KeyPreview : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<void(QWidget* control, QChar& key)>;
    KeyPreview(QWidget* window, Handler handler);
    ~KeyPreview() override;

    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool isEnabled() const { return enabled_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> window_;
    Handler handler_;
    bool enabled_ = true;
    bool resending_ = false;
};

// The character a key press types, as the platform's key-press event sees it (Enter is 13,
// Backspace 8, Esc 27, Ctrl+C 3, Ctrl+V 22, Ctrl+X 24); null for keys that type nothing.
QChar typedCharacter(const QKeyEvent* event);

} // namespace vorta::widgets
