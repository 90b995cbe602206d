#pragma once

#include "SearchPredicate.h"
#include "SearchWindow.h"
#include "platform/data/Query.h"
#include "platform/data/Variant.h"

#include <cstdint>

class QAction;
class QComboBox;
class QLineEdit;
class QMenu;
class QRadioButton;
class QToolButton;

namespace vorta::widgets {
class DBGrid;
class ToolbarButton;
} // namespace vorta::widgets

// Style of the single-selection search dialogs.
enum pgStyle : std::uint8_t { pgSingle = 0, pgWordSearch = 1 };

// The search dialog with a field list, an operator list, a text box and a case mode over a lazy grid
// (see SearchStatement.h for the core it drives). A derived dialog:
//  - chooses its variant through Options (operator list, ROWID handling, self-confirmation, where the
//    search button sits, the head and tail lines that wrap the caller's statement);
//  - names the query as it likes (a reference member bound to searchQuery());
//  - opens with prepare() (errors reach its caller, nothing shows), shows with runModal(), reads its
//    result through currentRow() / resultValue() or the query, and calls finishUse() on every path;
//  - may override afterOpen() (runs after every opening of the query: reset a selection or marks
//    there) and singleRowFound() (what a search that finds one row does; default: confirm).
// A dialog that marks rows keeps the marks on the client, in a vector beside the lazy grid model,
// and changes them all at once with one dataChanged; DBGrid1's selection mode may be widened for a
// dialog that returns several rows.
//
// Keys: F3 searches (when Pesquisar1 is enabled), Enter in the text box (in the whole search panel
// with panelEnterSearches) searches and then focuses the grid, Enter elsewhere confirms, Esc cancels;
// a double click on the grid confirms; a title click sorts by that column. Errors of a search or a
// sort go to the application's exception handler and leave the dialog open with an empty grid.
class WordSearchDialog : public SearchWindow
{
    Q_OBJECT
public:
    struct Options
    {
        QStringList operators = vorta::search::searchOperators();
        bool keepRowidField = false;      // ROWID stays in the field list
        bool showRowidColumns = false;    // ROWID columns stay visible in the grid
        bool confirmSingleRow = true;     // a search that finds one row confirms the dialog
        bool selectTextOnShow = true;     // the flag decides the focus; the box's text gets selected
        bool searchButtonInPanel = false; // B_Pesquisa in the panel, always enabled; else B_Localiza
        bool panelEnterSearches = false;  // Enter anywhere in the panel searches
        QString statementHead = QStringLiteral("SELECT * FROM (");
        QString statementTail = QStringLiteral(")");
    };

    vorta::widgets::DBGrid* DBGrid1 = nullptr;
    QWidget* Panel1 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QComboBox* ComboBox2 = nullptr;
    QLineEdit* Word_Search = nullptr;
    QRadioButton* RadioMaiuscula = nullptr;
    QRadioButton* RadioMinuscula = nullptr;
    QRadioButton* RadioIdentico = nullptr;
    vorta::widgets::ToolbarButton* B_OK = nullptr;
    vorta::widgets::ToolbarButton* B_Cancela = nullptr;
    vorta::widgets::ToolbarButton* B_Localiza = nullptr; // the toolbar's search button, or null
    QToolButton* B_Pesquisa = nullptr;                   // the panel's search button, or null
    QMenu* PopupMenu1 = nullptr;                         // window and grid
    QMenu* PopupMenu2 = nullptr; // the text box (the whole panel with panelEnterSearches)
    QAction* Pesquisar1 = nullptr;
    QAction* OK1 = nullptr;
    QAction* Cancela1 = nullptr;
    QAction* Localizar1 = nullptr;

    // The comparison part of the WHERE line for an operator item; the value goes in as a parameter.
    QString Predicado(const QString& operador, const QString& valor) const;

    virtual void B_OKClick(QObject* Sender);
    virtual void B_CancelaClick(QObject* Sender);
    virtual void B_LocalizaClick(QObject* Sender);
    virtual void Localizar1Click(QObject* Sender);
    virtual void DBGrid1TitleClick(int Column);

    vorta::search::CaseMode caseMode() const;

protected:
    WordSearchDialog(const QString& objectName, Options options, QWidget* parent);
    ~WordSearchDialog() override;

    vorta::data::Query& searchQuery() { return query_; }
    const vorta::search::SearchFields& searchFields() const { return fields_; }

    // Opens the wrapped statement and fills the lists; throws (the window not shown, the query
    // closed) when the database rejects it or an argument lies outside its list.
    void prepare(const QString& sql, int resultField, int defaultField, int defaultOperator, bool wordSearch,
                 const QString& orderField);
    bool runModal();
    int currentRow() const; // -1 when the grid has no row
    // Column resultField (1-based) of the current row in its own type; null when there is no row.
    vorta::Variant resultValue(int resultField);
    void finishUse();

    // After every opening of the query: columns shown and sized from the first rows, first row current.
    virtual void afterOpen();
    // A search found exactly one row.
    virtual void singleRowFound();

    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void retranslateUi() override;

    int Tag = 0; // the word-search flag

    // Opens the query as it stands and shows it; with checkSingleRow tells whether the result has
    // exactly one row (two rows read at most). On failure the query is closed, the grid emptied and
    // the error passed on.
    bool openSearchQuery(bool checkSingleRow);
    // The grid shows the query as it is now (open or closed); afterOpen() runs when it is open.
    void refreshGrid();

private:
    void buildUi();
    bool enterSearches(QWidget* w) const;

    Options options_;
    vorta::data::Query query_;
    vorta::search::SearchFields fields_;
};
