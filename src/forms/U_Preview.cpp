/*
 * Builds and runs a maximised modal window that shows a report page by page, with paging buttons,
 * a page number field, a zoom list and a shortcut menu. Execute hands the report to the viewer and
 * enters the modal loop; showing the window moves the focus to the page field, and entering that
 * field starts the generation. The viewer's signals then keep the page number and the status text
 * up to date, while buttons, keys and the zoom list pass their requests to the viewer. The
 * Executed flag keeps later entries into the field from generating the report again, and hiding or
 * destroying the window cancels the generation.
 */
#include "U_Preview.h"

#include "controls/NumEdit.h"
#include "platform/app/Application.h"
#include "platform/base/Exception.h"
#include "platform/report/Viewer.h"
#include "platform/widgets/ExitCheck.h"
#include "platform/widgets/ToolbarButton.h"

#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

using vorta::app::guarded;
using vorta::report::Viewer;
using vorta::widgets::Glyph;
using vorta::widgets::ToolbarButton;

// Set by the code that opens a preview and reset by the window's destructor, so it does not
// outlive the window it points to.
TF_Preview* F_Preview = nullptr;

namespace {

QToolButton* pageButton(const QString& name, Glyph glyph, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setAutoRaise(true);
    b->setFixedSize(25, 25);
    // Without focus of their own, the paging buttons leave it in the page field: its exit check
    // does not run on a click, and the scrolling keys go on working.
    b->setFocusPolicy(Qt::NoFocus);
    b->setIcon(vorta::widgets::glyph(glyph));
    return b;
}

QWidget* loweredPanel(const QString& name, int width, QWidget* parent)
{
    auto* panel = new QFrame(parent);
    panel->setObjectName(name);
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setFrameShadow(QFrame::Sunken);
    panel->setFixedWidth(width);
    return panel;
}

} // namespace

TF_Preview::TF_Preview(QWidget* parent)
    : TranslatedDialog(parent)
{
    setObjectName(QStringLiteral("F_Preview"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                   | Qt::WindowCloseButtonHint);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    ToolBar1 = new QFrame(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setFixedHeight(55);
    auto* bar = new QHBoxLayout(ToolBar1);
    bar->setContentsMargins(2, 2, 2, 2);
    bar->setSpacing(0);
    B_Sair = new ToolbarButton(QStringLiteral("B_Sair"), Glyph::Exit, ToolBar1);
    B_Imprime = new ToolbarButton(QStringLiteral("B_Imprime"), Glyph::Print, ToolBar1);
    for (ToolbarButton* b : {B_Sair, B_Imprime}) {
        b->setFixedSize(65, 50);
        b->setIconSize(QSize(24, 24));
    }
    ToolButton7 = vorta::widgets::toolbarDivider(QStringLiteral("ToolButton7"), ToolBar1);

    Panel2 = loweredPanel(QStringLiteral("Panel2"), 155, ToolBar1);
    auto* paging = new QVBoxLayout(Panel2);
    paging->setContentsMargins(2, 1, 2, 1);
    paging->setSpacing(0);
    auto* pagingCaption = new QLabel(Panel2);
    pagingCaption->setObjectName(QStringLiteral("L_Paginacao"));
    pagingCaption->setAlignment(Qt::AlignCenter);
    auto* pagingRow = new QHBoxLayout;
    SpeedButton3 = pageButton(QStringLiteral("SpeedButton3"), Glyph::First, Panel2);
    SpeedButton4 = pageButton(QStringLiteral("SpeedButton4"), Glyph::Prior, Panel2);
    NumEdit1 = new TNumEdit(Panel2);
    NumEdit1->setObjectName(QStringLiteral("NumEdit1"));
    NumEdit1->setFixedWidth(34);
    NumEdit1->setAlignment(Qt::AlignHCenter);
    NumEdit1->setDecimals(0);
    NumEdit1->setShowSeparator(true);
    QFont bold = NumEdit1->font();
    bold.setBold(true);
    NumEdit1->setFont(bold);
    NumEdit1->setValue(1);
    NumEdit1->installEventFilter(this); // the window's shortcuts before the field's own keys
    SpeedButton5 = pageButton(QStringLiteral("SpeedButton5"), Glyph::Next, Panel2);
    SpeedButton6 = pageButton(QStringLiteral("SpeedButton6"), Glyph::Last, Panel2);
    for (QWidget* w : {static_cast<QWidget*>(SpeedButton3), static_cast<QWidget*>(SpeedButton4), static_cast<QWidget*>(NumEdit1),
                       static_cast<QWidget*>(SpeedButton5), static_cast<QWidget*>(SpeedButton6)})
        pagingRow->addWidget(w);
    paging->addWidget(pagingCaption);
    paging->addLayout(pagingRow);

    Panel3 = loweredPanel(QStringLiteral("Panel3"), 138, ToolBar1);
    auto* zooming = new QVBoxLayout(Panel3);
    zooming->setContentsMargins(6, 1, 6, 1);
    zooming->setSpacing(0);
    auto* zoomCaption = new QLabel(Panel3);
    zoomCaption->setObjectName(QStringLiteral("L_Zoom"));
    zoomCaption->setAlignment(Qt::AlignCenter);
    ComboZoom = new QComboBox(Panel3);
    ComboZoom->setObjectName(QStringLiteral("ComboZoom"));
    ComboZoom->setEditable(false);
    ComboZoom->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    zooming->addWidget(zoomCaption);
    zooming->addWidget(ComboZoom);

    for (QWidget* w : {static_cast<QWidget*>(B_Sair), static_cast<QWidget*>(B_Imprime), ToolButton7, Panel2, Panel3})
        bar->addWidget(w);
    bar->addStretch(1);

    ppViewer1 = new Viewer(this);
    ppViewer1->setObjectName(QStringLiteral("ppViewer1"));
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(15);
    auto* statusRow = new QHBoxLayout(Panel1);
    statusRow->setContentsMargins(4, 0, 4, 0);
    L_Status = new QLabel(QStringLiteral("..."), Panel1);
    L_Status->setObjectName(QStringLiteral("L_Status"));
    QFont statusFont = L_Status->font();
    statusFont.setBold(true);
    L_Status->setFont(statusFont);
    statusRow->addWidget(L_Status);

    // The viewer takes all the spare width. The row is kept as a member because Execute later
    // inserts the thumbnail list to the left of the viewer.
    body_ = new QHBoxLayout;
    body_->setSpacing(0);
    body_->addWidget(ppViewer1, 1);
    outer->addWidget(ToolBar1);
    outer->addLayout(body_, 1);
    outer->addWidget(Panel1);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    // Each action is added twice: to the window, so that its shortcut works while the menu is
    // closed and eventFilter finds it among actions(), and to the menu for display.
    auto action = [this](const char* name, const QKeySequence& key) {
        auto* a = new QAction(this);
        a->setObjectName(QString::fromLatin1(name));
        a->setShortcut(key);
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
        PopupMenu1->addAction(a);
        return a;
    };
    Imprime1 = action("Imprime1", QKeySequence(Qt::CTRL | Qt::Key_P));
    PopupMenu1->addSeparator()->setObjectName(QStringLiteral("N1"));
    Irparapgina1 = action("Irparapgina1", QKeySequence(Qt::CTRL | Qt::Key_G));
    Zoom1 = action("Zoom1", QKeySequence(Qt::CTRL | Qt::Key_Z));
    PopupMenu1->addSeparator()->setObjectName(QStringLiteral("N3"));
    Sair1 = action("Sair1", QKeySequence(Qt::Key_Escape));

    connect(B_Sair, &QToolButton::clicked, this, [this] { guarded(this, [this] { B_SairClick(B_Sair); }); });
    connect(B_Imprime, &QToolButton::clicked, this, [this] { guarded(this, [this] { B_ImprimeClick(B_Imprime); }); });
    connect(SpeedButton3, &QToolButton::clicked, this, [this] { guarded(this, [this] { SpeedButton3Click(SpeedButton3); }); });
    connect(SpeedButton4, &QToolButton::clicked, this, [this] { guarded(this, [this] { SpeedButton4Click(SpeedButton4); }); });
    connect(SpeedButton5, &QToolButton::clicked, this, [this] { guarded(this, [this] { SpeedButton5Click(SpeedButton5); }); });
    connect(SpeedButton6, &QToolButton::clicked, this, [this] { guarded(this, [this] { SpeedButton6Click(SpeedButton6); }); });
    connect(NumEdit1, &TNumEdit::entered, this, [this] { guarded(this, [this] { NumEdit1Enter(NumEdit1); }); });
    // A page it cannot go to fails the field's check: the focus stays, and a command moving it learns of it.
    connect(NumEdit1, &TNumEdit::exited, this,
            [this] { vorta::widgets::runExit(NumEdit1, [this](QObject* sender) { NumEdit1Exit(sender); }); });
    NumEdit1->OnKeyDown = [this](QObject* sender, int& key, Qt::KeyboardModifiers shift) {
        guarded(this, [&] { NumEdit1KeyDown(sender, key, shift); });
    };
    // Enter goes to the page and types nothing into the field.
    NumEdit1->OnKeyPress = [](QObject*, QChar& key) {
        if (key == QChar(13))
            key = QChar(0);
    };
    // retranslateUi and FormShow block this signal while they change the list, so refilling or
    // resetting it does not count as a choice of zoom.
    connect(ComboZoom, &QComboBox::currentIndexChanged, this, [this] { guarded(this, [this] { ZoomChange(ComboZoom); }); });
    connect(ppViewer1, &Viewer::pageChanged, this, [this] { guarded(this, [this] { ppViewer1PageChange(ppViewer1); }); });
    connect(ppViewer1, &Viewer::statusChanged, this, [this] { guarded(this, [this] { ppViewer1StatusChange(ppViewer1); }); });
    // The print and exit actions click their buttons instead of calling the handlers, so both ways
    // share one path, and a disabled button also stops its shortcut, because click() does nothing
    // then.
    connect(Imprime1, &QAction::triggered, B_Imprime, &QToolButton::click);
    connect(Irparapgina1, &QAction::triggered, this, [this] { NumEdit1->setFocus(Qt::ShortcutFocusReason); });
    connect(Zoom1, &QAction::triggered, this, [this] { ComboZoom->setFocus(Qt::ShortcutFocusReason); });
    connect(Sair1, &QAction::triggered, B_Sair, &QToolButton::click);

    setTabOrder(NumEdit1, ComboZoom);
    // Has to follow the creation of the controls and actions, because retranslateUi uses their
    // pointers without checking for null.
    retranslateUi();
    pagingCaption->setText(tr("Paginação"));
    zoomCaption->setText(tr("Zoom"));
}

TF_Preview::~TF_Preview()
{
    // hideEvent cancels too, but once destruction has begun a hide no longer reaches this class's
    // override. The viewer is a child and is deleted only after this body, so it can still be
    // called here.
    ppViewer1->cancel();
    // The pointer is cleared only while it still names this window, so destroying an older preview
    // leaves a newer one registered.
    if (F_Preview == this)
        F_Preview = nullptr;
}

void TF_Preview::retranslateUi()
{
    setWindowTitle(tr("Visualização"));
    B_Sair->setText(tr("&Sair"));
    B_Sair->setToolTip(tr("Fechar a janela"));
    B_Imprime->setText(tr("&Imprime"));
    B_Imprime->setToolTip(tr("Imprimir o relatório"));
    SpeedButton3->setToolTip(tr("Primeira página"));
    SpeedButton4->setToolTip(tr("Página anterior"));
    SpeedButton5->setToolTip(tr("Próxima página"));
    SpeedButton6->setToolTip(tr("Última página"));
    NumEdit1->setToolTip(tr("Ir para a página ..."));
    ComboZoom->setToolTip(tr("Zoom"));
    // Clearing and refilling moves the current index, and without the blocker each move would run
    // ZoomChange on a half-built list, changing the zoom and pulling the focus away.
    const QSignalBlocker blocker(ComboZoom);
    const int index = ComboZoom->currentIndex();
    ComboZoom->clear();
    ComboZoom->addItems({tr("Largura da Página"), tr("Página Inteira"), tr("Tamanho Normal"), QStringLiteral("10%"),
                         QStringLiteral("25%"), QStringLiteral("50%"), QStringLiteral("75%"), QStringLiteral("100%"),
                         QStringLiteral("150%")});
    // The choice survives a change of language by position, so the items must keep their order:
    // index 4 is 25% before and after. On the first call the list is empty and the index is -1,
    // which becomes 0, the page width.
    ComboZoom->setCurrentIndex(std::max(0, index));
    fitZoomList();
    Imprime1->setText(tr("Imprime"));
    Irparapgina1->setText(tr("Ir para página ..."));
    Zoom1->setText(tr("Zoom"));
    Sair1->setText(tr("Sair"));
}

// The zoom list is as wide as its longest item needs, in whatever language, and never narrower than
// its usual width; its panel grows with it.
void TF_Preview::fitZoomList()
{
    constexpr int usualList = 124;
    constexpr int usualPanel = 138;
    // The panel stays 14 pixels wider than the list. A hint of 150 gives a list of 150 and a panel
    // of 138 - 124 + 150 = 164; a hint of 100 keeps the usual 124 and 138. The hint depends on the
    // items, so this runs after they are filled in.
    const int width = std::max(usualList, ComboZoom->sizeHint().width());
    ComboZoom->setFixedWidth(width);
    Panel3->setFixedWidth(usualPanel - usualList + width);
}

// The page field has the focus nearly all the time: the window's shortcuts (Ctrl+Z above all, which
// the field would take as undo) must win over its own keys.
bool TF_Preview::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == NumEdit1 && event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Keys of the numeric pad carry an extra modifier that the shortcuts are defined without,
        // so it is removed before the comparison.
        const QKeySequence pressed(key->keyCombination().toCombined() & ~Qt::KeypadModifier);
        for (const QAction* a : actions()) {
            if (a->isEnabled() && a->shortcut() == pressed) {
                // Accepting a ShortcutOverride would claim the key for the field. Ignoring it, and
                // returning true so that the field never sees the event, leaves the key to the
                // shortcut.
                event->ignore();
                return true;
            }
        }
    }
    return TranslatedDialog::eventFilter(watched, event);
}

void TF_Preview::contextMenuEvent(QContextMenuEvent* event)
{
    PopupMenu1->popup(event->globalPos());
}

void TF_Preview::Execute(vorta::report::Report* Report)
{
    ppViewer1->setReport(Report);
    // The list can be null. Inserting it into the layout gives it a parent, so a second Execute on
    // the same window finds it already placed and does not insert it again.
    if (QListWidget* list = ppViewer1->thumbnails(); list && !list->parentWidget()) {
        list->setFixedWidth(120);
        body_->insertWidget(0, list);
    }
    // The maximised flag is added to the present state before exec, so the window already opens at
    // full size. exec blocks until the window closes, and the generation starts inside its loop.
    setWindowState(windowState() | Qt::WindowMaximized);
    exec();
}

void TF_Preview::showEvent(QShowEvent* event)
{
    TranslatedDialog::showEvent(event);
    // Only a show requested by the program starts a new run; restoring a minimised window must
    // not. FormShow has to come before the focus change, because it clears Executed, and entering
    // the field with that flag still set would generate nothing.
    if (!event->spontaneous()) {
        guarded(this, [this] { FormShow(this); });
        // The page field is the first control: taking the focus, it generates the report.
        NumEdit1->setFocus(Qt::ActiveWindowFocusReason);
    }
}

void TF_Preview::hideEvent(QHideEvent* event)
{
    ppViewer1->cancel(); // closing the window stops the generation
    TranslatedDialog::hideEvent(event);
}

void TF_Preview::FormShow(QObject*)
{
    Executed = false;
    // Unblocked, a change of index would run ZoomChange, which moves the focus into the page field
    // and could start the generation from here, ahead of showEvent.
    const QSignalBlocker blocker(ComboZoom);
    ComboZoom->setCurrentIndex(0);
}

void TF_Preview::NumEdit1Enter(QObject*)
{
    if (Executed)
        return;
    ppViewer1->print();
    // Set only after print has returned: if it throws, the flag stays false and the next entry
    // into the field tries again.
    Executed = true;
}

void TF_Preview::NumEdit1Exit(QObject*)
{
    const long double value = NumEdit1->Value();
    // The range is checked before the conversion, because a larger number would not fit the int
    // passed on: 2147483647 passes and 2147483648 throws. Only the integer range is tested here,
    // not whether the report has such a page. When the field is being left, the exception fails
    // its exit check.
    if (std::fabs(value) > std::numeric_limits<std::int32_t>::max())
        throw vorta::Exception(tr("'%1' não é um valor inteiro válido").arg(NumEdit1->text()));
    ppViewer1->gotoPage(int(std::llround(value)));
}

// The page field normally holds the focus, so it receives the scrolling keys on behalf of the
// viewer and turns them into scroll bar moves and page changes.
void TF_Preview::NumEdit1KeyDown(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift)
{
    QScrollBar* vertical = ppViewer1->verticalScrollBar();
    QScrollBar* horizontal = ppViewer1->horizontalScrollBar();
    const int increment = vertical->singleStep();
    // Only the four listed modifiers are compared, so Ctrl+End on the numeric pad still counts as
    // Ctrl alone, while Ctrl+Shift+End does not and scrolls within the page.
    const bool exactlyCtrl = (Shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
                             == Qt::ControlModifier;
    switch (Key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter applies the same check as leaving the field, but the focus stays, and a bad number
        // is reported through the guarded call around this handler.
        NumEdit1Exit(Sender);
        break;
    case Qt::Key_PageUp:
        // At the top edge the key turns to the previous page and shows its bottom, so reading
        // continues upwards. Elsewhere it scrolls ten steps, and the scroll bar clamps the result:
        // from 150 with a step of 20 the target is -50, which becomes 0, and only the next press
        // turns the page.
        if (vertical->value() == 0) {
            ppViewer1->priorPage();
            vertical->setValue(vertical->maximum());
        } else {
            vertical->setValue(vertical->value() - 10 * increment);
        }
        break;
    case Qt::Key_PageDown:
        // The mirror case: from 250 of 300 with a step of 20 the target 450 is clamped to 300, and
        // the next press turns the page. A page that fits the window has a maximum of 0, so it
        // counts as being at the bottom and each press turns the page.
        if (vertical->value() == vertical->maximum()) {
            ppViewer1->nextPage();
            vertical->setValue(0);
        } else {
            vertical->setValue(vertical->value() + 10 * increment);
        }
        break;
    case Qt::Key_End:
        if (exactlyCtrl)
            ppViewer1->lastPage();
        else
            vertical->setValue(vertical->maximum());
        break;
    case Qt::Key_Home:
        if (exactlyCtrl)
            ppViewer1->firstPage();
        else
            vertical->setValue(0);
        break;
    case Qt::Key_Left:
        horizontal->setValue(horizontal->value() - horizontal->singleStep());
        break;
    case Qt::Key_Up:
        vertical->setValue(vertical->value() - increment);
        break;
    case Qt::Key_Right:
        horizontal->setValue(horizontal->value() + horizontal->singleStep());
        break;
    case Qt::Key_Down:
        vertical->setValue(vertical->value() + increment);
        break;
    default:
        break;
    }
}

void TF_Preview::ppViewer1PageChange(QObject*)
{
    // Going to a page is tied to leaving the field or pressing Enter, not to a change of its
    // value, so this update does not send the viewer off again.
    NumEdit1->setValue(ppViewer1->absolutePageNo());
}

void TF_Preview::ppViewer1StatusChange(QObject*)
{
    L_Status->setText(ppViewer1->status());
}

// The paging buttons only ask the viewer to move. The number in the field follows through
// pageChanged, in the same way as for a page turned by key.
void TF_Preview::SpeedButton3Click(QObject*)
{
    ppViewer1->firstPage();
}

void TF_Preview::SpeedButton4Click(QObject*)
{
    ppViewer1->priorPage();
}

void TF_Preview::SpeedButton5Click(QObject*)
{
    ppViewer1->nextPage();
}

void TF_Preview::SpeedButton6Click(QObject*)
{
    ppViewer1->lastPage();
}

void TF_Preview::ZoomChange(QObject*)
{
    // The choice is recognised by its text, so the three names must match those in retranslateUi
    // exactly. Any other item is read as a percentage: "75%" loses its sign and becomes 75. A name
    // that matched nothing would also end there, and toInt would give 0.
    const QString item = ComboZoom->currentText();
    if (item == tr("Largura da Página"))
        ppViewer1->setZoomSetting(Viewer::ZoomSetting::PageWidth);
    else if (item == tr("Página Inteira"))
        ppViewer1->setZoomSetting(Viewer::ZoomSetting::WholePage);
    else if (item == tr("Tamanho Normal"))
        ppViewer1->setZoomPercentage(100);
    else
        ppViewer1->setZoomPercentage(QString(item).remove(u'%').toInt());
    // Gives the focus back to the page field, so that the arrow and page keys scroll the report
    // again instead of stepping through the zoom list.
    NumEdit1->setFocus(Qt::OtherFocusReason);
}

void TF_Preview::B_ImprimeClick(QObject*)
{
    // Prints from the viewer that already holds the report, without going back through the
    // parameter screen's print command.
    ppViewer1->printPages();
}

void TF_Preview::B_SairClick(QObject*)
{
    // Closing hides the window, which cancels a generation still in progress through hideEvent and
    // ends the loop in Execute.
    close();
}
