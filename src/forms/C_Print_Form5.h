#pragma once

#include "C_Global_Form5.h"
#include "platform/widgets/PrinterDialog.h"
#include "platform/xlsx/QueryWorkbook.h"

#include <QHash>

#include <functional>

class QAbstractButton;
class QPrintDialog;

namespace vorta::widgets {
class KeyPreview;
class ToolbarButton;
} // namespace vorta::widgets

namespace vorta::report {
class Report;
}
namespace vorta::data {
class Query;
}

// The base of the report parameter screens: view, print and exit commands above the parameter fields,
// a guard that runs one view or print command at a time, and the hand-over to the preview window.
class TF_Print_Form5 : public TF_Global_Form5
{
    Q_OBJECT
public:
    using NotifyEvent = std::function<void(QObject* Sender)>;

    explicit TF_Print_Form5(QWidget* parent = nullptr);
    ~TF_Print_Form5() override;

    vorta::widgets::ToolbarButton* B_Visualiza = nullptr;
    vorta::widgets::ToolbarButton* B_Imprime = nullptr;
    vorta::widgets::ToolbarButton* B_Exportar = nullptr;
    vorta::widgets::ToolbarButton* B_Envia = nullptr;
    vorta::widgets::ToolbarButton* B_Sair = nullptr;
    QWidget* ToolButton1 = nullptr;
    QPrintDialog* PrintDialog1();

    bool BotaoClicado = false;
    NotifyEvent EventoVisualizaFilho;
    NotifyEvent EventoImprimeFilho;

    // The click handler a button runs; buttons start bound to the virtual handlers of their name, so a
    // derived window's override is reached. A derived window may bind another one before FormCreate.
    void bindClick(QAbstractButton* button, NotifyEvent handler);
    NotifyEvent clickHandler(QAbstractButton* button) const;

    // A concrete window runs FormCreate at the end of its constructor (after its own bindings).
    virtual void FormCreate(QObject* Sender);
    virtual void FormShow(QObject* Sender);
    virtual void FormKeyPress(QObject* Sender, QChar& Key);
    virtual void B_VisualizaClick(QObject* Sender);
    virtual void B_ImprimeClick(QObject* Sender);
    virtual void B_SairClick(QObject* Sender);
    virtual void ToolButton6Click(QObject* Sender);
    virtual void B_ConfiguraClick(QObject* Sender);
    // The form's key preview (on by default): the Enter rule sees the keys typed into its controls.
    void setKeyPreview(bool on);
    bool KeyPreview() const;

    // Shows a report in a preview window, released afterwards also on failure.
    void Preview(QObject* Sender, vorta::report::Report* Report);

    // The workbook of the spreadsheet exports; its worksheets accumulate over the exports of one form.
    vorta::xlsx::Workbook XLS;

    // Export: the dialog (modal, released when it closes) over the query and report of a derived screen.
    void exportar_relatorio(vorta::data::Query* Q_Registro, vorta::report::Report* ppRelatorio, qint32 NumeroTotalColunas);
    // The open query's rows into a workbook at the path, replacing a file there; then offers to open it.
    // A failure is shown, with its cause, and not passed on.
    void exportar_excel2(vorta::data::Query* Q_Registro, const QString& caminho);
    // The report printed into a PDF file at the path, after asking before replacing a file there. The
    // report's device is left as it was.
    void exportar_pdf(vorta::report::Report* ppRelatorio, const QString& caminho);
    // The export through spreadsheet automation, which this platform does not have: always an error.
    void exportar_excel(vorta::data::Query* Q_Registro, const QString& caminho, qint32 NumeroTotalColunas);

protected:
    void retranslateUi() override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Opens a workbook for viewing: the desktop's program, else LibreOffice, else a warning.
    void abrir_planilha(const QString& arquivo);
    void abrir_excel(const QString& arquivo);
    void abrir_openoffice(const QString& arquivo);
    QWidget* messageParent();

    void ChamaVisualizaFilho(QObject* Sender);
    void ChamaImprimeFilho(QObject* Sender);
    void runGuarded(const NotifyEvent& handler, QObject* sender);

    QHash<QAbstractButton*, NotifyEvent> clickHandlers_;
    vorta::widgets::KeyPreview* keyPreview_ = nullptr;
    vorta::widgets::PrinterDialog printDialog_;
};

// The form that runs the export dialog's exports.
extern TF_Print_Form5* F_Print_Form5;
