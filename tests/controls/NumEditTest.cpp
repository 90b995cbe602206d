#include "controls/NumEdit.h"
#include "support/ModalAnswer.h"
#include "support/QtPrinters.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// A window with the numeric edit and a plain edit after it, shown and active.
struct Window
{
    explicit Window(const char* locale)
    {
        QLocale::setDefault(QLocale(QString::fromLatin1(locale)));
        auto* layout = new QVBoxLayout(&window);
        other = new QLineEdit; // first in the tab order: the numeric edit starts without the focus
        edit = new TNumEdit;
        edit->setObjectName(QStringLiteral("NumEdit1"));
        layout->addWidget(other);
        layout->addWidget(edit);
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    ~Window() { QLocale::setDefault(QLocale::c()); }

    // Keys: digits , . - typed; B Backspace; < > Left Right; H E Home End; A select all;
    // C V X Ctrl+C Ctrl+V Ctrl+X; S Shift+Left.
    void type(const QString& keys)
    {
        for (QChar k : keys) {
            switch (k.unicode()) {
            case 'B': QTest::keyClick(edit, Qt::Key_Backspace); break;
            case '<': QTest::keyClick(edit, Qt::Key_Left); break;
            case '>': QTest::keyClick(edit, Qt::Key_Right); break;
            case 'H': QTest::keyClick(edit, Qt::Key_Home); break;
            case 'E': QTest::keyClick(edit, Qt::Key_End); break;
            case 'A': QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier); break;
            case 'C': QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier); break;
            case 'V': QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier); break;
            case 'X': QTest::keyClick(edit, Qt::Key_X, Qt::ControlModifier); break;
            case 'S': QTest::keyClick(edit, Qt::Key_Left, Qt::ShiftModifier); break;
            default: QTest::keyClick(edit, char(k.unicode())); break;
            }
        }
    }

    QWidget window;
    TNumEdit* edit = nullptr;
    QLineEdit* other = nullptr;
};

struct KeyCase
{
    const char* locale;
    int decimals;
    const char* start; // text when the keys begin; '|' marks the caret
    const char* keys;
    const char* expected;
    int beeps;
};

class NumEditKeys : public ::testing::TestWithParam<KeyCase>
{};

TEST_P(NumEditKeys, FilterKeepsTheTextANumber)
{
    const KeyCase& c = GetParam();
    Window w(c.locale);
    w.edit->setDecimals(std::uint8_t(c.decimals));
    w.edit->setFocus();
    const QString start = QString::fromUtf8(c.start);
    w.edit->setText(QString(start).remove(u'|'));
    w.edit->setCursorPosition(int(start.indexOf(u'|')));
    QSignalSpy beeps(w.edit, &TNumEdit::keyRejected);
    w.type(QString::fromUtf8(c.keys));
    EXPECT_EQ(w.edit->text(), QString::fromUtf8(c.expected));
    EXPECT_EQ(beeps.count(), c.beeps);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NumEditKeys,
    ::testing::Values(
        KeyCase{"pt_BR", 2, "|-5", "7", "-5", 1},           // nothing in front of the minus
        KeyCase{"pt_BR", 2, "|-5", "-", "5", 0},            // the minus toggles the sign off
        KeyCase{"pt_BR", 2, "12|5", "-", "-125", 0},        // and on, wherever the caret is
        KeyCase{"pt_BR", 2, "0,0|0", "-", "0,00", 0},       // zero has no sign
        KeyCase{"pt_BR", 2, "12,3|4", "9", "12,39", 0},     // full decimals shift right
        KeyCase{"pt_BR", 2, "12,34|", "9", "12,34", 1},     // no room at the end
        KeyCase{"pt_BR", 2, "12,34|", "B", "12,3", 0},
        KeyCase{"pt_BR", 2, "1|234", ",", "1,23", 0},       // the separator cuts to Decimals places
        KeyCase{"en_US", 2, "1|234", ".", "1.23", 0},
        KeyCase{"en_US", 2, "1|234", ",", "1.23", 0},       // both keys mean the decimal separator
        KeyCase{"pt_BR", 2, "1|2,5", ",", "12,5", 0},       // a jump to after the separator
        KeyCase{"pt_BR", 2, "1|2,5", ",9", "12,95", 0},
        KeyCase{"pt_BR", 0, "12|", ",", "12", 1},           // no decimals, no separator
        KeyCase{"pt_BR", 2, "12|", "a", "12", 1},
        KeyCase{"pt_BR", 2, "12|", "A-", "-", 0},           // whole text selected: the minus replaces it
        KeyCase{"pt_BR", 3, "|", "1.5", "1,5", 0},
        KeyCase{"en_US", 3, "|", "1,2345", "1.234", 1},
        KeyCase{"pt_BR", 2, "1234,5|6", "SS-", "-1234,56", 0}));

TEST(NumEdit, NewControlShowsZeroFormattedAndSelectsOnFocus)
{
    Window w("pt_BR");
    EXPECT_EQ(w.edit->text(), QString());
    EXPECT_EQ(w.edit->displayText(w.edit->Value()), QStringLiteral("0,00"));
    w.edit->setFocus();
    EXPECT_EQ(w.edit->text(), QStringLiteral("0,00"));
    EXPECT_EQ(w.edit->selectedText(), QStringLiteral("0,00"));
}

TEST(NumEdit, DisplayFormHasThousandsSeparatorsTheFixedFormNone)
{
    Window w("pt_BR");
    w.edit->setDecimals(0);
    w.edit->setValue(1234567);
    EXPECT_EQ(w.edit->displayText(w.edit->Value()), QStringLiteral("1.234.567"));
    w.edit->setFocus();
    EXPECT_EQ(w.edit->text(), QStringLiteral("1234567"));
    w.edit->setDecimals(2);
    w.edit->setValue(-1234.5);
    EXPECT_EQ(w.edit->displayText(w.edit->Value()), QStringLiteral("-1.234,50"));
    w.edit->setShowSeparator(false);
    EXPECT_EQ(w.edit->displayText(w.edit->Value()), QStringLiteral("-1234,50"));

    Window us("en_US");
    us.edit->setValue(1234.5);
    EXPECT_EQ(us.edit->displayText(us.edit->Value()), QStringLiteral("1,234.50"));
}

TEST(NumEdit, ValuesRoundHalfAwayFromZeroAsWritten)
{
    struct Case
    {
        const char* locale;
        int decimals;
        double value;
        const char* fixed;
        const char* display;
    };
    const Case cases[] = {
        {"pt_BR", 2, 845.515, "845,52", "845,52"},
        {"pt_BR", 2, -845.515, "-845,52", "-845,52"},
        {"pt_BR", 2, 1876.975, "1876,98", "1.876,98"},
        {"pt_BR", 2, -0.005, "-0,01", "-0,01"},
        {"pt_BR", 2, -0.004, "0,00", "0,00"},
        {"pt_BR", 0, 2.5, "3", "3"},
        {"pt_BR", 2, 123456789012.345, "123456789012,35", "123.456.789.012,35"},
        {"en_US", 2, 1876.975, "1876.98", "1,876.98"},
    };
    for (const Case& c : cases) {
        Window w(c.locale);
        w.edit->setDecimals(std::uint8_t(c.decimals));
        w.edit->setValue(c.value);
        EXPECT_EQ(w.edit->text(), QString::fromLatin1(c.fixed)) << c.value;
        EXPECT_EQ(w.edit->displayText(w.edit->Value()), QString::fromLatin1(c.display)) << c.value;
    }

    // A value typed with more places than the field keeps afterwards rounds as typed.
    Window w("pt_BR");
    w.edit->setDecimals(3);
    w.edit->setFocus();
    w.type(QStringLiteral("A2,675"));
    w.edit->setDecimals(2);
    EXPECT_EQ(w.edit->text(), QStringLiteral("2,68"));
}

TEST(NumEdit, ParsingKeepsDigitsTheFirstSeparatorAndALeadingMinus)
{
    QLocale::setDefault(QLocale(QStringLiteral("pt_BR")));
    const std::pair<const char*, long double> cases[] = {{"", 0},          {"-", 0},  {"abc", 0},       {"1.234,56", 1234.56L},
                                                         {"-12", -12},     {"12-3", 123}, {"1,2,3", 1.23L}, {"NumEdit1", 0}};
    for (const auto& [text, value] : cases)
        EXPECT_NEAR(double(TNumEdit::parse(QString::fromUtf8(text), QStringLiteral("NumEdit1"))), double(value), 1e-9) << text;
    QLocale::setDefault(QLocale::c());
}

TEST(NumEdit, LeavingOutOfRangeKeepsTheFocusAndSkipsTheExitEvent)
{
    struct Range
    {
        long double min, max, value;
        bool outside;
    } cases[] = {{1, 10, 11, true}, {1, 10, 10, false}, {5, 0, 7, true}, {0, 0, -99, false}};
    for (const Range& r : cases) {
        Window w("pt_BR");
        w.edit->setMinValue(r.min);
        w.edit->setMaxValue(r.max);
        int outOfRange = 0;
        w.edit->OnOutOfRange = [&](QObject* sender) {
            EXPECT_EQ(sender, w.edit);
            ++outOfRange;
        };
        QSignalSpy exits(w.edit, &TNumEdit::exited);
        w.edit->setFocus();
        w.edit->setValue(r.value);
        QTest::keyClick(w.edit, Qt::Key_Tab);
        QApplication::processEvents();
        EXPECT_EQ(outOfRange, r.outside ? 1 : 0);
        EXPECT_EQ(exits.count(), r.outside ? 0 : 1);
        EXPECT_EQ(w.edit->hasFocus(), r.outside);
        if (r.outside) {
            EXPECT_EQ(w.edit->selectedText(), w.edit->text());
        }
    }
}

TEST(NumEdit, AClickIntoTheUnfocusedControlSelectsAll)
{
    Window w("pt_BR");
    w.edit->setValue(42);
    w.other->setFocus();
    QTest::mouseClick(w.edit, Qt::LeftButton, {}, QPoint(5, w.edit->height() / 2));
    EXPECT_TRUE(w.edit->hasFocus());
    EXPECT_EQ(w.edit->selectedText(), QStringLiteral("42,00"));
    QTest::mouseClick(w.edit, Qt::LeftButton, {}, QPoint(5, w.edit->height() / 2));
    EXPECT_EQ(w.edit->selectedText(), QString()); // a second click only places the caret
}

TEST(NumEdit, PastingTakesTheNumberTheClipboardHoldsOrNothing)
{
    Window w("pt_BR");
    w.edit->setFocus();
    QSignalSpy beeps(w.edit, &TNumEdit::keyRejected);
    QApplication::clipboard()->setText(QStringLiteral("R$ 1.234,56"));
    w.type(QStringLiteral("AV"));
    EXPECT_EQ(w.edit->text(), QStringLiteral("1234,56"));
    QApplication::clipboard()->setText(QStringLiteral("texto"));
    w.type(QStringLiteral("AV"));
    EXPECT_EQ(w.edit->text(), QStringLiteral("1234,56"));
    QApplication::clipboard()->setText(QStringLiteral("7,5"));
    w.type(QStringLiteral("EV")); // a second separator would come in
    EXPECT_EQ(w.edit->text(), QStringLiteral("1234,56"));
    EXPECT_EQ(beeps.count(), 2);
    w.type(QStringLiteral("ESSX")); // cut the last two characters
    EXPECT_EQ(w.edit->text(), QStringLiteral("1234,"));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("56"));
}

// A right-click into the numeric edit, as the user makes it: through the window, so that the platform
// turns it into a context menu. Returns the menu that opened.
QMenu* rightClick(Window& w)
{
    const QPoint at = w.edit->mapTo(&w.window, QPoint(5, w.edit->height() / 2));
    QTest::mouseClick(w.window.windowHandle(), Qt::RightButton, {}, at);
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

void choose(QMenu* menu, const QString& item)
{
    for (QAction* a : menu->actions()) {
        if (a->text().remove(u'&').startsWith(item)) {
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
            return;
        }
    }
    ADD_FAILURE() << "no menu item " << item.toStdString();
}

TEST(NumEdit, TheContextMenusPasteGoesThroughTheFilter)
{
    const struct
    {
        const char* clipboard;
        const char* expected;
        int beeps;
    } cases[] = {{"abc-1,2,3,4", "5,00", 1}, {"texto", "5,00", 1}, {"R$ 1.234,56", "1234,56", 0}};
    for (const auto& c : cases) {
        Window w("pt_BR");
        w.edit->setValue(5);
        w.edit->setFocus();
        ASSERT_EQ(w.edit->selectedText(), QStringLiteral("5,00"));
        QApplication::clipboard()->setText(QString::fromUtf8(c.clipboard));
        QSignalSpy beeps(w.edit, &TNumEdit::keyRejected);
        QMenu* menu = rightClick(w);
        ASSERT_NE(menu, nullptr);
        choose(menu, QStringLiteral("Paste"));
        QApplication::processEvents();
        EXPECT_EQ(w.edit->text(), QString::fromUtf8(c.expected)) << c.clipboard;
        EXPECT_EQ(beeps.count(), c.beeps) << c.clipboard;
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    }
}

// A context menu or a switch to another window leaves the field where it was: no range check, no exit,
// and the text the user was typing stays as it was, caret and all. Only moving to another control of
// the window leaves it.
TEST(NumEdit, AContextMenuOrAnotherWindowIsNotLeaving)
{
    for (const long double max : {99.0L, 10.0L}) {
        Window w("pt_BR");
        w.edit->setMinValue(1);
        w.edit->setMaxValue(max);
        int outOfRange = 0;
        w.edit->OnOutOfRange = [&](QObject*) { ++outOfRange; };
        QSignalSpy exits(w.edit, &TNumEdit::exited);
        QSignalSpy enters(w.edit, &TNumEdit::entered);
        w.edit->setFocus();
        w.type(QStringLiteral("12"));
        ASSERT_EQ(w.edit->text(), QStringLiteral("12"));

        QMenu* menu = rightClick(w);
        ASSERT_NE(menu, nullptr);
        QTest::keyClick(menu, Qt::Key_Escape);
        QApplication::processEvents();
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

        QWidget elsewhere;
        elsewhere.show();
        QApplication::setActiveWindow(&elsewhere);
        QApplication::processEvents();
        EXPECT_FALSE(w.edit->hasFocus());
        QApplication::setActiveWindow(&w.window);
        QApplication::processEvents();

        EXPECT_TRUE(w.edit->hasFocus());
        EXPECT_EQ(w.edit->text(), QStringLiteral("12"));
        EXPECT_EQ(w.edit->selectedText(), QString());
        EXPECT_EQ(w.edit->cursorPosition(), 2);
        EXPECT_EQ(enters.count(), 1);
        EXPECT_EQ(exits.count(), 0);
        EXPECT_EQ(outOfRange, 0);

        w.other->setFocus(Qt::TabFocusReason); // now it is left
        QApplication::processEvents();
        const bool inRange = max == 99;
        EXPECT_EQ(exits.count(), inRange ? 1 : 0);
        EXPECT_EQ(outOfRange, inRange ? 0 : 1);
        EXPECT_EQ(w.edit->hasFocus(), !inRange);
    }
}

// Two fields out of range: leaving the first for the second gives the focus back to the first, once.
// The second was only passed through: it is neither checked, nor entered, nor left. The same with a
// message box in the range event, as the windows' field checks have.
TEST(NumEdit, TwoFieldsOutOfRangeGiveTheFocusBackOnce)
{
    for (const bool messageBox : {false, true}) {
        Window w("pt_BR");
        auto* second = new TNumEdit;
        w.window.layout()->addWidget(second);
        second->show();
        int firstChecks = 0;
        int secondChecks = 0;
        for (TNumEdit* e : {w.edit, second}) {
            e->setMinValue(1);
            e->setMaxValue(10);
            e->setValue(20);
            e->OnOutOfRange = [&, e](QObject*) {
                ++(e == w.edit ? firstChecks : secondChecks);
                if (messageBox) {
                    vorta::test::MessageSeen seen;
                    vorta::test::ModalAnswer answer(vorta::test::readMessageAndClose(seen));
                    QMessageBox::warning(e->window(), QStringLiteral("Aviso"),
                                         QStringLiteral("Fora da faixa"));
                }
            };
        }
        QSignalSpy secondEnters(second, &TNumEdit::entered);
        QSignalSpy secondExits(second, &TNumEdit::exited);
        w.edit->setFocus();
        for (int attempt = 1; attempt <= 2; ++attempt) {
            QTest::keyClick(w.edit, Qt::Key_Tab);
            for (int i = 0; i < 50; ++i)
                QApplication::processEvents();
            if (messageBox) {
                // The window manager's part once the box is closed (the offscreen platform has none).
                QApplication::setActiveWindow(&w.window);
                for (int i = 0; i < 50; ++i)
                    QApplication::processEvents();
            }
            EXPECT_EQ(firstChecks, attempt) << messageBox;
            EXPECT_EQ(secondChecks, 0) << messageBox;
            EXPECT_TRUE(w.edit->hasFocus()) << messageBox;
            EXPECT_EQ(w.edit->selectedText(), w.edit->text());
        }
        EXPECT_EQ(secondExits.count(), 0);
        EXPECT_EQ(secondEnters.count(), 0);

        // Once the first is in range, the second is entered and checked as usual.
        w.edit->setValue(5);
        QTest::keyClick(w.edit, Qt::Key_Tab);
        QApplication::processEvents();
        EXPECT_TRUE(second->hasFocus());
        EXPECT_EQ(second->text(), QStringLiteral("20,00"));
        EXPECT_EQ(second->selectedText(), QStringLiteral("20,00"));
        EXPECT_EQ(secondEnters.count(), 1);
    }
}

TEST(NumEdit, AReadOnlyFieldTakesNoEdits)
{
    Window w("pt_BR");
    w.edit->setReadOnly(true);
    w.edit->setValue(-5);
    w.edit->setFocus();
    QApplication::clipboard()->setText(QStringLiteral("7"));
    const struct
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } keys[] = {{Qt::Key_Backspace, {}},          {Qt::Key_Minus, {}},
                {Qt::Key_7, {}},                  {Qt::Key_Comma, {}},
                {Qt::Key_Delete, {}},             {Qt::Key_V, Qt::ControlModifier},
                {Qt::Key_X, Qt::ControlModifier}, {Qt::Key_Z, Qt::ControlModifier}};
    for (const auto& k : keys) {
        w.edit->setCursorPosition(2);
        QTest::keyClick(w.edit, k.key, k.modifiers);
        EXPECT_EQ(w.edit->text(), QStringLiteral("-5,00")) << k.key;
        w.edit->selectAll();
        QTest::keyClick(w.edit, k.key, k.modifiers);
        EXPECT_EQ(w.edit->text(), QStringLiteral("-5,00")) << k.key;
    }
    w.type(QStringLiteral("AC")); // copying is reading
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("-5,00"));
}

// Long random typing never leaves a text that is not a number, nor a second separator, nor more than
// Decimals decimals.
TEST(NumEdit, RandomTypingKeepsTheTextANumber)
{
    const QString keys = QStringLiteral("0123456789,.,.--BBB<<>>HEASSCVX");
    for (const char* locale : {"pt_BR", "en_US"}) {
        for (int decimals : {0, 2, 3}) {
            Window w(locale);
            w.edit->setDecimals(std::uint8_t(decimals));
            w.edit->setFocus();
            const QChar sep = QLocale().decimalPoint().at(0);
            QRandomGenerator random(quint32(1000 + decimals));
            for (int i = 0; i < 1500; ++i) {
                if (i % 97 == 0)
                    QApplication::clipboard()->setText(QString::number(random.bounded(-500, 500) / 7.0, 'f', random.bounded(0, 5)));
                const QChar k = keys.at(random.bounded(int(keys.size())));
                w.type(QString(k));
                const QString text = w.edit->text();
                const qsizetype first = text.indexOf(sep);
                ASSERT_FALSE(first >= 0 && text.indexOf(sep, first + 1) >= 0) << locale << " " << text.toStdString();
                ASSERT_FALSE(first >= 0 && text.size() - first - 1 > decimals) << locale << " " << text.toStdString();
                for (QChar c : text)
                    ASSERT_TRUE(c.isDigit() || c == sep || c == u'-') << text.toStdString();
                ASSERT_FALSE(decimals == 0 && first >= 0) << text.toStdString();
                (void)TNumEdit::parse(text);
            }
        }
    }
}

} // namespace
