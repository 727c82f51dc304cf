// Plots, axes, cursors and strip charts through the plot calls.
#include "ui_fixture.h"

#include "platform/graph/graph_widget.h"
#include "platform/graph/strip_chart_widget.h"
#include "platform/ui/ui_internal.h"

#include <cstdint>

// Each test starts with the main panel loaded and shown, and keeps the graph and strip chart
// widgets so their state can be read directly as well as through the plot calls.
class GraphTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        main = Load(0, 1);
        ASSERT_GT(main, 0);
        DisplayPanel(main);
        // The casts rely on GRAPH and STRIP being a graph and a strip chart on this panel.
        graph = static_cast<GraphWidget*>(ControlWidget(main, GRAPH));
        strip = static_cast<StripChartWidget*>(ControlWidget(main, STRIP));
    }
    int main = 0;
    GraphWidget* graph = nullptr;
    StripChartWidget* strip = nullptr;
};

TEST_F(GraphTest, PlotsOfEveryDataTypeBecomeDoubles)
{
    const double d[] = {1.5, -2.0, 3.25};
    const int32_t i[] = {-7, 0, 2147483647};
    const uint16_t u[] = {0, 4095, 65535};
    // PlotY has no x data, so x becomes the point index: 0, 1, 2.
    int h1 = PlotY(main, GRAPH, d, 3, VAL_DOUBLE, VAL_THIN_LINE, VAL_NO_POINT, VAL_SOLID, 1, 0xFF0000);
    // Unsigned short x and 32-bit integer y both turn into doubles; 65535 and 2147483647 survive
    // exactly because a double holds every value of these types.
    int h2 = PlotXY(main, GRAPH, u, i, 3, VAL_UNSIGNED_SHORT_INTEGER, VAL_INTEGER,
                    VAL_CONNECTED_POINTS, VAL_SOLID_CIRCLE, VAL_DASH, 1, 0x0000FF);
    ASSERT_GT(h1, 0);
    ASSERT_GT(h2, 0);
    EXPECT_NE(h1, h2);
    std::vector<double> x, y;
    ASSERT_TRUE(graph->plotData(h1, &x, &y));
    EXPECT_EQ(x, (std::vector<double>{0, 1, 2}));
    EXPECT_EQ(y, (std::vector<double>{1.5, -2.0, 3.25}));
    ASSERT_TRUE(graph->plotData(h2, &x, &y));
    EXPECT_EQ(x, (std::vector<double>{0, 4095, 65535}));
    EXPECT_EQ(y, (std::vector<double>{-7, 0, 2147483647}));

    // Unknown data type 99, zero points and null data each give UIE_BAD_VALUE; a control that is
    // not a graph gives UIE_BAD_CONTROL.
    EXPECT_EQ(PlotY(main, GRAPH, d, 3, 99, 0, 0, 0, 1, 0), UIE_BAD_VALUE);
    EXPECT_EQ(PlotY(main, GRAPH, d, 0, VAL_DOUBLE, 0, 0, 0, 1, 0), UIE_BAD_VALUE);
    EXPECT_EQ(PlotY(main, GRAPH, nullptr, 3, VAL_DOUBLE, 0, 0, 0, 1, 0), UIE_BAD_VALUE);
    EXPECT_EQ(PlotY(main, BUTTON, d, 3, VAL_DOUBLE, 0, 0, 0, 1, 0), UIE_BAD_CONTROL);

    // The driver reads them back as the graph holds them.
    ui_test::GraphState state = ui_test::Graph(main, GRAPH);
    // The driver lists plots in creation order, so index 1 is the blue PlotXY; the two cursors
    // come with the graph itself, and a strip chart does not count as a graph.
    ASSERT_TRUE(state.exists);
    ASSERT_EQ(state.plots.size(), 2u);
    EXPECT_EQ(state.plots[0].y, (std::vector<double>{1.5, -2.0, 3.25}));
    EXPECT_EQ(state.plots[1].color, 0x0000FFu);
    EXPECT_EQ(state.cursors.size(), 2u);
    EXPECT_FALSE(ui_test::Graph(main, STRIP).exists);

    EXPECT_EQ(DeleteGraphPlot(main, GRAPH, h1, VAL_IMMEDIATE_DRAW), 0);
    // A second delete of the same handle finds nothing; handle -1 then removes every remaining
    // plot.
    EXPECT_EQ(DeleteGraphPlot(main, GRAPH, h1, VAL_IMMEDIATE_DRAW), UIE_NOT_FOUND);
    EXPECT_EQ(graph->plotCount(), 1u);
    EXPECT_EQ(DeleteGraphPlot(main, GRAPH, -1, VAL_DELAYED_DRAW), 0);
    EXPECT_EQ(graph->plotCount(), 0u);
}

TEST_F(GraphTest, AxisScalingModes)
{
    // VAL_MANUAL sets the range and the manual flag; VAL_AUTOSCALE only clears the flag, so left Y
    // ends up automatic while X stays manual at 0 to 100.
    EXPECT_EQ(SetAxisScalingMode(main, GRAPH, VAL_LEFT_YAXIS, VAL_MANUAL, 0.0, 4100.0), 0);
    EXPECT_TRUE(graph->axisManual(GraphWidget::LEFT_Y_AXIS));
    EXPECT_EQ(graph->axisRange(GraphWidget::LEFT_Y_AXIS), (graph_math::Range{0.0, 4100.0}));
    EXPECT_EQ(SetAxisScalingMode(main, GRAPH, VAL_LEFT_YAXIS, VAL_AUTOSCALE, 0.0, 0.0), 0);
    EXPECT_FALSE(graph->axisManual(GraphWidget::LEFT_Y_AXIS));
    EXPECT_EQ(SetAxisScalingMode(main, GRAPH, VAL_XAXIS, VAL_MANUAL, 0.0, 100.0), 0);
    EXPECT_EQ(graph->axisRange(GraphWidget::X_AXIS), (graph_math::Range{0.0, 100.0}));
    ui_test::GraphState state = ui_test::Graph(main, GRAPH);
    EXPECT_TRUE(state.xManual);
    EXPECT_FALSE(state.yManual);
    EXPECT_EQ(state.xMax, 100.0);
    // Axis 5 is not a valid axis. The strip chart takes the left Y axis with the same modes.
    EXPECT_EQ(SetAxisScalingMode(main, GRAPH, 5, VAL_MANUAL, 0.0, 1.0), UIE_BAD_VALUE);
    EXPECT_EQ(SetAxisScalingMode(main, STRIP, VAL_LEFT_YAXIS, VAL_MANUAL, 0.0, 4096.0), 0);
    EXPECT_TRUE(strip->yManual());
    EXPECT_EQ(strip->yRange(), (graph_math::Range{0.0, 4096.0}));
    EXPECT_EQ(SetAxisScalingMode(main, STRIP, VAL_LEFT_YAXIS, VAL_AUTOSCALE, 0.0, 0.0), 0);
    EXPECT_FALSE(strip->yManual());
}

TEST_F(GraphTest, CursorsAndTheirEvents)
{
    // Cursors are numbered from 1; this graph has two, so cursor 3 is not found.
    EXPECT_EQ(SetGraphCursor(main, GRAPH, 1, 10.0, 2.0), 0);
    EXPECT_EQ(SetGraphCursor(main, GRAPH, 2, 60.0, 8.0), 0);
    EXPECT_EQ(SetGraphCursor(main, GRAPH, 3, 1.0, 1.0), UIE_NOT_FOUND);
    double x = 0, y = 0;
    EXPECT_EQ(GetGraphCursor(main, GRAPH, 2, &x, &y), 0);
    EXPECT_DOUBLE_EQ(x, 60.0);
    EXPECT_DOUBLE_EQ(y, 8.0);
    EXPECT_TRUE(Events().empty()); // the program's own moves tell nobody

    // A move made as the user raises EVENT_VAL_CHANGED carrying the cursor number, and a zoom
    // raises EVENT_ZOOM and sets the X range to 10 to 20.
    EXPECT_EQ(ui_test::MoveGraphCursor(main, GRAPH, 1, 30.0, 5.0), 0);
    EXPECT_EQ(GetGraphCursor(main, GRAPH, 1, &x, &y), 0);
    EXPECT_DOUBLE_EQ(x, 30.0);
    EXPECT_EQ(Events(), (std::vector<Ev>{{main, GRAPH, EVENT_VAL_CHANGED, 1, 0}}));
    EXPECT_EQ(ui_test::ZoomGraph(main, GRAPH, 10, 20, 1, 2), 0);
    EXPECT_EQ(Events().back(), (Ev{main, GRAPH, EVENT_ZOOM, 0, 0}));
    EXPECT_EQ(graph->axisRange(GraphWidget::X_AXIS), (graph_math::Range{10.0, 20.0}));
    EXPECT_EQ(ui_test::LeftClick(main, GRAPH), 0);
    EXPECT_EQ(Events().back().event, EVENT_LEFT_CLICK);

    // In indicator mode the user may not move a cursor.
    SetCtrlAttribute(main, GRAPH, ATTR_CTRL_MODE, VAL_INDICATOR);
    EXPECT_EQ(ui_test::MoveGraphCursor(main, GRAPH, 1, 40.0, 5.0), UIE_REFUSED);
}

TEST_F(GraphTest, StripChartSharesValuesAmongItsTraces)
{
    double values[12];
    for (int i = 0; i < 12; ++i)
        values[i] = i;
    // The 12 values are dealt in turn across the two traces, value i going to trace i mod 2, so
    // each trace gets 6 points.
    EXPECT_EQ(PlotStripChart(main, STRIP, values, 12, 0, 0, VAL_DOUBLE), 0);
    EXPECT_EQ(strip->traceValues(0), (std::vector<double>{0, 2, 4, 6, 8, 10}));
    EXPECT_EQ(strip->traceValues(1), (std::vector<double>{1, 3, 5, 7, 9, 11}));
    ui_test::StripState state = ui_test::Strip(main, STRIP);
    ASSERT_EQ(state.traces.size(), 2u);
    EXPECT_EQ(state.traces[1], strip->traceValues(1));
    EXPECT_EQ(state.pointsPerScreen, 50);
    // Starting index and skip count pick the values.
    EXPECT_EQ(DeleteGraphPlot(main, STRIP, -1, VAL_IMMEDIATE_DRAW), 0);
    // 4 points starting at index 1 and skipping 2 between them, a step of 3: indices 1, 4, 7 and
    // 10, dealt as 1 and 7 to trace 0 and 4 and 10 to trace 1.
    EXPECT_EQ(PlotStripChart(main, STRIP, values, 4, 1, 2, VAL_DOUBLE), 0); // 1, 4, 7, 10
    EXPECT_EQ(strip->traceValues(0), (std::vector<double>{1, 7}));
    EXPECT_EQ(strip->traceValues(1), (std::vector<double>{4, 10}));

    // Points per screen starts at 50 here and belongs only to strip charts; a graph rejects the
    // attribute.
    EXPECT_EQ(SetCtrlAttribute(main, STRIP, ATTR_POINTS_PER_SCREEN, 101), 0);
    int points = 0;
    EXPECT_EQ(GetCtrlAttribute(main, STRIP, ATTR_POINTS_PER_SCREEN, &points), 0);
    EXPECT_EQ(points, 101);
    EXPECT_EQ(SetCtrlAttribute(main, GRAPH, ATTR_POINTS_PER_SCREEN, 101), UIE_BAD_ATTRIBUTE);
    const uint16_t raw[] = {100, 200};
    EXPECT_EQ(PlotStripChart(main, STRIP, raw, 2, 0, 0, VAL_UNSIGNED_SHORT_INTEGER), 0);
    // A negative count is refused.
    EXPECT_EQ(PlotStripChart(main, STRIP, raw, -1, 0, 0, VAL_UNSIGNED_SHORT_INTEGER), UIE_BAD_VALUE);
}
