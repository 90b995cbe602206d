#pragma once

#include "forms/C_Form5.h"
#include "platform/data/Query.h"
#include "platform/report/Pipeline.h"
#include "platform/report/ReportModel.h"

#include <QString>

namespace vorta::errors {
class GridFooter;
}
namespace vorta::widgets {
class DBGrid;
class ToolbarButton;
} // namespace vorta::widgets

// "Inconsistências Contábeis": the accounting inconsistencies the server recorded for the error being
// handled, in a read-only grid, with their printed list.
class TF_ProcessarContabilizacaoInconsistencia : public TF_Single_Form5
{
    Q_OBJECT
public:
    explicit TF_ProcessarContabilizacaoInconsistencia(QWidget* parent = nullptr);
    ~TF_ProcessarContabilizacaoInconsistencia() override;

    QWidget* ToolButton1 = nullptr;
    vorta::widgets::ToolbarButton* B_Imprime = nullptr;
    vorta::widgets::DBGrid* cxGrid1 = nullptr;
    // The grid's footer row: the number of rows under the first column.
    vorta::errors::GridFooter* cxGrid1Footer = nullptr;

    vorta::data::Query Q_Inconsistencia;
    vorta::report::QueryPipeline Q_Relatorio{Q_Inconsistencia};
    vorta::report::Report Relatorio;

    QString sEmpresaContabil;
    QString sPeriodoContabil;

    // Closes and opens the list's query again, the grid and its footer following; whether it has rows.
    bool reopen();

    void FormCreate(QObject* Sender) override;
    void FormShow(QObject* Sender) override;
    virtual void B_ImprimeClick(QObject* Sender);
    void RelatorioBeforePrint();

protected:
    void retranslateUi() override;

private:
    void arrangeColumns();
    void countRows();
    void showCount();

    int rowCount_ = 0;
};

extern TF_ProcessarContabilizacaoInconsistencia* F_ProcessarContabilizacaoInconsistencia;
