#pragma once

#include <QDialog>

// The stock balance report screen "EST27 - Saldo Estoque".
class TF_RFechamentoEstoqueV2 : public QDialog
{
    Q_OBJECT
public:
    explicit TF_RFechamentoEstoqueV2(QWidget* parent = nullptr);

    // Shows the screen: modally after a check of the server's clock (the form is destroyed when it
    // ends), or modelessly. The form must have been created with new.
    void Executar(bool Modal);

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
};

extern TF_RFechamentoEstoqueV2* F_RFechamentoEstoqueV2;
