/*
 * Checks GraphWidget and StripChartWidget from outside: plot storage by handle, axis autoscaling
 * and manual ranges, cursor placement, mouse gestures, repaint coalescing, and the pixels each
 * widget renders. The helpers map data values to widget pixels with graph_math and the widget's
 * own plotArea and axis ranges, then test image pixels against 0xRRGGBB colours with a per-channel
 * tolerance. Mouse tests share a fixture that fixes both ranges and shows the widget, so each data
 * point has a known pixel. main selects the offscreen platform unless one is set and creates the
 * QApplication before any test runs.
 */
#include "platform/graph/graph_widget.h"
#include "platform/graph/strip_chart_widget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using graph_math::DataPoint;
using graph_math::Range;

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        // Returning false passes the event on, so counting never suppresses the widget's own
        // painting.
        return false;
    }
};

QPoint toPixel(const GraphWidget& g, double x, double y)
{
    // Axis 0 gives x and axis 1 gives y; each coordinate is rounded to the nearest pixel with
    // lround, so a point can be up to half a pixel from the exact mapping.
    const graph_math::PixelRect a = g.plotArea();
    return QPoint(static_cast<int>(std::lround(graph_math::dataToPixelX(x, g.axisRange(0), a))),
                  static_cast<int>(std::lround(graph_math::dataToPixelY(y, g.axisRange(1), a))));
}

bool near(QRgb c, uint32_t rgb, int tolerance = 60)
{
    // Each channel is compared separately. For example, pixel (30, 150, 20) is near 0x00A000 at
    // tolerance 60: red differs by 30, green by 10, blue by 20.
    return std::abs(qRed(c) - static_cast<int>((rgb >> 16) & 0xFF)) <= tolerance &&
           std::abs(qGreen(c) - static_cast<int>((rgb >> 8) & 0xFF)) <= tolerance &&
           std::abs(qBlue(c) - static_cast<int>(rgb & 0xFF)) <= tolerance;
}

// An antialiased line off the pixel grid blends with the background: for
// the primaries, the line's channel clearly leads the other two.
bool tinted(QRgb c, int channel)
{
    const int v[3] = {qRed(c), qGreen(c), qBlue(c)};
    // For green (channel 1), pixel (40, 180, 90) is tinted: 180 exceeds both 90 + 60 and 40 + 60.
    return v[channel] > v[(channel + 1) % 3] + 60 && v[channel] > v[(channel + 2) % 3] + 60;
}

// Pixels of a colour in a small square around p.
int countAround(const QImage& img, QPoint p, uint32_t rgb, int radius = 2)
{
    // A square of side 2 * radius + 1, 25 pixels for radius 2; img.valid skips positions outside
    // the image, so points near an edge count fewer pixels.
    int n = 0;
    for (int y = p.y() - radius; y <= p.y() + radius; ++y)
        for (int x = p.x() - radius; x <= p.x() + radius; ++x)
            if (img.valid(x, y) && near(img.pixel(x, y), rgb))
                ++n;
    return n;
}

std::vector<double> values(GraphWidget& g, int handle, bool wantX)
{
    std::vector<double> x, y;
    // EXPECT rather than ASSERT because the helper returns a value; on failure the vectors stay
    // empty and the caller's comparison fails as well.
    EXPECT_TRUE(g.plotData(handle, &x, &y));
    return wantX ? x : y;
}

TEST(GraphWidgetPlots, KeptAndDeletedByHandleAndAll)
{
    GraphWidget g;
    // After the colour come a drawing style, a point marker and a dash pattern, as the named
    // constants in the other tests show.
    const int a = g.addPlot({0, 1, 2}, {5, 6, 7}, 0xFF0000, GraphWidget::THIN_LINE, 0, 0);
    const int b = g.addPlot({0, 1}, {1, 1}, 0x00FF00, GraphWidget::CONNECTED_POINTS, 0, 0);
    // c has a's colour and style, which makes the later check meaningful: deleting a must leave
    // the data of c intact.
    const int c = g.addPlot({3, 4}, {8, 9}, 0xFF0000, GraphWidget::THIN_LINE, 0, 0);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    ASSERT_GT(c, 0);
    EXPECT_NE(a, b);
    EXPECT_NE(b, c);
    EXPECT_EQ(g.plotCount(), 3u);

    EXPECT_TRUE(g.deletePlot(a));
    EXPECT_FALSE(g.hasPlot(a));
    EXPECT_FALSE(g.deletePlot(a)); // twice
    // Handle 0 and unknown handles are refused; valid handles are positive.
    EXPECT_FALSE(g.deletePlot(0));
    EXPECT_FALSE(g.deletePlot(9999));
    // The plot that shared a's batch is untouched.
    uint32_t rgb = 0;
    std::vector<double> x, y;
    ASSERT_TRUE(g.plotData(c, &x, &y, &rgb));
    EXPECT_EQ(x, (std::vector<double>{3, 4}));
    EXPECT_EQ(y, (std::vector<double>{8, 9}));
    EXPECT_EQ(rgb, 0xFF0000u);
    EXPECT_EQ(g.plotCount(), 2u);

    g.deleteAllPlots();
    EXPECT_EQ(g.plotCount(), 0u);
    EXPECT_FALSE(g.hasPlot(b));
    // Handles are not reused: an old handle never deletes a new plot.
    const int d = g.addPlot({0, 1}, {0, 1}, 0x0000FF, 0, 0, 0);
    EXPECT_NE(d, a);
    EXPECT_NE(d, b);
    EXPECT_NE(d, c);
    // b went with deleteAllPlots, so its handle is refused instead of reaching any newer plot.
    EXPECT_FALSE(g.deletePlot(b));
    EXPECT_TRUE(g.hasPlot(d));
}

TEST(GraphWidgetPlots, RefusesMismatchedOrEmptyArrays)
{
    GraphWidget g;
    // Arrays of unequal length are refused with -1 and nothing is stored; plotCount stays 0 below.
    EXPECT_EQ(g.addPlot({0, 1}, {0}, 0, 0, 0, 0), -1);
    EXPECT_EQ(g.addPlot(std::vector<double>{}, std::vector<double>{}, 0, 0, 0, 0), -1);
    EXPECT_EQ(g.addPlot(nullptr, nullptr, 2, 0, 0, 0, 0), -1);
    EXPECT_EQ(g.plotCount(), 0u);
}

TEST(GraphWidgetPlots, ManyTwoPointPlotsSurviveDeletionAndCompaction)
{
    GraphWidget g;
    const int n = 65536;
    std::vector<int> handles;
    handles.reserve(n);
    for (int i = 0; i < n; ++i) {
        const double x[2] = {double(i), double(i + 1)};
        // y wraps at 4096, so every value lies in 0..4095; i = 4097 gives 1 and 4098.
        const double y[2] = {double(i % 4096), double((i + 1) % 4096)};
        handles.push_back(g.addPlot(x, y, 2, 0x00FF00, GraphWidget::CONNECTED_POINTS,
                                    GraphWidget::NO_POINT, GraphWidget::SOLID));
    }
    EXPECT_EQ(g.plotCount(), size_t(n));
    // Autoscaled around the data, with a step of room at each end.
    EXPECT_LT(g.axisRange(GraphWidget::X_AXIS).min, 0.0);
    // The headroom below zero is under 15 percent of the data width of n.
    EXPECT_GT(g.axisRange(GraphWidget::X_AXIS).min, -0.15 * n);
    // The last plot ends at x = n, so the range must reach it.
    EXPECT_GE(g.axisRange(GraphWidget::X_AXIS).max, double(n));

    // Every even plot goes: the tombstones outgrow the live plots and the batch compacts.
    for (int i = 0; i < n; i += 2)
        ASSERT_TRUE(g.deletePlot(handles[size_t(i)]));
    EXPECT_EQ(g.plotCount(), size_t(n / 2));
    // Indices from the start, from the middle and at the end check that compaction kept each
    // surviving plot's data under its original handle.
    for (int i : {1, 4097, 30001, n - 1}) {
        EXPECT_EQ(values(g, handles[size_t(i)], true), (std::vector<double>{double(i), double(i + 1)}));
        // For i = 4097 the first y is 4097 % 4096 = 1.
        EXPECT_EQ(values(g, handles[size_t(i)], false)[0], double(i % 4096));
    }
    EXPECT_FALSE(g.hasPlot(handles[2]));
    // Still deletable by handle after compaction; autoscale follows what is left.
    for (int i = n / 2 + 1; i < n; i += 2)
        ASSERT_TRUE(g.deletePlot(handles[size_t(i)]));
    EXPECT_LE(g.axisRange(GraphWidget::X_AXIS).max, n / 2 + 4096.0);
    EXPECT_TRUE(g.hasPlot(handles[1]));
}

TEST(GraphWidgetAxes, AutoscaleFollowsDataAndManualHolds)
{
    GraphWidget g;
    g.resize(400, 300);
    const int h = g.addPlot({0, 127}, {100, 4000}, 0x00FF00, 0, 0, 0);
    Range x = g.axisRange(GraphWidget::X_AXIS);
    Range y = g.axisRange(GraphWidget::LEFT_Y_AXIS);
    EXPECT_LE(x.min, 0.0);
    EXPECT_GE(x.max, 127.0);
    EXPECT_LE(y.min, 100.0);
    EXPECT_GE(y.max, 4000.0);
    // Autoscaled headroom stays bounded: data up to 4000 must not push the top past 5000.
    EXPECT_LT(y.max, 5000.0);

    // Minimum and maximum are given in reverse; the stored range comes out as 0..4096.
    g.setAxisScaling(GraphWidget::LEFT_Y_AXIS, true, 4096.0, 0.0);
    EXPECT_TRUE(g.axisManual(GraphWidget::LEFT_Y_AXIS));
    EXPECT_EQ(g.axisRange(GraphWidget::LEFT_Y_AXIS), (Range{0.0, 4096.0}));
    // A manual axis ignores new data, even values of -50000 and 50000.
    g.addPlot({0, 1}, {-50000, 50000}, 0xFF0000, 0, 0, 0);
    EXPECT_EQ(g.axisRange(GraphWidget::LEFT_Y_AXIS), (Range{0.0, 4096.0}));

    // Back to autoscaling: the range now covers both plots, including the ±50000 one.
    g.setAxisScaling(GraphWidget::LEFT_Y_AXIS, false, 0, 0);
    y = g.axisRange(GraphWidget::LEFT_Y_AXIS);
    EXPECT_LE(y.min, -50000.0);
    EXPECT_GE(y.max, 50000.0);
    g.deleteAllPlots();
    (void)h;
    // With no data left, autoscaling still yields a finite range with max above min.
    y = g.axisRange(GraphWidget::LEFT_Y_AXIS);
    EXPECT_TRUE(std::isfinite(y.min) && std::isfinite(y.max) && y.max > y.min);
}

TEST(GraphWidgetCursors, UnplacedCursorsFollowTheRangesSetAfterThem)
{
    GraphWidget g;
    g.resize(400, 300);
    g.setCursorCount(2); // as a resource sets up a graph: cursors, then ranges
    g.setAxisScaling(GraphWidget::X_AXIS, true, 0.0, 128.0);
    g.setAxisScaling(GraphWidget::LEFT_Y_AXIS, true, 0.0, 4100.0);
    // Unplaced cursors sit at thirds of the x range (128 / 3 and 2 * 128 / 3) and at the middle of
    // y (4100 / 2 = 2050).
    EXPECT_NEAR(g.cursor(1).x, 128.0 / 3.0, 1e-9);
    EXPECT_NEAR(g.cursor(2).x, 2.0 * 128.0 / 3.0, 1e-9);
    EXPECT_NEAR(g.cursor(1).y, 2050.0, 1e-9);
    // Once set, a cursor stays where it was put.
    g.setCursor(1, 5.0, 6.0);
    g.setAxisScaling(GraphWidget::X_AXIS, true, 0.0, 64.0);
    EXPECT_EQ(g.cursor(1), (DataPoint{5.0, 6.0}));
    EXPECT_NEAR(g.cursor(2).x, 2.0 * 64.0 / 3.0, 1e-9);
}

TEST(GraphWidgetCursors, CountPositionsAndIndices)
{
    GraphWidget g;
    g.resize(400, 300);
    g.setAxisScaling(GraphWidget::X_AXIS, true, 0.0, 128.0);
    g.setAxisScaling(GraphWidget::LEFT_Y_AXIS, true, 0.0, 4100.0);
    EXPECT_EQ(g.cursorCount(), 0);
    // With no cursors, setCursor fails.
    EXPECT_FALSE(g.setCursor(1, 1.0, 1.0));
    g.setCursorCount(5);
    // The count is capped at 2: asking for 5 gives 2.
    EXPECT_EQ(g.cursorCount(), 2);
    // New cursors start inside the ranges, apart from each other.
    const DataPoint c1 = g.cursor(1);
    const DataPoint c2 = g.cursor(2);
    EXPECT_GT(c1.x, 0.0);
    EXPECT_LT(c1.x, c2.x);
    EXPECT_LT(c2.x, 128.0);

    EXPECT_TRUE(g.setCursor(1, 10.7, 2047.9));
    EXPECT_TRUE(g.setCursor(2, 3.2, 1023.2));
    EXPECT_EQ(g.cursor(1), (DataPoint{10.7, 2047.9}));
    EXPECT_EQ(g.cursor(2), (DataPoint{3.2, 1023.2}));
    // Cursor indices are 1-based: 0 and 3 are refused, and cursor(3) returns a default DataPoint.
    EXPECT_FALSE(g.setCursor(0, 1.0, 1.0));
    EXPECT_FALSE(g.setCursor(3, 1.0, 1.0));
    EXPECT_EQ(g.cursor(3), DataPoint{});
    // A position set by the program is kept as given, even outside the view.
    EXPECT_TRUE(g.setCursor(2, 500.0, -1.0));
    EXPECT_EQ(g.cursor(2), (DataPoint{500.0, -1.0}));
    // Shrinking to one cursor drops cursor 2, so setCursor(2) fails.
    g.setCursorCount(1);
    EXPECT_EQ(g.cursorCount(), 1);
    EXPECT_FALSE(g.setCursor(2, 1.0, 1.0));
}

class GraphWidgetMouse : public ::testing::Test {
protected:
    // Both ranges are fixed by hand so toPixel maps data to known pixels; the widget is shown and
    // exposed before QTest sends it mouse events.
    void SetUp() override
    {
        g = std::make_unique<GraphWidget>();
        g->resize(420, 300);
        g->setAxisScaling(GraphWidget::X_AXIS, true, 0.0, 128.0);
        g->setAxisScaling(GraphWidget::LEFT_Y_AXIS, true, 0.0, 4100.0);
        g->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(g.get()));
    }
    std::unique_ptr<GraphWidget> g;
};

TEST_F(GraphWidgetMouse, CtrlDragZoomsToTheRectangle)
{
    // The spies are created before the gesture so they record every signal it emits.
    QSignalSpy zoomed(g.get(), &GraphWidget::zoomed);
    QSignalSpy moved(g.get(), &GraphWidget::cursorMoved);
    g->setCursorCount(2);
    const QPoint from = toPixel(*g, 32.0, 3000.0);
    const QPoint to = toPixel(*g, 64.0, 1000.0);
    // Holding Ctrl on press and release marks the drag as a zoom rather than a cursor move; the
    // corners are given in data values, upper-left to lower-right.
    QTest::mousePress(g.get(), Qt::LeftButton, Qt::ControlModifier, from);
    QTest::mouseMove(g.get(), to);
    QTest::mouseRelease(g.get(), Qt::LeftButton, Qt::ControlModifier, to);
    ASSERT_EQ(zoomed.count(), 1);
    EXPECT_EQ(moved.count(), 0); // a zoom moves no cursor
    EXPECT_TRUE(g->axisManual(GraphWidget::X_AXIS));
    const Range x = g->axisRange(GraphWidget::X_AXIS);
    const Range y = g->axisRange(GraphWidget::LEFT_Y_AXIS);
    // Within a pixel of the dragged data values.
    EXPECT_NEAR(x.min, 32.0, 0.5);
    EXPECT_NEAR(x.max, 64.0, 0.5);
    // y gets a wider tolerance because one pixel spans far more data units on 0..4100 than on
    // 0..128.
    EXPECT_NEAR(y.min, 1000.0, 25.0);
    EXPECT_NEAR(y.max, 3000.0, 25.0);

    // A Ctrl+click without a drag is no zoom.
    QTest::mouseClick(g.get(), Qt::LeftButton, Qt::ControlModifier, to);
    // A click leaves too small a rectangle to zoom, so the signal count and ranges are unchanged.
    EXPECT_EQ(zoomed.count(), 1);
    EXPECT_NEAR(g->axisRange(GraphWidget::X_AXIS).min, 32.0, 0.5);
}

TEST_F(GraphWidgetMouse, DraggingACursorReportsItsIndexAndPosition)
{
    g->setCursorCount(2);
    g->setCursor(1, 20.0, 1000.0);
    g->setCursor(2, 100.0, 3000.0);
    QSignalSpy moved(g.get(), &GraphWidget::cursorMoved);
    // The press is at cursor 2's x but far from its y of 3000, so it grabs the cursor by its
    // vertical line.
    QTest::mousePress(g.get(), Qt::LeftButton, Qt::NoModifier, toPixel(*g, 100.0, 2000.0));
    const QPoint to = toPixel(*g, 80.0, 2500.0);
    QTest::mouseMove(g.get(), to);
    QTest::mouseRelease(g.get(), Qt::LeftButton, Qt::NoModifier, to);
    ASSERT_GE(moved.count(), 1);
    // The first argument of cursorMoved is the 1-based index of the cursor moved.
    EXPECT_EQ(moved.last().at(0).toInt(), 2);
    EXPECT_NEAR(g->cursor(2).x, 80.0, 0.5);
    EXPECT_NEAR(g->cursor(2).y, 2500.0, 25.0);
    // Cursor 1 was not under the press and must not move.
    EXPECT_EQ(g->cursor(1), (DataPoint{20.0, 1000.0}));

    // Dragged beyond the plot area: the cursor stays on the edge of the view.
    QTest::mousePress(g.get(), Qt::LeftButton, Qt::NoModifier, toPixel(*g, 20.0, 1000.0));
    // The widget's top-right corner lies outside the plot area; the cursor is clamped to the
    // maximum of both ranges, (128, 4100).
    QTest::mouseMove(g.get(), QPoint(g->width() - 1, 1));
    QTest::mouseRelease(g.get(), Qt::LeftButton, Qt::NoModifier, QPoint(g->width() - 1, 1));
    EXPECT_EQ(moved.last().at(0).toInt(), 1);
    EXPECT_EQ(g->cursor(1), (DataPoint{128.0, 4100.0}));
}

// Cursors that follow another graph's: clicks and drags leave them where the program
// set them, a Ctrl+drag still zooms.
TEST_F(GraphWidgetMouse, CursorsThatAreNotMovableStayWhereTheyWereSet)
{
    g->setCursorCount(2);
    g->setCursorsMovable(false);
    EXPECT_FALSE(g->cursorsMovable());
    ASSERT_TRUE(g->setCursor(1, 20.0, 1000.0));
    ASSERT_TRUE(g->setCursor(2, 100.0, 3000.0));
    QSignalSpy moved(g.get(), &GraphWidget::cursorMoved);
    QSignalSpy zoomed(g.get(), &GraphWidget::zoomed);
    const QPoint to = toPixel(*g, 64.0, 2000.0);
    QTest::mousePress(g.get(), Qt::LeftButton, Qt::NoModifier, toPixel(*g, 100.0, 3000.0));
    QTest::mouseMove(g.get(), to);
    QTest::mouseRelease(g.get(), Qt::LeftButton, Qt::NoModifier, to);
    // A plain click, which would otherwise place a cursor, is also ignored while cursors are not
    // movable.
    QTest::mouseClick(g.get(), Qt::LeftButton, Qt::NoModifier, toPixel(*g, 30.0, 500.0));
    EXPECT_EQ(moved.count(), 0);
    EXPECT_EQ(g->cursor(1), (DataPoint{20.0, 1000.0}));
    EXPECT_EQ(g->cursor(2), (DataPoint{100.0, 3000.0}));

    QTest::mousePress(g.get(), Qt::LeftButton, Qt::ControlModifier, toPixel(*g, 32.0, 3000.0));
    QTest::mouseMove(g.get(), to);
    QTest::mouseRelease(g.get(), Qt::LeftButton, Qt::ControlModifier, to);
    // Zooming is independent of cursor movability.
    EXPECT_EQ(zoomed.count(), 1);

    g->setCursorsMovable(true);
    QTest::mouseClick(g.get(), Qt::LeftButton, Qt::NoModifier, toPixel(*g, 60.0, 2500.0));
    // Once movable again, a single click moves a cursor, emitting cursorMoved once.
    EXPECT_EQ(moved.count(), 1);
}

TEST_F(GraphWidgetMouse, SnappingCursorTakesAPlottedPoint)
{
    g->addPlot({10, 20, 30}, {500, 2500, 1500}, 0x00FF00, GraphWidget::THIN_LINE, 0, 0);
    g->setCursorCount(1);
    g->setCursorSnapToPoints(true);
    // The click at (21, 2300) is nearest by pixel distance to the plotted point (20, 2500), and
    // the cursor takes that point exactly.
    QTest::mouseClick(g.get(), Qt::LeftButton, Qt::NoModifier, toPixel(*g, 21.0, 2300.0));
    EXPECT_EQ(g->cursor(1), (DataPoint{20.0, 2500.0}));
}

TEST_F(GraphWidgetMouse, RightAndDoubleClicksAreNotSwallowed)
{
    g->setCursorCount(2);
    const DataPoint before = g->cursor(1);
    const QPointF pos = toPixel(*g, 64.0, 2000.0);
    QMouseEvent right(QEvent::MouseButtonPress, pos, g->mapToGlobal(pos), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(g.get(), &right);
    // A press that is not accepted propagates to the parent widget, and the cursor stays put.
    EXPECT_FALSE(right.isAccepted());
    EXPECT_EQ(g->cursor(1), before);

    // An event filter, as the user-interface layer installs, sees double clicks.
    struct Seen : QObject {
        int doubles = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::MouseButtonDblClick)
                ++doubles;
            return false;
        }
    } seen;
    g->installEventFilter(&seen);
    // A double click must reach installed event filters, not be consumed as two cursor clicks.
    QTest::mouseDClick(g.get(), Qt::LeftButton, Qt::NoModifier, pos.toPoint());
    EXPECT_EQ(seen.doubles, 1);
}

TEST_F(GraphWidgetMouse, RepaintsAreCoalesced)
{
    PaintCounter counter;
    g->installEventFilter(&counter);
    // Paints left over from showing the widget are flushed first, so the counter sees only those
    // caused by the loop.
    QApplication::processEvents();
    counter.paints = 0;
    // 2000 plot additions plus cursor counts set to 0, 2, 1 and 0 (at i = 0, 500, 1000, 1500) must
    // not paint once each: at most two paint events may follow.
    for (int i = 0; i < 2000; ++i) {
        const double x[2] = {double(i % 128), double(i % 128 + 1)};
        const double y[2] = {double(i), double(i + 1)};
        g->addPlot(x, y, 2, 0x00FF00, GraphWidget::CONNECTED_POINTS, 0, 0);
        if (i % 500 == 0)
            g->setCursorCount(i % 3);
    }
    QApplication::processEvents();
    EXPECT_GE(counter.paints, 1);
    EXPECT_LE(counter.paints, 2);
}

TEST(GraphWidgetRender, PlotColoursCursorsAndDashes)
{
    GraphWidget g;
    g.resize(420, 300);
    g.setAxisScaling(GraphWidget::X_AXIS, true, 0.0, 100.0);
    g.setAxisScaling(GraphWidget::LEFT_Y_AXIS, true, 0.0, 100.0);
    g.addPlot({0, 100}, {25, 25}, 0xFF0000, GraphWidget::THIN_LINE, 0, GraphWidget::SOLID);
    g.addPlot({0, 50, 100}, {75, 75, 75}, 0x0000FF, GraphWidget::THIN_LINE, 0, GraphWidget::DASH);
    g.addPlot({50}, {50}, 0x008080, GraphWidget::SCATTER, GraphWidget::SOLID_SQUARE, 0);
    g.setCursorCount(1);
    g.setCursor(1, 80.0, 10.0);
    // renderToImage draws the widget into an image, so this test needs no shown window.
    const QImage img = g.renderToImage();
    ASSERT_FALSE(img.isNull());

    EXPECT_GT(countAround(img, toPixel(g, 33.0, 25.0), 0xFF0000), 0);
    // radius 1 checks a 3 by 3 square; more than 4 of its 9 pixels must be teal for a solid square
    // marker.
    EXPECT_GT(countAround(img, toPixel(g, 50.0, 50.0), 0x008080, 1), 4);
    // No red away from the red line at y = 25.
    EXPECT_EQ(countAround(img, toPixel(g, 33.0, 60.0), 0xFF0000), 0);
    // An empty point shows the plot-area colour within 10 per channel.
    EXPECT_TRUE(near(img.pixel(toPixel(g, 10.0, 90.0)), g.plotAreaColor(), 10));
    // The cursor is a crosshair through (80, 10).
    EXPECT_GT(countAround(img, toPixel(g, 80.0, 60.0), 0xC000C0, 1), 0);
    EXPECT_GT(countAround(img, toPixel(g, 30.0, 10.0), 0xC000C0, 1), 0);

    // Along the dashed line some columns are blue and some gaps are not.
    const int row = toPixel(g, 0.0, 75.0).y();
    const int x0 = toPixel(g, 5.0, 75.0).x();
    const int x1 = toPixel(g, 95.0, 75.0).x();
    int blue = 0, gaps = 0;
    // Each column from x = 5 to 95 counts as blue if any of three rows around the line is blue;
    // tolerance 90 admits antialiased dash ends.
    for (int x = x0; x < x1; ++x) {
        bool any = false;
        for (int dy = -1; dy <= 1; ++dy)
            any = any || near(img.pixel(x, row + dy), 0x0000FF, 90);
        (any ? blue : gaps)++;
    }
    // More than a third of the columns blue and more than an eighth of them gaps: the dash pattern
    // must show both.
    EXPECT_GT(blue, (x1 - x0) / 3);
    EXPECT_GT(gaps, (x1 - x0) / 8);
}

TEST(GraphWidgetRender, DenseGraphDrawsEnvelope)
{
    GraphWidget g;
    g.resize(300, 200);
    g.setAxisScaling(GraphWidget::X_AXIS, true, 0.0, 65536.0);
    g.setAxisScaling(GraphWidget::LEFT_Y_AXIS, true, 0.0, 100.0);
    // 65536 segments zig-zagging between 20 and 80: every column spans that band.
    for (int i = 0; i < 65536; ++i) {
        const double x[2] = {double(i), double(i + 1)};
        const double y[2] = {i % 2 ? 80.0 : 20.0, i % 2 ? 20.0 : 80.0};
        g.addPlot(x, y, 2, 0x00A000, GraphWidget::CONNECTED_POINTS, 0, 0);
    }
    const QImage img = g.renderToImage();
    const graph_math::PixelRect a = g.plotArea();
    int filled = 0;
    // Two columns at each edge are skipped, where the envelope may meet the frame.
    const int columns = int(a.width) - 4;
    for (int c = 2; c < columns; ++c) {
        const int x = int(a.left) + c;
        // A filled column is green at 50 and 25, inside the band, and not at 90, above it.
        if (near(img.pixel(x, toPixel(g, 0, 50).y()), 0x00A000, 40) &&
            near(img.pixel(x, toPixel(g, 0, 25).y()), 0x00A000, 40) &&
            !near(img.pixel(x, toPixel(g, 0, 90).y()), 0x00A000, 40))
            ++filled;
    }
    EXPECT_GT(filled, columns * 9 / 10);
}

// Pixels of a colour in rows y0..y1 and columns x0..x1 of an image.
int countIn(const QImage& img, int x0, int x1, int y0, int y1, uint32_t rgb, int tolerance = 60)
{
    int n = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            if (img.valid(x, y) && near(img.pixel(x, y), rgb, tolerance))
                ++n;
    return n;
}

// The frame's pixel rows and columns (its lines included) of a plot area.
struct FramePixels {
    int left, right, top, bottom;
};
FramePixels framePixels(const graph_math::PixelRect& a)
{
    // The plot area's edges lie on half pixels; pixelOf gives the pixel row or column of each
    // frame line itself, so f.bottom is the bottom frame line's row.
    return {graph_math::pixelOf(a.left), graph_math::pixelOf(a.right()), graph_math::pixelOf(a.top),
            graph_math::pixelOf(a.bottom())};
}

// ZOOM 1:1 fixes the scope graph to 0..128 by 0..4100: saturated samples (0), samples
// at the top and the first sample's column lie on the frame and must still show.
TEST(GraphWidgetRender, TracesOnTheRangeEndsShowOverTheFrame)
{
    GraphWidget g;
    g.resize(480, 236);
    g.setBackgroundColor(0x101010);
    g.setAxisScaling(GraphWidget::X_AXIS, true, 0.0, 128.0);
    g.setAxisScaling(GraphWidget::LEFT_Y_AXIS, true, 0.0, 4100.0);
    std::vector<double> x(128), zeros(128, 0.0), tops(128, 4100.0);
    for (int i = 0; i < 128; ++i)
        x[size_t(i)] = i;
    g.addPlot(x, zeros, 0x00FF00, GraphWidget::THIN_LINE, 0, GraphWidget::SOLID);
    g.addPlot(x, tops, 0x0000FF, GraphWidget::THIN_LINE, 0, GraphWidget::SOLID);
    // A vertical red line at x = 0 lies on the left frame line.
    g.addPlot({0.0, 0.0}, {1000.0, 3000.0}, 0xFF0000, GraphWidget::THIN_LINE, 0, GraphWidget::SOLID);
    const QImage img = g.renderToImage();
    const FramePixels f = framePixels(g.plotArea());
    // The number of pixel columns spanned by x 0..127 of the 0..128 range.
    const int samples = graph_math::pixelOf(g.plotArea().width * 127.0 / 128.0);
    // Each trace covers the frame line it lies on, all along its length.
    EXPECT_GT(countIn(img, f.left + 2, f.left + samples - 2, f.bottom, f.bottom, 0x00FF00), samples - 8);
    EXPECT_GT(countIn(img, f.left + 2, f.left + samples - 2, f.top, f.top, 0x0000FF), samples - 8);
    // Value 3000 is higher on screen, so toPixel(g, 0, 3000) is the smaller row; the count spans
    // the red line between its two ends, trimmed by 2 rows at each end.
    const int y1000 = toPixel(g, 0, 3000).y(), y3000 = toPixel(g, 0, 1000).y();
    EXPECT_GT(countIn(img, f.left, f.left, y1000 + 2, y3000 - 2, 0xFF0000), y3000 - y1000 - 8);
    // Nothing is drawn outside the frame.
    EXPECT_EQ(countIn(img, f.left, f.right, f.bottom + 1, f.bottom + 3, 0x00FF00), 0);
    EXPECT_EQ(countIn(img, f.left, f.right, f.top - 3, f.top - 1, 0x0000FF), 0);
}

// Autoscaled data keep off the frame: the lowest and the highest values lie inside.
TEST(GraphWidgetRender, AutoscaledExtremesLieInsideTheFrame)
{
    GraphWidget g;
    g.resize(480, 370);
    // 140 TEMP frames, 60 of them at the lowest value, the first ones at the highest.
    std::vector<double> x, temp;
    for (int i = 0; i < 140; ++i) {
        x.push_back(i);
        // Frames 20 to 79 hold 512 + (80 - i) % 7, from 512 to 518; for example frame 79 holds 513
        // and frame 73 holds 512.
        temp.push_back(i < 20 ? 530.0 : i < 80 ? 512.0 + (80 - i) % 7 : 512.0);
    }
    g.addPlot(x, temp, 0x008080, GraphWidget::THIN_LINE, 0, GraphWidget::SOLID);
    const QImage img = g.renderToImage();
    const FramePixels f = framePixels(g.plotArea());
    const int low = toPixel(g, 0, 512.0).y();
    const int high = toPixel(g, 0, 530.0).y();
    // Both extremes keep at least three pixel rows off the frame lines.
    EXPECT_LE(low, f.bottom - 3);
    EXPECT_GE(high, f.top + 3);
    // x 85..135 falls in the stretch held at 512, so nearly every column there lies on the lowest
    // row.
    const int x0 = toPixel(g, 85.0, 0).x(), x1 = toPixel(g, 135.0, 0).x();
    // (Antialiased joins leave a lighter pixel at each vertex: a wider tolerance.)
    EXPECT_GT(countIn(img, x0, x1, low - 1, low + 1, 0x008080, 80), (x1 - x0) * 9 / 10);
    // x 1..18 lies in the first 20 frames at 530.
    const int h0 = toPixel(g, 1.0, 0).x(), h1 = toPixel(g, 18.0, 0).x();
    EXPECT_GT(countIn(img, h0, h1, high - 1, high + 1, 0x008080, 80), (h1 - h0) * 9 / 10);
    // The first frame's column is inside the frame too.
    EXPECT_GE(toPixel(g, 0.0, 0).x(), f.left + 3);
}

TEST(StripChart, ValuesSharedAmongTracesInTurnAndScrolled)
{
    StripChartWidget s;
    // Each pair is a colour and a second value; in RendersTraceColours the trace with 1 is drawn
    // with gaps.
    s.setTraces({{0x0000FF, 1}, {0x00FF00, 0}, {0xFF0000, 0}, {0xFF0000, 0}, {0, 1}, {0, 1}});
    s.setPointsPerScreen(100);
    ASSERT_EQ(s.traceCount(), 6);
    // Frame k holds 1000 * trace + k in trace order, 100 frames per append.
    std::vector<double> chart(600);
    for (int round = 0; round < 2; ++round) {
        for (int k = 0; k < 100; ++k)
            for (int t = 0; t < 6; ++t)
                chart[size_t(6 * k + t)] = 1000.0 * t + k + 100.0 * round;
        s.appendValues(chart.data(), 600);
    }
    for (int t = 0; t < 6; ++t) {
        const std::vector<double> v = s.traceValues(t);
        // 200 frames per trace with 100 points per screen keep the newest 100.
        ASSERT_EQ(v.size(), 100u) << t;
        EXPECT_EQ(v.front(), 1000.0 * t + 100.0); // the first round scrolled out
        EXPECT_EQ(v.back(), 1000.0 * t + 199.0);
    }

    // A call that ends inside a round: the next one continues with the next trace.
    StripChartWidget r;
    r.setTraces({{0, 0}, {0, 0}, {0, 0}});
    const double a[] = {1, 2, 3, 4};
    const double b[] = {5, 6};
    // Values go to the traces in turn: 1 to trace 0, 2 to 1, 3 to 2, 4 to 0; the next call starts
    // at trace 1 with 5, then 6 to trace 2.
    r.appendValues(a, 4);
    r.appendValues(b, 2);
    EXPECT_EQ(r.traceValues(0), (std::vector<double>{1, 4}));
    EXPECT_EQ(r.traceValues(1), (std::vector<double>{2, 5}));
    EXPECT_EQ(r.traceValues(2), (std::vector<double>{3, 6}));
    // clear also resets the turn, so 5 goes to trace 0.
    r.clear();
    r.appendValues(b, 1);
    EXPECT_EQ(r.traceValues(0), (std::vector<double>{5}));
    EXPECT_TRUE(r.traceValues(1).empty());
    // An index past the traces gives an empty vector.
    EXPECT_TRUE(r.traceValues(7).empty());
}

TEST(StripChart, PointsPerScreenKeepsNewestAndScaling)
{
    StripChartWidget s;
    s.resize(300, 200);
    s.setPointsPerScreen(10);
    std::vector<double> v(25);
    for (int i = 0; i < 25; ++i)
        v[size_t(i)] = i;
    // With no setTraces call, every value goes to trace 0.
    s.appendValues(v.data(), 25);
    // 25 values with 10 per screen keep the newest 10, 15 to 24.
    EXPECT_EQ(s.traceValues(0), (std::vector<double>{15, 16, 17, 18, 19, 20, 21, 22, 23, 24}));
    s.setPointsPerScreen(4);
    // Shrinking keeps the newest 4; growing back to 8 cannot restore values already dropped.
    EXPECT_EQ(s.traceValues(0), (std::vector<double>{21, 22, 23, 24}));
    s.setPointsPerScreen(8);
    EXPECT_EQ(s.traceValues(0), (std::vector<double>{21, 22, 23, 24}));
    s.setPointsPerScreen(0);
    // A count of 0 is raised to the minimum of 2.
    EXPECT_EQ(s.pointsPerScreen(), 2);

    Range y = s.yRange();
    EXPECT_LE(y.min, 23.0);
    EXPECT_GE(y.max, 24.0);
    s.setYScaling(true, 0.0, 4096.0);
    EXPECT_EQ(s.yRange(), (Range{0.0, 4096.0}));
    s.setYScaling(false, 0.0, 0.0);
    // Autoscaled again around values 21..24, so the top falls well below the manual 4096.
    EXPECT_LT(s.yRange().max, 100.0);
}

// A trace shorter than the screen keeps its newest values only, drawn up to the right
// end: a chart of 101 positions fed 100 values a plot shows the last plot alone.
TEST(StripChart, TraceLengthKeepsTheNewestValuesOnly)
{
    StripChartWidget s;
    s.setPointsPerScreen(6);
    // The trace length starts equal to the points per screen.
    EXPECT_EQ(s.traceLength(), 6);
    s.setTraceLength(4);
    EXPECT_EQ(s.traceLength(), 4);
    EXPECT_EQ(s.pointsPerScreen(), 6);
    const double first[] = {1, 2, 3, 4};
    const double second[] = {5, 6, 7, 8};
    s.appendValues(first, 4);
    s.appendValues(second, 4);
    // A trace length of 4 keeps only 5..8 after eight values.
    EXPECT_EQ(s.traceValues(0), (std::vector<double>{5, 6, 7, 8}));
    s.setPointsPerScreen(3);  // a screen holds no more than its positions
    EXPECT_EQ(s.traceLength(), 3);
    EXPECT_EQ(s.traceValues(0), (std::vector<double>{6, 7, 8}));
    s.setPointsPerScreen(6);
    // With 0 the trace length follows the screen again, 6 positions.
    s.setTraceLength(0);  // a whole screen again
    EXPECT_EQ(s.traceLength(), 6);
    s.appendValues(first, 4);
    // 6, 7 and 8 are kept and 1..4 appended; seven values in six positions drop the 6.
    EXPECT_EQ(s.traceValues(0), (std::vector<double>{7, 8, 1, 2, 3, 4}));

    // Drawn: 100 values of 1000 after a plot whose newest was 3000, on 0..100; the
    // columns at x 0 show nothing, the trace begins at x 1.
    StripChartWidget c;
    c.resize(480, 280);
    c.setTraces({{0x00FF00, 0}});
    // 101 positions on x 0..100 and a trace of 100 values, so the trace occupies positions 1..100
    // and position 0 stays empty.
    c.setPointsPerScreen(101);
    c.setTraceLength(100);
    c.setYScaling(true, 0.0, 4096.0);
    std::vector<double> plot(100, 1000.0);
    plot.back() = 3000.0;
    c.appendValues(plot.data(), 100);
    plot.back() = 1000.0;
    // The second plot pushes the first plot's 3000 out of the trace, leaving only 1000s.
    c.appendValues(plot.data(), 100);
    const QImage img = c.renderToImage();
    const graph_math::PixelRect a = c.plotArea();
    const Range x{0.0, 100.0};
    int lit = 0;
    // The pixel column of x = 0.5, halfway between the empty position and the trace's first one.
    const int edge = int(std::lround(graph_math::dataToPixelX(0.5, x, a)));
    // Scans inside the frame lines, left of that column: no green at all may show, not even a line
    // rising toward the dropped 3000.
    for (int px = int(a.left) + 1; px < edge; ++px)
        for (int py = int(a.top) + 1; py < int(a.bottom()); ++py)
            lit += tinted(img.pixel(px, py), 1);
    EXPECT_EQ(lit, 0);
    int trace = 0;
    const int row = int(std::lround(graph_math::dataToPixelY(1000.0, Range{0.0, 4096.0}, a)));
    for (int px = edge; px < int(a.right()); ++px)
        trace += tinted(img.pixel(px, row), 1) || tinted(img.pixel(px, row - 1), 1) || tinted(img.pixel(px, row + 1), 1);
    EXPECT_GT(trace, (int(a.right()) - edge) * 9 / 10);
}

TEST(StripChart, RendersTraceColours)
{
    StripChartWidget s;
    s.resize(320, 200);
    s.setTraces({{0x00FF00, 0}, {0x0000FF, 1}});
    s.setPointsPerScreen(50);
    s.setYScaling(true, 0.0, 30.0);
    std::vector<double> v;
    for (int i = 0; i < 50; ++i) {
        v.push_back(10.0);
        v.push_back(20.0);
    }
    // Interleaved pairs give trace 0 fifty values of 10 and trace 1 fifty of 20.
    s.appendValues(v.data(), int(v.size()));
    const QImage img = s.renderToImage();
    const graph_math::PixelRect a = s.plotArea();
    auto rowOf = [&](double value) {
        return int(std::lround(graph_math::dataToPixelY(value, Range{0.0, 30.0}, a)));
    };
    int green = 0, blue = 0;
    // Five columns at each edge are skipped, where a line meets the frame.
    for (int x = int(a.left) + 5; x < int(a.right()) - 5; ++x) {
        for (int dy = -1; dy <= 1; ++dy) {
            if (tinted(img.pixel(x, rowOf(10.0) + dy), 1)) {
                ++green;
                break;
            }
        }
        for (int dy = -1; dy <= 1; ++dy) {
            if (tinted(img.pixel(x, rowOf(20.0) + dy), 2)) {
                ++blue;
                break;
            }
        }
    }
    const int width = int(a.width) - 10;
    EXPECT_GT(green, width * 9 / 10); // solid
    EXPECT_GT(blue, width / 3);       // dashed: present, with gaps
    EXPECT_LT(blue, width * 9 / 10);
}

// The live RAW chart is fixed to 0..4096: RAW 0 (and 4096) lie on the frame.
TEST(StripChart, TraceOnTheRangeEndsShows)
{
    // 0 and 4096 lie on the frame lines; 2000, inside the range, is the comparison case.
    for (double value : {0.0, 4096.0, 2000.0}) {
        SCOPED_TRACE(value);
        StripChartWidget s;
        s.resize(480, 280);
        s.setTraces({{0x00B000, 0}});
        s.setPointsPerScreen(101);
        s.setYScaling(true, 0.0, 4096.0);
        std::vector<double> v(101, value);
        s.appendValues(v.data(), int(v.size()));
        const QImage img = s.renderToImage();
        const FramePixels f = framePixels(s.plotArea());
        const int width = f.right - f.left + 1;
        // The two-pixel trace covers a row the whole width of the chart.
        int bestRow = 0;
        // Finds the single row with the most trace pixels, whether it is a frame line or the row
        // inside.
        for (int y = f.top; y <= f.bottom; ++y)
            bestRow = std::max(bestRow, countIn(img, f.left, f.right, y, y, 0x00B000, 40));
        EXPECT_GE(bestRow, width - 2);
        // More than two nearly full rows in total, matching a two-pixel line.
        EXPECT_GT(countIn(img, f.left, f.right, f.top, f.bottom, 0x00B000, 40), 2 * width - 8);
        // Within the frame, not spilling beyond it.
        EXPECT_EQ(countIn(img, f.left, f.right, f.bottom + 1, f.bottom + 4, 0x00B000, 40), 0);
        EXPECT_EQ(countIn(img, f.left, f.right, f.top - 4, f.top - 1, 0x00B000, 40), 0);
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Test discovery runs the program without the test environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The application object exists before any test creates a widget; InitGoogleTest then takes
    // the gtest flags from the arguments.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
