#pragma once

#include <QLineEdit>

#include <cstdint>
#include <functional>

// A one-line edit for numbers. Focused, the user edits the plain fixed form under a key filter that
// keeps it a number with at most Decimals decimals; unfocused, it shows the value formatted, with
// thousands separators if wanted. Separators are the regional ones (QLocale()).
class TNumEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit TNumEdit(QWidget* parent = nullptr);

    Qt::Alignment Alignment() const { return FAlignment; }
    void setAlignment(Qt::Alignment alignment);
    std::uint8_t Decimals() const { return FDecimals; }
    void setDecimals(std::uint8_t decimals);
    long double MaxValue() const { return FMaxValue; }
    void setMaxValue(long double v) { FMaxValue = v; }
    long double MinValue() const { return FMinValue; }
    void setMinValue(long double v) { FMinValue = v; }
    bool ShowSeparator() const { return FShowSeparator; }
    void setShowSeparator(bool show);
    long double Value() const;
    void setValue(long double value);

    // Called when the value leaves the range on exit; a beep when not set.
    std::function<void(QObject* Sender)> OnOutOfRange;
    // The key-press event: sees each typed character first and may change it or cancel it (set 0).
    std::function<void(QObject* Sender, QChar& Key)> OnKeyPress;
    // The key-down event: sees every key first; setting the key to 0 ends its handling.
    std::function<void(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift)> OnKeyDown;

    QString fixedText(long double value) const;   // exactly Decimals decimals, no thousands separators
    QString displayText(long double value) const; // with thousands separators when ShowSeparator
    static long double parse(const QString& text, const QString& controlName = {});

signals:
    void entered(); // OnEnter
    void exited();  // OnExit: not raised while the value is out of range
    void keyRejected(); // a typed key was refused (the control beeped)

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void typeCharacter(QChar key);
    void filterCharacter(QChar key);
    void pasteNumber();
    void reject();
    bool wholeTextSelected() const;
    QChar decimalSeparator() const;

    Qt::Alignment FAlignment = Qt::AlignRight;
    std::uint8_t FDecimals = 2;
    long double FMaxValue = 0;
    long double FMinValue = 0;
    bool FShowSeparator = true;
    bool focusedByMouse_ = false;
    bool entered_ = false; // entered and not yet left (a popup or another window does not leave it)
};
