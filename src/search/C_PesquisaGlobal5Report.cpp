#include "C_PesquisaGlobal5Report.h"

#include <QEvent>

TF_PesquisaGlobal5Report* F_PesquisaGlobal5Report = nullptr;

TF_PesquisaGlobal5Report::TF_PesquisaGlobal5Report(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("F_PesquisaGlobal5Report"));
    retranslate();
}

void TF_PesquisaGlobal5Report::retranslate()
{
    setWindowTitle(tr("Pesquisa "));
}

void TF_PesquisaGlobal5Report::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QDialog::changeEvent(event);
}
