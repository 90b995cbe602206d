#include "U_RFechamentoEstoqueV2.h"

#include "platform/app/MessageBox.h"
#include "platform/data/Variant.h"
#include "session/U_VORTA.h"

#include <QDateTime>

#include <cmath>
#include <memory>

TF_RFechamentoEstoqueV2* F_RFechamentoEstoqueV2 = nullptr;

TF_RFechamentoEstoqueV2::TF_RFechamentoEstoqueV2(QWidget* parent)
    : TranslatedDialog(parent)
{
    setObjectName(QStringLiteral("F_RFechamentoEstoqueV2"));
    resize(656, 376);
    retranslateUi();
}

TF_RFechamentoEstoqueV2::~TF_RFechamentoEstoqueV2()
{
    if (F_RFechamentoEstoqueV2 == this)
        F_RFechamentoEstoqueV2 = nullptr;
}

void TF_RFechamentoEstoqueV2::retranslateUi()
{
    setWindowTitle(tr("EST27 - Saldo Estoque"));
}

void TF_RFechamentoEstoqueV2::Executar(bool Modal)
{
    std::unique_ptr<TF_RFechamentoEstoqueV2> self(this); // destroyed before returning, but for a modeless show
    const double servidor = DataHoraServidor();
    // Whole seconds, as the server's clock reads, so that exactly three hours apart is within range.
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime local(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()));
    if (!Modal) {
        show();
        self.release(); // the application object owns it from now on
        return;
    }
    // More than 0.125 day (3 hours) either way; both counts are whole seconds, so compared in seconds,
    // free of rounding.
    const qint64 apart = std::llround((servidor - vorta::toDays(local)) * 86400.0);
    if (apart > 3 * 3600 || apart < -3 * 3600) {
        vorta::app::showMessage(vorta::app::MessageType::Warning, tr("Data/hora do servidor é muito diferente do computador local."));
    } else {
        exec();
    }
}
