/*
 * Runs a modal search over a caller's SELECT, wrapped as a derived table so that search and flag
 * conditions can be added outside it. Open first describes the statement to learn its columns,
 * then shows the window, whose show event runs the first search. Later searches rebuild the
 * statement from parametrosPesquisa. prepareReport sets fields_ and the column indexes that
 * searching, marking and reading the result rely on, so it has to run before runModal. Marks are
 * kept by row number in a model over the grid's query model, and readResult looks them up by the
 * query's row number.
 */
#include "C_PesquisaGlobal5Report.h"

#include "MarkedRowsModel.h"
#include "SearchStatement.h"
#include "platform/app/Application.h"
#include "platform/app/Hourglass.h"
#include "platform/app/MessageBox.h"
#include "platform/base/Exception.h"
#include "platform/widgets/DBGrid.h"
#include "platform/widgets/ToolbarButton.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QShowEvent>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <utility>

TF_PesquisaGlobal5Report* F_PesquisaGlobal5Report = nullptr;

using vorta::app::guarded;
namespace search = vorta::search;

namespace {

// The caller's statement lies between these two lines.
const QString StatementHead = QStringLiteral("SELECT T.*  FROM (");
// The alias T lets the outer SELECT and the conditions after it see the statement's result
// columns, so a search can also name a column that the inner SELECT computes and gives an alias.
const QString StatementTail = QStringLiteral(") T ");

// The head and tail handed to the base are the ones this file passes to wrapStatement, so both
// work on the same wrapped form. Options not set here keep their defaults.
WordSearchDialog::Options reportOptions()
{
    WordSearchDialog::Options o;
    o.keepRowidField = true;
    o.showRowidColumns = true;
    o.statementHead = StatementHead;
    o.statementTail = StatementTail;
    return o;
}

// The tick-box column's width: the box and a margin.
constexpr int TickColumnWidth = 28;

} // namespace

TF_PesquisaGlobal5Report::TF_PesquisaGlobal5Report(QWidget* parent)
    : WordSearchDialog(QStringLiteral("F_PesquisaGlobal5Report"), reportOptions(), parent)
    , Query(searchQuery())
{
    // The controls have to exist before retranslateUi can put texts on them.
    buildReportUi();
    retranslateUi();
    LimpaParametros();
}

TF_PesquisaGlobal5Report::~TF_PesquisaGlobal5Report() = default;

void TF_PesquisaGlobal5Report::buildReportUi()
{
    cxGrid1 = DBGrid1;
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    // Title clicks are switched off at the header because this dialog keeps the statement's own
    // order; DBGrid1TitleClick does nothing either.
    cxGrid1->horizontalHeader()->setSectionsClickable(false);
    marks_ = new search::MarkedRowsModel(this);
    marks_->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
    // marks_ sits on top of the grid's query model and is then shown in its place, so a tick
    // changes the dialog's state and not the rows of the query.
    marks_->setSourceModel(&cxGrid1->queryModel());
    cxGrid1->setModel(marks_);
    // The highlighted row: white on dark blue, whether or not the window is active.
    QPalette palette = cxGrid1->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Highlight, QColor(10, 36, 106));
        palette.setColor(group, QPalette::HighlightedText, QColor(255, 255, 255));
    }
    cxGrid1->setPalette(palette);

    // The cast is unchecked: the base class must have given the window a QVBoxLayout before this
    // runs.
    auto* outer = static_cast<QVBoxLayout*>(layout());
    auto* active = new QFrame(this);
    active->setObjectName(QStringLiteral("pnlAtivo"));
    pnlAtivo = active;
    auto* activeRow = new QHBoxLayout(pnlAtivo);
    activeRow->setContentsMargins(4, 0, 4, 0);
    chkAtivos = new QCheckBox(pnlAtivo);
    chkAtivos->setObjectName(QStringLiteral("chkAtivos"));
    chkAtivos->setChecked(true);
    chkInativos = new QCheckBox(pnlAtivo);
    chkInativos->setObjectName(QStringLiteral("chkInativos"));
    activeRow->addWidget(chkAtivos);
    activeRow->addWidget(chkInativos);
    activeRow->addStretch(1);
    // Places the flag panel directly below the search panel. indexOf gives -1 for a widget that is
    // not in the layout, and the panel would then go to position 0, the top.
    outer->insertWidget(outer->indexOf(Panel1) + 1, pnlAtivo);
    pnlAtivo->hide();

    pnlMultiplasSelecao = new QFrame(this);
    pnlMultiplasSelecao->setObjectName(QStringLiteral("pnlMultiplasSelecao"));
    auto* marking = new QHBoxLayout(pnlMultiplasSelecao);
    marking->setContentsMargins(4, 0, 4, 0);
    auto pictureButton = [&](const char* name, QStyle::StandardPixmap picture) {
        auto* b = new QToolButton(pnlMultiplasSelecao);
        b->setObjectName(QString::fromLatin1(name));
        b->setIcon(style()->standardIcon(picture));
        b->setAutoRaise(true);
        marking->addWidget(b);
        return b;
    };
    b_SelecionarTodos = pictureButton("b_SelecionarTodos", QStyle::SP_DialogYesButton);
    b_DesmarcarTodos = pictureButton("b_DesmarcarTodos", QStyle::SP_DialogNoButton);
    b_InverterSelecao = pictureButton("b_InverterSelecao", QStyle::SP_BrowserReload);
    marking->addStretch(1);
    outer->addWidget(pnlMultiplasSelecao);
    pnlMultiplasSelecao->hide();

    // The tick boxes search on a click of the user only; the show step sets them without searching.
    connect(chkAtivos, &QCheckBox::clicked, this,
            [this] { guarded(this, [this] { chkAtivosClick(chkAtivos); }); });
    connect(chkInativos, &QCheckBox::clicked, this,
            [this] { guarded(this, [this] { chkInativosClick(chkInativos); }); });
    connect(b_SelecionarTodos, &QToolButton::clicked, this,
            [this] { guarded(this, [this] { b_SelecionarTodosClick(b_SelecionarTodos); }); });
    connect(b_DesmarcarTodos, &QToolButton::clicked, this,
            [this] { guarded(this, [this] { b_DesmarcarTodosClick(b_DesmarcarTodos); }); });
    connect(b_InverterSelecao, &QToolButton::clicked, this,
            [this] { guarded(this, [this] { b_InverterSelecaoClick(b_InverterSelecao); }); });

    // The window's keys reach it from the new controls too.
    for (QWidget* panel : {pnlAtivo, pnlMultiplasSelecao}) {
        // findChildren gives the descendants but not the panel itself, which is why the panel is
        // appended.
        QList<QWidget*> widgets = panel->findChildren<QWidget*>();
        widgets << panel;
        for (QWidget* w : widgets)
            w->installEventFilter(this);
    }
}

void TF_PesquisaGlobal5Report::retranslateUi()
{
    WordSearchDialog::retranslateUi();
    // The tick boxes are null until buildReportUi has made them, so a call before that sets the
    // inherited texts only.
    if (!chkAtivos)
        return;
    chkAtivos->setText(tr("Ativos"));
    chkInativos->setText(tr("Inativos"));
    b_SelecionarTodos->setToolTip(tr("Selecionar Todos"));
    b_DesmarcarTodos->setToolTip(tr("Desmarcar Todos"));
    b_InverterSelecao->setToolTip(tr("Inverter Seleção"));
}

void TF_PesquisaGlobal5Report::LimpaParametros()
{
    // A fresh struct brings back the member initialisers: result column 1, list entry 2, operator
    // 3, an empty Sql and single selection.
    parametrosPesquisa = TParametrosPesquisa{};
}

int TF_PesquisaGlobal5Report::integerParameter(const vorta::Variant& value, const QString& name)
{
    if (!value.isNull() && value.isNumeric())
        return int(value.toInt64());
    bool ok = false;
    // Whatever is not a numeric value is judged by its text: " 12 " gives 12, while "1.5", a word
    // or a number too large for an int throws with the parameter's name.
    const int n = value.toText().trimmed().toInt(&ok);
    if (!ok)
        throw vorta::Exception(tr("O parâmetro %1 da pesquisa não é um número inteiro.").arg(name));
    return n;
}

void TF_PesquisaGlobal5Report::AbreConsultaBase()
{
    // The previous call's result is closed and the grid refreshed first, since the dialog is
    // shared and the column layout may be about to change.
    Query.close();
    refreshGrid();
    const QStringList lines = search::wrapStatement(parametrosPesquisa.Sql, StatementHead, StatementTail);
    // Described, not read: a condition no row meets gives the columns and their types at once, even
    // over a statement that sorts a large table.
    QStringList described = lines;
    // Only the copy gets the false condition; lines keeps the plain wrapped statement for the end
    // of this method.
    search::replaceWhere(described, QStringLiteral("WHERE 1 = 0"));
    Query.setSql(described);
    Query.open();
    fields_ = search::SearchFields::fromQuery(Query);
    // Without a row, a column the engine declares no type for (an expression) waits for the first
    // opening that reads rows to tell its kind.
    untyped_.clear();
    // Positions are kept, not names, because learnKinds later uses them to index both the query's
    // fields and fields_.kinds.
    for (int i = 0; i < Query.fieldCount(); ++i) {
        if (Query.fieldType(i) == vorta::data::FieldType::Unknown)
            untyped_.push_back(i);
    }
    Query.close();
    // The closed query is left with the plain statement, so the false condition does not outlive
    // the description. runSearch builds its own lines from the parameters before it reads rows.
    Query.setSql(lines);
}

// Turns the parameters of one call into the mode, column indexes and list entries used until the
// next call. AbreConsultaBase must come before the column lookups because it fills fields_. An
// invalid parameter throws, and Open then returns without showing the window.
void TF_PesquisaGlobal5Report::prepareReport()
{
    const TParametrosPesquisa& p = parametrosPesquisa;
    selectionMode_ = p.utilizaMultiplasSelecao;
    pnlMultiplasSelecao->setVisible(selectionMode_);
    const int resultField = integerParameter(p.ResultField, QStringLiteral("ResultField"));
    const int defaultField = integerParameter(p.DefaultField, QStringLiteral("DefaultField"));
    const int defaultOperator = integerParameter(p.DefaultOperator, QStringLiteral("DefaultOperator"));

    AbreConsultaBase();
    const QStringList& names = fields_.names;

    // The active flag is a column of the result: the one named, or one named ATIVO.
    activeField_.clear();
    const QString named = p.nomeCampoAtivo.trimmed();
    if (!named.isEmpty()) {
        activeField_ = fields_.resolve(named);
    } else {
        // The comparison ignores case, so Ativo matches too. The loop does not stop at a match: of
        // several such columns, the last one counts.
        for (const QString& name : names) {
            if (name.toUpper() == QLatin1String("ATIVO"))
                activeField_ = name;
        }
    }
    activeColumn_ = activeField_.isEmpty() ? -1 : fields_.indexOf(activeField_);
    // The parameter gets the upper-cased name, while activeField_ keeps the spelling that
    // runSearch quotes in the condition.
    if (!activeField_.isEmpty())
        parametrosPesquisa.nomeCampoAtivo = activeField_.toUpper();
    pnlAtivo->setVisible(activeColumn_ >= 0);

    // Reset on every call, since the index of an earlier statement means nothing for this one. It
    // stays -1 in single mode, where a SEL column is treated like other data.
    selectionColumn_ = -1;
    if (selectionMode_) {
        for (int i = 0; i < names.size(); ++i) {
            if (names.at(i).toUpper() == QLatin1String("SEL"))
                selectionColumn_ = i;
        }
        // Without SEL the dialog still opens: marking is refused, and a confirmation gives the only
        // row of a one-row result, else an empty list.
    }

    // The list of fields leaves out the flag and SEL; ResultField does not count SEL.
    QStringList list;
    int dataColumns = 0;
    resultColumn_ = -1;
    // Two counts run here. With columns SEL, CODIGO, NOME, ATIVO in selection mode, ResultField 1
    // is CODIGO (index 1) and 3 is ATIVO, because the flag counts as a result column; the list
    // holds CODIGO and NOME, so DefaultField 2 is NOME.
    for (int i = 0; i < names.size(); ++i) {
        if (i == selectionColumn_)
            continue;
        if (++dataColumns == resultField)
            resultColumn_ = i;
        if (i != activeColumn_)
            list << names.at(i);
    }
    // The counter starts at 1, so a ResultField of 0, a negative one or one past the last data
    // column matches nothing and ends here.
    if (resultColumn_ < 0)
        throw vorta::Exception(tr("O campo de resultado %1 não existe: a pesquisa tem %2 campos.")
                                   .arg(resultField)
                                   .arg(dataColumns));
    if (defaultField < 1 || defaultField > list.size())
        throw vorta::Exception(
            tr("O campo padrão %1 não existe: a pesquisa tem %2 campos.").arg(defaultField).arg(list.size()));
    if (defaultOperator < 1 || defaultOperator > ComboBox2->count())
        throw vorta::Exception(tr("O operador padrão %1 não existe: há %2 operadores.")
                                   .arg(defaultOperator)
                                   .arg(ComboBox2->count()));
    // More than three fields (SEL counted): columns sized to their content; else they fill the grid.
    stretchColumns_ = list.size() + (selectionColumn_ >= 0 ? 1 : 0) <= 3;

    Panel1->setVisible(true);
    B_Localiza->setVisible(true);
    Pesquisar1->setEnabled(true);
    Localizar1->setEnabled(true);
    // Filled only after the checks above, so the 1-based defaults are known to be in range when
    // they become 0-based indexes.
    ComboBox1->clear();
    ComboBox1->addItems(list);
    ComboBox1->setCurrentIndex(defaultField - 1);
    ComboBox2->setCurrentIndex(defaultOperator - 1);
    // An index of -1 tells the model that the statement has no such column.
    marks_->setColumns(selectionColumn_, activeColumn_);
    Tag = 1;
}

std::optional<QStringList> TF_PesquisaGlobal5Report::Open()
{
    // Armed before prepareReport, so the parameters are reset and finishUse runs even when
    // preparing fails. On success it runs after readResult has built the list, which still needs
    // the open query.
    auto done = qScopeGuard([this] {
        finishUse();
        LimpaParametros();
    });
    try {
        prepareReport();
    } catch (const std::exception& e) {
        vorta::app::Application::instance().handleException(this, e);
        return std::nullopt;
    }
    // Callers can tell the outcomes apart: no list means cancelled or failed, an empty list means
    // confirmed with nothing marked.
    if (!runModal())
        return std::nullopt;
    try {
        return readResult();
    } catch (const std::exception& e) {
        vorta::app::Application::instance().handleException(this, e);
        return std::nullopt;
    }
}

QStringList TF_PesquisaGlobal5Report::readResult()
{
    QStringList list;
    if (!selectionMode_) {
        const int row = currentRow();
        // moveTo has to succeed before a field is read. The list has one entry in this mode,
        // whether or not there is a current row.
        list << (row >= 0 && Query.moveTo(row) ? Query.field(resultColumn_).value().toText() : QString());
        return list;
    }
    // A rejected search leaves the query closed, and confirming then gives an empty list.
    if (!Query.isActive())
        return list;
    // Two rows at most tell whether the result has exactly one.
    Query.fetchUpTo(2);
    // Both tests are needed: one fetched row with more to come is not a one-row result. The only
    // row is returned whether it is ticked or not.
    if (Query.allFetched() && Query.fetchedRowCount() == 1) {
        Query.moveTo(0);
        list << Query.field(resultColumn_).value().toText();
        return list;
    }
    if (selectionColumn_ < 0)
        return list;
    // Ends at the first row number that moveTo refuses. Mark and query row share the number, which
    // gives the values in the statement's order.
    for (int row = 0; Query.moveTo(row); ++row) {
        if (marks_->isMarked(row))
            list << Query.field(resultColumn_).value().toText();
    }
    return list;
}

void TF_PesquisaGlobal5Report::B_LocalizaClick(QObject*)
{
    // A search asked for by the user may confirm the dialog; the one made on showing passes false.
    runSearch(true);
}

void TF_PesquisaGlobal5Report::runSearch(bool mayConfirm)
{
    // Returns before the query is touched, so the grid keeps its rows and marks while the user
    // picks a situation.
    if (activeColumn_ >= 0 && !chkAtivos->isChecked() && !chkInativos->isChecked()) {
        vorta::app::showMessage(vorta::app::MessageType::Information,
                                tr("Informe uma das situações, \"Ativo\" ou \"Inativo\" !"), this);
        return;
    }
    // Kept outside the block so that busy is destroyed before B_OKClick runs.
    bool single = false;
    {
        vorta::app::Hourglass busy;
        search::SearchCondition condition;
        try {
            condition = search::makeSearchCondition(
                fields_, ComboBox1->currentText(), ComboBox2->currentText(), Word_Search->text(), caseMode());
        } catch (...) {
            Query.close(); // a rejected search leaves an empty grid, as the database's own rejection does
            refreshGrid();
            throw;
        }
        // The statement rebuilt: earlier search lines go, and with the reopening every mark.
        QStringList lines = search::wrapStatement(parametrosPesquisa.Sql, StatementHead, StatementTail);
        // An empty box under "Contendo", "Iniciado" or "Finalizado" matches every row whose field is
        // not null: said so, the engine need not case and match each of a large result's values.
        const QString typed = search::trimSearchText(Word_Search->text());
        // indexOf gives -1 for a text outside the list, and the op >= 0 test keeps that from
        // counting as one of the LIKE operators.
        const int op = int(search::searchOperators().indexOf(ComboBox2->currentText()));
        const bool everyValue = typed.isEmpty() && op >= 0 && op < 3; // the three LIKE operators
        if (everyValue)
            condition.whereLine = QStringLiteral("WHERE ") + search::quoteName(ComboBox1->currentText()) +
                                  QStringLiteral(" IS NOT NULL");
        search::replaceWhere(lines, condition.whereLine);
        if (activeColumn_ >= 0) {
            // After the ORDER BY marker, a comment, this line extends the WHERE condition.
            const QString flag = search::quoteName(activeField_);
            // Only Ativos ticked adds flag = 1, only Inativos adds flag = 0. With both ticked the
            // line stays blank and the flag is not tested, so rows with a null flag appear as
            // well.
            if (chkAtivos->isChecked() && !chkInativos->isChecked())
                lines << QStringLiteral(" AND ") + flag + QStringLiteral(" = 1 ");
            else if (chkInativos->isChecked() && !chkAtivos->isChecked())
                lines << QStringLiteral(" AND ") + flag + QStringLiteral(" = 0 ");
            else
                lines << QString();
        }
        Query.setSql(lines);
        // The IS NOT NULL line has no parameter, so a value is bound only when the built condition
        // is in use.
        if (!everyValue)
            Query.paramByName(search::SearchParameterName).setValue(condition.value);
        single = openSearchQuery(mayConfirm);
        // Runs while the query is open on the new rows, so the next search can use the kinds
        // found.
        learnKinds();
    }
    if (single)
        B_OKClick(nullptr);
}

void TF_PesquisaGlobal5Report::learnKinds()
{
    if (untyped_.empty() || !Query.isActive())
        return;
    const search::SearchFields read = search::SearchFields::fromQuery(Query);
    // Returning true drops the column from untyped_. With columns 2 and 4 waiting and only 2 typed
    // by this search, its kind is copied and 4 stays for the next one. Once the list is empty,
    // later calls return at the top.
    std::erase_if(untyped_, [&](int i) {
        if (Query.fieldType(i) == vorta::data::FieldType::Unknown || size_t(i) >= read.kinds.size())
            return false;
        fields_.kinds[size_t(i)] = read.kinds[size_t(i)];
        return true;
    });
}

void TF_PesquisaGlobal5Report::DBGrid1TitleClick(int) {}

void TF_PesquisaGlobal5Report::chkAtivosClick(QObject* Sender)
{
    // Takes the same path as the search button, so changing the filter may also confirm the
    // dialog.
    B_LocalizaClick(Sender);
}

void TF_PesquisaGlobal5Report::chkInativosClick(QObject* Sender)
{
    B_LocalizaClick(Sender);
}

void TF_PesquisaGlobal5Report::requireSelectionColumn() const
{
    // The index is also -1 in single mode, so marking through the buttons is refused there too.
    if (selectionColumn_ < 0)
        throw vorta::DatabaseError(tr("Não é possível marcar linhas: a pesquisa não tem a coluna SEL."));
}

bool TF_PesquisaGlobal5Report::mayMarkAll() const
{
    // Tested before the SEL check, so an empty grid does nothing quietly instead of raising the
    // missing-column error.
    if (cxGrid1->model()->rowCount() == 0)
        return false;
    requireSelectionColumn();
    return true;
}

void TF_PesquisaGlobal5Report::b_SelecionarTodosClick(QObject*)
{
    // mayMarkAll throws when SEL is missing, so bulkChange is not reached and the marks stay as
    // they were.
    if (mayMarkAll())
        marks_->bulkChange(search::MarkedRowsModel::Bulk::MarkAll);
}

void TF_PesquisaGlobal5Report::b_DesmarcarTodosClick(QObject*)
{
    if (mayMarkAll())
        marks_->bulkChange(search::MarkedRowsModel::Bulk::UnmarkAll);
}

void TF_PesquisaGlobal5Report::b_InverterSelecaoClick(QObject*)
{
    if (mayMarkAll())
        marks_->bulkChange(search::MarkedRowsModel::Bulk::Invert);
}

void TF_PesquisaGlobal5Report::cxGrid1DBTableView1DblClick(QObject* Sender)
{
    const int row = currentRow();
    if (row < 0)
        return;
    // Without SEL the error is thrown before B_OKClick, so a double click does not confirm.
    if (selectionMode_) {
        requireSelectionColumn();
        // Sets the mark instead of toggling it. The first release of a double click in the tick
        // cell has already flipped the mark, and either way the row ends up marked. Rows marked
        // earlier are returned along with it.
        marks_->setMarked(row, true);
    }
    B_OKClick(Sender);
}

void TF_PesquisaGlobal5Report::afterOpen()
{
    // The base step goes first, so the column settings made below are the ones that last.
    WordSearchDialog::afterOpen();
    const int columns = cxGrid1->model()->columnCount();
    int first = -1;
    for (int c = 0; c < columns; ++c) {
        // Set for each column in both directions, because the shared grid may still hide a column
        // from an earlier statement. An activeColumn_ of -1 hides none.
        const bool hidden = c == activeColumn_;
        cxGrid1->setColumnHidden(c, hidden);
        if (!hidden && first < 0)
            first = c;
    }
    if (selectionColumn_ >= 0 && selectionColumn_ < columns)
        cxGrid1->setColumnWidth(selectionColumn_, TickColumnWidth);
    cxGrid1->horizontalHeader()->setSectionResizeMode(stretchColumns_ ? QHeaderView::Stretch
                                                                      : QHeaderView::Interactive);
    // Row 0 becomes current, so confirming at once has a row to return. The cell must be in a
    // visible column: with the flag at index 0, first is 1.
    if (cxGrid1->model()->rowCount() > 0 && first >= 0)
        cxGrid1->setCurrentIndex(cxGrid1->model()->index(0, first));
}

void TF_PesquisaGlobal5Report::showEvent(QShowEvent* event)
{
    WordSearchDialog::showEvent(event);
    // A spontaneous show comes from the window system, for example on restoring a minimised
    // window. Searching again then would discard the user's filter and marks.
    if (event->spontaneous())
        return;
    chkInativos->setChecked(false);
    chkAtivos->setChecked(true);
    // guarded keeps an error of this first search from escaping through Qt's event delivery.
    guarded(this, [this] { runSearch(false); });
}

bool TF_PesquisaGlobal5Report::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == cxGrid1->viewport()) {
        if (event->type() == QEvent::MouseButtonDblClick) {
            // The release that ends a double click toggles no tick box.
            skipToggle_ = true;
            guarded(this, [this] { cxGrid1DBTableView1DblClick(cxGrid1); });
            // The double click is consumed here, so neither the base filter nor the view acts on
            // it.
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            // A click anywhere in the narrow tick-box cell marks or unmarks its row; the view still
            // sees the release.
            const auto* mouse = static_cast<QMouseEvent*>(event);
            const QModelIndex at = cxGrid1->indexAt(mouse->position().toPoint());
            // Reading the flag also clears it, so it holds back a single release and the next
            // click toggles normally.
            const bool skip = std::exchange(skipToggle_, false);
            // A valid index has a column of 0 or more, so with selectionColumn_ at -1 no click
            // toggles anything.
            if (!skip && mouse->button() == Qt::LeftButton && at.isValid() && at.column() == selectionColumn_)
                marks_->setMarked(at.row(), !marks_->isMarked(at.row()));
        }
    }
    return WordSearchDialog::eventFilter(watched, event);
}
