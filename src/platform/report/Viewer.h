#pragma once

#include "Layout.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QTimer>

#include <memory>

class QListWidget;

namespace vorta::report {

// The report viewer: generates a report for the screen in steps (the first page shows while the rest
// is being made), shows one page at a time in a scroll box, zooms and pages, and prints the pages it
// has made.
class Viewer : public QAbstractScrollArea
{
    Q_OBJECT
public:
    enum class ZoomSetting { PageWidth, WholePage, Percentage };

    explicit Viewer(QWidget* parent = nullptr);
    ~Viewer() override;

    void setReport(Report* report);
    Report* report() const { return report_; }

    // Generates the report into the viewer (again, when called again).
    void print();
    // Stops a generation under way.
    void cancel();
    bool generating() const { return timer_.isActive(); }
    const PageModel* model() const { return generator_ ? &generator_->model() : nullptr; }
    int pageCount() const { return model() ? model()->pageCount() : 0; }

    int absolutePageNo() const { return page_ + 1; }
    void gotoPage(int pageNo);
    void firstPage() { gotoPage(1); }
    void priorPage() { gotoPage(absolutePageNo() - 1); }
    void nextPage() { gotoPage(absolutePageNo() + 1); }
    void lastPage();

    ZoomSetting zoomSetting() const { return zoomSetting_; }
    void setZoomSetting(ZoomSetting setting);
    int zoomPercentage() const { return zoomPercentage_; }
    void setZoomPercentage(int percent);
    double pixelsPerMm() const;

    QString status() const { return status_; }
    // Prints the pages made so far (finishing the generation first) through the print dialog.
    void printPages();

    // The thumbnail list beside the page, when the report asks for thumbnails.
    QListWidget* thumbnails() const { return thumbnails_; }

    static constexpr int DeadSpace = 30;

signals:
    void pageChanged();
    void statusChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void generateSome();
    void setStatus(const QString& status);
    void updateScrollBars();
    QImage pageImage(int index);
    void syncThumbnails();

    Report* report_ = nullptr;
    std::unique_ptr<Generator> generator_;
    QTimer timer_;
    int page_ = 0;
    ZoomSetting zoomSetting_ = ZoomSetting::PageWidth;
    int zoomPercentage_ = 100;
    QString status_;
    QImage cached_;
    int cachedPage_ = -1;
    double cachedScale_ = 0;
    QListWidget* thumbnails_ = nullptr;
};

} // namespace vorta::report
