// GO and STOP, the data panel, the LEDs and the chart arithmetic.
#include <algorithm>
#include <functional>

#include <QImage>

#include "platform/graph/strip_chart_widget.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_internal.h"
#include "scope_program/comm_page.h"
#include "scope_program/live_data.h"
#include "scope_program/parameters.h"
#include "scope_program/recorder.h"
#include "scope_program/startup.h"
#include "sensor_link/link.h"
#include "tests/scope_program/scope_fixture.h"
#include "tests/wait_step.h"

using namespace sensor_sim;

namespace {

int Stop()
{
    return ui_test::ControlId(panels.mainPanel, "STOP");
}

double Display(int control)
{
    return ui_test::Ctrl(panels.dataPanel, control).value;
}

} // namespace

TEST(ChartArithmetic, ThresholdAndHysteresisLines)
{
    struct Row {
        const char* name;
        uint16_t ref, mode, calc, tolerance, hysteresis;
        int upperT, lowerT, upperH, lowerH;
    };
    const Row rows[] = {
        {"WIN absolute", 1000, 2, 0, 20, 10, 1020, 980, 1010, 990},
        {"WIN relative", 1234, 2, 1, 15, 3, 1234 + 185, 1234 - 185, 1234 + 37, 1234 - 37},
        {"LOW floored", 10, 0, 0, 20, 5, 0, 0, 5, 5},
        {"HI capped", 4090, 1, 0, 20, 10, 4095, 4095, 4095, 4095},
        {"WIN at the top", 4090, 2, 0, 20, 3, 4095, 4070, 4093, 4087},
        // 4095 % of 40000 keeps its low 16 bits (-400); the lines wrap below zero and only
        // the lower ones are floored.
        {"16-bit wrap", 40000, 2, 1, 4095, 0, 39600 - 65536, 0, 40000 - 65536, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const ThresholdLines l = CalcThresholdLines(r.ref, r.mode, r.calc, r.tolerance, r.hysteresis);
        EXPECT_EQ(l.upperThreshold, std::min(r.upperT, 4095));
        EXPECT_EQ(l.lowerThreshold, r.lowerT);
        EXPECT_EQ(l.upperHysteresis, r.upperH);
        EXPECT_EQ(l.lowerHysteresis, r.lowerH);
    }
}

TEST_F(ScopeTest, FirstFrameFollowsNinetyNineZeroFrames)
{
    ASSERT_EQ(StartProgram(), 0);
    SetCtrlVal(panels.paraPage2, PARA2_THRESHOLD_MODE, 2);
    SetCtrlVal(panels.paraPage2, PARA2_THRESHOLD_CALC, 0);
    liveData.currentFrame = DataFrame{2100, 1, 1000, 500, 0, {0, 0}};
    DisplayDataFrame();
    const double* h = liveData.chartHistory;
    EXPECT_TRUE(std::all_of(h, h + 594, [](double v) { return v == 0.0; }));
    EXPECT_EQ(std::vector<double>(h + 594, h + 600), (std::vector<double>{1000, 2100, 1020, 980, 1010, 990}));
    EXPECT_EQ(liveData.rawHistory[99], 2100);
    EXPECT_EQ(liveData.rawHistory[98], 0);
    EXPECT_EQ(currentParameters.thresholdMode, 2);  // the display takes the threshold controls into the record
    liveData.currentFrame.raw = 2200;
    DisplayDataFrame();
    EXPECT_EQ(h[589], 2100);
    EXPECT_EQ(h[595], 2200);
    EXPECT_EQ(liveData.rawHistory[98], 2100);
}

// The RAW chart's range is fixed to 0..4096 by a left click: RAW 0 lies on the
// range's bottom, on the frame line, and must show there across the chart.
TEST_F(ScopeTest, RawChartShowsRawZeroOnItsRangeBottom)
{
    ASSERT_EQ(StartProgram(), 0);
    ASSERT_EQ(ui_test::SetValueAndCommit(panels.paraPage1, PARA1_DIGITAL_OUTMODE, 0.0), 0);
    ASSERT_TRUE(ui_test::Ctrl(panels.dataPanel, DATAP_RAW_CHART).visible);
    ASSERT_EQ(ui_test::LeftClick(panels.dataPanel, DATAP_RAW_CHART), 0);
    ASSERT_TRUE(ui_test::Strip(panels.dataPanel, DATAP_RAW_CHART).yManual);
    for (int i = 0; i < HISTORY_FRAMES; ++i) {
        liveData.currentFrame = DataFrame{0, 0, 0, 500, 0, {0, 0}};
        DisplayDataFrame();
    }
    PlotDataCharts();
    auto* chart = qobject_cast<StripChartWidget*>(ControlWidget(panels.dataPanel, DATAP_RAW_CHART));
    ASSERT_NE(chart, nullptr);
    const QImage img = chart->renderToImage();
    const graph_math::PixelRect a = chart->plotArea();
    const int left = graph_math::pixelOf(a.left), right = graph_math::pixelOf(a.right());
    const int bottom = graph_math::pixelOf(a.bottom());
    // The resource draws RAW in 0x00B000.
    auto green = [&](int x, int y) {
        const QRgb c = img.pixel(x, y);
        return qGreen(c) > 140 && qRed(c) < 90 && qBlue(c) < 90;
    };
    int columns = 0;
    for (int x = left; x <= right; ++x)
        columns += green(x, bottom) || green(x, bottom - 1);
    // 100 frames on a chart of 101 points: all but the first step of the width.
    EXPECT_GE(columns, (right - left) * 97 / 100) << "of " << right - left + 1;
}

// Each plot hands both charts the histories of the last 100 frames: a value of an
// earlier plot at the chart's left edge would draw a line from it to the oldest of
// those frames. Here the previous plot's newest frame, 3000, stands among frames of 1000.
TEST_F(ScopeTest, RawChartsLeftEdgeShowsNoValueOfAnEarlierPlot)
{
    ASSERT_EQ(StartProgram(), 0);
    ASSERT_EQ(ui_test::SetValueAndCommit(panels.paraPage1, PARA1_DIGITAL_OUTMODE, 0.0), 0);
    ASSERT_EQ(ui_test::LeftClick(panels.dataPanel, DATAP_RAW_CHART), 0);  // Y 0 to 4096
    for (int i = 0; i < HISTORY_FRAMES + 1; ++i) {
        liveData.currentFrame = DataFrame{static_cast<uint16_t>(i == HISTORY_FRAMES - 1 ? 3000 : 1000), 0, 0, 500, 0, {0, 0}};
        DisplayDataFrame();
        if (i >= HISTORY_FRAMES - 1)
            PlotDataCharts();
    }
    auto* chart = qobject_cast<StripChartWidget*>(ControlWidget(panels.dataPanel, DATAP_RAW_CHART));
    ASSERT_NE(chart, nullptr);
    const QImage img = chart->renderToImage();
    const graph_math::PixelRect a = chart->plotArea();
    const graph_math::Range x{0.0, static_cast<double>(CHART_POINTS_PER_SCREEN - 1)};
    const graph_math::Range y = chart->yRange();
    const int edge = graph_math::pixelOf(graph_math::dataToPixelX(0.5, x, a));
    const int top = graph_math::pixelOf(graph_math::dataToPixelY(2900.0, y, a));
    const int high = graph_math::pixelOf(graph_math::dataToPixelY(3100.0, y, a));
    int green = 0;
    for (int px = graph_math::pixelOf(a.left); px <= edge; ++px)
        for (int py = high; py <= top; ++py) {
            const QRgb c = img.pixel(px, py);
            green += qGreen(c) > 140 && qRed(c) < 90 && qBlue(c) < 90;
        }
    EXPECT_EQ(green, 0) << "pixels of 3000 at the left edge";
}

// During GO and during a recording the charts hold the last 100 frames and nothing
// else: every trace is its history, oldest first.
TEST_F(ScopeTest, ChartsHoldTheLastHundredFramesOnly)
{
    StartSensor(Transport::Tcp);  // its RAW moves from frame to frame
    ASSERT_EQ(StartProgram(), 0);
    struct Row {
        const char* name;
        std::function<void()> run;
    };
    const Row rows[] = {
        {"GO",
         [this] {
             wait_step::When("fifth frame request", [this] { return sim_->RequestCount() >= 5; },
                             [] { ui_test::Commit(panels.mainPanel, Stop()); });
             ASSERT_EQ(ui_test::Commit(panels.mainPanel, MAINP_GO), 0);
         }},
        {"a counted record",
         [this] {
             ASSERT_EQ(ui_test::ChangeTab(panels.mainPanel, TAB_MAIN, PAGE_RECORDER), 0);
             ui_test::AnswerFile(VAL_NEW_FILE_SELECTED, Path("record.dat"));
             ASSERT_EQ(ui_test::Commit(panels.recorderPage, RECORDER_SELECT_FILE), 0);
             ASSERT_EQ(ui_test::SetValueAndCommit(panels.recorderPage, RECORDER_MODE, RECORD_COUNTED), 0);
             ASSERT_EQ(ui_test::SetValueAndCommit(panels.recorderPage, RECORDER_INTERVAL, 0.25), 0);
             ASSERT_EQ(ui_test::SetValueAndCommit(panels.recorderPage, RECORDER_VALUES, 3), 0);
             ui_test::AnswerConfirm(1);
             ASSERT_EQ(ui_test::Commit(panels.recorderPage, RECORDER_START_RECORD), 0);
         }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        sim_->ClearRequests();
        r.run();
        ASSERT_GE(sim_->RequestCount(), 2u);
        const ui_test::StripState raw = ui_test::Strip(panels.dataPanel, DATAP_RAW_CHART);
        ASSERT_EQ(raw.traces.size(), 1u);
        EXPECT_EQ(raw.traces[0], std::vector<double>(liveData.rawHistory, liveData.rawHistory + HISTORY_FRAMES));
        const ui_test::StripState six = ui_test::Strip(panels.dataPanel, DATAP_CHART);
        ASSERT_EQ(six.traces.size(), static_cast<size_t>(CHART_TRACES));
        for (int t = 0; t < CHART_TRACES; ++t) {
            std::vector<double> history;
            for (int k = 0; k < HISTORY_FRAMES; ++k)
                history.push_back(liveData.chartHistory[CHART_TRACES * k + t]);
            EXPECT_EQ(six.traces[t], history) << "trace " << t;
        }
        for (const ui_test::StripState& chart : {raw, six})
            EXPECT_EQ(chart.pointsPerScreen, CHART_POINTS_PER_SCREEN);  // the axis runs 0 to 100
    }
}

TEST_F(ScopeTest, LedsFollowTheBits)
{
    ASSERT_EQ(StartProgram(), 0);
    struct Row {
        uint16_t outBits, inBits;
        int out0, out1, in0, in1;
    };
    // outBits 5 is no known state: both output LEDs keep what the row before left.
    for (const Row& r : {Row{3, 0, 1, 1, 0, 0}, Row{2, 1, 0, 1, 1, 0}, Row{5, 3, 0, 1, 1, 1}, Row{1, 2, 1, 0, 0, 1},
                         Row{0, 0, 0, 0, 0, 0}}) {
        liveData.currentFrame.outBits = r.outBits;
        liveData.currentFrame.inBits = r.inBits;
        DisplayDataFrame();
        EXPECT_EQ(Display(DATAP_LED_OUT0), r.out0) << r.outBits;
        EXPECT_EQ(Display(DATAP_LED_OUT1), r.out1) << r.outBits;
        EXPECT_EQ(Display(DATAP_LED_IN0), r.in0) << r.inBits;
        EXPECT_EQ(Display(DATAP_LED_IN1), r.in1) << r.inBits;
    }
}

class GoTest : public ScopeTest, public ::testing::WithParamInterface<Transport> {};

TEST_P(GoTest, GoShowsFramesUntilStop)
{
    StartSensor(GetParam());
    sim_->Modify([](SensorState& s) { s.frameWords = DataFrameWords{1500, 1, 1400, 321, 2, 3000, 100}; });
    ASSERT_EQ(StartProgram(), 0);
    sim_->ClearRequests();
    bool goDimmed = false, stopOperable = false;
    wait_step::When("third frame request", [this] { return sim_->RequestCount() >= 3; }, [&] {
        goDimmed = ui_test::Ctrl(panels.mainPanel, MAINP_GO).dimmed;
        stopOperable = ui_test::Ctrl(panels.mainPanel, Stop()).operable;
        ui_test::PressShortcut(panels.mainPanel, "F12");
    });
    ASSERT_EQ(ui_test::PressShortcut(panels.mainPanel, "F11"), 0);
    EXPECT_TRUE(goDimmed);
    EXPECT_TRUE(stopOperable);
    const std::vector<int> orders = Orders();
    EXPECT_GE(orders.size(), 3u);
    EXPECT_TRUE(std::all_of(orders.begin(), orders.end(), [](int o) { return o == ORDER_GET_FRAME; }));
    EXPECT_EQ(Display(DATAP_RAW), 1500);
    EXPECT_EQ(Display(DATAP_REF), 1400);
    EXPECT_EQ(Display(DATAP_TEMP), 321);
    EXPECT_EQ(Display(DATAP_MAX_MIN_1), 3000);
    EXPECT_EQ(Display(DATAP_MAX_MIN_2), 100);
    EXPECT_EQ(Display(DATAP_LED_OUT0), 1);
    EXPECT_EQ(Display(DATAP_LED_IN1), 1);
    EXPECT_EQ(liveData.rawHistory[99], 1500);
    EXPECT_EQ(liveData.chartHistory[595], 1500);
    EXPECT_FALSE(ui_test::Ctrl(panels.mainPanel, MAINP_GO).dimmed);
    EXPECT_EQ(Log().find("TIMEOUT"), std::string::npos);
}

// A STOP while a reply is awaited takes effect after it: the frame is still shown.
TEST_P(GoTest, StopDuringAReplyWait)
{
    StartSensor(GetParam());
    sim_->Modify([](SensorState& s) { s.frameWords = DataFrameWords{2222, 0, 1000, 50, 0, 0, 0}; });
    ASSERT_EQ(StartProgram(), 0);
    sim_->ClearRequests();
    sim_->SetLateReply(600, {ORDER_GET_FRAME, 1});
    wait_step::When("frame request", [this] { return sim_->RequestCount() >= 1; },
                    [] { ui_test::Commit(panels.mainPanel, Stop()); });
    ASSERT_EQ(ui_test::Commit(panels.mainPanel, MAINP_GO), 0);
    EXPECT_EQ(Orders(), std::vector<int>{ORDER_GET_FRAME});
    EXPECT_EQ(Display(DATAP_RAW), 2222);
    EXPECT_EQ(liveData.rawHistory[99], 2222);
    EXPECT_FALSE(ui_test::Ctrl(panels.mainPanel, MAINP_GO).dimmed);
}

// A failed frame ends GO with the link's report; an unreported error reply shows the last frame again.
TEST_P(GoTest, LinkErrorsAndErrorRepliesDuringGo)
{
    StartSensor(GetParam());
    sim_->Modify([](SensorState& s) { s.frameWords = DataFrameWords{1111, 0, 1000, 50, 0, 0, 0}; });
    ASSERT_EQ(StartProgram(), 0);
    sim_->ClearRequests();
    ResetTextBox(panels.commPage, COMM_MESSAGES, "");
    sim_->SetErrorReply(6, {ORDER_GET_FRAME, 1, false});
    FaultSetting bad{FaultKind::BadDataCrc, 0, 0, {ORDER_GET_FRAME, -1}};
    // The sensor logs a request once its reply is made: the second one is answered well.
    wait_step::When("second frame request", [this] { return sim_->RequestCount() >= 2; },
                    [&] { sim_->SetFault(bad); });
    ASSERT_EQ(ui_test::Commit(panels.mainPanel, MAINP_GO), 0);
    const std::vector<int> orders = Orders();
    EXPECT_GE(orders.size(), 3u);  // the error reply did not end the loop
    EXPECT_EQ(liveData.acquisitionRunning, 0);
    EXPECT_EQ(Log(), std::string(TEXT_BAD_DATA) + "\n\n");
    EXPECT_EQ(Status(), "TIMEOUT!");
    EXPECT_EQ(Display(DATAP_RAW), 1111);
    int page = -1;
    GetActiveTabPage(panels.mainPanel, TAB_MAIN, &page);
    EXPECT_EQ(page, PAGE_COMM);
}

INSTANTIATE_TEST_SUITE_P(Transports, GoTest, ::testing::Values(Transport::Tcp, Transport::Pty),
                         [](const auto& info) { return std::string(TransportName(info.param)); });
