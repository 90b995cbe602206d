#pragma once

#include "C_Form5.h"
#include "platform/widgets/PrinterDialog.h"

class QPrintDialog;

namespace vorta::widgets {
class DBGrid;
}

// A consultation window: locate, details, print and chart buttons, and sorting a result grid by the
// clicked column title.
class TF_Consult_Form5 : public TF_Single_Form5
{
    Q_OBJECT
public:
    explicit TF_Consult_Form5(QWidget* parent = nullptr);
    ~TF_Consult_Form5() override;

    QWidget* ToolButton1 = nullptr;
    vorta::widgets::ToolbarButton* B_Localiza = nullptr;
    vorta::widgets::ToolbarButton* b_detalhe = nullptr;
    vorta::widgets::ToolbarButton* b_imprime = nullptr;
    vorta::widgets::ToolbarButton* b_grafico = nullptr;
    // The printer dialog for derived windows, made on first use.
    QPrintDialog* PrintDialog1();

    virtual void B_LocalizaClick(QObject* Sender);
    // Sorts the grid's query by the clicked column; bind a grid's title click to it.
    virtual void CliqueTitulo(vorta::widgets::DBGrid* Grid, int Column);
    void bindTitleClick(vorta::widgets::DBGrid* grid);

protected:
    void retranslateUi() override;

private:
    vorta::widgets::PrinterDialog printDialog_;
};
