/*
 * Shows messages and plain errors in a modal box, or hands them to a process-wide sink when one is
 * set. Both functions check the sink first and return only when the sink has run or the user has
 * closed the box.
 */
#include "MessageBox.h"

#include <QCoreApplication>
#include <QMessageBox>

#include <utility>

namespace vorta::app {
namespace {

MessageSink& sink()
{
    static MessageSink current;
    return current;
}

} // namespace

void setMessageSink(MessageSink s)
{
    // Replaces the previous sink; passing an empty one brings the boxes back.
    sink() = std::move(s);
}

void showMessage(MessageType type, const QString& text, QWidget* parent)
{
    if (sink()) {
        // The sink gets the type and text only; the parent window plays no part.
        sink()(type, text);
        return;
    }
    QMessageBox box(parent);
    box.setObjectName(QStringLiteral("MessageBox"));
    switch (type) {
    case MessageType::Error:
        box.setIcon(QMessageBox::Critical);
        box.setWindowTitle(QCoreApplication::translate("vorta::app::MessageBox", "Error"));
        break;
    case MessageType::Warning:
        box.setIcon(QMessageBox::Warning);
        box.setWindowTitle(QCoreApplication::translate("vorta::app::MessageBox", "Warning"));
        break;
    case MessageType::Information:
        box.setIcon(QMessageBox::Information);
        box.setWindowTitle(QCoreApplication::translate("vorta::app::MessageBox", "Information"));
        break;
    case MessageType::Confirmation:
        box.setIcon(QMessageBox::Question);
        box.setWindowTitle(QCoreApplication::translate("vorta::app::MessageBox", "Confirm"));
        break;
    }
    box.setTextFormat(Qt::PlainText); // texts come from the database or the user: never markup
    box.setText(text);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

void showPlainError(const QString& text)
{
    if (sink()) {
        sink()(MessageType::Error, text);
        return;
    }
    // Has no parent, as the caller passes only a text and no window.
    QMessageBox box;
    box.setObjectName(QStringLiteral("MessageBox"));
    box.setIcon(QMessageBox::Critical);
    box.setWindowTitle(QCoreApplication::applicationName());
    // Exception text may contain characters such as "<", which must appear literally and not be
    // read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

} // namespace vorta::app
