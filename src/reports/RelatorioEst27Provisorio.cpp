// A plain listing of the prepared rows and the summary, standing in for the EST27 layout until its own
// unit lands; that unit defines montaRelatorioEst27 and this file goes.

#include "U_RFechamentoEstoqueV2.h"

using namespace vorta::report;

namespace {

// Left and width are placed by the caller, while the height is fixed at 4 to match both detail
// bands below. Codes and descriptions pass no format.
Item text(const QString& field, double left, double width, Align align = Align::Left, const QString& format = {})
{
    Item i;
    i.kind = Item::Kind::DataText;
    i.field = field;
    i.left = left;
    i.width = width;
    i.height = 4;
    i.align = align;
    i.format = format;
    return i;
}

} // namespace

// Fills the form's own report in place and stores the addresses of its two pipelines, so the form
// has to outlive the printing. A second call on the same form would add the columns again.
void montaRelatorioEst27(TF_RFechamentoEstoqueV2& form)
{
    Report& r = form.ppReport1;
    r.page.documentName = QStringLiteral("EST27 - Saldo Estoque");
    r.pipeline = &form.ppBDEPipeline1;
    r.detail.height = 4;
    const QString number = QStringLiteral("#,0.00;-#,0.00");
    r.detail.add(text(QStringLiteral("CODIGO_PRODUTO"), 0, 15, Align::Right));
    r.detail.add(text(QStringLiteral("DESCRICAO_PRODUTO"), 17, 80));
    r.detail.add(text(QStringLiteral("PESO_TOTAL_ESTOQUE"), 100, 25, Align::Right, number));
    r.detail.add(text(QStringLiteral("VALOR_UNITARIO"), 127, 25, Align::Right, number));
    r.detail.add(text(QStringLiteral("VALOR_TOTAL"), 154, 30, Align::Right, number));

    // Shared ownership through r.subReport keeps this report alive after the function returns.
    auto resumo = std::make_shared<Report>();
    resumo->pipeline = &form.ppBDEPipeline2;
    resumo->detail.height = 4;
    resumo->detail.add(text(QStringLiteral("DESCRICAO_LINHA"), 0, 80));
    resumo->detail.add(text(QStringLiteral("TOTAL"), 100, 30, Align::Right, number));
    resumo->detail.add(text(QStringLiteral("PORCENTAGEM_TIPO_CONSERVACAO"), 132, 25, Align::Right, number));
    // Room for the gap of 2 above the sub-report and one of its rows of 4.
    r.summary.height = 6;
    r.subReport = resumo;
    r.subReportTop = 2;
}
