#pragma once

#include <QDialog>
#include <QEvent>

namespace vorta::widgets {

// A window that sets all its visible texts in one function, at creation (the derived constructor calls
// it) and again whenever the language changes.
class TranslatedDialog : public QDialog
{
    Q_OBJECT
public:
    using QDialog::QDialog;

protected:
    virtual void retranslateUi() {}
    void changeEvent(QEvent* event) override
    {
        if (event->type() == QEvent::LanguageChange)
            retranslateUi();
        QDialog::changeEvent(event);
    }
};

} // namespace vorta::widgets
