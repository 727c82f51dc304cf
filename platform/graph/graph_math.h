// Coordinate mapping, axis ticks, autoscaling, cursor and zoom arithmetic of the
// graph and strip-chart widgets. Pure functions: no widget, no display.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace graph_math {

struct Range {
    double min = 0.0;
    double max = 1.0;
    double span() const { return max - min; }
    bool contains(double v) const { return v >= min && v <= max; }
    bool operator==(const Range&) const = default;
};

// The plot area in pixels (left/top edge and size), y growing downwards.
struct PixelRect {
    double left = 0.0;
    double top = 0.0;
    double width = 1.0;
    double height = 1.0;
    double right() const { return left + width; }
    double bottom() const { return top + height; }
    bool operator==(const PixelRect&) const = default;
};

struct DataPoint {
    double x = 0.0;
    double y = 0.0;
    bool operator==(const DataPoint&) const = default;
};

// ---- Mapping ------------------------------------------------------------------
// x: range.min at the left edge, range.max at the right edge. y: range.min at
// the bottom edge, range.max at the top. A range of zero span maps to the middle.
// The graphs map onto plotAreaOfFrame(), so the edges are the frame lines.
double dataToPixelX(double x, Range range, const PixelRect& area);
double dataToPixelY(double y, Range range, const PixelRect& area);
double pixelToDataX(double px, Range range, const PixelRect& area);
double pixelToDataY(double py, Range range, const PixelRect& area);

// The plot area of a frame drawn on the pixel columns left .. left + width - 1 and
// the rows top .. top + height - 1: its edges run through the centres of the frame
// lines. A value at either end of a range then falls on the frame line, where the
// trace is drawn over the frame, never beside it outside the drawn area.
PixelRect plotAreaOfFrame(int left, int top, int width, int height);
// The pixel column (or row) that a mapped coordinate lies in.
int pixelOf(double coordinate);
// Where a line of a whole number of pixels in width is drawn through coordinate so
// that it covers whole pixels: on a pixel centre for an odd width; on a pixel
// boundary for an even width, rounded toward the middle of lo..hi (the plot area's
// edges), so that a line on an edge covers the frame line and the pixels inside it.
double snapLine(double coordinate, int width, double lo, double hi);

// ---- Ticks --------------------------------------------------------------------
// A "nice" step (1, 2 or 5 times a power of ten) giving at most maxTicks
// intervals over span; at least 1 interval is assumed.
double niceStep(double span, int maxTicks);

struct Ticks {
    std::vector<double> values; // ascending, all within the range
    double step = 0.0;
    int decimals = 0; // digits after the point that label every tick exactly
};
// Tick positions at multiples of niceStep(range, maxTicks) inside range.
// An empty, inverted or non-finite range gives no ticks.
Ticks niceTicks(Range range, int maxTicks);
// The label of a tick: fixed notation with the given decimals, "-0" shown as
// "0"; very large or small magnitudes in exponent notation.
std::string formatTick(double value, int decimals);

// ---- Autoscale ----------------------------------------------------------------
// Minimum and maximum of the finite values (NaN and infinities skipped); no
// value at all gives nullopt.
std::optional<Range> dataExtent(const double* values, std::size_t count);
// The axis range for data spanning extent: widened to multiples of the nice
// step for 2 * maxTicks (at least 10) intervals, and by one step more at an end
// that the data would reach within kAutoscaleHeadroom of the span, so that the
// extremes lie inside the frame, not on it; a zero-span extent is widened around
// its value; no data gives fallback.
constexpr double kAutoscaleHeadroom = 0.03;
Range autoscaleRange(std::optional<Range> extent, int maxTicks, Range fallback = Range{0.0, 1.0});
// Orders min and max; equal or non-finite limits are replaced so that the
// range can be drawn (the value +-0.5, or fallback).
Range sanitizeRange(double min, double max, Range fallback = Range{0.0, 1.0});

// ---- Cursors ------------------------------------------------------------------
double clampToRange(double v, Range range);
DataPoint clampCursor(DataPoint p, Range xRange, Range yRange);
// Index of the point nearest to (x, y) in pixel distance, among count points;
// nullopt when count is 0. xs and ys are data values; points with a
// non-finite coordinate are skipped.
std::optional<std::size_t> nearestPoint(const double* xs, const double* ys, std::size_t count,
                                        DataPoint target, Range xRange, Range yRange,
                                        const PixelRect& area);
// Which cursor a press at pixel (px, py) grabs: the index (0-based) of the
// cursor whose vertical or horizontal line lies within tolerance pixels,
// nearest first; nullopt when none is close enough.
std::optional<int> hitCursor(const std::vector<DataPoint>& cursors, double px, double py,
                             Range xRange, Range yRange, const PixelRect& area,
                             double tolerance);

// ---- Zoom ---------------------------------------------------------------------
struct ZoomResult {
    Range x;
    Range y;
};
// The data ranges covered by the pixel rectangle between two corners (any
// order), clipped to the plot area. nullopt when the rectangle is narrower or
// lower than minPixels (a click, not a zoom).
std::optional<ZoomResult> zoomRanges(double px0, double py0, double px1, double py1, Range xRange,
                                     Range yRange, const PixelRect& area, double minPixels = 4.0);

// ---- High-density drawing -----------------------------------------------------
// Per pixel column, the lowest and highest pixel y that any segment reaches in
// that column: at high density the graph draws one vertical stroke per column
// instead of every segment.
class ColumnEnvelope {
public:
    explicit ColumnEnvelope(int columns = 0) { reset(columns); }
    void reset(int columns);
    int columns() const { return static_cast<int>(lo_.size()); }
    // Pixel coordinates relative to the first column (column c covers [c, c+1)).
    // Parts outside the columns are dropped.
    void addSegment(double px0, double py0, double px1, double py1);
    void addPoint(double px, double py);
    bool has(int column) const { return lo_[column] <= hi_[column]; }
    double low(int column) const { return lo_[column]; }   // smallest pixel y
    double high(int column) const { return hi_[column]; }  // largest pixel y

private:
    void touch(int column, double py);
    std::vector<double> lo_;
    std::vector<double> hi_;
};

} // namespace graph_math
