#include "EnterKey.h"

#include "DBGrid.h"

#include <QPlainTextEdit>
#include <QTextEdit>

namespace vorta::widgets {
namespace {

// QWidget::focusNextChild is protected; moving on is what a Tab does.
class FocusMover : public QWidget
{
public:
    static void next(QWidget* w) { static_cast<FocusMover*>(w)->focusNextChild(); }
};

} // namespace

void applyEnterRule(QWidget* window, QChar& key)
{
    if (key != QChar(13))
        return;
    QWidget* active = window->focusWidget();
    if (auto* grid = qobject_cast<DBGrid*>(active)) {
        const int next = grid->selectedIndex() + 1;
        grid->setSelectedIndex(next >= grid->fieldCount() ? 0 : next);
        return;
    }
    if (qobject_cast<QPlainTextEdit*>(active) || qobject_cast<QTextEdit*>(active))
        return;
    key = QChar(0);
    FocusMover::next(window);
}

} // namespace vorta::widgets
