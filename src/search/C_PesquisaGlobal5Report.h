#pragma once

#include "WordSearchDialog.h"

#include <QStringList>
#include <optional>
#include <vector>

class QCheckBox;

namespace vorta::search {
class MarkedRowsModel;
}

// The settings of one call of the checkbox search dialog; LimpaParametros puts the defaults back after
// every use, so a caller sets what it needs before every call.
struct TParametrosPesquisa
{
    QString Sql;                                                     // the caller's SELECT statement
    vorta::Variant ResultField = vorta::Variant::fromInteger(1);     // column returned, SEL not counted
    vorta::Variant DefaultField = vorta::Variant::fromInteger(2);    // in the list without flag and SEL
    vorta::Variant DefaultOperator = vorta::Variant::fromInteger(3); // "Contendo"
    QString nomeCampoAtivo;       // the active-flag column; empty: a result column named ATIVO, if any
    pgStyle Style = pgWordSearch; // the search panel shows whatever the value
    bool utilizaMultiplasSelecao = false; // a tick box per row, several rows returned
};

// The search dialog of the report screens: one shared instance for the library's whole life. Over the
// search of TF_PesquisaGlobal5 it adds
//  - the active filter: when the result has the flag column (named by nomeCampoAtivo, or ATIVO),
//    pnlAtivo with chkAtivos / chkInativos filters on it and rows whose flag is not 1 are red;
//  - selection mode: the SEL column of the statement becomes a tick box per row (grdColunSelecionado),
//    pnlMultiplasSelecao marks, unmarks or inverts every row of the result; marks stay in the dialog.
//    A statement without SEL still shows: marking is refused with an error, and a confirmation gives
//    the only row of a one-row result, else an empty list.
// Every showing resets the tick boxes and runs one search that never confirms by itself; every search
// rebuilds the statement, so earlier lines and marks go. The caller's statement is first only
// described (opened with a condition no row meets), never read, so a large result opens quickly.
class TF_PesquisaGlobal5Report : public WordSearchDialog
{
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal5Report(QWidget* parent = nullptr);
    ~TF_PesquisaGlobal5Report() override;

    TParametrosPesquisa parametrosPesquisa;
    vorta::data::Query& Query;

    vorta::widgets::DBGrid* cxGrid1 = nullptr; // the grid (DBGrid1 of the search core)
    QWidget* pnlAtivo = nullptr;
    QCheckBox* chkAtivos = nullptr;
    QCheckBox* chkInativos = nullptr;
    QWidget* pnlMultiplasSelecao = nullptr;
    QToolButton* b_SelecionarTodos = nullptr;
    QToolButton* b_DesmarcarTodos = nullptr;
    QToolButton* b_InverterSelecao = nullptr;

    // Shows the rows of parametrosPesquisa.Sql. Confirmed: a list (single mode: the text of column
    // ResultField of the current row, an empty text on an empty grid; selection mode: the only row's
    // value when the result has one row, else the values of the marked rows in the statement's
    // order). Cancelled: no list. A failure while preparing or reading the result goes to the
    // application's error handling and gives no list. The parameters are reset on every path.
    std::optional<QStringList> Open();

    void LimpaParametros();
    void AbreConsultaBase();

    void B_LocalizaClick(QObject* Sender) override;
    void DBGrid1TitleClick(int Column) override; // no sort in this dialog
    void chkAtivosClick(QObject* Sender);
    void chkInativosClick(QObject* Sender);
    void b_SelecionarTodosClick(QObject* Sender);
    void b_DesmarcarTodosClick(QObject* Sender);
    void b_InverterSelecaoClick(QObject* Sender);
    void cxGrid1DBTableView1DblClick(QObject* Sender);

    vorta::search::MarkedRowsModel& marks() { return *marks_; }

protected:
    void afterOpen() override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void retranslateUi() override;

private:
    void buildReportUi();
    void prepareReport();
    QStringList readResult();
    void runSearch(bool mayConfirm);
    void learnKinds();
    void requireSelectionColumn() const; // marking needs the SEL column: an error without it
    bool mayMarkAll() const;             // false on an empty result (nothing to do)
    static int integerParameter(const vorta::Variant& value, const QString& name);

    vorta::search::MarkedRowsModel* marks_ = nullptr;
    vorta::search::SearchFields fields_; // of the described statement
    std::vector<int> untyped_;           // columns whose kind the first rows read will tell
    QString activeField_;                // the flag column's own spelling; empty: no filter
    int activeColumn_ = -1;
    int resultColumn_ = -1;
    int selectionColumn_ = -1;
    bool selectionMode_ = false;
    bool stretchColumns_ = false;
    bool skipToggle_ = false;
};

extern TF_PesquisaGlobal5Report* F_PesquisaGlobal5Report;
