/*
 * Adds locate, details, print and chart buttons to the base window and sorts a grid again when a
 * column title is clicked. bindTitleClick routes a grid's signal to CliqueTitulo, which rewrites
 * the end of that grid's SQL and reopens its query. Marker comments left in the SQL let the next
 * click find the earlier ordering and replace it.
 */
#include "C_Consult_Form5.h"

#include "platform/app/Application.h"
#include "platform/app/Hourglass.h"
#include "platform/base/Exception.h"
#include "platform/data/Query.h"
#include "platform/widgets/DBGrid.h"
#include "platform/widgets/ExitCheck.h"
#include "platform/widgets/ToolbarButton.h"

#include <QPrintDialog>

using vorta::app::guarded;
using vorta::widgets::Glyph;
using vorta::widgets::ToolbarButton;

TF_Consult_Form5::TF_Consult_Form5(QWidget* parent)
    : TF_Single_Form5(parent)
{
    setObjectName(QStringLiteral("F_Consult_Form5"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    ToolButton1 = vorta::widgets::toolbarDivider(QStringLiteral("ToolButton1"));
    B_Localiza = new ToolbarButton(QStringLiteral("B_Localiza"), Glyph::Locate);
    b_detalhe = new ToolbarButton(QStringLiteral("b_detalhe"), Glyph::Details);
    b_imprime = new ToolbarButton(QStringLiteral("b_imprime"), Glyph::Print);
    b_grafico = new ToolbarButton(QStringLiteral("b_grafico"), Glyph::Chart);
    for (QWidget* w : {ToolButton1, static_cast<QWidget*>(B_Localiza), static_cast<QWidget*>(b_detalhe),
                       static_cast<QWidget*>(b_imprime), static_cast<QWidget*>(b_grafico)})
        addToToolBar(w);
    b_grafico->hide();
    connect(B_Localiza, &QToolButton::clicked, this, [this] { guarded(this, [this] { B_LocalizaClick(B_Localiza); }); });
    // Must follow the creation of all four buttons, because the check in retranslateUi tests
    // B_Localiza alone.
    retranslateUi();
}

TF_Consult_Form5::~TF_Consult_Form5() = default;

void TF_Consult_Form5::retranslateUi()
{
    TF_Single_Form5::retranslateUi();
    if (!B_Localiza)
        return;
    setWindowTitle(QStringLiteral("F_Consult_Form5"));
    B_Sair->setToolTip(tr("Fechar a janela"));
    B_Localiza->setText(tr("&Localizar"));
    B_Localiza->setToolTip(tr("Localiza um registro"));
    b_detalhe->setText(tr("&Detalhes"));
    b_detalhe->setToolTip(tr("Exibir detalhes do item selecionado"));
    b_imprime->setText(tr("&Imprime"));
    b_imprime->setToolTip(tr("Imprimir os dados da consulta"));
    b_grafico->setText(tr("&Gráfico"));
    b_grafico->setToolTip(tr("Exibir o gráfico da consulta"));
}

QPrintDialog* TF_Consult_Form5::PrintDialog1()
{
    return printDialog_.get(this, false);
}

// Throwing instead of returning also stops an override that calls this first and then searches.
void TF_Consult_Form5::B_LocalizaClick(QObject*)
{
    // Taking the focus away makes the focused control finish its editing; a failed exit check stops the
    // search.
    if (!vorta::widgets::leaveActiveControl(this))
        throw vorta::SilentAbort();
}

void TF_Consult_Form5::bindTitleClick(vorta::widgets::DBGrid* grid)
{
    connect(grid, &vorta::widgets::DBGrid::titleClick, this,
            [this, grid](int column) { guarded(grid, [&] { CliqueTitulo(grid, column); }); });
}

void TF_Consult_Form5::CliqueTitulo(vorta::widgets::DBGrid* Grid, int Column)
{
    vorta::app::Hourglass busy;
    vorta::data::Query* query = Grid->query();
    if (!query)
        return;
    const QString field = query->fieldNames().value(Column);
    QStringList& lines = query->sql();
    // Ends as the index of the last line holding the marker, with 0 standing for not found.
    qsizetype marker = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines.at(i).contains(QStringLiteral("/* Clausula ORDER BY */")))
            marker = i;
    }
    query->close();
    Grid->refresh();
    // With the marker at index 5 of 7 lines, 5 and 6 are erased and a fresh marker and ordering
    // are added, so repeated clicks do not pile up. Whatever follows the marker is lost, and a
    // statement with its own ORDER BY needs the marker on a line just before it.
    if (marker >= 1)
        lines.erase(lines.begin() + marker, lines.end());
    else
        lines << QStringLiteral("/* Clausula WHERE */");
    lines << QStringLiteral("/* Clausula ORDER BY */");
    // The name is quoted as an SQL identifier, with inner quotes doubled: A"B becomes "A""B".
    lines << QStringLiteral("ORDER BY \"") + QString(field).replace(u'"', QStringLiteral("\"\"")) + u'"';
    query->open();
    Grid->refresh();
}
