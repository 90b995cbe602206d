/*
 * Adds an exit button, a context menu, an Esc shortcut and Enter handling to the base window.
 * Clicks, typed keys and showing pass through guarded lambdas to virtual handlers, which derived
 * windows override. FormCreate and FormDestroy are not called here, so a derived window has to
 * call them itself.
 */
#include "C_Form5.h"

#include "platform/app/Application.h"
#include "platform/widgets/EnterKey.h"
#include "platform/widgets/KeyPreview.h"
#include "platform/widgets/ToolbarButton.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMenu>

using vorta::app::guarded;

TF_Single_Form5::TF_Single_Form5(QWidget* parent)
    : TF_Global_Form5(parent)
{
    setObjectName(QStringLiteral("F_Single_Form5"));
    // Replaces the base's dialog flags instead of extending them: an ordinary window with a
    // minimize button but no maximize button.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);

    B_Sair = new vorta::widgets::ToolbarButton(QStringLiteral("B_Sair"), vorta::widgets::Glyph::Exit);
    addToToolBar(B_Sair);
    connect(B_Sair, &QToolButton::clicked, this, [this] { guarded(this, [this] { B_SairClick(B_Sair); }); });

    PopupMenu3 = new QMenu(this);
    PopupMenu3->setObjectName(QStringLiteral("PopupMenu3"));
    Sair1 = new QAction(this);
    Sair1->setObjectName(QStringLiteral("Sair1"));
    Sair1->setShortcut(QKeySequence(Qt::Key_Escape));
    Sair1->setShortcutContext(Qt::WindowShortcut);
    PopupMenu3->addAction(Sair1);
    // The action is added to the window as well as the menu, so Esc works while the menu is
    // closed.
    addAction(Sair1);
    connect(Sair1, &QAction::triggered, this, [this] { guarded(this, [this] { Sair1Click(Sair1); }); });

    keyPreview_ = new vorta::widgets::KeyPreview(this, [this](QWidget* control, QChar& key) {
        guarded(this, [&] { FormKeyPress(control, key); });
    });
    retranslateUi();
}

TF_Single_Form5::~TF_Single_Form5() = default;

void TF_Single_Form5::retranslateUi()
{
    TF_Global_Form5::retranslateUi();
    if (!B_Sair)
        return;
    B_Sair->setText(tr("&Sair"));
    B_Sair->setToolTip(tr("Fechar a tela"));
    Sair1->setText(tr("&Sair"));
}

void TF_Single_Form5::setKeyPreview(bool on)
{
    keyPreview_->setEnabled(on);
}

bool TF_Single_Form5::keyPreview() const
{
    return keyPreview_->isEnabled();
}

void TF_Single_Form5::showEvent(QShowEvent* event)
{
    TF_Global_Form5::showEvent(event);
    // Spontaneous events come from the window system, as when a minimized window is restored, and
    // must not run FormShow again.
    if (!event->spontaneous())
        guarded(this, [this] { FormShow(this); });
}

void TF_Single_Form5::contextMenuEvent(QContextMenuEvent* event)
{
    PopupMenu3->popup(event->globalPos());
}

// User input is held back, so no click or key is handled while the window is still being built.
void TF_Single_Form5::FormCreate(QObject*)
{
    // Windows behind the new one repaint before it is built.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TF_Single_Form5::FormShow(QObject*) {}

void TF_Single_Form5::FormDestroy(QObject*) {}

void TF_Single_Form5::FormKeyPress(QObject*, QChar& Key)
{
    vorta::widgets::applyEnterRule(this, Key);
}

void TF_Single_Form5::B_SairClick(QObject*)
{
    close();
}

void TF_Single_Form5::Sair1Click(QObject*)
{
    // Going through the button means that a disabled B_Sair also stops Esc, and an overridden
    // B_SairClick serves both.
    B_Sair->click();
}
