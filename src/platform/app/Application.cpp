/*
 * Keeps the single application object, created on first use and removed by destroy. It borrows the
 * host's QApplication or makes its own, tracks registered objects through guarded pointers, and
 * routes exceptions from guarded event handlers to the installed handler or a plain message.
 */
#include "Application.h"

#include "MessageBox.h"
#include "platform/base/Exception.h"

#include <QApplication>

#include <stdexcept>

namespace vorta::app {
namespace {

Application*& current()
{
    static Application* app = nullptr;
    return app;
}

// QApplication keeps referring to argc and argv for its whole life, so they need static storage.
int fakeArgc = 1;
char fakeName[] = "est27";
char* fakeArgv[] = {fakeName, nullptr};

} // namespace

Application& Application::instance()
{
    // If the constructor throws, the pointer stays null and the next call tries again.
    if (!current())
        current() = new Application;
    return *current();
}

bool Application::exists()
{
    return current() != nullptr;
}

void Application::destroy()
{
    Application* app = current();
    current() = nullptr;
    // Without an application object left (the process is ending), windows cannot be freed safely.
    if (app && QCoreApplication::instance())
        delete app;
}

Application::Application()
{
    if (!QCoreApplication::instance())
        ownQApplication_ = std::make_unique<QApplication>(fakeArgc, fakeArgv);
    else if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        throw std::runtime_error("The host's application object has no widgets (QApplication needed)");
}

Application::~Application()
{
    // Newest first, so later objects go before those they may depend on; an object already freed
    // reads as null, and deleting null does nothing.
    for (auto it = owned_.rbegin(); it != owned_.rend(); ++it)
        delete it->data();
    owned_.clear();
    window_.reset();
    // Must come before the QApplication is released, while pending deletions of widgets can still
    // run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ownQApplication_.reset();
}

QWidget* Application::ensureWindow()
{
    if (!window_) {
        window_ = std::make_unique<QWidget>();
        window_->setObjectName(QStringLiteral("Application"));
        window_->setAttribute(Qt::WA_DontShowOnScreen);
    }
    return window_.get();
}

void Application::own(QObject* object)
{
    // Dropping dead entries keeps the list from growing with each report window opened and closed.
    std::erase_if(owned_, [](const QPointer<QObject>& p) { return p.isNull(); });
    owned_.emplace_back(object);
}

void Application::handleException(QObject* sender, const std::exception& e) noexcept
{
    if (dynamic_cast<const SilentAbort*>(&e))
        return;
    try {
        if (handler_) {
            handler_(sender, e);
            return;
        }
    } catch (const SilentAbort&) {
        return;
    } catch (const std::exception& inner) {
        // The handler itself failed (a lost connection, say): show both texts plainly.
        try {
            showPlainError(QString::fromUtf8(e.what()) + QStringLiteral("\n\n") + QString::fromUtf8(inner.what()));
        } catch (...) {
        }
        return;
    } catch (...) {
    }
    // Reached when no handler is installed, or when the handler threw something that is not a
    // std::exception.
    try {
        showPlainError(QString::fromUtf8(e.what()));
    } catch (...) {
    }
}

} // namespace vorta::app
