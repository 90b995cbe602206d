#pragma once

#include <QWidget>

class QComboBox;

namespace vorta::host {

class HostSession;
class Plugin;

// The host's small window: opens the EST27 screen again, modal or not, and switches the language.
class LauncherWindow : public QWidget
{
    Q_OBJECT
public:
    LauncherWindow(HostSession& session, Plugin& plugin, QWidget* parent = nullptr);

    void openScreen(bool modal);
    void synchronise(int language);

private:
    template<typename F>
    void reportErrors(F&& f);

    HostSession& session_;
    Plugin& plugin_;
    QComboBox* language_ = nullptr;
};

} // namespace vorta::host
