#pragma once

#include <QDialog>

// A shared search dialog ("Pesquisa "): one instance for the library's whole life.
class TF_PesquisaGlobal5 : public QDialog
{
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal5(QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
};

extern TF_PesquisaGlobal5* F_PesquisaGlobal5;
