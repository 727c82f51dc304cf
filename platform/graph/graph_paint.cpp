/*
 * Lays out and paints the frame shared by the graph widgets. layoutFrame turns font metrics and
 * the widget size into margins, asks the caller's RangeFor callbacks for each axis range given how
 * many tick intervals fit, picks the ticks, and places the plot area with plotAreaOfFrame.
 * paintBackground and paintAxes then only read the resulting Frame, so layoutFrame must run first
 * for the current size and font. Ticks and grid lines sit at pixelOf(...) + 0.5, the centre of a
 * pixel, so a zero-width pen covers exactly one pixel column or row.
 */
#include "platform/graph/graph_paint.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

namespace graph_paint {

namespace {

// Tick marks run outward from the frame line; labels start kGap beyond the tick's end.
constexpr double kTickLength = 4.0;
constexpr double kGap = 3.0;
constexpr double kYTickPixels = 28.0; // least vertical room per y interval
constexpr double kXTickGap = 18.0;    // least room between two x labels

QString label(double v, int decimals)
{
    return QString::fromStdString(graph_math::formatTick(v, decimals));
}

// Gives 0 for an empty tick list; layoutFrame floors the margin with the width of "0".
double widestLabel(const QFontMetricsF& fm, const graph_math::Ticks& t)
{
    double w = 0.0;
    for (double v : t.values)
        w = std::max(w, fm.horizontalAdvance(label(v, t.decimals)));
    return w;
}

} // namespace

// Bits 16..23 are red, 8..15 green and 0..7 blue; higher bits are ignored, so 0x3080FF gives
// (0x30, 0x80, 0xFF).
QColor rgbColor(uint32_t rgb)
{
    return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

// Inverse of rgbColor; alpha is dropped.
uint32_t colorRgb(const QColor& c)
{
    return (static_cast<uint32_t>(c.red()) << 16) | (static_cast<uint32_t>(c.green()) << 8) |
           static_cast<uint32_t>(c.blue());
}

double clampPixel(double v)
{
    // NaN has no order for std::clamp, so it is mapped to 0 first; infinities clamp to the bounds.
    if (std::isnan(v))
        return 0.0;
    return std::clamp(v, -1.0e5, 1.0e5);
}

// The y axis is laid out first: its widest tick label sets the left margin, which sets the plot
// width that the x tick count depends on.
Frame layoutFrame(QSizeF size, const QFont& font, const Style& style, const RangeFor& xRange,
                  const RangeFor& yRange)
{
    const QFontMetricsF fm(font);
    const double lineH = fm.height();
    Frame f;

    // Half a text line above the frame, so the topmost y label, centred on its tick, is not cut
    // off.
    const double top = std::ceil(lineH / 2.0) + 4.0;
    // Tick, gap, one line of x labels and 4 pixels of air; an x axis label adds one more line.
    double bottom = kTickLength + kGap + lineH + 4.0;
    if (!style.xLabel.isEmpty())
        bottom += lineH + 2.0;
    const double areaH = std::max(1.0, size.height() - top - bottom);

    // A low graph still gets a tick at each end where two labels fit.
    const int yMax = std::max(areaH >= 2.5 * lineH ? 2 : 1, static_cast<int>(areaH / kYTickPixels));
    f.y = yRange(yMax);
    f.yTicks = graph_math::niceTicks(f.y, yMax);
    // A coarse step can leave one tick only; two give the axis its scale.
    for (int n = yMax + 1; f.yTicks.values.size() < 2 && n <= yMax + 3; ++n)
        f.yTicks = graph_math::niceTicks(f.y, n);

    double left = kTickLength + kGap + std::max(widestLabel(fm, f.yTicks), fm.horizontalAdvance("0")) + 4.0;
    if (!style.yLabel.isEmpty())
        left += lineH + 4.0;
    // Room for half of the last x label beyond the right edge.
    const double right = std::max(12.0, fm.horizontalAdvance("00000") / 2.0 + 4.0);
    const double areaW = std::max(1.0, size.width() - left - right);

    // A first guess of one interval per 55 pixels: areaW 330 gives 6.
    int xMax = std::max(1, static_cast<int>(areaW / 55.0));
    f.x = xRange(xMax);
    f.xTicks = graph_math::niceTicks(f.x, xMax);
    // Fewer intervals when the labels turn out wider than the first guess.
    const double w = widestLabel(fm, f.xTicks) + kXTickGap;
    // E.g. labels 40 wide plus the 18 gap with 7 ticks need 406 > 330 pixels, so the ticks are
    // redone for 330 / 58 = 5 intervals.
    if (f.xTicks.values.size() > 1 && w * static_cast<double>(f.xTicks.values.size()) > areaW) {
        xMax = std::max(1, static_cast<int>(areaW / w));
        f.xTicks = graph_math::niceTicks(f.x, xMax);
    }

    // Only left is rounded; top and the sizes are truncated to whole pixels.
    f.area = graph_math::plotAreaOfFrame(static_cast<int>(std::round(left)), static_cast<int>(top),
                                         static_cast<int>(areaW), static_cast<int>(areaH));
    return f;
}

QRectF frameRect(const Frame& f)
{
    // The area's edges run through the centres of the frame lines, so half a pixel is added on
    // every side to cover those lines entirely: left 40 gives a rect from 39.5.
    return QRectF(f.area.left - 0.5, f.area.top - 0.5, f.area.width + 1.0, f.area.height + 1.0);
}

void paintBackground(QPainter& p, QSizeF size, const Frame& f, const Style& style)
{
    p.save();
    // No antialiasing, so fills and the one-pixel grid land on whole pixels.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(QRectF(QPointF(0, 0), size), style.background);
    p.fillRect(frameRect(f), style.plotArea);
    if (style.gridVisible) {
        QPen pen(style.grid, 0);
        pen.setStyle(Qt::DotLine);
        p.setPen(pen);
        for (double v : f.xTicks.values) {
            const double x = graph_math::pixelOf(graph_math::dataToPixelX(v, f.x, f.area)) + 0.5;
            // Grid lines within a pixel of either frame edge are skipped, as they would double the
            // frame line.
            if (x > f.area.left + 1 && x < f.area.right() - 1)
                p.drawLine(QLineF(x, f.area.top, x, f.area.bottom()));
        }
        for (double v : f.yTicks.values) {
            const double y = graph_math::pixelOf(graph_math::dataToPixelY(v, f.y, f.area)) + 0.5;
            if (y > f.area.top + 1 && y < f.area.bottom() - 1)
                p.drawLine(QLineF(f.area.left, y, f.area.right(), y));
        }
    }
    p.restore();
}

void paintAxes(QPainter& p, const QFont& font, const Frame& f, const Style& style)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setFont(font);
    const QFontMetricsF fm(font);
    const QPen pen(style.text, 0);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // With a cosmetic pen on the area's coordinates, the frame lines fall on the pixels that
    // frameRect and plotAreaOfFrame take as the frame.
    p.drawRect(QRectF(f.area.left, f.area.top, f.area.width, f.area.height));

    for (double v : f.xTicks.values) {
        const double x = graph_math::pixelOf(graph_math::dataToPixelX(v, f.x, f.area)) + 0.5;
        p.drawLine(QLineF(x, f.area.bottom(), x, f.area.bottom() + kTickLength));
        const QString s = label(v, f.xTicks.decimals);
        const double w = fm.horizontalAdvance(s);
        // Centred under its tick, baseline one ascent below the tick's end plus the gap.
        p.drawText(QPointF(x - w / 2.0, f.area.bottom() + kTickLength + kGap + fm.ascent()), s);
    }
    // On a low graph two labels would overlap: such a tick keeps its mark only.
    double freeBelow = std::numeric_limits<double>::infinity();
    const double labelH = fm.capHeight() + 3.0; // digits, and a little air
    for (double v : f.yTicks.values) {
        const double y = graph_math::pixelOf(graph_math::dataToPixelY(v, f.y, f.area)) + 0.5;
        p.drawLine(QLineF(f.area.left - kTickLength, y, f.area.left, y));
        // E.g. labelH 12 and ticks at y 100 and 92: after the first, freeBelow is 94; 92 + 6 = 98
        // > 94, so the second label is skipped.
        if (y + labelH / 2.0 > freeBelow)
            continue;
        const QString s = label(v, f.yTicks.decimals);
        const double w = fm.horizontalAdvance(s);
        // Baseline at y + (ascent - descent) / 2 puts the middle of the text on the tick.
        p.drawText(QPointF(f.area.left - kTickLength - kGap - w,
                           y + (fm.ascent() - fm.descent()) / 2.0),
                   s);
        freeBelow = y - labelH / 2.0;
    }
    if (!style.xLabel.isEmpty()) {
        const double w = fm.horizontalAdvance(style.xLabel);
        // One line below the tick labels, in the extra lineH + 2 that layoutFrame reserved.
        const double y = f.area.bottom() + kTickLength + kGap + fm.height() + 2.0 + fm.ascent();
        p.drawText(QPointF(f.area.left + (f.area.width - w) / 2.0, y), style.xLabel);
    }
    if (!style.yLabel.isEmpty()) {
        const double w = fm.horizontalAdvance(style.yLabel);
        // After the -90 degree rotation the text runs upward from the origin, so the origin is
        // placed at the lower end of a label centred on the plot height.
        p.translate(2.0 + fm.ascent(), f.area.top + (f.area.height + w) / 2.0);
        p.rotate(-90.0);
        p.drawText(QPointF(0, 0), style.yLabel);
    }
    // Also undoes the translation and rotation.
    p.restore();
}

QPen linePen(const QColor& color, int lineStyle, double width)
{
    QPen pen(color, width);
    // Flat caps keep dashes from growing by the cap length.
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::BevelJoin);
    if (lineStyle == 1)
        pen.setDashPattern({6.0 / width, 4.0 / width});
    else if (lineStyle == 2)
        pen.setDashPattern({1.5 / width, 2.5 / width});
    return pen;
}

} // namespace graph_paint
