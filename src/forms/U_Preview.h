/*
 * Declares a report window as one class with its widgets, its event handlers and the entry point
 * Execute. The widgets are public pointers that start null, and the handlers are public too, each
 * taking the object that raised the event as Sender. Qt's own events come in through the protected
 * overrides. No widget or report type is defined here, so the class keeps only pointers to them.
 */
#pragma once

#include "platform/widgets/TranslatedDialog.h"

// Forward declarations are enough for pointer members; a source file that calls into one of these
// widgets must include its full header itself.
class QComboBox;
class QHBoxLayout;
class QLabel;
class QMenu;
class QAction;
class TNumEdit;

namespace vorta::report {
class Report;
class Viewer;
} // namespace vorta::report

namespace vorta::widgets {
class ToolbarButton;
}

class QToolButton;

// The report preview window "Visualização": one report on screen with paging, a page field, zoom, a
// status line and printing.
class TF_Preview : public vorta::widgets::TranslatedDialog
{
    Q_OBJECT
public:
    explicit TF_Preview(QWidget* parent = nullptr);
    ~TF_Preview() override;

    // Shows the report modally; returns when the window closes. The caller releases the window.
    void Execute(vorta::report::Report* Report);

    QWidget* ToolBar1 = nullptr;
    vorta::widgets::ToolbarButton* B_Sair = nullptr;
    vorta::widgets::ToolbarButton* B_Imprime = nullptr;
    QWidget* ToolButton7 = nullptr;
    QWidget* Panel2 = nullptr;
    QToolButton* SpeedButton3 = nullptr;
    QToolButton* SpeedButton4 = nullptr;
    TNumEdit* NumEdit1 = nullptr;
    QToolButton* SpeedButton5 = nullptr;
    QToolButton* SpeedButton6 = nullptr;
    QWidget* Panel3 = nullptr;
    QComboBox* ComboZoom = nullptr;
    vorta::report::Viewer* ppViewer1 = nullptr;
    QWidget* Panel1 = nullptr;
    QLabel* L_Status = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* Imprime1 = nullptr;
    QAction* Irparapgina1 = nullptr;
    QAction* Zoom1 = nullptr;
    QAction* Sair1 = nullptr;

    bool Executed = false;

    void FormShow(QObject* Sender);
    void NumEdit1Enter(QObject* Sender);
    void NumEdit1Exit(QObject* Sender);
    // Key is a reference, so the handler can change the key that its caller goes on to use.
    void NumEdit1KeyDown(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift);
    void ppViewer1PageChange(QObject* Sender);
    void ppViewer1StatusChange(QObject* Sender);
    void SpeedButton3Click(QObject* Sender);
    void SpeedButton4Click(QObject* Sender);
    void SpeedButton5Click(QObject* Sender);
    void SpeedButton6Click(QObject* Sender);
    void ZoomChange(QObject* Sender);
    void B_ImprimeClick(QObject* Sender);
    void B_SairClick(QObject* Sender);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // Sees only the events of objects on which this window was installed as a filter; returning
    // true keeps the event from the watched object.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void retranslateUi() override;

private:
    void fitZoomList();

    QHBoxLayout* body_ = nullptr;
};

extern TF_Preview* F_Preview;
