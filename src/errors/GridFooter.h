#pragma once

#include <QWidget>

class QTableView;

namespace vorta::errors {

// The footer row of a grid: a strip under the view whose cells stand under the view's columns, as they
// are sized, moved and scrolled; a summary text stands in the cell of one column.
class GridFooter : public QWidget
{
    Q_OBJECT
public:
    explicit GridFooter(QTableView* view, QWidget* parent = nullptr);

    // The text under a column (logical index of the view's model).
    void setText(int column, const QString& text);
    QString text() const { return text_; }
    int column() const { return column_; }
    // Where the column's cell stands, in the footer's coordinates.
    QRect cellRect(int column) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTableView* view_;
    int column_ = 0;
    QString text_;
};

} // namespace vorta::errors
