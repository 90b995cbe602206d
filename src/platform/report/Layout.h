#pragma once

// Generating a report: the data pass turns rows into band instances (texts resolved, totals summed,
// heights measured), the paginator places them on pages. Both work in steps, so that a viewer can
// show the first page while the rest is still being made.

#include "ReportModel.h"

#include <QDateTime>
#include <QHash>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace vorta::report {

// Height in mm of a text set in a box of the given width (mm), wrapping at word boundaries.
using TextMeasurer = std::function<double(const FontSpec& font, double widthMm, const QString& text)>;
TextMeasurer defaultTextMeasurer();

struct ResolvedItem
{
    const Item* item = nullptr;
    QString text;
    double height = 0; // mm; grown for wrapped text
    float fontScale = 1; // below 1: the text is set this much smaller to fit its box
    float offset = 0;    // mm added to the item's top: a text continued from the page before starts at 0
    bool visible = true;
};

struct BandInstance
{
    const Band* band = nullptr;
    double height = 0; // mm
    std::vector<ResolvedItem> items;
};

struct PlacedBand
{
    std::shared_ptr<const BandInstance> instance;
    double top = 0; // mm below the top margin
};

struct PageModel
{
    PageSetup setup;
    QDateTime printedAt;
    std::vector<std::vector<PlacedBand>> pages;
    bool complete = false;
    int pageCount() const { return int(pages.size()); }
};

class Paginator
{
public:
    Paginator(Report& main, PageModel& model, TextMeasurer measurer);
    // Group headers and titles stay on the page of the band that follows them, group footers and the
    // summary on the page of the band before them: such a run of bands moves to a new page as a whole
    // when it does not fit where it starts but fits on an empty page.
    void place(std::shared_ptr<const BandInstance> band);
    // Bands between these are moved together to a new page when they do not fit where they start but
    // fit on an empty page.
    void beginKeepTogether();
    void endKeepTogether();
    void finish();

private:
    void newPage();
    void closePage();
    void put(std::shared_ptr<const BandInstance> band);
    void accept(std::shared_ptr<const BandInstance> band);
    void flushChain();
    // Puts the bands on the current page, or all of them on a new one when they do not fit below what
    // the page holds but would fit on an empty page.
    void putTogether(std::vector<std::shared_ptr<const BandInstance>>::iterator begin,
                     std::vector<std::shared_ptr<const BandInstance>>::iterator end);
    double room() const; // the body's height on an empty page
    bool chainOpen() const;
    double bottom() const;

    Report& main_;
    PageModel& model_;
    TextMeasurer measure_;
    double y_ = 0;
    bool pageOpen_ = false;
    bool pageHasBody_ = false;
    int keepDepth_ = 0;
    std::vector<std::shared_ptr<const BandInstance>> kept_;
    // Bands accepted but not yet put on a page, waiting for the band they stay with.
    std::vector<std::shared_ptr<const BandInstance>> chain_;
    size_t keptBegin_ = 0, keptEnd_ = 0; // a group kept together within chain_
};

// Resolves a band's items for printing: events, values, totals, measuring.
std::shared_ptr<BandInstance> resolveBand(Band& band, const std::function<QVariant(const Item&)>& valueOf,
                                          const TextMeasurer& measure);

class DataPass
{
public:
    DataPass(Report& report, Paginator& paginator, TextMeasurer measurer);
    ~DataPass();
    DataPass(const DataPass&) = delete;
    DataPass& operator=(const DataPass&) = delete;
    // Processes up to `rows` rows (and the summary and sub-report after the last one); true when done.
    bool step(int rows);

    double sum(const QString& field, int group) const;

private:
    void startRows();
    void printBand(Band& band);
    void openGroups(size_t from);
    void closeGroups(size_t from);
    QVariant valueOf(const Item& item, int column) const;
    // A field of the current row: by its column when the pipeline has one, else by name.
    QVariant fieldValue(const QString& field, int column) const;
    const std::vector<int>& columnsOf(const Band& band);

    Report& report_;
    Paginator& paginator_;
    TextMeasurer measure_;
    bool started_ = false;
    bool rowsDone_ = false;
    bool done_ = false;
    bool any_ = false;
    bool usePrevious_ = false; // footers and the summary show the last row of their scope
    std::vector<QVariant> breakValues_;
    // Sums by the index of their field in sumFields_: per group (outer first), and over the whole report.
    std::vector<std::vector<double>> groupSums_;
    std::vector<double> grandSums_;
    QStringList sumFields_;
    std::vector<int> sumColumns_;
    std::vector<int> breakColumns_;
    // Per band, the column of each item's field (-1: by name, or no field).
    std::vector<std::pair<const Band*, std::vector<int>>> bandColumns_;
    QStringList rememberFields_;
    QHash<QString, QVariant> previous_;
    std::unique_ptr<DataPass> child_;
};

// Runs a whole generation in steps.
class Generator
{
public:
    explicit Generator(Report& report, TextMeasurer measurer = defaultTextMeasurer());
    bool step(int rows = 500); // true when the model is complete
    void runToEnd();
    const PageModel& model() const { return *model_; }
    // Frees a finished page's bands (it stays counted); for output that streams its pages.
    void releasePage(int index);
    // Generates the rest, handing every page from..to (from 1) to `out` as soon as it is finished and
    // then letting it go, so that at most the page being filled and the one handed out are held; stops
    // once page `to` is out. Returns how many pages were handed out.
    int streamPages(int from, int to, const std::function<void(const PageModel& model, int index)>& out);
    std::shared_ptr<const PageModel> sharedModel() const { return model_; }

private:
    Report& report_;
    std::shared_ptr<PageModel> model_;
    Paginator paginator_;
    DataPass pass_;
};

} // namespace vorta::report
