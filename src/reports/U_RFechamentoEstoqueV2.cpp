#include "U_RFechamentoEstoqueV2.h"

#include "platform/app/MessageBox.h"
#include "platform/data/Variant.h"
#include "session/U_VORTA.h"

#include <QDateTime>

#include <memory>

TF_RFechamentoEstoqueV2* F_RFechamentoEstoqueV2 = nullptr;

TF_RFechamentoEstoqueV2::TF_RFechamentoEstoqueV2(QWidget* parent)
    : TranslatedDialog(parent)
{
    setObjectName(QStringLiteral("F_RFechamentoEstoqueV2"));
    resize(656, 376);
    retranslateUi();
}

void TF_RFechamentoEstoqueV2::retranslateUi()
{
    setWindowTitle(tr("EST27 - Saldo Estoque"));
}

void TF_RFechamentoEstoqueV2::Executar(bool Modal)
{
    const double servidor = DataHoraServidor();
    // Whole seconds, as the server's clock reads, so that exactly three hours apart is within range.
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime local(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()));
    if (!Modal) {
        show();
        return;
    }
    std::unique_ptr<TF_RFechamentoEstoqueV2> self(this); // destroyed before returning, on every path
    // More than 0.125 day (3 hours) either way; compared in seconds, free of rounding.
    const qint64 apart = local.secsTo(vorta::fromDays(servidor));
    if (apart > 3 * 3600 || apart < -3 * 3600) {
        vorta::app::showMessage(vorta::app::MessageType::Warning, tr("Data/hora do servidor é muito diferente do computador local."));
    } else {
        exec();
    }
    if (F_RFechamentoEstoqueV2 == this)
        F_RFechamentoEstoqueV2 = nullptr;
}
