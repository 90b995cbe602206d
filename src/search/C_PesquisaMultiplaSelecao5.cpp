/*
 * Adds multiple row selection to the word search dialog and returns one column of the selected
 * rows. The grid's own selection is switched off: marks_ holds the selection, and a delegate asks
 * the dialog for each row's state while painting. The event filter turns mouse presses and cursor
 * keys into clickRow and rowMoved, which build a new mark vector and hand it to setMarks to store
 * and repaint. A Shift range also keeps rangeAnchor_ and rangeBase_ between events. Open runs the
 * dialog and reads the marked rows from the query before it is released.
 */
#include "C_PesquisaMultiplaSelecao5.h"

#include "platform/app/Application.h"
#include "platform/app/Hourglass.h"
#include "platform/widgets/DBGrid.h"
#include "platform/widgets/ToolbarButton.h"

#include <QBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QStyledItemDelegate>

using vorta::app::guarded;

TF_PesquisaMultiplaSelecao5* F_PesquisaMultiplaSelecao5 = nullptr;

namespace {

// Paints the rows of the dialog's selection as selected; the grid itself selects nothing.
class SelectedRowsDelegate : public QStyledItemDelegate
{
public:
    SelectedRowsDelegate(const TF_PesquisaMultiplaSelecao5* dialog, QObject* parent)
        : QStyledItemDelegate(parent)
        , dialog_(dialog)
    {
    }

    // The option is const, so the state is changed on a copy. setFlag both sets and clears the
    // flag, so a row that is not marked is never drawn as selected.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem row(option);
        row.state.setFlag(QStyle::State_Selected, dialog_->isRowSelected(index.row()));
        QStyledItemDelegate::paint(painter, row, index);
    }

private:
    const TF_PesquisaMultiplaSelecao5* dialog_;
};

// Keys outside this list go to the base filter. Whether a listed key really changed the row is
// found out afterwards, by comparing the current row before and after it.
bool movesTheCursor(int key)
{
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        return true;
    default:
        return false;
    }
}

} // namespace

// QueryConsulta is bound to the query the base class owns access to, so the base must be
// constructed first; the initializer order guarantees that.
TF_PesquisaMultiplaSelecao5::TF_PesquisaMultiplaSelecao5(QWidget* parent)
    : WordSearchDialog(QStringLiteral("F_PesquisaMultiplaSelecao5"), Options{}, parent)
    , QueryConsulta(searchQuery())
{
    QWidget* toolBar = B_Cancela->parentWidget();
    B_SelecionarTudo = new vorta::widgets::ToolbarButton(QStringLiteral("B_SelecionarTudo"),
                                                         vorta::widgets::Glyph::Details, toolBar);
    auto* bar = qobject_cast<QBoxLayout*>(toolBar->layout());
    // The position is taken from B_Cancela, so the new button lands directly after it whatever
    // else the bar holds.
    bar->insertWidget(bar->indexOf(B_Cancela) + 1, B_SelecionarTudo);
    B_SelecionarTudo->installEventFilter(this);
    connect(B_SelecionarTudo, &QToolButton::clicked, this,
            [this] { guarded(this, [this] { B_SelecionarTudoClick(B_SelecionarTudo); }); });

    // The selection is the mark vector; the grid only moves its current cell.
    DBGrid1->setSelectionMode(QAbstractItemView::NoSelection);
    // setItemDelegate does not take ownership; the grid as parent is what deletes the delegate.
    DBGrid1->setItemDelegate(new SelectedRowsDelegate(this, DBGrid1));
    // Every opening or closing of the query resets the model: the selection goes with the old rows.
    forgetOnReset_ = connect(DBGrid1->model(), &QAbstractItemModel::modelReset, this, [this] {
        marks_.clear();
        rangeBase_.clear();
        rangeAnchor_ = -1;
    });
    retranslateUi();
}

TF_PesquisaMultiplaSelecao5::~TF_PesquisaMultiplaSelecao5()
{
    // The base lets the grid forget the query, which resets the model after this part is gone.
    disconnect(forgetOnReset_);
    // The global that callers keep the dialog in never points at a deleted one.
    if (F_PesquisaMultiplaSelecao5 == this)
        F_PesquisaMultiplaSelecao5 = nullptr;
}

void TF_PesquisaMultiplaSelecao5::retranslateUi()
{
    WordSearchDialog::retranslateUi();
    // The button is null until the constructor body has created it, so a call before that must
    // leave it alone.
    if (B_SelecionarTudo)
        B_SelecionarTudo->setText(tr("Selecionar &Tudo"));
}

std::optional<QStringList> TF_PesquisaMultiplaSelecao5::Open(const QString& SQL, int ResultField,
                                                             int DefaultField, int DefaultOperator,
                                                             pgStyleMultiplaSelecao Style,
                                                             const QString& OrderField)
{
    prepare(SQL, ResultField, DefaultField, DefaultOperator, Style == pgWordSearchMultiplaSelecao,
            OrderField);
    // Declared after prepare, so finishUse runs on every exit from here on, cancel and exceptions
    // included, but not when prepare itself throws. The values are read while the guard is still
    // pending.
    auto done = qScopeGuard([this] { finishUse(); });
    if (!runModal())
        return std::nullopt;
    QStringList values;
    if (!QueryConsulta.isActive()) // a rejected search left no rows
        return values;
    vorta::app::Hourglass busy;
    for (const int row : selectedRows()) {
        // A row the query cannot move to is left out, so the list can be shorter than the
        // selection. ResultField counts from 1 and field from 0: ResultField 2 reads field(1).
        if (QueryConsulta.moveTo(row))
            values << QueryConsulta.field(ResultField - 1).asString();
    }
    return values;
}

bool TF_PesquisaMultiplaSelecao5::isRowSelected(int row) const
{
    // The vector may be shorter than the result. With three marks, row 5 is simply not selected.
    return row >= 0 && row < int(marks_.size()) && marks_[std::size_t(row)];
}

std::vector<int> TF_PesquisaMultiplaSelecao5::selectedRows() const
{
    std::vector<int> rows;
    for (std::size_t row = 0; row < marks_.size(); ++row) {
        if (marks_[row])
            rows.push_back(int(row));
    }
    return rows;
}

void TF_PesquisaMultiplaSelecao5::B_SelecionarTudoClick(QObject*)
{
    if (!QueryConsulta.isActive())
        return;
    vorta::data::QueryModel& model = DBGrid1->queryModel();
    {
        vorta::app::Hourglass busy;
        // The model reads rows on demand and rowCount covers those read so far, so everything is
        // fetched before the rows are counted.
        while (model.canFetchMore())
            model.fetchMore();
    }
    if (model.hasFailed())
        return; // a row could not be read: the grid reports it, and no partial selection is made
    const int rows = model.rowCount();
    if (rows == 0)
        return;
    rangeAnchor_ = -1;
    setMarks(std::vector<bool>(std::size_t(rows), true), 0, rows - 1);
    // Moving the current cell from code does not pass through the key handling of eventFilter, so
    // rowMoved is not called and the marks just set remain.
    DBGrid1->setCurrentIndex(model.index(rows - 1, DBGrid1->selectedIndex()));
}

void TF_PesquisaMultiplaSelecao5::singleRowFound()
{
    // The one row found is what the confirmation returns.
    rangeAnchor_ = -1;
    // The mark is set before the base handling, so whatever that starts already finds row 0
    // selected.
    setMarks({true}, 0, 0);
    WordSearchDialog::singleRowFound();
}

// The whole new selection is passed in; firstChanged and lastChanged only bound the repaint. The
// marks are stored before the early return, so they hold even when there is nothing to draw. In an
// empty grid lastChanged becomes -1 and no signal is sent.
void TF_PesquisaMultiplaSelecao5::setMarks(std::vector<bool> marks, int firstChanged, int lastChanged)
{
    marks_ = std::move(marks);
    QAbstractItemModel* model = DBGrid1->model();
    lastChanged = std::min(lastChanged, model->rowCount() - 1);
    if (firstChanged > lastChanged || model->columnCount() == 0)
        return;
    emit model->dataChanged(model->index(firstChanged, 0),
                            model->index(lastChanged, model->columnCount() - 1));
}

// Runs before the grid handles the press, so the current index is still the old row. With row 2
// current, a Shift click on row 5 marks rows 2 to 5.
void TF_PesquisaMultiplaSelecao5::clickRow(int row, Qt::KeyboardModifiers modifiers)
{
    const int current = DBGrid1->currentIndex().isValid() ? DBGrid1->currentIndex().row() : -1;
    if (modifiers & Qt::ShiftModifier) {
        extendTo(current, row);
        return;
    }
    rangeAnchor_ = -1;
    if (modifiers & Qt::ControlModifier) {
        std::vector<bool> marks = marks_;
        if (int(marks.size()) <= row)
            marks.resize(std::size_t(row) + 1, false);
        marks[std::size_t(row)] = !marks[std::size_t(row)];
        setMarks(std::move(marks), row, row);
        return;
    }
    std::vector<bool> marks(std::size_t(row) + 1, false);
    marks[std::size_t(row)] = true;
    // The repaint covers all rows, not just the clicked one, because any earlier highlight has to
    // disappear.
    setMarks(std::move(marks), 0, std::max(row, DBGrid1->model()->rowCount() - 1));
}

void TF_PesquisaMultiplaSelecao5::rowMoved(int from, int to, bool extend)
{
    if (extend) {
        extendTo(from, to);
        return;
    }
    rangeAnchor_ = -1;
    setMarks({}, 0, DBGrid1->model()->rowCount() - 1);
}

// Each step starts again from rangeBase_, so a range can shrink. With row 0 selected and the
// anchor at 4, extending to 7 gives 0 and 4 to 7; going back to 5 gives 0, 4 and 5.
void TF_PesquisaMultiplaSelecao5::extendTo(int from, int to)
{
    if (rangeAnchor_ < 0) {
        // Without a current row the range starts at its target and covers that single row.
        rangeAnchor_ = from < 0 ? to : from;
        rangeBase_ = marks_;
    }
    const int first = std::min(rangeAnchor_, to);
    const int last = std::max(rangeAnchor_, to);
    std::vector<bool> marks = rangeBase_;
    if (int(marks.size()) <= last)
        marks.resize(std::size_t(last) + 1, false);
    std::fill(marks.begin() + first, marks.begin() + last + 1, true);
    setMarks(std::move(marks), 0, DBGrid1->model()->rowCount() - 1);
}

bool TF_PesquisaMultiplaSelecao5::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress &&
        (watched == DBGrid1->viewport() || watched == DBGrid1->verticalHeader()->viewport())) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const int row = DBGrid1->rowAt(mouse->position().toPoint().y());
        // rowAt gives -1 below the last row, so a press there leaves the selection as it is.
        if (mouse->button() == Qt::LeftButton && row >= 0)
            guarded(this, [&] { clickRow(row, mouse->modifiers()); });
        // The grid goes on to make the row current.
    } else if (event->type() == QEvent::KeyPress && watched == DBGrid1) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (movesTheCursor(key->key())) {
            const int from = DBGrid1->currentIndex().isValid() ? DBGrid1->currentIndex().row() : -1;
            // Calling event directly bypasses the event filters, so this filter is not entered
            // again for the same key. The cast is needed because event is public in QObject but
            // protected in the widget classes.
            static_cast<QObject*>(DBGrid1)->event(event); // the grid moves first
            const int to = DBGrid1->currentIndex().isValid() ? DBGrid1->currentIndex().row() : -1;
            // A key that stays on the same row, such as Up on the first one, does not clear the
            // selection.
            if (to >= 0 && to != from)
                guarded(this, [&] { rowMoved(from, to, key->modifiers() & Qt::ShiftModifier); });
            // The grid has already handled the key; passing it on would move the cursor twice.
            return true;
        }
    }
    return WordSearchDialog::eventFilter(watched, event);
}
