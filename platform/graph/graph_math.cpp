/*
 * Maps between data ranges and pixel rectangles for a graph and derives what drawing needs: round
 * tick steps and labels, autoscaled ranges, cursor and nearest-point hits, drag-zoom ranges and a
 * per-column min/max envelope of a polyline. The mappings share fraction, so a zero, NaN or
 * infinite span puts every value at mid-area instead of dividing by it. Y grows upward in data and
 * downward in pixels, hence bottom() in both Y conversions. ColumnEnvelope records nothing until
 * reset gives it columns.
 */
#include "platform/graph/graph_math.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace graph_math {

namespace {

double fraction(double v, Range r)
{
    const double span = r.span();
    // The negated test also catches a NaN span. A range of {5, 5} maps every value to 0.5, the
    // middle of the area.
    if (!(span != 0.0) || !std::isfinite(span))
        return 0.5;
    return (v - r.min) / span;
}

} // namespace

double dataToPixelX(double x, Range range, const PixelRect& area)
{
    return area.left + fraction(x, range) * area.width;
}

double dataToPixelY(double y, Range range, const PixelRect& area)
{
    return area.bottom() - fraction(y, range) * area.height;
}

double pixelToDataX(double px, Range range, const PixelRect& area)
{
    if (area.width <= 0.0)
        return range.min;
    return range.min + (px - area.left) / area.width * range.span();
}

double pixelToDataY(double py, Range range, const PixelRect& area)
{
    if (area.height <= 0.0)
        return range.min;
    // Measured up from the bottom edge: py at bottom gives range.min, py at top gives range.max. A
    // degenerate area answers range.min.
    return range.min + (area.bottom() - py) / area.height * range.span();
}

// The half-pixel offset puts one-pixel lines on pixel centres: a frame at left 10 with width 100
// gives left 10.5 and width 99.
PixelRect plotAreaOfFrame(int left, int top, int width, int height)
{
    // A frame narrower than two lines still gets a drawable area.
    return PixelRect{left + 0.5, top + 0.5, std::max(1.0, width - 1.0), std::max(1.0, height - 1.0)};
}

int pixelOf(double coordinate)
{
    if (!std::isfinite(coordinate))
        return 0;
    // Clamping before the cast keeps the int conversion defined for huge coordinates. floor sends
    // -0.3 to -1, where a plain cast would give 0.
    return static_cast<int>(std::floor(std::clamp(coordinate, -1.0e9, 1.0e9)));
}

double snapLine(double coordinate, int width, double lo, double hi)
{
    if (!std::isfinite(coordinate))
        return coordinate;
    // Odd widths centre on a pixel, so 3.2 becomes 3.5. Even widths go to a pixel edge, rounded
    // toward the middle of lo..hi, so a line at an end stays inside.
    if (width % 2 != 0)
        return pixelOf(coordinate) + 0.5;
    return coordinate < (lo + hi) / 2.0 ? std::ceil(coordinate) : std::floor(coordinate);
}

double niceStep(double span, int maxTicks)
{
    span = std::fabs(span);
    if (!std::isfinite(span) || span == 0.0)
        return 1.0;
    // Span 37 with maxTicks 5 gives raw 7.4, magnitude 1 and m 7.4, so the step is 10. Span 0.9
    // with 5 gives raw 0.18, magnitude 0.1 and m 1.8, so the step is 0.2. The 1e-9 margins keep an
    // m that rounding put just above 2 at 2.
    const double raw = span / std::max(1, maxTicks);
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    const double m = raw / magnitude;
    // The smallest of 1, 2, 5, 10 that keeps the interval count within maxTicks.
    double nice = 10.0;
    if (m <= 1.0 + 1e-9)
        nice = 1.0;
    else if (m <= 2.0 + 1e-9)
        nice = 2.0;
    else if (m <= 5.0 + 1e-9)
        nice = 5.0;
    return nice * magnitude;
}

Ticks niceTicks(Range range, int maxTicks)
{
    Ticks t;
    if (!std::isfinite(range.min) || !std::isfinite(range.max) || !(range.max > range.min))
        return t;
    t.step = niceStep(range.span(), maxTicks);
    // Small tolerance so that limits computed in floating point still get their tick.
    const double eps = t.step * 1e-9;
    // Ticks are the integer multiples k of the step: range 0.3..9.7 with step 2 gives k 1..4, so
    // the values are 2, 4, 6 and 8.
    const double first = std::ceil((range.min - eps) / t.step);
    const double last = std::floor((range.max + eps) / t.step);
    if (last - first > 10000.0) // guards against a step lost in the magnitude
        return t;
    for (double k = first; k <= last; k += 1.0) {
        double v = k * t.step;
        // A multiple that rounding left near zero becomes exactly 0, so its label has no sign or
        // residue.
        if (std::fabs(v) < eps)
            v = 0.0;
        t.values.push_back(v);
    }
    const double lg = std::log10(t.step);
    // Decimals follow the step's exponent. Step 0.2 gives lg of about -0.70 and 1 decimal, step
    // 0.05 gives 2, and any step of 1 or more gives 0.
    t.decimals = lg >= 0.0 ? 0 : static_cast<int>(std::ceil(-lg - 1e-9));
    return t;
}

std::string formatTick(double value, int decimals)
{
    char buf[64];
    const double a = std::fabs(value);
    // Values of 1e9 and more, and tiny nonzero ones asked for with more than six decimals, switch
    // to three significant digits instead of a long fixed string.
    if (a != 0.0 && (a >= 1e9 || (a < 1e-6 && decimals > 6))) {
        std::snprintf(buf, sizeof buf, "%.3g", value);
        return buf;
    }
    decimals = std::clamp(decimals, 0, 12);
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    std::string s = buf;
    // "-0", "-0.00": a rounded zero carries no sign.
    if (s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos)
        s.erase(0, 1);
    return s;
}

std::optional<Range> dataExtent(const double* values, std::size_t count)
{
    // Starting at +inf and -inf, lo stays above hi until a finite value is seen. That is how an
    // empty or all-NaN input gives nullopt.
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < count; ++i) {
        const double v = values[i];
        if (!std::isfinite(v))
            continue;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    if (lo > hi)
        return std::nullopt;
    return Range{lo, hi};
}

Range sanitizeRange(double min, double max, Range fallback)
{
    if (!std::isfinite(min) || !std::isfinite(max))
        return fallback;
    if (min > max)
        std::swap(min, max);
    if (min == max) {
        // A single value gets a span of its own: 4 becomes 2..6, and 0 becomes -0.5..0.5.
        const double pad = min == 0.0 ? 0.5 : std::fabs(min) * 0.5;
        return Range{min - pad, max + pad};
    }
    return Range{min, max};
}

Range autoscaleRange(std::optional<Range> extent, int maxTicks, Range fallback)
{
    if (!extent)
        return fallback;
    Range r = sanitizeRange(extent->min, extent->max, fallback);
    // Ends on multiples of half-size ticks (and no coarser than a tenth of the
    // span on small graphs): round numbers that waste little room.
    const double step = niceStep(r.span(), std::max(10, 2 * maxTicks));
    double lo = std::floor(r.min / step + 1e-9) * step;
    double hi = std::ceil(r.max / step - 1e-9) * step;
    if (!(hi > lo))
        return r;
    // Data on an end would be drawn on the frame line: the next step gives it room.
    const double room = kAutoscaleHeadroom * (hi - lo);
    const double loRoom = r.min - lo;
    const double hiRoom = hi - r.max;
    if (loRoom < room)
        lo -= step;
    if (hiRoom < room)
        hi += step;
    return Range{lo, hi};
}

double clampToRange(double v, Range range)
{
    const double lo = std::min(range.min, range.max);
    const double hi = std::max(range.min, range.max);
    // std::clamp would return NaN unchanged, so NaN goes to the low end. Min and max are ordered
    // first because clamp needs lo <= hi.
    if (std::isnan(v))
        return lo;
    return std::clamp(v, lo, hi);
}

DataPoint clampCursor(DataPoint p, Range xRange, Range yRange)
{
    return DataPoint{clampToRange(p.x, xRange), clampToRange(p.y, yRange)};
}

std::optional<std::size_t> nearestPoint(const double* xs, const double* ys, std::size_t count,
                                        DataPoint target, Range xRange, Range yRange,
                                        const PixelRect& area)
{
    // Distance is measured in pixels, not data units, so the point nearest on screen wins even
    // when the axes differ in scale. On equal distances the earlier point is kept.
    const double tx = dataToPixelX(target.x, xRange, area);
    const double ty = dataToPixelY(target.y, yRange, area);
    std::optional<std::size_t> best;
    double bestD = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < count; ++i) {
        if (!std::isfinite(xs[i]) || !std::isfinite(ys[i]))
            continue;
        const double dx = dataToPixelX(xs[i], xRange, area) - tx;
        const double dy = dataToPixelY(ys[i], yRange, area) - ty;
        const double d = dx * dx + dy * dy;
        if (d < bestD) {
            bestD = d;
            best = i;
        }
    }
    return best;
}

std::optional<int> hitCursor(const std::vector<DataPoint>& cursors, double px, double py,
                             Range xRange, Range yRange, const PixelRect& area,
                             double tolerance)
{
    std::optional<int> best;
    double bestD = tolerance;
    for (std::size_t i = 0; i < cursors.size(); ++i) {
        const double cx = dataToPixelX(cursors[i].x, xRange, area);
        const double cy = dataToPixelY(cursors[i].y, yRange, area);
        // A cursor is a crosshair: nearness to either its vertical or its horizontal line is a
        // hit, so the smaller of the two distances counts.
        const double d = std::min(std::fabs(cx - px), std::fabs(cy - py));
        if (d <= bestD) {
            // On a tie the later cursor wins: it is drawn on top.
            bestD = d;
            best = static_cast<int>(i);
        }
    }
    return best;
}

std::optional<ZoomResult> zoomRanges(double px0, double py0, double px1, double py1, Range xRange,
                                     Range yRange, const PixelRect& area, double minPixels)
{
    // The drag rectangle is clipped to the plot area first, so a drag past the frame zooms to the
    // edge of the range. min and max let the drag go in any direction.
    const double l = std::clamp(std::min(px0, px1), area.left, area.right());
    const double r = std::clamp(std::max(px0, px1), area.left, area.right());
    const double t = std::clamp(std::min(py0, py1), area.top, area.bottom());
    const double b = std::clamp(std::max(py0, py1), area.top, area.bottom());
    if (r - l < minPixels || b - t < minPixels)
        return std::nullopt;
    ZoomResult z;
    z.x = Range{pixelToDataX(l, xRange, area), pixelToDataX(r, xRange, area)};
    // The pixel bottom maps to the lower data value, so b gives y.min and t gives y.max.
    z.y = Range{pixelToDataY(b, yRange, area), pixelToDataY(t, yRange, area)};
    // Also refuses a zoom whose converted ends came out equal or reversed, such as from a range
    // whose span is zero.
    if (!(z.x.max > z.x.min) || !(z.y.max > z.y.min))
        return std::nullopt;
    return z;
}

void ColumnEnvelope::reset(int columns)
{
    // Each column starts with lo above hi, so a column no point touched can be told apart from one
    // that was touched.
    columns = std::max(0, columns);
    lo_.assign(static_cast<std::size_t>(columns), std::numeric_limits<double>::infinity());
    hi_.assign(static_cast<std::size_t>(columns), -std::numeric_limits<double>::infinity());
}

void ColumnEnvelope::touch(int column, double py)
{
    // No bounds check here: both callers pass only columns inside 0..size-1.
    double& lo = lo_[static_cast<std::size_t>(column)];
    double& hi = hi_[static_cast<std::size_t>(column)];
    if (py < lo)
        lo = py;
    if (py > hi)
        hi = py;
}

void ColumnEnvelope::addPoint(double px, double py)
{
    if (!std::isfinite(px) || !std::isfinite(py))
        return;
    // The column is floor(px): px 3.9 falls in column 3. Negative columns and columns past the end
    // are dropped.
    const double c = std::floor(px);
    if (c < 0.0 || c >= static_cast<double>(lo_.size()))
        return;
    touch(static_cast<int>(c), py);
}

void ColumnEnvelope::addSegment(double px0, double py0, double px1, double py1)
{
    if (!std::isfinite(px0) || !std::isfinite(py0) || !std::isfinite(px1) || !std::isfinite(py1))
        return;
    if (px1 < px0) {
        std::swap(px0, px1);
        std::swap(py0, py1);
    }
    const double n = static_cast<double>(lo_.size());
    if (px1 < 0.0 || px0 >= n)
        return;
    if (px1 - px0 <= 0.0) { // vertical: both ends in one column
        addPoint(px0, py0);
        addPoint(px0, py1);
        return;
    }
    // Columns are clipped to the envelope. Each column takes the segment's y at its two edges,
    // clamped to the segment's ends. For (2.5, 10) to (4.5, 30): column 2 takes 10 and 15, column
    // 3 takes 15 and 25, and column 4 takes 25 and 30.
    const double c0 = std::max(0.0, std::floor(px0));
    const double c1 = std::min(n - 1.0, std::floor(px1));
    const double dx = px1 - px0;
    auto yAt = [&](double x) {
        return py0 + (py1 - py0) * (std::clamp(x, px0, px1) - px0) / dx;
    };
    for (double c = c0; c <= c1; c += 1.0) {
        // The segment's extent within the column [c, c+1): its ends there.
        const int col = static_cast<int>(c);
        touch(col, yAt(c));
        touch(col, yAt(c + 1.0));
    }
}

} // namespace graph_math
