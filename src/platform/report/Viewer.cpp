/*
 * Drives a report from generation to screen and printer. print() creates a Generator, runs
 * generateSome() once directly and leaves the remaining steps to timer_, whose activity is also
 * what generating() reports. paintEvent() draws the page at page_ through pageImage(), which keeps
 * one rendered page for the scale that pixelsPerMm() works out from the zoom setting and the
 * viewport. page_ counts from 0, while gotoPage() and the status text count from 1. A report has
 * to be set before print(), which otherwise does nothing, and the viewer holds it by bare pointer.
 */
#include "Viewer.h"

#include "Devices.h"
#include "PagePainter.h"

#include <QCoreApplication>
#include <QListWidget>
#include <QPainter>
#include <QScrollBar>

namespace vorta::report {

Viewer::Viewer(QWidget* parent)
    : QAbstractScrollArea(parent)
{
    // With an interval of 0 the timer fires once the event loop has dealt with its pending events,
    // so input is still handled between steps.
    timer_.setInterval(0);
    connect(&timer_, &QTimer::timeout, this, &Viewer::generateSome);
    // The grey of button shadows about the page (a scroll area's viewport would fill with the base
    // colour, the page's own white).
    viewport()->setBackgroundRole(QPalette::Dark);
    viewport()->setAutoFillBackground(true);
    verticalScrollBar()->setSingleStep(20);
    horizontalScrollBar()->setSingleStep(20);
    setFocusPolicy(Qt::NoFocus);
}

Viewer::~Viewer()
{
    cancel();
}

void Viewer::setReport(Report* report)
{
    // The timer stops before the generator is destroyed. Until print() makes a new one, model() is
    // null and pageCount() is 0.
    cancel();
    report_ = report;
    generator_.reset();
    page_ = 0;
    // The cache is keyed by page index and scale alone, so without this the new report's first
    // page could show the old report's picture.
    cachedPage_ = -1;
    if (report_ && report_->showThumbnails && !thumbnails_) {
        thumbnails_ = new QListWidget;
        thumbnails_->setObjectName(QStringLiteral("thumbnails"));
        thumbnails_->setViewMode(QListView::IconMode);
        thumbnails_->setFlow(QListView::TopToBottom);
        thumbnails_->setWrapping(false);
        thumbnails_->setIconSize(QSize(84, 119));
        thumbnails_->setMovement(QListView::Static);
        thumbnails_->setFocusPolicy(Qt::NoFocus);
        connect(thumbnails_, &QListWidget::currentRowChanged, this, [this](int row) {
            // Row -1 means no current item. A row equal to page_ comes from gotoPage() selecting
            // its own thumbnail, and passing it on would call gotoPage() a second time.
            if (row >= 0 && row != page_)
                gotoPage(row + 1);
        });
    }
}

void Viewer::print()
{
    cancel();
    if (!report_)
        return;
    generator_ = std::make_unique<Generator>(*report_);
    page_ = 0;
    cachedPage_ = -1;
    if (thumbnails_)
        thumbnails_->clear();
    setStatus(tr("Gerando o relatório..."));
    generateSome(); // the first page now, the rest in steps between events
    // A report that was completed by the first step needs no timer; starting it would make
    // generating() true for a finished report.
    if (!generator_->model().complete)
        timer_.start();
}

void Viewer::cancel()
{
    timer_.stop();
}

void Viewer::generateSome()
{
    if (!generator_)
        return;
    const int before = generator_->model().pageCount();
    const bool done = generator_->step(400);
    const int pages = generator_->model().pageCount();
    if (done) {
        timer_.stop();
        setStatus(tr("Página %1 de %2").arg(page_ + 1).arg(pages));
    } else {
        setStatus(tr("Gerando página %1...").arg(pages));
    }
    syncThumbnails();
    // The first page has just come into being, which happens once per generation.
    if (before == 0 && pages > 0) {
        updateScrollBars();
        emit pageChanged();
    }
    if (page_ >= before - 1)
        viewport()->update();
}

void Viewer::syncThumbnails()
{
    if (!thumbnails_)
        return;
    // A page's picture is drawn once the page is finished (the last one may still grow).
    const int finished = model()->complete ? pageCount() : pageCount() - 1;
    const QSize icon = thumbnails_->iconSize();
    // Pixels per millimetre, taken from the width: 84 pixels for 210 mm paper give 0.4, and 297 mm
    // then take 118.8 of the icon's 119 pixels.
    const double scale = icon.width() / model()->setup.paper.width();
    // Starting at the number of thumbnails already there makes repeated calls add just the newly
    // finished pages.
    for (int i = thumbnails_->count(); i < finished; ++i) {
        QImage image(icon, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        // Times 25.4 turns pixels per millimetre into pixels per inch: 0.4 becomes 10.16.
        setUpPainter(painter, scale * 25.4);
        paintPage(*model(), i, painter);
        painter.end();
        new QListWidgetItem(QIcon(QPixmap::fromImage(image)), QString::number(i + 1), thumbnails_);
    }
}

void Viewer::setStatus(const QString& status)
{
    if (status == status_)
        return;
    status_ = status;
    emit statusChanged();
}

// Takes a page number from 1 and clamps it, so of 5 pages 0 leads to the first and 9 to the last.
// pageChanged() is emitted even when the page stays the same.
void Viewer::gotoPage(int pageNo)
{
    const int count = pageCount();
    // Besides having nothing to show, std::clamp() is undefined when its upper bound is below the
    // lower one.
    if (count == 0)
        return;
    const int target = std::clamp(pageNo, 1, count) - 1;
    if (target != page_) {
        page_ = target;
        viewport()->update();
        if (thumbnails_ && thumbnails_->currentRow() != page_)
            thumbnails_->setCurrentRow(page_);
    }
    // During generation the status text belongs to generateSome().
    if (!generating())
        setStatus(tr("Página %1 de %2").arg(page_ + 1).arg(count));
    emit pageChanged();
}

void Viewer::lastPage()
{
    // While the report is still generating, this is the last page made so far.
    gotoPage(pageCount());
}

void Viewer::setZoomSetting(ZoomSetting setting)
{
    zoomSetting_ = setting;
    updateScrollBars();
    viewport()->update();
}

void Viewer::setZoomPercentage(int percent)
{
    zoomSetting_ = ZoomSetting::Percentage;
    zoomPercentage_ = percent;
    updateScrollBars();
    viewport()->update();
}

double Viewer::pixelsPerMm() const
{
    const QSizeF paper = report_ ? report_->page.paper : QSizeF(210, 297);
    // At least 1, so that a viewport smaller than its margins cannot give a zero or negative
    // scale. A viewport 1110 pixels wide leaves 1050 for the page, which is 5 pixels per
    // millimetre on 210 mm paper.
    const double width = std::max(1, viewport()->width() - 2 * DeadSpace);
    const double height = std::max(1, viewport()->height() - 2 * DeadSpace);
    switch (zoomSetting_) {
    case ZoomSetting::PageWidth:
        return width / paper.width();
    case ZoomSetting::WholePage:
        return std::min(width / paper.width(), height / paper.height());
    case ZoomSetting::Percentage:
        break;
    }
    return zoomPercentage_ / 100.0 * logicalDpiX() / 25.4;
}

void Viewer::updateScrollBars()
{
    const QSizeF paper = report_ ? report_->page.paper : QSizeF(210, 297);
    const double scale = pixelsPerMm();
    const int contentWidth = int(paper.width() * scale) + 2 * DeadSpace;
    const int contentHeight = int(paper.height() * scale) + 2 * DeadSpace;
    // The range is what the page and its margins exceed the viewport by, and 0 when they fit.
    horizontalScrollBar()->setRange(0, std::max(0, contentWidth - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    verticalScrollBar()->setRange(0, std::max(0, contentHeight - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
}

void Viewer::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The PageWidth and WholePage scales depend on the viewport's size, so the page's extent
    // changes with it.
    updateScrollBars();
}

void Viewer::scrollContentsBy(int, int)
{
    viewport()->update();
}

// Needs a model and a valid index, which paintEvent() checks first.
QImage Viewer::pageImage(int index)
{
    const double scale = pixelsPerMm();
    if (index == cachedPage_ && scale == cachedScale_)
        return cached_;
    const QSizeF paper = model()->setup.paper;
    QImage image(QSize(int(paper.width() * scale), int(paper.height() * scale)), QImage::Format_RGB32);
    image.fill(palette().color(QPalette::Base));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    setUpPainter(painter, scale * 25.4);
    paintPage(*model(), index, painter);
    painter.end();
    cached_ = image;
    cachedPage_ = index;
    cachedScale_ = scale;
    return cached_;
}

void Viewer::paintEvent(QPaintEvent*)
{
    QPainter p(viewport());
    if (!model() || pageCount() == 0)
        return;
    const QImage image = pageImage(page_);
    // The left margin scrolls along with the page. A page that fits with both margins is centred
    // instead: 400 pixels in a viewport of 1000 start at 300.
    int x = DeadSpace - horizontalScrollBar()->value();
    if (image.width() + 2 * DeadSpace < viewport()->width())
        x = (viewport()->width() - image.width()) / 2;
    const int y = DeadSpace - verticalScrollBar()->value();
    // The shadow goes first, so that the page covers all of it but the 4 pixels at the right and
    // bottom.
    p.fillRect(QRect(x + 4, y + 4, image.width(), image.height()), palette().color(QPalette::Shadow));
    p.drawImage(x, y, image);
}

void Viewer::printPages()
{
    if (!generator_ || !report_)
        return;
    // With the timer stopped, no further step can run from the event loop; the remaining pages are
    // made here in one go.
    cancel();
    generator_->runToEnd();
    syncThumbnails();
    printWithDialog(generator_->model(), *report_, this);
}

} // namespace vorta::report
