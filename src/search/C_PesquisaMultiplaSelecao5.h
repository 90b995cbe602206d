#pragma once

#include "WordSearchDialog.h"

#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

// Style of the multiple-selection search dialog.
enum pgStyleMultiplaSelecao : std::uint8_t { pgSingleMultiplaSelecao = 0, pgWordSearchMultiplaSelecao = 1 };

// The search dialog that returns several rows. There is no shared instance: the caller creates one
// without owner, calls Open once and deletes it. Search, sort, keys and failures are those of
// TF_PesquisaGlobal5, on the same core.
//
// Rows are selected in DBGrid1:
//  - a click selects that row alone; a click with Ctrl adds the row or removes it;
//  - Shift with a click or with a key that moves to another row extends the selection over the range
//    from the row that was current when the range began to the new row, keeping what was selected
//    before the range began;
//  - moving to another row with the keyboard without Shift clears the selection.
// Every opening of the query (Open, a search, a sort) starts with no row selected. The selection is a
// mark vector beside the lazy grid model, drawn by the grid's delegate; each change repaints through
// one dataChanged, so selecting every row of a large result is one bulk change.
class TF_PesquisaMultiplaSelecao5 : public WordSearchDialog
{
    Q_OBJECT
public:
    explicit TF_PesquisaMultiplaSelecao5(QWidget* parent = nullptr);
    ~TF_PesquisaMultiplaSelecao5() override;

    vorta::data::Query& QueryConsulta;
    vorta::widgets::ToolbarButton* B_SelecionarTudo = nullptr;

    // Shows the rows of SQL; on confirmation returns column ResultField (1-based) of every selected
    // row as text, in the order of the rows in the result (empty when no row is selected; a null
    // value gives an empty text). No list when the user cancels. Arguments and failures as in
    // TF_PesquisaGlobal5::Open.
    std::optional<QStringList> Open(const QString& SQL, int ResultField, int DefaultField,
                                    int DefaultOperator, pgStyleMultiplaSelecao Style,
                                    const QString& OrderField);

    // Selects every row of the result (all of them are read); the last row becomes current.
    virtual void B_SelecionarTudoClick(QObject* Sender);

    bool isRowSelected(int row) const;
    std::vector<int> selectedRows() const; // in row order

protected:
    void singleRowFound() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void retranslateUi() override;

private:
    void clickRow(int row, Qt::KeyboardModifiers modifiers);
    void rowMoved(int from, int to, bool extend);
    void extendTo(int from, int to);
    void setMarks(std::vector<bool> marks, int firstChanged, int lastChanged);

    std::vector<bool> marks_;     // by row of the grid; rows past the end are not selected
    std::vector<bool> rangeBase_; // the selection when the current Shift range began
    int rangeAnchor_ = -1;        // -1: no Shift range under way
    QMetaObject::Connection forgetOnReset_;
};

extern TF_PesquisaMultiplaSelecao5* F_PesquisaMultiplaSelecao5;
