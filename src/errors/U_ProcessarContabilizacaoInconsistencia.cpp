/*
 * Runs one SQL select over the recorded accounting inconsistencies, shows the rows in a grid with
 * a total beneath, and prints them as a report. The constructor builds the widgets, writes the
 * statement and hands the query to the grid, then calls FormCreate, where reopen fetches the rows,
 * arranges the columns and counts. Q_Inconsistencia is shared by the grid, the count and the
 * report pipeline, so a change to its SQL reaches all three. The report's company and period are
 * stored at creation and copied into its header just before printing.
 */
#include "U_ProcessarContabilizacaoInconsistencia.h"

#include "GridFooter.h"
#include "InconsistencyReport.h"
#include "platform/app/Application.h"
#include "platform/app/Hourglass.h"
#include "platform/base/FormatSettings.h"
#include "platform/data/Variant.h"
#include "platform/report/Devices.h"
#include "platform/report/NumberFormat.h"
#include "platform/widgets/DBGrid.h"
#include "platform/widgets/ToolbarButton.h"
#include "session/U_VORTA.h"

#include <QDate>
#include <QHeaderView>
#include <QVBoxLayout>
#include <algorithm>

using vorta::app::guarded;

TF_ProcessarContabilizacaoInconsistencia* F_ProcessarContabilizacaoInconsistencia = nullptr;

namespace {

// The name of a field to look up in the result, and its width in the grid.
struct Column
{
    const char* field;
    int width; // 0: the rest of the grid
};

// The order here is the order on screen, and the captions in retranslateUi match it by position.
// Two loops use a fixed 6, so a new entry also needs a caption and both limits changed. Entry 0 is
// the column that carries the total.
constexpr Column Columns[] = {
    {"CODIGO_EMPRESA", 76}, {"DATA", 74},       {"CHAVE", 69},
    {"ESPECIE", 126},       {"DOCUMENTO", 146}, {"DESCRICAO", 0},
};

// The grid pack's Office 11 look: pale blue column headers with a darker edge.
const char* const GridStyle = R"css(
QHeaderView::section:horizontal {
  background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #F9FCFF, stop:1 #C4DAFA);
  border: none; border-right: 1px solid #9EB6CE; border-bottom: 1px solid #6593CF;
  padding: 3px 2px; color: black;
}
QTableView { gridline-color: #D5DFEA; selection-background-color: #316AC5; }
)css";

} // namespace

TF_ProcessarContabilizacaoInconsistencia::TF_ProcessarContabilizacaoInconsistencia(QWidget* parent)
    : TF_Single_Form5(parent)
{
    setObjectName(QStringLiteral("F_ProcessarContabilizacaoInconsistencia"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    resize(885, 560);

    // Items join the bar in the order of the calls, so these two follow the exit button placed by
    // the base constructor.
    ToolButton1 = vorta::widgets::toolbarDivider(QStringLiteral("ToolButton1"));
    B_Imprime = new vorta::widgets::ToolbarButton(QStringLiteral("B_Imprime"), vorta::widgets::Glyph::Print);
    addToToolBar(ToolButton1);
    addToToolBar(B_Imprime);
    connect(B_Imprime, &QToolButton::clicked, this,
            [this] { guarded(B_Imprime, [this] { B_ImprimeClick(B_Imprime); }); });

    auto* layout = new QVBoxLayout(ClientArea);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    cxGrid1 = new vorta::widgets::DBGrid(ClientArea);
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    cxGrid1->setStyleSheet(QString::fromLatin1(GridStyle));
    cxGrid1->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    cxGrid1->horizontalHeader()->setStretchLastSection(true);
    cxGrid1->verticalHeader()->hide();
    cxGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxGrid1->setWordWrap(false);
    cxGrid1Footer = new vorta::errors::GridFooter(cxGrid1, ClientArea);
    cxGrid1Footer->setObjectName(QStringLiteral("cxGrid1Footer"));
    layout->addWidget(cxGrid1, 1);
    layout->addWidget(cxGrid1Footer);

    // DESCRICAO is the first 250 characters of descricao_erro, so a text of 400 loses its last 150
    // in the list. countRows puts this text inside another select, so it must stay a single
    // statement without a closing semicolon.
    Q_Inconsistencia.sql() << QStringLiteral("select i.*,")
                           << QStringLiteral("       substr(i.descricao_erro, 1, 250) descricao")
                           << QStringLiteral("  from vorta_fis.inconsistencia_contabilizacao i")
                           << QStringLiteral("order by i.data,") << QStringLiteral("         i.especie");
    cxGrid1->setQuery(&Q_Inconsistencia);
    cxGrid1->queryModel().setObjectName(QStringLiteral("DS_Inconsistencia"));

    vorta::errors::buildInconsistencyReport(Relatorio);
    Relatorio.pipeline = &Q_Relatorio;
    Relatorio.beforePrint = [this] { RelatorioBeforePrint(); };

    // Calls from the base constructors cannot reach this override, so the captions are set here,
    // once the button, grid and footer exist. rowCount_ is still 0 at this point; reopen brings
    // the real total.
    retranslateUi();
    try {
        FormCreate(this);
    } catch (...) {
        // No destructor runs for a window whose creation failed.
        cxGrid1->setQuery(nullptr);
        // Members are destroyed before the QWidget base deletes its children, so a grid still
        // attached would outlive its query. Rethrowing lets the creator know that there is no
        // window.
        throw;
    }
}

TF_ProcessarContabilizacaoInconsistencia::~TF_ProcessarContabilizacaoInconsistencia()
{
    // Another instance may have taken over the global pointer, so it is cleared only when it
    // refers to this one.
    if (F_ProcessarContabilizacaoInconsistencia == this)
        F_ProcessarContabilizacaoInconsistencia = nullptr;
    // The grid goes with the window's children, after the query it shows.
    cxGrid1->setQuery(nullptr);
}

void TF_ProcessarContabilizacaoInconsistencia::retranslateUi()
{
    TF_Single_Form5::retranslateUi();
    if (!B_Imprime)
        return;
    setWindowTitle(tr("Inconsistências Contábeis"));
    B_Imprime->setText(tr("&Imprime"));
    B_Imprime->setToolTip(tr("Imprimir o relatório"));
    const QString captions[] = {tr("Empresa"), tr("Data"),      tr("Chave"),
                                tr("Espécie"), tr("Documento"), tr("Descrição")};
    // Caption i belongs to Columns[i]: index 3 gives ESPECIE the heading "Espécie". The labels go
    // to the query and not to the header, hence the repaint below.
    for (int i = 0; i < 6; ++i)
        Q_Inconsistencia.setDisplayLabel(QString::fromLatin1(Columns[i].field), captions[i]);
    cxGrid1->horizontalHeader()->viewport()->update();
    // The footer contains the translated word for the total, so it is written again as well.
    showCount();
}

void TF_ProcessarContabilizacaoInconsistencia::FormCreate(QObject* Sender)
{
    TF_Single_Form5::FormCreate(Sender);
    {
        vorta::app::Hourglass busy;
        reopen();
    }
    // Read once at creation, so the report names the company that was current then.
    sEmpresaContabil = NomeEmpresa(EmpresaAtual().toDouble());
    // The server's clock is read once: both ends of the period are the same day.
    const QString hoje =
        vorta::fromDays(DataHoraServidor()).date().toString(vorta::formatSettings().shortDateFormat);
    sPeriodoContabil = hoje + QStringLiteral(" a ") + hoje;
}

void TF_ProcessarContabilizacaoInconsistencia::FormShow(QObject* Sender)
{
    TF_Single_Form5::FormShow(Sender);
}

bool TF_ProcessarContabilizacaoInconsistencia::reopen()
{
    Q_Inconsistencia.close();
    // Cleared before opening, so an open that throws does not leave the previous count behind.
    rowCount_ = 0;
    // The first refresh follows the close and the second follows the open, so the grid is told of
    // both changes. Arranging comes after that because it needs the fields of the opened query.
    cxGrid1->refresh();
    Q_Inconsistencia.open();
    cxGrid1->refresh();
    arrangeColumns();
    countRows();
    return rowCount_ > 0;
}

void TF_ProcessarContabilizacaoInconsistencia::arrangeColumns()
{
    QHeaderView* header = cxGrid1->horizontalHeader();
    // The table may hold more columns than the list shows: those stay hidden, the six in their order.
    for (int i = 0; i < Q_Inconsistencia.fieldCount(); ++i)
        header->setSectionHidden(i, true);
    // Each pass puts one field at visual position i without disturbing those already placed. If
    // DATA stands at position 4 when i is 1, it moves to 1 and the sections from 1 to 3 shift
    // right by one.
    for (int i = 0; i < 6; ++i) {
        const int logical = Q_Inconsistencia.fieldIndex(QString::fromLatin1(Columns[i].field));
        if (logical < 0)
            continue;
        header->setSectionHidden(logical, false);
        header->moveSection(header->visualIndex(logical), i);
        if (Columns[i].width > 0)
            header->resizeSection(logical, Columns[i].width);
    }
}

void TF_ProcessarContabilizacaoInconsistencia::countRows()
{
    // The grid reads its rows as it shows them; the footer counts all that the statement returns.
    vorta::data::Query q;
    // The list's own SQL becomes the inner select, so the count follows any change made to it.
    q.sql() << QStringLiteral("select /*PRG# 6089*/ count(*) total from (") << Q_Inconsistencia.sql()
            << QStringLiteral(")");
    q.open();
    rowCount_ = q.fieldByName(QStringLiteral("total")).asInteger();
    showCount();
}

void TF_ProcessarContabilizacaoInconsistencia::showCount()
{
    // A field that is not found has a negative index, which max turns into column 0.
    const int first = std::max(0, Q_Inconsistencia.fieldIndex(QString::fromLatin1(Columns[0].field)));
    cxGrid1Footer->setText(first,
                           vorta::report::formatNumber(rowCount_, tr("Total:") + QStringLiteral(",0")));
}

void TF_ProcessarContabilizacaoInconsistencia::B_ImprimeClick(QObject*)
{
    // Set on each click, so the report goes to the printer whatever device it had before.
    Relatorio.deviceType = vorta::report::DeviceType::Printer;
    vorta::report::print(Relatorio, this);
}

void TF_ProcessarContabilizacaoInconsistencia::RelatorioBeforePrint()
{
    using vorta::errors::itemNamed;
    // Items are looked up by name, and one that is not found is skipped, so renaming it in the
    // report leaves its text unfilled.
    if (vorta::report::Item* empresa = itemNamed(Relatorio.pageHeader, QStringLiteral("pplbEmpresa")))
        empresa->text = sEmpresaContabil;
    if (vorta::report::Item* periodo = itemNamed(Relatorio.pageHeader, QStringLiteral("pplbPeriodo")))
        periodo->text = sPeriodoContabil;
    // Taken from this machine's clock at printing time, unlike the period, which holds the
    // server's day at creation.
    if (vorta::report::Item* data = itemNamed(Relatorio.pageFooter, QStringLiteral("ppDataImpressao")))
        data->text = QDate::currentDate().toString(vorta::formatSettings().shortDateFormat);
}
