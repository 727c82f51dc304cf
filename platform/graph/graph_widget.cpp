/*
 * Implements a plotting widget: plots are stored in batches of equal colour and style, axes are
 * autoscaled from data extents or set by hand, plots are rendered into a cached image layer, and
 * cursors and a zoom rectangle are painted over it. addPlot appends a plot's points to its batch
 * and returns a handle that indexes records; deletePlot turns the slot into a tombstone and
 * compacts the batch once tombstones dominate. Every paint and mouse event recomputes the Frame
 * through Impl::frame, whose range callbacks read the manual ranges or the lazily refreshed
 * extents. Changes to plots, axes or style mark the layer dirty; cursor and zoom changes repaint
 * the overlay only.
 */
#include "platform/graph/graph_widget.h"

#include "platform/graph/graph_paint.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPolygonF>
#include <QRectF>
#include <QVector>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <optional>

using graph_math::DataPoint;
using graph_math::PixelRect;
using graph_math::Range;
using graph_paint::clampPixel;
using graph_paint::rgbColor;

namespace {

// One stored data point, in data units.
struct Vertex {
    double x;
    double y;
};

// Plots with equal keys share one pen and brush; addPlot masks rgb to 24 bits and clamps each
// style to 0..2, so equal looks always meet in one batch.
struct BatchKey {
    uint32_t rgb;
    int plotStyle;
    int pointStyle;
    int lineStyle;
    bool operator==(const BatchKey&) const = default;
};

// All plots of one colour and style: their vertices back to back, and per plot
// (a slot) where its run starts, how long it is and which handle owns it
// (0: deleted, a tombstone until the batch is compacted).
struct Batch {
    // start, count and owner are parallel, indexed by slot.
    BatchKey key;
    std::vector<Vertex> vertices;
    std::vector<uint32_t> start;
    std::vector<uint32_t> count;
    std::vector<int> owner;
    // Live counts exclude tombstones; they drive compaction and the choice between envelope and
    // lines.
    std::size_t liveSlots = 0;
    std::size_t liveVertices = 0;
};

// Where a handle's points live; slot changes when the batch is compacted.
struct PlotRecord {
    int batch = -1; // -1: deleted
    uint32_t slot = 0;
};

constexpr double kCursorTolerance = 6.0;
// A batch is rewritten only after at least this many tombstones, so small batches never pay for
// compaction.
constexpr std::size_t kCompactMin = 4096;

} // namespace

struct GraphWidget::Impl {
    std::vector<Batch> batches;
    // Repeated adds with the same look skip the linear search.
    int lastBatch = -1;
    // Handle h lives at records[h - handleBase].
    std::vector<PlotRecord> records;
    // Handles below handleBase never resolve: with base 1 and three plots the handles are 1..3;
    // after deleteAllPlots the base is 4, so handle 2 finds nothing.
    int handleBase = 1;
    std::size_t livePlots = 0;

    // Data extents for autoscaling: grown on add, recomputed after deletions.
    mutable bool extentDirty = false;
    mutable std::optional<Range> xExtent;
    mutable std::optional<Range> yExtent;

    // Indexed by axis as rangeFor reads them: 0 for x, 1 for y.
    bool manual[2] = {false, false};
    Range manualRange[2] = {Range{0.0, 1.0}, Range{0.0, 1.0}};

    graph_paint::Style style;
    // Once a background is set explicitly, palette changes no longer replace it.
    bool backgroundSet = false;
    QColor cursorColor{0xC0, 0x00, 0xC0};

    std::vector<DataPoint> cursors;
    // Until set or dragged, a cursor follows the axis ranges: a graph set up
    // with cursors first and ranges second still shows them apart.
    std::vector<bool> cursorPlaced;
    // When set, a dragged cursor jumps to the nearest data point shown.
    bool snap = false;
    bool zoomEnabled = true;
    bool cursorsMovable = true;

    // Interaction.
    int dragging = -1; // cursor index (0-based) being dragged
    bool zooming = false;
    QPointF zoomStart;
    QPointF zoomEnd;

    // Painting.
    bool updatePending = false;
    // Only plot, axis and style changes re-render the layer; cursors and the zoom rectangle are
    // drawn over it each time.
    bool layerDirty = true;
    QImage layer;

    // Returns an index that stays valid because batches are only appended to, until deleteAllPlots
    // clears them all.
    int batchFor(const BatchKey& key)
    {
        if (lastBatch >= 0 && batches[static_cast<std::size_t>(lastBatch)].key == key)
            return lastBatch;
        for (std::size_t i = 0; i < batches.size(); ++i) {
            if (batches[i].key == key) {
                lastBatch = static_cast<int>(i);
                return lastBatch;
            }
        }
        batches.push_back(Batch{});
        batches.back().key = key;
        lastBatch = static_cast<int>(batches.size() - 1);
        return lastBatch;
    }

    // Null for handles below the base, beyond the records or deleted.
    PlotRecord* record(int handle)
    {
        if (handle < handleBase)
            return nullptr;
        const std::size_t i = static_cast<std::size_t>(handle - handleBase);
        if (i >= records.size() || records[i].batch < 0)
            return nullptr;
        return &records[i];
    }
    const PlotRecord* record(int handle) const
    {
        return const_cast<Impl*>(this)->record(handle);
    }

    // Copies the live slots in order into fresh arrays and points each owner's record at its new
    // slot. Slots A (3 points), dead (5), B (2) become A at slot 0 from vertex 0 and B at slot 1
    // from vertex 3, five vertices in all; the live counts stay as they were.
    void compact(int batchIndex)
    {
        Batch& b = batches[static_cast<std::size_t>(batchIndex)];
        std::vector<Vertex> vertices;
        std::vector<uint32_t> start, count;
        std::vector<int> owner;
        vertices.reserve(b.liveVertices);
        start.reserve(b.liveSlots);
        count.reserve(b.liveSlots);
        owner.reserve(b.liveSlots);
        for (std::size_t s = 0; s < b.owner.size(); ++s) {
            if (b.owner[s] == 0)
                continue;
            // A nonzero owner always names a live handle, since deletePlot zeroes the owner when
            // it deletes.
            PlotRecord* r = record(b.owner[s]);
            r->slot = static_cast<uint32_t>(owner.size());
            start.push_back(static_cast<uint32_t>(vertices.size()));
            count.push_back(b.count[s]);
            owner.push_back(b.owner[s]);
            vertices.insert(vertices.end(), b.vertices.begin() + b.start[s],
                            b.vertices.begin() + b.start[s] + b.count[s]);
        }
        b.vertices = std::move(vertices);
        b.start = std::move(start);
        b.count = std::move(count);
        b.owner = std::move(owner);
    }

    // A point with any non-finite coordinate is skipped on both axes; the first finite point seeds
    // each range.
    void growExtent(const Vertex* v, std::size_t n) const
    {
        for (std::size_t i = 0; i < n; ++i) {
            if (!std::isfinite(v[i].x) || !std::isfinite(v[i].y))
                continue;
            if (xExtent) {
                xExtent->min = std::min(xExtent->min, v[i].x);
                xExtent->max = std::max(xExtent->max, v[i].x);
            } else {
                xExtent = Range{v[i].x, v[i].x};
            }
            if (yExtent) {
                yExtent->min = std::min(yExtent->min, v[i].y);
                yExtent->max = std::max(yExtent->max, v[i].y);
            } else {
                yExtent = Range{v[i].y, v[i].y};
            }
        }
    }

    // A full rescan of all live vertices, run only after deletions marked the extents dirty.
    void refreshExtent() const
    {
        if (!extentDirty)
            return;
        xExtent.reset();
        yExtent.reset();
        for (const Batch& b : batches)
            for (std::size_t s = 0; s < b.owner.size(); ++s)
                if (b.owner[s] != 0)
                    growExtent(b.vertices.data() + b.start[s], b.count[s]);
        extentDirty = false;
    }

    // A manual range wins; otherwise the autoscaled range, 0..1 when there is no finite data.
    Range rangeFor(int axis, int maxTicks) const
    {
        if (manual[axis])
            return manualRange[axis];
        refreshExtent();
        return graph_math::autoscaleRange(axis == 0 ? xExtent : yExtent, maxTicks);
    }

    // Recomputed by each caller, as layout depends on the widget size and font and the autoscaled
    // ranges on how many ticks fit.
    graph_paint::Frame frame(QSizeF size, const QFont& font) const
    {
        return graph_paint::layoutFrame(
            size, font, style, [this](int n) { return rangeFor(0, n); },
            [this](int n) { return rangeFor(1, n); });
    }
};

GraphWidget::GraphWidget(QWidget* parent) : QWidget(parent), d_(std::make_unique<Impl>())
{
    // The layer image covers the whole widget, so Qt need not clear it before painting.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);
    // Follows the palette until setBackgroundColor is called.
    d_->style.background = palette().color(QPalette::Window);
}

GraphWidget::~GraphWidget() = default;

// plotsChanged marks the cached layer for re-rendering; without it only the overlay changes.
void GraphWidget::scheduleRepaint(bool plotsChanged)
{
    if (plotsChanged)
        d_->layerDirty = true;
    if (!d_->updatePending) {
        d_->updatePending = true;
        update();
    }
}

// ---- Plots ------------------------------------------------------------------

int GraphWidget::addPlot(const std::vector<double>& x, const std::vector<double>& y, uint32_t rgb,
                         int plotStyle, int pointStyle, int lineStyle)
{
    // Mismatched sizes give -1 and add nothing.
    if (x.size() != y.size())
        return -1;
    return addPlot(x.data(), y.data(), x.size(), rgb, plotStyle, pointStyle, lineStyle);
}

int GraphWidget::addPlot(const double* x, const double* y, std::size_t count, uint32_t rgb,
                         int plotStyle, int pointStyle, int lineStyle)
{
    // Empty, null or oversized input gives -1.
    if (count == 0 || x == nullptr || y == nullptr || count > UINT32_MAX / 2)
        return -1;
    Impl& d = *d_;
    // Computed in long long so the test itself cannot overflow int.
    if (d.handleBase + static_cast<long long>(d.records.size()) >= INT_MAX)
        return -1; // handles exhausted until deleteAllPlots
    const int bi = d.batchFor(BatchKey{rgb & 0xFFFFFFu, std::clamp(plotStyle, 0, 2),
                                       std::clamp(pointStyle, 0, 2), std::clamp(lineStyle, 0, 2)});
    Batch& b = d.batches[static_cast<std::size_t>(bi)];
    // Vertex offsets are stored as uint32_t, so the whole batch must stay within that range.
    if (b.vertices.size() + count > UINT32_MAX)
        return -1;
    // Handle is base plus record index, so record() finds it by subtraction.
    const int handle = d.handleBase + static_cast<int>(d.records.size());
    const std::size_t first = b.vertices.size();
    b.start.push_back(static_cast<uint32_t>(first));
    b.count.push_back(static_cast<uint32_t>(count));
    b.owner.push_back(handle);
    for (std::size_t i = 0; i < count; ++i)
        b.vertices.push_back(Vertex{x[i], y[i]});
    ++b.liveSlots;
    b.liveVertices += count;
    d.records.push_back(PlotRecord{bi, static_cast<uint32_t>(b.owner.size() - 1)});
    ++d.livePlots;
    // While dirty, the next refresh rescans everything anyway.
    if (!d.extentDirty)
        d.growExtent(b.vertices.data() + first, count);
    scheduleRepaint(true);
    return handle;
}

// Leaves the points in place as a tombstone; only compaction or deleteAllPlots frees them.
bool GraphWidget::deletePlot(int handle)
{
    Impl& d = *d_;
    PlotRecord* r = d.record(handle);
    if (!r)
        return false;
    Batch& b = d.batches[static_cast<std::size_t>(r->batch)];
    b.owner[r->slot] = 0;
    --b.liveSlots;
    b.liveVertices -= b.count[r->slot];
    const int bi = r->batch;
    r->batch = -1;
    --d.livePlots;
    // The deleted points may have been the extremes, so the extents must be rescanned.
    d.extentDirty = true;
    // Reclaim tombstones once they outweigh the live plots.
    const std::size_t dead = b.owner.size() - b.liveSlots;
    // E.g. 5000 dead and 4000 live slots compact; 5000 dead and 6000 live do not.
    if (dead >= kCompactMin && dead > b.liveSlots)
        d.compact(bi);
    // The last plot gone: everything is dropped and the handle base moves past all issued handles.
    if (d.livePlots == 0)
        deleteAllPlots();
    else
        scheduleRepaint(true);
    return true;
}

void GraphWidget::deleteAllPlots()
{
    Impl& d = *d_;
    const long long next = d.handleBase + static_cast<long long>(d.records.size());
    // The base moves to the next unused handle, so earlier handles fall below it; it restarts at 1
    // near INT_MAX.
    d.handleBase = next >= INT_MAX - 1 ? 1 : static_cast<int>(next); // old handles stay dead
    d.records.clear();
    d.records.shrink_to_fit();
    d.batches.clear();
    d.lastBatch = -1;
    d.livePlots = 0;
    d.xExtent.reset();
    d.yExtent.reset();
    d.extentDirty = false;
    scheduleRepaint(true);
}

std::size_t GraphWidget::plotCount() const
{
    return d_->livePlots;
}

bool GraphWidget::hasPlot(int handle) const
{
    return d_->record(handle) != nullptr;
}

std::vector<int> GraphWidget::plotHandles() const
{
    // Handles come out in ascending order, the order of adding.
    std::vector<int> handles;
    for (std::size_t i = 0; i < d_->records.size(); ++i)
        if (d_->records[i].batch >= 0)
            handles.push_back(d_->handleBase + static_cast<int>(i));
    return handles;
}

// Any out-parameter may be null; the vectors are resized to the point count and rgb is the batch's
// 24-bit colour.
bool GraphWidget::plotData(int handle, std::vector<double>* x, std::vector<double>* y,
                           uint32_t* rgb) const
{
    const PlotRecord* r = d_->record(handle);
    if (!r)
        return false;
    const Batch& b = d_->batches[static_cast<std::size_t>(r->batch)];
    const Vertex* v = b.vertices.data() + b.start[r->slot];
    const std::size_t n = b.count[r->slot];
    if (x) {
        x->resize(n);
        for (std::size_t i = 0; i < n; ++i)
            (*x)[i] = v[i].x;
    }
    if (y) {
        y->resize(n);
        for (std::size_t i = 0; i < n; ++i)
            (*y)[i] = v[i].y;
    }
    if (rgb)
        *rgb = b.key.rgb;
    return true;
}

// ---- Axes and look ----------------------------------------------------------

void GraphWidget::setAxisScaling(int axis, bool manual, double min, double max)
{
    if (axis != X_AXIS && axis != LEFT_Y_AXIS)
        return;
    d_->manual[axis] = manual;
    if (manual)
        d_->manualRange[axis] = graph_math::sanitizeRange(min, max, d_->manualRange[axis]);
    // Cursors not yet placed follow the new range.
    placeUnsetCursors();
    scheduleRepaint(true);
}

void GraphWidget::placeUnsetCursors()
{
    const Range xr = axisRange(X_AXIS);
    const Range yr = axisRange(LEFT_Y_AXIS);
    for (std::size_t i = 0; i < d_->cursors.size(); ++i) {
        if (d_->cursorPlaced[i])
            continue;
        // Spreads unplaced cursors over the x span at thirds, mid-height: x 0..30 and y 0..10 put
        // cursor 0 at (10, 5) and cursor 1 at (20, 5).
        const double f = (static_cast<double>(i) + 1.0) / 3.0;
        d_->cursors[i] = DataPoint{xr.min + f * xr.span(), yr.min + 0.5 * yr.span()};
    }
}

bool GraphWidget::axisManual(int axis) const
{
    return (axis == X_AXIS || axis == LEFT_Y_AXIS) && d_->manual[axis];
}

Range GraphWidget::axisRange(int axis) const
{
    // A full layout at the current size, since an autoscaled range depends on the tick count that
    // fits.
    const graph_paint::Frame f = d_->frame(QSizeF(size()), font());
    return axis == X_AXIS ? f.x : f.y;
}

void GraphWidget::setAxisLabel(int axis, const QString& text)
{
    if (axis == X_AXIS)
        d_->style.xLabel = text;
    else if (axis == LEFT_Y_AXIS)
        d_->style.yLabel = text;
    scheduleRepaint(true);
}

QString GraphWidget::axisLabel(int axis) const
{
    return axis == X_AXIS ? d_->style.xLabel : axis == LEFT_Y_AXIS ? d_->style.yLabel : QString();
}

void GraphWidget::setBackgroundColor(uint32_t rgb)
{
    d_->style.background = rgbColor(rgb);
    d_->backgroundSet = true;
    scheduleRepaint(true);
}

void GraphWidget::setPlotAreaColor(uint32_t rgb)
{
    d_->style.plotArea = rgbColor(rgb);
    scheduleRepaint(true);
}

void GraphWidget::setGridColor(uint32_t rgb)
{
    d_->style.grid = rgbColor(rgb);
    scheduleRepaint(true);
}

void GraphWidget::setGridVisible(bool visible)
{
    d_->style.gridVisible = visible;
    scheduleRepaint(true);
}

void GraphWidget::setTextColor(uint32_t rgb)
{
    d_->style.text = rgbColor(rgb);
    scheduleRepaint(true);
}

void GraphWidget::setCursorColor(uint32_t rgb)
{
    d_->cursorColor = rgbColor(rgb);
    // The cursor colour is overlay only, so the layer is kept.
    scheduleRepaint(false);
}

uint32_t GraphWidget::backgroundColor() const
{
    return graph_paint::colorRgb(d_->style.background);
}

uint32_t GraphWidget::plotAreaColor() const
{
    return graph_paint::colorRgb(d_->style.plotArea);
}

// ---- Cursors ----------------------------------------------------------------

void GraphWidget::setCursorCount(int count)
{
    // At most two cursors; added ones start unplaced and are spread by placeUnsetCursors.
    count = std::clamp(count, 0, 2);
    d_->cursors.resize(static_cast<std::size_t>(count));
    d_->cursorPlaced.resize(static_cast<std::size_t>(count), false);
    placeUnsetCursors();
    // A drag on a removed cursor ends.
    if (d_->dragging >= count)
        d_->dragging = -1;
    scheduleRepaint(false);
}

int GraphWidget::cursorCount() const
{
    return static_cast<int>(d_->cursors.size());
}

bool GraphWidget::setCursor(int index, double x, double y)
{
    // Indices are 1-based; setting one marks it placed, so it stops following the axis ranges.
    if (index < 1 || index > cursorCount())
        return false;
    d_->cursors[static_cast<std::size_t>(index - 1)] = DataPoint{x, y};
    d_->cursorPlaced[static_cast<std::size_t>(index - 1)] = true;
    scheduleRepaint(false);
    return true;
}

DataPoint GraphWidget::cursor(int index) const
{
    if (index < 1 || index > cursorCount())
        return DataPoint{};
    return d_->cursors[static_cast<std::size_t>(index - 1)];
}

void GraphWidget::setCursorSnapToPoints(bool snap)
{
    // Takes effect on the next drag; nothing is repainted.
    d_->snap = snap;
}

void GraphWidget::setCursorsMovable(bool movable)
{
    d_->cursorsMovable = movable;
    if (!movable)
        d_->dragging = -1;
}

bool GraphWidget::cursorsMovable() const
{
    return d_->cursorsMovable;
}

void GraphWidget::setZoomEnabled(bool enabled)
{
    d_->zoomEnabled = enabled;
    if (!enabled && d_->zooming) {
        d_->zooming = false;
        scheduleRepaint(false);
    }
}

PixelRect GraphWidget::plotArea() const
{
    return d_->frame(QSizeF(size()), font()).area;
}

QSize GraphWidget::sizeHint() const
{
    return QSize(400, 250);
}

QSize GraphWidget::minimumSizeHint() const
{
    return QSize(120, 80);
}

// ---- Painting ---------------------------------------------------------------

namespace {

// A segment spanning more columns than this is drawn as a line even at high
// density: the envelope would cost a step per column it crosses.
constexpr double kEnvelopeMaxSpan = 16.0;

// Points go to pixel centres: a level one-pixel line covers one pixel row, not
// two blurred halves.
struct Mapper {
    Range xr, yr;
    PixelRect area;
    bool snap = true; // the envelope takes whole pixels itself
    QPointF operator()(const Vertex& v) const
    {
        // clampPixel keeps far-off data at finite coordinates that the rasteriser can handle.
        const double x = clampPixel(graph_math::dataToPixelX(v.x, xr, area));
        const double y = clampPixel(graph_math::dataToPixelY(v.y, yr, area));
        if (!snap)
            return QPointF(x, y);
        // snapLine with width 1 puts each point on a pixel centre.
        return QPointF(graph_math::snapLine(x, 1, area.left, area.right()),
                       graph_math::snapLine(y, 1, area.top, area.bottom()));
    }
};

bool finite(const Vertex& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}

// Reduces dense lines to one vertical stroke per pixel column spanning every y that segments reach
// there; segments crossing more than kEnvelopeMaxSpan columns are drawn as real lines instead.
void drawEnvelope(QPainter& p, const Batch& b, Mapper map, const QColor& color)
{
    // The envelope rounds to whole pixels itself.
    map.snap = false;
    // Whole pixel columns and rows from the frame's first column and row on.
    const QRectF frame(map.area.left - 0.5, map.area.top - 0.5, map.area.width + 1.0,
                       map.area.height + 1.0);
    // One column per pixel of the frame, frame lines included: an area 300 wide gives 301 columns.
    const int columns = static_cast<int>(std::lround(frame.width()));
    graph_math::ColumnEnvelope env(columns);
    QVector<QLineF> longLines;
    const double left = frame.left();
    for (std::size_t s = 0; s < b.owner.size(); ++s) {
        if (b.owner[s] == 0)
            continue;
        const Vertex* v = b.vertices.data() + b.start[s];
        const std::size_t n = b.count[s];
        if (n == 1) {
            if (finite(v[0])) {
                const QPointF q = map(v[0]);
                // Coordinates relative to the frame's first column, as ColumnEnvelope expects.
                env.addPoint(q.x() - left, q.y());
            }
            continue;
        }
        for (std::size_t i = 1; i < n; ++i) {
            if (!finite(v[i - 1]) || !finite(v[i]))
                continue;
            const QPointF a = map(v[i - 1]);
            const QPointF c = map(v[i]);
            if (std::fabs(c.x() - a.x()) > kEnvelopeMaxSpan)
                longLines.push_back(QLineF(a, c));
            else
                env.addSegment(a.x() - left, a.y(), c.x() - left, c.y());
        }
    }
    const double top = frame.top();
    // The last pixel row of the frame; clamping keeps strokes of far-off data inside it.
    const double bottom = frame.bottom() - 1.0;
    p.setRenderHint(QPainter::Antialiasing, false);
    for (int c = 0; c < columns; ++c) {
        if (!env.has(c))
            continue;
        const double lo = graph_math::pixelOf(std::clamp(env.low(c), top, bottom));
        const double hi = graph_math::pixelOf(std::clamp(env.high(c), top, bottom));
        // One column wide, from row lo down to row hi inclusive.
        p.fillRect(QRectF(left + c, lo, 1.0, hi - lo + 1.0), color);
    }
    if (!longLines.isEmpty()) {
        p.setPen(graph_paint::linePen(color, b.key.lineStyle));
        p.drawLines(longLines);
    }
}

// Draws each plot as one antialiased polyline so its dash pattern runs on across segments.
void drawLines(QPainter& p, const Batch& b, const Mapper& map, const QColor& color)
{
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(graph_paint::linePen(color, b.key.lineStyle));
    p.setBrush(Qt::NoBrush);
    QVector<QLineF> pairs; // two-point plots, drawn in one call
    QPolygonF run;
    for (std::size_t s = 0; s < b.owner.size(); ++s) {
        if (b.owner[s] == 0)
            continue;
        const Vertex* v = b.vertices.data() + b.start[s];
        const std::size_t n = b.count[s];
        // Two-point plots are gathered and drawn in a single drawLines call.
        if (n == 2) {
            if (finite(v[0]) && finite(v[1]))
                pairs.push_back(QLineF(map(v[0]), map(v[1])));
            continue;
        }
        // A longer plot is one polyline, so its dash pattern runs on; a
        // non-finite point breaks it.
        run.clear();
        for (std::size_t i = 0; i < n; ++i) {
            if (finite(v[i])) {
                run.push_back(map(v[i]));
                continue;
            }
            // A non-finite point ends the run; a single finite point between breaks draws nothing.
            if (run.size() > 1)
                p.drawPolyline(run);
            run.clear();
        }
        if (run.size() > 1)
            p.drawPolyline(run);
    }
    if (!pairs.isEmpty())
        p.drawLines(pairs);
}

// Squares of 2 * r pixels (2 for NO_POINT, 5 otherwise) or antialiased circles for SOLID_CIRCLE,
// clipped to markers within r of the area.
void drawMarkers(QPainter& p, const Batch& b, const Mapper& map, const QColor& color)
{
    const int pointStyle = b.key.pointStyle;
    const double r = pointStyle == GraphWidget::NO_POINT ? 1.0 : 2.5;
    std::size_t total = b.liveVertices;
    // Many markers: one per pixel is all that can show.
    const bool dedupe = total > 20000;
    // The cell grid extends 4 pixels beyond each side of the area, covering every marker within r
    // of it.
    const int w = static_cast<int>(std::ceil(map.area.width)) + 8;
    const int h = static_cast<int>(std::ceil(map.area.height)) + 8;
    std::vector<uint8_t> seen(dedupe ? static_cast<std::size_t>(w) * static_cast<std::size_t>(h) : 0);
    p.setRenderHint(QPainter::Antialiasing, pointStyle == GraphWidget::SOLID_CIRCLE);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    for (std::size_t s = 0; s < b.owner.size(); ++s) {
        if (b.owner[s] == 0)
            continue;
        const Vertex* v = b.vertices.data() + b.start[s];
        for (std::size_t i = 0; i < b.count[s]; ++i) {
            if (!finite(v[i]))
                continue;
            const QPointF q = map(v[i]);
            if (q.x() < map.area.left - r || q.x() > map.area.right() + r || q.y() < map.area.top - r ||
                q.y() > map.area.bottom() + r)
                continue;
            if (dedupe) {
                // Offset by 4 into the margin: a point 2 pixels left of the area lands in cell 2.
                const int cx = static_cast<int>(q.x() - map.area.left) + 4;
                const int cy = static_cast<int>(q.y() - map.area.top) + 4;
                if (cx < 0 || cy < 0 || cx >= w || cy >= h)
                    continue;
                uint8_t& bit = seen[static_cast<std::size_t>(cy) * static_cast<std::size_t>(w) +
                                    static_cast<std::size_t>(cx)];
                if (bit)
                    continue;
                bit = 1;
            }
            const QRectF rect(q.x() - r, q.y() - r, 2 * r, 2 * r);
            if (pointStyle == GraphWidget::SOLID_CIRCLE)
                p.drawEllipse(rect);
            else
                p.fillRect(rect, color);
        }
    }
}

void paintPlots(QPainter& p, const std::vector<Batch>& batches, const graph_paint::Frame& f)
{
    // Snapping stays on for lines and markers; only drawEnvelope turns it off.
    const Mapper map{f.x, f.y, f.area};
    p.save();
    // Clipped to the frame, so traces on a range end cover the frame line but nothing outside it.
    p.setClipRect(graph_paint::frameRect(f));
    for (const Batch& b : batches) {
        if (b.liveSlots == 0)
            continue;
        const QColor color = rgbColor(b.key.rgb);
        // Every style but scatter draws lines; markers need scatter, or connected points with a
        // point style.
        const bool lines = b.key.plotStyle != GraphWidget::SCATTER;
        const bool markers =
            b.key.plotStyle == GraphWidget::SCATTER ||
            (b.key.plotStyle == GraphWidget::CONNECTED_POINTS && b.key.pointStyle != GraphWidget::NO_POINT);
        if (lines) {
            // Each plot of n points has n - 1 segments: 10 plots of 1000 points give 9990
            // segments, which for an area 600 wide exceeds 1200 and switches to the envelope.
            const std::size_t segments = b.liveVertices - std::min(b.liveVertices, b.liveSlots);
            if (static_cast<double>(segments) > 2.0 * f.area.width)
                drawEnvelope(p, b, map, color);
            else
                drawLines(p, b, map, color);
        }
        if (markers)
            drawMarkers(p, b, map, color);
    }
    p.restore();
}

void paintCursor(QPainter& p, const graph_paint::Frame& f, DataPoint c, int number, const QColor& color,
                 const QFont& font)
{
    const PixelRect& a = f.area;
    const double x = graph_math::pixelOf(graph_math::dataToPixelX(c.x, f.x, a)) + 0.5;
    const double y = graph_math::pixelOf(graph_math::dataToPixelY(c.y, f.y, a)) + 0.5;
    // Each line is drawn only when its coordinate falls inside the area.
    const bool xIn = x >= a.left && x <= a.right();
    const bool yIn = y >= a.top && y <= a.bottom();
    QPen pen(color, 0);
    // Cursor 2 is dashed to tell it from cursor 1.
    if (number == 2)
        pen.setDashPattern({4.0, 3.0});
    p.setPen(pen);
    if (xIn)
        p.drawLine(QLineF(x, a.top, x, a.bottom()));
    if (yIn)
        p.drawLine(QLineF(a.left, y, a.right(), y));
    if (xIn && yIn) {
        p.setPen(QPen(color, 0));
        // A 6-pixel box marks the crossing when both lines show.
        p.drawRect(QRectF(x - 3.0, y - 3.0, 6.0, 6.0));
    }
    if (xIn) {
        // A numbered tag at the top of the vertical line tells the cursors apart.
        QFont small = font;
        small.setPointSizeF(std::max(6.0, font.pointSizeF() * 0.8));
        small.setBold(true);
        const QFontMetricsF fm(small);
        const QString s = QString::number(number);
        const double w = fm.horizontalAdvance(s) + 6.0;
        const double h = fm.height();
        double left = x + 1.0;
        // Near the right edge the tag flips to the left of the line.
        if (left + w > a.right())
            left = x - w;
        const QRectF tag(left, a.top + 1.0, w, h);
        p.fillRect(tag, color);
        p.setFont(small);
        p.setPen(Qt::white);
        p.drawText(tag, Qt::AlignCenter, s);
    }
}

} // namespace

void GraphWidget::paintEvent(QPaintEvent* event)
{
    Impl& d = *d_;
    // Cleared first, so requests made after this point schedule another paint.
    d.updatePending = false;
    const qreal dpr = devicePixelRatioF();
    // The layer is sized in device pixels so it stays sharp at fractional scale factors.
    const QSize pixels = (QSizeF(size()) * dpr).toSize();
    const graph_paint::Frame f = d.frame(QSizeF(size()), font());
    // A size or scale change forces re-rendering even when nothing else changed.
    if (d.layerDirty || d.layer.size() != pixels) {
        if (d.layer.size() != pixels)
            d.layer = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        d.layer.setDevicePixelRatio(dpr);
        QPainter lp(&d.layer);
        graph_paint::paintBackground(lp, QSizeF(size()), f, d.style);
        graph_paint::paintAxes(lp, font(), f, d.style);
        paintPlots(lp, d.batches, f);
        d.layerDirty = false;
    }
    QPainter p(this);
    // Only the exposed region is copied from the layer.
    p.setClipRegion(event->region());
    p.drawImage(QPointF(0, 0), d.layer);
    // Overlay: cursors and the zoom rectangle, drawn over the cached plot layer.
    p.save();
    // The overlay is clipped to the frame like the plots.
    p.setClipRect(graph_paint::frameRect(f));
    for (std::size_t i = 0; i < d.cursors.size(); ++i)
        paintCursor(p, f, d.cursors[i], static_cast<int>(i) + 1, d.cursorColor, font());
    if (d.zooming) {
        // Normalised, so a drag in any direction gives a valid rectangle.
        const QRectF r = QRectF(d.zoomStart, d.zoomEnd).normalized();
        p.setRenderHint(QPainter::Antialiasing, false);
        p.fillRect(r, QColor(0x30, 0x80, 0xFF, 40));
        QPen pen(QColor(0x20, 0x50, 0xC0), 0);
        pen.setStyle(Qt::DashLine);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // Inset by half a pixel so the outline lies on the rectangle's own border pixels.
        p.drawRect(r.adjusted(0.5, 0.5, -0.5, -0.5));
    }
    p.restore();
}

QImage GraphWidget::renderToImage()
{
    QImage img(size(), QImage::Format_ARGB32_Premultiplied);
    // render() runs paintEvent into the image.
    img.fill(Qt::transparent);
    render(&img);
    return img;
}

void GraphWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A new size changes the layout, so the layer must be redrawn.
    d_->layerDirty = true;
}

void GraphWidget::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Without an explicit background, the widget keeps following the palette's window colour.
    if (event->type() == QEvent::PaletteChange && !d_->backgroundSet)
        d_->style.background = palette().color(QPalette::Window);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange)
        scheduleRepaint(true);
}

// ---- Mouse ------------------------------------------------------------------

namespace {

DataPoint pointerToData(const QPointF& pos, const graph_paint::Frame& f)
{
    const DataPoint p{graph_math::pixelToDataX(pos.x(), f.x, f.area),
                      graph_math::pixelToDataY(pos.y(), f.y, f.area)};
    // Clamped to the axis ranges, so dragging beyond the frame holds the cursor on its edge.
    return graph_math::clampCursor(p, f.x, f.y);
}

bool insideArea(const QPointF& pos, const PixelRect& a)
{
    return pos.x() >= a.left && pos.x() <= a.right() && pos.y() >= a.top && pos.y() <= a.bottom();
}

} // namespace

void GraphWidget::mousePressEvent(QMouseEvent* event)
{
    Impl& d = *d_;
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const graph_paint::Frame f = d.frame(QSizeF(size()), font());
    const QPointF pos = event->position();
    // Presses outside the plot area are passed on to the base class.
    if (!insideArea(pos, f.area)) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Ctrl with the left button starts a zoom rectangle instead of moving a cursor.
    if ((event->modifiers() & Qt::ControlModifier) && d.zoomEnabled) {
        d.zooming = true;
        d.zoomStart = d.zoomEnd = pos;
        scheduleRepaint(false);
        event->accept();
        return;
    }
    if (d.cursors.empty() || !d.cursorsMovable) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Grab the cursor under the pointer; elsewhere the nearest cursor (by x) jumps here.
    std::optional<int> hit =
        graph_math::hitCursor(d.cursors, pos.x(), pos.y(), f.x, f.y, f.area, kCursorTolerance);
    // With no line within tolerance, the cursor nearest in x pixel distance is taken.
    if (!hit) {
        int best = 0;
        double bestD = std::numeric_limits<double>::infinity();
        for (std::size_t i = 0; i < d.cursors.size(); ++i) {
            const double dx =
                std::fabs(graph_math::dataToPixelX(d.cursors[i].x, f.x, f.area) - pos.x());
            if (dx < bestD) {
                bestD = dx;
                best = static_cast<int>(i);
            }
        }
        hit = best;
    }
    d.dragging = *hit;
    // Handled as a move right away, so the cursor jumps to the press, snapped when enabled.
    mouseMoveEvent(event);
    event->accept();
}

void GraphWidget::mouseMoveEvent(QMouseEvent* event)
{
    Impl& d = *d_;
    if (d.zooming) {
        d.zoomEnd = event->position();
        scheduleRepaint(false);
        event->accept();
        return;
    }
    if (d.dragging < 0) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const graph_paint::Frame f = d.frame(QSizeF(size()), font());
    DataPoint p = pointerToData(event->position(), f);
    // A linear scan of all live points within the current ranges, by squared pixel distance; when
    // none is visible, the pointer position stays.
    if (d.snap) {
        std::optional<DataPoint> best;
        double bestD = std::numeric_limits<double>::infinity();
        const double tx = graph_math::dataToPixelX(p.x, f.x, f.area);
        const double ty = graph_math::dataToPixelY(p.y, f.y, f.area);
        for (const Batch& b : d.batches) {
            for (std::size_t s = 0; s < b.owner.size(); ++s) {
                if (b.owner[s] == 0)
                    continue;
                for (std::size_t i = 0; i < b.count[s]; ++i) {
                    const Vertex& v = b.vertices[b.start[s] + i];
                    if (!finite(v) || !f.x.contains(v.x) || !f.y.contains(v.y))
                        continue;
                    const double dx = graph_math::dataToPixelX(v.x, f.x, f.area) - tx;
                    const double dy = graph_math::dataToPixelY(v.y, f.y, f.area) - ty;
                    const double dd = dx * dx + dy * dy;
                    if (dd < bestD) {
                        bestD = dd;
                        best = DataPoint{v.x, v.y};
                    }
                }
            }
        }
        if (best)
            p = *best;
    }
    DataPoint& c = d.cursors[static_cast<std::size_t>(d.dragging)];
    // A dragged cursor no longer follows the axis ranges.
    d.cursorPlaced[static_cast<std::size_t>(d.dragging)] = true;
    // cursorMoved is emitted only on a real change, with the 1-based cursor number.
    if (!(c == p)) {
        c = p;
        scheduleRepaint(false);
        emit cursorMoved(d.dragging + 1);
    }
    event->accept();
}

void GraphWidget::mouseReleaseEvent(QMouseEvent* event)
{
    Impl& d = *d_;
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    if (d.zooming) {
        d.zooming = false;
        d.zoomEnd = event->position();
        const graph_paint::Frame f = d.frame(QSizeF(size()), font());
        const auto z = graph_math::zoomRanges(d.zoomStart.x(), d.zoomStart.y(), d.zoomEnd.x(),
                                              d.zoomEnd.y(), f.x, f.y, f.area);
        // The rectangle is removed even when the press was only a click.
        scheduleRepaint(false);
        if (z) {
            // A zoom sets both axes to manual ranges; autoscaling resumes only through
            // setAxisScaling.
            d.manual[X_AXIS] = d.manual[LEFT_Y_AXIS] = true;
            d.manualRange[X_AXIS] = z->x;
            d.manualRange[LEFT_Y_AXIS] = z->y;
            scheduleRepaint(true);
            emit zoomed();
        }
        event->accept();
        return;
    }
    if (d.dragging >= 0) {
        // Ending a drag needs no repaint, as the last move already painted.
        d.dragging = -1;
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}
