/*
 * Checks a report screen's two command buttons, its keys, its captions in three languages and its
 * modal preview. The screen used here logs which button a command came from and, when told to,
 * presses the buttons again from inside the command or throws. This shows that a running command
 * blocks further ones and that the BotaoClicado flag is down again however the command ended.
 * Shortcut presses take effect with a delay, so the test that uses one waits for the log to fill.
 */
#include "forms/C_Print_Form5.h"
#include "forms/U_Preview.h"
#include "platform/report/ReportModel.h"
#include "support/RowsPipeline.h"
#include "platform/app/Application.h"
#include "platform/app/MessageBox.h"
#include "platform/base/Exception.h"
#include "platform/i18n/LanguageDispatcher.h"
#include "platform/widgets/ToolbarButton.h"
#include "support/ModalAnswer.h"
#include "support/QtPrinters.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace vorta;
using namespace vorta::test;

namespace {

// A report screen with two fields; optionally one handler for both buttons, as the stock screen has.
class Screen : public TF_Print_Form5
{
public:
    explicit Screen(bool oneHandler = false)
    {
        first = new QLineEdit(this);
        second = new QLineEdit(this);
        first->setGeometry(20, 50, 100, 22);
        second->setGeometry(20, 80, 100, 22);
        // QLineEdit emits this on Enter and on losing the focus, so the log shows whether the
        // field was left before the command ran.
        connect(first, &QLineEdit::editingFinished, this, [this] { log << QStringLiteral("exit"); });
        // Rebinds the print button to the view handler, which then has to tell the two apart by
        // its sender.
        if (oneHandler)
            bindClick(B_Imprime, [this](QObject* s) { B_VisualizaClick(s); });
        resize(400, 140);
        FormCreate(this);
    }
    void B_VisualizaClick(QObject* Sender) override
    {
        // The inherited command comes first, and the log line comes before any failure, so a press
        // that ends in an exception is still recorded.
        TF_Print_Form5::B_VisualizaClick(Sender);
        log << (Sender == B_Imprime ? QStringLiteral("print") : Sender == B_Visualiza ? QStringLiteral("view") : QStringLiteral("?"));
        if (clickAgainInside) {
            // Cleared before the nested presses, so one that got through would add a single extra
            // log line and not call itself without end.
            clickAgainInside = false;
            B_Visualiza->click();
            B_Imprime->click();
            log << QStringLiteral("still running");
        }
        if (failWith == 1)
            throw SilentAbort();
        if (failWith == 2)
            throw DatabaseError(QStringLiteral("ORA-03113: end-of-file on communication channel"));
    }
    void B_ImprimeClick(QObject*) override { log << QStringLiteral("own print"); }

    QLineEdit* first;
    QLineEdit* second;
    QStringList log;
    bool clickAgainInside = false;
    // 0 lets the command end normally, 1 ends it with SilentAbort and 2 with a DatabaseError.
    int failWith = 0;
};

void showActive(QWidget& w)
{
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
}

TEST(PrintForm, AClickWhileACommandRunsDoesNothingAndTheGuardIsAlwaysReleased)
{
    Screen screen;
    showActive(screen);
    screen.clickAgainInside = true;
    screen.B_Visualiza->click();
    // Neither nested press left a line of its own, so both were ignored while the first command
    // was running.
    EXPECT_EQ(screen.log, (QStringList{QStringLiteral("view"), QStringLiteral("still running")}));
    EXPECT_FALSE(screen.BotaoClicado);

    screen.log.clear();
    screen.failWith = 1; // a validation message ended by the silent abort
    screen.B_Visualiza->click();
    screen.failWith = 0;
    screen.B_Visualiza->click();
    // The second "view" is possible only if the aborted command released the guard.
    EXPECT_EQ(screen.log, (QStringList{QStringLiteral("view"), QStringLiteral("view")}));

    QString handled;
    // Unlike the silent abort, a database error is meant to reach the application's handler. Its
    // text must arrive unchanged, and the guard must be free after it too.
    app::Application::instance().setExceptionHandler([&](QObject*, const std::exception& e) { handled = QString::fromUtf8(e.what()); });
    screen.failWith = 2;
    screen.B_Visualiza->click();
    app::Application::instance().resetExceptionHandler();
    EXPECT_EQ(handled, QStringLiteral("ORA-03113: end-of-file on communication channel"));
    EXPECT_FALSE(screen.BotaoClicado);

    screen.log.clear();
    screen.failWith = 0;
    screen.B_Imprime->click();
    EXPECT_EQ(screen.log, QStringList{QStringLiteral("own print")});
}

TEST(PrintForm, OneHandlerForBothButtonsGetsThePressedButtonAfterTheFieldsExitCheck)
{
    Screen screen(true);
    showActive(screen);
    screen.first->setFocus();
    QTest::keyClicks(screen.first, QStringLiteral("12"));
    QTest::keyClick(screen.first, Qt::Key_I, Qt::AltModifier);
    for (int i = 0; i < 100 && screen.log.size() < 2; ++i)
        QTest::qWait(10);
    screen.B_Visualiza->click();
    // The field's exit comes before the print command that the shortcut starts. The view press
    // that follows adds no second "exit".
    EXPECT_EQ(screen.log, (QStringList{QStringLiteral("exit"), QStringLiteral("print"), QStringLiteral("view")}));
}

TEST(PrintForm, EnterMovesOnAndEscDoesNotClose)
{
    Screen screen;
    showActive(screen);
    screen.first->setFocus();
    QTest::keyClick(screen.first, Qt::Key_Return);
    EXPECT_TRUE(screen.second->hasFocus());
    // Here Esc leaves the window open, whereas the consult window treats it as its exit button.
    QTest::keyClick(screen.second, Qt::Key_Escape);
    EXPECT_TRUE(screen.isVisible());
    EXPECT_FALSE(screen.B_Exportar->isVisible());
    EXPECT_FALSE(screen.B_Envia->isVisible());
}

TEST(PrintForm, TheLanguageDispatcherTranslatesCaptionsHintsAndMessageBoxes)
{
    i18n::LanguageDispatcher dispatcher;
    Screen screen;
    const struct
    {
        int language;
        const char *caption, *view, *print, *exit, *exitHint, *warning;
    } cases[] = {
        {2, "Reporte", "&Ver", "&Imprime", "&Salir", "Cierre la ventana", "Advertencia"},
        {3, "Report", "&View", "&Print", "E&xit", "Close the window", "Warning"},
        {1, "Relatorio", "&Visualiza", "&Imprime", "&Sair", "Fechar a janela", "Warning"},
    };
    for (const auto& c : cases) {
        dispatcher.setActiveLanguage(c.language);
        // Lets any events posted by the language change run before the captions are read.
        QCoreApplication::processEvents();
        EXPECT_EQ(screen.windowTitle(), QString::fromUtf8(c.caption));
        EXPECT_EQ(screen.B_Visualiza->text(), QString::fromUtf8(c.view));
        EXPECT_EQ(screen.B_Imprime->text(), QString::fromUtf8(c.print));
        EXPECT_EQ(screen.B_Sair->text(), QString::fromUtf8(c.exit));
        EXPECT_EQ(screen.B_Sair->toolTip(), QString::fromUtf8(c.exitHint));
        MessageSeen seen;
        ModalAnswer answer(readMessageAndClose(seen));
        // The box is opened without a parent, so its title has to follow the active language by
        // itself and not through the screen.
        app::showMessage(app::MessageType::Warning, QStringLiteral("x"));
        EXPECT_EQ(seen.title, QString::fromUtf8(c.warning));
    }
}

TEST(PrintForm, PreviewShowsTheReportModallyAndReleasesTheWindow)
{
    Screen screen;
    test::RowsPipeline rows({{{QStringLiteral("A"), 1}}});
    report::Report report;
    report.pipeline = &rows;
    report.detail.height = 5;
    QString shown;
    ModalAnswer answer([&](QWidget* w) {
        // The name is copied while the window exists; it can't be asked for once Preview has
        // returned.
        shown = w->objectName();
        w->close();
    });
    screen.Preview(&screen, &report);
    EXPECT_EQ(shown, QStringLiteral("F_Preview"));
    // The global pointer is null again after the modal run, so no later code can reach a preview
    // window that is gone.
    EXPECT_EQ(F_Preview, nullptr);
}

} // namespace
