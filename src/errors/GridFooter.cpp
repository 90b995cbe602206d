/*
 * Paints a strip whose single text cell follows a column of a table view. No geometry is stored:
 * cellRect asks the header anew for each paint, and the header's and scroll bar's signals only
 * schedule a repaint.
 */
#include "GridFooter.h"

#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QTableView>

namespace vorta::errors {

GridFooter::GridFooter(QTableView* view, QWidget* parent)
    : QWidget(parent)
    , view_(view)
{
    setObjectName(QStringLiteral("Footer"));
    QHeaderView* header = view->horizontalHeader();
    const auto repaint = [this] { update(); };
    connect(header, &QHeaderView::sectionResized, this, repaint);
    connect(header, &QHeaderView::sectionMoved, this, repaint);
    connect(header, &QHeaderView::geometriesChanged, this, repaint);
    connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this, repaint);
}

void GridFooter::setText(int column, const QString& text)
{
    column_ = column;
    text_ = text;
    update();
}

QSize GridFooter::sizeHint() const
{
    return {100, fontMetrics().height() + 8};
}

QRect GridFooter::cellRect(int column) const
{
    const QHeaderView* header = view_->horizontalHeader();
    // The empty rectangle makes paintEvent stop after the bare strip.
    if (column < 0 || column >= header->count() || header->isSectionHidden(column))
        return {};
    // The view's cells start after its frame and its row header.
    const int offset = view_->mapTo(parentWidget(), view_->viewport()->pos()).x() - pos().x();
    // The section position already allows for scrolling, so left may be negative. The offset is
    // the viewport's left edge seen from the footer: 30 if both stand at x = 10 and the cells
    // start 30 in. mapTo() needs the footer's parent to be an ancestor of the view.
    const int left = header->sectionViewportPosition(column) + offset;
    return QRect(left, 2, header->sectionSize(column), height() - 4);
}

void GridFooter::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QLinearGradient shade(0, 0, 0, height());
    shade.setColorAt(0, QColor(221, 236, 254));
    shade.setColorAt(1, QColor(129, 169, 226));
    p.fillRect(rect(), shade);
    p.setPen(QColor(59, 97, 156));
    p.drawLine(0, 0, width(), 0);
    const QRect cell = cellRect(column_);
    if (cell.isEmpty())
        return;
    // Keeps a half-scrolled cell from running under the row header or past the view's cells.
    p.setClipRect(QRect(view_->mapTo(parentWidget(), view_->viewport()->pos()).x() - pos().x(), 0,
                        view_->viewport()->width(), height()));
    p.fillRect(cell, QColor(246, 249, 255));
    p.setPen(QColor(127, 157, 185));
    // drawRect() with a one-pixel pen reaches one pixel beyond the rectangle's size, hence the -1.
    p.drawRect(cell.adjusted(0, 0, -1, -1));
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(cell.adjusted(3, 0, -3, 0), Qt::AlignVCenter | Qt::AlignLeft, text_);
}

} // namespace vorta::errors
