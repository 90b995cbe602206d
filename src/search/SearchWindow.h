#pragma once

#include "platform/widgets/TranslatedDialog.h"

// What the shared search dialogs have in common so far: their caption "Pesquisa ".
class SearchWindow : public vorta::widgets::TranslatedDialog
{
    Q_OBJECT
public:
    SearchWindow(const QString& objectName, QWidget* parent)
        : TranslatedDialog(parent)
    {
        setObjectName(objectName);
        retranslateUi();
    }

protected:
    void retranslateUi() override { setWindowTitle(tr("Pesquisa ")); }
};
