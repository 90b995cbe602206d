/*
 * Runs the parameter screen of a stock balance report, where the user chooses company, warehouse,
 * product lines, product, inspection group, base date, cost basis and price table. A code typed
 * into a field is looked up when the field is left, and a code picked through its search button or
 * F3 goes through the same Exit handler, which fills the label beside it and, for product and
 * price table, the stored sequence number. The product lines reach the SQL through clause list 1,
 * which has to be refilled from the memo before a statement reads it. A check that must stop the
 * current action shows its message and throws SilentAbort up to the guarded event wrapper. The
 * report reads the screen through a callback, so it sees the controls as they stand at that
 * moment.
 */
#include "U_RFechamentoEstoqueV2.h"

#include "controls/NumEdit.h"
#include "platform/app/Application.h"
#include "platform/app/MessageBox.h"
#include "platform/base/Exception.h"
#include "platform/widgets/EnterKey.h"
#include "platform/widgets/ExitCheck.h"
#include "platform/widgets/FocusLeave.h"
#include "platform/widgets/Glyphs.h"
#include "platform/widgets/ToolbarButton.h"
#include "search/C_PesquisaGlobal5.h"
#include "search/C_PesquisaGlobal5Report.h"
#include "search/C_PesquisaMultiplaSelecao5.h"
#include "session/U_VORTA.h"

#include <algorithm>

#include <QButtonGroup>
#include <QDateEdit>
#include <QDateTime>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTextBlock>
#include <QToolButton>

#include <climits>
#include <cmath>
#include <utility>
#include <memory>
#include <optional>

using vorta::Variant;
using vorta::app::MessageType;
using vorta::app::guarded;
using vorta::app::showMessage;

TF_RFechamentoEstoqueV2* F_RFechamentoEstoqueV2 = nullptr;

namespace {

// Stands beside a code field left at zero, meaning that no single record is chosen there.
const QString Todos = QStringLiteral("<Todos>");
constexpr int F3 = Qt::Key_F3; // virtual-key code 114

QLabel* label(QWidget* parent, const QString& name, int left, int top)
{
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setTextFormat(Qt::PlainText);
    l->move(left, top);
    return l;
}

// A name label: bold navy 8-point text that shows database texts as they are.
QLabel* nameLabel(QWidget* parent, const QString& name, int left, int top, int width)
{
    QLabel* l = label(parent, name, left, top);
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPointSize(8);
    f.setBold(true);
    l->setFont(f);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, QColor(0, 0, 128));
    l->setPalette(pal);
    // The size is fixed here because the text changes with each lookup and no layout resizes the
    // label afterwards.
    l->resize(width, 16);
    return l;
}

// Since a click leaves the focus where it was, it does not by itself run the exit check of the
// field being edited. Handlers that need that check first call focusSearchField.
QToolButton* searchButton(QWidget* parent, const QString& name, int left, int top, int width = 21)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus); // a speed button never takes the focus
    b->setIcon(vorta::widgets::glyph(vorta::widgets::Glyph::Search));
    b->setGeometry(left, top, width, 21);
    return b;
}

TNumEdit* numEdit(QWidget* parent, const QString& name, int left, int top, bool separator)
{
    auto* e = new TNumEdit(parent);
    e->setObjectName(name);
    e->setAlignment(Qt::AlignRight);
    e->setDecimals(0);
    e->setShowSeparator(separator);
    e->setGeometry(left, top, 79, 21);
    return e;
}

// Runs a key-down handler for a plain control from its key presses.
class KeyDownFilter : public QObject
{
public:
    using Handler = std::function<void(QObject*, int&, Qt::KeyboardModifiers)>;
    // The control becomes the parent, so the filter is destroyed with it. Callers can therefore
    // create one with new and keep no pointer.
    KeyDownFilter(QWidget* control, Handler handler)
        : QObject(control)
        , handler_(std::move(handler))
    {
        control->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        // The handler works on a copy of the key code. Setting it to 0 swallows the key, as the
        // filter then returns true and the control never receives it; with another value left
        // there, the control gets the original event unchanged.
        int code = key->key();
        guarded(watched, [&] { handler_(watched, code, key->modifiers()); });
        return code == 0;
    }

private:
    Handler handler_;
};

// The memo's keys: key down first, then Enter as the character 13 to its key-press handler. Enter never
// breaks the line; Ctrl+Enter does.
class MemoKeys : public QObject
{
public:
    // Owned by the memo like KeyDownFilter, but it also takes over Enter, which a plain text edit
    // would otherwise turn into a new line by itself.
    MemoKeys(QPlainTextEdit* memo, KeyDownFilter::Handler keyDown, std::function<void(QObject*, QChar&)> keyPress)
        : QObject(memo)
        , memo_(memo)
        , keyDown_(std::move(keyDown))
        , keyPress_(std::move(keyPress))
    {
        memo->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != memo_ || event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        int code = key->key();
        guarded(memo_, [&] { keyDown_(memo_, code, key->modifiers()); });
        // A key the key-down handler set to 0 ends here, before Enter gets its special treatment.
        if (code == 0)
            return true;
        // Other keys go on to the memo after the handler has seen them, so typing and cursor
        // movement work as usual.
        if (code != Qt::Key_Return && code != Qt::Key_Enter)
            return false;
        if (key->modifiers() & Qt::ControlModifier) {
            memo_->textCursor().insertBlock();
            return true;
        }
        // What the handler leaves in this character is not read back: the filter returns true
        // either way, so a plain Enter never reaches the memo's own editing.
        QChar typed(13);
        guarded(memo_, [&] { keyPress_(memo_, typed); });
        return true;
    }

private:
    QPlainTextEdit* memo_;
    KeyDownFilter::Handler keyDown_;
    std::function<void(QObject*, QChar&)> keyPress_;
};

// Moves the focus to a search's field, as the user would; a failed check of the field left ends the
// search there.
void focusSearchField(QWidget* field)
{
    // The throw unwinds out of the click handler before its search dialog opens, so no search
    // starts while the field just left holds a value that failed its check.
    if (!vorta::widgets::moveFocus(field))
        throw vorta::SilentAbort();
}

// The shared single-selection search on a fixed statement: the code of the chosen row, null on cancel.
Variant pesquisaSimples(const QString& sql)
{
    // F_PesquisaGlobal5 is used without a test, so the shared search form must exist before a
    // search button is clicked.
    return F_PesquisaGlobal5->Open(sql, 1, 2, 3, pgWordSearch, QString());
}

// Both tests count: null is what a cancelled search returns, and an empty value would otherwise be
// converted to a number and stored as a code.
bool escolhido(const Variant& v)
{
    return !v.isNull() && !v.isEmpty();
}

// The memo's lines as the user sees them.
QStringList memoLines(const QPlainTextEdit* memo)
{
    QStringList lines;
    for (QTextBlock b = memo->document()->begin(); b.isValid(); b = b.next())
        lines << b.text();
    // A text document has at least one block even when nothing was typed. Without this step an
    // empty memo would give a list with one empty line instead of an empty list.
    if (lines.size() == 1 && lines.first().isEmpty())
        lines.clear();
    return lines;
}

} // namespace

// --- TDBLookupComboBox ---------------------------------------------------------------------------

TDBLookupComboBox::TDBLookupComboBox(QWidget* parent)
    : QComboBox(parent)
{
    // Keeps the query's current row on the selected item. This works because setListSource adds
    // the items in row order, so item index and row number are the same.
    connect(this, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (query_ && query_->isActive() && index >= 0)
            query_->moveTo(index);
    });
}

void TDBLookupComboBox::setListSource(vorta::data::Query* query, const QString& keyField, const QString& listField)
{
    // Only the pointer is kept, so the query must outlive the combo box or be replaced by another
    // call. An inactive query leaves the list empty.
    query_ = query;
    keyField_ = keyField;
    // Without the blocker, clearing and filling the list would emit currentIndexChanged and move
    // the query's row while its rows are being read.
    const QSignalBlocker block(this);
    clear();
    if (!query->isActive())
        return;
    const int key = query->fieldIndex(keyField);
    const int shown = query->fieldIndex(listField);
    // The loop below runs to fetchedRowCount, so the rows have to be fetched first or the list
    // would stop at those already loaded.
    query->fetchUpTo(INT_MAX);
    for (int row = 0; row < query->fetchedRowCount(); ++row)
        addItem(query->valueAt(row, shown).toString(), query->valueAt(row, key));
    // Qt selects the first item added to an empty combo box. Going back to -1 leaves nothing
    // chosen until setKeyValue or the user picks a row.
    setCurrentIndex(-1);
}

Variant TDBLookupComboBox::KeyValue() const
{
    if (currentIndex() < 0)
        return Variant::null();
    return Variant::fromQVariant(currentData());
}

// Selects the first item whose key equals the given one as a number, so a key held as text "3"
// matches a numeric 3. A null or empty key matches nothing and clears the selection, instead of
// being compared as a number.
void TDBLookupComboBox::setKeyValue(const Variant& key)
{
    for (int i = 0; i < count(); ++i) {
        const Variant k = Variant::fromQVariant(itemData(i));
        if (!key.isNull() && !key.isEmpty() && k.toDouble() == key.toDouble()) {
            setCurrentIndex(i);
            // The row is moved here as well because setCurrentIndex emits no signal when the index
            // does not change, and the query may have been left on another row since.
            if (query_ && query_->isActive())
                query_->moveTo(i);
            return;
        }
    }
    setCurrentIndex(-1);
}

void TDBLookupComboBox::showPopup()
{
    QComboBox::showPopup();
    // This mark lets hidePopup tell a list that closes from a call made with no list open.
    // OnCloseUp then runs even if the user closed the list without changing the selection.
    popupOpen_ = true;
}

void TDBLookupComboBox::hidePopup()
{
    // Also called when the window closes, with no list open: only a list that was open closes up.
    const bool wasOpen = std::exchange(popupOpen_, false);
    QComboBox::hidePopup();
    if (wasOpen && OnCloseUp)
        guarded(this, [this] { OnCloseUp(this); });
}

// --- TRadioGroup -----------------------------------------------------------------------------------

TRadioGroup::TRadioGroup(QWidget* parent)
    : QWidget(parent)
    , group_(new QButtonGroup(this))
{
    group_->setExclusive(true);
    // idClicked comes from clicks and not from setChecked, so setItemIndex can set the choice from
    // code without running OnClick.
    connect(group_, &QButtonGroup::idClicked, this, [this](int) {
        if (OnClick)
            guarded(this, [this] { OnClick(this); });
    });
}

void TRadioGroup::setItems(const QStringList& captions)
{
    // Buttons are created on the first call and reused later, so new captions, after a language
    // change for instance, keep the checked item. Item i sits at 4 + i * 22: the fourth starts at
    // 70 and ends at 90, inside the group's height of 94.
    for (int i = 0; i < captions.size(); ++i) {
        QRadioButton* b = item(i);
        if (!b) {
            b = new QRadioButton(this);
            b->setObjectName(QStringLiteral("item%1").arg(i));
            b->setFocusPolicy(Qt::ClickFocus); // not a tab stop
            b->setGeometry(8, 4 + i * 22, width() - 10, 20);
            group_->addButton(b, i);
        }
        b->setText(captions.at(i));
    }
    // An item is never cut: the group widens to its longest caption (it has no border to keep).
    int widest = width() - 10;
    // The starting value is the present width less 10, so the group can grow but never shrinks.
    // With a width of 148 the buttons get at least 138; a caption that needs 170 makes them 170
    // wide and the group 180.
    for (QAbstractButton* b : group_->buttons())
        widest = std::max(widest, b->sizeHint().width());
    for (QAbstractButton* b : group_->buttons())
        b->resize(widest, b->height());
    resize(std::max(width(), widest + 10), height());
}

int TRadioGroup::ItemIndex() const
{
    // Gives -1 when nothing is checked. The screen checks item 0 while it is built, so its values
    // run from 0 to 3.
    return group_->checkedId();
}

void TRadioGroup::setItemIndex(int index)
{
    // An index without a button is ignored and the present choice stays.
    if (QAbstractButton* b = group_->button(index))
        b->setChecked(true);
}

QRadioButton* TRadioGroup::item(int index) const
{
    // The cast holds because setItems adds nothing but radio buttons to the group. An unknown
    // index gives null, which setItems takes as the sign to create the button.
    return static_cast<QRadioButton*>(group_->button(index));
}

int TRadioGroup::count() const
{
    return int(group_->buttons().size());
}

// --- The screen ------------------------------------------------------------------------------------

TF_RFechamentoEstoqueV2::TF_RFechamentoEstoqueV2(QWidget* parent)
    : TF_Print_Form5(parent)
{
    setObjectName(QStringLiteral("F_RFechamentoEstoqueV2"));
    setFixedSize(656, 376);
    // The controls have to exist before the events are bound and the texts set, since both steps
    // use the control pointers directly.
    buildControls();

    // The inner select builds the display text and the outer one sorts by it. Oracle's '09' format
    // keeps a place for the sign, so company 7 reads "( 07) " followed by its name, and the list
    // is in effect sorted by code. Only companies the permission function accepts are listed.
    Q_Empresa.sql() << QStringLiteral("select /*PRG# 6089*/ * from(") << QStringLiteral("select codigo_empresa,")
                    << QStringLiteral("       uf,")
                    << QStringLiteral("       '('||to_char(codigo_empresa,'09')||') '||razao_social razao_social")
                    << QStringLiteral("from vorta_fis.empresa")
                    << QStringLiteral("where vorta.permissao_empresa(empresa.codigo_empresa) = 1")
                    << QStringLiteral(")order by razao_social");
    Q_ValidaLinha.sql() << QStringLiteral("SELECT /*PRG# 6089*/ l.codigo_linha , l.descricao  ")
                        << QStringLiteral("FROM vorta_ven.linha l") << QStringLiteral("WHERE l.codigo_linha = :codigo_linha ");
    abreQueriesRelatorio();

    bindEvents();
    // One handler serves both commands; it tells them apart by the sender.
    bindClick(B_Imprime, [this](QObject* s) { B_VisualizaClick(s); });
    retranslateUi();
    FormCreate(this);
}

TF_RFechamentoEstoqueV2::~TF_RFechamentoEstoqueV2()
{
    // The global is cleared only when it still points at this form, so destroying one instance
    // leaves a pointer to another intact.
    if (F_RFechamentoEstoqueV2 == this)
        F_RFechamentoEstoqueV2 = nullptr;
}

void TF_RFechamentoEstoqueV2::buildControls()
{
    Label1 = label(this, QStringLiteral("Label1"), 113, 69);
    DBLookupComboBox1 = new TDBLookupComboBox(this);
    DBLookupComboBox1->setObjectName(QStringLiteral("DBLookupComboBox1"));
    DBLookupComboBox1->setGeometry(159, 67, 392, 21);

    Label2 = label(this, QStringLiteral("Label2"), 94, 94);
    NumEdit1 = numEdit(this, QStringLiteral("NumEdit1"), 159, 91, false);
    SpeedButton1 = searchButton(this, QStringLiteral("SpeedButton1"), 241, 91);
    Label4 = nameLabel(this, QStringLiteral("Label4"), 267, 95, 380);

    Label3 = label(this, QStringLiteral("Label3"), 128, 118);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(159, 115, 79, 73);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Without wrapping, what looks like one line is one text block, which matches memoLines
    // reading one line code from each block.
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Tab moves on to the next field instead of putting a tab character into a line code.
    Memo1->setTabChangesFocus(true);
    SpeedButton2 = searchButton(this, QStringLiteral("SpeedButton2"), 241, 115);

    Label5 = label(this, QStringLiteral("Label5"), 118, 194);
    nedt_produto = numEdit(this, QStringLiteral("nedt_produto"), 159, 191, false);
    b_produto = searchButton(this, QStringLiteral("b_produto"), 241, 191);
    txt_produto = nameLabel(this, QStringLiteral("txt_produto"), 266, 194, 380);

    Label6 = label(this, QStringLiteral("Label6"), 107, 217);
    NumEdit3 = numEdit(this, QStringLiteral("NumEdit3"), 159, 214, true);
    SpeedButton3 = searchButton(this, QStringLiteral("SpeedButton3"), 241, 214);
    Label7 = nameLabel(this, QStringLiteral("Label7"), 266, 217, 380);

    Label8 = label(this, QStringLiteral("Label8"), 104, 241);
    DataBase = new TDateEdit(this);
    DataBase->setObjectName(QStringLiteral("DataBase"));
    DataBase->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    DataBase->setCalendarPopup(true);
    DataBase->setGeometry(159, 238, 140, 21);

    Label9 = label(this, QStringLiteral("Label9"), 27, 268);
    Label9->resize(125, 16);
    Label9->setAlignment(Qt::AlignRight | Qt::AlignTop);
    RadioGroup1 = new TRadioGroup(this);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    RadioGroup1->setGeometry(150, 262, 148, 94);
    // Four blank captions create the buttons, so that the next line has an item to check.
    // retranslateUi puts in the real texts.
    RadioGroup1->setItems({QString(), QString(), QString(), QString()});
    RadioGroup1->setItemIndex(0);

    Ed_TabelaPreco = new QLineEdit(this);
    Ed_TabelaPreco->setObjectName(QStringLiteral("Ed_TabelaPreco"));
    Ed_TabelaPreco->setGeometry(296, 309, 79, 21);
    Btn_TabelaPreco = searchButton(this, QStringLiteral("Btn_TabelaPreco"), 376, 309, 22);
    L_DescricaoTabela = nameLabel(this, QStringLiteral("L_DescricaoTabela"), 402, 313, 243);
    L_DescricaoTabela->setText(Todos);
    // The price table controls start hidden because cost basis 0 is selected. RadioGroup1Click
    // shows them when item 2 is chosen.
    for (QWidget* w : {static_cast<QWidget*>(Ed_TabelaPreco), static_cast<QWidget*>(Btn_TabelaPreco),
                       static_cast<QWidget*>(L_DescricaoTabela)})
        w->hide();
    txt_produto->setText(Todos);
    Label7->setText(Todos);

    // Tab order: the toolbar, then the fields from top to bottom.
    QWidget* order[] = {DBLookupComboBox1, NumEdit1, Memo1, nedt_produto, NumEdit3, DataBase, Ed_TabelaPreco};
    // setTabOrder places its second widget right after its first, so the pairs must be chained in
    // sequence: each call builds on the position set by the one before.
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void TF_RFechamentoEstoqueV2::bindEvents()
{
    using vorta::widgets::runExit;
    DBLookupComboBox1->OnCloseUp = [this](QObject* s) { DBLookupComboBox1CloseUp(s); };
    // The numeric edits tell entering and leaving apart themselves.
    connect(NumEdit1, &TNumEdit::exited, this, [this] { runExit(NumEdit1, [this](QObject* s) { NumEdit1Exit(s); }); });
    connect(nedt_produto, &TNumEdit::exited, this,
            [this] { runExit(nedt_produto, [this](QObject* s) { nedt_produtoExit(s); }); });
    connect(NumEdit3, &TNumEdit::exited, this, [this] { runExit(NumEdit3, [this](QObject* s) { NumEdit3Exit(s); }); });
    NumEdit1->OnKeyDown = [this](QObject* s, int& k, Qt::KeyboardModifiers m) { NumEdit1KeyDown(s, k, m); };
    nedt_produto->OnKeyDown = [this](QObject* s, int& k, Qt::KeyboardModifiers m) { nedt_produtoKeyDown(s, k, m); };
    NumEdit3->OnKeyDown = [this](QObject* s, int& k, Qt::KeyboardModifiers m) { NumEdit3KeyDown(s, k, m); };

    vorta::widgets::onEnter(Memo1, [this](QObject* s) { Memo1Enter(s); });
    vorta::widgets::onExit(Memo1, [this](QObject* s) { Memo1Exit(s); });
    new MemoKeys(
        Memo1, [this](QObject* s, int& k, Qt::KeyboardModifiers m) { Memo1KeyDown(s, k, m); },
        [this](QObject* s, QChar& k) { Memo1KeyPress(s, k); });

    vorta::widgets::onExit(Ed_TabelaPreco, [this](QObject* s) { Ed_TabelaPrecoExit(s); });
    new KeyDownFilter(Ed_TabelaPreco, [this](QObject* s, int& k, Qt::KeyboardModifiers m) { Ed_TabelaPrecoKeyDown(s, k, m); });
    RadioGroup1->OnClick = [this](QObject* s) { RadioGroup1Click(s); };

    // Each search button is tied to its handler here, and the loop wraps every one in guarded, so
    // a SilentAbort from a failed check does not escape through Qt's signal delivery.
    const std::pair<QToolButton*, void (TF_RFechamentoEstoqueV2::*)(QObject*)> clicks[] = {
        {SpeedButton1, &TF_RFechamentoEstoqueV2::SpeedButton1Click}, {SpeedButton2, &TF_RFechamentoEstoqueV2::SpeedButton2Click},
        {b_produto, &TF_RFechamentoEstoqueV2::b_produtoClick},       {SpeedButton3, &TF_RFechamentoEstoqueV2::SpeedButton3Click},
        {Btn_TabelaPreco, &TF_RFechamentoEstoqueV2::Btn_TabelaPrecoClick}};
    // The slot lambda copies button and handler because this table is gone once bindEvents
    // returns.
    for (const auto& [button, handler] : clicks) {
        connect(button, &QToolButton::clicked, this,
                [this, button, handler] { guarded(button, [&] { (this->*handler)(button); }); });
    }
}

void TF_RFechamentoEstoqueV2::retranslateUi()
{
    TF_Print_Form5::retranslateUi();
    setWindowTitle(tr("EST27 - Saldo Estoque"));
    // Before buildControls has run there are no labels to fill, so only the base form's texts and
    // the title are set.
    if (!Label1)
        return;
    Label1->setText(tr("Empresa"));
    Label2->setText(tr("Almoxarifado"));
    Label3->setText(tr("Linha"));
    Label5->setText(tr("Produto"));
    Label6->setText(tr("Grupo SIF"));
    Label8->setText(tr("Data Base"));
    Label9->setText(tr("Valor Unitário Baseado em"));
    // The captions end beside their fields: a longer translation or a wider font grows them to the left.
    constexpr int CaptionRight = 156;
    // The right edge is held at 156 or further left. A caption at x 113 that becomes 60 wide moves
    // to 96, while one 40 wide stays at 113 because 116 would be further right. As the present
    // position takes part in the minimum, a later shorter text does not move a label back.
    for (QLabel* l : {Label1, Label2, Label3, Label5, Label6, Label8}) {
        l->adjustSize();
        l->move(std::min(l->x(), CaptionRight - l->width()), l->y());
    }
    // The right edge stays at 152 whatever the width: a text needing 140 starts at 12, and one
    // that fits in 125 starts at 27.
    const int basisWidth = std::max(125, Label9->sizeHint().width());
    Label9->setGeometry(27 + 125 - basisWidth, Label9->y(), basisWidth, Label9->height());
    RadioGroup1->setItems({tr("Custo Produto"), tr("Custo Médio Ponderado"), tr("Tabela Preço Estoque"), tr("Última Entrada")});
}

void TF_RFechamentoEstoqueV2::Executar(bool Modal)
{
    std::unique_ptr<TF_RFechamentoEstoqueV2> self(this); // destroyed before returning, but for a modeless show
    const double servidor = DataHoraServidor();
    // Whole seconds, as the server's clock reads, so that exactly three hours apart is within range.
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime local(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()));
    if (!Modal) {
        show();
        self.release(); // the application object owns it from now on
        return;
    }
    // More than 0.125 day (3 hours) either way; both counts are whole seconds, so compared in seconds,
    // free of rounding.
    const qint64 apart = std::llround((servidor - vorta::toDays(local)) * 86400.0);
    if (apart > 3 * 3600 || apart < -3 * 3600) {
        showMessage(MessageType::Warning, tr("Data/hora do servidor é muito diferente do computador local."));
    } else {
        exec();
    }
}

// --- Show and company ----------------------------------------------------------------------------

void TF_RFechamentoEstoqueV2::FormShow(QObject* Sender)
{
    TF_Print_Form5::FormShow(Sender);
    // Closed and opened again at each show, so the list holds the companies permitted now and not
    // those of an earlier show.
    Q_Empresa.close();
    Q_Empresa.open();
    DBLookupComboBox1->setListSource(&Q_Empresa, QStringLiteral("CODIGO_EMPRESA"), QStringLiteral("RAZAO_SOCIAL"));
    // When the session's company is not among the rows listed, no company is selected and
    // empresaSelecionada returns null.
    DBLookupComboBox1->setKeyValue(EmpresaAtual());
    // The whole part of the day count is the date and the fraction the time, so floor turns
    // 45000.75 into midnight of day 45000. The date comes from the server, so a wrong local clock
    // does not change the default.
    DataBase->setDate(vorta::fromDays(std::floor(DataHoraServidor())).date());
    // In both stored keys 0 means that nothing is chosen. nedt_produtoExit also uses -1 for a
    // product it refused.
    nSeq_TabelaPreco = Variant::fromInteger(0);
    vSequencialProduto = 0;
}

vorta::reports::StockBalanceSources TF_RFechamentoEstoqueV2::fontesRelatorio()
{
    vorta::reports::StockBalanceSources fontes;
    // The callback captures this form and reads its controls on each call, so the form must stay
    // alive as long as a report can still start a page. The logo and user sources are left unset
    // here.
    fontes.header = [this] {
        vorta::reports::StockBalanceHeader h;
        h.company = DBLookupComboBox1->currentText();
        h.warehouse = NumEdit1->text();
        h.warehouseName = Label4->text();
        h.sifGroup = NumEdit3->text();
        h.sifGroupName = Label7->text();
        h.baseDate = DataBase->text();
        h.costBasis = RadioGroup1->ItemIndex();
        h.priceTable = Ed_TabelaPreco->text();
        h.priceTableName = L_DescricaoTabela->text();
        return h;
    };
    return fontes;
}

Variant TF_RFechamentoEstoqueV2::empresaSelecionada() const
{
    return DBLookupComboBox1->KeyValue();
}

void TF_RFechamentoEstoqueV2::DBLookupComboBox1CloseUp(QObject*)
{
    // The default price table belongs to the company, so closing the company list runs the cost
    // basis handling again. With item 2 selected, an empty table field gets the new company's
    // default, while a table already entered is kept and checked again.
    RadioGroup1Click(DBLookupComboBox1);
}

// --- Warehouse -----------------------------------------------------------------------------------

QString TF_RFechamentoEstoqueV2::sqlPesquisaAlmoxarifado() const
{
    // A plain integer, never in the regional number format; no company selected lists nothing.
    const Variant empresa = empresaSelecionada();
    // Rounding to an integer before it joins the statement keeps a decimal part out of the SQL
    // text.
    const qint64 codigo = empresa.isNull() || empresa.isEmpty() ? 0 : std::llround(empresa.toDouble());
    return QStringLiteral("SELECT codigo_almoxarifado \"Código\", nome \"Nome\" , ativo FROM vorta_mat.almoxarifado "
                          "WHERE codigo_empresa = ")
           + QString::number(codigo);
}

void TF_RFechamentoEstoqueV2::SpeedButton1Click(QObject*)
{
    // The focus moves first, so the field being left is checked before the search opens.
    focusSearchField(NumEdit1);
    F_PesquisaGlobal5Report->parametrosPesquisa.Sql = sqlPesquisaAlmoxarifado();
    const std::optional<QStringList> escolha = F_PesquisaGlobal5Report->Open();
    // Cancelled, or confirmed with nothing to choose (an empty list, or the empty text of an empty grid).
    if (!escolha || escolha->isEmpty() || escolha->first().trimmed().isEmpty())
        return;
    // Setting the value from code does not count as leaving the field, so the exit check is called
    // directly to validate the code and fill in the name.
    NumEdit1->setValue(Variant::fromString(escolha->first()).toDouble());
    NumEdit1Exit(SpeedButton1);
}

void TF_RFechamentoEstoqueV2::NumEdit1Exit(QObject*)
{
    const long double valor = NumEdit1->Value();
    // Zero means no particular warehouse, so the label says so and the database is not asked.
    if (valor == 0) {
        Label4->setText(Todos);
        return;
    }
    vorta::data::Query q;
    // Padding to 51 leaves at least one blank at the end of each line, as the longest is 50
    // characters with its indent. Neighbouring lines therefore stay apart however the text is
    // joined.
    for (const char* text : {"SELECT nome,", "ativo", "FROM vorta_mat.almoxarifado", "WHERE codigo_almoxarifado = :codigo_almoxarifado"})
        q.sql() << (QStringLiteral("  ") + QString::fromLatin1(text)).leftJustified(51);
    q.paramByName(QStringLiteral("codigo_almoxarifado")).setAsFloat(double(valor));
    q.open();
    // No row means the code does not exist. The name is cleared but the typed code stays for the
    // user to correct, and the abort stops whatever called the check, the search included.
    if (q.eof()) {
        showMessage(MessageType::Error, tr("Almoxarifado não localizado, por favor verifique!"), this);
        Label4->clear();
        throw vorta::SilentAbort();
    }
    // The row exists but is marked inactive, which stops the user just as an unknown code does.
    if (q.fieldByName(QStringLiteral("ativo")).asFloat() == 0) {
        showMessage(MessageType::Error, tr("Almoxarifado Inativo, por favor verifique!"), this);
        Label4->clear();
        throw vorta::SilentAbort();
    }
    Label4->setText(q.fieldByName(QStringLiteral("nome")).asString());
}

void TF_RFechamentoEstoqueV2::NumEdit1KeyDown(QObject*, int& Key, Qt::KeyboardModifiers)
{
    // Going through click() runs the same guarded slot as the mouse. Key is left as it is, so the
    // edit still gets the F3 afterwards.
    if (Key == F3)
        SpeedButton1->click();
}

// --- Product lines -------------------------------------------------------------------------------

void TF_RFechamentoEstoqueV2::Memo1Enter(QObject*)
{
    // While the memo has the focus the form does not see its keys first, which leaves Enter to the
    // memo's own filter. Memo1Exit has to turn the preview on again, or it would stay off for the
    // other fields.
    setKeyPreview(false);
}

void TF_RFechamentoEstoqueV2::Memo1Exit(QObject*)
{
    setKeyPreview(true);
}

void TF_RFechamentoEstoqueV2::Memo1KeyDown(QObject*, int& Key, Qt::KeyboardModifiers)
{
    if (Key == F3)
        SpeedButton2->click();
}

void TF_RFechamentoEstoqueV2::Memo1KeyPress(QObject*, QChar& Key)
{
    // Reached for Enter without Ctrl. The key is marked as used and the focus goes on, so Enter
    // leaves the memo as it would leave a single-line field.
    if (Key == QChar(13)) {
        Key = QChar(0);
        vorta::widgets::focusNextControl(this);
    }
}

void TF_RFechamentoEstoqueV2::SpeedButton2Click(QObject*)
{
    focusSearchField(Memo1);
    // One dialog per search, released on every path (its destructor also clears the global).
    const std::unique_ptr<TF_PesquisaMultiplaSelecao5> dialogo(new TF_PesquisaMultiplaSelecao5);
    F_PesquisaMultiplaSelecao5 = dialogo.get();
    const std::optional<QStringList> linhas = dialogo->Open(
        QStringLiteral("SELECT /*PRG# 6089*/ l.codigo_linha \"Código\", l.descricao \"Linha\" FROM vorta_ven.linha l"), 1, 2, 3,
        pgWordSearchMultiplaSelecao, QString());
    // A cancelled search leaves the memo exactly as it was.
    if (!linhas)
        return;
    // Appended after the lines already there, in the order of the search's rows; duplicates stay.
    for (const QString& linha : *linhas)
        Memo1->appendPlainText(linha);
}

int TF_RFechamentoEstoqueV2::insereLinhasConhecidas()
{
    // Emptying list 1 comes before the test for an empty memo, so codes from an earlier call
    // cannot go on filtering after the user has cleared the memo.
    LimpaClausulaIn(1);
    int inseridas = 0;
    if (Memo1->toPlainText().trimmed().isEmpty())
        return 0;
    for (const QString& linha : memoLines(Memo1)) {
        if (linha.trimmed().isEmpty())
            continue;
        Q_ValidaLinha.close();
        Q_ValidaLinha.paramByName(QStringLiteral("codigo_linha")).setAsString(linha);
        Q_ValidaLinha.open();
        // Codes the database does not know are skipped without a message. With the lines "10", an
        // empty one, "99" unknown and "10" again, two inserts are made and 2 is returned, since
        // repeated lines are not merged.
        if (Q_ValidaLinha.eof())
            continue;
        // The code goes in as the database returned it, not as it was typed.
        InsereClausulaIn(1, Variant::fromString(Q_ValidaLinha.fieldByName(QStringLiteral("CODIGO_LINHA")).asString()));
        ++inseridas;
    }
    return inseridas;
}

// --- Product -------------------------------------------------------------------------------------

QString TF_RFechamentoEstoqueV2::sqlPesquisaProduto(bool restrita)
{
    QStringList lines{QStringLiteral("select p.codigo_produto \"Código\","), QStringLiteral("       p.descricao \"Produto\","),
                      QStringLiteral("       l.descricao \"Linha\""), QStringLiteral("  from vorta_ven.produto p,"),
                      QStringLiteral("       vorta_ven.linha l"), QStringLiteral(" where p.sequencial_linha = l.sequencial_linha")};
    // The restricted form reads clause list 1 and so depends on insereLinhasConhecidas having run
    // just before. nvl takes the character column where the numeric one is null.
    if (restrita)
        lines << QStringLiteral("   and l.codigo_linha     in (select nvl(numero, caracter) from vorta.clausula_in where chave = 1)");
    lines << QStringLiteral(" order by p.descricao");
    return lines.join(u'\r');
}

void TF_RFechamentoEstoqueV2::b_produtoClick(QObject*)
{
    // The focus stays where it is. Key 1 gets the memo's known lines, which the restricted search reads.
    insereLinhasConhecidas();
    // The restriction depends on the memo holding text, not on how many lines were known. If every
    // typed line is unknown, the search lists no products rather than all of them.
    const Variant produto = pesquisaSimples(sqlPesquisaProduto(!Memo1->toPlainText().trimmed().isEmpty()));
    if (!escolhido(produto))
        return;
    nedt_produto->setValue(produto.toDouble());
    // The handler ignores its sender, so null will do. The call looks up the name and stores the
    // product's sequence number, which setting the value alone would not do.
    nedt_produtoExit(nullptr);
}

void TF_RFechamentoEstoqueV2::nedt_produtoExit(QObject*)
{
    const long double valor = nedt_produto->Value();
    const Variant chave = Variant::fromDouble(double(valor));
    // Cleared here because the branch for an empty memo never calls insereLinhasConhecidas, and
    // old line codes would otherwise remain in the list.
    LimpaClausulaIn(1);
    Variant descricao;
    // With lines in the memo the product must belong to one of them, so the lookup joins the line
    // table and reads the list just filled. With an empty memo the code alone decides.
    if (!Memo1->toPlainText().trimmed().isEmpty()) {
        insereLinhasConhecidas();
        descricao = BuscaDescricao(QStringLiteral("VORTA_VEN.PRODUTO P, VORTA_VEN.LINHA L"), QStringLiteral("P.DESCRICAO"),
                                   QStringLiteral("P.CODIGO_PRODUTO"),
                                   QStringLiteral("P.SEQUENCIAL_LINHA = L.SEQUENCIAL_LINHA AND L.CODIGO_LINHA IN (SELECT "
                                                  "NVL(NUMERO, CARACTER) FROM VORTA.CLAUSULA_IN WHERE CHAVE = '1')"),
                                   chave);
    } else {
        descricao = BuscaDescricao(QStringLiteral("VORTA_VEN.PRODUTO"), QStringLiteral("DESCRICAO"), QStringLiteral("CODIGO_PRODUTO"),
                                   QString(), chave);
    }
    if (!descricao.isNull() && !descricao.isEmpty()) {
        txt_produto->setText(descricao.toText());
        // The first lookup has already confirmed the line, so the sequence number is fetched by
        // product code without the line filter.
        vSequencialProduto = BuscaDescricao(QStringLiteral("VORTA_VEN.PRODUTO"), QStringLiteral("SEQUENCIAL_PRODUTO"),
                                            QStringLiteral("CODIGO_PRODUTO"), QString(), chave)
                                 .toDouble();
        return;
    }
    if (valor != 0) {
        // The value -1 keeps a refused product apart from 0, which means no product was asked for.
        // The field is emptied and gets the focus back, but nothing is thrown, so a caller such as
        // b_produtoClick returns normally.
        vSequencialProduto = -1;
        showMessage(MessageType::Information, tr("Produto não pertence as linhas filtradas!"), this);
        nedt_produto->clear();
        txt_produto->clear();
        vorta::widgets::giveFocusBack(nedt_produto);
        return;
    }
    // Reached with a value of zero, for which the lookup above also ran and found nothing.
    txt_produto->setText(Todos);
    vSequencialProduto = 0;
}

void TF_RFechamentoEstoqueV2::nedt_produtoKeyDown(QObject*, int& Key, Qt::KeyboardModifiers)
{
    if (Key == F3)
        b_produto->click();
}

// --- Federal-inspection group --------------------------------------------------------------------

void TF_RFechamentoEstoqueV2::SpeedButton3Click(QObject*)
{
    focusSearchField(NumEdit3);
    const Variant grupo = pesquisaSimples(QStringLiteral(
        "SELECT /*PRG# 6089*/ codigo_inspecao \"Código\", descricao \"Descrição\" FROM vorta_pec.inspecao_federal "));
    if (!escolhido(grupo))
        return;
    NumEdit3->setText(grupo.toText());
    // As in the warehouse search, the exit handler is called directly because setting the text
    // from code does not leave the field.
    NumEdit3Exit(SpeedButton3);
}

void TF_RFechamentoEstoqueV2::NumEdit3Exit(QObject*)
{
    const long double valor = NumEdit3->Value();
    if (valor == 0) {
        Label7->setText(Todos);
        return;
    }
    // The key is written from the number and not taken from the field's text, which may show a
    // thousands separator. A value of 1234 is passed as "1234", and up to 15 digits are written
    // without an exponent.
    const Variant descricao = BuscaDescricao(QStringLiteral("VORTA_PEC.INSPECAO_FEDERAL"), QStringLiteral("DESCRICAO"),
                                             QStringLiteral("CODIGO_INSPECAO"), QString(),
                                             Variant::fromString(QString::number(double(valor), 'g', 15)));
    // Unlike the warehouse check, this one raises no error: the label takes whatever the lookup
    // returned and the user can move on.
    Label7->setText(descricao.toText());
}

void TF_RFechamentoEstoqueV2::NumEdit3KeyDown(QObject*, int& Key, Qt::KeyboardModifiers)
{
    if (Key == F3)
        SpeedButton3->click();
}

// --- Cost basis and price table ------------------------------------------------------------------

void TF_RFechamentoEstoqueV2::RadioGroup1Click(QObject* Sender)
{
    // Only item 2 uses a price table. Emptying the field on the other items means that a return to
    // item 2 starts again from the company's default.
    if (RadioGroup1->ItemIndex() != 2) {
        Ed_TabelaPreco->clear();
        Ed_TabelaPreco->hide();
        Btn_TabelaPreco->hide();
        L_DescricaoTabela->hide();
        return;
    }
    // The controls are shown before the check at the end, because a failed check gives the focus
    // back to the edit and a hidden widget cannot take it.
    Ed_TabelaPreco->show();
    Btn_TabelaPreco->show();
    L_DescricaoTabela->show();
    if (Ed_TabelaPreco->text().isEmpty()) {
        // The company's default stock price table.
        const Variant empresa = empresaSelecionada();
        const Variant padrao = BuscaDescricao(
            QStringLiteral("VORTA_VEN.PARAMETROS"), QStringLiteral("tabela_preco_estoque"), QStringLiteral("codigo_empresa"), QString(),
            Variant::fromString(empresa.isNull() ? QString() : QString::number(std::llround(empresa.toDouble()))));
        // The parameter holds the table's sequence number, while the field shows its table number,
        // so a second lookup translates it. If the parameter is 57, that number finds the text to
        // display, and the exit check then looks that text up again. A company without a default
        // gives 0.
        nSeq_TabelaPreco = padrao.isNull() || padrao.isEmpty() ? Variant::fromInteger(0) : Variant::fromDouble(padrao.toDouble());
        const Variant numero = BuscaDescricao(QStringLiteral("VORTA_VEN.TABELA_PRECO"), QStringLiteral("NUMERO_TABELA"),
                                              QStringLiteral("SEQUENCIAL_TABELA_PRECO"), QString(), nSeq_TabelaPreco);
        Ed_TabelaPreco->setText(numero.toText());
    }
    // A table already typed stays: its check runs again, so the stored table is always the one shown.
    Ed_TabelaPrecoExit(Sender);
}

void TF_RFechamentoEstoqueV2::Ed_TabelaPrecoExit(QObject*)
{
    const QString numero = Ed_TabelaPreco->text();
    // An empty field is a valid state meaning no table, so it stores 0 and raises no error.
    if (numero.isEmpty()) {
        L_DescricaoTabela->setText(tr("<Nenhuma>"));
        nSeq_TabelaPreco = Variant::fromInteger(0);
        return;
    }
    const QString tabela = QStringLiteral("VORTA_VEN.TABELA_PRECO");
    const QString chave = QStringLiteral("NUMERO_TABELA");
    const QString filtro = QStringLiteral("CANCELADO = 0");
    try {
        // Both lookups carry the filter CANCELADO = 0, so a cancelled table counts as missing. The
        // description fetched here also serves as the sign, tested below, that the table was
        // found.
        L_DescricaoTabela->setText(
            BuscaDescricao(tabela, QStringLiteral("DESCRICAO"), chave, filtro, Variant::fromString(numero)).toText());
        const Variant sequencial =
            BuscaDescricao(tabela, QStringLiteral("SEQUENCIAL_TABELA_PRECO"), chave, filtro, Variant::fromString(numero));
        nSeq_TabelaPreco = sequencial.isNull() ? Variant::fromInteger(0) : Variant::fromDouble(sequencial.toDouble());
    } catch (...) {
        // A lookup the database refused (a text that is no number, say): no table stays stored or described
        // from before. The typed text stays for the user to correct; the check fails and runs again.
        L_DescricaoTabela->clear();
        nSeq_TabelaPreco = Variant::fromInteger(0);
        throw;
    }
    if (L_DescricaoTabela->text().isEmpty()) {
        // The stored number and the field are reset before the throw, so no refused table remains
        // behind it. The throw also ends a caller such as the search button or the cost basis
        // click, where the product check would simply return.
        showMessage(MessageType::Error, tr("Tabela de Preço não cadastrada ou está cancelada!"), this);
        Ed_TabelaPreco->clear();
        nSeq_TabelaPreco = Variant::fromInteger(0);
        vorta::widgets::giveFocusBack(Ed_TabelaPreco);
        throw vorta::SilentAbort();
    }
}

void TF_RFechamentoEstoqueV2::Ed_TabelaPrecoKeyDown(QObject*, int& Key, Qt::KeyboardModifiers)
{
    if (Key == F3)
        Btn_TabelaPreco->click();
}

void TF_RFechamentoEstoqueV2::Btn_TabelaPrecoClick(QObject*)
{
    focusSearchField(Ed_TabelaPreco);
    // Lists tables under the same condition as the exit check, so cancelled ones are not offered
    // only to be refused afterwards.
    const Variant tabela = pesquisaSimples(QStringLiteral("SELECT /*PRG# 6089*/ Numero_Tabela \"Número Tabela\", descricao "
                                                          "\"Descrição\" FROM vorta_ven.tabela_preco where cancelado = 0"));
    if (!escolhido(tabela))
        return;
    Ed_TabelaPreco->setText(tabela.toText());
    // Run directly to fill the description and store the sequence number of the table chosen.
    Ed_TabelaPrecoExit(Btn_TabelaPreco);
}
