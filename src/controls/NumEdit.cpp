/*
 * Keeps a number as the plain text of a line edit and works the value out of that text whenever it
 * is asked for, so no second copy has to be kept in step. Typed keys and composed text pass
 * through typeCharacter, where OnKeyPress can change or cancel them, and then through
 * filterCharacter, which edits the text or refuses the character; the menu's Paste joins at
 * filterCharacter. Without the focus, paintEvent draws the formatted value while text() stays
 * plain. On leaving, the range is checked and the focus may be held back; entered_ keeps entered()
 * and exited() in step across popups and window switches.
 */
#include "NumEdit.h"

#include "platform/base/DecimalText.h"
#include "platform/widgets/ExitCheck.h"
#include "platform/widgets/FocusLeave.h"
#include "platform/widgets/KeyPreview.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

#include <cstdlib>

namespace {

// Control characters carry the letter's place in the alphabet (C = 3, V = 22, X = 24), so the
// editing keys go through the same filter as digits.
const QChar Backspace(8);
const QChar CtrlC(3);
const QChar CtrlV(22);
const QChar CtrlX(24);

// The standard menu's Paste, known by what it does (Qt 6.4 gives the actions no names): the action
// wired to the edit's own paste(), which would put the clipboard in past the key filter.
bool isStandardPaste(QAction* action, QLineEdit* edit)
{
    // A match by name returns before anything is disconnected; contextMenuEvent then cuts the
    // connection itself.
    if (action->objectName() == QLatin1String("edit-paste"))
        return true;
    // disconnect() returns true only if there was such a connection, so the test also unwires the
    // action. Both forms are run before the results are joined, since the slot may be wired by
    // name or by pointer.
    const bool wiredByName = QObject::disconnect(action, SIGNAL(triggered()), edit, SLOT(paste()));
    const bool wiredByPointer = QObject::disconnect(action, &QAction::triggered, edit, &QLineEdit::paste);
    return wiredByName || wiredByPointer;
}

} // namespace

TNumEdit::TNumEdit(QWidget* parent)
    : QLineEdit(parent)
{
    QLineEdit::setAlignment(FAlignment | Qt::AlignVCenter);
    // Dragged text would be moved or dropped without passing filterCharacter.
    setDragEnabled(false);
    setAcceptDrops(false);
}

QChar TNumEdit::decimalSeparator() const
{
    const QString sep = QLocale().decimalPoint();
    return sep.isEmpty() ? QChar(u'.') : sep.at(0);
}

void TNumEdit::setAlignment(Qt::Alignment alignment)
{
    if (alignment == FAlignment)
        return;
    FAlignment = alignment;
    QLineEdit::setAlignment(alignment | Qt::AlignVCenter);
    if (hasFocus())
        selectAll();
}

void TNumEdit::setDecimals(std::uint8_t decimals)
{
    // The text is the only store of the value, so it is read before being rewritten. Fewer
    // decimals lose digits for good: 12.34 set to 0 decimals and back to 2 reads 12.00.
    const long double v = Value();
    FDecimals = decimals;
    setText(fixedText(v));
    if (hasFocus())
        selectAll();
    update();
}

void TNumEdit::setShowSeparator(bool show)
{
    if (show == FShowSeparator)
        return;
    FShowSeparator = show;
    update();
}

// Collects the digits and the first decimal separator and skips everything else, so thousands
// separators drop out. With a decimal comma, "-1.234,5" is collected as "01234.5" and the sign is
// put back at the end. Text without digits gives 0.
long double TNumEdit::parse(const QString& text, const QString& controlName)
{
    // A text equal to the control's name is not a number: "Edit1" would otherwise read as 1.
    if (!controlName.isEmpty() && text == controlName)
        return 0;
    const QString sep = QLocale().decimalPoint();
    // The leading zero gives the conversion a digit to start from: empty text becomes "0" and ",5"
    // becomes "0.5".
    QByteArray number("0");
    bool separatorSeen = false;
    for (QChar c : text) {
        if (c >= u'0' && c <= u'9')
            number += char(c.unicode());
        else if (!separatorSeen && !sep.isEmpty() && c == sep.at(0)) {
            number += '.';
            separatorSeen = true;
        }
    }
    const long double v = std::strtold(number.constData(), nullptr);
    // Only a minus in first place counts. For a lone "-" number is still "0", and plain 0 is
    // returned instead of a negative zero.
    return number != "0" && text.startsWith(u'-') ? -v : v;
}

long double TNumEdit::Value() const
{
    return parse(text(), objectName());
}

void TNumEdit::setValue(long double value)
{
    setText(fixedText(value));
    if (hasFocus())
        selectAll();
    update();
}

QString TNumEdit::fixedText(long double value) const
{
    return vorta::formatFixed(value, vorta::FixedFormat{FDecimals, -1, false});
}

QString TNumEdit::displayText(long double value) const
{
    return vorta::formatFixed(value, vorta::FixedFormat{FDecimals, -1, FShowSeparator});
}

// Also true for an empty text (0 == 0), so a minus typed into an empty edit is inserted instead of
// taken as a sign toggle.
bool TNumEdit::wholeTextSelected() const
{
    return selectedText().size() == text().size();
}

void TNumEdit::reject()
{
    QApplication::beep();
    emit keyRejected();
}

void TNumEdit::focusInEvent(QFocusEvent* event)
{
    // Kept for mousePressEvent, which follows when a click brought the focus.
    focusedByMouse_ = event->reason() == Qt::MouseFocusReason;
    const QWidget* back = vorta::widgets::focusGivenBackTo();
    const Qt::FocusReason reason = event->reason();
    const bool returning = entered_ && (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason);
    if (back || returning) {
        // Taking back the focus it refused to give, holding it only in passing, or back from a popup
        // or another window: none of these enters the control.
        QLineEdit::focusInEvent(event);
        // The refused value is selected again so that it can be typed over; entered() is not
        // raised, as the control was never left.
        if (back == this) {
            setText(fixedText(Value()));
            selectAll();
        }
        return;
    }
    entered_ = true;
    // Brings the text to its full form before editing: with two decimals "1,5" becomes "1,50".
    setText(fixedText(Value()));
    QLineEdit::focusInEvent(event);
    emit entered();
    // Selected after entered(), so a value set by a handler is selected as well.
    selectAll();
}

void TNumEdit::focusOutEvent(QFocusEvent* event)
{
    using vorta::widgets::FocusOut;
    const FocusOut kind = vorta::widgets::focusOutKind(this, event);
    QLineEdit::focusOutEvent(event);
    if (kind != FocusOut::Leave) {
        // The focus was only passing through, so the next focus-in counts as a fresh entry.
        if (kind == FocusOut::Pass)
            entered_ = false;
        update();
        return;
    }
    // Both limits at 0 mean no range at all; with only one of them at 0, as in 0 to 100, the check
    // is on.
    const bool ranged = FMaxValue != 0 || FMinValue != 0;
    const long double v = Value();
    if (ranged && (v < FMinValue || v > FMaxValue)) {
        if (OnOutOfRange)
            OnOutOfRange(this);
        else
            QApplication::beep();
        // entered_ stays true and exited() is not raised: for the callers the control has not been
        // left.
        selectAll();
        vorta::widgets::refuseExit(this);
        return;
    }
    entered_ = false;
    update();
    emit exited();
}

void TNumEdit::hideEvent(QHideEvent* event)
{
    entered_ = false; // a hidden control (its window closed) is entered anew when shown again
    QLineEdit::hideEvent(event);
}

void TNumEdit::mousePressEvent(QMouseEvent* event)
{
    // The click that brings the focus would place the caret and undo the selection made in
    // focusInEvent, so everything is selected again after the base handler. The flag is used once;
    // later clicks place the caret as usual.
    const bool firstClick = focusedByMouse_;
    focusedByMouse_ = false;
    QLineEdit::mousePressEvent(event);
    if (firstClick && event->button() == Qt::LeftButton)
        selectAll();
}

void TNumEdit::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::MiddleButton) {
        event->accept(); // the selection clipboard would bypass the key filter
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

void TNumEdit::paintEvent(QPaintEvent* event)
{
    if (hasFocus()) {
        QLineEdit::paintEvent(event);
        return;
    }
    // Draws the frame through the style and the text by hand, so "1234.50" can show as "1,234.50"
    // without the separators ever entering text().
    QPainter p(this);
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &p, this);
    QRect r = style()->subElementRect(QStyle::SE_LineEditContents, &panel, this);
    const QMargins m = textMargins();
    r = r.marginsRemoved(m).adjusted(2, 0, -2, 0);
    p.setFont(font());
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    p.setClipRect(r);
    p.drawText(r, int(FAlignment | Qt::AlignVCenter), displayText(Value()));
}

void TNumEdit::keyPressEvent(QKeyEvent* event)
{
    int key = event->key();
    if (OnKeyDown) {
        OnKeyDown(this, key, event->modifiers());
        // Only 0 has an effect here: the steps below read the event, not a key the handler has
        // changed.
        if (key == 0) {
            event->accept();
            return;
        }
    }
    const QChar typed = vorta::widgets::typedCharacter(event);
    // Escape (27) goes to the base class too; the filter would refuse it with a beep.
    if (typed.isNull() || typed == QChar(27)) {
        QLineEdit::keyPressEvent(event); // caret keys, Delete, undo and the like
        return;
    }
    // Accepted before filtering, so that even a refused key does not travel on to the parent.
    event->accept();
    typeCharacter(typed);
}

void TNumEdit::typeCharacter(QChar key)
{
    if (OnKeyPress) {
        OnKeyPress(this, key);
        if (key.isNull())
            return;
    }
    // Read-only, copying still works and other characters are dropped without a beep.
    if (isReadOnly()) {
        if (key == CtrlC)
            copy();
        return;
    }
    filterCharacter(key);
}

void TNumEdit::filterCharacter(QChar key)
{
    const QChar sep = decimalSeparator();
    // 1. Filter.
    if (key == u',' || key == u'.')
        key = sep;
    const bool allowed = key == CtrlC || key == Backspace || key == CtrlV || key == CtrlX || key == sep || key == u'-'
                         || (key >= u'0' && key <= u'9');
    if (!allowed)
        return reject();
    const long double value = Value();
    // With the caret in front of the minus, a digit would give "5-12"; only the sign key is let
    // through there.
    if (value < 0 && cursorPosition() == 0 && !hasSelectedText() && key != u'-')
        return reject();
    if (key == sep && FDecimals == 0)
        return reject();

    // 2. Sign toggle.
    if (key == u'-' && !wholeTextSelected()) {
        // Toggles the sign wherever the caret stands and moves the caret with its digit: "12" with
        // caret 1 becomes "-12" with caret 2, and back. A value of 0 is left as it is. With the
        // whole text selected this step is skipped and the minus replaces the text.
        const QString before = text();
        const int caret = cursorPosition();
        QString after = before;
        if (value > 0)
            after.prepend(u'-');
        else if (value < 0)
            after.remove(0, 1);
        setText(after);
        setCursorPosition(std::max(0, caret + int(after.size() - before.size())));
        return;
    }

    // 3. Decimal separator.
    if (key == sep) {
        // S is the position just after the separator, 0 when there is none. In "12,50" a second
        // separator types nothing and moves the caret to 3, the first decimal.
        const qsizetype S = text().indexOf(sep) + 1;
        if (S > 0 && !wholeTextSelected()) {
            deselect();
            setCursorPosition(int(S));
            return;
        }
        const int caret = hasSelectedText() ? selectionStart() : cursorPosition();
        // What follows the caret turns into decimals, so only FDecimals characters of it are kept:
        // in "123456" with caret 2 and two decimals, "1234" is left and the insertion below makes
        // "12,34".
        if (!wholeTextSelected() && caret + FDecimals < text().size()) {
            setText(text().left(caret + FDecimals));
            setCursorPosition(caret);
        }
    }

    // 4. Decimal places. The clipboard keys insert no typed character and are exempt, as Backspace is:
    // copy and cut never add a decimal, and a paste checks its own result.
    const int L = int(text().size());
    const int S = int(text().indexOf(sep)) + 1;
    const int caret = cursorPosition();
    const bool exempt = key == Backspace || key == CtrlC || key == CtrlX || key == CtrlV;
    // With the decimals full, a digit typed among them pushes out the last one: "12,34" with caret
    // 3 is cut to "12,3", and typing 9 gives "12,93". At the very end there is no room and the key
    // is refused. A selection is exempt, since the insertion replaces it.
    if (!exempt && S > 0 && caret >= S && L - S >= FDecimals && !hasSelectedText()) {
        if (caret < L) {
            setText(text().left(L - 1));
            setCursorPosition(caret);
        } else {
            return reject();
        }
    }

    if (key == Backspace)
        backspace();
    else if (key == CtrlC)
        copy();
    else if (key == CtrlX)
        cut();
    else if (key == CtrlV)
        pasteNumber();
    else
        insert(QString(key));
}

// A paste types the number the clipboard holds (read with the parse rule); a result that would not be
// a number with at most Decimals decimals is refused.
void TNumEdit::pasteNumber()
{
    const QString clip = QApplication::clipboard()->text().trimmed();
    if (clip.isEmpty())
        return reject();
    const QChar sep = decimalSeparator();
    QString number;
    bool separatorSeen = false;
    for (QChar c : clip) {
        if (c >= u'0' && c <= u'9')
            number += c;
        else if (c == sep && !separatorSeen && FDecimals > 0) {
            number += sep;
            separatorSeen = true;
        }
    }
    if (clip.startsWith(u'-') && hasSelectedText() && selectionStart() == 0)
        number.prepend(u'-');
    if (number.isEmpty())
        return reject();
    const int start = hasSelectedText() ? selectionStart() : cursorPosition();
    const int length = hasSelectedText() ? int(selectedText().size()) : 0;
    // The result is built on a copy, so a refusal leaves text and selection untouched.
    QString result = text();
    result.replace(start, length, number);
    const qsizetype first = result.indexOf(sep);
    const bool twoSeparators = first >= 0 && result.indexOf(sep, first + 1) >= 0;
    // For "12,345" this is 6 - 2 - 1 = 3 decimals, refused when two are allowed.
    const bool tooManyDecimals = first >= 0 && result.size() - first - 1 > FDecimals;
    // A minus at position 0 passes; one further in does not.
    const bool minusInside = result.lastIndexOf(u'-') > 0;
    if (twoSeparators || tooManyDecimals || minusInside)
        return reject();
    setText(result);
    setCursorPosition(int(start + number.size()));
}

void TNumEdit::inputMethodEvent(QInputMethodEvent* event)
{
    // Composed text goes through the key filter one character at a time.
    const QString commit = event->commitString();
    event->accept();
    for (QChar c : commit)
        typeCharacter(c);
}

void TNumEdit::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = createStandardContextMenu();
    // popup() returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (QAction* action : menu->actions()) {
        if (isStandardPaste(action, this)) {
            // Removes whatever still ties the action to this edit; otherwise the standard paste
            // would run beside the filtered one.
            disconnect(action, &QAction::triggered, this, nullptr);
            // Enters below typeCharacter, so OnKeyPress does not see a paste chosen from the menu.
            connect(action, &QAction::triggered, this, [this] { filterCharacter(CtrlV); });
        }
    }
    menu->popup(event->globalPos());
}
