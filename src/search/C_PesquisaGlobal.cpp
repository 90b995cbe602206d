#include "C_PesquisaGlobal.h"

#include <QEvent>

TF_PesquisaGlobal* F_PesquisaGlobal = nullptr;

TF_PesquisaGlobal::TF_PesquisaGlobal(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("F_PesquisaGlobal"));
    retranslate();
}

void TF_PesquisaGlobal::retranslate()
{
    setWindowTitle(tr("Pesquisa "));
}

void TF_PesquisaGlobal::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QDialog::changeEvent(event);
}
