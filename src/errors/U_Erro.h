#pragma once

#include "platform/widgets/TranslatedDialog.h"

#include <exception>

// The error dialog; the application's exception handler once the host has synchronised.
class TF_Erro : public vorta::widgets::TranslatedDialog
{
    Q_OBJECT
public:
    explicit TF_Erro(QWidget* parent = nullptr);

    void Translate(QObject* Sender, const std::exception& E);

protected:
    void retranslateUi() override;
};

extern TF_Erro* F_Erro;
