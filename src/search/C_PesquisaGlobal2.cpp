#include "C_PesquisaGlobal2.h"

#include <QEvent>

TF_PesquisaGlobal2* F_PesquisaGlobal2 = nullptr;

TF_PesquisaGlobal2::TF_PesquisaGlobal2(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("F_PesquisaGlobal2"));
    retranslate();
}

void TF_PesquisaGlobal2::retranslate()
{
    setWindowTitle(tr("Pesquisa "));
}

void TF_PesquisaGlobal2::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QDialog::changeEvent(event);
}
