// No operation starts inside another: while each operation that talks to the sensor
// waits, every start button is pressed once more; none but the ones made for it
// (SEND and GET during GO, BREAK SCAN during a scan) is taken, and after those the
// others are still refused; the sensor hears nothing of another operation, and once
// the operation ends every start is operable again (the hardware file button and
// CHANGE BAUDRATE after the next identification only). Over TCP and over RS-232.
//
// A start taken by mistake would run its operation nested in the press, and some of
// them (GO, a scan, a triggered record) never end by themselves: the first event pass
// inside such a press fails the test and ends the program's waits, so a fault fails
// at once. Each test also has a bound after which every wait is ended.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/report/report_test.h"
#include "platform/ui/ui.h"
#include "scope_access/access_codes.h"
#include "scope_program/comm_page.h"
#include "scope_program/live_data.h"
#include "scope_program/offset.h"
#include "scope_program/parameters.h"
#include "scope_program/printing.h"
#include "scope_program/recorder.h"
#include "scope_program/scan.h"
#include "scope_program/startup.h"
#include "scope_program/transfer.h"
#include "sensor_link/link.h"
#include "tests/scope_program/scope_fixture.h"
#include "tests/wait_step.h"

using namespace sensor_sim;

namespace {

constexpr const char* kCode = "nestedcode";  // the second access code: the send-factor button shows
constexpr int kBoundMs = 60000;               // a whole test
constexpr int kGraceMs = 10000;               // after the bound, for the ended waits to return

struct Start {
    const char* name;
    int* panel;        // a handle of the panels struct, read when pressed
    int control;
    int page;          // the TAB_MAIN page it stands on, -1 for the main panel itself
    int recordMode;    // the record mode that shows it, -1 when it does not depend on one
    bool rs232 = false;  // shown with RS-232 only
};

const std::vector<Start>& Starts()
{
    static const std::vector<Start> starts = {
        {"TRY TO CONNECT", &panels.commPage, COMM_TRY_TO_CONNECT, PAGE_COMM, -1},
        {"CHANGE BAUDRATE", &panels.commPage, COMM_CHANGE_BAUDRATE, PAGE_COMM, -1, true},
        {"hardware file", &panels.commPage, COMM_HW_INFO_FILE, PAGE_COMM, -1},
        {"SEND", &panels.mainPanel, MAINP_SEND, -1, -1},
        {"GET", &panels.mainPanel, MAINP_GET, -1, -1},
        {"GO", &panels.mainPanel, MAINP_GO, -1, -1},
        {"GET CYCLE TIME", &panels.scopePage, SCOPE_GET_CYCLE_TIME, PAGE_SCOPE, -1},
        {"SCAN", &panels.scopePage, SCOPE_SCAN, PAGE_SCOPE, -1},
        {"BREAK SCAN", &panels.scopePage, SCOPE_BREAK_SCAN, PAGE_SCOPE, -1},
        {"PRINT", &panels.scopePage, SCOPE_PRINT, PAGE_SCOPE, -1},
        {"START RECORD", &panels.recorderPage, RECORDER_START_RECORD, PAGE_RECORDER, RECORD_COUNTED},
        {"START TRIG REC", &panels.recorderPage, RECORDER_START_TRIG_REC, PAGE_RECORDER, RECORD_TRIGGERED},
        {"get offset", &panels.offsetPage, OFFSET_PAGE_GET, PAGE_OFFSET, -1},
        {"calculate offset", &panels.offsetPage, OFFSET_PAGE_CALCULATE, PAGE_OFFSET, -1},
        {"send offset", &panels.offsetPage, OFFSET_PAGE_SEND, PAGE_OFFSET, -1},
        {"send factor", &panels.offsetPage, OFFSET_PAGE_SEND_FACTOR, PAGE_OFFSET, -1},
    };
    return starts;
}

const Start& StartNamed(const std::string& name)
{
    for (const Start& s : Starts())
        if (name == s.name)
            return s;
    ADD_FAILURE() << "no start " << name;
    return Starts().front();
}

// Waits only the next identification enables.
bool WaitsForIdentification(const Start& s)
{
    return *s.panel == panels.commPage && (s.control == COMM_HW_INFO_FILE || s.control == COMM_CHANGE_BAUDRATE);
}

int ActivePage()
{
    int page = -1;
    GetActiveTabPage(panels.mainPanel, TAB_MAIN, &page);
    return page;
}

int RecordMode()
{
    int mode = 0;
    GetCtrlVal(panels.recorderPage, RECORDER_MODE, &mode);
    return mode;
}

void ShowRecordMode(int mode)
{
    SetCtrlVal(panels.recorderPage, RECORDER_MODE, mode);
    ShowRecordModeControls();
}

// Presses a start as a user who has it in front would: its page active and, on the
// recorder page, the mode shown that shows it. Page and mode change without an event
// and are put back, so the waiting operation is not disturbed.
int Press(const Start& s)
{
    const int page = ActivePage();
    const int mode = RecordMode();
    if (s.page >= 0)
        SetActiveTabPage(panels.mainPanel, TAB_MAIN, s.page);
    if (s.recordMode >= 0)
        ShowRecordMode(s.recordMode);
    EXPECT_TRUE(ui_test::Ctrl(*s.panel, s.control).visible) << s.name << " is not in front of the user";
    if (s.control == SCOPE_PRINT && *s.panel == panels.scopePage)
        report_test::CancelNextPrintDialog();  // a print taken by mistake shows no dialog
    const int result = ui_test::Commit(*s.panel, s.control);
    if (s.recordMode >= 0)
        ShowRecordMode(mode);
    SetActiveTabPage(panels.mainPanel, TAB_MAIN, page);
    return result;
}

// Ends every wait of the program at each event pass while *active holds.
void EndWaitsWhile(std::shared_ptr<bool> active)
{
    scopeScan.scanRunning = 0;
    liveData.acquisitionRunning = 0;
    ui_test::When([] { return true; }, [active] {
        if (*active)
            EndWaitsWhile(active);
    }, kBoundMs, [] {});
}

// Presses a start that must start nothing during the operation named. A press taken
// by mistake runs its operation inside this call: its first event pass fails the test
// and ends the waits it starts, so the press returns at once. Answers the press's result.
int PressHeldOff(const Start& s, const std::string& during)
{
    auto inside = std::make_shared<bool>(true);
    const std::string taken = std::string(s.name) + " was taken during " + during;
    ui_test::When([] { return true; }, [inside, taken] {
        if (*inside) {
            ADD_FAILURE() << taken;
            EndWaitsWhile(inside);
        }
    }, kBoundMs, [] {});
    const int result = Press(s);
    *inside = false;
    return result;
}

// The same for a start that is dimmed meanwhile.
void PressRefused(const Start& s, const std::string& during)
{
    EXPECT_EQ(PressHeldOff(s, during), UIE_REFUSED) << s.name << " was taken during " << during;
}

struct Row {
    const char* name;
    uint8_t order;                        // what the operation waits on
    std::function<void()> begin;          // presses the operation's start (it returns once the operation ends)
    std::vector<const char*> accepted;    // presses it takes while it waits
    std::function<bool()> waiting;        // the operation waits now (default: the sensor has its order)
    std::function<void()> end;            // ends an operation that does not end by itself
    bool holdReply = true;                // the order's reply waits until the presses are done
    bool rs232Only = false;
};

class NestedStartTest : public ScopeTest, public ::testing::WithParamInterface<Transport> {
protected:
    void SetUp() override
    {
        ScopeTest::SetUp();
        report_test::Reset();
        // Past the bound every wait is ended, each time one begins, and the test fails;
        // what still runs after the grace ends the process.
        ui_test::When([] { return false; }, [] {}, kBoundMs, [] {
            ADD_FAILURE() << "the test did not end within " << kBoundMs << " ms";
            EndWaitsWhile(std::make_shared<bool>(true));
            wait_step::When("end of the test after its bound", [] { return false; }, [] {}, kGraceMs);
        });
        SimOptions o;
        o.triggerRate = 0;  // a triggered record waits for frames that never come
        StartSensor(GetParam(), o);
        ASSERT_EQ(SetAccessCode(ACCESS_LEVEL_SECOND, kCode), 0);
        ASSERT_EQ(StartProgram(), 0);
        // The offset page, behind its code, with the send-factor button.
        ASSERT_EQ(ui_test::RightDoubleClick(panels.paraPage1, PARA1_DECORATION), 0);
        ASSERT_EQ(ui_test::SetValueAndCommit(panels.passwordPanel, PASSWORDP_CODE, kCode), 0);
        int visible = 0;
        GetTabPageAttribute(panels.mainPanel, TAB_MAIN, PAGE_OFFSET, ATTR_VISIBLE, &visible);
        ASSERT_EQ(visible, 1);
        ASSERT_TRUE(ui_test::Ctrl(panels.offsetPage, OFFSET_PAGE_SEND_FACTOR).visible);
        SetActiveTabPage(panels.mainPanel, TAB_MAIN, PAGE_PARA1);
    }

    void TearDown() override
    {
        report_test::Reset();
        ScopeTest::TearDown();
    }

    bool Rs232() const { return GetParam() == Transport::Pty; }

    // The starts a user has on this transport.
    std::vector<const Start*> Present() const
    {
        std::vector<const Start*> present;
        for (const Start& s : Starts())
            if (!s.rs232 || Rs232())
                present.push_back(&s);
        return present;
    }

    void Run(const Row& row)
    {
        if (row.rs232Only && !Rs232())
            return;
        SCOPED_TRACE(row.name);
        sim_->ClearRequests();
        if (row.holdReply)
            sim_->HoldOutput(true);
        bool pressed = false;
        std::vector<int> heardMeanwhile;
        auto waiting = row.waiting ? row.waiting : [this, order = row.order] {
            for (const SimRequest& r : sim_->Requests())
                if (r.order == order)
                    return true;
            return false;
        };
        auto made = [&row](const Start& s) {
            for (const char* name : row.accepted)
                if (std::string(s.name) == name)
                    return true;
            return false;
        };
        ui_test::When(
            waiting,
            [&] {
                pressed = true;
                for (const Start* s : Present())
                    if (!made(*s))
                        PressRefused(*s, row.name);
                // An operation taken inside this one leaves the others held off when it ends.
                for (const char* name : row.accepted) {
                    EXPECT_EQ(Press(StartNamed(name)), 0) << name << " during " << row.name;
                    for (const Start* s : Present())
                        if (!made(*s))
                            PressRefused(*s, std::string(row.name) + " after " + name);
                }
                heardMeanwhile = Orders();
                sim_->HoldOutput(false);
                if (row.end)
                    row.end();
            },
            wait_step::kBoundMs, [&] {
                ADD_FAILURE() << row.name << " never waited";
                sim_->HoldOutput(false);
                if (row.end)
                    row.end();
            });
        row.begin();
        sim_->HoldOutput(false);
        ASSERT_TRUE(pressed);
        // Nothing of another operation reached the sensor while this one waited.
        for (int order : heardMeanwhile)
            EXPECT_EQ(order, row.order) << "order " << order << " during " << row.name;
        for (const Start* s : Present())
            if (!WaitsForIdentification(*s)) {
                EXPECT_FALSE(ui_test::Ctrl(*s->panel, s->control).dimmed) << s->name << " after " << row.name;
            }
    }
};

} // namespace

TEST_P(NestedStartTest, NoSecondStartDuringAWait)
{
    auto press = [](const char* name) {
        return [name] { EXPECT_EQ(Press(StartNamed(name)), 0) << name; };
    };
    auto recorderMode = [](int mode) {
        SetActiveTabPage(panels.mainPanel, TAB_MAIN, PAGE_RECORDER);
        ASSERT_EQ(ui_test::SetValueAndCommit(panels.recorderPage, RECORDER_MODE, mode), 0);
        if (mode == RECORD_COUNTED) {
            ASSERT_EQ(ui_test::SetValueAndCommit(panels.recorderPage, RECORDER_VALUES, 1), 0);
        }
    };
    const std::vector<Row> rows = {
        {"connect", ORDER_GET_VERSION, press("TRY TO CONNECT"), {}, nullptr, nullptr},
        // Right after an identification, which both need.
        {"change baudrate", ORDER_SET_BAUDRATE, press("CHANGE BAUDRATE"), {}, nullptr, nullptr, true, true},
        {"hardware file", ORDER_READ_PARAMETERS,  // its first exchange
         [press] {
             ui_test::AnswerFile(VAL_NO_FILE_SELECTED);
             press("hardware file")();
         },
         {}, nullptr, nullptr},
        {"SEND", ORDER_WRITE_PARAMETERS, press("SEND"), {}, nullptr, nullptr},
        {"GET", ORDER_READ_PARAMETERS, press("GET"), {}, nullptr, nullptr},
        {"GO", ORDER_GET_FRAME, press("GO"), {"SEND", "GET"}, nullptr,
         [] { EXPECT_EQ(ui_test::Commit(panels.mainPanel, ui_test::ControlId(panels.mainPanel, "STOP")), 0); }},
        {"cycle time", ORDER_CYCLE_TIME, press("GET CYCLE TIME"), {}, nullptr, nullptr},
        {"scan", ORDER_SCAN,
         [this, press] {
             sim_->SetScanDelay(-1);  // the frame never comes: BREAK SCAN ends the wait
             press("SCAN")();
         },
         {"BREAK SCAN"}, [] { return scopeScan.scanRunning == 1 && !ui_test::Ctrl(panels.scopePage, SCOPE_BREAK_SCAN).dimmed; },
         nullptr, false},
        {"break scan", ORDER_SCAN, press("BREAK SCAN"), {}, nullptr, nullptr},  // with no scan running
        {"get offset", ORDER_OFFSET, press("get offset"), {}, nullptr, nullptr},
        {"calculate offset", ORDER_OFFSET,
         [press] {
             ui_test::AnswerConfirm(1);  // the receiver is covered
             press("calculate offset")();
         },
         {}, nullptr, nullptr},
        {"send offset", ORDER_OFFSET, press("send offset"), {}, nullptr, nullptr},
        {"send factor", ORDER_OFFSET, press("send factor"), {}, nullptr, nullptr},
        {"counted record", ORDER_GET_FRAME,
         [press, recorderMode] {
             recorderMode(RECORD_COUNTED);
             ui_test::AnswerConfirm(1);
             press("START RECORD")();
         },
         {}, nullptr, nullptr},
        {"triggered record", ORDER_TRIGGERED_FRAMES,
         [press, recorderMode] {
             recorderMode(RECORD_TRIGGERED);
             ui_test::AnswerConfirm(1);
             press("START TRIG REC")();
             recorderMode(RECORD_COUNTED);
         },
         {}, [] { return liveData.acquisitionRunning == 1; },
         [] { EXPECT_EQ(ui_test::Commit(panels.recorderPage, RECORDER_STOP_RECORD), 0); }, false},
    };
    for (const Row& row : rows)
        Run(row);
}

// BREAK SCAN, then SCAN, in one go while a scan waits for its frame: the break ends
// the scan and SCAN stays held off until it has, so the sensor hears one scan and
// its break.
TEST_P(NestedStartTest, BreakScanThenScanStartsNoSecondScan)
{
    sim_->SetScanDelay(-1);
    SetActiveTabPage(panels.mainPanel, TAB_MAIN, PAGE_SCOPE);
    sim_->ClearRequests();
    bool pressed = false;
    ui_test::When([] { return !ui_test::Ctrl(panels.scopePage, SCOPE_BREAK_SCAN).dimmed; },
                  [&] {
                      pressed = true;
                      EXPECT_EQ(ui_test::Commit(panels.scopePage, SCOPE_BREAK_SCAN), 0);
                      PressRefused(StartNamed("SCAN"), "the scan's break");
                      PressRefused(StartNamed("GO"), "the scan's break");
                  },
                  wait_step::kBoundMs, [] {
                      ADD_FAILURE() << "the scan never waited for its frame";
                      scopeScan.scanRunning = 0;
                  });
    ASSERT_EQ(ui_test::Commit(panels.scopePage, SCOPE_SCAN), 0);
    ASSERT_TRUE(pressed);
    std::vector<int> arguments;
    for (const SimRequest& r : sim_->Requests())
        if (r.order == ORDER_SCAN)
            arguments.push_back(r.argument);
    EXPECT_EQ(arguments, (std::vector<int>{SCAN_START, SCAN_BREAK}));
    EXPECT_EQ(scopeScan.scanRunning, 0);
    EXPECT_FALSE(ui_test::Ctrl(panels.scopePage, SCOPE_SCAN).dimmed);
}

// A stop ends GO only after the frame on its way: SEND and GET pressed meanwhile
// start no exchange inside it; they run once it has come, SEND first, and leave no
// request behind for the next GO.
TEST_P(NestedStartTest, NoTransferInsideTheLastFrameOfAStoppedGo)
{
    struct Stop {
        const char* name;
        std::function<void()> act;
    };
    const std::vector<Stop> stops = {
        {"STOP", [] { EXPECT_EQ(ui_test::Commit(panels.mainPanel, ui_test::ControlId(panels.mainPanel, "STOP")), 0); }},
        {"the communication page", [] { EXPECT_EQ(ui_test::ChangeTab(panels.mainPanel, TAB_MAIN, PAGE_COMM), 0); }},
    };
    for (const Stop& stop : stops) {
        SCOPED_TRACE(stop.name);
        SetActiveTabPage(panels.mainPanel, TAB_MAIN, PAGE_PARA1);
        sim_->ClearRequests();
        sim_->HoldOutput(true);
        bool pressed = false;
        std::vector<int> heardMeanwhile;
        ui_test::When(
            [this] { return sim_->RequestCount() > 0; },
            [&] {
                pressed = true;
                stop.act();
                const std::string during = std::string("GO's last frame after ") + stop.name;
                PressHeldOff(StartNamed("SEND"), during);
                PressHeldOff(StartNamed("GET"), during);
                heardMeanwhile = Orders();
                sim_->HoldOutput(false);
            },
            wait_step::kBoundMs, [this] {
                ADD_FAILURE() << "GO never asked for a frame";
                sim_->HoldOutput(false);
                liveData.acquisitionRunning = 0;
            });
        ASSERT_EQ(ui_test::Commit(panels.mainPanel, MAINP_GO), 0);
        sim_->HoldOutput(false);
        ASSERT_TRUE(pressed);
        EXPECT_EQ(heardMeanwhile, std::vector<int>{ORDER_GET_FRAME});
        EXPECT_EQ(Orders(), (std::vector<int>{ORDER_GET_FRAME, ORDER_WRITE_PARAMETERS, ORDER_READ_PARAMETERS}));
        EXPECT_EQ(liveData.sendRequested, 0);
        EXPECT_EQ(liveData.getRequested, 0);
        EXPECT_FALSE(ui_test::Ctrl(panels.mainPanel, MAINP_SEND).dimmed);
        EXPECT_FALSE(ui_test::Ctrl(panels.mainPanel, MAINP_GO).dimmed);
    }
}

// A scan that has plotted its frame leaves no running flag behind for a wait around it.
TEST_P(NestedStartTest, AFinishedScanClearsItsRunningFlag)
{
    sim_->SetScanDelay(0);
    SetActiveTabPage(panels.mainPanel, TAB_MAIN, PAGE_SCOPE);
    ASSERT_EQ(ui_test::Commit(panels.scopePage, SCOPE_SCAN), 0);
    EXPECT_EQ(ui_test::Graph(panels.scopePanel, SCOPEP_GRAPH).plots.size(), 1u);
    EXPECT_EQ(scopeScan.scanRunning, 0);
}

INSTANTIATE_TEST_SUITE_P(Transports, NestedStartTest, ::testing::Values(Transport::Tcp, Transport::Pty),
                         [](const auto& info) { return std::string(TransportName(info.param)); });
