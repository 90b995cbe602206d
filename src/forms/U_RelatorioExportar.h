#pragma once

#include "C_Consult_Form5.h"

class QComboBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QToolButton;
class TF_Print_Form5;

namespace vorta::data {
class Query;
}
namespace vorta::report {
class Report;
}

// The export dialog of the report screens: a format ("Excel" writes the rows of the report's query into
// a workbook, "PDF" prints the report into a file) and a path; the exports themselves are run by a
// report form of its own, never shown.
class TF_RelatorioExportar : public TF_Consult_Form5
{
    Q_OBJECT
public:
    explicit TF_RelatorioExportar(QWidget* parent = nullptr);
    ~TF_RelatorioExportar() override;

    QLabel* Label1 = nullptr;
    QComboBox* cxComboFormaExportar = nullptr;
    QLabel* Label11 = nullptr;
    QLineEdit* caminho = nullptr;
    QToolButton* b_arquivo = nullptr;
    QFileDialog* SaveDialog1 = nullptr;

    // Set before the dialog is shown: the query the workbook export writes, the report the PDF export
    // prints, and the number of leading columns (0 for all), kept for the automation export.
    vorta::data::Query* Q_Registro = nullptr;
    vorta::report::Report* ppRelatorio = nullptr;
    qint32 NumeroTotalColunas = 0;

    void FormCreate(QObject* Sender) override;
    void FormShow(QObject* Sender) override;
    void FormDestroy(QObject* Sender) override;
    void B_LocalizaClick(QObject* Sender) override;
    void b_arquivoClick(QObject* Sender);

protected:
    void retranslateUi() override;
};

extern TF_RelatorioExportar* F_RelatorioExportar;
