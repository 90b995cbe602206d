/*
 * Checks what happens to exceptions thrown inside app::guarded and to the wait cursor when a scope
 * is left by a throw. Without a handler the message appears in a box, with one the handler gets
 * the sender and the exception, and SilentAbort reaches neither. The handler belongs to the shared
 * Application instance, so it is reset before and after use.
 */
#include "platform/app/Application.h"
#include "platform/app/Hourglass.h"
#include "platform/base/Exception.h"
#include "support/ModalAnswer.h"
#include "support/QtPrinters.h"

#include <QApplication>

#include <gtest/gtest.h>

using namespace vorta;
using namespace vorta::test;

namespace {

TEST(Application, EscapingExceptionsGoToTheHandlerOrAPlainBoxAndTheSilentAbortToNobody)
{
    app::Application& application = app::Application::instance();
    application.resetExceptionHandler();
    QObject sender;

    MessageSeen seen;
    {
        ModalAnswer answer(readMessageAndClose(seen));
        app::guarded(&sender, [] { throw Exception(QStringLiteral("Falhou sem tratador")); });
        EXPECT_TRUE(answer.answered());
    }
    EXPECT_EQ(seen.text, QStringLiteral("Falhou sem tratador"));

    {
        ModalAnswer answer([](QWidget* w) { w->close(); }, 300);
        app::guarded(&sender, [] { throw SilentAbort(); });
        EXPECT_FALSE(answer.answered());
    }

    QObject* handledSender = nullptr;
    QString handled;
    application.setExceptionHandler([&](QObject* s, const std::exception& e) {
        handledSender = s;
        handled = QString::fromUtf8(e.what());
    });
    app::guarded(&sender, [] { throw DatabaseError(QStringLiteral("ORA-00001: unique constraint violated")); });
    EXPECT_EQ(handledSender, &sender);
    EXPECT_EQ(handled, QStringLiteral("ORA-00001: unique constraint violated"));
    // Emptied so that text left from the DatabaseError can't be mistaken for a reported
    // SilentAbort.
    handled.clear();
    app::guarded(&sender, [] { throw SilentAbort(); });
    EXPECT_TRUE(handled.isEmpty());
    // The handler captures local variables by reference, so it must be removed before they go out
    // of scope.
    application.resetExceptionHandler();
}

TEST(Application, TheHourglassComesBackOnEveryPath)
{
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    try {
        app::Hourglass busy;
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        throw Exception(QStringLiteral("x"));
    } catch (const Exception&) {
    }
    // Unwinding destroys busy before the catch block runs, so the cursor is already restored here.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

} // namespace
