#include "platform/graph/graph_math.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using namespace graph_math;

namespace {

const PixelRect kArea{50.0, 10.0, 400.0, 200.0};
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(GraphMapping, EdgesAndRoundTrip)
{
    const Range xr{0.0, 128.0};
    const Range yr{-100.0, 4100.0};
    EXPECT_DOUBLE_EQ(dataToPixelX(0.0, xr, kArea), 50.0);
    EXPECT_DOUBLE_EQ(dataToPixelX(128.0, xr, kArea), 450.0);
    EXPECT_DOUBLE_EQ(dataToPixelY(-100.0, yr, kArea), 210.0); // min at the bottom
    EXPECT_DOUBLE_EQ(dataToPixelY(4100.0, yr, kArea), 10.0);
    for (double v : {-5.0, 0.0, 17.25, 64.0, 200.0}) {
        EXPECT_NEAR(pixelToDataX(dataToPixelX(v, xr, kArea), xr, kArea), v, 1e-9);
        EXPECT_NEAR(pixelToDataY(dataToPixelY(v, yr, kArea), yr, kArea), v, 1e-9);
    }
    // A zero-span range maps to the middle instead of dividing by zero.
    EXPECT_DOUBLE_EQ(dataToPixelX(3.0, Range{3.0, 3.0}, kArea), 250.0);
    EXPECT_DOUBLE_EQ(dataToPixelY(3.0, Range{3.0, 3.0}, kArea), 110.0);
}

TEST(GraphTicks, NiceSteps)
{
    struct Case {
        double span;
        int maxTicks;
        double step;
    } cases[] = {
        {128.0, 5, 50.0},  {128.0, 7, 20.0}, {4100.0, 8, 1000.0}, {4100.0, 10, 500.0},
        {1.0, 10, 0.1},    {1.0, 4, 0.5},    {0.003, 3, 0.001},   {100.0, 10, 10.0},
        {100.0, 1, 100.0}, {7.0, 7, 1.0},    {65535.0, 6, 20000.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(niceStep(c.span, c.maxTicks), c.step, c.step * 1e-12)
            << c.span << " / " << c.maxTicks;
    EXPECT_EQ(niceStep(0.0, 5), 1.0);
    EXPECT_EQ(niceStep(kNaN, 5), 1.0);
}

TEST(GraphTicks, ValuesInsideRangeWithDecimals)
{
    Ticks t = niceTicks(Range{0.0, 128.0}, 7);
    EXPECT_EQ(t.values, (std::vector<double>{0, 20, 40, 60, 80, 100, 120}));
    EXPECT_EQ(t.decimals, 0);

    t = niceTicks(Range{-0.25, 0.31}, 6);
    EXPECT_DOUBLE_EQ(t.step, 0.1);
    ASSERT_EQ(t.values.size(), 6u);
    EXPECT_NEAR(t.values.front(), -0.2, 1e-12);
    EXPECT_EQ(t.values[2], 0.0); // exactly zero, not a rounding remainder
    EXPECT_EQ(t.decimals, 1);

    // Limits that are themselves ticks keep their ticks despite rounding.
    t = niceTicks(Range{0.1 * 3, 0.9}, 6);
    EXPECT_NEAR(t.values.front(), 0.3, 1e-12);
    EXPECT_NEAR(t.values.back(), 0.9, 1e-12);

    EXPECT_EQ(niceTicks(Range{0.0, 0.0025}, 5).decimals, 4);
    EXPECT_TRUE(niceTicks(Range{5.0, 5.0}, 5).values.empty());
    EXPECT_TRUE(niceTicks(Range{5.0, 1.0}, 5).values.empty());
    EXPECT_TRUE(niceTicks(Range{0.0, kInf}, 5).values.empty());
}

TEST(GraphTicks, Labels)
{
    EXPECT_EQ(formatTick(4096.0, 0), "4096");
    EXPECT_EQ(formatTick(0.5, 1), "0.5");
    EXPECT_EQ(formatTick(-0.0, 0), "0");
    EXPECT_EQ(formatTick(-0.0001, 2), "0.00");
    EXPECT_EQ(formatTick(-20.0, 0), "-20");
    EXPECT_EQ(formatTick(2.5e12, 0), "2.5e+12");
}

TEST(GraphAutoscale, ExtentAndRange)
{
    const double v[] = {kNaN, 12.0, -3.5, kInf, 99.0};
    const auto e = dataExtent(v, 5);
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(*e, (Range{-3.5, 99.0}));
    EXPECT_FALSE(dataExtent(v, 1).has_value());
    EXPECT_FALSE(dataExtent(nullptr, 0).has_value());

    // Widened to whole steps around the data, one step more where the data would
    // lie on the end (0, 99 of 100, 127 of 130) and so on the frame line.
    EXPECT_EQ(autoscaleRange(Range{-3.5, 99.0}, 5), (Range{-20.0, 120.0}));
    EXPECT_EQ(autoscaleRange(Range{0.0, 4095.0}, 8), (Range{-500.0, 4500.0}));
    EXPECT_EQ(autoscaleRange(Range{0.0, 127.0}, 7), (Range{-10.0, 140.0}));
    EXPECT_EQ(autoscaleRange(Range{15.0, 85.0}, 5), (Range{10.0, 90.0})); // room enough
    EXPECT_EQ(autoscaleRange(Range{12.0, 88.0}, 5), (Range{0.0, 100.0}));
    // Constant data gets a drawable range around its value.
    const Range flat = autoscaleRange(Range{1000.0, 1000.0}, 5);
    EXPECT_LT(flat.min, 1000.0);
    EXPECT_GT(flat.max, 1000.0);
    const Range zero = autoscaleRange(Range{0.0, 0.0}, 5);
    EXPECT_LT(zero.min, 0.0);
    EXPECT_GT(zero.max, 0.0);
    EXPECT_EQ(autoscaleRange(std::nullopt, 5, Range{0.0, 10.0}), (Range{0.0, 10.0}));
}

// The cases: a trace at the lowest or highest value of autoscaled data
// (TEMP frames at their minimum, a scan's saturated zeros, a RAW run 0..4095)
// must lie inside the frame, clear of its lines, on a graph of the programs' size.
TEST(GraphAutoscale, ExtremesLieInsideTheFrame)
{
    struct Case {
        Range extent;
        int maxTicks;
    } cases[] = {
        {{0.0, 4095.0}, 8}, {{512.0, 530.0}, 5}, {{0.0, 127.0}, 7},  {{-3.5, 99.0}, 5},
        {{1000.0, 1000.0}, 5}, {{0.0, 0.0}, 3}, {{1.0e-7, 9.0e-7}, 6}, {{-2048.0, 2047.0}, 9},
        {{995.0, 1000.0}, 2}, {{0.0, 1.0}, 10},
    };
    const PixelRect area = plotAreaOfFrame(40, 10, 401, 121); // a 120-pixel plot
    for (const Case& c : cases) {
        const Range r = autoscaleRange(c.extent, c.maxTicks);
        SCOPED_TRACE(testing::Message() << c.extent.min << ".." << c.extent.max);
        EXPECT_GE(c.extent.min - r.min, kAutoscaleHeadroom * r.span() * 0.999);
        EXPECT_GE(r.max - c.extent.max, kAutoscaleHeadroom * r.span() * 0.999);
        // Rows 10 and 130 are the frame lines: both extremes at least three rows off them.
        const int low = pixelOf(snapLine(dataToPixelY(c.extent.min, r, area), 1, area.top, area.bottom()));
        const int high = pixelOf(snapLine(dataToPixelY(c.extent.max, r, area), 1, area.top, area.bottom()));
        EXPECT_LE(low, 130 - 3);
        EXPECT_GE(high, 10 + 3);
        // The ends are still whole steps: round tick values.
        const double step = niceStep(sanitizeRange(c.extent.min, c.extent.max).span(),
                                     std::max(10, 2 * c.maxTicks));
        EXPECT_NEAR(r.min / step, std::round(r.min / step), 1e-6);
    }
}

TEST(GraphFrame, RangeEndsFallOnTheFrameLines)
{
    // A frame on columns 50..450 and rows 10..210.
    const PixelRect area = plotAreaOfFrame(50, 10, 401, 201);
    EXPECT_EQ(area, (PixelRect{50.5, 10.5, 400.0, 200.0}));
    const Range xr{0.0, 128.0}; // ZOOM 1:1
    const Range yr{0.0, 4100.0};
    EXPECT_EQ(pixelOf(dataToPixelX(0.0, xr, area)), 50);
    EXPECT_EQ(pixelOf(dataToPixelX(128.0, xr, area)), 450);
    EXPECT_EQ(pixelOf(dataToPixelY(0.0, yr, area)), 210);
    EXPECT_EQ(pixelOf(dataToPixelY(4100.0, yr, area)), 10);

    // A one-pixel line at either end covers the frame line itself.
    EXPECT_EQ(snapLine(dataToPixelY(0.0, yr, area), 1, area.top, area.bottom()), 210.5);
    EXPECT_EQ(snapLine(dataToPixelY(4100.0, yr, area), 1, area.top, area.bottom()), 10.5);
    EXPECT_EQ(snapLine(dataToPixelX(0.0, xr, area), 1, area.left, area.right()), 50.5);
    // A two-pixel line (the strip charts) covers the frame line and the row inside:
    // its centre is the boundary between them, rounded toward the middle.
    EXPECT_EQ(snapLine(dataToPixelY(0.0, yr, area), 2, area.top, area.bottom()), 210.0);
    EXPECT_EQ(snapLine(dataToPixelY(4100.0, yr, area), 2, area.top, area.bottom()), 11.0);
    EXPECT_EQ(snapLine(dataToPixelX(128.0, xr, area), 2, area.left, area.right()), 450.0);
    // Inside the range a line keeps within half a pixel (odd) or a pixel (even).
    for (double y : {1.0, 1234.5, 2050.0, 4099.0}) {
        const double py = dataToPixelY(y, yr, area);
        EXPECT_NEAR(snapLine(py, 1, area.top, area.bottom()), py, 0.5);
        EXPECT_NEAR(snapLine(py, 2, area.top, area.bottom()), py, 1.0);
    }
    // A frame too small for two lines keeps a drawable area.
    EXPECT_GT(plotAreaOfFrame(0, 0, 1, 0).width, 0.0);
    EXPECT_GT(plotAreaOfFrame(0, 0, 1, 0).height, 0.0);
}

TEST(GraphAutoscale, SanitizeManualRanges)
{
    EXPECT_EQ(sanitizeRange(4096.0, 0.0), (Range{0.0, 4096.0}));
    EXPECT_EQ(sanitizeRange(kNaN, 1.0, Range{2.0, 3.0}), (Range{2.0, 3.0}));
    const Range r = sanitizeRange(7.0, 7.0);
    EXPECT_LT(r.min, 7.0);
    EXPECT_GT(r.max, 7.0);
}

TEST(GraphCursors, ClampNearestAndHit)
{
    const Range xr{0.0, 128.0};
    const Range yr{0.0, 4100.0};
    EXPECT_EQ(clampCursor(DataPoint{-4.0, 5000.0}, xr, yr), (DataPoint{0.0, 4100.0}));
    EXPECT_EQ(clampCursor(DataPoint{64.0, 10.0}, xr, yr), (DataPoint{64.0, 10.0}));
    EXPECT_EQ(clampToRange(kNaN, xr), 0.0);

    const double xs[] = {0.0, 10.0, kNaN, 20.0, 30.0};
    const double ys[] = {0.0, 4000.0, 0.0, 100.0, 4000.0};
    // Pixel distance decides: x 19 y 3000 is nearer to (10, 4000) on this area than to (20, 100).
    auto i = nearestPoint(xs, ys, 5, DataPoint{19.0, 3000.0}, xr, yr, kArea);
    ASSERT_TRUE(i.has_value());
    EXPECT_EQ(*i, 1u);
    i = nearestPoint(xs, ys, 5, DataPoint{21.0, 0.0}, xr, yr, kArea);
    EXPECT_EQ(*i, 3u);
    EXPECT_FALSE(nearestPoint(xs, ys, 0, DataPoint{}, xr, yr, kArea).has_value());

    const std::vector<DataPoint> cursors{{32.0, 1025.0}, {96.0, 3075.0}};
    const double c0x = dataToPixelX(32.0, xr, kArea);
    const double c1y = dataToPixelY(3075.0, yr, kArea);
    EXPECT_EQ(hitCursor(cursors, c0x + 4.0, 150.0, xr, yr, kArea, 6.0), 0);
    EXPECT_EQ(hitCursor(cursors, 300.0, c1y - 5.0, xr, yr, kArea, 6.0), 1);
    EXPECT_FALSE(hitCursor(cursors, c0x + 20.0, c1y + 20.0, xr, yr, kArea, 6.0).has_value());
    EXPECT_FALSE(hitCursor({}, 0.0, 0.0, xr, yr, kArea, 6.0).has_value());
}

TEST(GraphZoom, RectangleToRanges)
{
    const Range xr{0.0, 400.0}; // one data unit per pixel
    const Range yr{0.0, 200.0};
    // Corners in any order give the same ranges.
    for (auto [x0, y0, x1, y1] : {std::tuple{150.0, 60.0, 250.0, 160.0},
                                  std::tuple{250.0, 160.0, 150.0, 60.0},
                                  std::tuple{150.0, 160.0, 250.0, 60.0}}) {
        const auto z = zoomRanges(x0, y0, x1, y1, xr, yr, kArea);
        ASSERT_TRUE(z.has_value());
        EXPECT_NEAR(z->x.min, 100.0, 1e-9);
        EXPECT_NEAR(z->x.max, 200.0, 1e-9);
        EXPECT_NEAR(z->y.min, 50.0, 1e-9);
        EXPECT_NEAR(z->y.max, 150.0, 1e-9);
    }
    // Dragged beyond the plot area: clipped to it.
    auto z = zoomRanges(0.0, 0.0, 250.0, 500.0, xr, yr, kArea);
    ASSERT_TRUE(z.has_value());
    EXPECT_NEAR(z->x.min, 0.0, 1e-9);
    EXPECT_NEAR(z->y.min, 0.0, 1e-9);
    EXPECT_NEAR(z->y.max, 200.0, 1e-9);
    // A click or a thin stroke is no zoom.
    EXPECT_FALSE(zoomRanges(100.0, 100.0, 101.0, 101.0, xr, yr, kArea).has_value());
    EXPECT_FALSE(zoomRanges(100.0, 100.0, 300.0, 102.0, xr, yr, kArea).has_value());
    EXPECT_FALSE(zoomRanges(0.0, 0.0, 20.0, 5.0, xr, yr, kArea).has_value()); // outside
}

TEST(GraphEnvelope, ColumnsTakeSegmentExtents)
{
    ColumnEnvelope env(10);
    EXPECT_FALSE(env.has(0));
    env.addSegment(0.5, 10.0, 2.5, 30.0); // columns 0..2, y rising 10 per pixel
    EXPECT_DOUBLE_EQ(env.low(0), 10.0);
    EXPECT_DOUBLE_EQ(env.high(0), 15.0);
    EXPECT_DOUBLE_EQ(env.low(1), 15.0);
    EXPECT_DOUBLE_EQ(env.high(1), 25.0);
    EXPECT_DOUBLE_EQ(env.low(2), 25.0);
    EXPECT_DOUBLE_EQ(env.high(2), 30.0);
    EXPECT_FALSE(env.has(3));

    env.addSegment(5.2, 40.0, 5.2, 2.0); // vertical
    EXPECT_DOUBLE_EQ(env.low(5), 2.0);
    EXPECT_DOUBLE_EQ(env.high(5), 40.0);

    env.addSegment(8.5, 1.0, 14.0, 1.0); // partly beyond the last column
    EXPECT_TRUE(env.has(9));
    env.addSegment(-5.0, 0.0, -1.0, 0.0); // left of the columns: dropped
    env.addPoint(3.0, kNaN);
    EXPECT_FALSE(env.has(3));
    env.addPoint(3.7, 7.0);
    EXPECT_DOUBLE_EQ(env.low(3), 7.0);
}

} // namespace
