/*
 * Builds the toolbar window that report parameter screens derive from and routes its button clicks
 * through a table of handlers that can be rebound. A click reads the table at that moment, so a
 * derived window can replace a handler after this constructor has run. FormCreate then sets the
 * current view and print handlers aside and binds wrappers in their place, which lead to
 * runGuarded. Bindings for those two buttons must therefore be made before FormCreate, since a
 * later bindClick would replace the wrapper and drop its guard.
 */
#include "C_Print_Form5.h"

#include "U_Preview.h"
#include "platform/app/Application.h"
#include "platform/base/Exception.h"
#include "platform/widgets/EnterKey.h"
#include "platform/widgets/ExitCheck.h"
#include "platform/widgets/KeyPreview.h"
#include "platform/widgets/ToolbarButton.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPrintDialog>

using vorta::app::guarded;
using vorta::widgets::Glyph;
using vorta::widgets::ToolbarButton;

TF_Print_Form5::TF_Print_Form5(QWidget* parent)
    : TF_Global_Form5(parent)
{
    setObjectName(QStringLiteral("F_Print_Form5"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);

    B_Visualiza = new ToolbarButton(QStringLiteral("B_Visualiza"), Glyph::Preview);
    B_Imprime = new ToolbarButton(QStringLiteral("B_Imprime"), Glyph::Print);
    B_Exportar = new ToolbarButton(QStringLiteral("B_Exportar"), Glyph::Details);
    B_Envia = new ToolbarButton(QStringLiteral("B_Envia"), Glyph::Details);
    B_Sair = new ToolbarButton(QStringLiteral("B_Sair"), Glyph::Exit);
    ToolButton1 = vorta::widgets::toolbarDivider(QStringLiteral("ToolButton1"));
    for (QWidget* w : {static_cast<QWidget*>(B_Visualiza), static_cast<QWidget*>(B_Imprime), static_cast<QWidget*>(B_Exportar),
                       static_cast<QWidget*>(B_Envia), static_cast<QWidget*>(B_Sair), ToolButton1})
        addToToolBar(w);
    // These two get no handler below, so a window that shows one must also bind it; until then its
    // click does nothing.
    B_Exportar->hide();
    B_Envia->hide();

    // Each button runs whatever handler is bound to it at the time of the click.
    for (ToolbarButton* button : {B_Visualiza, B_Imprime, B_Exportar, B_Envia, B_Sair}) {
        // value() returns a copy, so a handler may rebind its own button while it runs. An unbound
        // button yields an empty function, which is skipped.
        connect(button, &QToolButton::clicked, this, [this, button] {
            const NotifyEvent handler = clickHandlers_.value(button);
            if (handler)
                guarded(this, [&] { handler(button); });
        });
    }
    // The lambdas make the virtual call at click time, when the derived object is complete, and
    // not during this constructor.
    bindClick(B_Visualiza, [this](QObject* s) { B_VisualizaClick(s); });
    bindClick(B_Imprime, [this](QObject* s) { B_ImprimeClick(s); });
    bindClick(B_Sair, [this](QObject* s) { B_SairClick(s); });

    // The key travels by reference, so a change made in FormKeyPress gets back to the key preview.
    keyPreview_ = new vorta::widgets::KeyPreview(this, [this](QWidget* control, QChar& key) {
        guarded(this, [&] { FormKeyPress(control, key); });
    });
    retranslateUi();
}

TF_Print_Form5::~TF_Print_Form5() = default;

void TF_Print_Form5::retranslateUi()
{
    setWindowTitle(tr("Relatorio"));
    // The buttons are created together, so a null first one means that only the title can be set
    // yet.
    if (!B_Visualiza)
        return;
    B_Visualiza->setText(tr("&Visualiza"));
    B_Visualiza->setToolTip(tr("Exibir o relatório em vídeo"));
    B_Imprime->setText(tr("&Imprime"));
    B_Imprime->setToolTip(tr("Imprimir o relatório"));
    B_Exportar->setText(tr("E&xportar"));
    B_Exportar->setToolTip(tr("Exportar"));
    B_Envia->setText(tr("&Envia"));
    B_Envia->setToolTip(tr("Enviar E-mail"));
    B_Sair->setText(tr("&Sair"));
    B_Sair->setToolTip(tr("Fechar a janela"));
}

void TF_Print_Form5::bindClick(QAbstractButton* button, NotifyEvent handler)
{
    // Inserting under a button already present replaces its handler, so a button has at most one.
    clickHandlers_.insert(button, std::move(handler));
}

TF_Print_Form5::NotifyEvent TF_Print_Form5::clickHandler(QAbstractButton* button) const
{
    return clickHandlers_.value(button);
}

QPrintDialog* TF_Print_Form5::PrintDialog1()
{
    return printDialog_.get(this, true);
}

void TF_Print_Form5::FormCreate(QObject*)
{
    // Pending events are handled here, but clicks and keys stay queued until the guard is in
    // place.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // Must run once per window: a second call would save the wrapper as the handler, and the
    // command would then stop at its own BotaoClicado flag.
    EventoVisualizaFilho = clickHandler(B_Visualiza);
    EventoImprimeFilho = clickHandler(B_Imprime);
    bindClick(B_Visualiza, [this](QObject* s) { ChamaVisualizaFilho(s); });
    bindClick(B_Imprime, [this](QObject* s) { ChamaImprimeFilho(s); });
    BotaoClicado = false;
}

void TF_Print_Form5::runGuarded(const NotifyEvent& handler, QObject* sender)
{
    // The field being edited finishes its editing and its exit check runs first; a failed check stops the
    // command, so a report never runs on a value its field refused.
    if (!vorta::widgets::leaveActiveControl(this))
        throw vorta::SilentAbort();
    // One flag serves both commands, so a print asked for while a view is still running is dropped
    // silently.
    if (BotaoClicado)
        throw vorta::SilentAbort();
    BotaoClicado = true;
    try {
        handler(sender);
    } catch (...) {
        // Without this reset, one failed report would block view and print for as long as the
        // window lives.
        BotaoClicado = false;
        throw;
    }
    BotaoClicado = false;
}

void TF_Print_Form5::ChamaVisualizaFilho(QObject* Sender)
{
    runGuarded(EventoVisualizaFilho, Sender);
}

void TF_Print_Form5::ChamaImprimeFilho(QObject* Sender)
{
    runGuarded(EventoImprimeFilho, Sender);
}

void TF_Print_Form5::setKeyPreview(bool on)
{
    keyPreview_->setEnabled(on);
}

bool TF_Print_Form5::KeyPreview() const
{
    return keyPreview_->isEnabled();
}

void TF_Print_Form5::FormShow(QObject*) {}

void TF_Print_Form5::showEvent(QShowEvent* event)
{
    TF_Global_Form5::showEvent(event);
    // Spontaneous show events come from the window system, such as a restore after minimising, and
    // must not run FormShow again.
    if (!event->spontaneous())
        guarded(this, [this] { FormShow(this); });
}

void TF_Print_Form5::FormKeyPress(QObject*, QChar& Key)
{
    vorta::widgets::applyEnterRule(this, Key);
}

void TF_Print_Form5::keyPressEvent(QKeyEvent* event)
{
    // QDialog rejects itself on Escape, so the key is consumed before the base class sees it.
    if (event->key() == Qt::Key_Escape) {
        event->accept(); // a report screen has no Esc command
        return;
    }
    TF_Global_Form5::keyPressEvent(event);
}

void TF_Print_Form5::B_VisualizaClick(QObject*) {}

void TF_Print_Form5::B_ImprimeClick(QObject*) {}

void TF_Print_Form5::B_SairClick(QObject*)
{
    close();
}

void TF_Print_Form5::ToolButton6Click(QObject*)
{
    close();
}

void TF_Print_Form5::B_ConfiguraClick(QObject*)
{
    PrintDialog1()->exec();
}

void TF_Print_Form5::Preview(QObject*, vorta::report::Report* Report)
{
    F_Preview = new TF_Preview;
    vorta::app::Application::instance().own(F_Preview);
    // Execute returns only when the window has closed, so the report has to live no longer than
    // this call. The preview's destructor then resets F_Preview to null.
    std::unique_ptr<TF_Preview> release(F_Preview); // released also when showing the report fails
    F_Preview->Execute(Report);
}
