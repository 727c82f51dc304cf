// The data recorder: record time, the controls of each mode, counted and
// continuous runs and what ends them, manual records, and sensor-triggered runs
// over TCP and a pseudo-terminal.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/ui.h"
#include "scope_program/comm_page.h"
#include "scope_program/live_data.h"
#include "scope_program/record_file.h"
#include "scope_program/recorder.h"
#include "scope_program/startup.h"
#include "sensor_link/link.h"
#include "tests/scope_program/scope_fixture.h"
#include "tests/small_fs.h"
#include "tests/wait_step.h"

using namespace sensor_sim;

namespace {

const char* const kConfirmText = "Are you sure, that you have selected the right file name?";
const char* const kWarningText =
    " Make sure, that the file is not opened by any other program. \n Otherwise it can not be saved.";
const char* const kSavedText = "File has been saved!";
const char* const kPortErrorText =
    "TIMEOUT! \nCOMMUNICATION ERROR! \nCHECK POWER SUPPLY AND COM SETTINGS. \nTRY TO CONNECT AGAIN!";

// Actions run from the program's event processing (inside its waits). Each is
// dropped once its Later is gone, so nothing outlives the test that scheduled it.
class Later {
public:
    ~Later() { *alive_ = false; }
    void After(int ms, std::function<void()> action)
    {
        auto alive = alive_;
        ui_test::After(ms, [alive, action] {
            if (*alive)
                action();
        });
    }
    // Runs step every few milliseconds until it answers true.
    void Until(std::function<bool()> step)
    {
        After(3, [this, step] {
            if (!step())
                Until(step);
        });
    }
    // Ends a run that is still going after ms; answers through fired().
    void Watchdog(int ms)
    {
        After(ms, [this] {
            if (liveData.acquisitionRunning) {
                fired_ = true;
                liveData.acquisitionRunning = 0;
            }
        });
    }
    bool fired() const { return fired_; }

private:
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool fired_ = false;
};

int Page()
{
    return panels.recorderPage;
}

double Value(int control)
{
    return ui_test::Ctrl(Page(), control).value;
}

int ButtonColour(int control)
{
    int colour = -1;
    GetCtrlAttribute(Page(), control, ATTR_CMD_BUTTON_COLOR, &colour);
    return colour;
}

size_t CountOf(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

class RecorderTest : public ScopeTest {
protected:
    void StartConnected(Transport t, SimOptions options = {})
    {
        StartSensor(t, options);
        ASSERT_EQ(StartProgram(), 0);
        ASSERT_EQ(ui_test::ChangeTab(panels.mainPanel, TAB_MAIN, PAGE_RECORDER), 0);
        recordPath_ = Path("record.dat");
        ui_test::AnswerFile(VAL_NEW_FILE_SELECTED, recordPath_);
        ASSERT_EQ(ui_test::Commit(Page(), RECORDER_SELECT_FILE), 0);
        sim_->ClearRequests();
        ui_test::ClearPopups();
    }

    void SetMode(int mode) { ASSERT_EQ(ui_test::SetValueAndCommit(Page(), RECORDER_MODE, mode), 0); }

    void SetIntervalAndValues(double interval, int values)
    {
        ASSERT_EQ(ui_test::SetValueAndCommit(Page(), RECORDER_INTERVAL, interval), 0);
        ASSERT_EQ(ui_test::SetValueAndCommit(Page(), RECORDER_VALUES, values), 0);
    }

    // The record lines written so far (the lines after the column heads).
    size_t RecordLineCount() const
    {
        const std::string bytes = ReadFileBytes(recordPath_);
        return CountOf(bytes, "\r\n") - 1;
    }

    std::vector<SimRequest> RequestsOf(int order) const
    {
        std::vector<SimRequest> found;
        for (const SimRequest& r : sim_->Requests())
            if (r.order == order)
                found.push_back(r);
        return found;
    }

    std::vector<std::string> PopupTexts() const
    {
        std::vector<std::string> texts;
        for (const auto& p : ui_test::Popups())
            texts.push_back(p.title + "|" + p.text);
        return texts;
    }

    // The locks of a counted or continuous run are off and, after a run, the start button idle.
    void ExpectUnlocked(bool afterRun = true)
    {
        for (int c : {RECORDER_INTERVAL, RECORDER_VALUES, RECORDER_START_RECORD})
            EXPECT_EQ(ui_test::Ctrl(Page(), c).mode, VAL_HOT) << "control " << c;
        if (afterRun) {
            EXPECT_EQ(ButtonColour(RECORDER_START_RECORD), RECORD_BUTTON_IDLE_COLOR);
        }
        EXPECT_FALSE(ui_test::Ctrl(Page(), RECORDER_START_RECORD).dimmed);
        EXPECT_FALSE(ui_test::Ctrl(panels.mainPanel, MAINP_GO).dimmed);
    }

    std::string recordPath_;
};

class RecorderTransportTest : public RecorderTest, public ::testing::WithParamInterface<Transport> {};

std::string TransportParamName(const ::testing::TestParamInfo<Transport>& info)
{
    return TransportName(info.param);
}

} // namespace

// The total record time split into days, hours, minutes and seconds with a fraction.
TEST_F(RecorderTest, RecordTimeExamples)
{
    StartConnected(Transport::Tcp);
    struct Case {
        double interval;
        int values;
        int days, hours, minutes;
        double seconds;
        double shownInterval;
    };
    const Case cases[] = {
        {0.25, 1000, 0, 0, 4, 10.0, 0.25},
        {30.0, 5000, 1, 17, 40, 0.0, 30.0},
        {0.25, 3, 0, 0, 0, 0.75, 0.25},
        {0.1, 10, 0, 0, 0, 2.5, 0.25},
        {86400.0, 65535, 65535, 0, 0, 0.0, 86400.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.interval) + " s x " + std::to_string(c.values));
        SetIntervalAndValues(c.interval, c.values);
        EXPECT_DOUBLE_EQ(Value(RECORDER_INTERVAL), c.shownInterval);
        EXPECT_DOUBLE_EQ(dataRecorder.recordInterval, c.shownInterval);
        EXPECT_EQ(Value(RECORDER_DAYS), c.days);
        EXPECT_EQ(Value(RECORDER_HOURS), c.hours);
        EXPECT_EQ(Value(RECORDER_MINUTES), c.minutes);
        EXPECT_DOUBLE_EQ(Value(RECORDER_SECONDS), c.seconds);
        EXPECT_EQ(Value(RECORDER_RECORDED), 0);
        EXPECT_EQ(Value(RECORDER_REMAINING), c.values);
    }
    // A counted run takes at least one frame: VALUES 0 would run for 65536 frames.
    SetIntervalAndValues(1.0, 0);
    EXPECT_EQ(Value(RECORDER_VALUES), 1);
    EXPECT_EQ(Value(RECORDER_REMAINING), 1);
}

// 0.1 s becomes 0.25 s on entering the page in the counted mode, on choosing that
// mode and at the start of a run, not only on a commit of INTERVAL.
TEST_F(RecorderTest, MinimumIntervalHoldsOnEveryPath)
{
    StartConnected(Transport::Tcp);
    const std::vector<std::pair<const char*, std::function<void()>>> paths = {
        {"entering the page",
         [] {
             ASSERT_EQ(ui_test::ChangeTab(panels.mainPanel, TAB_MAIN, PAGE_PARA1), 0);
             ASSERT_EQ(ui_test::ChangeTab(panels.mainPanel, TAB_MAIN, PAGE_RECORDER), 0);
         }},
        {"choosing the counted mode", [this] { SetMode(RECORD_COUNTED); }},
        {"starting a run",
         [] {
             SetCtrlVal(Page(), RECORDER_VALUES, 1);
             ui_test::AnswerConfirm(1);
             ASSERT_EQ(ui_test::Commit(Page(), RECORDER_START_RECORD), 0);
         }},
    };
    for (const auto& [name, path] : paths) {
        SCOPED_TRACE(name);
        SetCtrlVal(Page(), RECORDER_INTERVAL, 0.1);
        path();
        EXPECT_DOUBLE_EQ(Value(RECORDER_INTERVAL), 0.25);
        EXPECT_DOUBLE_EQ(dataRecorder.recordInterval, 0.25);
    }
}

// Which controls each mode shows, after a choice of the ring and after a tab change.
TEST_F(RecorderTest, ControlsOfEachMode)
{
    StartConnected(Transport::Tcp);
    const int controls[] = {RECORDER_INTERVAL,       RECORDER_VALUES,        RECORDER_DAYS,
                            RECORDER_MINUTES,        RECORDER_HOURS,         RECORDER_SECONDS,
                            RECORDER_RECORDED,       RECORDER_RECORDED_RUN,  RECORDER_REMAINING,
                            RECORDER_START_TRIG_REC, RECORDER_MANUAL_RECORD, RECORDER_START_RECORD,
                            RECORDER_STOP_RECORD};
    // Per mode (counted, continuous, manual, triggered), in the order of controls.
    const std::vector<std::vector<bool>> shown = {
        {1, 1, 1, 1, 1, 1, 1, 0, 1, 0, 0, 1, 1},
        {1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 1},
        {0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0},
        {0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1},
    };
    for (bool byTab : {false, true}) {
        for (int mode : {RECORD_TRIGGERED, RECORD_COUNTED, RECORD_MANUAL, RECORD_CONTINUOUS}) {
            SCOPED_TRACE(std::string(byTab ? "tab change" : "ring") + ", mode " + std::to_string(mode));
            if (byTab) {
                SetCtrlVal(Page(), RECORDER_MODE, mode);
                ASSERT_EQ(ui_test::ChangeTab(panels.mainPanel, TAB_MAIN, PAGE_PARA2), 0);
                ASSERT_EQ(ui_test::ChangeTab(panels.mainPanel, TAB_MAIN, PAGE_RECORDER), 0);
            } else {
                SetMode(mode);
            }
            for (size_t i = 0; i < std::size(controls); ++i)
                EXPECT_EQ(ui_test::Ctrl(Page(), controls[i]).visible, shown[mode][i]) << "control " << controls[i];
            for (int c : {RECORDER_MODE, RECORDER_SENSOR_ID, RECORDER_SELECT_FILE, RECORDER_FILE_PATH})
                EXPECT_TRUE(ui_test::Ctrl(Page(), c).visible) << "control " << c;
        }
    }
}

// VALUES 3: recorded 1, 2, 3 and remaining 2, 1, 0, three lines, the interval from
// request start to request start, the locks while it runs and the closing message.
TEST_P(RecorderTransportTest, CountedRunOfThree)
{
    StartConnected(GetParam());
    SetIntervalAndValues(0.25, 3);
    ui_test::ClearPopups();
    std::vector<std::pair<int, int>> shown;  // (recorded, remaining) as they changed
    bool lockedWhileRunning = true;
    Later later;
    later.Until([&] {
        if (!liveData.acquisitionRunning)
            return false;
        const std::pair<int, int> now{static_cast<int>(Value(RECORDER_RECORDED)),
                                      static_cast<int>(Value(RECORDER_REMAINING))};
        if (shown.empty() || shown.back() != now)
            shown.push_back(now);
        for (int c : {RECORDER_INTERVAL, RECORDER_VALUES, RECORDER_START_RECORD})
            lockedWhileRunning &= ui_test::Ctrl(Page(), c).mode == VAL_INDICATOR;
        lockedWhileRunning &= ButtonColour(RECORDER_START_RECORD) == RECORD_BUTTON_RUNNING_COLOR;
        lockedWhileRunning &= ui_test::Ctrl(Page(), RECORDER_START_RECORD).dimmed;
        return false;
    });
    later.Watchdog(20000);
    ui_test::AnswerConfirm(1);
    ASSERT_EQ(ui_test::Commit(Page(), RECORDER_START_RECORD), 0);
    EXPECT_FALSE(later.fired());

    // Every state seen during the run is one of the expected ones, in order; the middle ones were seen.
    const std::vector<std::pair<int, int>> expected = {{0, 3}, {1, 2}, {2, 1}, {3, 0}};
    size_t at = 0;
    for (const auto& s : shown) {
        while (at < expected.size() && expected[at] != s)
            ++at;
        EXPECT_LT(at, expected.size()) << s.first << "/" << s.second << " out of order";
    }
    EXPECT_NE(std::find(shown.begin(), shown.end(), std::make_pair(1, 2)), shown.end());
    EXPECT_NE(std::find(shown.begin(), shown.end(), std::make_pair(2, 1)), shown.end());
    EXPECT_EQ(Value(RECORDER_RECORDED), 3);
    EXPECT_EQ(Value(RECORDER_REMAINING), 0);
    EXPECT_TRUE(lockedWhileRunning);
    ExpectUnlocked();

    EXPECT_EQ(RecordLineCount(), 3u);
    const std::vector<SimRequest> frames = RequestsOf(ORDER_GET_FRAME);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(sim_->Requests().size(), 3u);
    EXPECT_EQ(PopupTexts(), (std::vector<std::string>{std::string("ATTENTION!|") + kConfirmText,
                                                      std::string("ATTENTION!|") + kWarningText,
                                                      std::string("INFO!|") + kSavedText}));
    EXPECT_EQ(liveData.acquisitionRunning, 0);
}

INSTANTIATE_TEST_SUITE_P(Transports, RecorderTransportTest, ::testing::Values(Transport::Tcp, Transport::Pty),
                         TransportParamName);

// After the last frame the run ends at once, without waiting out its interval.
TEST_F(RecorderTest, CountedRunDoesNotWaitAfterItsLastFrame)
{
    StartConnected(Transport::Tcp);
    SetIntervalAndValues(3600.0, 1);
    Later later;
    later.Watchdog(10000);
    ui_test::AnswerConfirm(1);
    ASSERT_EQ(ui_test::Commit(Page(), RECORDER_START_RECORD), 0);
    EXPECT_FALSE(later.fired());
    EXPECT_EQ(Value(RECORDER_RECORDED), 1);
    EXPECT_EQ(RecordLineCount(), 1u);
}

// Declining the question records nothing; the graphs were cleared before it.
TEST_F(RecorderTest, DecliningTheQuestionRecordsNothing)
{
    StartConnected(Transport::Tcp);
    SetMode(RECORD_MANUAL);
    ASSERT_EQ(ui_test::Commit(Page(), RECORDER_MANUAL_RECORD), 0);
    const std::string before = ReadFileBytes(recordPath_);
    SetMode(RECORD_COUNTED);
    ui_test::ClearPopups();
    ui_test::AnswerConfirm(0);
    ASSERT_EQ(ui_test::Commit(Page(), RECORDER_START_RECORD), 0);
    EXPECT_EQ(PopupTexts(), (std::vector<std::string>{std::string("ATTENTION!|") + kConfirmText}));
    EXPECT_EQ(ReadFileBytes(recordPath_), before);
    EXPECT_TRUE(sim_->Requests().empty());
    EXPECT_EQ(signalGraph.graphFrameCount, 0);
    ExpectUnlocked(false);
}

// The second exchange times out: it counts as recorded, one line was written, the
// link reports it and the run ends with its closing message.
TEST_F(RecorderTest, CountedRunWhoseSecondExchangeTimesOut)
{
    StartConnected(Transport::Tcp);
    SetIntervalAndValues(0.25, 5);
    Later later;
    later.Until([this] {
        if (RequestsOf(ORDER_GET_FRAME).empty())
            return false;
        sim_->SetSilent({ORDER_GET_FRAME});
        return true;
    });
    later.Watchdog(20000);
    ui_test::AnswerConfirm(1);
    ASSERT_EQ(ui_test::Commit(Page(), RECORDER_START_RECORD), 0);
    EXPECT_FALSE(later.fired());
    EXPECT_EQ(Value(RECORDER_RECORDED), 2);
    EXPECT_EQ(Value(RECORDER_REMAINING), 3);
    EXPECT_EQ(RecordLineCount(), 1u);
    EXPECT_EQ(RequestsOf(ORDER_GET_FRAME).size(), 2u);
    EXPECT_EQ(CountOf(Log(), TEXT_TIMEOUT), 1u);
    EXPECT_EQ(Status(), "TIMEOUT!");
    EXPECT_EQ(ui_test::Popups().back().text, kSavedText);
    ExpectUnlocked();
}

// STOP RECORD, STOP, a change to the communication or scope page and closing the
// window each end a continuous run during its interval wait, at once.
TEST_F(RecorderTest, EveryStopEndsAContinuousRun)
{
    StartConnected(Transport::Tcp);
    const int stop = ui_test::ControlId(panels.mainPanel, "STOP");
    ASSERT_GT(stop, 0);
    const std::vector<std::pair<const char*, std::function<int()>>> stops = {
        {"STOP RECORD", [] { return ui_test::Commit(Page(), RECORDER_STOP_RECORD); }},
        {"STOP", [stop] { return ui_test::Commit(panels.mainPanel, stop); }},
        {"communication page", [] { return ui_test::ChangeTab(panels.mainPanel, TAB_MAIN, PAGE_COMM); }},
        {"scope page", [] { return ui_test::ChangeTab(panels.mainPanel, TAB_MAIN, PAGE_SCOPE); }},
        {"closing the window", [] { return ui_test::ClosePanel(panels.mainPanel); }},
    };
    for (const auto& [name, action] : stops) {
        SCOPED_TRACE(name);
        ASSERT_EQ(ui_test::ChangeTab(panels.mainPanel, TAB_MAIN, PAGE_RECORDER), 0);
        SetMode(RECORD_CONTINUOUS);
        ASSERT_EQ(ui_test::SetValueAndCommit(Page(), RECORDER_INTERVAL, 3600.0), 0);
        sim_->ClearRequests();
        ui_test::ClearPopups();
        int actionResult = -100;
        Later later;
        const std::function<int()>& stopAction = action;  // clang 14 cannot capture a structured binding
        // The display keeps the last run's count: the run's own count tells its first frame.
        later.Until([&] {
            if (!liveData.acquisitionRunning || dataRecorder.runCount < 1.0)
                return false;
            actionResult = stopAction();
            return true;
        });
        later.Watchdog(20000);
        ui_test::AnswerConfirm(1);
        ASSERT_EQ(ui_test::Commit(Page(), RECORDER_START_RECORD), 0);
        EXPECT_FALSE(later.fired());
        EXPECT_EQ(actionResult, 0);
        EXPECT_EQ(Value(RECORDER_RECORDED_RUN), 1);
        EXPECT_EQ(RequestsOf(ORDER_GET_FRAME).size(), 1u);
        EXPECT_EQ(ui_test::Popups().back().text, kSavedText);
        ExpectUnlocked();
    }
    EXPECT_EQ(RecordLineCount(), 5u);
}

// A manual record takes the present frame without a request: zeros before any frame,
// GO's latest frame while GO runs; choosing the manual mode sets recorded back to 0.
TEST_F(RecorderTest, ManualRecordAlsoDuringGo)
{
    StartConnected(Transport::Tcp);
    SetMode(RECORD_MANUAL);
    ASSERT_EQ(ui_test::Commit(Page(), RECORDER_MANUAL_RECORD), 0);
    EXPECT_EQ(Value(RECORDER_RECORDED), 1);
    EXPECT_TRUE(sim_->Requests().empty());
    const std::string first = ReadFileBytes(recordPath_);
    EXPECT_EQ(first.substr(first.size() - 6), "\t0\t0\r\n");

    std::vector<std::pair<unsigned, unsigned>> taken;
    Later later;
    later.Until([&] {
        if (RequestsOf(ORDER_GET_FRAME).size() < 2 || liveData.currentFrame.raw == 0)
            return false;
        for (int i = 0; i < 2; ++i) {
            if (ui_test::Commit(Page(), RECORDER_MANUAL_RECORD) != 0)
                ADD_FAILURE() << "the manual-record button was not operable during GO";
            taken.emplace_back(liveData.currentFrame.raw, liveData.currentFrame.temp);
        }
        return true;
    });
    later.Until([&] {
        if (taken.empty())
            return false;
        ui_test::Commit(panels.mainPanel, ui_test::ControlId(panels.mainPanel, "STOP"));
        return true;
    });
    later.Watchdog(20000);
    ASSERT_EQ(ui_test::Commit(panels.mainPanel, MAINP_GO), 0);
    EXPECT_FALSE(later.fired());
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(Value(RECORDER_RECORDED), 3);
    const std::string bytes = ReadFileBytes(recordPath_);
    EXPECT_EQ(RecordLineCount(), 3u);
    for (const auto& [raw, temp] : taken)
        EXPECT_NE(bytes.find("\t" + std::to_string(raw) + "\t" + std::to_string(temp) + "\r\n"), std::string::npos);
    EXPECT_EQ(signalGraph.graphFrameCount, 3);

    SetMode(RECORD_COUNTED);
    SetMode(RECORD_MANUAL);
    EXPECT_EQ(Value(RECORDER_RECORDED), 0);
    EXPECT_EQ(dataRecorder.recordCount, 0);
    EXPECT_EQ(signalGraph.graphFrameCount, 0);
}

// Frames sent back to back are all taken, over both transports: over TCP the bytes
// of the next frames that arrive with the current one are kept for them.
TEST_P(RecorderTransportTest, TriggeredRunTakesEveryFrame)
{
    StartConnected(GetParam());
    SetMode(RECORD_TRIGGERED);
    const std::string logBefore = Log();
    constexpr int kFrames = 400;
    Later later;
    bool sent = false;
    bool redWhileRunning = false;
    later.Until([&] {
        if (!sent) {
            sent = sim_->TriggerFrames(kFrames) == kFrames;
            redWhileRunning = ButtonColour(RECORDER_START_TRIG_REC) == RECORD_BUTTON_RUNNING_COLOR;
            return false;
        }
        if (Value(RECORDER_RECORDED_RUN) < kFrames)
            return false;
        ui_test::Commit(Page(), RECORDER_STOP_RECORD);
        return true;
    });
    later.Watchdog(60000);
    ui_test::AnswerConfirm(1);
    ASSERT_EQ(ui_test::Commit(Page(), RECORDER_START_TRIG_REC), 0);
    EXPECT_FALSE(later.fired());
    EXPECT_TRUE(redWhileRunning);
    EXPECT_EQ(Value(RECORDER_RECORDED_RUN), kFrames);
    EXPECT_EQ(RecordLineCount(), static_cast<size_t>(kFrames));
    EXPECT_EQ(signalGraph.graphFrameCount, kFrames);
    EXPECT_EQ(Log(), logBefore);  // nothing reported: no frame was misread

    // The start order, then the stop order once the run is over.
    const std::vector<SimRequest> requests = sim_->Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].order, ORDER_TRIGGERED_FRAMES);
    EXPECT_EQ(requests[0].argument, 1);
    EXPECT_EQ(requests[1].order, ORDER_TRIGGERED_FRAMES);
    EXPECT_EQ(requests[1].argument, 0);
    EXPECT_FALSE(sim_->State().triggered);

    EXPECT_EQ(PopupTexts(), (std::vector<std::string>{std::string("ATTENTION!|") + kConfirmText,
                                                      std::string("ATTENTION!|") + kWarningText,
                                                      std::string("INFO!|") + kSavedText}));
    EXPECT_EQ(ButtonColour(RECORDER_START_TRIG_REC), RECORD_BUTTON_IDLE_COLOR);
    EXPECT_FALSE(ui_test::Ctrl(Page(), RECORDER_START_TRIG_REC).dimmed);
    EXPECT_EQ(linkState.sensorConnected, 1);
}

// A streamed header that fails its check ends the run with the link's report; the
// stop order and the closing message follow.
TEST_P(RecorderTransportTest, BadStreamedHeaderEndsTheTriggeredRun)
{
    StartConnected(GetParam());
    SetMode(RECORD_TRIGGERED);
    Later later;
    int phase = 0;
    later.Until([&] {
        if (phase == 0 && sim_->TriggerFrames(2) == 2)
            phase = 1;
        else if (phase == 1 && Value(RECORDER_RECORDED_RUN) >= 2) {
            sim_->SetBadHeaderCrc({-1, 1, true});
            sim_->TriggerFrames(3);
            return true;
        }
        return false;
    });
    later.Watchdog(20000);
    ui_test::AnswerConfirm(1);
    ASSERT_EQ(ui_test::Commit(Page(), RECORDER_START_TRIG_REC), 0);
    EXPECT_FALSE(later.fired());
    EXPECT_EQ(Value(RECORDER_RECORDED_RUN), 2);
    EXPECT_EQ(RecordLineCount(), 2u);
    EXPECT_NE(Log().find(TEXT_BAD_HEADER), std::string::npos);
    // The stop order's reply wait may end on a frame still streaming in, before the
    // sensor has taken the order: wait for the sensor to have it.
    ASSERT_TRUE(sim_->WaitForRequests(2, wait_step::kBoundMs));
    const std::vector<SimRequest> requests = sim_->Requests();
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests.back().order, ORDER_TRIGGERED_FRAMES);
    EXPECT_EQ(requests.back().argument, 0);
    EXPECT_EQ(ui_test::Popups().back().text, kSavedText);
    int page = -1;
    GetActiveTabPage(panels.mainPanel, TAB_MAIN, &page);
    EXPECT_EQ(page, PAGE_COMM);
}

// A start order without an answer records nothing; the stop order is still sent.
TEST_F(RecorderTest, FailedStartOrderStillSendsTheStopOrder)
{
    StartConnected(Transport::Tcp);
    SetMode(RECORD_TRIGGERED);
    sim_->SetSilent({ORDER_TRIGGERED_FRAMES, 1});
    ui_test::AnswerConfirm(1);
    ASSERT_EQ(ui_test::Commit(Page(), RECORDER_START_TRIG_REC), 0);
    const std::vector<SimRequest> requests = sim_->Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].argument, 1);
    EXPECT_EQ(requests[1].argument, 0);
    EXPECT_EQ(RecordLineCount(), 0u);
    EXPECT_EQ(CountOf(Log(), TEXT_TIMEOUT), 1u);
    EXPECT_EQ(ui_test::Popups().back().text, kSavedText);
}

// A hung-up line while waiting for a streamed frame is a port error with its own text.
TEST_F(RecorderTest, PortErrorDuringTheTriggeredWait)
{
    StartConnected(Transport::Pty);
    SetMode(RECORD_TRIGGERED);
    sim_->SetDisconnectAfter(0, {-1, -1, true});
    Later later;
    // Only once the acknowledgement is in: a hang-up drops what the line still holds.
    later.Until([this] { return liveData.acquisitionRunning && sim_->TriggerFrames(1) == 1; });
    later.Watchdog(20000);
    ui_test::AnswerConfirm(1);
    ASSERT_EQ(ui_test::Commit(Page(), RECORDER_START_TRIG_REC), 0);
    EXPECT_FALSE(later.fired());
    EXPECT_NE(Log().find(kPortErrorText), std::string::npos) << Log();
    EXPECT_EQ(RecordLineCount(), 0u);
    EXPECT_EQ(ui_test::Popups().back().text, kSavedText);
}

// ---- A record file on a filesystem that fills -------------------------------------

namespace {

// Ends a run that should have ended by itself: past boundMs it fails the test and stops
// the run. Disarmed when it goes.
class RunBound {
public:
    RunBound(int boundMs, std::string what)
    {
        auto over = over_;
        ui_test::When([over] { return *over; }, [] {}, boundMs, [over, what] {
            if (*over)
                return;
            ADD_FAILURE() << what;
            liveData.acquisitionRunning = 0;
        });
    }
    ~RunBound() { *over_ = true; }

private:
    std::shared_ptr<bool> over_ = std::make_shared<bool>(false);
};

// Record lines of the test's own, whole, adding up to exactly bytes (at least 250): 30
// bytes each with RAW 2048 and TEMP 512, a few of them one to three digits longer.
std::string WholeLines(size_t bytes)
{
    const size_t n = bytes / 30;
    size_t extra = bytes - 30 * n;
    std::string lines;
    for (size_t i = 0; i < n; ++i) {
        const size_t more = std::min<size_t>(extra, 3);
        extra -= more;
        const std::string raw = more >= 1 ? "20480" : "2048";
        const std::string temp = more == 3 ? "51200" : more == 2 ? "5120" : "512";
        lines += "01-02-2025\t10:11:12\t" + raw + "\t" + temp + "\r\n";
    }
    return lines;
}

struct FullDiskRow {
    const char* name;
    int mode;
    Transport transport;
};

class RecorderFullDiskTest : public RecorderTest, public ::testing::WithParamInterface<FullDiskRow> {
protected:
    // The program on the recorder page with its record file on a small filesystem,
    // whose last page has room for one line and a half, the filesystem otherwise full.
    void StartOnAFillingDisk(Transport t)
    {
        SimOptions options;
        options.triggerRate = 200.0;
        StartSensor(t, options);
        DataFrameWords w{};
        w[0] = 2048;
        w[3] = 512;
        sim_->Modify([w](SensorState& s) { s.frameWords = w; });
        ASSERT_EQ(StartProgram(), 0);
        ASSERT_EQ(ui_test::ChangeTab(panels.mainPanel, TAB_MAIN, PAGE_RECORDER), 0);
        recordPath_ = small_.Path("record.dat");
        ui_test::AnswerFile(VAL_NEW_FILE_SELECTED, recordPath_);
        ASSERT_EQ(ui_test::Commit(Page(), RECORDER_SELECT_FILE), 0);
        header_ = ReadFileBytes(recordPath_);
        ASSERT_FALSE(header_.empty());
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        earlier_ = WholeLines(page - kRoom - header_.size());
        WriteFileBytes(recordPath_, header_ + earlier_);
        ASSERT_EQ(ReadFileBytes(recordPath_).size(), page - kRoom);
        ASSERT_TRUE(small_.Fill(0));
        sim_->ClearRequests();
        ui_test::ClearPopups();
    }

    // A counted run of two frames, which ends by itself.
    void RecordTwo()
    {
        SetMode(RECORD_COUNTED);
        SetIntervalAndValues(0.25, 2);
        ui_test::ClearPopups();
        RunBound bound(10000, "the counted run of two did not end");
        ui_test::AnswerConfirm(1);
        ASSERT_EQ(ui_test::Commit(Page(), RECORDER_START_RECORD), 0);
    }

    std::string Told() const
    {
        return "The record file \n" + recordPath_ + "\ncould not be written: No space left on device.";
    }

    static constexpr size_t kRoom = 45;  // one line of 30 bytes and half of the next
    SmallFilesystem small_{64 * 1024};
    std::string header_;
    std::string earlier_;
};

} // namespace

// A line that does not fit ends the run as STOP would (a triggered run gets the stream's
// stop), nothing of the cut line stays, the closing message says which file could not be
// written and why instead of "File has been saved!", and the frame is not counted. Once
// there is space again the next lines follow whole.
TEST_P(RecorderFullDiskTest, ALineThatCannotBeWrittenEndsTheRunAndIsTold)
{
    if (!small_.Mounted())
        GTEST_SKIP() << small_.WhyNot();
    const FullDiskRow row = GetParam();
    StartOnAFillingDisk(row.transport);
    SetMode(row.mode);
    if (row.mode == RECORD_COUNTED) {
        SetIntervalAndValues(0.25, 100);
    } else if (row.mode == RECORD_CONTINUOUS) {
        ASSERT_EQ(ui_test::SetValueAndCommit(Page(), RECORDER_INTERVAL, 0.25), 0);
    }
    sim_->ClearRequests();
    ui_test::ClearPopups();
    {
        RunBound bound(10000, "the run went on after its line could not be written");
        ui_test::AnswerConfirm(1);
        const int start = row.mode == RECORD_TRIGGERED ? RECORDER_START_TRIG_REC : RECORDER_START_RECORD;
        ASSERT_EQ(ui_test::Commit(Page(), start), 0);
    }
    EXPECT_EQ(liveData.acquisitionRunning, 0);

    const std::vector<std::string> shown = PopupTexts();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), "ATTENTION!|" + Told() + "\nThe recording was stopped; the lines recorded before are kept.");
    for (const std::string& text : shown)
        EXPECT_EQ(text.find(kSavedText), std::string::npos) << text;

    // The one line that fitted, whole; nothing of the next.
    const std::string bytes = ReadFileBytes(recordPath_);
    ASSERT_EQ(bytes.compare(0, header_.size() + earlier_.size(), header_ + earlier_), 0);
    const std::string added = bytes.substr(header_.size() + earlier_.size());
    EXPECT_EQ(added.size(), 30u) << added;
    EXPECT_EQ(added.substr(added.size() - 2), "\r\n");
    const int recorded = row.mode == RECORD_COUNTED ? RECORDER_RECORDED : RECORDER_RECORDED_RUN;
    EXPECT_EQ(Value(recorded), 1);

    if (row.mode == RECORD_TRIGGERED) {
        const std::vector<SimRequest> requests = RequestsOf(ORDER_TRIGGERED_FRAMES);
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[0].argument, 1);
        EXPECT_EQ(requests[1].argument, 0);
        EXPECT_FALSE(sim_->State().triggered);
        EXPECT_EQ(ButtonColour(RECORDER_START_TRIG_REC), RECORD_BUTTON_IDLE_COLOR);
    } else {
        EXPECT_EQ(RequestsOf(ORDER_GET_FRAME).size(), 2u);
        ExpectUnlocked();
    }

    // Space again: the next recording goes on below, line after whole line.
    small_.Release();
    RecordTwo();
    EXPECT_EQ(ui_test::Popups().back().text, kSavedText);
    const std::string after = ReadFileBytes(recordPath_);
    ASSERT_EQ(after.compare(0, bytes.size(), bytes), 0);
    const std::string more = after.substr(bytes.size());
    EXPECT_EQ(more.size(), 60u) << more;
    EXPECT_EQ(CountOf(more, "\r\n"), 2u);
    EXPECT_EQ(more.substr(28, 2), "\r\n");
}

INSTANTIATE_TEST_SUITE_P(Modes, RecorderFullDiskTest,
                         ::testing::Values(FullDiskRow{"Counted", RECORD_COUNTED, Transport::Tcp},
                                           FullDiskRow{"Continuous", RECORD_CONTINUOUS, Transport::Tcp},
                                           FullDiskRow{"TriggeredTcp", RECORD_TRIGGERED, Transport::Tcp},
                                           FullDiskRow{"TriggeredPty", RECORD_TRIGGERED, Transport::Pty}),
                         [](const ::testing::TestParamInfo<FullDiskRow>& info) { return std::string(info.param.name); });

// A manual record that does not fit says so and is not counted; with space it is.
TEST_F(RecorderFullDiskTest, AManualRecordThatCannotBeWrittenIsTold)
{
    if (!small_.Mounted())
        GTEST_SKIP() << small_.WhyNot();
    StartOnAFillingDisk(Transport::Tcp);
    SetMode(RECORD_MANUAL);
    // Before any frame a line holds RAW 0 and TEMP 0: 25 bytes. The first fits in the
    // page, the second does not.
    const size_t before = header_.size() + earlier_.size();
    const size_t line = 25;
    for (int press = 1; press <= 2; ++press) {
        ui_test::ClearPopups();
        ASSERT_EQ(ui_test::Commit(Page(), RECORDER_MANUAL_RECORD), 0);
    }
    EXPECT_EQ(PopupTexts(), std::vector<std::string>{"ATTENTION!|" + Told() + "\nThis frame was not recorded."});
    EXPECT_EQ(Value(RECORDER_RECORDED), 1);
    EXPECT_EQ(ReadFileBytes(recordPath_).size(), before + line);
    EXPECT_FALSE(ui_test::Ctrl(Page(), RECORDER_MANUAL_RECORD).dimmed);
    small_.Release();
    ui_test::ClearPopups();
    ASSERT_EQ(ui_test::Commit(Page(), RECORDER_MANUAL_RECORD), 0);
    EXPECT_TRUE(ui_test::Popups().empty());
    EXPECT_EQ(Value(RECORDER_RECORDED), 2);
    const std::string bytes = ReadFileBytes(recordPath_);
    EXPECT_EQ(bytes.size(), before + 2 * line);
    EXPECT_EQ(bytes.substr(before + line - 2, 2), "\r\n");
}
