#pragma once

#include "platform/widgets/TranslatedDialog.h"

// The stock balance report screen "EST27 - Saldo Estoque".
class TF_RFechamentoEstoqueV2 : public vorta::widgets::TranslatedDialog
{
    Q_OBJECT
public:
    explicit TF_RFechamentoEstoqueV2(QWidget* parent = nullptr);
    ~TF_RFechamentoEstoqueV2() override;

    // Shows the screen: modally after a check of the server's clock (the form is destroyed when it
    // ends), or modelessly. When reading the server's clock fails the form is destroyed before the
    // error goes on. The form must have been created with new.
    void Executar(bool Modal);

protected:
    void retranslateUi() override;
};

extern TF_RFechamentoEstoqueV2* F_RFechamentoEstoqueV2;
