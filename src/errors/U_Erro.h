#pragma once

#include "platform/widgets/TranslatedDialog.h"

#include <QString>
#include <QStringList>
#include <exception>

class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QToolButton;

// The error dialog, the application's exception handler once the host has synchronised: the server's
// wording of an error, with the raw text kept as technical information the user can copy. Errors of the
// online accounting integration open the list of accounting inconsistencies instead.
class TF_Erro : public vorta::widgets::TranslatedDialog
{
    Q_OBJECT
public:
    explicit TF_Erro(QWidget* parent = nullptr);

    QLabel* Image1 = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QLabel* Image2 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* Copiarinformaestcnicas1 = nullptr;
    QAction* Fechar1 = nullptr;

    // Never fails: what goes wrong while an error is being handled is added to what the dialog shows.
    void Translate(QObject* Sender, const std::exception& E);

    virtual void SpeedButton1Click(QObject* Sender);
    virtual void Copiarinformaestcnicas1Click(QObject* Sender);

    // The marker of the online accounting integration's errors.
    static constexpr const char* AccountingMarker = "CTB_ONLINE";

protected:
    void retranslateUi() override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The ordinary path: the server's wording of the message; `problems` are failures met while handling
    // it, added to the technical text.
    void showError(const QString& message, const QStringList& problems);
    // The accounting path: record the inconsistencies, list them, release the list, reset them.
    void showInconsistencies(const QString& message);
    QString wordingOf(const QString& message);
    void setMemoText(const QString& text);
    void centreOnScreen();

    QString sMensagemTecnica;
};

extern TF_Erro* F_Erro;
