// Ending the program from anywhere: SIGTERM with each popup and dialog open and during
// each wait ends the program with its settings saved, using next to no processor time,
// shows, prints and records nothing more and sends the sensor no order after the quit
// but the stop that the interrupted operation owes it or the rest of a write begun.
#include <csignal>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/report/report_test.h"
#include "platform/ui/ui.h"
#include "platform/utility/utility.h"
#include "scope_access/access_codes.h"
#include "scope_program/comm_page.h"
#include "scope_program/live_data.h"
#include "scope_program/offset.h"
#include "scope_program/panel_settings.h"
#include "scope_program/parameters.h"
#include "scope_program/printing.h"
#include "scope_program/record_file.h"
#include "scope_program/recorder.h"
#include "scope_program/scan.h"
#include "scope_program/startup.h"
#include "scope_program/transfer.h"
#include "sensor_link/link.h"
#include "tests/scope_program/scope_fixture.h"
#include "tests/sensor_sim/sim_client.h"
#include "tests/wait_step.h"

namespace {

// Runs every case of a table against a fresh simulated sensor and program: each row performs a
// user action from the event loop, and the session is ended once the row's popup appears or its
// condition holds. After the program returns, the test checks that scanning and acquisition
// stopped, that the settings file was written, and that no popup, print or record data followed
// the quit. It then compares the orders the sensor received after the quit with the row's list.
// Order, PrintTo and Describe turn requests into readable failure text, and Text, Title and
// FileDialog build the popup predicates that rows match against.
const char* const kConfirmText = "Are you sure, that you have selected the right file name?";
const char* const kSavedText = "File has been saved!";

// A sensor request reduced to its order code and argument; operator== lets EXPECT_EQ compare whole
// vectors of them.
struct Order {
    int order;
    int argument;
    bool operator==(const Order& o) const { return order == o.order && argument == o.argument; }
};

// googletest finds this PrintTo by argument lookup and uses it to show an Order as
// "order/argument" in failure output.
void PrintTo(const Order& o, std::ostream* out)
{
    *out << o.order << "/" << o.argument;
}

// Builds a space-led list for messages, e.g. two orders 3/1 and 5/0 give " 3/1 5/0"; an empty list
// gives " none" so the message reads "expected none" rather than ending bare.
std::string Describe(const std::vector<Order>& orders)
{
    std::string s;
    for (const Order& o : orders)
        s += " " + std::to_string(o.order) + "/" + std::to_string(o.argument);
    return s.empty() ? " none" : s;
}

using PopupMatch = std::function<bool(const ui_test::Popup&)>;

// The lambda captures its own copy of the text, so the predicate stays valid after the caller's
// string is gone.
PopupMatch Text(const std::string& text)
{
    return [text](const ui_test::Popup& p) { return p.text == text; };
}

PopupMatch Title(const std::string& title)
{
    return [title](const ui_test::Popup& p) { return p.title == title; };
}

// Checks the popup kind as well as the title, so a message popup that happens to carry the same
// title does not count as the file dialog.
PopupMatch FileDialog(const std::string& title)
{
    return [title](const ui_test::Popup& p) { return p.kind == ui_test::PopupKind::File && p.title == title; };
}

// One case: what the user does, and when the session ends: while a popup is open or
// once the program waits.
struct Row {
    const char* name;
    Transport transport;
    std::function<void()> action;  // runs from the event loop
    PopupMatch popup;              // quit while this popup is open ...
    std::function<bool()> waiting; // ... or as soon as this holds
    std::vector<Order> afterQuit;  // what the sensor gets after the quit
    // Defaults to the simulator's own options; the triggered-record row with a late
    // acknowledgement is the only one that overrides them.
    sensor_sim::SimOptions sensor = {};
};

// Sets only the trigger rate and leaves every other simulator option at its default.
sensor_sim::SimOptions Streaming(double framesPerSecond)
{
    sensor_sim::SimOptions o;
    o.triggerRate = framesPerSecond;
    return o;
}

void Select(int page)
{
    SetActiveTabPage(panels.mainPanel, TAB_MAIN, page);
}

// Brings the recorder page forward and then sets the mode with a commit, so the mode control's
// commit handling runs as it would for a user.
void RecordMode(int mode)
{
    Select(PAGE_RECORDER);
    ui_test::SetValueAndCommit(panels.recorderPage, RECORDER_MODE, mode);
}

} // namespace

TEST_F(ScopeTest, TheSessionsEndEndsTheProgramFromEveryPopupAndWait)
{
    // SIZE_MAX keeps sent() false until an action records a real count, because RequestCount() can
    // never exceed it.
    size_t base = SIZE_MAX; // requests before the row's action
    // Captures base by reference, so every row's predicate reads the snapshot that the current
    // row's action took.
    auto sent = [this, &base] { return sim_->RequestCount() > base; };
    // The late reply is set up before the snapshot, and the snapshot is taken just before the
    // commit, so the scan request itself is the first one that makes sent() hold.
    auto lateScan = [this, &base] {
        Select(PAGE_SCOPE);
        sim_->SetLateReply(1000, {ORDER_SCAN, -1, false});
        base = sim_->RequestCount();
        ui_test::Commit(panels.scopePage, SCOPE_SCAN);
    };
    // Each row sets exactly one of popup and waiting; the other is nullptr.
    const std::vector<Row> rows = {
        // Popups and dialogs.
        {"record: file-name question", Transport::Tcp,
         [] {
             RecordMode(RECORD_COUNTED);
             ui_test::AnswerConfirm(1);
             ui_test::Commit(panels.recorderPage, RECORDER_START_RECORD);
         },
         Text(kConfirmText), nullptr, {}},
        {"record: file warning", Transport::Tcp,
         [] {
             RecordMode(RECORD_COUNTED);
             ui_test::AnswerConfirm(1);
             ui_test::Commit(panels.recorderPage, RECORDER_START_RECORD);
         },
         Text(TEXT_RECORD_FILE_WARNING), nullptr, {}},
        {"record: saved message", Transport::Tcp,
         [] {
             RecordMode(RECORD_COUNTED);
             // A value count of 1 lets the counted record finish, so it can reach its saved
             // message.
             ui_test::SetValueAndCommit(panels.recorderPage, RECORDER_VALUES, 1.0);
             ui_test::AnswerConfirm(1);
             ui_test::Commit(panels.recorderPage, RECORDER_START_RECORD);
         },
         Text(kSavedText), nullptr, {}},
        {"triggered record: file-name question", Transport::Tcp,
         [] {
             RecordMode(RECORD_TRIGGERED);
             ui_test::AnswerConfirm(1);
             ui_test::Commit(panels.recorderPage, RECORDER_START_TRIG_REC);
         },
         Text(kConfirmText), nullptr, {}},
        {"triggered record: file warning", Transport::Tcp,
         [] {
             RecordMode(RECORD_TRIGGERED);
             ui_test::AnswerConfirm(1);
             ui_test::Commit(panels.recorderPage, RECORDER_START_TRIG_REC);
         },
         Text(TEXT_RECORD_FILE_WARNING), nullptr, {}},
        {"record-file dialog", Transport::Tcp,
         [this] {
             Select(PAGE_RECORDER);
             ui_test::AnswerFile(VAL_NEW_FILE_SELECTED, Path("Other.dat"));
             ui_test::Commit(panels.recorderPage, RECORDER_SELECT_FILE);
         },
         FileDialog("FILENAME!"), nullptr, {}},
        {"calculate-offset question", Transport::Tcp,
         [] {
             ShowOffsetPage(ACCESS_LEVEL_FIRST);
             ui_test::AnswerConfirm(1);
             ui_test::Commit(panels.offsetPage, OFFSET_PAGE_CALCULATE);
         },
         Title("CALCULATE OFFSET"), nullptr, {}},
        {"parameter-file dialog", Transport::Tcp,
         [this] {
             ui_test::Toggle(panels.mainPanel, MAINP_FILE);
             ui_test::AnswerFile(VAL_EXISTING_FILE_SELECTED, Path("Foreign.ini"));
             ui_test::Commit(panels.mainPanel, MAINP_GET);
         },
         FileDialog("Parameter"), nullptr, {}},
        {"foreign parameter-file question", Transport::Tcp,
         [this] {
             // The file's type entry names something other than a parameter file, which is what
             // brings up the "not a parameter file" question this row waits for.
             WriteFileBytes(Path("Foreign.ini"), "[GENERAL INFO]\r\nFILE TYPE: = \"Other\"\r\n\r\n");
             ui_test::Toggle(panels.mainPanel, MAINP_FILE);
             ui_test::AnswerFile(VAL_EXISTING_FILE_SELECTED, Path("Foreign.ini"));
             ui_test::AnswerConfirm(1);
             ui_test::Commit(panels.mainPanel, MAINP_GET);
         },
         Text("Selected file is not a parameter file! \nDo you want to proceed anyway?"), nullptr, {}},
        {"hardware-file dialog", Transport::Tcp,
         [this] {
             Select(PAGE_COMM);
             ui_test::AnswerFile(VAL_NEW_FILE_SELECTED, Path("Hardware.ini"));
             ui_test::Commit(panels.commPage, COMM_HW_INFO_FILE);
         },
         FileDialog("HardwareInitialFile"), nullptr, {}},
        {"access-code popup", Transport::Tcp,
         [] { ui_test::RightDoubleClick(panels.paraPage1, PARA1_DECORATION); }, nullptr,
         [] { return ui_test::ActivePopupPanel() == panels.passwordPanel; }, {}},
        {"wrong access-code message", Transport::Tcp,
         [] {
             ui_test::RightDoubleClick(panels.paraPage1, PARA1_DECORATION);
             // The trailing newline submits the wrong code, which leads to the wrong-password
             // message.
             ui_test::TypeKeys(panels.passwordPanel, PASSWORDP_CODE, "not-a-code\n");
         },
         Text("Wrong password. \nPlease try again."), nullptr, {}},
        {"help text", Transport::Tcp, [] { ui_test::RightClick(panels.mainPanel, MAINP_GO); },
         Title("INFO!"), nullptr, {}},
        // Waits.
        {"scan wait, TCP", Transport::Tcp,
         [] {
             Select(PAGE_SCOPE);
             ui_test::Commit(panels.scopePage, SCOPE_SCAN);
         },
         nullptr, [] { return scopeScan.scanRunning == 1; }, {{ORDER_SCAN, SCAN_BREAK}}},
        {"scan wait, RS-232", Transport::Pty,
         [] {
             Select(PAGE_SCOPE);
             ui_test::Commit(panels.scopePage, SCOPE_SCAN);
         },
         nullptr, [] { return scopeScan.scanRunning == 1; }, {{ORDER_SCAN, SCAN_BREAK}}},
        {"triggered record wait", Transport::Tcp,
         [] {
             RecordMode(RECORD_TRIGGERED);
             ui_test::AnswerConfirm(1);
             ui_test::Commit(panels.recorderPage, RECORDER_START_TRIG_REC);
         },
         nullptr, [] { return liveData.acquisitionRunning == 1; }, {{ORDER_TRIGGERED_FRAMES, 0}}},
        {"record interval", Transport::Tcp,
         [] {
             RecordMode(RECORD_COUNTED);
             // A long interval combined with many values keeps the record running, so the loop is
             // still waiting between frames when the quit comes.
             ui_test::SetValueAndCommit(panels.recorderPage, RECORDER_INTERVAL, 60.0);
             ui_test::SetValueAndCommit(panels.recorderPage, RECORDER_VALUES, 100.0);
             ui_test::AnswerConfirm(1);
             ui_test::Commit(panels.recorderPage, RECORDER_START_RECORD);
         },
         // The first frame recorded: the loop waits out its interval.
         nullptr, [] { return liveData.acquisitionRunning == 1 && dataRecorder.recordCount >= 1; }, {}},
        {"print dialog", Transport::Tcp,
         [] {
             Select(PAGE_SCOPE);
             ui_test::Commit(panels.scopePage, SCOPE_PRINT);
         },
         nullptr, [] { return ui_test::ActiveModalTitle() == "Print"; }, {}},
        // The start's acknowledgement comes 1 s late: the quit falls into its reply wait,
        // before the wait for what the sensor sends after it has begun.
        {"late acknowledgement of a scan, TCP", Transport::Tcp, lateScan, nullptr, sent,
         {{ORDER_SCAN, SCAN_BREAK}}},
        {"late acknowledgement of a scan, RS-232", Transport::Pty, lateScan, nullptr, sent,
         {{ORDER_SCAN, SCAN_BREAK}}},
        // The sensor streams its triggered frames from the acknowledgement on.
        {"late acknowledgement of a triggered record", Transport::Tcp,
         [this, &base] {
             RecordMode(RECORD_TRIGGERED);
             sim_->SetLateReply(1000, {ORDER_TRIGGERED_FRAMES, 1, false});
             ui_test::AnswerConfirm(1);
             // The snapshot is taken after the mode and the confirm answer are set up, so only the
             // start request and what follows it count as sent.
             base = sim_->RequestCount();
             ui_test::Commit(panels.recorderPage, RECORDER_START_TRIG_REC);
         },
         nullptr, sent, {{ORDER_TRIGGERED_FRAMES, 0}}, Streaming(50.0)},
        // Each reply comes 1 s late: the quit falls into a reply wait.
        {"live loop", Transport::Tcp,
         [this, &base] {
             // Each frame request gets its reply late, so the waiting predicate requires both a
             // running acquisition and a request after the snapshot.
             sim_->SetLateReply(1000, {ORDER_GET_FRAME, -1, false});
             base = sim_->RequestCount();
             ui_test::Commit(panels.mainPanel, MAINP_GO);
         },
         nullptr, [sent] { return liveData.acquisitionRunning == 1 && sent(); }, {}},
        {"late cycle-time reply", Transport::Tcp,
         [this, &base] {
             Select(PAGE_SCOPE);
             sim_->SetLateReply(1000, {ORDER_CYCLE_TIME, -1, false});
             base = sim_->RequestCount();
             ui_test::Commit(panels.scopePage, SCOPE_GET_CYCLE_TIME);
         },
         nullptr, sent, {}},
        {"late reply of SEND to the EEPROM", Transport::Tcp,
         [this, &base] {
             // With the EEPROM toggle on, SEND is followed by a store order; the expected
             // after-quit list therefore holds that store as the remainder of the write.
             ui_test::Toggle(panels.mainPanel, MAINP_EEPROM);
             sim_->SetLateReply(1000, {ORDER_WRITE_PARAMETERS, -1, false});
             base = sim_->RequestCount();
             ui_test::Commit(panels.mainPanel, MAINP_SEND);
         },
         nullptr, sent, {{ORDER_STORE_EEPROM, 0}}},
        {"late reply of the hardware file's first order", Transport::Tcp,
         [this, &base] {
             Select(PAGE_COMM);
             sim_->SetLateReply(1000, {ORDER_READ_PARAMETERS, -1, false});
             base = sim_->RequestCount();
             ui_test::Commit(panels.commPage, COMM_HW_INFO_FILE);
         },
         nullptr, sent, {}},
    };

    // Each row gets its own sensor and program; the TearDown and SetUp at the end of the loop body
    // reset the fixture for the next row.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Scans never come by themselves, nor triggered frames unless the row asks.
        StartSensor(row.transport, row.sensor);
        ASSERT_EQ(StartProgram(), 0);
        ASSERT_TRUE(ui_test::Ctrl(panels.commPage, COMM_HW_INFO_FILE).operable) << "not connected";
        // Deleting the settings file first means that finding the version line later shows the
        // file was written during this row.
        std::remove(Path("PanelSettings.cfg").c_str());
        ui_test::ClearPopups();
        // Clears captured reports so the print check only sees output from this row.
        report_test::Reset();

        wait_step::QuitMark quit(row.name);
        // Resetting base is needed because the lambdas outlive a row; without it, the previous
        // row's count could make sent() hold before this row's action runs.
        base = SIZE_MAX; // nothing is sent before the row's action has set it
        size_t recorded = 0; // the record file's size at the quit
        // The final callback runs at the quit and stores the record file's size, which is compared
        // after the program returns.
        wait_step::ArmQuit(
            quit, [this] { return sim_->RequestCount(); }, row.popup, row.waiting, row.action,
            [&recorded] { recorded = ReadFileBytes(panelSettings.recordFilePath).size(); });
        EXPECT_EQ(RunUserInterface(), 0);
        quit.end.Stop();
        ui_test::OnPopup(nullptr);
        // quit.requests keeps SIZE_MAX unless the quit actually fired.
        EXPECT_NE(quit.requests, SIZE_MAX) << "the session never ended";
        EXPECT_EQ(scopeScan.scanRunning, 0);
        EXPECT_EQ(liveData.acquisitionRunning, 0);
        EXPECT_NE(ReadFileBytes(Path("PanelSettings.cfg")).find("SCOPE VERSION: = \"LUMORA1-Scope V2.0\""),
                  std::string::npos)
            << "settings not saved";
        // quit.popups is the popup count at the quit, so any popup at that index or later appeared
        // after it.
        for (size_t i = quit.popups; i < ui_test::Popups().size(); ++i)
            ADD_FAILURE() << "a popup after the quit: " << ui_test::Popups()[i].text;
        EXPECT_TRUE(report_test::PrintedReports().empty()) << "printed after the quit";
        EXPECT_EQ(ReadFileBytes(panelSettings.recordFilePath).size(), recorded) << "recorded after the quit";

        // The program's end closes the line; a request of our own after that is the
        // sensor's last, so every order of the program stands before it.
        ScopeEnd();
        // The program was already ended by ScopeEnd here, so the fixture is marked as not started.
        started_ = false;
        // The client uses the same transport as the row, so its request reaches the same simulated
        // line the program used.
        sim_test::Client client = row.transport == Transport::Tcp ? sim_test::Client::Tcp(sim_->Port())
                                                                  : sim_test::Client::Pty(sim_->SlavePath());
        ASSERT_TRUE(client.Ok());
        // This request is the last one the sensor receives, so every order the program sent comes
        // before it in the log.
        EXPECT_TRUE(client.Exchange(sim_test::Request(ORDER_GET_VERSION)).complete);
        const std::vector<sensor_sim::SimRequest> requests = sim_->Requests();
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests.back().order, ORDER_GET_VERSION);
        std::vector<Order> after;
        // The i + 1 bound leaves out the client's own last request, and the loop does nothing if
        // the quit never fired; e.g. with quit.requests = 5 and 7 requests, only index 5 is
        // collected.
        for (size_t i = quit.requests; quit.requests != SIZE_MAX && i + 1 < requests.size(); ++i)
            after.push_back({requests[i].order, requests[i].argument});
        EXPECT_EQ(after, row.afterQuit) << "orders after the quit:" << Describe(after) << ", expected"
                                        << Describe(row.afterQuit);
        // Reset the fixture so the next row starts with a fresh sensor and program.
        TearDown();
        SetUp();
    }
}
