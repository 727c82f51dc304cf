#include "platform/graph/strip_chart_widget.h"

#include "platform/graph/graph_paint.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

using graph_math::Range;
using graph_paint::rgbColor;

namespace {

// Traces of a strip chart are read at a glance from a distance: two pixels wide.
constexpr int kTraceWidth = 2;

// The last `capacity` values of one trace, in a ring.
struct History {
    std::vector<double> ring;
    std::size_t head = 0; // next write position
    std::size_t size = 0;

    void reset(std::size_t capacity)
    {
        ring.assign(capacity, 0.0);
        head = 0;
        size = 0;
    }
    void push(double v)
    {
        ring[head] = v;
        if (++head == ring.size())
            head = 0;
        if (size < ring.size())
            ++size;
    }
    // count values, stride apart: only the newest that fit are written.
    void pushStrided(const double* v, std::size_t count, std::size_t stride)
    {
        const std::size_t cap = ring.size();
        const std::size_t skip = count > cap ? count - cap : 0;
        const std::size_t kept = count - skip;
        const double* in = v + skip * stride;
        std::size_t h = (head + skip) % cap;
        // Up to the ring's end, then on from its start.
        const std::size_t first = std::min(kept, cap - h);
        double* out = ring.data() + h;
        for (std::size_t j = 0; j < first; ++j)
            out[j] = in[j * stride];
        out = ring.data();
        in += first * stride;
        for (std::size_t j = 0; j < kept - first; ++j)
            out[j] = in[j * stride];
        head = (h + kept) % cap;
        size = std::min(size + count, cap);
    }
    // i-th kept value, oldest first.
    double at(std::size_t i) const
    {
        return ring[(head + ring.size() - size + i) % ring.size()];
    }
};

} // namespace

struct StripChartWidget::Impl {
    std::vector<StripTrace> traces{StripTrace{}};
    std::vector<History> history;
    std::size_t nextTrace = 0;
    int pointsPerScreen = 100;
    int traceLength = 0; // 0: as many as points per screen
    bool manual = false;
    Range manualRange{0.0, 1.0};
    graph_paint::Style style;
    bool backgroundSet = false;
    bool updatePending = false;
    // Background, frame, grid and axes as last drawn, with what they were drawn for:
    // most repaints only move the traces.
    QPixmap layer;
    graph_paint::Frame layerFrame;
    graph_paint::Style layerStyle;
    QFont layerFont;
    QSize layerSize;
    qreal layerRatio = 0.0;

    // The values a trace keeps: its length, at most a screen.
    std::size_t capacity() const
    {
        return static_cast<std::size_t>(traceLength > 0 ? std::min(traceLength, pointsPerScreen)
                                                          : pointsPerScreen);
    }

    void resetHistory()
    {
        history.assign(traces.size(), History{});
        for (History& h : history)
            h.reset(capacity());
        nextTrace = 0;
    }

    // Keeps the newest values that still fit.
    void resizeHistory()
    {
        const std::size_t cap = capacity();
        for (History& h : history) {
            if (h.ring.size() == cap)
                continue;
            History n;
            n.reset(cap);
            const std::size_t keep = std::min(h.size, cap);
            for (std::size_t i = h.size - keep; i < h.size; ++i)
                n.push(h.at(i));
            h = std::move(n);
        }
    }

    Range yRangeFor(int maxTicks) const
    {
        if (manual)
            return manualRange;
        std::optional<Range> ext;
        for (const History& h : history) {
            for (std::size_t i = 0; i < h.size; ++i) {
                const double v = h.at(i);
                if (!std::isfinite(v))
                    continue;
                if (ext) {
                    ext->min = std::min(ext->min, v);
                    ext->max = std::max(ext->max, v);
                } else {
                    ext = Range{v, v};
                }
            }
        }
        return graph_math::autoscaleRange(ext, maxTicks);
    }

    graph_paint::Frame frame(QSizeF size, const QFont& font) const
    {
        const double last = static_cast<double>(pointsPerScreen - 1);
        return graph_paint::layoutFrame(
            size, font, style, [last](int) { return Range{0.0, last}; },
            [this](int n) { return yRangeFor(n); });
    }
};

StripChartWidget::StripChartWidget(QWidget* parent)
    : QWidget(parent), d_(std::make_unique<Impl>())
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    d_->style.background = palette().color(QPalette::Window);
    d_->resetHistory();
}

StripChartWidget::~StripChartWidget() = default;

void StripChartWidget::scheduleRepaint()
{
    if (!d_->updatePending) {
        d_->updatePending = true;
        update();
    }
}

void StripChartWidget::setTraces(const std::vector<StripTrace>& traces)
{
    d_->traces = traces.empty() ? std::vector<StripTrace>{StripTrace{}} : traces;
    d_->resetHistory();
    scheduleRepaint();
}

int StripChartWidget::traceCount() const
{
    return static_cast<int>(d_->traces.size());
}

StripTrace StripChartWidget::trace(int index) const
{
    if (index < 0 || index >= traceCount())
        return StripTrace{};
    return d_->traces[static_cast<std::size_t>(index)];
}

void StripChartWidget::setPointsPerScreen(int points)
{
    points = std::clamp(points, 2, 1 << 20);
    if (points == d_->pointsPerScreen)
        return;
    d_->pointsPerScreen = points;
    d_->resizeHistory();
    scheduleRepaint();
}

int StripChartWidget::pointsPerScreen() const
{
    return d_->pointsPerScreen;
}

void StripChartWidget::setTraceLength(int values)
{
    values = std::clamp(values, 0, 1 << 20);
    if (values == d_->traceLength)
        return;
    d_->traceLength = values;
    d_->resizeHistory();
    scheduleRepaint();
}

int StripChartWidget::traceLength() const
{
    return static_cast<int>(d_->capacity());
}

void StripChartWidget::appendValues(const double* values, int count)
{
    if (values == nullptr || count <= 0)
        return;
    Impl& d = *d_;
    // The values go to the traces in turn: each trace takes every k-th, from its own start.
    const std::size_t k = d.history.size();
    const std::size_t n = static_cast<std::size_t>(count);
    for (std::size_t t = 0; t < k && t < n; ++t)
        d.history[(d.nextTrace + t) % k].pushStrided(values + t, (n - t + k - 1) / k, k);
    d.nextTrace = (d.nextTrace + n) % k;
    scheduleRepaint();
}

void StripChartWidget::clear()
{
    d_->resetHistory();
    scheduleRepaint();
}

std::vector<double> StripChartWidget::traceValues(int trace) const
{
    std::vector<double> out;
    if (trace < 0 || trace >= traceCount())
        return out;
    const History& h = d_->history[static_cast<std::size_t>(trace)];
    out.reserve(h.size);
    for (std::size_t i = 0; i < h.size; ++i)
        out.push_back(h.at(i));
    return out;
}

void StripChartWidget::setYScaling(bool manual, double min, double max)
{
    d_->manual = manual;
    if (manual)
        d_->manualRange = graph_math::sanitizeRange(min, max, d_->manualRange);
    scheduleRepaint();
}

bool StripChartWidget::yManual() const
{
    return d_->manual;
}

Range StripChartWidget::yRange() const
{
    return d_->frame(QSizeF(size()), font()).y;
}

void StripChartWidget::setAxisLabel(int axis, const QString& text)
{
    (axis == 0 ? d_->style.xLabel : d_->style.yLabel) = text;
    scheduleRepaint();
}

void StripChartWidget::setBackgroundColor(uint32_t rgb)
{
    d_->style.background = rgbColor(rgb);
    d_->backgroundSet = true;
    scheduleRepaint();
}

void StripChartWidget::setPlotAreaColor(uint32_t rgb)
{
    d_->style.plotArea = rgbColor(rgb);
    scheduleRepaint();
}

void StripChartWidget::setGridColor(uint32_t rgb)
{
    d_->style.grid = rgbColor(rgb);
    scheduleRepaint();
}

void StripChartWidget::setGridVisible(bool visible)
{
    d_->style.gridVisible = visible;
    scheduleRepaint();
}

void StripChartWidget::setTextColor(uint32_t rgb)
{
    d_->style.text = rgbColor(rgb);
    scheduleRepaint();
}

graph_math::PixelRect StripChartWidget::plotArea() const
{
    return d_->frame(QSizeF(size()), font()).area;
}

QImage StripChartWidget::renderToImage()
{
    QImage img(size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    render(&img);
    return img;
}

QSize StripChartWidget::sizeHint() const
{
    return QSize(400, 200);
}

QSize StripChartWidget::minimumSizeHint() const
{
    return QSize(120, 80);
}

void StripChartWidget::paintEvent(QPaintEvent* event)
{
    Impl& d = *d_;
    d.updatePending = false;
    const graph_paint::Frame f = d.frame(QSizeF(size()), font());
    const qreal ratio = devicePixelRatioF();
    const bool sameLayer = d.layerSize == size() && d.layerRatio == ratio && d.layerStyle == d.style &&
                           d.layerFont == font() && d.layerFrame.area == f.area && d.layerFrame.x == f.x &&
                           d.layerFrame.y == f.y;
    if (!sameLayer) {
        QPixmap layer(size() * ratio);
        layer.setDevicePixelRatio(ratio);
        QPainter lp(&layer);
        graph_paint::paintBackground(lp, QSizeF(size()), f, d.style);
        graph_paint::paintAxes(lp, font(), f, d.style);
        lp.end();
        d.layer = layer;
        d.layerFrame = f;
        d.layerStyle = d.style;
        d.layerFont = font();
        d.layerSize = size();
        d.layerRatio = ratio;
    }
    QPainter p(this);
    p.setClipRegion(event->region());
    p.drawPixmap(0, 0, d.layer);

    // Over the frame: a value at the end of the range shows on the frame line.
    p.save();
    p.setClipRect(graph_paint::frameRect(f), Qt::IntersectClip);
    p.setRenderHint(QPainter::Antialiasing, true);
    // The newest value sits at the right edge; a trace not yet full starts further right.
    const std::size_t n = static_cast<std::size_t>(d.pointsPerScreen);
    QPolygonF run;
    // The trace's two pixels of width as one-pixel lines a pixel apart, down and
    // across (so steep stretches keep the width too), drawn by the cosmetic line
    // painter: far cheaper than stroking the wide line as a polygon. The wide line's
    // centre lies between pixels, each thin one on a pixel's centre.
    QPen pen;
    auto drawTrace = [&p, &pen](QPolygonF& line) {
        p.setPen(pen);
        line.translate(-0.5, -0.5);
        p.drawPolyline(line);
        line.translate(0.0, 1.0);
        p.drawPolyline(line);
        line.translate(1.0, -1.0);
        p.drawPolyline(line);
    };
    for (std::size_t t = 0; t < d.history.size(); ++t) {
        const History& h = d.history[t];
        pen = graph_paint::linePen(rgbColor(d.traces[t].rgb), d.traces[t].lineStyle, 1.0);
        pen.setCosmetic(true);
        p.setPen(pen);
        run.clear();
        for (std::size_t i = 0; i < h.size; ++i) {
            const double v = h.at(i);
            if (!std::isfinite(v)) {
                if (run.size() > 1)
                    drawTrace(run);
                run.clear();
                continue;
            }
            const double x = static_cast<double>(n - h.size + i);
            const double px = graph_paint::clampPixel(graph_math::dataToPixelX(x, f.x, f.area));
            const double py = graph_paint::clampPixel(graph_math::dataToPixelY(v, f.y, f.area));
            const QPointF point(graph_math::snapLine(px, kTraceWidth, f.area.left, f.area.right()),
                                graph_math::snapLine(py, kTraceWidth, f.area.top, f.area.bottom()));
            // A level stretch (a threshold line, a steady signal) is one segment: the
            // same line with far less to stroke.
            const qsizetype last = run.size() - 1;
            if (last >= 1 && run[last].y() == point.y() && run[last - 1].y() == point.y())
                run[last] = point;
            else
                run.push_back(point);
        }
        if (run.size() > 1)
            drawTrace(run);
        else if (run.size() == 1)
            p.drawPoint(run.front());
    }
    p.restore();
}

void StripChartWidget::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && !d_->backgroundSet)
        d_->style.background = palette().color(QPalette::Window);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange)
        scheduleRepaint();
}
