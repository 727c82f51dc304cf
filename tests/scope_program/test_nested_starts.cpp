// No operation starts inside another: while each operation that talks to the sensor
// waits, every start button is pressed once more; none but the ones made for it
// (SEND and GET during GO, BREAK SCAN during a scan) is taken, the sensor hears
// nothing of another operation, and once the operation ends every start is
// operable again (the hardware file button after the next identification only).
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/ui.h"
#include "scope_access/access_codes.h"
#include "scope_program/comm_page.h"
#include "scope_program/live_data.h"
#include "scope_program/offset.h"
#include "scope_program/parameters.h"
#include "scope_program/recorder.h"
#include "scope_program/scan.h"
#include "scope_program/startup.h"
#include "scope_program/transfer.h"
#include "sensor_link/link.h"
#include "tests/scope_program/scope_fixture.h"

using namespace sensor_sim;

namespace {

constexpr const char* kCode = "nestedcode";
constexpr int kBoundMs = 60000;

struct Start {
    const char* name;
    int* panel;     // a handle of the panels struct, read when pressed
    int control;
    int page;       // the TAB_MAIN page it stands on, -1 for the main panel itself
};

const std::vector<Start>& Starts()
{
    static const std::vector<Start> starts = {
        {"TRY TO CONNECT", &panels.commPage, COMM_TRY_TO_CONNECT, PAGE_COMM},
        {"hardware file", &panels.commPage, COMM_HW_INFO_FILE, PAGE_COMM},
        {"SEND", &panels.mainPanel, MAINP_SEND, -1},
        {"GET", &panels.mainPanel, MAINP_GET, -1},
        {"GO", &panels.mainPanel, MAINP_GO, -1},
        {"GET CYCLE TIME", &panels.scopePage, SCOPE_GET_CYCLE_TIME, PAGE_SCOPE},
        {"SCAN", &panels.scopePage, SCOPE_SCAN, PAGE_SCOPE},
        {"START RECORD", &panels.recorderPage, RECORDER_START_RECORD, PAGE_RECORDER},
        {"get offset", &panels.offsetPage, OFFSET_PAGE_GET, PAGE_OFFSET},
        {"calculate offset", &panels.offsetPage, OFFSET_PAGE_CALCULATE, PAGE_OFFSET},
        {"send offset", &panels.offsetPage, OFFSET_PAGE_SEND, PAGE_OFFSET},
    };
    return starts;
}

int ActivePage()
{
    int page = -1;
    GetActiveTabPage(panels.mainPanel, TAB_MAIN, &page);
    return page;
}

// Presses a start as a user who has its page in front would; the page in front
// changes without an event, so the waiting operation is not disturbed.
int Press(const Start& s)
{
    const int before = ActivePage();
    if (s.page >= 0)
        SetActiveTabPage(panels.mainPanel, TAB_MAIN, s.page);
    const int result = ui_test::Commit(*s.panel, s.control);
    SetActiveTabPage(panels.mainPanel, TAB_MAIN, before);
    return result;
}

struct Row {
    const char* name;
    uint8_t order;                        // what the operation waits on
    std::function<void()> begin;          // presses the operation's start (it returns once the operation ends)
    std::vector<const char*> accepted;    // presses it takes while it waits
    std::function<bool()> waiting;        // the operation waits now (default: the sensor has its order)
    std::function<void()> end;            // ends an operation that does not end by itself
    bool holdReply = true;                // the order's reply waits until the presses are done
};

class NestedStartTest : public ScopeTest {
protected:
    void SetUp() override
    {
        ScopeTest::SetUp();
        SimOptions o;
        o.triggerRate = 0;  // a triggered record waits for frames that never come
        StartSensor(Transport::Tcp, o);
        ASSERT_EQ(SetAccessCode(ACCESS_LEVEL_FIRST, kCode), 0);
        ASSERT_EQ(StartProgram(), 0);
        // The offset page, behind its code.
        ASSERT_EQ(ui_test::RightDoubleClick(panels.paraPage1, PARA1_DECORATION), 0);
        ASSERT_EQ(ui_test::SetValueAndCommit(panels.passwordPanel, PASSWORDP_CODE, kCode), 0);
        int visible = 0;
        GetTabPageAttribute(panels.mainPanel, TAB_MAIN, PAGE_OFFSET, ATTR_VISIBLE, &visible);
        ASSERT_EQ(visible, 1);
        SetActiveTabPage(panels.mainPanel, TAB_MAIN, PAGE_PARA1);
        // A wait that a fault keeps going ends here, failing the test instead of hanging it.
        ui_test::When([] { return false; }, [] {}, kBoundMs, [] {
            ADD_FAILURE() << "a wait did not end within " << kBoundMs << " ms";
            scopeScan.scanRunning = 0;
            liveData.acquisitionRunning = 0;
        });
    }

    void Run(const Row& row)
    {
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
        ui_test::When(
            waiting,
            [&] {
                pressed = true;
                for (const char* name : row.accepted) {
                    for (const Start& s : Starts()) {
                        if (std::string(s.name) == name) {
                            EXPECT_EQ(Press(s), 0) << name;
                        }
                    }
                }
                for (const Start& s : Starts()) {
                    bool made = false;
                    for (const char* name : row.accepted)
                        made = made || std::string(s.name) == name;
                    if (!made) {
                        EXPECT_EQ(Press(s), UIE_REFUSED) << s.name << " during " << row.name;
                    }
                }
                heardMeanwhile = Orders();
                sim_->HoldOutput(false);
                if (row.end)
                    row.end();
            },
            kBoundMs, [&] {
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
        // The hardware file button waits for the next identification, as after every exchange.
        for (const Start& s : Starts())
            if (s.control != COMM_HW_INFO_FILE || *s.panel != panels.commPage) {
                EXPECT_FALSE(ui_test::Ctrl(*s.panel, s.control).dimmed) << s.name << " after " << row.name;
            }
    }
};

} // namespace

TEST_F(NestedStartTest, NoSecondStartDuringAWait)
{
    auto press = [](int* panel, int control, int page = -1) {
        return [panel, control, page] {
            if (page >= 0)
                SetActiveTabPage(panels.mainPanel, TAB_MAIN, page);
            EXPECT_EQ(ui_test::Commit(*panel, control), 0);
        };
    };
    auto recorderMode = [](int mode) {
        SetActiveTabPage(panels.mainPanel, TAB_MAIN, PAGE_RECORDER);
        ASSERT_EQ(ui_test::SetValueAndCommit(panels.recorderPage, RECORDER_MODE, mode), 0);
        if (mode == RECORD_COUNTED) {
            ASSERT_EQ(ui_test::SetValueAndCommit(panels.recorderPage, RECORDER_VALUES, 1), 0);
        }
    };
    const std::vector<Row> rows = {
        {"connect", ORDER_GET_VERSION, press(&panels.commPage, COMM_TRY_TO_CONNECT, PAGE_COMM), {}, nullptr, nullptr},
        {"hardware file", ORDER_READ_PARAMETERS,  // its first exchange
         [press] {
             ui_test::AnswerFile(VAL_NO_FILE_SELECTED);
             press(&panels.commPage, COMM_HW_INFO_FILE, PAGE_COMM)();
         },
         {}, nullptr, nullptr},
        {"SEND", ORDER_WRITE_PARAMETERS, press(&panels.mainPanel, MAINP_SEND), {}, nullptr, nullptr},
        {"GET", ORDER_READ_PARAMETERS, press(&panels.mainPanel, MAINP_GET), {}, nullptr, nullptr},
        {"GO", ORDER_GET_FRAME, press(&panels.mainPanel, MAINP_GO), {"SEND", "GET"}, nullptr,
         [] { EXPECT_EQ(ui_test::Commit(panels.mainPanel, ui_test::ControlId(panels.mainPanel, "STOP")), 0); }},
        {"cycle time", ORDER_CYCLE_TIME, press(&panels.scopePage, SCOPE_GET_CYCLE_TIME, PAGE_SCOPE), {}, nullptr,
         nullptr},
        {"scan", ORDER_SCAN,
         [this, press] {
             sim_->SetScanDelay(-1);  // the frame never comes: BREAK SCAN ends the wait
             press(&panels.scopePage, SCOPE_SCAN, PAGE_SCOPE)();
         },
         {}, [] { return scopeScan.scanRunning == 1 && !ui_test::Ctrl(panels.scopePage, SCOPE_BREAK_SCAN).dimmed; },
         [] { EXPECT_EQ(ui_test::Commit(panels.scopePage, SCOPE_BREAK_SCAN), 0); }, false},
        {"get offset", ORDER_OFFSET, press(&panels.offsetPage, OFFSET_PAGE_GET, PAGE_OFFSET), {}, nullptr, nullptr},
        {"calculate offset", ORDER_OFFSET,
         [press] {
             ui_test::AnswerConfirm(1);  // the receiver is covered
             press(&panels.offsetPage, OFFSET_PAGE_CALCULATE, PAGE_OFFSET)();
         },
         {}, nullptr, nullptr},
        {"send offset", ORDER_OFFSET, press(&panels.offsetPage, OFFSET_PAGE_SEND, PAGE_OFFSET), {}, nullptr, nullptr},
        {"counted record", ORDER_GET_FRAME,
         [press, recorderMode] {
             recorderMode(RECORD_COUNTED);
             ui_test::AnswerConfirm(1);
             press(&panels.recorderPage, RECORDER_START_RECORD, PAGE_RECORDER)();
         },
         {}, nullptr, nullptr},
        {"triggered record", ORDER_TRIGGERED_FRAMES,
         [press, recorderMode] {
             recorderMode(RECORD_TRIGGERED);
             ui_test::AnswerConfirm(1);
             press(&panels.recorderPage, RECORDER_START_TRIG_REC, PAGE_RECORDER)();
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
TEST_F(NestedStartTest, BreakScanThenScanStartsNoSecondScan)
{
    sim_->SetScanDelay(-1);
    SetActiveTabPage(panels.mainPanel, TAB_MAIN, PAGE_SCOPE);
    sim_->ClearRequests();
    bool pressed = false;
    ui_test::When([] { return !ui_test::Ctrl(panels.scopePage, SCOPE_BREAK_SCAN).dimmed; },
                  [&] {
                      pressed = true;
                      EXPECT_EQ(ui_test::Commit(panels.scopePage, SCOPE_BREAK_SCAN), 0);
                      EXPECT_EQ(ui_test::Commit(panels.scopePage, SCOPE_SCAN), UIE_REFUSED);
                      EXPECT_EQ(ui_test::Commit(panels.mainPanel, MAINP_GO), UIE_REFUSED);
                  },
                  kBoundMs, [] {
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

// A scan that has plotted its frame leaves no running flag behind for a wait around it.
TEST_F(NestedStartTest, AFinishedScanClearsItsRunningFlag)
{
    sim_->SetScanDelay(0);
    SetActiveTabPage(panels.mainPanel, TAB_MAIN, PAGE_SCOPE);
    ASSERT_EQ(ui_test::Commit(panels.scopePage, SCOPE_SCAN), 0);
    EXPECT_EQ(ui_test::Graph(panels.scopePanel, SCOPEP_GRAPH).plots.size(), 1u);
    EXPECT_EQ(scopeScan.scanRunning, 0);
}
