/*
 * Builds the frame that derived windows fill: a white tool bar of fixed height above an empty
 * ClientArea that takes the remaining space. Derived constructors lay out their content in
 * ClientArea and pass buttons to addToToolBar. The title set here is a placeholder for a derived
 * retranslateUi to replace after calling this one.
 */
#include "C_Global_Form5.h"

#include "platform/widgets/FormFont.h"

#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QVBoxLayout>

namespace {

QWidget* whitePanel(const QString& name, QWidget* parent)
{
    auto* w = new QWidget(parent);
    w->setObjectName(name);
    // Without this a plain child widget does not paint its own background, and the white set below
    // would not show.
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, Qt::white);
    w->setPalette(pal);
    return w;
}

} // namespace

TF_Global_Form5::TF_Global_Form5(QWidget* parent)
    : TranslatedDialog(parent)
{
    setObjectName(QStringLiteral("F_Global_Form5"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(false);
    setFont(vorta::widgets::formFont());

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    Panel_ToolBar = whitePanel(QStringLiteral("Panel_ToolBar"), this);
    // The sum of the three parts stacked inside, 5 + 29 + 3, so a change to one of them must be
    // made here too.
    Panel_ToolBar->setFixedHeight(37);
    auto* bar = new QVBoxLayout(Panel_ToolBar);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(0);
    Panel_TopToolBar = whitePanel(QStringLiteral("Panel_TopToolBar"), Panel_ToolBar);
    Panel_TopToolBar->setFixedHeight(5);
    ToolBar1 = whitePanel(QStringLiteral("ToolBar1"), Panel_ToolBar);
    ToolBar1->setFixedHeight(29);
    toolBarLayout_ = new QHBoxLayout(ToolBar1);
    toolBarLayout_->setContentsMargins(2, 0, 2, 0);
    toolBarLayout_->setSpacing(0);
    Panel_Separator_1 = whitePanel(QStringLiteral("Panel_Separator_1"), ToolBar1);
    Panel_Separator_1->setFixedWidth(1);
    // This panel and the stretch must stay the last two items, since addToToolBar counts back from
    // the end.
    toolBarLayout_->addWidget(Panel_Separator_1);
    toolBarLayout_->addStretch(1);
    Bevel_Panel = new QFrame(Panel_ToolBar);
    Bevel_Panel->setObjectName(QStringLiteral("Bevel_Panel"));
    Bevel_Panel->setFrameShape(QFrame::HLine);
    Bevel_Panel->setFrameShadow(QFrame::Sunken);
    Bevel_Panel->setFixedHeight(3);
    bar->addWidget(Panel_TopToolBar);
    bar->addWidget(ToolBar1);
    bar->addWidget(Bevel_Panel);

    ClientArea = new QWidget(this);
    ClientArea->setObjectName(QStringLiteral("ClientArea"));
    outer->addWidget(Panel_ToolBar);
    outer->addWidget(ClientArea, 1);
    retranslateUi();
}

// With only the closing pair present the index is 2 - 2 = 0, and the next item gets 3 - 2 = 1, so
// the bar fills from left to right.
void TF_Global_Form5::addToToolBar(QWidget* item)
{
    item->setParent(ToolBar1);
    // Before the separator panel and the stretch that close the bar.
    toolBarLayout_->insertWidget(toolBarLayout_->count() - 2, item);
}

void TF_Global_Form5::retranslateUi()
{
    setWindowTitle(tr("<Inserir um Título>"));
}
