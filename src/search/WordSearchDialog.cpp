/*
 * Runs a modal search over one query: prepare wraps and opens the caller's statement, the user
 * filters or sorts it, and the caller reads the chosen row before finishUse closes the query.
 * Searches and sorts edit their own part of the query's lines and reopen it through
 * openSearchQuery, so each keeps the other's effect. Openings end in refreshGrid, which calls the
 * virtual afterOpen while the query is open. Buttons, menu actions and the keys caught by
 * eventFilter lead to the same virtual click handlers. The field names taken in prepare serve both
 * the search and the title clicks.
 */
#include "WordSearchDialog.h"

#include "SearchStatement.h"
#include "platform/app/Application.h"
#include "platform/app/Hourglass.h"
#include "platform/base/Exception.h"
#include "platform/widgets/DBGrid.h"
#include "platform/widgets/ToolbarButton.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QScopeGuard>
#include <QVBoxLayout>

using vorta::app::guarded;
using vorta::widgets::Glyph;
using vorta::widgets::ToolbarButton;
namespace search = vorta::search;

namespace {

// Rows used to size the columns: never more than the first screens.
constexpr int SizingRows = 50;

} // namespace

WordSearchDialog::WordSearchDialog(const QString& objectName, Options options, QWidget* parent)
    : SearchWindow(objectName, parent)
    , options_(std::move(options))
{
    // The base constructor could only set the caption, since the controls did not exist yet; their
    // texts come from the second call, after buildUi has made them.
    buildUi();
    retranslateUi();
}

// The grid outlives the query member while the window's children go: let it forget the query first.
WordSearchDialog::~WordSearchDialog()
{
    DBGrid1->setQuery(nullptr);
}

void WordSearchDialog::buildUi()
{
    resize(640, 420);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 4);

    auto* toolBar = new QWidget(this);
    toolBar->setObjectName(QStringLiteral("ToolBar1"));
    auto* bar = new QHBoxLayout(toolBar);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(0);
    B_OK = new ToolbarButton(QStringLiteral("B_OK"), Glyph::Ok, toolBar);
    B_Cancela = new ToolbarButton(QStringLiteral("B_Cancela"), Glyph::Cancel, toolBar);
    bar->addWidget(B_OK);
    bar->addWidget(B_Cancela);
    if (!options_.searchButtonInPanel) {
        bar->addWidget(vorta::widgets::toolbarDivider(QStringLiteral("ToolButton1"), toolBar));
        B_Localiza = new ToolbarButton(QStringLiteral("B_Localiza"), Glyph::Locate, toolBar);
        // Starts disabled because the text box starts empty; the textChanged connection below
        // keeps the two in step. Only this button depends on the text: F3 and the menu actions do
        // not look at it.
        B_Localiza->setEnabled(false);
        bar->addWidget(B_Localiza);
    }
    bar->addStretch(1);
    outer->addWidget(toolBar);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    static_cast<QFrame*>(Panel1)->setFrameShape(QFrame::StyledPanel);
    auto* panel = new QHBoxLayout(Panel1);
    panel->setContentsMargins(4, 4, 4, 4);
    ComboBox1 = new QComboBox(Panel1);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(false);
    // The width follows the 12 characters set below and not the longest field name, so a result
    // with long names does not stretch the panel.
    ComboBox1->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    ComboBox1->setMinimumContentsLength(12);
    ComboBox2 = new QComboBox(Panel1);
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    ComboBox2->setEditable(false);
    ComboBox2->addItems(options_.operators);
    Word_Search = new QLineEdit(Panel1);
    Word_Search->setObjectName(QStringLiteral("Word_Search"));
    // The three radio buttons share one parent, which makes them exclusive in Qt; caseMode relies
    // on that.
    RadioMaiuscula = new QRadioButton(Panel1);
    RadioMaiuscula->setObjectName(QStringLiteral("RadioMaiuscula"));
    RadioMinuscula = new QRadioButton(Panel1);
    RadioMinuscula->setObjectName(QStringLiteral("RadioMinuscula"));
    RadioIdentico = new QRadioButton(Panel1);
    RadioIdentico->setObjectName(QStringLiteral("RadioIdentico"));
    RadioMaiuscula->setChecked(true);
    panel->addWidget(ComboBox1);
    panel->addWidget(ComboBox2);
    panel->addWidget(Word_Search, 1);
    if (options_.searchButtonInPanel) {
        B_Pesquisa = new QToolButton(Panel1);
        B_Pesquisa->setObjectName(QStringLiteral("B_Pesquisa"));
        // Without a focus policy a click leaves the focus where it was, for instance in the text
        // box.
        B_Pesquisa->setFocusPolicy(Qt::NoFocus);
        panel->addWidget(B_Pesquisa);
    }
    panel->addWidget(RadioMaiuscula);
    panel->addWidget(RadioMinuscula);
    panel->addWidget(RadioIdentico);
    outer->addWidget(Panel1);

    DBGrid1 = makeGrid(query_);
    outer->addWidget(DBGrid1, 1);

    PopupMenu1 = makeWindowMenu(Pesquisar1, OK1, Cancela1);
    PopupMenu2 = makeBoxMenu(QStringLiteral("Localizar1"), Localizar1);

    // The connections go through guarded, which takes an exception to the application's handler
    // instead of letting it leave a Qt slot. They call virtual handlers, so an override in a
    // derived dialog is reached from the button, the menu and the key alike.
    connect(B_OK, &QToolButton::clicked, this, [this] { guarded(this, [this] { B_OKClick(B_OK); }); });
    connect(B_Cancela, &QToolButton::clicked, this,
            [this] { guarded(this, [this] { B_CancelaClick(B_Cancela); }); });
    // Exactly one of the two search buttons exists, chosen by searchButtonInPanel. The pointer is
    // captured by value in the outer lambda because this local is gone when the click arrives.
    QToolButton* searchButton = B_Localiza ? static_cast<QToolButton*>(B_Localiza) : B_Pesquisa;
    connect(searchButton, &QToolButton::clicked, this,
            [this, searchButton] { guarded(this, [&] { B_LocalizaClick(searchButton); }); });
    connect(Pesquisar1, &QAction::triggered, this,
            [this] { guarded(this, [this] { B_LocalizaClick(Pesquisar1); }); });
    connect(OK1, &QAction::triggered, this, [this] { guarded(this, [this] { B_OKClick(OK1); }); });
    connect(Cancela1, &QAction::triggered, this,
            [this] { guarded(this, [this] { B_CancelaClick(Cancela1); }); });
    connect(Localizar1, &QAction::triggered, this,
            [this] { guarded(this, [this] { Localizar1Click(Localizar1); }); });
    connect(DBGrid1, &vorta::widgets::DBGrid::titleClick, this,
            [this](int column) { guarded(DBGrid1, [&] { DBGrid1TitleClick(column); }); });
    if (B_Localiza)
        connect(Word_Search, &QLineEdit::textChanged, B_Localiza,
                [this](const QString& text) { B_Localiza->setEnabled(!text.isEmpty()); });

    // Context menus: the search box's (the whole panel's) and the window's, which the grid shares.
    auto popup = [](QWidget* owner, QMenu* menu) {
        // This policy also replaces a control's built-in menu, such as the editing menu of the
        // text box.
        owner->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(owner, &QWidget::customContextMenuRequested, menu,
                [owner, menu](const QPoint& pos) { menu->popup(owner->mapToGlobal(pos)); });
    };
    popup(this, PopupMenu1);
    popup(DBGrid1->viewport(), PopupMenu1);
    if (options_.panelEnterSearches) {
        popup(Panel1, PopupMenu2);
        for (QWidget* w : Panel1->findChildren<QWidget*>())
            popup(w, PopupMenu2);
    } else {
        popup(Word_Search, PopupMenu2);
    }

    // The window sees the command keys first, whichever control has the focus.
    installEventFilter(this);
    // Only widgets that exist at this moment get the filter. A control that a derived dialog adds
    // later needs its own installEventFilter call, or its keys bypass eventFilter.
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
}

void WordSearchDialog::retranslateUi()
{
    SearchWindow::retranslateUi();
    // B_OK is null until buildUi has run; before that only the caption can be set.
    if (!B_OK)
        return;
    B_OK->setText(tr("&OK"));
    B_Cancela->setText(tr("&Cancela"));
    if (B_Localiza) {
        B_Localiza->setText(tr("&Localizar"));
        B_Localiza->setToolTip(tr("Localiza um registro"));
    }
    if (B_Pesquisa)
        B_Pesquisa->setText(tr("&Pesquisar"));
    RadioMaiuscula->setText(tr("&Maiúsculas"));
    RadioMinuscula->setText(tr("Mi&núsculas"));
    RadioIdentico->setText(tr("&Idêntico"));
    // The shortcut column of a menu shows the key; the keys themselves are handled by the window.
    Pesquisar1->setText((B_Pesquisa ? tr("&Pesquisar") : tr("&Localizar")) + QStringLiteral("\tF3"));
    OK1->setText(tr("OK") + QStringLiteral("\tEnter"));
    Cancela1->setText(tr("Cancela") + QStringLiteral("\tEsc"));
    Localizar1->setText(tr("Localizar") + QStringLiteral("\tEnter"));
}

QString WordSearchDialog::Predicado(const QString& operador, const QString& valor) const
{
    return search::makePredicate(operador, valor).comparison;
}

search::CaseMode WordSearchDialog::caseMode() const
{
    if (RadioMaiuscula->isChecked())
        return search::CaseMode::Upper;
    if (RadioMinuscula->isChecked())
        return search::CaseMode::Lower;
    // One button is checked from the start and the group is exclusive, so neither of the first two
    // means RadioIdentico.
    return search::CaseMode::Identical;
}

void WordSearchDialog::prepare(const QString& sql, int resultField, int defaultField, int defaultOperator,
                               bool wordSearch, const QString& orderField)
{
    query_.close();
    refreshGrid();
    // Stays armed until the last line, so a rejected statement, an unknown order field or a number
    // out of range leaves the query closed and the grid empty before the error reaches the caller.
    auto closeOnFailure = qScopeGuard([this] {
        query_.close();
        refreshGrid();
    });
    QStringList lines = search::wrapStatement(sql, options_.statementHead, options_.statementTail);
    const QString order = orderField.trimmed();
    if (!order.isEmpty()) {
        // Only a column of the result may name the order, and its own spelling goes into the line:
        // the columns are described first (a condition no row meets), so the sorted statement runs
        // once and only with a name of the result.
        QStringList described = lines;
        // Edits the copy, so the condition that matches nothing never gets into the lines that are
        // run afterwards.
        search::replaceWhere(described, QStringLiteral("WHERE 1 = 0"));
        query_.setSql(described);
        query_.open();
        const QString own = search::SearchFields::fromQuery(query_).resolve(order);
        query_.close();
        // The ORDER BY marker is still the last line here, so the appended sort lands right behind
        // it, where a later replaceOrderBy finds and removes it.
        lines << search::orderByLine(own);
    }
    query_.setSql(lines);
    query_.open();
    fields_ = search::SearchFields::fromQuery(query_);
    const int count = int(fields_.names.size());
    // Field numbers count from 1: with five fields, 1 to 5 pass. The result field is only checked
    // here and not stored; resultValue is given the number again.
    if (resultField < 1 || resultField > count)
        throw vorta::Exception(
            tr("O campo de resultado %1 não existe: a pesquisa tem %2 campos.").arg(resultField).arg(count));
    // Without word search the default field and operator are neither checked nor used, and both
    // boxes keep what they held.
    if (wordSearch) {
        if (defaultField < 1 || defaultField > count)
            throw vorta::Exception(
                tr("O campo padrão %1 não existe: a pesquisa tem %2 campos.").arg(defaultField).arg(count));
        if (defaultOperator < 1 || defaultOperator > ComboBox2->count())
            throw vorta::Exception(tr("O operador padrão %1 não existe: há %2 operadores.")
                                       .arg(defaultOperator)
                                       .arg(ComboBox2->count()));
        ComboBox1->clear();
        ComboBox1->addItems(fields_.names);
        int rowid = -1;
        for (int i = 0; i < count; ++i) {
            if (fields_.names.at(i).toUpper() == QLatin1String("ROWID"))
                rowid = i;
        }
        // Selected before ROWID is removed, because defaultField counts it. With A, ROWID, B and
        // default 3, index 2 is chosen and B stays selected when it moves to index 1; with default
        // 2 the selection falls back to A. fields_.names keeps ROWID, so its positions still match
        // the grid columns.
        ComboBox1->setCurrentIndex(defaultField - 1);
        if (rowid >= 0 && !options_.keepRowidField) {
            ComboBox1->removeItem(rowid);
            if (rowid == defaultField - 1)
                ComboBox1->setCurrentIndex(0); // the ROWID field itself: the first field instead
        }
        ComboBox2->setCurrentIndex(defaultOperator - 1);
    }
    Panel1->setVisible(wordSearch);
    if (B_Localiza)
        B_Localiza->setVisible(wordSearch);
    // These flags also steer the keys: F3 and enterSearches test Pesquisar1, so a dialog without
    // word search never searches from the keyboard.
    Pesquisar1->setEnabled(wordSearch);
    Localizar1->setEnabled(wordSearch);
    Tag = wordSearch ? 1 : 0;
    refreshGrid(); // reads the first screen of rows: a row the engine fails on fails the opening
    // Comes after refreshGrid because reading the first rows can still fail, and that failure must
    // close the query too.
    closeOnFailure.dismiss();
}

bool WordSearchDialog::runModal()
{
    return exec() == QDialog::Accepted;
}

int WordSearchDialog::currentRow() const
{
    if (!query_.isActive() || DBGrid1->model()->rowCount() == 0)
        return -1;
    const QModelIndex current = DBGrid1->currentIndex();
    // Rows without a current cell count as the first row being chosen, so confirming then returns
    // row 0.
    return current.isValid() ? current.row() : 0;
}

vorta::Variant WordSearchDialog::resultValue(int resultField)
{
    // Must be called before finishUse: once the query is closed currentRow gives -1 and the result
    // is null. It also moves the query's own position to the chosen row. The range of resultField
    // is not checked again here.
    const int row = currentRow();
    if (row < 0 || !query_.moveTo(row))
        return vorta::Variant::null();
    return query_.field(resultField - 1).value();
}

void WordSearchDialog::finishUse()
{
    query_.close();
    refreshGrid();
}

void WordSearchDialog::refreshGrid()
{
    DBGrid1->refresh();
    // A closed query only empties the grid; afterOpen needs columns and rows to work on.
    if (query_.isActive())
        afterOpen();
}

void WordSearchDialog::afterOpen()
{
    const int columns = DBGrid1->model()->columnCount();
    int firstShown = -1;
    for (int c = 0; c < columns; ++c) {
        const bool rowid =
            !options_.showRowidColumns && query_.fieldNames().value(c).toUpper() == QLatin1String("ROWID");
        // Set for every column, shown or hidden, so that a state left by an earlier opening is
        // overwritten.
        DBGrid1->setColumnHidden(c, rowid);
        if (!rowid && firstShown < 0)
            firstShown = c;
    }
    // Widths from the first rows only: the grid reads the rest as the user scrolls.
    const int rows = std::min(DBGrid1->model()->rowCount(), SizingRows);
    const QFontMetrics header(DBGrid1->horizontalHeader()->font());
    const QFontMetrics cells(DBGrid1->font());
    for (int c = 0; c < columns; ++c) {
        // The heading gets 16 pixels of margin and the cells 12, and the widest wins up to 400: a
        // heading of 80 and a widest cell of 130 give max(96, 142) = 142.
        int width = header.horizontalAdvance(DBGrid1->model()->headerData(c, Qt::Horizontal).toString()) + 16;
        for (int r = 0; r < rows; ++r)
            width = std::max(width,
                             cells.horizontalAdvance(DBGrid1->model()->index(r, c).data().toString()) + 12);
        DBGrid1->setColumnWidth(c, std::min(width, 400));
    }
    // The current cell goes into the first visible column, and currentRow gives 0 until the user
    // moves. An empty result gets no current cell.
    if (DBGrid1->model()->rowCount() > 0 && firstShown >= 0)
        DBGrid1->setCurrentIndex(DBGrid1->model()->index(0, firstShown));
}

bool WordSearchDialog::openSearchQuery(bool checkSingleRow)
{
    try {
        query_.open();
        bool single = false;
        if (checkSingleRow) {
            // Two rows at most tell whether the search found exactly one.
            query_.fetchUpTo(2);
            // One match gives a finished fetch with a count of 1. No match gives a count of 0, and
            // a second row makes the count differ from 1, so both answer false.
            single = query_.allFetched() && query_.fetchedRowCount() == 1;
        }
        // Inside the try because filling the grid reads rows, and an error there needs the same
        // cleanup as a failed open.
        refreshGrid();
        return single;
    } catch (...) {
        query_.close(); // an empty grid, never the old rows over the new cursor
        refreshGrid();
        throw;
    }
}

void WordSearchDialog::showEvent(QShowEvent* event)
{
    SearchWindow::showEvent(event);
    // A spontaneous show comes from the window system, for instance when the window is restored;
    // the user's focus and selection are left alone then.
    if (event->spontaneous())
        return;
    if (options_.selectTextOnShow) {
        if (Tag == 1) {
            Word_Search->setFocus();
            Word_Search->selectAll();
        } else {
            DBGrid1->setFocus();
        }
    } else if (Word_Search->isVisibleTo(this) && Word_Search->isEnabled()) {
        Word_Search->setFocus();
    } else {
        DBGrid1->setFocus();
    }
}

void WordSearchDialog::B_OKClick(QObject*)
{
    accept();
}

void WordSearchDialog::B_CancelaClick(QObject*)
{
    reject();
}

void WordSearchDialog::B_LocalizaClick(QObject*)
{
    bool single = false;
    {
        // The inner block ends the hourglass before singleRowFound runs, since that may close the
        // dialog or do whatever a derived class puts there.
        vorta::app::Hourglass busy;
        search::SearchCondition condition;
        try {
            condition = search::makeSearchCondition(
                fields_, ComboBox1->currentText(), ComboBox2->currentText(), Word_Search->text(), caseMode());
        } catch (...) {
            query_.close(); // a rejected search leaves an empty grid, as the database's own rejection does
            refreshGrid();
            throw;
        }
        // The parameter belongs to the new WHERE line, so the line goes in before its value is
        // set. The lines from the ORDER BY marker on are untouched, which keeps the current sort.
        search::replaceWhere(query_.sql(), condition.whereLine);
        query_.paramByName(search::SearchParameterName).setValue(condition.value);
        single = openSearchQuery(options_.confirmSingleRow);
    }
    if (single)
        singleRowFound();
}

void WordSearchDialog::singleRowFound()
{
    // Goes through the virtual handler with a null Sender, so an override of B_OKClick must cope
    // with null.
    B_OKClick(nullptr);
}

void WordSearchDialog::Localizar1Click(QObject* Sender)
{
    B_LocalizaClick(Sender);
    // A search that found one row may already have confirmed and hidden the dialog. If the search
    // throws, this line is not reached and the focus stays where it was.
    if (isVisible())
        DBGrid1->setFocus();
}

void WordSearchDialog::DBGrid1TitleClick(int Column)
{
    // Column indexes the names from prepare, which follow the result's column order with ROWID
    // included; anything outside that list is ignored.
    if (Column < 0 || Column >= fields_.names.size())
        return;
    vorta::app::Hourglass busy;
    search::replaceOrderBy(query_.sql(), search::orderByLine(fields_.names.at(Column)));
    // Passes false so that sorting a result of one row does not confirm the dialog.
    openSearchQuery(false);
}

bool WordSearchDialog::enterSearches(QWidget* w) const
{
    if (!Pesquisar1->isEnabled() || !Panel1->isVisible())
        return false;
    // With the focus in ComboBox1, Enter searches when panelEnterSearches is set and otherwise
    // confirms the dialog.
    return options_.panelEnterSearches ? (w == Panel1 || Panel1->isAncestorOf(w)) : w == Word_Search;
}

bool WordSearchDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* w = qobject_cast<QWidget*>(watched);
        // Open menus and drop-down lists are windows of their own, so their keys pass through and
        // Enter or Esc still works inside them.
        if (w && w->window() == this) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_F3) {
                if (Pesquisar1->isEnabled())
                    guarded(this, [this] { B_LocalizaClick(Pesquisar1); });
                // F3 is consumed even when searching is disabled. Returning true for the handled
                // keys also keeps them from the focused control and from QDialog's own Enter and
                // Esc handling, which would act a second time.
                return true;
            }
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                if (enterSearches(w))
                    guarded(this, [this] { Localizar1Click(Localizar1); });
                else
                    guarded(this, [this] { B_OKClick(OK1); });
                return true;
            }
            if (key == Qt::Key_Escape) {
                guarded(this, [this] { B_CancelaClick(Cancela1); });
                return true;
            }
        }
    } else if (event->type() == QEvent::MouseButtonDblClick && watched == DBGrid1->viewport()) {
        guarded(this, [this] { B_OKClick(DBGrid1); });
        return true;
    }
    return SearchWindow::eventFilter(watched, event);
}
