/*
 * Turns a report's bands and the rows of its pipeline into a model of placed bands, page by page.
 * Generator drives the work: each step() gives DataPass a budget of rows, and DataPass follows
 * group breaks, keeps the sums and resolves each band into texts and heights. The resolved bands
 * go to Paginator, which holds them in kept_ and chain_ until it is known what has to stay
 * together, then places them. A sub-report runs through a DataPass of its own on the same
 * Paginator. The last page is closed only by finish(), which first places the bands still waiting.
 */
#include "Layout.h"

#include "NumberFormat.h"
#include "PagePainter.h"
#include "Pipeline.h"
#include "platform/data/Variant.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace vorta::report {
namespace {

// Null gives no text and a string is returned unchanged, even when the item has a format. For
// numbers the zero test comes before the format, so an item with emptyWhenZero stays blank
// whatever its format would print for 0.
QString textOf(const Item& item, const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return {};
    const int type = value.typeId();
    if (type == QMetaType::QString)
        return value.toString();
    const bool numeric = type == QMetaType::Double || type == QMetaType::Int || type == QMetaType::LongLong
                         || type == QMetaType::Float || type == QMetaType::UInt || type == QMetaType::ULongLong;
    if (numeric) {
        const double v = value.toDouble();
        if (item.emptyWhenZero && v == 0)
            return {};
        if (!item.format.isEmpty())
            return formatNumber(v, item.format);
    }
    return Variant::fromQVariant(value).toText();
}

// The amounts summed come from decimal columns (at most nine decimals), so a sum nearer to zero than half
// of their last place is the binary residue of amounts that cancel out: it is zero, as the database's
// decimal sum would be.
double settled(double sum)
{
    // In binary, 0.1 + 0.2 - 0.3 leaves about 5.6e-17, which becomes 0 here; a true remainder of
    // 0.000000001 is kept.
    return std::abs(sum) < 5e-10 ? 0.0 : sum;
}

} // namespace

TextMeasurer defaultTextMeasurer()
{
    return [](const FontSpec& font, double widthMm, const QString& text) {
        const auto lines = wrapLines(font, widthMm, wrappableText(text));
        // The last line's top already counts the lines above it, so its lower edge is the height
        // of the whole text.
        return lines.empty() ? 0.0 : lines.back().top + lines.back().height;
    };
}

// Freezes a band for placing: texts, visibility and heights are copied, while the instance keeps
// pointers to the band and its items. Those must stay at their addresses as long as the instance
// is in use, since splitBand() and the chaining rules read through them.
std::shared_ptr<BandInstance> resolveBand(Band& band, const std::function<QVariant(const Item&)>& valueOf,
                                          const TextMeasurer& measure)
{
    // The event runs before anything is read from the band, so changes it makes to the height or
    // the items count for this instance. The item's own event below works the same way.
    if (band.beforePrint)
        band.beforePrint(band);
    auto instance = std::make_shared<BandInstance>();
    instance->band = &band;
    instance->height = band.height;
    instance->items.reserve(band.items.size());
    for (Item& item : band.items) {
        if (item.onPrint)
            item.onPrint(item);
        ResolvedItem r;
        r.item = &item;
        r.visible = item.visible;
        r.height = item.height;
        switch (item.kind) {
        case Item::Kind::Label:
            r.text = item.text;
            break;
        case Item::Kind::DataText:
        case Item::Kind::DataCalc:
            r.text = textOf(item, valueOf(item));
            break;
        default:
            break;
        }
        // An overlong single line is either cut or scaled, and cutting wins when both are set. A
        // text 40 mm wide in an item of 30 mm gets a scale of 0.75.
        if ((item.shrinkToFit || item.elide) && !item.wordWrap && r.visible && !r.text.isEmpty()) {
            const double width = textWidthMm(item.font, r.text);
            if (width > item.width) {
                if (item.elide)
                    r.text = elidedText(item.font, r.text, item.width);
                else
                    r.fontScale = float(item.width / width);
            }
        }
        if (item.wordWrap && r.visible && !r.text.isEmpty()) {
            // The wrappable form is stored, so that splitBand() later breaks the same text into
            // lines as was measured here.
            r.text = wrappableText(r.text);
            // The item's set height is a minimum, and the band follows only if it may grow. An
            // item at 2 mm whose text needs 12 mm takes a band of 8 mm to 14 mm.
            r.height = std::max(item.height, measure(item.font, item.width, r.text));
            if (band.canGrow)
                instance->height = std::max(instance->height, item.top + r.height);
        }
        instance->items.push_back(std::move(r));
    }
    return instance;
}

// ---- Paginator

Paginator::Paginator(Report& main, PageModel& model, TextMeasurer measurer)
    : main_(main)
    , model_(model)
    , measure_(std::move(measurer))
{}

// The lower limit for bands, measured from the top margin, and also the place of the page footer.
// On a sheet of 297 mm with margins of 10 mm and a footer of 12 mm it is 265.
double Paginator::bottom() const
{
    const PageSetup& p = main_.page;
    return p.paper.height() - p.marginTop - p.marginBottom - main_.pageFooter.height;
}

void Paginator::newPage()
{
    model_.pages.emplace_back();
    pageOpen_ = true;
    pageHasBody_ = false;
    y_ = 0;
    if (main_.pageHeader.height > 0 || !main_.pageHeader.items.empty()) {
        // Page headers and footers get no row values, so their data items resolve to empty text;
        // labels and the bands' events still work.
        auto header = resolveBand(main_.pageHeader, [](const Item&) { return QVariant(); }, measure_);
        model_.pages.back().push_back({header, 0});
        y_ = header->height;
    }
}

void Paginator::closePage()
{
    if (!pageOpen_)
        return;
    if (main_.pageFooter.height > 0 || !main_.pageFooter.items.empty()) {
        auto footer = resolveBand(main_.pageFooter, [](const Item&) { return QVariant(); }, measure_);
        model_.pages.back().push_back({footer, bottom()});
    }
    pageOpen_ = false;
}

namespace {

using BandPieces = std::pair<std::shared_ptr<BandInstance>, std::shared_ptr<BandInstance>>;

// A band cut at 'available' mm from its top: the first piece holds every item, its multi-line texts cut
// after their last whole line that fits; the second holds the rest of those texts, starting at its top.
// Empty pieces when the band cannot be cut there (an item that does not stretch would be cut, or no
// line of a text that does fits).
BandPieces splitBand(const BandInstance& band, double available)
{
    constexpr double Slack = 1e-9;
    auto first = std::make_shared<BandInstance>(band);
    auto rest = std::make_shared<BandInstance>();
    rest->band = band.band;
    first->height = available;
    // Example with 20 mm available: an item at 5 mm holds four lines of 6 mm. The lines end at 11,
    // 17, 23 and 29 mm, so two are kept, and the tail is 12 mm high and starts at the top of the
    // second piece.
    for (ResolvedItem& r : first->items) {
        const Item& item = *r.item;
        // A tail from an earlier cut has an offset of minus its item's top, so it counts from 0
        // and can be cut again on the next page.
        const double top = item.top + r.offset;
        if (!r.visible)
            continue;
        if (!item.wordWrap || r.text.isEmpty()) {
            // An item that cannot be wrapped must fit whole, or the cut is refused; drawn lines
            // are exempt and do not prevent it.
            if (item.kind != Item::Kind::Line && top + std::max(r.height, item.height) > available + Slack)
                return {};
            continue;
        }
        if (top + r.height <= available + Slack)
            continue;
        const auto lines = wrapLines(item.font, item.width, r.text);
        size_t kept = 0;
        while (kept < lines.size() && top + lines[kept].top + lines[kept].height <= available + Slack)
            ++kept;
        // Refusing a cut that keeps no line also guarantees progress: each accepted cut uses up at
        // least one line, so put() cannot loop forever on the remainder.
        if (kept == 0)
            return {};
        r.height = available - top;
        // All the text fits and only the item's minimum height passes the cut, so nothing has to
        // continue on the next page.
        if (kept == lines.size())
            continue;
        ResolvedItem tail = r;
        tail.text = r.text.mid(lines[kept].start);
        tail.offset = float(-item.top);
        tail.height = lines.back().top + lines.back().height - lines[kept].top;
        r.text.truncate(lines[kept].start);
        rest->height = std::max(rest->height, tail.height);
        rest->items.push_back(std::move(tail));
    }
    if (rest->items.empty())
        return {};
    return {first, rest};
}

} // namespace

// Places one band, opening pages as needed. A band that does not fit moves to a new page; one
// taller than any page is first cut at the space left here, and if that is refused it is tried
// again from the top of a fresh page. The 1e-9 absorbs rounding in the summed heights, so a band
// that fits exactly is not pushed on.
void Paginator::put(std::shared_ptr<const BandInstance> band)
{
    if (!pageOpen_)
        newPage();
    while (y_ + band->height > bottom() + 1e-9) {
        // A band taller than a whole page goes on over the pages that follow: its multi-line texts are
        // cut between lines.
        if (band->height > room() + 1e-9) {
            if (auto [first, rest] = splitBand(*band, bottom() - y_); first) {
                model_.pages.back().push_back({first, y_});
                pageHasBody_ = true;
                closePage();
                newPage();
                band = rest;
                continue;
            }
        }
        if (!pageHasBody_)
            break; // nothing better on an empty page: it runs over its end
        closePage();
        newPage();
    }
    model_.pages.back().push_back({band, y_});
    y_ += band->height;
    pageHasBody_ = true;
}

namespace {

// Titles and group headers must not stand alone at the foot of a page, so they wait for the band
// that comes after them.
bool keepsWithNext(const BandInstance& b)
{
    return b.band->kind == Band::Kind::GroupHeader || b.band->kind == Band::Kind::Title;
}

// Group footers and summaries join the run already waiting, so that they do not open a page
// without the band they belong to.
bool keepsWithPrevious(const BandInstance& b)
{
    return b.band->kind == Band::Kind::GroupFooter || b.band->kind == Band::Kind::Summary;
}

template<typename It>
double heightOf(It begin, It end)
{
    double total = 0;
    for (It b = begin; b != end; ++b)
        total += (*b)->height;
    return total;
}

double heightOf(const std::vector<std::shared_ptr<const BandInstance>>& bands)
{
    return heightOf(bands.begin(), bands.end());
}

} // namespace

// The height a fresh page offers to the body: with a bottom() of 265 and a header of 15 mm, 250. A
// run higher than this cannot be kept on one page.
double Paginator::room() const
{
    return bottom() - main_.pageHeader.height;
}

void Paginator::putTogether(std::vector<std::shared_ptr<const BandInstance>>::iterator begin,
                            std::vector<std::shared_ptr<const BandInstance>>::iterator end)
{
    const double height = heightOf(begin, end);
    // A new page is started only if it helps: this page already holds body bands, the run does not
    // fit in what is left, and it would fit on an empty page. Otherwise the bands flow one by one
    // through put().
    if (pageOpen_ && pageHasBody_ && y_ + height > bottom() + 1e-9 && height <= room() + 1e-9) {
        closePage();
        newPage();
    }
    // The bands are moved out, leaving null pointers in the caller's vector; flushChain() clears
    // it straight afterwards.
    for (auto b = begin; b != end; ++b)
        put(std::move(*b));
}

bool Paginator::chainOpen() const
{
    return !chain_.empty() && keepsWithNext(*chain_.back());
}

// Places the waiting run and empties it. The range from keptBegin_ to keptEnd_ marks a
// keep-together group inside the run; both are reset with the chain because they are indexes into
// it.
void Paginator::flushChain()
{
    if (keptBegin_ == keptEnd_ || heightOf(chain_) <= room() + 1e-9) {
        putTogether(chain_.begin(), chain_.end());
    } else {
        // A kept group that fits on a page but not with the bands chained to it stays together alone.
        const auto kept = chain_.begin() + std::ptrdiff_t(keptBegin_), after = chain_.begin() + std::ptrdiff_t(keptEnd_);
        putTogether(chain_.begin(), kept);
        putTogether(kept, after);
        putTogether(after, chain_.end());
    }
    chain_.clear();
    keptBegin_ = keptEnd_ = 0;
}

// For header, detail 1, detail 2, footer, the header waits and detail 1 joins it. Detail 2 finds
// the run closed, so header and detail 1 are placed together; the footer then joins detail 2, and
// the two wait for the next band.
void Paginator::accept(std::shared_ptr<const BandInstance> band)
{
    // A footer joins the run before it; any other band closes a run that waits for nothing more.
    if (!keepsWithPrevious(*band) && !chain_.empty() && !chainOpen())
        flushChain();
    chain_.push_back(std::move(band));
}

void Paginator::place(std::shared_ptr<const BandInstance> band)
{
    if (keepDepth_ > 0)
        kept_.push_back(std::move(band));
    else
        accept(std::move(band));
}

void Paginator::beginKeepTogether()
{
    ++keepDepth_;
}

void Paginator::endKeepTogether()
{
    // Nested groups only lower the depth; the outermost end decides for all the bands collected.
    // An end without a beginning is ignored.
    if (keepDepth_ == 0 || --keepDepth_ > 0)
        return;
    if (heightOf(kept_) <= room() + 1e-9 && !kept_.empty()) {
        // The group waits as one run, with a heading still waiting before it (a title) and the footers
        // that follow it.
        if (!chain_.empty() && !chainOpen())
            flushChain();
        // Recorded after the possible flush, so the indexes count from the chain as it now stands,
        // behind a title that is still waiting.
        keptBegin_ = chain_.size();
        for (auto& b : kept_)
            chain_.push_back(std::move(b));
        keptEnd_ = chain_.size();
    } else {
        // Longer than a page: it flows.
        for (auto& b : kept_)
            accept(std::move(b));
    }
    kept_.clear();
}

// Must come after the last band. Groups left open are ended so that their bands are not lost, and
// a report without any band still gets one page with its header and footer.
void Paginator::finish()
{
    while (keepDepth_ > 0)
        endKeepTogether();
    flushChain();
    if (model_.pages.empty())
        newPage();
    closePage();
    model_.complete = true;
}

// ---- Data pass

DataPass::DataPass(Report& report, Paginator& paginator, TextMeasurer measurer)
    : report_(report)
    , paginator_(paginator)
    , measure_(std::move(measurer))
{}

DataPass::~DataPass()
{
    // Cleared only if this pass is still the registered one, so a later pass over the same report
    // keeps its place.
    if (report_.running_ == this)
        report_.running_ = nullptr;
}

// A negative group asks for the grand total. A field that is not being summed, or a group number
// past the last, gives 0.
double DataPass::sum(const QString& field, int group) const
{
    const qsizetype at = sumFields_.indexOf(field);
    if (at < 0)
        return 0.0;
    if (group >= 0)
        return size_t(group) < groupSums_.size() ? groupSums_[size_t(group)][size_t(at)] : 0.0;
    return grandSums_[size_t(at)];
}

double Report::runningSum(const QString& field, int group) const
{
    return running_ ? running_->sum(field, group) : 0.0;
}

QVariant DataPass::fieldValue(const QString& field, int column) const
{
    Pipeline* pipe = report_.pipeline;
    if (!pipe || pipe->atEnd())
        return {};
    // A known column is read by position, which spares a search by name for each row; -1 falls
    // back to the name.
    return column >= 0 ? pipe->valueAt(column) : pipe->value(field);
}

QVariant DataPass::valueOf(const Item& item, int column) const
{
    // An item whose resetGroup names no existing group shows the grand total.
    if (item.kind == Item::Kind::DataCalc)
        return sum(item.field, item.resetGroup >= 0 && size_t(item.resetGroup) < groupSums_.size() ? item.resetGroup : -1);
    // Footers are printed when the pipeline already stands on the next group's row or past the
    // end, so their texts come from the last row remembered.
    if (usePrevious_)
        return previous_.value(item.field);
    return fieldValue(item.field, column);
}

const std::vector<int>& DataPass::columnsOf(const Band& band)
{
    // The cached columns hold only while the number of items is unchanged; a band that gained or
    // lost items is looked up again and its entry replaced.
    for (const auto& [b, columns] : bandColumns_)
        if (b == &band && columns.size() == band.items.size())
            return columns;
    std::vector<int> columns;
    columns.reserve(band.items.size());
    for (const Item& item : band.items)
        columns.push_back(report_.pipeline && item.kind == Item::Kind::DataText ? report_.pipeline->columnOf(item.field) : -1);
    for (auto& [b, known] : bandColumns_)
        if (b == &band) {
            known = std::move(columns);
            return known;
        }
    return bandColumns_.emplace_back(&band, std::move(columns)).second;
}

void DataPass::printBand(Band& band)
{
    if (band.height <= 0 && band.items.empty())
        return;
    const std::vector<int>& columns = columnsOf(band);
    paginator_.place(resolveBand(
        band,
        [this, &columns, &band](const Item& item) {
            // By position unless the band's event changed its items.
            const bool same = columns.size() == band.items.size();
            return valueOf(item, same ? columns[size_t(&item - band.items.data())] : -1);
        },
        measure_));
}

// Opens the groups from this level inwards on the current row. The sums are cleared here and not
// on closing, because the footers still print them, and the keep-together begins before the header
// so that the header belongs to it.
void DataPass::openGroups(size_t from)
{
    for (size_t g = from; g < report_.groups.size(); ++g) {
        Group& group = report_.groups[g];
        std::fill(groupSums_[g].begin(), groupSums_[g].end(), 0.0);
        breakValues_[g] = fieldValue(group.breakField, breakColumns_[g]);
        if (group.keepTogether)
            paginator_.beginKeepTogether();
        printBand(group.header);
    }
}

void DataPass::closeGroups(size_t from)
{
    usePrevious_ = true;
    // Runs from the innermost group outwards; testing before the decrement lets the unsigned index
    // stop after 0. Each footer is printed before its keep-together ends, so it stays with its
    // group.
    for (size_t g = report_.groups.size(); g-- > from;) {
        printBand(report_.groups[g].footer);
        if (report_.groups[g].keepTogether)
            paginator_.endKeepTogether();
    }
    usePrevious_ = false;
}

void DataPass::startRows()
{
    started_ = true;
    report_.running_ = this;
    // The event runs before the fields and columns are collected, so groups and items it changes
    // are taken into account.
    if (report_.beforePrint)
        report_.beforePrint();
    breakValues_.assign(report_.groups.size(), QVariant());
    sumFields_.clear();
    rememberFields_.clear();
    auto collect = [&](const Band& band, bool footer) {
        for (const Item& item : band.items) {
            if (item.kind == Item::Kind::DataCalc && !sumFields_.contains(item.field))
                sumFields_ << item.field;
            if (footer && item.kind == Item::Kind::DataText && !rememberFields_.contains(item.field))
                rememberFields_ << item.field;
        }
    };
    for (const Group& g : report_.groups) {
        collect(g.header, false);
        collect(g.footer, true);
    }
    collect(report_.summary, true);
    Pipeline* pipe = report_.pipeline;
    sumColumns_.clear();
    for (const QString& field : std::as_const(sumFields_))
        sumColumns_.push_back(pipe ? pipe->columnOf(field) : -1);
    breakColumns_.clear();
    for (const Group& g : report_.groups)
        breakColumns_.push_back(pipe ? pipe->columnOf(g.breakField) : -1);
    bandColumns_.clear();
    groupSums_.assign(report_.groups.size(), std::vector<double>(size_t(sumFields_.size()), 0.0));
    grandSums_.assign(size_t(sumFields_.size()), 0.0);
    if (report_.pipeline)
        report_.pipeline->rewind();
    printBand(report_.title);
}

// Handles at most the given number of rows and returns true once the rows, the summary and the
// sub-report are all through. All state lives in members, so the next call carries on where this
// one stopped.
bool DataPass::step(int rows)
{
    if (done_)
        return true;
    if (!started_)
        startRows();
    Pipeline* pipe = report_.pipeline;
    int count = 0;
    while (!rowsDone_ && pipe && !pipe->atEnd() && count < rows) {
        if (!any_) {
            openGroups(0);
        } else {
            // The outermost changed level decides, and everything inside it breaks too. With
            // region as group 0 and customer as group 1, a new region closes customer, then
            // region, and opens region, then customer, even if the customer value is the same.
            for (size_t g = 0; g < report_.groups.size(); ++g) {
                if (fieldValue(report_.groups[g].breakField, breakColumns_[g]) != breakValues_[g]) {
                    closeGroups(g);
                    openGroups(g);
                    break;
                }
            }
        }
        // The row is added after the group change and before the detail band: it counts for the
        // new group, and a running total in the detail includes it.
        for (qsizetype f = 0; f < sumFields_.size(); ++f) {
            const double v = fieldValue(sumFields_[f], sumColumns_[size_t(f)]).toDouble();
            grandSums_[size_t(f)] = settled(grandSums_[size_t(f)] + v);
            for (auto& sums : groupSums_)
                sums[size_t(f)] = settled(sums[size_t(f)] + v);
        }
        // Remembered only after the old groups were closed, since their footers needed the values
        // of the row before.
        for (const QString& field : rememberFields_)
            previous_.insert(field, pipe->value(field));
        printBand(report_.detail);
        any_ = true;
        pipe->advance();
        ++count;
    }
    if (!rowsDone_ && (!pipe || pipe->atEnd())) {
        rowsDone_ = true;
        // Without any row no group was opened, so none is closed; the summary is printed all the
        // same.
        if (any_)
            closeGroups(0);
        usePrevious_ = true;
        if (report_.subReport) {
            // The summary's own items stand above the sub-report, which continues below them.
            const double height = report_.summary.height;
            // The height is lowered only while the band is resolved, which copies it into the
            // instance, and is then put back. The sub-report's first band follows directly below.
            report_.summary.height = report_.subReportTop;
            printBand(report_.summary);
            report_.summary.height = height;
            child_ = std::make_unique<DataPass>(*report_.subReport, paginator_, measure_);
        } else {
            printBand(report_.summary);
        }
        usePrevious_ = false;
    }
    if (rowsDone_ && child_) {
        // The sub-report starts in the same call that ended the main rows and gets a row budget of
        // its own.
        if (!child_->step(rows))
            return false;
        child_.reset();
    }
    done_ = rowsDone_;
    return done_;
}

// ---- Generator

Generator::Generator(Report& report, TextMeasurer measurer)
    : report_(report)
    , model_(std::make_shared<PageModel>())
    , paginator_(report, *model_, measurer)
    , pass_(report, paginator_, measurer)
{
    model_->setup = report.page;
    const QDateTime now = QDateTime::currentDateTime();
    // The time is rebuilt from hours, minutes and seconds to drop the milliseconds.
    model_->printedAt = QDateTime(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()));
}

bool Generator::step(int rows)
{
    if (model_->complete)
        return true;
    if (pass_.step(rows))
        paginator_.finish();
    return model_->complete;
}

// Frees the bands of a finished page but keeps its empty entry, so page numbers and the page count
// stay right. Until the model is complete the last page is refused, because bands are still being
// added to it. The swap gives the memory back, which clear() would not.
void Generator::releasePage(int index)
{
    if (index >= 0 && index < model_->pageCount() - (model_->complete ? 0 : 1))
        std::vector<PlacedBand>().swap(model_->pages[size_t(index)]);
}

// Returns how many pages were handed out, 0 if the report ends before page from. For pages 2 to 3
// of a longer report, page 1 is made and released unseen, 2 and 3 are handed out, and the loop
// ends with the remaining rows unread.
int Generator::streamPages(int from, int to, const std::function<void(const PageModel& model, int index)>& out)
{
    int handedOut = 0;
    // A row at a time, so that a page is handed out as soon as the next one starts; every page but the
    // one being filled is finished.
    for (int finished = 0; finished < to;) {
        const bool done = step(1);
        // Before the first page exists this is -1, and the loop below does nothing.
        const int ready = done ? model_->pageCount() : model_->pageCount() - 1;
        for (; finished < ready && finished < to; ++finished) {
            if (finished + 1 >= from) {
                out(*model_, finished);
                ++handedOut;
            }
            releasePage(finished);
        }
        if (done)
            break;
    }
    return handedOut;
}

void Generator::runToEnd()
{
    while (!step(5000)) {
    }
}

} // namespace vorta::report
