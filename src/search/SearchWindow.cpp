/*
 * Creates the grid and the context menus for the search dialogs, all children of the window, and
 * hands the menu actions back through reference parameters so that the dialog can connect them.
 */
#include "SearchWindow.h"

#include "platform/widgets/DBGrid.h"

#include <QMenu>

vorta::widgets::DBGrid* SearchWindow::makeGrid(vorta::data::Query& query)
{
    auto* grid = new vorta::widgets::DBGrid(this);
    grid->setObjectName(QStringLiteral("DBGrid1"));
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSortingEnabled(false);
    // The grid is given the address of the caller's query, so it must be detached before that
    // query is destroyed.
    grid->setQuery(&query);
    return grid;
}

QMenu* SearchWindow::makeWindowMenu(QAction*& search, QAction*& ok, QAction*& cancel)
{
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("PopupMenu1"));
    // Actions start without text; the dialog's retranslateUi fills in the words and the key
    // column.
    search = menu->addAction(QString());
    search->setObjectName(QStringLiteral("Pesquisar1"));
    menu->addSeparator();
    ok = menu->addAction(QString());
    ok->setObjectName(QStringLiteral("OK1"));
    cancel = menu->addAction(QString());
    cancel->setObjectName(QStringLiteral("Cancela1"));
    return menu;
}

QMenu* SearchWindow::makeBoxMenu(const QString& actionName, QAction*& search)
{
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("PopupMenu2"));
    search = menu->addAction(QString());
    search->setObjectName(actionName);
    return menu;
}
