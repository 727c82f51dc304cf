// The scope page: cycle time, scans with their ring order and plots, BREAK SCAN and
// link errors during the wait, cursors, zoom and the trigger-mode dimming.
#include <array>
#include <functional>
#include <cmath>
#include <string>
#include <vector>

#include <QTest>

#include "platform/graph/graph_widget.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_internal.h"
#include "scope_program/comm_page.h"
#include "scope_program/help.h"
#include "scope_program/scan.h"
#include "scope_program/startup.h"
#include "sensor_link/link.h"
#include "tests/scope_program/scope_fixture.h"
#include "tests/wait_step.h"

using namespace sensor_sim;

namespace {

int Precision(int panel, int control)
{
    int p = -1;
    GetCtrlAttribute(panel, control, ATTR_PRECISION, &p);
    return p;
}

double Value(int panel, int control)
{
    return ui_test::Ctrl(panel, control).value;
}

int ActivePage()
{
    int page = -1;
    GetActiveTabPage(panels.mainPanel, TAB_MAIN, &page);
    return page;
}

// Sample word k of the ring is k itself: a plotted value names its ring position.
std::array<uint16_t, SCAN_SAMPLES> RingPositions()
{
    std::array<uint16_t, SCAN_SAMPLES> ring{};
    for (int k = 0; k < SCAN_SAMPLES; ++k)
        ring[k] = static_cast<uint16_t>(k);
    return ring;
}

std::vector<double> PlottedY(int graph)
{
    const ui_test::GraphState g = ui_test::Graph(panels.scopePanel, graph);
    if (g.plots.size() != 1)
        return {};
    return g.plots[0].y;
}

} // namespace

class ScanTest : public ScopeTest {
protected:
    // The sensor, the program, and the scope page in front (SCOPEP shown).
    void Start(Transport t, SimOptions options = {})
    {
        StartSensor(t, options);
        ASSERT_EQ(StartProgram(), 0);
        ASSERT_EQ(ui_test::ChangeTab(panels.mainPanel, TAB_MAIN, PAGE_SCOPE), 0);
        ASSERT_TRUE(ui_test::PanelInfo(panels.scopePanel).displayed);
        sim_->ClearRequests();
    }

    void SetScanControls(uint16_t mode, uint16_t preTrigger, uint16_t level, uint16_t rate)
    {
        ASSERT_EQ(ui_test::SetValueAndCommit(panels.scopePage, SCOPE_TRIGGER_MODE, mode), 0);
        if (mode != TRIGGER_SINGLE_SHOT) {
            ASSERT_EQ(ui_test::SetValueAndCommit(panels.scopePage, SCOPE_PRE_TRIGGER, preTrigger), 0);
            ASSERT_EQ(ui_test::SetValueAndCommit(panels.scopePage, SCOPE_TRIGGER_LEVEL, level), 0);
        }
        ASSERT_EQ(ui_test::SetValueAndCommit(panels.scopePage, SCOPE_SCAN_RATE, rate), 0);
    }

    void FixScan(const std::array<uint16_t, SCAN_SAMPLES>& ring, uint16_t triggerIndex)
    {
        sim_->Modify([&](SensorState& s) {
            s.scanSamples = ring;
            s.scanTriggerIndex = triggerIndex;
        });
    }

    // SCAN; the sensor sends the frame after delayMs (-1: never, by itself).
    void Scan(int delayMs)
    {
        sim_->SetScanDelay(delayMs);
        ASSERT_EQ(ui_test::Commit(panels.scopePage, SCOPE_SCAN), 0);
    }

    // The program waits for the scan frame: the sensor has the scan pending, and BREAK
    // SCAN is enabled once the acknowledgement came.
    bool InScanWait() const
    {
        return sim_->State().scanPending && !ui_test::Ctrl(panels.scopePage, SCOPE_BREAK_SCAN).dimmed;
    }

    std::vector<SimRequest> ScanRequests() const
    {
        std::vector<SimRequest> out;
        for (const SimRequest& r : sim_->Requests())
            if (r.order == ORDER_SCAN)
                out.push_back(r);
        return out;
    }
};

class ScanTransportTest : public ScanTest, public ::testing::WithParamInterface<Transport> {};

// Count A over time B (100 us units): the frequency, the cycle time and both precisions.
TEST_F(ScanTest, CycleTimeAndItsPrecisions)
{
    Start(Transport::Tcp);
    struct Case {
        int32_t a, b;
        double frequency;
        int frequencyPrecision;
        double cycle;
        int cyclePrecision;
        const char* frequencyText;
        const char* cycleText;
    };
    const Case cases[] = {
        {160000, 80000, 20000.0, 0, 0.05, 6, "20000 Hz", "0.050000 ms"},
        {4000, 80000, 500.0, 1, 2.0, 3, "500.0 Hz", "2.000 ms"},
        {3, 200000, 0.15, 2, 1000.0 / 0.15, 0, "0.15 Hz", "6667 ms"},
        {-5, 10000, -5.0, 2, -5.0, 0, "-5.00 Hz", "-5 ms"},
        // No time: no frequency, and no division by zero.
        {160000, 0, 0.0, 2, 0.0, 0, "0.00 Hz", "0 ms"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + " / " + std::to_string(c.b));
        sim_->Modify([&](SensorState& s) {
            s.cycleCount = c.a;
            s.cycleTime = c.b;
        });
        ASSERT_EQ(ui_test::Commit(panels.scopePage, SCOPE_GET_CYCLE_TIME), 0);
        EXPECT_NEAR(Value(panels.scopePage, SCOPE_SCAN_FREQUENCY), c.frequency, 1e-9 * std::fabs(c.frequency));
        EXPECT_NEAR(scopeScan.cycleTime, c.cycle, 1e-9 * std::fabs(c.cycle));
        EXPECT_NEAR(Value(panels.scopePage, SCOPE_CYCLE_TIME), c.cycle, 1e-9 * std::fabs(c.cycle));
        EXPECT_EQ(Precision(panels.scopePage, SCOPE_SCAN_FREQUENCY), c.frequencyPrecision);
        EXPECT_EQ(Precision(panels.scopePage, SCOPE_CYCLE_TIME), c.cyclePrecision);
        EXPECT_EQ(ui_test::Ctrl(panels.scopePage, SCOPE_SCAN_FREQUENCY).text, c.frequencyText);
        EXPECT_EQ(ui_test::Ctrl(panels.scopePage, SCOPE_CYCLE_TIME).text, c.cycleText);
    }
    for (const SimRequest& r : sim_->Requests()) {
        EXPECT_EQ(r.order, ORDER_CYCLE_TIME);
        EXPECT_EQ(r.argument, 0);
        EXPECT_EQ(r.length, 0);
    }
    EXPECT_TRUE(ui_test::Popups().empty());
    EXPECT_FALSE(ui_test::Ctrl(panels.scopePage, SCOPE_GET_CYCLE_TIME).dimmed);
}

// A good cycle time first, then replies that carry no values: both displays 0, cycleTime 0.
TEST_F(ScanTest, CycleTimeWithoutValuesShowsZero)
{
    Start(Transport::Tcp);
    struct Case {
        const char* name;
        std::function<void(SimSensor&)> fault;
        bool reported;
    };
    const Case cases[] = {
        {"error reply without data", [](SimSensor& s) { s.SetErrorReply(7, {ORDER_CYCLE_TIME, 1}); }, false},
        {"no reply", [](SimSensor& s) { s.SetSilent({ORDER_CYCLE_TIME, 1}); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(ui_test::Commit(panels.scopePage, SCOPE_GET_CYCLE_TIME), 0);
        ASSERT_NEAR(scopeScan.cycleTime, 0.05, 1e-12);
        c.fault(*sim_);
        ASSERT_EQ(ui_test::Commit(panels.scopePage, SCOPE_GET_CYCLE_TIME), 0);
        EXPECT_EQ(Value(panels.scopePage, SCOPE_SCAN_FREQUENCY), 0.0);
        EXPECT_EQ(Value(panels.scopePage, SCOPE_CYCLE_TIME), 0.0);
        EXPECT_EQ(scopeScan.cycleTime, 0.0);
        EXPECT_EQ(Log().find(TEXT_TIMEOUT) != std::string::npos, c.reported);
        // A link error leaves the connection up: the next request works again.
        ASSERT_EQ(ui_test::ChangeTab(panels.mainPanel, TAB_MAIN, PAGE_SCOPE), 0);
    }
}

// Delta X from the cycle time and SCAN RATE, delta Y in digits, delta U in volts;
// the bit graphs' cursors follow.
TEST_F(ScanTest, CursorsGiveTheDeltas)
{
    Start(Transport::Tcp);
    const int sp = panels.scopePanel;
    // Before any cycle time delta X is 0 with 6 decimals.
    ASSERT_EQ(ui_test::MoveGraphCursor(sp, SCOPEP_GRAPH, 1, 10.7, 2047.9), 0);
    EXPECT_EQ(Value(sp, SCOPEP_DELTA_X), 0.0);
    EXPECT_EQ(Precision(sp, SCOPEP_DELTA_X), 6);
    EXPECT_EQ(ui_test::Ctrl(sp, SCOPEP_DELTA_X).text, "0.000000 ms");

    ASSERT_EQ(ui_test::Commit(panels.scopePage, SCOPE_GET_CYCLE_TIME), 0);  // 0.05 ms
    struct Case {
        double x1, y1, x2, y2;
        unsigned scanRate;
        double deltaX;
        int precision;
        int deltaY;
        double deltaU;
    };
    const Case cases[] = {
        {10.7, 2047.9, 3.2, 1023.2, 4, 1.4, 3, 1024, 2.5},
        {3.2, 1023.2, 10.7, 2047.9, 4, 1.4, 3, 1024, 2.5},
        {5.0, 100.0, 5.9, 100.9, 1, 0.0, 6, 0, 0.0},
        {0.0, 0.0, 10.0, 4095.0, 2, 1.0, 6, 4095, 10.0 * 4095 / 4096},
        {0.0, 0.0, 100.0, 0.0, 1000, 5000.0, 0, 0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x1) + " " + std::to_string(c.x2) + " rate " + std::to_string(c.scanRate));
        ASSERT_EQ(ui_test::SetValueAndCommit(panels.scopePage, SCOPE_SCAN_RATE, c.scanRate), 0);
        ASSERT_EQ(ui_test::MoveGraphCursor(sp, SCOPEP_GRAPH, 1, c.x1, c.y1), 0);
        ASSERT_EQ(ui_test::MoveGraphCursor(sp, SCOPEP_GRAPH, 2, c.x2, c.y2), 0);
        EXPECT_EQ(scopeScan.scanRate, c.scanRate);
        EXPECT_NEAR(Value(sp, SCOPEP_DELTA_X), c.deltaX, 1e-9);
        EXPECT_EQ(Precision(sp, SCOPEP_DELTA_X), c.precision);
        EXPECT_EQ(Value(sp, SCOPEP_DELTA_Y), c.deltaY);
        EXPECT_NEAR(Value(sp, SCOPEP_DELTA_U), c.deltaU, 1e-12);
        for (int graph : {SCOPEP_BIT12_GRAPH, SCOPEP_BIT13_GRAPH}) {
            double x = -1, y = -1;
            GetGraphCursor(sp, graph, 1, &x, &y);
            EXPECT_EQ(x, c.x1);
            EXPECT_EQ(y, 0.0);
            GetGraphCursor(sp, graph, 2, &x, &y);
            EXPECT_EQ(x, c.x2);
            EXPECT_EQ(y, 0.0);
        }
    }
    EXPECT_EQ(ui_test::Ctrl(sp, SCOPEP_DELTA_X).text, "5000 ms");
    EXPECT_EQ(ui_test::Ctrl(sp, SCOPEP_DELTA_Y).text, "0 digit");
}

// A zoom refreshes the deltas; ZOOM 1:1 returns the scope graph to the full view
// and leaves the bit graphs alone.
TEST_F(ScanTest, ZoomAndZoomOneToOne)
{
    Start(Transport::Tcp);
    const int sp = panels.scopePanel;
    ASSERT_EQ(ui_test::Commit(panels.scopePage, SCOPE_GET_CYCLE_TIME), 0);
    ASSERT_EQ(ui_test::MoveGraphCursor(sp, SCOPEP_GRAPH, 1, 20.0, 1000.0), 0);
    ASSERT_EQ(ui_test::MoveGraphCursor(sp, SCOPEP_GRAPH, 2, 40.0, 3000.0), 0);
    EXPECT_NEAR(Value(sp, SCOPEP_DELTA_X), 1.0, 1e-12);  // 20 samples x 0.05 ms x 1
    // SCAN RATE typed but not committed: the zoom takes it up.
    SetCtrlVal(panels.scopePage, SCOPE_SCAN_RATE, 3u);
    ASSERT_EQ(ui_test::ZoomGraph(sp, SCOPEP_GRAPH, 10.0, 50.0, 500.0, 3500.0), 0);
    EXPECT_NEAR(Value(sp, SCOPEP_DELTA_X), 3.0, 1e-12);
    auto g = ui_test::Graph(sp, SCOPEP_GRAPH);
    EXPECT_EQ(g.xMin, 10.0);
    EXPECT_EQ(g.xMax, 50.0);

    SetCtrlVal(panels.scopePage, SCOPE_SCAN_RATE, 5u);
    ASSERT_EQ(ui_test::ZoomGraph(sp, SCOPEP_BIT12_GRAPH, 10.0, 50.0, 0.0, 5000.0), 0);
    const auto bit12 = ui_test::Graph(sp, SCOPEP_BIT12_GRAPH);
    const auto bit13 = ui_test::Graph(sp, SCOPEP_BIT13_GRAPH);
    ASSERT_EQ(ui_test::Commit(sp, ui_test::ControlId(sp, "ZOOM_1_1")), 0);
    g = ui_test::Graph(sp, SCOPEP_GRAPH);
    EXPECT_TRUE(g.xManual && g.yManual);
    EXPECT_EQ(g.xMin, 0.0);
    EXPECT_EQ(g.xMax, 128.0);
    EXPECT_EQ(g.yMin, 0.0);
    EXPECT_EQ(g.yMax, 4100.0);
    EXPECT_NEAR(Value(sp, SCOPEP_DELTA_X), 5.0, 1e-12);
    for (auto [graph, before] : {std::pair{SCOPEP_BIT12_GRAPH, bit12}, std::pair{SCOPEP_BIT13_GRAPH, bit13}}) {
        const auto b = ui_test::Graph(sp, graph);
        EXPECT_EQ(b.xMin, before.xMin);
        EXPECT_EQ(b.xMax, before.xMax);
        EXPECT_EQ(b.yMin, before.yMin);
        EXPECT_EQ(b.yMax, before.yMax);
    }
}

// The bit graphs' cursors follow the scope graph's and nothing else: the user moves
// them neither through the driver nor by a click or drag on the real widget, while a
// drag on the scope graph moves all three graphs' cursors and the deltas.
TEST_F(ScanTest, BitGraphCursorsFollowOnlyTheScopeGraph)
{
    Start(Transport::Tcp);
    const int sp = panels.scopePanel;
    FixScan(RingPositions(), 0);
    Scan(0);
    ASSERT_EQ(ui_test::Graph(sp, SCOPEP_BIT12_GRAPH).plots.size(), 1u);
    ASSERT_EQ(ui_test::Commit(panels.scopePage, SCOPE_GET_CYCLE_TIME), 0);
    ASSERT_EQ(ui_test::MoveGraphCursor(sp, SCOPEP_GRAPH, 1, 85.0, 1000.0), 0);
    ASSERT_EQ(ui_test::MoveGraphCursor(sp, SCOPEP_GRAPH, 2, 20.0, 3000.0), 0);
    // Every cursor of the three graphs and the three deltas.
    auto shown = [sp] {
        std::vector<double> v;
        for (int graph : {SCOPEP_GRAPH, SCOPEP_BIT12_GRAPH, SCOPEP_BIT13_GRAPH})
            for (const auto& [x, y] : ui_test::Graph(sp, graph).cursors) {
                v.push_back(x);
                v.push_back(y);
            }
        for (int display : {SCOPEP_DELTA_X, SCOPEP_DELTA_Y, SCOPEP_DELTA_U})
            v.push_back(Value(sp, display));
        return v;
    };
    const std::vector<double> before = shown();
    ASSERT_EQ(before.size(), 15u);
    // Cursor 1's x of each graph at 0, 4 and 8, its y after it.
    ASSERT_EQ(before[4], 85.0);
    ASSERT_EQ(before[8], 85.0);

    auto pixel = [](GraphWidget* g, double x, double y) {
        const graph_math::PixelRect a = g->plotArea();
        return QPoint(static_cast<int>(std::lround(graph_math::dataToPixelX(x, g->axisRange(0), a))),
                      static_cast<int>(std::lround(graph_math::dataToPixelY(y, g->axisRange(1), a))));
    };
    auto drag = [](GraphWidget* g, QPoint from, QPoint to) {
        QTest::mousePress(g, Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(g, to);
        QTest::mouseRelease(g, Qt::LeftButton, Qt::NoModifier, to);
    };
    for (int graph : {SCOPEP_BIT12_GRAPH, SCOPEP_BIT13_GRAPH}) {
        SCOPED_TRACE(graph == SCOPEP_BIT12_GRAPH ? "BIT 12" : "BIT 13");
        for (int cursor : {1, 2})
            EXPECT_EQ(ui_test::MoveGraphCursor(sp, graph, cursor, 120.0, 0.0), UIE_REFUSED);
        EXPECT_EQ(shown(), before);
        auto* g = qobject_cast<GraphWidget*>(ControlWidget(sp, graph));
        ASSERT_NE(g, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(g->window()));
        drag(g, pixel(g, 85.0, 0.0), pixel(g, 120.0, 0.0));  // cursor 1 taken at its line
        EXPECT_EQ(shown(), before);
        QTest::mouseClick(g, Qt::LeftButton, Qt::NoModifier, pixel(g, 120.0, 0.0));  // the nearest would jump here
        EXPECT_EQ(shown(), before);
    }

    // The same drag on the scope graph moves its cursor, the bit graphs' and the deltas.
    auto* scope = qobject_cast<GraphWidget*>(ControlWidget(sp, SCOPEP_GRAPH));
    ASSERT_NE(scope, nullptr);
    drag(scope, pixel(scope, 85.0, 1000.0), pixel(scope, 120.0, 2000.0));
    const std::vector<double> after = shown();
    EXPECT_NEAR(after[0], 120.0, 0.5);
    EXPECT_EQ(after[4], after[0]);
    EXPECT_EQ(after[8], after[0]);
    EXPECT_EQ(after[5], 0.0);
    EXPECT_NE(after[12], before[12]);  // delta X
}

TEST_F(ScanTest, TriggerModeDimsLevelAndPreTrigger)
{
    Start(Transport::Tcp);
    const int page = panels.scopePage;
    EXPECT_TRUE(ui_test::Ctrl(page, SCOPE_TRIGGER_LEVEL).dimmed);  // SINGLE SHOT at start
    EXPECT_TRUE(ui_test::Ctrl(page, SCOPE_PRE_TRIGGER).dimmed);
    for (uint16_t mode : {TRIGGER_RISING_EDGE, TRIGGER_SINGLE_SHOT, TRIGGER_FALLING_EDGE}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(ui_test::SetValueAndCommit(page, SCOPE_TRIGGER_MODE, mode), 0);
        EXPECT_EQ(scopeScan.triggerMode, mode);
        const bool dimmed = mode == TRIGGER_SINGLE_SHOT;
        EXPECT_EQ(ui_test::Ctrl(page, SCOPE_TRIGGER_LEVEL).dimmed, dimmed);
        EXPECT_EQ(ui_test::Ctrl(page, SCOPE_PRE_TRIGGER).dimmed, dimmed);
    }
}

// RISING EDGE, pre-trigger 20, trigger index 100: the plot starts at ring position 80.
TEST_P(ScanTransportTest, RisingEdgeScanPlotsTheRingFromItsStart)
{
    Start(GetParam());
    SetScanControls(TRIGGER_RISING_EDGE, 20, 2500, 3);
    FixScan(RingPositions(), 100);
    struct During {
        bool indicator = false, breakEnabled = false, scanDimmed = false, running = false;
    } during;
    wait_step::When("scan wait", [this] { return InScanWait(); }, [&] {
        during.indicator = ui_test::Ctrl(panels.scopePanel, SCOPEP_SCAN_INDICATOR).visible;
        during.breakEnabled = !ui_test::Ctrl(panels.scopePage, SCOPE_BREAK_SCAN).dimmed;
        during.scanDimmed = ui_test::Ctrl(panels.scopePage, SCOPE_SCAN).dimmed;
        during.running = scopeScan.scanRunning == 1;
        if (!sim_->FinishScan())
            wait_step::FailNow("the sensor did not send the pending scan");
    });
    Scan(-1);
    EXPECT_TRUE(during.indicator);
    EXPECT_TRUE(during.breakEnabled);
    EXPECT_TRUE(during.scanDimmed);
    EXPECT_TRUE(during.running);

    const auto scans = ScanRequests();
    ASSERT_EQ(scans.size(), 1u);
    EXPECT_EQ(scans[0].argument, SCAN_START);
    EXPECT_EQ(scans[0].length, 8);
    EXPECT_EQ(scans[0].words, (std::vector<uint16_t>{TRIGGER_RISING_EDGE, 20, 2500, 3}));
    EXPECT_EQ(scopeScan.triggerIndex, 100);
    EXPECT_EQ(scopeScan.preTrigger, 20);

    const std::vector<double> y = PlottedY(SCOPEP_GRAPH);
    ASSERT_EQ(y.size(), 128u);
    EXPECT_EQ(y[0], 80);
    EXPECT_EQ(y[20], 100);  // the trigger sample at the pre-trigger count
    EXPECT_EQ(y[47], 127);
    EXPECT_EQ(y[48], 0);
    for (int q = 0; q < 128; ++q)
        EXPECT_EQ(y[q], (80 + q) % 128) << q;
    const auto g = ui_test::Graph(panels.scopePanel, SCOPEP_GRAPH);
    EXPECT_EQ(g.plots[0].color, 0x00FF00u);
    for (int q = 0; q < 128; ++q)
        EXPECT_EQ(g.plots[0].x[q], q);

    EXPECT_FALSE(ui_test::Ctrl(panels.scopePanel, SCOPEP_SCAN_INDICATOR).visible);
    EXPECT_FALSE(ui_test::Ctrl(panels.scopePage, SCOPE_SCAN).dimmed);
    EXPECT_TRUE(ui_test::Popups().empty());
    EXPECT_EQ(linkState.sensorConnected, 1);
}

// SINGLE SHOT shows the ring in stored order whatever the trigger index; with an
// edge trigger the start position wraps round the ring.
TEST_P(ScanTransportTest, RingOrderTable)
{
    Start(GetParam());
    FixScan(RingPositions(), 0);
    struct Case {
        uint16_t mode, preTrigger, triggerIndex;
        int first;
    };
    const Case cases[] = {
        {TRIGGER_SINGLE_SHOT, 20, 100, 0},
        {TRIGGER_FALLING_EDGE, 127, 0, 1},
        {TRIGGER_RISING_EDGE, 0, 127, 127},
        {TRIGGER_FALLING_EDGE, 10, 5, 123},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " pre " + std::to_string(c.preTrigger) + " index " +
                     std::to_string(c.triggerIndex));
        SetScanControls(c.mode, c.preTrigger, 2000, 1);
        if (c.mode == TRIGGER_SINGLE_SHOT)  // the dimmed field still holds its value
            SetCtrlVal(panels.scopePage, SCOPE_PRE_TRIGGER, static_cast<unsigned>(c.preTrigger));
        sim_->Modify([&](SensorState& s) { s.scanTriggerIndex = c.triggerIndex; });
        Scan(30);
        const std::vector<double> y = PlottedY(SCOPEP_GRAPH);
        ASSERT_EQ(y.size(), 128u);
        for (int q = 0; q < 128; ++q)
            ASSERT_EQ(y[q], (c.first + q) % 128) << q;
    }
}

// Bits 0 to 11 on the scope graph, bit 12 and bit 13 on theirs, in grey.
TEST_P(ScanTransportTest, SampleWordSplitsOverTheThreeGraphs)
{
    Start(GetParam());
    std::array<uint16_t, SCAN_SAMPLES> ring;
    ring.fill(0x3ABC);
    ring[5] = 0x0FFF;
    ring[6] = 0xC000;  // bits 14 and 15 show nowhere
    FixScan(ring, 0);
    Scan(20);
    const auto scope = ui_test::Graph(panels.scopePanel, SCOPEP_GRAPH);
    const auto bit12 = ui_test::Graph(panels.scopePanel, SCOPEP_BIT12_GRAPH);
    const auto bit13 = ui_test::Graph(panels.scopePanel, SCOPEP_BIT13_GRAPH);
    ASSERT_EQ(scope.plots.size(), 1u);
    ASSERT_EQ(bit12.plots.size(), 1u);
    ASSERT_EQ(bit13.plots.size(), 1u);
    EXPECT_EQ(bit12.plots[0].color, 0x808080u);
    EXPECT_EQ(bit13.plots[0].color, 0x808080u);
    EXPECT_EQ(scope.plots[0].y[0], 2748);
    EXPECT_EQ(bit12.plots[0].y[0], 4096);
    EXPECT_EQ(bit13.plots[0].y[0], 8192);
    EXPECT_EQ(scope.plots[0].y[5], 4095);
    EXPECT_EQ(bit12.plots[0].y[5], 0);
    EXPECT_EQ(bit13.plots[0].y[5], 0);
    EXPECT_EQ(scope.plots[0].y[6], 0);
    EXPECT_EQ(bit12.plots[0].y[6], 0);
    EXPECT_EQ(bit13.plots[0].y[6], 0);
    EXPECT_EQ(bit13.plots[0].y[127], 8192);

    // A second scan replaces the plots rather than adding to them.
    Scan(20);
    EXPECT_EQ(ui_test::Graph(panels.scopePanel, SCOPEP_GRAPH).plots.size(), 1u);
    EXPECT_EQ(ui_test::Graph(panels.scopePanel, SCOPEP_BIT13_GRAPH).plots.size(), 1u);
}

// BREAK SCAN during the wait: the break request goes out, the wait ends without a
// message and the graphs keep the previous scan.
TEST_P(ScanTransportTest, BreakScanEndsTheWait)
{
    Start(GetParam());
    FixScan(RingPositions(), 0);
    Scan(20);
    const std::vector<double> before = PlottedY(SCOPEP_GRAPH);
    ASSERT_EQ(before.size(), 128u);
    const std::string log = Log();

    FixScan({}, 0);  // a scan that would plot zeros, had it come
    wait_step::When("scan wait", [this] { return InScanWait(); },
                    [] { ui_test::Commit(panels.scopePage, SCOPE_BREAK_SCAN); });
    Scan(-1);
    const auto scans = ScanRequests();
    ASSERT_EQ(scans.size(), 3u);
    EXPECT_EQ(scans[2].argument, SCAN_BREAK);
    EXPECT_EQ(scans[2].length, 0);
    EXPECT_EQ(scopeScan.scanRunning, 0);
    EXPECT_TRUE(ui_test::Popups().empty());
    EXPECT_EQ(Log(), log);
    EXPECT_EQ(PlottedY(SCOPEP_GRAPH), before);
    EXPECT_FALSE(ui_test::Ctrl(panels.scopePanel, SCOPEP_SCAN_INDICATOR).visible);
    EXPECT_FALSE(ui_test::Ctrl(panels.scopePage, SCOPE_SCAN).dimmed);
    EXPECT_EQ(ActivePage(), PAGE_SCOPE);

    // The link is in order afterwards, and BREAK SCAN with no scan running sends its request too.
    ASSERT_EQ(ui_test::Commit(panels.scopePage, SCOPE_BREAK_SCAN), 0);
    EXPECT_EQ(ScanRequests().size(), 4u);
    Scan(20);
    EXPECT_EQ(PlottedY(SCOPEP_GRAPH), std::vector<double>(128, 0.0));
    EXPECT_EQ(linkState.sensorConnected, 1);
}

// The link fails while the scan waits: TCP by the server closing, RS-232 by the
// port hanging up. The wait ends with the report; the graphs keep the previous scan.
TEST_P(ScanTransportTest, LinkErrorDuringTheWait)
{
    Start(GetParam());
    FixScan(RingPositions(), 0);
    Scan(20);
    const std::vector<double> before = PlottedY(SCOPEP_GRAPH);
    ASSERT_EQ(before.size(), 128u);

    FixScan({}, 0);
    sim_->SetDisconnectAfter(0, {ORDER_SCAN, 1, true});  // at the scan frame, the line drops
    wait_step::When("scan wait", [this] { return InScanWait(); }, [this] {
        if (!sim_->FinishScan())
            wait_step::FailNow("the sensor did not send the pending scan");
    });
    Scan(-1);
    const std::string expected = GetParam() == Transport::Tcp
                                     ? TEXT_SERVER_CLOSED
                                     : "TIMEOUT! \nCOMMUNICATION ERROR! \nCHECK POWER SUPPLY AND COM "
                                       "SETTINGS. \nTRY TO CONNECT AGAIN!";
    EXPECT_NE(Log().find(expected + "\n\n"), std::string::npos) << Log();
    EXPECT_EQ(scopeScan.scanRunning, 0);
    EXPECT_EQ(linkState.sensorConnected, 0);
    EXPECT_EQ(ActivePage(), PAGE_COMM);
    EXPECT_EQ(Status(), "TIMEOUT!");
    EXPECT_EQ(PlottedY(SCOPEP_GRAPH), before);
    EXPECT_FALSE(ui_test::Ctrl(panels.scopePanel, SCOPEP_SCAN_INDICATOR).visible);
    EXPECT_TRUE(ui_test::Ctrl(panels.commPage, COMM_ACCEPT).dimmed);
}

// Scan frames whose header announces another length: refused with a report, never a
// read or a write past rxFrame, the previous scan kept.
TEST_P(ScanTransportTest, ScanFrameOfAnotherLength)
{
    Start(GetParam());
    FixScan(RingPositions(), 0);
    Scan(20);
    const std::vector<double> before = PlottedY(SCOPEP_GRAPH);
    struct Case {
        uint16_t length;
        const char* text;
    };
    const Case cases[] = {
        {100, TEXT_BAD_DATA},       // the data CRC covers the announced bytes only
        {FRAME_MAX_DATA, TEXT_TIMEOUT},   // fits rxFrame, but never arrives
        {2000, TEXT_BAD_HEADER},    // more than rxFrame holds
        {0, TEXT_BAD_DATA},         // no ring at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        ASSERT_EQ(ui_test::ChangeTab(panels.mainPanel, TAB_MAIN, PAGE_SCOPE), 0);
        ResetTextBox(panels.commPage, COMM_MESSAGES, "");
        FixScan({}, 0);
        sim_->SetOversizeLength(c.length, {ORDER_SCAN, 1, true});
        Scan(20);
        EXPECT_EQ(Log().find(std::string(c.text) + "\n\n"), 0u) << Log();
        EXPECT_EQ(PlottedY(SCOPEP_GRAPH), before);
        EXPECT_EQ(ActivePage(), PAGE_COMM);
        // Whatever the sensor still sends of that frame goes with the next request.
        ASSERT_EQ(ui_test::Commit(panels.commPage, COMM_TRY_TO_CONNECT), 0);
        ASSERT_EQ(linkState.sensorConnected, 1) << Log();
    }
}

// Over TCP the scan frame can arrive in one piece with the acknowledgement.
TEST_F(ScanTest, ScanFrameTogetherWithTheAcknowledgement)
{
    Start(Transport::Tcp);
    FixScan(RingPositions(), 0);
    sim_->SetLateReply(150, {ORDER_SCAN, 1});  // holds back the frame queued behind it, too
    Scan(0);
    const std::vector<double> y = PlottedY(SCOPEP_GRAPH);
    ASSERT_EQ(y.size(), 128u);
    for (int q = 0; q < 128; ++q)
        EXPECT_EQ(y[q], q);
    EXPECT_TRUE(ui_test::Popups().empty());
}

// Right clicks show the help texts; the comment box has none and clears on a right double-click.
TEST_F(ScanTest, HelpTextsAndTheCommentBox)
{
    Start(Transport::Tcp);
    SetScanControls(TRIGGER_RISING_EDGE, 10, 2000, 1);  // operable, so a right click reaches them
    struct Case {
        int panel, control;
        const char* callback;
    };
    const int sp = panels.scopePanel, page = panels.scopePage;
    const Case cases[] = {
        {page, SCOPE_GET_CYCLE_TIME, "CBF_ButtonGetCycleTime"},
        {page, SCOPE_SCAN, "CBF_ButtonScan"},
        {page, SCOPE_BREAK_SCAN, "CBF_ButtonBreakScan"},
        {page, SCOPE_TRIGGER_MODE, "CBF_EditTriggerMode"},
        {page, SCOPE_PRE_TRIGGER, "CBF_EditPreTrigVal"},
        {page, SCOPE_TRIGGER_LEVEL, "CBF_EditTriggerLevel"},
        {page, SCOPE_SCAN_RATE, "CBF_EditScanRate"},
        {page, SCOPE_SCAN_FREQUENCY, "CBF_DispScanFreq"},
        {sp, SCOPEP_DELTA_X, "CBF_DispDeltaX"},
        {sp, SCOPEP_DELTA_Y, "CBF_DispDeltaY"},
        {sp, SCOPEP_DELTA_U, "CBF_DispDeltaY"},
        {sp, SCOPEP_GRAPH, "CBF_GraphScope"},
        {sp, ui_test::ControlId(sp, "ZOOM_1_1"), "CBF_ButtonZoom11"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.callback);
        ui_test::ClearPopups();
        ASSERT_EQ(ui_test::RightClick(c.panel, c.control), 0);
        ASSERT_EQ(ui_test::Popups().size(), 1u);
        EXPECT_EQ(ui_test::Popups()[0].title, "INFO!");
        ASSERT_NE(HelpText(c.callback), nullptr);
        EXPECT_EQ(ui_test::Popups()[0].text, HelpText(c.callback));
    }
    EXPECT_TRUE(sim_->Requests().empty());  // a right click starts nothing

    ui_test::ClearPopups();
    ASSERT_EQ(ui_test::SetValueAndCommit(page, SCOPE_COMMENT, "first line\nsecond line"), 0);
    ASSERT_EQ(ui_test::RightClick(page, SCOPE_COMMENT), 0);
    EXPECT_TRUE(ui_test::Popups().empty());
    EXPECT_EQ(ui_test::Ctrl(page, SCOPE_COMMENT).text, "first line\nsecond line");
    ASSERT_EQ(ui_test::RightDoubleClick(page, SCOPE_COMMENT), 0);
    EXPECT_EQ(ui_test::Ctrl(page, SCOPE_COMMENT).text, "");
}

INSTANTIATE_TEST_SUITE_P(Transports, ScanTransportTest, ::testing::Values(Transport::Tcp, Transport::Pty),
                         [](const auto& info) { return std::string(TransportName(info.param)); });
