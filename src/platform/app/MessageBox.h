#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace vorta::app {

enum class MessageType { Error, Warning, Information, Confirmation };

// The platform's modal message box: the type's icon and title, one OK button. The titles are the
// platform's own ("Warning", "Error", ...), translated into Spanish by the language dispatcher.
void showMessage(MessageType type, const QString& text, QWidget* parent = nullptr);
// The plain box the application shows for an exception when no handler is installed.
void showPlainError(const QString& text);

// Where the messages go instead of boxes, for the whole process: a program without a display hands
// each message to its own routine and nothing is shown. An empty sink (the default) shows the boxes.
using MessageSink = std::function<void(MessageType type, const QString& text)>;
void setMessageSink(MessageSink sink);

} // namespace vorta::app
