#pragma once

// The error dialog installed as the application's exception handler, as the hand-over installs it, and
// a small window of the framework whose command runs whatever the test gives it on a plant's database.

#include "errors/U_Erro.h"
#include "forms/C_Form5.h"
#include "platform/app/Application.h"
#include "platform/widgets/ToolbarButton.h"
#include "support/Engines.h"
#include "support/ModalAnswer.h"
#include "support/TestDatabase.h"

#include <QApplication>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace vorta::test {

class CommandWindow : public TF_Single_Form5
{
public:
    CommandWindow()
    {
        setObjectName(QStringLiteral("F_Comando"));
        B_Grava = new widgets::ToolbarButton(QStringLiteral("B_Grava"), widgets::Glyph::Ok);
        addToToolBar(B_Grava);
        connect(B_Grava, &QToolButton::clicked, this,
                [this] { app::guarded(B_Grava, [this] { B_GravaClick(B_Grava); }); });
        resize(300, 120);
    }
    void B_GravaClick(QObject*) { command(); }

    widgets::ToolbarButton* B_Grava;
    std::function<void()> command;
};

class ErrorHandling : public ::testing::Test
{
protected:
    // The plant the errors come from: the embedded one unless a fixture says otherwise.
    virtual const Plant& plant() const { return emptyPlant(Engine::Embedded); }

    void SetUp() override
    {
        connection = std::make_unique<Connection>(plant());
        alias = std::make_unique<DataBaseAlias>(*connection);
        dialog = std::make_unique<TF_Erro>();
        app::Application::instance().setExceptionHandler([this](QObject* sender, const std::exception& e) {
            ++handled;
            dialog->Translate(sender, e);
        });
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void TearDown() override
    {
        app::Application::instance().resetExceptionHandler();
        window.hide();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        dialog.reset();
        alias.reset();
        connection.reset();
    }

    // Presses the window's command, which runs `command`; `answer` gets the first modal window.
    void press(std::function<void()> command, std::function<void(QWidget*)> answer, bool expectWindow = true)
    {
        window.command = std::move(command);
        ModalAnswer modal(std::move(answer), expectWindow ? 10000 : 400);
        window.B_Grava->click();
        EXPECT_EQ(modal.answered(), expectWindow);
        EXPECT_FALSE(modal.timedOut() && expectWindow);
    }

    std::unique_ptr<Connection> connection;
    std::unique_ptr<DataBaseAlias> alias;
    std::unique_ptr<TF_Erro> dialog;
    CommandWindow window;
    int handled = 0;
};

// The same, on each engine's plant.
class ErrorHandlingOnEngines : public ErrorHandling, public ::testing::WithParamInterface<Engine>
{
protected:
    const Plant& plant() const override { return emptyPlant(GetParam()); }
};

} // namespace vorta::test
