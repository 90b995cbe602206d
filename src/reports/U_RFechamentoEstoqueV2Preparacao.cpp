// The view and print commands of the stock balance screen: the checks, the preparation of the rows on
// the server, the two report queries, and the report on the printer or in the preview window.

#include "U_RFechamentoEstoqueV2.h"

#include "controls/NumEdit.h"
#include "forms/U_Preview.h"
#include "platform/app/Hourglass.h"
#include "platform/app/MessageBox.h"
#include "platform/base/Exception.h"
#include "platform/report/Devices.h"
#include "platform/widgets/ToolbarButton.h"
#include "session/U_VORTA.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>

#include <memory>
#include <utility>

using vorta::Variant;
using vorta::app::MessageType;
using vorta::app::showMessage;

// Sets the texts of the preparation block and of the two report queries; it opens and runs
// nothing. The lines are appended to what sql() already holds, so a second run on the same form
// would double each statement. Both report queries select from the same package function without
// parameters: what they return depends on the preparation block having run before them. In the
// summary, SUM(SUM(x)) over a partition adds up the grouped lines of one conservation type: lines
// worth 30 and 70 get shares of 30 and 70 percent.
void TF_RFechamentoEstoqueV2::abreQueriesRelatorio()
{
    // The arguments are passed by position, so the order of the names must follow the procedure's
    // own parameter list. The values are bound by name in B_VisualizaClick.
    Q_PreparaDados.sql() << QStringLiteral("begin")
                         << QStringLiteral("  vorta_pcp.pkg_consulta_estoque.carrega_registros_est06(:custo,");
    // As wide as the text up to and including the opening parenthesis, so the other arguments line
    // up under the first.
    const QString indent(QStringLiteral("  vorta_pcp.pkg_consulta_estoque.carrega_registros_est06(").size(), u' ');
    for (const char* p : {":data_base,", ":tabela_preco_estoque,", ":codigo_almoxarifado,", ":codigo_empresa,", ":linha,",
                          ":grupo_sif,", ":sequencial_produto);"})
        Q_PreparaDados.sql() << indent + QString::fromLatin1(p);
    Q_PreparaDados.sql() << QString() << QStringLiteral("end;");

    // The groups break on the codes: each description is followed by its code, so that two types or
    // lines described alike never interleave.
    Q_Relatorio.sql() << QStringLiteral("select ppl.*")
                      << QStringLiteral("  from table (vorta_pcp.pkg_consulta_estoque.ppl_consulta_saldo_estoque) ppl")
                      << QStringLiteral(" order by ppl.codigo_empresa") << QStringLiteral("         ,ppl.codigo_almoxarifado")
                      << QStringLiteral("         ,ppl.descricao_tipo_conservacao") << QStringLiteral("         ,ppl.tipo_conservacao")
                      << QStringLiteral("         ,ppl.descricao_linha") << QStringLiteral("         ,ppl.linha_produto")
                      << QStringLiteral("         ,to_number(ppl.codigo_produto)");

    // Each division is guarded by its own divisor: a type whose values or weights cancel out shows 0.
    Q_Resumo.sql()
        << QStringLiteral("SELECT /*PRG# 6089*/") << QStringLiteral("       tipo_conservacao")
        << QStringLiteral("      ,descricao_tipo_conservacao") << QStringLiteral("      ,descricao_linha")
        << QStringLiteral("      ,SUM(quantidade_total_estoque) qtd_total") << QStringLiteral("      ,SUM(peso_total_estoque) peso_total")
        << QStringLiteral("      ,decode(SUM(peso_total_estoque), 0, 0, SUM(valor_total) / SUM(peso_total_estoque)) valor_unitario")
        << QStringLiteral("      ,SUM(valor_total) total")
        << QStringLiteral("      ,decode(SUM(SUM(valor_total)) over(PARTITION BY tipo_conservacao), 0, 0, ((SUM(valor_total) / "
                          "SUM(SUM(valor_total)) over(PARTITION BY tipo_conservacao))) * 100) porcentagem_tipo_conservacao")
        << QStringLiteral("      ,decode(SUM(SUM(peso_total_estoque)) over(PARTITION BY tipo_conservacao), 0, 0, SUM(SUM(valor_total)) "
                          "over(PARTITION BY tipo_conservacao) / SUM(SUM(peso_total_estoque)) over(PARTITION BY tipo_conservacao)) "
                          "valor_unitario_total_tipo")
        << QStringLiteral("      ,decode(SUM(SUM(peso_total_estoque)) over(), 0, 0, SUM(SUM(valor_total)) over() / "
                          "SUM(SUM(peso_total_estoque)) over()) valor_unitario_total_geral")
        << QStringLiteral("  FROM (select *")
        << QStringLiteral("  from table (vorta_pcp.pkg_consulta_estoque.ppl_consulta_saldo_estoque) ppl)")
        << QStringLiteral(" GROUP BY tipo_conservacao,") << QStringLiteral("          descricao_tipo_conservacao,")
        << QStringLiteral("          descricao_linha") << QStringLiteral(" ORDER BY tipo_conservacao,")
        << QStringLiteral("          descricao_tipo_conservacao,") << QStringLiteral("          descricao_linha ") << QString();
}

// Serves both commands: the checks, the preparation and the opening of the queries are shared, and
// only at the end does Sender decide between print and preview. Each refused check shows its
// message and leaves by an exception, before the server prepares anything.
void TF_RFechamentoEstoqueV2::B_VisualizaClick(QObject* Sender)
{
    TF_Print_Form5::B_VisualizaClick(Sender);

    // The index counts from 0, so this is the third cost basis, the one that needs a price table;
    // a sequential of 0 means that none was chosen.
    if (RadioGroup1->ItemIndex() == 2 && nSeq_TabelaPreco.toDouble() == 0) {
        showMessage(MessageType::Error, tr("É necessário informar a Tabela de Preço!"), this);
        Ed_TabelaPreco->setFocus();
        throw vorta::SilentAbort();
    }
    // A typed zero and an empty field are both refused: the warehouse is mandatory.
    if (NumEdit1->Value() == 0 || NumEdit1->text().isEmpty()) {
        showMessage(MessageType::Error, tr("É necessário informar um Almoxarifado!"), this);
        if (NumEdit1->isVisible() && NumEdit1->isEnabled())
            NumEdit1->setFocus();
        throw vorta::SilentAbort();
    }

    Q_PreparaDados.close();
    const Variant empresa = empresaSelecionada();
    // With no company selected the block receives 0 instead of a null.
    Q_PreparaDados.paramByName(QStringLiteral("codigo_empresa")).setAsFloat(empresa.isNull() || empresa.isEmpty() ? 0 : empresa.toDouble());
    // Passed on as it stands, including the two special values: 0 for all products and -1 for a
    // product outside the listed lines.
    Q_PreparaDados.paramByName(QStringLiteral("sequencial_produto")).setAsFloat(vSequencialProduto);
    Q_PreparaDados.paramByName(QStringLiteral("data_base")).setAsDate(DataBase->date());
    Q_PreparaDados.paramByName(QStringLiteral("codigo_almoxarifado")).setAsFloat(double(NumEdit1->Value()));
    Q_PreparaDados.paramByName(QStringLiteral("custo")).setAsInteger(RadioGroup1->ItemIndex());
    Q_PreparaDados.paramByName(QStringLiteral("grupo_sif")).setAsFloat(double(NumEdit3->Value()));
    Q_PreparaDados.paramByName(QStringLiteral("tabela_preco_estoque")).setAsFloat(nSeq_TabelaPreco.toDouble());

    // Key 1 must be emptied before the loop, or the codes of an earlier run would stay in the list
    // beside the new ones.
    LimpaClausulaIn(1);
    int linhas = 0;
    if (!Memo1->toPlainText().isEmpty()) {
        // Walks the memo's text blocks, one for each line ended by a line break; a long line that
        // merely wraps on the screen stays one code.
        for (QTextBlock b = Memo1->document()->begin(); b.isValid(); b = b.next()) {
            const QString linha = b.text();
            // Trimming serves this test only: a blank line is skipped, while any other is looked
            // up exactly as typed.
            if (linha.trimmed().isEmpty())
                continue;
            Q_ValidaLinha.close();
            Q_ValidaLinha.paramByName(QStringLiteral("codigo_linha")).setAsString(linha);
            Q_ValidaLinha.open();
            // One unknown code stops the whole command, unlike insereLinhasConhecidas, which skips
            // it. Codes already put under key 1 stay there until the list is next emptied.
            if (Q_ValidaLinha.eof()) {
                showMessage(MessageType::Error, tr("Linha (%1) não cadastrada!").arg(linha), this);
                Memo1->setFocus();
                throw vorta::SilentAbort();
            }
            // Stores the code as the database returned it, not the text typed in the memo.
            InsereClausulaIn(1, Variant::fromString(Q_ValidaLinha.fieldByName(QStringLiteral("CODIGO_LINHA")).asString()));
            ++linhas;
        }
    }
    // A flag, not a line code: it tells whether the memo gave any codes. Three listed lines send
    // 1; an empty memo, or one with blank lines only, sends 0.
    Q_PreparaDados.paramByName(QStringLiteral("linha")).setAsFloat(linhas > 0 ? 1 : 0);

    {
        // The block ends the hourglass before the print dialog or the preview comes up.
        vorta::app::Hourglass busy;
        // Must come before the two queries are opened, since they read the rows this call
        // prepares.
        Q_PreparaDados.execSql();
        // The report reads the rows once, front to back (another pass, a print from the preview, runs
        // them again), so they are not kept as they are read.
        Q_Relatorio.setForwardOnly(true);
        Q_Resumo.setForwardOnly(true);
        // Closing first makes the open run the statement again, on the rows just prepared.
        Q_Relatorio.close();
        Q_Relatorio.open();
        Q_Resumo.close();
        Q_Resumo.open();
    }

    if (Sender == B_Imprime) {
        ppReport1.allowPrintToFile = true;
        // Set only while imprimeEm is running. The flag is raised after the function returns, so
        // an exception inside it leaves the result false.
        if (saida_) {
            saida_(*this);
            saidaGravada_ = true;
            return;
        }
        // The report object is kept between commands and may still carry the device of a PDF or
        // preview run, so each path sets its own.
        ppReport1.deviceType = vorta::report::DeviceType::Printer;
        vorta::report::print(ppReport1, this);
        return;
    }
    ppReport1.deviceType = vorta::report::DeviceType::Screen;
    // Cleans up however the preview ends, also by an exception. The window goes first, while the
    // queries behind its report are still open; then the global pointer is cleared and both
    // queries are closed.
    struct Release
    {
        TF_RFechamentoEstoqueV2* form;
        ~Release()
        {
            delete F_Preview;
            F_Preview = nullptr;
            form->Q_Relatorio.close();
            form->Q_Resumo.close();
        }
    } release{this};
    F_Preview = new TF_Preview(this);
    F_Preview->Execute(&ppReport1);
}

// Runs the print command with the report directed to a PDF file. The lambda may hold the file name
// by reference because imprimeEm uses it only before returning.
bool TF_RFechamentoEstoqueV2::imprimeEmPdf(const QString& arquivo)
{
    return imprimeEm([&arquivo](TF_RFechamentoEstoqueV2& form) {
        form.ppReport1.deviceType = vorta::report::DeviceType::PdfFile;
        form.ppReport1.pdfFileName = arquivo;
        vorta::report::print(form.ppReport1, &form);
    });
}

// A click returns nothing, so the function to run and its outcome travel through saida_ and
// saidaGravada_. The result stays false when a check refuses, when an error occurs, or when the
// button is disabled, as the click then does nothing.
bool TF_RFechamentoEstoqueV2::imprimeEm(const std::function<void(TF_RFechamentoEstoqueV2& form)>& saida)
{
    saida_ = saida;
    saidaGravada_ = false;
    B_Imprime->click(); // the print command as the button runs it: errors go to the application's handler
    // Without this the user's next click on the print button would run the old function instead of
    // printing.
    saida_ = nullptr;
    return std::exchange(saidaGravada_, false);
}
