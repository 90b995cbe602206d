#pragma once

#include "platform/widgets/TranslatedDialog.h"

class QFrame;
class QHBoxLayout;

// The root of the framework's windows: a white toolbar strip across the top and nothing else.
class TF_Global_Form5 : public vorta::widgets::TranslatedDialog
{
    Q_OBJECT
public:
    explicit TF_Global_Form5(QWidget* parent = nullptr);

    QWidget* Panel_ToolBar = nullptr;
    QWidget* Panel_TopToolBar = nullptr;
    QWidget* ToolBar1 = nullptr;
    QWidget* Panel_Separator_1 = nullptr;
    QFrame* Bevel_Panel = nullptr;

    // The area below the toolbar, for windows laid out with layouts; windows placed by coordinates
    // put their controls on the window itself (the toolbar strip takes its top 37 pixels).
    QWidget* ClientArea = nullptr;

    // Appends a button or divider to the toolbar, after those already there.
    void addToToolBar(QWidget* item);

protected:
    void retranslateUi() override;

private:
    QHBoxLayout* toolBarLayout_ = nullptr;
};
