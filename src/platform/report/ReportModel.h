#pragma once

// A banded report built in code: page setup in millimetres, bands of items over a data pipeline,
// groups with headers, footers and totals, a summary that may carry a sub-report inline.

#include <QColor>
#include <QImage>
#include <QSizeF>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

namespace vorta::report {

class Pipeline;
class DataPass;

struct FontSpec
{
    QString family = QStringLiteral("Arial");
    double pointSize = 8;
    bool bold = false;
    bool italic = false;
};

enum class Align { Left, Right, Center };

struct Item
{
    enum class Kind { Label, DataText, DataCalc, Line, Rect, Image, PageNumber, PrintDateTime };

    Kind kind = Kind::Label;
    QString name;
    double left = 0, top = 0, width = 0, height = 0; // mm, from the band's top-left corner
    FontSpec font;
    Align align = Align::Left;
    QString text;              // a label's caption
    QString field;             // data text and data calc
    QString format;            // number format, e.g. "#,0.00;-#,0.00"; empty: as stored
    bool emptyWhenZero = false;
    bool shrinkToFit = false;  // one-line text: wider than its box, it prints smaller instead of being cut
    bool elide = false;        // one-line text: wider than its box, it ends with "…" instead of being cut
    bool wordWrap = false;     // multi-line text that makes the band grow
    int resetGroup = -1;       // data calc: the group whose start restarts the sum; -1 the whole report
    double penWidthPt = 0.75;  // lines
    QColor fill;               // rects (an invalid colour: no fill)
    bool outline = false;      // rects
    std::shared_ptr<const QImage> image; // images, shared by every page that shows them
    bool stretch = true;       // images: fill the box (aspect not kept); else centred
    bool visible = true;
    // The item's print rule: runs each time the item prints and may change its text or hide it.
    std::function<void(Item& self)> onPrint;
};

struct Band
{
    enum class Kind { Title, PageHeader, GroupHeader, Detail, GroupFooter, Summary, PageFooter };
    Band() = default;
    explicit Band(Kind k)
        : kind(k)
    {}
    Kind kind = Kind::Detail;
    QString name;
    double height = 0; // mm
    bool canGrow = false;
    std::vector<Item> items;
    std::function<void(Band& self)> beforePrint;

    Item& add(Item item)
    {
        items.push_back(std::move(item));
        return items.back();
    }
};

struct Group
{
    QString breakField;
    Band header{Band::Kind::GroupHeader};
    Band footer{Band::Kind::GroupFooter};
    bool keepTogether = false;
};

struct PageSetup
{
    QSizeF paper{210, 297}; // mm, portrait
    double marginTop = 6.35, marginBottom = 6.35, marginLeft = 6.35, marginRight = 6.35;
    QString documentName = QStringLiteral("Report");
};

enum class DeviceType { Screen, Printer, PdfFile };

class Report
{
public:
    PageSetup page;
    Pipeline* pipeline = nullptr;
    Band title{Band::Kind::Title};
    Band pageHeader{Band::Kind::PageHeader};
    Band detail{Band::Kind::Detail};
    Band summary{Band::Kind::Summary};
    Band pageFooter{Band::Kind::PageFooter};
    std::vector<Group> groups; // outer first

    // A report printed inside the summary band, from this top (mm), on the same pages.
    std::shared_ptr<Report> subReport;
    double subReportTop = 0;

    std::function<void()> beforePrint;

    DeviceType deviceType = DeviceType::Screen;
    QString pdfFileName;                 // the PdfFile device
    bool allowPrintToFile = false;
    QString defaultPrintFileName;        // offered by the print dialog's print-to-file
    bool showThumbnails = false;         // the preview's page thumbnails

    double contentWidth() const { return page.paper.width() - page.marginLeft - page.marginRight; }

    // While the report generates, the sum of `field` as a data calc restarting with `group` (-1: over
    // the whole report) prints it at this moment; for print rules. 0 outside a generation.
    double runningSum(const QString& field, int group = -1) const;

private:
    friend class DataPass;
    const DataPass* running_ = nullptr;
};

} // namespace vorta::report
