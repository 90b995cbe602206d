/*
 * Runs a modal search window over a query and returns one column of the row the user picks. The
 * query's statement, WordSearch and ResultField must be set before Open, which binds the search
 * text if there is one, opens the query, shows the window and copies the chosen row into Results.
 * GetResults then serves the other columns after the query has been closed. Buttons, menus and
 * keys end in the same few handlers, run through guarded, while a failure before the window shows
 * goes to the caller of Open.
 */
#include "C_PesquisaGlobal.h"

#include "SearchPredicate.h"
#include "SearchStatement.h"
#include "platform/app/Application.h"
#include "platform/app/Hourglass.h"
#include "platform/app/MessageBox.h"
#include "platform/base/Exception.h"
#include "platform/widgets/DBGrid.h"
#include "platform/widgets/ToolbarButton.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QScopeGuard>
#include <QToolButton>
#include <QVBoxLayout>

TF_PesquisaGlobal* F_PesquisaGlobal = nullptr;

using vorta::app::guarded;
using vorta::widgets::Glyph;
using vorta::widgets::ToolbarButton;
namespace search = vorta::search;

TF_PesquisaGlobal::TF_PesquisaGlobal(QWidget* parent)
    : SearchWindow(QStringLiteral("F_PesquisaGlobal"), parent)
{
    // The widgets must exist before the captions are set: retranslateUi leaves early while B_OK is
    // null.
    buildUi();
    retranslateUi();
}

// The grid outlives the query member while the window's children go: let it forget the query first.
TF_PesquisaGlobal::~TF_PesquisaGlobal()
{
    DBGrid1->setQuery(nullptr);
}

// Creates the widgets first, then the menus, then the connections, and installs the event filters
// last, because each step uses what the earlier ones made.
void TF_PesquisaGlobal::buildUi()
{
    resize(640, 420);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 4);
    auto* toolBar = new QWidget(this);
    toolBar->setObjectName(QStringLiteral("ToolBar1"));
    auto* bar = new QHBoxLayout(toolBar);
    bar->setContentsMargins(0, 0, 0, 0);
    B_OK = new ToolbarButton(QStringLiteral("B_OK"), Glyph::Ok, toolBar);
    B_Cancela = new ToolbarButton(QStringLiteral("B_Cancela"), Glyph::Cancel, toolBar);
    bar->addWidget(B_OK);
    bar->addWidget(B_Cancela);
    bar->addStretch(1);
    outer->addWidget(toolBar);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* panel = new QHBoxLayout(Panel1);
    panel->setContentsMargins(4, 4, 4, 4);
    Word_Search = new QLineEdit(Panel1);
    Word_Search->setObjectName(QStringLiteral("Word_Search"));
    B_Pesquisa = new QToolButton(Panel1);
    B_Pesquisa->setObjectName(QStringLiteral("B_Pesquisa"));
    // A click on the button leaves the focus where it was, so the user can go on typing in the
    // search box.
    B_Pesquisa->setFocusPolicy(Qt::NoFocus);
    Label1 = new QLabel(Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    RadioConteudo = new QRadioButton(Panel1);
    RadioConteudo->setObjectName(QStringLiteral("RadioConteudo"));
    RadioIniciado = new QRadioButton(Panel1);
    RadioIniciado->setObjectName(QStringLiteral("RadioIniciado"));
    RadioFinalizado = new QRadioButton(Panel1);
    RadioFinalizado->setObjectName(QStringLiteral("RadioFinalizado"));
    // Matches the fallback in bindSearchText, which searches by content when neither of the other
    // two modes is checked.
    RadioConteudo->setChecked(true);
    panel->addWidget(Word_Search, 1);
    panel->addWidget(B_Pesquisa);
    panel->addWidget(Label1);
    panel->addWidget(RadioConteudo);
    panel->addWidget(RadioIniciado);
    panel->addWidget(RadioFinalizado);
    outer->addWidget(Panel1);

    DBGrid1 = makeGrid(Query);
    outer->addWidget(DBGrid1, 1);

    // Fills in the action pointers that the connections below use, so the menus must be made
    // before them.
    PopupMenu1 = makeWindowMenu(Pesquisar1, OK1, Cancela1);
    PopupMenu2 = makeBoxMenu(QStringLiteral("Pesquisar2"), Pesquisar2);

    // The connections capture this lambda by copy, since the local is gone by the time a signal
    // arrives.
    auto search = [this](QObject* sender) { guarded(this, [&] { B_PesquisaClick(sender); }); };
    // The focus moves to the grid only after a search that succeeded; an exception skips that line
    // and the user stays in the search box.
    auto searchThenGrid = [this] {
        guarded(this, [this] {
            B_PesquisaClick(Pesquisar2);
            DBGrid1->setFocus();
        });
    };
    connect(B_OK, &QToolButton::clicked, this, [this] { guarded(this, [this] { B_OKClick(B_OK); }); });
    connect(B_Cancela, &QToolButton::clicked, this,
            [this] { guarded(this, [this] { B_CancelaClick(B_Cancela); }); });
    connect(B_Pesquisa, &QToolButton::clicked, this, [this, search] { search(B_Pesquisa); });
    connect(Pesquisar1, &QAction::triggered, this, [this, search] { search(Pesquisar1); });
    connect(Pesquisar2, &QAction::triggered, this, searchThenGrid);
    connect(OK1, &QAction::triggered, this, [this] { guarded(this, [this] { B_OKClick(OK1); }); });
    connect(Cancela1, &QAction::triggered, this,
            [this] { guarded(this, [this] { B_CancelaClick(Cancela1); }); });
    connect(DBGrid1, &vorta::widgets::DBGrid::titleClick, this,
            [this](int column) { guarded(DBGrid1, [&] { OrdenaPorColuna(DBGrid1, column); }); });

    // The requested position is in the owner's coordinates, so the same widget must map it to the
    // screen.
    auto popup = [](QWidget* owner, QMenu* menu) {
        owner->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(owner, &QWidget::customContextMenuRequested, menu,
                [owner, menu](const QPoint& pos) { menu->popup(owner->mapToGlobal(pos)); });
    };
    // The grid's menu hangs on the viewport, the widget that receives the mouse over the rows.
    popup(DBGrid1->viewport(), PopupMenu1);
    popup(Panel1, PopupMenu2);
    // The children need it too: otherwise a right click in the search box would bring up its own
    // edit menu.
    for (QWidget* w : Panel1->findChildren<QWidget*>())
        popup(w, PopupMenu2);

    // The search for children goes through all levels and so reaches the grid's viewport, which
    // eventFilter needs for the double click. Widgets created after this loop would not be
    // filtered.
    installEventFilter(this);
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
}

void TF_PesquisaGlobal::retranslateUi()
{
    SearchWindow::retranslateUi();
    // Nothing to translate while the controls have not been built.
    if (!B_OK)
        return;
    B_OK->setText(tr("&OK"));
    B_Cancela->setText(tr("&Cancela"));
    B_Pesquisa->setText(tr("&Pesquisar"));
    Label1->setText(tr("Modo de Pesquisa:"));
    RadioConteudo->setText(tr("Conteúdo"));
    RadioConteudo->setToolTip(tr("Considera o conteúdo do campo para executar a pesquisa"));
    RadioIniciado->setText(tr("Iniciado por"));
    RadioIniciado->setToolTip(tr("Considera o início do campo para executar a pesquisa"));
    RadioFinalizado->setText(tr("Finalizado por"));
    RadioFinalizado->setToolTip(tr("Considera o final do campo para executar a pesquisa"));
    // The text after the tab is only displayed, in the menu's shortcut column; the keys themselves
    // are handled in eventFilter.
    Pesquisar1->setText(tr("&Pesquisar") + QStringLiteral("\tF3"));
    OK1->setText(tr("OK") + QStringLiteral("\tEnter"));
    Cancela1->setText(tr("Cancela") + QStringLiteral("\tEsc"));
    Pesquisar2->setText(tr("&Localizar") + QStringLiteral("\tEnter"));
}

// Turns the search box into the WordSearch parameter: upper case first, then trimmed, then made
// into a LIKE pattern for the checked mode. The statement must have a parameter of that name, and
// the query must be reopened for the new value to count.
void TF_PesquisaGlobal::bindSearchText()
{
    const search::LikeMode mode = RadioIniciado->isChecked()     ? search::LikeMode::StartsWith
                                  : RadioFinalizado->isChecked() ? search::LikeMode::EndsWith
                                                                 : search::LikeMode::Contains;
    const QString text =
        search::trimSearchText(search::applyCase(Word_Search->text(), search::CaseMode::Upper));
    Query.paramByName(QStringLiteral("WordSearch")).setAsString(search::likePattern(text, mode));
}

// Runs the query again with its current parameters. When opening or reading the first rows fails,
// the query is closed and the grid refreshed, so that no half-read result stays on view, and the
// same exception goes on to the caller.
void TF_PesquisaGlobal::reopen()
{
    Query.close();
    try {
        Query.open();
        afterOpen(); // reads the first screen of rows, which may fail too
    } catch (...) {
        Query.close();
        DBGrid1->refresh();
        throw;
    }
}

// The refresh comes first so that the column widths are measured on the new rows.
void TF_PesquisaGlobal::afterOpen()
{
    DBGrid1->refresh();
    DBGrid1->resizeColumnsToContents();
}

// Returns the value of column ResultField in the chosen row, or null when the user cancels or
// there is no row to take. Values of an earlier choice stay in Results after a cancel, because the
// list is cleared only once the window has been accepted.
vorta::Variant TF_PesquisaGlobal::Open()
{
    // What the show step does with the data runs before the window shows, so that its errors reach
    // the caller.
    Pesquisar1->setEnabled(WordSearch);
    // The window can be used again, so the text of the last search is dropped; the checked mode is
    // kept.
    Word_Search->clear();
    Panel1->setVisible(WordSearch);
    if (WordSearch)
        bindSearchText();
    // Set up before the query is opened, so every way out, exceptions included, closes it and
    // empties the grid.
    auto done = qScopeGuard([this] {
        Query.close();
        DBGrid1->refresh();
    });
    reopen();
    // Can be checked only now, as the columns are known once the query is open. The number counts
    // from 1: with three columns, 1 to 3 are valid, while 0 and 4 are refused.
    if (ResultField < 1 || ResultField > Query.fieldCount())
        throw vorta::Exception(tr("O campo de resultado %1 não existe: a pesquisa tem %2 campos.")
                                   .arg(ResultField)
                                   .arg(Query.fieldCount()));
    if (exec() != QDialog::Accepted)
        return vorta::Variant::null();
    Results.clear();
    const QModelIndex current = DBGrid1->currentIndex();
    // With no rows there is nothing to return; with rows but no current cell the first row is
    // taken.
    const int row = DBGrid1->model()->rowCount() == 0 ? -1 : current.isValid() ? current.row() : 0;
    if (row < 0 || !Query.moveTo(row))
        return vorta::Variant::null();
    // The whole row is copied here because the guard closes the query on return, and GetResults is
    // called after that.
    for (int c = 0; c < Query.fieldCount(); ++c)
        Results.push_back(Query.field(c).value());
    // From counting by 1 to counting by 0: ResultField 2 reads Results[1].
    return Results.at(size_t(ResultField - 1));
}

// Gives a value of the last accepted row by its column number, counted from 1. After a row of four
// columns, 1 to 4 are valid and 0 or 5 raises the error; before any choice every index does.
vorta::Variant TF_PesquisaGlobal::GetResults(int index) const
{
    if (index < 1 || index > int(Results.size()))
        throw vorta::Exception(
            tr("Não há o valor %1: a última escolha tem %2 valores.").arg(index).arg(Results.size()));
    return Results.at(size_t(index - 1));
}

void TF_PesquisaGlobal::showEvent(QShowEvent* event)
{
    SearchWindow::showEvent(event);
    // A spontaneous show comes from the window system, as when a minimized window is restored; the
    // focus then stays where the user left it.
    if (!event->spontaneous()) {
        if (WordSearch)
            Word_Search->setFocus();
        else
            DBGrid1->setFocus();
    }
}

// The text is bound before the query is reopened, so the run uses what the box and the mode
// buttons say now.
void TF_PesquisaGlobal::B_PesquisaClick(QObject*)
{
    vorta::app::Hourglass busy;
    bindSearchText();
    reopen();
}

// Only ends the modal loop; Open then reads the grid's current row.
void TF_PesquisaGlobal::B_OKClick(QObject*)
{
    accept();
}

void TF_PesquisaGlobal::B_CancelaClick(QObject*)
{
    reject();
}

// Sorts by a clicked column, counted from 0, by rewriting the query's statement and running it
// again. If the new statement fails, the old text and parameter values are put back and the query
// reopened, so the grid shows its former rows. An error in that second opening goes on to the
// caller in place of the silent abort.
void TF_PesquisaGlobal::OrdenaPorColuna(vorta::widgets::DBGrid* Grid, int Column)
{
    vorta::app::Hourglass busy;
    vorta::data::Query* query = Grid ? Grid->query() : nullptr;
    if (!query || !query->isActive() || Column < 0 || Column >= query->fieldCount())
        return;
    // Copies, taken before setSql replaces the text, so that both the statement and the bound
    // values can be restored.
    const QStringList oldLines = query->sql();
    const std::vector<vorta::data::Param> oldParams = query->params();
    QString text;
    for (const QString& line : oldLines)
        text += line + u'\n';
    // The name comes from the result's own columns only.
    const QString statement = search::alternateOrder(text, query->fieldNames().at(Column));
    // Matches the parameters by name and skips any that the current text does not have. Needed
    // after each setSql, so that the rows are still those of the user's search.
    auto restoreParams = [&] {
        for (const vorta::data::Param& p : oldParams) {
            if (vorta::data::Param* now = query->findParam(p.name()))
                *now = p;
        }
    };
    query->setSql({statement});
    restoreParams();
    try {
        query->close();
        query->open();
        Grid->refresh();
    } catch (const std::exception&) {
        vorta::app::showMessage(vorta::app::MessageType::Error, tr("Erro no filtro!"), this);
        query->setSql(oldLines);
        restoreParams();
        query->close();
        query->open();
        Grid->refresh();
        // The user has already seen the message; the exception only ends the command.
        throw vorta::SilentAbort();
    }
    if (Grid == DBGrid1)
        DBGrid1->resizeColumnsToContents();
}

// Gives the keys their meaning by where the focus is. Enter accepts in the grid and searches in
// the panel; F3 and Esc act in the grid only. A true result stops the event there, so the dialog's
// own handling of Enter and Esc never sees it.
bool TF_PesquisaGlobal::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* w = qobject_cast<QWidget*>(watched);
        // Keeps out widgets that belong to another top-level window, such as an open menu.
        if (w && w->window() == this) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // isAncestorOf is false for the widget itself, hence the two tests.
            const bool inGrid = w == DBGrid1 || DBGrid1->isAncestorOf(w);
            const bool inPanel = w == Panel1 || Panel1->isAncestorOf(w);
            if (key == Qt::Key_F3) {
                if (inGrid && Pesquisar1->isEnabled())
                    guarded(this, [this] { B_PesquisaClick(Pesquisar1); });
                // Outside the grid F3 is passed on to the widget; inside it the key is consumed
                // even when searching is disabled.
                return inGrid;
            }
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                if (inGrid)
                    guarded(this, [this] { B_OKClick(OK1); });
                else if (inPanel)
                    Pesquisar2->trigger();
                // Also consumed on the toolbar, where it does nothing; otherwise the dialog could
                // press its default button.
                return true;
            }
            if (key == Qt::Key_Escape) {
                // Only the grid's menu knows Esc.
                if (inGrid)
                    guarded(this, [this] { B_CancelaClick(Cancela1); });
                // Consumed outside the grid as well, or the dialog would close on Esc from the
                // search box.
                return true;
            }
        }
    } else if (event->type() == QEvent::MouseButtonDblClick && watched == DBGrid1->viewport()) {
        // A double click anywhere in the rows area counts as OK, even below the last row; Open
        // then takes the current row, or the first one if there is none.
        guarded(this, [this] { B_OKClick(DBGrid1); });
        return true;
    }
    return SearchWindow::eventFilter(watched, event);
}
