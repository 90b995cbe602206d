// Fields' exit checks in the framework's windows: when they run, and what a failed one stops.

#include "controls/NumEdit.h"
#include "forms/C_Print_Form5.h"
#include "platform/app/MessageBox.h"
#include "platform/base/Exception.h"
#include "platform/widgets/ExitCheck.h"
#include "platform/widgets/ToolbarButton.h"
#include "support/ModalAnswer.h"
#include "support/QtPrinters.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace vorta;
using namespace vorta::test;

namespace {

// A report screen whose first field refuses "bad" with a message and the silent abort.
class Checked : public TF_Print_Form5
{
public:
    Checked()
    {
        a = new QLineEdit(this);
        b = new QLineEdit(this);
        a->setGeometry(20, 50, 100, 22);
        b->setGeometry(20, 80, 100, 22);
        ranged = new TNumEdit(this);
        ranged->setGeometry(20, 110, 100, 22);
        ranged->setMinValue(1);
        ranged->setMaxValue(10);
        // Called for a value outside 1 to 10; the log line lets the tests tell this check from the
        // exit handler of the first field.
        ranged->OnOutOfRange = [this](QObject*) { log << QStringLiteral("out of range"); };
        search = new QToolButton(this);
        // Without a focus policy the button does not take the focus when clicked, so in the dialog
        // test only the dialog it opens can take it from the field.
        search->setFocusPolicy(Qt::NoFocus);
        search->setGeometry(130, 50, 21, 21);
        widgets::onEnter(a, [this](QObject*) { log << QStringLiteral("enter"); });
        // The message alone refuses nothing: the exception thrown after it is what marks the check
        // as failed and stops whatever made the field be left.
        widgets::onExit(a, [this](QObject*) {
            log << QStringLiteral("exit");
            if (a->text() == QLatin1String("bad")) {
                app::showMessage(app::MessageType::Error, QStringLiteral("Valor recusado"), this);
                throw SilentAbort();
            }
        });
        resize(400, 140);
        FormCreate(this);
    }
    // Only logs and leaves out the inherited command, so the place of "view" in the log shows
    // whether the command ran, and whether it came after the check.
    void B_VisualizaClick(QObject*) override { log << QStringLiteral("view"); }

    QLineEdit* a;
    QLineEdit* b;
    TNumEdit* ranged;
    QToolButton* search;
    // Holds enter, exit, out of range and view in the order they happened, which is what the tests
    // compare.
    QStringList log;
};

// A failed ASSERT returns from this helper only; the calling test goes on with the failure
// recorded.
void showActive(QWidget& w)
{
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
}

// Lets queued work run; then does the window manager's part once a modal window has closed (the
// offscreen platform has none): the window is active again.
void settle(QWidget& window)
{
    for (int i = 0; i < 5; ++i)
        QTest::qWait(5);
    // Activation is left alone while a modal widget is open, because the focus belongs to that
    // widget until it closes.
    if (QApplication::activeWindow() != &window && !QApplication::activeModalWidget()) {
        QApplication::setActiveWindow(&window);
        for (int i = 0; i < 5; ++i)
            QTest::qWait(5);
    }
}

// Puts the focus in the first field with the given text. The log is cleared last, after the queued
// events have run, so the "enter" of arriving here does not show up in what a test compares.
void enterFirst(Checked& w, const QString& text)
{
    w.a->setText(text);
    w.a->setFocus(Qt::OtherFocusReason);
    settle(w);
    w.log.clear();
}

TEST(ExitCheck, RunsWhenTheFocusMovesToAnotherControlOfTheWindow)
{
    Checked w;
    showActive(w);
    const struct
    {
        const char* how;
        std::function<void(Checked&)> move;
    } moves[] = {
        {"Tab", [](Checked& c) { QTest::keyClick(c.a, Qt::Key_Tab); }},
        {"Enter", [](Checked& c) { QTest::keyClick(c.a, Qt::Key_Return); }},
        {"click", [](Checked& c) { QTest::mouseClick(c.b, Qt::LeftButton); }},
    };
    // Each round starts again in the first field with an accepted value and must end in the second
    // one. Comparing the whole log also rules out a check that runs twice.
    for (const auto& m : moves) {
        enterFirst(w, QStringLiteral("ok"));
        m.move(w);
        settle(w);
        EXPECT_EQ(w.log, QStringList{QStringLiteral("exit")}) << m.how;
        EXPECT_TRUE(w.b->hasFocus()) << m.how;
    }
}

TEST(ExitCheck, DoesNotRunWhenAMessageBoxADialogOrAnotherWindowTakesTheFocus)
{
    Checked w;
    showActive(w);
    QWidget other;
    other.resize(100, 60);
    const struct
    {
        const char* what;
        std::function<void()> takeFocus;
    } takers[] = {
        {"message box",
         [&] {
             // showMessage blocks until its box is closed, so the answer that closes it has to be
             // waiting beforehand.
             ModalAnswer answer([](QWidget* box) { box->close(); });
             app::showMessage(app::MessageType::Information, QStringLiteral("Aviso"), &w);
         }},
        {"search dialog",
         [&] {
             QDialog dialog(&w);
             // The dialog is the context object of the connection, so the connection ends with the
             // dialog and later clicks on the button open nothing.
             QObject::connect(w.search, &QToolButton::clicked, &dialog, [&] { dialog.exec(); });
             ModalAnswer answer([](QWidget* d) { static_cast<QDialog*>(d)->reject(); });
             QTest::mouseClick(w.search, Qt::LeftButton);
         }},
        {"another window",
         [&] {
             other.show();
             QApplication::setActiveWindow(&other);
             ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
             other.hide();
             QApplication::setActiveWindow(&w);
             ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
         }},
    };
    for (const auto& t : takers) {
        // The refused value makes a wrongly run check visible: it would log "exit" and show a
        // message of its own.
        enterFirst(w, QStringLiteral("bad"));
        t.takeFocus();
        settle(w);
        EXPECT_TRUE(w.log.isEmpty()) << t.what << ": " << w.log.join(u',').toStdString();
        EXPECT_TRUE(w.a->hasFocus()) << t.what;
        // The value is made acceptable first, since leaving with "bad" would open the refusal
        // message and keep the focus here.
        w.a->setText(QStringLiteral("ok"));
        QTest::keyClick(w.a, Qt::Key_Tab); // still entered: leaving it now runs the check once
        settle(w);
        EXPECT_EQ(w.log, QStringList{QStringLiteral("exit")}) << t.what;
    }
}

TEST(ExitCheck, AFailedCheckKeepsTheFocusInItsField)
{
    Checked w;
    showActive(w);
    enterFirst(w, QStringLiteral("bad"));
    MessageSeen seen;
    // Set up before the key press, because the message box opens and blocks inside the handling of
    // Tab.
    ModalAnswer answer(readMessageAndClose(seen));
    QTest::keyClick(w.a, Qt::Key_Tab);
    settle(w);
    EXPECT_EQ(seen.text, QStringLiteral("Valor recusado"));
    EXPECT_TRUE(w.a->hasFocus());
    EXPECT_EQ(w.log, QStringList{QStringLiteral("exit")}); // neither entered again nor left again
}

TEST(ExitCheck, TheViewCommandRunsTheCheckFirstAndAFailedOneStopsIt)
{
    Checked w;
    showActive(w);
    enterFirst(w, QStringLiteral("bad"));
    {
        // The block ends the answer's life before the second half of the test, where no message is
        // expected.
        MessageSeen seen;
        ModalAnswer answer(readMessageAndClose(seen));
        // click() presses the button from code and does not move the focus by itself, so it is the
        // command that has to ask for the field's check.
        w.B_Visualiza->click();
        settle(w);
        EXPECT_EQ(seen.text, QStringLiteral("Valor recusado"));
    }
    EXPECT_EQ(w.log, QStringList{QStringLiteral("exit")}); // the report never ran
    // The flag is down again although the check ended the command with an exception, so the next
    // press is not blocked.
    EXPECT_FALSE(w.BotaoClicado);
    EXPECT_TRUE(w.a->hasFocus());

    w.a->setText(QStringLiteral("ok"));
    w.log.clear();
    QTest::keyClick(w.a, Qt::Key_V, Qt::AltModifier);
    for (int i = 0; i < 100 && w.log.size() < 2; ++i) // the shortcut presses the button as a click would look
        QTest::qWait(10);
    EXPECT_EQ(w.log, (QStringList{QStringLiteral("exit"), QStringLiteral("view")}));
}

// A click on the view button of a window that is not the active one (no window manager activates it)
// still runs the check of the field being edited, once, and a failed check still stops the command.
TEST(ExitCheck, TheViewCommandChecksTheFieldOnceWhileItsWindowIsNotActive)
{
    Checked w;
    showActive(w);
    QWidget other;
    other.resize(100, 60);
    // For each value, the log one press of the view button must leave. With the range 1 to 10, 50
    // gives only "out of range" and the command never runs, while 5 passes without a line of its
    // own and gives "view".
    const struct
    {
        const char* field;
        QLineEdit* control;
        const char* value;
        QStringList log; // what the check and the command log
    } cases[] = {
        {"refused by its exit handler", w.a, "bad", {QStringLiteral("exit")}},
        {"passed by its exit handler", w.a, "ok", {QStringLiteral("exit"), QStringLiteral("view")}},
        {"numeric, out of its range", w.ranged, "50", {QStringLiteral("out of range")}},
        {"numeric, in its range", w.ranged, "5", {QStringLiteral("view")}},
    };
    for (const auto& c : cases) {
        QApplication::setActiveWindow(&w);
        c.control->setFocus(Qt::OtherFocusReason);
        settle(w);
        // Set once the field has the focus, so the value is pending in the field being edited when
        // the other window becomes active.
        c.control->setText(QString::fromLatin1(c.value));
        other.show();
        QApplication::setActiveWindow(&other);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
        // Cleared after the other window has become active, so the log holds only what the press
        // itself causes.
        w.log.clear();
        {
            // The "bad" case opens its message inside the click, so the answer has to be in place
            // before it.
            ModalAnswer answer([](QWidget* box) { box->close(); });
            QTest::mouseClick(w.B_Visualiza, Qt::LeftButton);
            QTest::qWait(20);
        }
        EXPECT_EQ(w.log, c.log) << c.field << ": " << w.log.join(u',').toStdString();
        EXPECT_FALSE(w.BotaoClicado);
        // Active again: a refused field has the focus back, and nothing is checked a second time.
        w.log.clear();
        other.hide();
        settle(w);
        // Only the two check lines are ruled out; an "enter" from the focus coming back would be
        // accepted.
        EXPECT_FALSE(w.log.contains(QStringLiteral("exit")) || w.log.contains(QStringLiteral("out of range")))
            << c.field << ": " << w.log.join(u',').toStdString();
        // The focus is compared only where the command was refused. After a command that ran, the
        // test makes no demand on where it is.
        if (!c.log.contains(QStringLiteral("view"))) {
            EXPECT_TRUE(c.control->hasFocus()) << c.field;
        }
    }
}

TEST(ExitCheck, ANumericFieldOutOfItsRangeStopsTheViewCommandToo)
{
    Checked w;
    showActive(w);
    w.ranged->setFocus();
    settle(w);
    // Typed as a user would, after the field has been entered. 50 lies above the maximum of 10, so
    // the press must log the range failure and no "view".
    QTest::keyClicks(w.ranged, QStringLiteral("50"));
    w.log.clear();
    w.B_Visualiza->click();
    settle(w);
    EXPECT_EQ(w.log, QStringList{QStringLiteral("out of range")});
    EXPECT_TRUE(w.ranged->hasFocus());
    EXPECT_FALSE(w.BotaoClicado);
}

// So too while the window is not the active one (a search button clicked then, say).
TEST(ExitCheck, MovingTheFocusFromCodeTellsWhetherTheCheckOfTheFieldLeftFailed)
{
    Checked w;
    showActive(w);
    QWidget other;
    other.resize(100, 60);
    // The same steps run with the window active and then with another window in front; the result
    // has to be the same.
    for (const bool active : {true, false}) {
        QApplication::setActiveWindow(&w);
        enterFirst(w, QStringLiteral("bad"));
        if (!active) {
            other.show();
            QApplication::setActiveWindow(&other);
            ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
        }
        // Starts as true, so the false expected below can only come from moveFocus itself.
        bool moved = true;
        {
            ModalAnswer answer([](QWidget* box) { box->close(); });
            moved = widgets::moveFocus(w.b);
        }
        other.hide();
        settle(w);
        EXPECT_FALSE(moved) << active;
        EXPECT_EQ(w.log, QStringList{QStringLiteral("exit")}) << active << ": " << w.log.join(u',').toStdString();
        EXPECT_TRUE(w.a->hasFocus()) << active;
        w.a->setText(QStringLiteral("ok"));
        // With an accepted value the same call reports success and the focus really moves. The
        // "exit" this logs is cleared by enterFirst in the next round.
        EXPECT_TRUE(widgets::moveFocus(w.b)) << active;
        EXPECT_TRUE(w.b->hasFocus()) << active;
    }
}

} // namespace
