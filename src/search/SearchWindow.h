#pragma once

#include "platform/widgets/TranslatedDialog.h"

class QAction;
class QMenu;

namespace vorta::data {
class Query;
}
namespace vorta::widgets {
class DBGrid;
}

// What the shared search dialogs have in common: their caption "Pesquisa ", the grid over their query
// and their context menus.
class SearchWindow : public vorta::widgets::TranslatedDialog
{
    Q_OBJECT
public:
    SearchWindow(const QString& objectName, QWidget* parent)
        : TranslatedDialog(parent)
    {
        setObjectName(objectName);
        retranslateUi();
    }

protected:
    void retranslateUi() override { setWindowTitle(tr("Pesquisa ")); }

    // `DBGrid1` over the query: whole rows, Qt's own sorting off (the database sorts and filters).
    vorta::widgets::DBGrid* makeGrid(vorta::data::Query& query);
    // `PopupMenu1` of the window and the grid: `Pesquisar1`, a separator, `OK1` and `Cancela1`.
    QMenu* makeWindowMenu(QAction*& search, QAction*& ok, QAction*& cancel);
    // `PopupMenu2` of the search box, with its one search action.
    QMenu* makeBoxMenu(const QString& actionName, QAction*& search);
};
