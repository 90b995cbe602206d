// The export operations of the report forms: the export dialog, the workbook of a query's rows, the
// report printed into a PDF file, and opening a workbook in an outside program.

#include "C_Print_Form5.h"

#include "U_RelatorioExportar.h"
#include "platform/app/Application.h"
#include "platform/app/Hourglass.h"
#include "platform/app/MessageBox.h"
#include "platform/base/Exception.h"
#include "platform/data/Query.h"
#include "platform/office/Opener.h"
#include "platform/report/Devices.h"
#include "platform/report/ReportModel.h"
#include "platform/xlsx/XlsxWriter.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>

#include <algorithm>
#include <memory>

using vorta::app::MessageType;
using vorta::app::showMessage;

TF_Print_Form5* F_Print_Form5 = nullptr;

namespace {

bool askYesNo(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text)
{
    QMessageBox box(icon, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    box.setObjectName(QStringLiteral("MessageBox"));
    box.setTextFormat(Qt::PlainText);
    return box.exec() == QMessageBox::Yes;
}

} // namespace

QWidget* TF_Print_Form5::messageParent()
{
    // The form that runs the dialog's exports is never shown: its messages stand over the dialog.
    return isVisible() ? this : QApplication::activeWindow();
}

void TF_Print_Form5::exportar_relatorio(vorta::data::Query* Q_Registro, vorta::report::Report* ppRelatorio, qint32 NumeroTotalColunas)
{
    struct Forget
    {
        ~Forget() { F_RelatorioExportar = nullptr; }
    } forget;
    F_RelatorioExportar = new TF_RelatorioExportar;
    vorta::app::Application::instance().own(F_RelatorioExportar);
    std::unique_ptr<TF_RelatorioExportar> release(F_RelatorioExportar); // released also when showing fails
    F_RelatorioExportar->Q_Registro = Q_Registro;
    F_RelatorioExportar->ppRelatorio = ppRelatorio;
    // A count of columns outside the query's fields means all of them, or as many as there are.
    const int fields = Q_Registro && Q_Registro->isActive() ? Q_Registro->fieldCount() : 0;
    F_RelatorioExportar->NumeroTotalColunas = std::clamp(NumeroTotalColunas, 0, fields);
    F_RelatorioExportar->exec();
}

void TF_Print_Form5::exportar_excel2(vorta::data::Query* Q_Registro, const QString& caminho)
{
    try {
        if (!Q_Registro)
            throw vorta::Exception(tr("Não há consulta para exportar."));
        // The first worksheet holds nothing between saves: each save fills it from the query.
        XLS.Filename = caminho;
        XLS.addSheet();
        XLS.setSheetName(0, QStringLiteral("Relatório"));
        vorta::app::Hourglass busy;
        XLS.save([&](vorta::xlsx::Sheet& sheet) { vorta::xlsx::writeQuery(sheet, *Q_Registro); });
    } catch (const std::exception& e) {
        // The cause comes with the message: a workbook fails to be written for reasons of the disk far
        // more often than for a missing office program.
        showMessage(MessageType::Information,
                    tr("Erro ao Gerar Arquivo! Por favor verifique se esta instalado o programa: Office ou OpenOffice.") + QStringLiteral("\n\n")
                        + QString::fromUtf8(e.what()),
                    messageParent());
        return;
    }
    if (askYesNo(messageParent(), QMessageBox::Question, tr(".:: Processo Concluído ::."),
                 tr("Exportação concluída! ") + u'\n' + tr("Deseja visualizar a planilha?")))
        abrir_planilha(XLS.Filename);
}

void TF_Print_Form5::exportar_pdf(vorta::report::Report* ppRelatorio, const QString& caminho)
{
    if (!ppRelatorio)
        throw vorta::Exception(tr("Não há relatório para exportar."));
    if (QFileInfo::exists(caminho)
        && !askYesNo(messageParent(), QMessageBox::Warning, QCoreApplication::translate("vorta::app::MessageBox", "Warning"),
                     tr("O Arquivo informado já existe. ") + u'\n' + tr("Deseja sobrescrever o arquivo existente?")))
        return;
    // The report's device is put back afterwards: a later print never goes into this file unasked.
    struct Restore
    {
        vorta::report::Report& report;
        vorta::report::DeviceType device = report.deviceType;
        QString file = report.pdfFileName;
        ~Restore()
        {
            report.deviceType = device;
            report.pdfFileName = file;
        }
    } restore{*ppRelatorio};
    ppRelatorio->deviceType = vorta::report::DeviceType::PdfFile;
    ppRelatorio->pdfFileName = caminho;
    {
        vorta::app::Hourglass busy;
        vorta::report::print(*ppRelatorio, messageParent());
    }
    showMessage(MessageType::Information, tr("Relatório exportado com sucesso"), messageParent());
}

void TF_Print_Form5::exportar_excel(vorta::data::Query*, const QString&, qint32)
{
    throw vorta::Exception(tr("A exportação pela automação do Excel não existe nesta plataforma. "
                              "Use o formato Excel do diálogo de exportação, que grava a planilha diretamente."));
}

void TF_Print_Form5::abrir_excel(const QString& arquivo)
{
    vorta::office::openWithDesktop(arquivo);
}

void TF_Print_Form5::abrir_openoffice(const QString& arquivo)
{
    vorta::office::openWithLibreOffice(arquivo);
}

void TF_Print_Form5::abrir_planilha(const QString& arquivo)
{
    try {
        abrir_excel(arquivo);
        return;
    } catch (const std::exception&) {
    }
    try {
        abrir_openoffice(arquivo);
        return;
    } catch (const std::exception&) {
    }
    QMessageBox box(QMessageBox::Warning, tr(".:: Advertência ::."),
                    tr("Não foi possível iniciar o Microsoft Excel ou o OpenOffice.") + u'\n'
                        + tr("Verifique se algum destes softwares estão instalado!"),
                    QMessageBox::Ok, messageParent());
    box.setObjectName(QStringLiteral("MessageBox"));
    box.setTextFormat(Qt::PlainText);
    box.exec();
}
