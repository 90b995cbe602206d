#pragma once

#include "SearchWindow.h"
#include "platform/data/Query.h"
#include "platform/data/Variant.h"

#include <vector>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QRadioButton;
class QToolButton;

namespace vorta::widgets {
class DBGrid;
class ToolbarButton;
} // namespace vorta::widgets

// The oldest shared search dialog: the caller puts its own statement into Query (with a string
// parameter WordSearch when the search panel is used), sets ResultField and WordSearch, and calls
// Open. A search binds the text, upper-cased and with its wildcards, to that parameter; a title click
// alternates the order between ascending and descending.
class TF_PesquisaGlobal : public SearchWindow
{
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal(QWidget* parent = nullptr);
    ~TF_PesquisaGlobal() override;

    vorta::data::Query Query;
    int ResultField = 1;
    bool WordSearch = false;

    vorta::widgets::DBGrid* DBGrid1 = nullptr;
    QWidget* Panel1 = nullptr;
    QLineEdit* Word_Search = nullptr;
    QLabel* Label1 = nullptr;
    QRadioButton* RadioConteudo = nullptr;
    QRadioButton* RadioIniciado = nullptr;
    QRadioButton* RadioFinalizado = nullptr;
    QToolButton* B_Pesquisa = nullptr;
    vorta::widgets::ToolbarButton* B_OK = nullptr;
    vorta::widgets::ToolbarButton* B_Cancela = nullptr;
    QMenu* PopupMenu1 = nullptr; // the grid's
    QMenu* PopupMenu2 = nullptr; // the search panel's
    QAction* Pesquisar1 = nullptr;
    QAction* OK1 = nullptr;
    QAction* Cancela1 = nullptr;
    QAction* Pesquisar2 = nullptr;

    // Column ResultField of the confirmed row; null on cancel or on an empty grid. Errors of the
    // statement raise here and no window shows.
    vorta::Variant Open();
    // A value of the last confirmed row, 1-based.
    vorta::Variant GetResults(int index) const;
    // Sorts the grid's query by the column: ascending, then descending on the next click.
    void OrdenaPorColuna(vorta::widgets::DBGrid* Grid, int Column);

    virtual void B_PesquisaClick(QObject* Sender);
    virtual void B_OKClick(QObject* Sender);
    virtual void B_CancelaClick(QObject* Sender);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void retranslateUi() override;

private:
    void buildUi();
    void bindSearchText();
    void reopen();
    void afterOpen();

    std::vector<vorta::Variant> Results;
};

extern TF_PesquisaGlobal* F_PesquisaGlobal;
