#pragma once

#include <QString>

class QWidget;

namespace vorta::app {

enum class MessageType { Error, Warning, Information, Confirmation };

// The platform's modal message box: the type's icon and title, one OK button. The titles are the
// platform's own ("Warning", "Error", ...), translated into Spanish by the language dispatcher.
void showMessage(MessageType type, const QString& text, QWidget* parent = nullptr);
// The plain box the application shows for an exception when no handler is installed.
void showPlainError(const QString& text);

} // namespace vorta::app
