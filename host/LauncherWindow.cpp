/*
 * Builds the host's window and passes its clicks on to the session and the plug-in. The buttons
 * open the screen, and a new choice of language writes the connection parameters and then
 * synchronises the plug-in. Both paths run inside reportErrors, which shows a standard exception
 * in a message box. Session and plug-in are held by reference and must outlive the window.
 */
#include "LauncherWindow.h"

#include "HostSession.h"
#include "Plugin.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace vorta::host {

LauncherWindow::LauncherWindow(HostSession& session, Plugin& plugin, QWidget* parent)
    : QWidget(parent)
    , session_(session)
    , plugin_(plugin)
{
    setObjectName(QStringLiteral("Launcher"));
    setWindowTitle(QStringLiteral("Vorta - Estoque"));
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("<b>EST27 - Saldo Estoque</b><br>%1").arg(session.options().dataDir.toHtmlEscaped()));
    title->setTextFormat(Qt::RichText);
    layout->addWidget(title);

    auto* form = new QFormLayout;
    language_ = new QComboBox;
    language_->setObjectName(QStringLiteral("language"));
    language_->addItems({QStringLiteral("Português"), QStringLiteral("Español"), QStringLiteral("English")});
    // Languages count from 1 and the box from 0: language 3 selects index 2, and a stray 0 is
    // clamped to 1 and selects index 0. This comes before the signal is connected, so building the
    // window does not synchronise.
    language_->setCurrentIndex(std::clamp(session.options().language, 1, 3) - 1);
    form->addRow(QStringLiteral("Idioma:"), language_);
    layout->addLayout(form);

    auto* modal = new QPushButton(QStringLiteral("Abrir EST27 (&modal)"));
    modal->setObjectName(QStringLiteral("openModal"));
    auto* modeless = new QPushButton(QStringLiteral("Abrir EST27 (&não modal)"));
    modeless->setObjectName(QStringLiteral("openModeless"));
    auto* quit = new QPushButton(QStringLiteral("&Sair"));
    quit->setObjectName(QStringLiteral("quit"));
    layout->addWidget(modal);
    layout->addWidget(modeless);
    layout->addWidget(quit);

    connect(modal, &QPushButton::clicked, this, [this] { openScreen(true); });
    connect(modeless, &QPushButton::clicked, this, [this] { openScreen(false); });
    connect(quit, &QPushButton::clicked, this, &QWidget::close);
    connect(language_, &QComboBox::currentIndexChanged, this, [this](int index) { synchronise(index + 1); });
}

template<typename F>
void LauncherWindow::reportErrors(F&& f)
{
    // Called from slots, where an exception must not travel on through Qt's event loop.
    try {
        f();
    } catch (const std::exception& e) {
        QMessageBox::critical(this, windowTitle(), QString::fromUtf8(e.what()));
    }
}

void LauncherWindow::openScreen(bool modal)
{
    reportErrors([&] { plugin_.openScreen(modal); });
}

void LauncherWindow::synchronise(int language)
{
    reportErrors([&] {
        // The rows must be in place before dbSync, which reads them; if writing them throws,
        // dbSync is skipped.
        session_.writeParameters(language);
        plugin_.dbSync(HostSession::ConnectionName);
    });
}

} // namespace vorta::host
