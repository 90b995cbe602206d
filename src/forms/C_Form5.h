#pragma once

#include "C_Global_Form5.h"

class QMenu;
class QAction;

namespace vorta::widgets {
class KeyPreview;
class ToolbarButton;
} // namespace vorta::widgets

// A data-entry window: the exit button, Esc to close through it, and Enter to move to the next field.
class TF_Single_Form5 : public TF_Global_Form5
{
    Q_OBJECT
public:
    explicit TF_Single_Form5(QWidget* parent = nullptr);
    ~TF_Single_Form5() override;

    vorta::widgets::ToolbarButton* B_Sair = nullptr;
    QMenu* PopupMenu3 = nullptr;
    QAction* Sair1 = nullptr;

    // The window sees typed characters before its controls (the Enter rule works through it).
    void setKeyPreview(bool on);
    bool keyPreview() const;

    // Creation and destruction hooks: a concrete window runs FormCreate at the end of its constructor
    // and FormDestroy in its destructor (C++ calls no override while the bases are being built).
    virtual void FormCreate(QObject* Sender);
    virtual void FormShow(QObject* Sender);
    virtual void FormDestroy(QObject* Sender);
    virtual void FormKeyPress(QObject* Sender, QChar& Key);
    virtual void B_SairClick(QObject* Sender);
    virtual void Sair1Click(QObject* Sender);

protected:
    void showEvent(QShowEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void retranslateUi() override;

private:
    vorta::widgets::KeyPreview* keyPreview_ = nullptr;
};
