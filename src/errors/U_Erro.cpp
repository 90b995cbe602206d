#include "U_Erro.h"

#include "platform/app/MessageBox.h"


TF_Erro* F_Erro = nullptr;

TF_Erro::TF_Erro(QWidget* parent)
    : TranslatedDialog(parent)
{
    setObjectName(QStringLiteral("F_Erro"));
    retranslateUi();
}

void TF_Erro::retranslateUi()
{
    setWindowTitle(tr("Mensagem"));
}

void TF_Erro::Translate(QObject*, const std::exception& E)
{
    // Until the dialog is built, the error is shown in a plain box with its own text.
    vorta::app::showMessage(vorta::app::MessageType::Error, QString::fromUtf8(E.what()));
}
