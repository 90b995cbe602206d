#pragma once

#include <QDialog>

#include <exception>

// The error dialog; the application's exception handler once the host has synchronised.
class TF_Erro : public QDialog
{
    Q_OBJECT
public:
    explicit TF_Erro(QWidget* parent = nullptr);

    void Translate(QObject* Sender, const std::exception& E);

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
};

extern TF_Erro* F_Erro;
