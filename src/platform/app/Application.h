#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <exception>
#include <stdexcept>
#include <functional>
#include <memory>
#include <vector>

class QApplication;

namespace vorta::app {

// The library's application object: the host's QApplication when there is one (its own otherwise),
// the hidden application window, the objects the library owns for its whole life, and the handler that
// every exception escaping an event handler goes to.
class Application : public QObject
{
    Q_OBJECT
public:
    using ExceptionHandler = std::function<void(QObject* sender, const std::exception& e)>;

    static Application& instance();
    static bool exists();
    // Frees the application object and whatever it still owns (the library is being unloaded).
    static void destroy();

    // The hidden window that owns the library's windows; created on first request.
    QWidget* ensureWindow();
    QWidget* window() const { return window_.get(); }

    // Objects freed with the application object unless freed before.
    void own(QObject* object);

    void setExceptionHandler(ExceptionHandler handler) { handler_ = std::move(handler); }
    void resetExceptionHandler() { handler_ = nullptr; }
    bool hasExceptionHandler() const { return bool(handler_); }
    // The silent abort is dropped; anything else goes to the installed handler, or before one is
    // installed to a plain message box with the exception's text.
    void handleException(QObject* sender, const std::exception& e) noexcept;

private:
    Application();
    ~Application() override;

    std::unique_ptr<QApplication> ownQApplication_;
    std::unique_ptr<QWidget> window_;
    std::vector<QPointer<QObject>> owned_;
    ExceptionHandler handler_;
};

// Runs an event handler's body; an exception that escapes it goes to the application's handler.
template<typename F>
void guarded(QObject* sender, F&& body) noexcept
{
    try {
        body();
    } catch (const std::exception& e) {
        Application::instance().handleException(sender, e);
    } catch (...) {
        Application::instance().handleException(sender, std::runtime_error("Unknown error"));
    }
}

} // namespace vorta::app
