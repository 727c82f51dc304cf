// Start-up, the command dimming, the link-dependent buttons and shutdown.
#include <csignal>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/ui.h"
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

// True when the control is dimmed (disabled).
bool Dimmed(int panel, int control)
{
    return ui_test::Ctrl(panel, control).dimmed;
}

// ACCEPT, hardware information file, CHANGE BAUDRATE.
std::vector<bool> LinkButtons()
{
    // True means dimmed; rows compare this against a vector in the same order.
    return {Dimmed(panels.commPage, COMM_ACCEPT), Dimmed(panels.commPage, COMM_HW_INFO_FILE),
            Dimmed(panels.commPage, COMM_CHANGE_BAUDRATE)};
}

// Stays -1 if the call does not set the page.
int ActivePage()
{
    int page = -1;
    GetActiveTabPage(panels.mainPanel, TAB_MAIN, &page);
    return page;
}

} // namespace

// Runs its tests once over TCP and once over a pseudo-terminal.
class StartupTest : public ScopeTest, public ::testing::WithParamInterface<Transport> {};

// Identification, then the parameters from RAM; the buttons the identification enables.
TEST_P(StartupTest, IdentifiesAndReadsParametersAtStart)
{
    StartSensor(GetParam());
    // Word 0 appears on PARA1_POWER unchanged, and word 12 = 250 appears on PARA1_HOLD as 25.0.
    sim_->Modify([](SensorState& s) { s.ram[0] = 777; s.ram[12] = 250; });
    ASSERT_EQ(StartProgram(), 0);

    auto requests = sim_->Requests();
    // A start makes exactly two requests: the identification and the parameter read.
    ASSERT_EQ(requests.size(), 2u);
    // 55 07 00 00 00 00 AA 52, then the read of the parameters; the sensor found both CRCs good.
    EXPECT_EQ(requests[0].order, ORDER_GET_VERSION);
    EXPECT_EQ(requests[1].order, ORDER_READ_PARAMETERS);
    for (const auto& r : requests) {
        EXPECT_EQ(r.argument, 0);
        EXPECT_EQ(r.length, 0);
        EXPECT_EQ(r.outcome, RequestOutcome::Answered);
    }
    // The link keeps the last frame it sent in txFrame. Its eighth byte must be CalcCrc8, with
    // crc8Table, of the seven bytes before it.
    const uint8_t expected[8] = {0x55, 0x02, 0x00, 0x00, 0x00, 0x00, 0xAA,
                                 CalcCrc8((const uint8_t[]){0x55, 0x02, 0, 0, 0, 0, 0xAA}, 0, 7, crc8Table)};
    EXPECT_EQ(std::vector<uint8_t>(linkState.txFrame, linkState.txFrame + 8),
              std::vector<uint8_t>(expected, expected + 8));

    EXPECT_EQ(Status(), kDefaultIdentification);
    // The log gets the connect line, the identification, and an empty line.
    EXPECT_EQ(Log(), std::string("TRY TO CONNECT!\n") + kDefaultIdentification + "\n\n");
    EXPECT_STREQ(linkState.firmwareVersion, kDefaultIdentification);
    EXPECT_EQ(linkState.sensorConnected, 1);
    // A good identification enables all three link-dependent buttons.
    EXPECT_EQ(LinkButtons(), (std::vector<bool>{false, false, false}));
    EXPECT_EQ(ActivePage(), PAGE_PARA1);

    const ParameterWords ram = sim_->Ram();
    // Every parameter word read must equal the simulator's RAM; the key names the word that
    // differs.
    for (int i = 0; i < PARAMETER_COUNT; ++i)
        EXPECT_EQ(ParameterWord(currentParameters, i), ram[i]) << parameterTable[i].key;
    EXPECT_EQ(ui_test::Ctrl(panels.paraPage1, PARA1_POWER).value, 777);
    EXPECT_DOUBLE_EQ(ui_test::Ctrl(panels.paraPage1, PARA1_HOLD).value, 25.0);

    // TCP shows the server fields, while RS-232 shows the COM port and the CHANGE BAUDRATE button.
    const bool tcp = GetParam() == Transport::Tcp;
    EXPECT_EQ(ui_test::Ctrl(panels.dataPanel, DATAP_SERVER).visible, tcp);
    EXPECT_EQ(ui_test::Ctrl(panels.dataPanel, DATAP_COM_PORT).visible, !tcp);
    EXPECT_EQ(ui_test::Ctrl(panels.commPage, COMM_CHANGE_BAUDRATE).visible, !tcp);
    EXPECT_EQ(ui_test::Ctrl(panels.commPage, COMM_SERVER).visible, tcp);
    EXPECT_TRUE(ui_test::PanelInfo(panels.mainPanel).displayed);
    EXPECT_TRUE(ui_test::PanelInfo(panels.dataPanel).displayed);
    EXPECT_FALSE(ui_test::PanelInfo(panels.scopePanel).displayed);
}


TEST_F(ScopeTest, AnyMissingPanelEndsWithoutAWindow)
{
    // Each round corrupts its own copy of the untouched resource file, so only one panel is
    // missing at a time.
    const std::string full = ReadFileBytes(Path("Lumora1V20.uir"));
    for (const char* constant : {"MAINP", "DATAP", "GRAPHP", "SCOPEP", "PASSWORDP"}) {
        SCOPED_TRACE(constant);
        // The panel's id is changed so the file no longer holds it.
        std::string broken = full;
        const std::string key = std::string("\"constant\": \"") + constant + "\", \"id\": ";
        size_t at = broken.find(key);
        ASSERT_NE(at, std::string::npos);
        // The digits "10" are put in front of the id value, so an id of 3 would read 103.
        broken.insert(at + key.size(), "10");
        WriteFileBytes(Path("Lumora1V20.uir"), broken);
        // Both the program state and the UI are reset, so panels from the previous round do not
        // count.
        ResetScopeProgram();
        ui_test::Reset();
        // WinMain must give up with -1, without showing the main panel and without any popup.
        EXPECT_EQ(WinMain(0, nullptr), -1);
        EXPECT_FALSE(ui_test::PanelInfo(panels.mainPanel).displayed);
        EXPECT_TRUE(ui_test::Popups().empty());
    }
}

TEST_F(ScopeTest, RefusedConnectionIsReportedAndLeavesTheButtonsDimmed)
{
    // A port nothing listens on: the sensor of another test ended there.
    int port;
    {
        SimSensor probe;
        // Port 0 lets the system choose a free port; probe is destroyed at the closing brace, so
        // nothing listens there afterwards.
        port = probe.StartTcp(0);
    }
    WriteComSettings(PROTOCOL_TCPIP, 1, 4, "127.0.0.1", std::to_string(port));
    ASSERT_EQ(StartProgram(), 0);
    EXPECT_EQ(Log(), "TRY TO CONNECT!\nFailedToConnect\n\n");
    EXPECT_EQ(Status(), "TIMEOUT!");
    // A failed connection leaves the user on the communication page with the three link buttons
    // dimmed, while TRY TO CONNECT stays enabled for a retry.
    EXPECT_EQ(ActivePage(), PAGE_COMM);
    EXPECT_EQ(LinkButtons(), (std::vector<bool>{true, true, true}));
    EXPECT_EQ(linkState.tcpConnected, 0);
    EXPECT_FALSE(Dimmed(panels.commPage, COMM_TRY_TO_CONNECT));
}

TEST_F(ScopeTest, ClosingDuringGoEndsTheLoopSavesAndQuits)
{
    StartSensor(Transport::Tcp);
    ASSERT_EQ(StartProgram(), 0);
    // Requests made during the start are counted so that the trigger below waits for one sent by
    // GO.
    const size_t before = sim_->RequestCount();
    // Once GO is running and has sent a request, the main panel is closed from inside its loop;
    // Commit returns only after that loop has ended.
    wait_step::When("frame request of GO", [&] { return liveData.acquisitionRunning && sim_->RequestCount() > before; },
                    [] { ui_test::ClosePanel(panels.mainPanel); });
    ASSERT_EQ(ui_test::Commit(panels.mainPanel, MAINP_GO), 0);
    EXPECT_EQ(liveData.acquisitionRunning, 0);
    // Closing has already saved the settings file before the program ends.
    EXPECT_NE(ReadFileBytes(Path("PanelSettings.cfg")).find("SCOPE VERSION: = \"LUMORA1-Scope V2.0\""),
              std::string::npos);
    EXPECT_EQ(RunUserInterface(), 0);  // the quit is pending: returns at once
    EXPECT_EQ(ScopeEnd(), 0);
    started_ = false;
    EXPECT_EQ(linkState.tcpConnected, 1);  // the connection was up; ScopeEnd has disconnected it
    EXPECT_FALSE(ui_test::PanelInfo(panels.mainPanel).exists);
}

// The waits without a time limit, a scan's and a triggered record's, end when the
// window closes or the desktop session ends (SIGTERM): the settings are saved and the
// event loop returns, with no popup left to answer.
TEST_F(ScopeTest, ClosingOrTheSessionsEndDuringAnUnlimitedWaitQuits)
{
    // Every wait is combined with every ending, giving four runs.
    struct Ending {
        const char* name;
        std::function<void()> act;
    };
    const std::vector<Ending> endings = {
        {"close box", [] { ui_test::ClosePanel(panels.mainPanel); }},
        {"SIGTERM", [] { raise(SIGTERM); }},
    };
    struct Wait {
        const char* name;
        std::function<void()> start;
        std::function<bool()> waiting;
    };
    const std::vector<Wait> waits = {
        {"scan",
         [] {
             SetActiveTabPage(panels.mainPanel, TAB_MAIN, PAGE_SCOPE);
             ui_test::Commit(panels.scopePage, SCOPE_SCAN);
         },
         [] { return scopeScan.scanRunning == 1; }},
        {"triggered record",
         [] {
             SetActiveTabPage(panels.mainPanel, TAB_MAIN, PAGE_RECORDER);
             ui_test::SetValueAndCommit(panels.recorderPage, RECORDER_MODE, RECORD_TRIGGERED);
             ui_test::AnswerConfirm(1);
             ui_test::Commit(panels.recorderPage, RECORDER_START_TRIG_REC);
         },
         [] { return liveData.acquisitionRunning == 1; }},
    };
    for (const Wait& w : waits) {
        for (const Ending& e : endings) {
            SCOPED_TRACE(std::string(w.name) + ", " + e.name);
            StartSensor(Transport::Tcp);  // scans and triggered frames never come by themselves
            ASSERT_EQ(StartProgram(), 0);
            // The file is removed after the start, so finding it afterwards proves it was saved
            // during the ending.
            std::remove(Path("PanelSettings.cfg").c_str());
            // Only popups that appear after this point are checked.
            ui_test::ClearPopups();
            // The first trigger starts the wait from inside the event loop; the second fires the
            // ending once the wait is seen to run; the third never holds, so its last function
            // breaks the loop if the wait did not end by itself.
            ui_test::When([] { return true; }, w.start, 1000, [] {});
            ui_test::When(w.waiting, e.act, 20000, [] { ADD_FAILURE() << "the wait never began"; });
            ui_test::When([] { return false; }, [] {}, 30000, [] {
                ADD_FAILURE() << "the wait did not end";
                scopeScan.scanRunning = 0;
                liveData.acquisitionRunning = 0;
                QuitUserInterface(0);
            });
            // The loop must return 0 with both flags cleared and the settings saved, and without
            // the "File has been saved!" popup.
            EXPECT_EQ(RunUserInterface(), 0);
            EXPECT_EQ(scopeScan.scanRunning, 0);
            EXPECT_EQ(liveData.acquisitionRunning, 0);
            EXPECT_NE(ReadFileBytes(Path("PanelSettings.cfg")).find("SCOPE VERSION: = \"LUMORA1-Scope V2.0\""),
                      std::string::npos);
            for (const ui_test::Popup& p : ui_test::Popups())
                EXPECT_NE(p.text, "File has been saved!") << "a popup after the end";
            TearDown();
            SetUp();
        }
    }
}

TEST_F(ScopeTest, RightDoubleClickRestoresTheDefaultSize)
{
    StartSensor(Transport::Tcp);
    ASSERT_EQ(StartProgram(), 0);
    // The requested 400 by 500 is raised to the resource's minimum.
    SetPanelSize(panels.mainPanel, 400, 500);
    // Not below the resource's minimum, where labels and values would overlap or cut.
    EXPECT_EQ(ui_test::PanelInfo(panels.mainPanel).width, 711);
    EXPECT_EQ(ui_test::PanelInfo(panels.mainPanel).height, 493);
    // A right double click restores the default size from that minimum.
    ASSERT_EQ(ui_test::RightDoubleClick(panels.mainPanel, 0), 0);
    const auto info = ui_test::PanelInfo(panels.mainPanel);
    EXPECT_EQ(info.width, MAINP_DEFAULT_WIDTH);
    EXPECT_EQ(info.height, MAINP_DEFAULT_HEIGHT);
}

// What each call of SetButtonsDimmed does, control by control, from a connected start.
TEST_F(ScopeTest, ButtonsDimmedTable)
{
    StartSensor(Transport::Tcp);
    ASSERT_EQ(StartProgram(), 0);
    // STOP is looked up by its name in the resource; a value that is not positive means it was not
    // found.
    const int stop = ui_test::ControlId(panels.mainPanel, "STOP");
    ASSERT_GT(stop, 0);
    struct Row {
        int panel;
        int control;
        // Dimmed or not after each call; the calls are applied one after another from a connected
        // start.
        bool afterGo11, after00, after01;
    };
    const ScopePanels& p = panels;
    const std::vector<Row> rows = {
        {p.mainPanel, MAINP_SEND, false, false, true},
        {p.mainPanel, MAINP_GET, false, false, true},
        {p.mainPanel, MAINP_RAM, false, false, true},
        {p.mainPanel, MAINP_EEPROM, false, false, true},
        {p.mainPanel, MAINP_FILE, false, false, true},
        {p.mainPanel, MAINP_GO, true, false, true},
        {p.mainPanel, stop, false, false, false},
        {p.commPage, COMM_TRY_TO_CONNECT, true, false, true},
        {p.commPage, COMM_BAUDRATE, true, false, true},
        {p.commPage, COMM_CHANGE_BAUDRATE, true, true, true},
        {p.commPage, COMM_HW_INFO_FILE, true, true, true},
        {p.commPage, COMM_ACCEPT, false, false, false},
        {p.recorderPage, RECORDER_SELECT_FILE, true, false, true},
        {p.recorderPage, RECORDER_MODE, true, false, true},
        {p.recorderPage, RECORDER_START_RECORD, true, false, true},
        {p.recorderPage, RECORDER_START_TRIG_REC, true, false, true},
        {p.recorderPage, RECORDER_MANUAL_RECORD, false, false, false},
        {p.recorderPage, RECORDER_STOP_RECORD, false, false, false},
        {p.offsetPage, OFFSET_PAGE_GET, true, false, true},
        {p.offsetPage, OFFSET_PAGE_CALCULATE, true, false, true},
        {p.offsetPage, OFFSET_PAGE_SEND, true, false, true},
        {p.offsetPage, OFFSET_PAGE_SEND_FACTOR, true, false, true},
        {p.scopePage, SCOPE_GET_CYCLE_TIME, true, false, true},
        {p.scopePage, SCOPE_SCAN, true, false, true},
        {p.scopePage, SCOPE_PRINT, true, false, true},
        {p.scopePage, SCOPE_BREAK_SCAN, true, false, true},
    };
    // GO dims itself after (1, 1) and is enabled again after (0, 0). CHANGE BAUDRATE and the
    // hardware file button stay dimmed after all three calls, while ACCEPT, STOP and the manual
    // and stop-record buttons never dim.
    const std::pair<int, int> calls[] = {{1, 1}, {0, 0}, {0, 1}};
    for (int k = 0; k < 3; ++k) {
        SetButtonsDimmed(calls[k].first, calls[k].second);
        for (const Row& r : rows) {
            // Picks the column that matches call k.
            const bool expected = k == 0 ? r.afterGo11 : k == 1 ? r.after00 : r.after01;
            EXPECT_EQ(Dimmed(r.panel, r.control), expected)
                << "after SetButtonsDimmed(" << calls[k].first << ", " << calls[k].second << "), control "
                << r.control << " of panel " << r.panel;
        }
    }
}

// ACCEPT, the hardware file button and CHANGE BAUDRATE through the events that move them.
// The rings of RS-232 show only with RS-232, the server fields only with TCP/IP.
TEST_P(StartupTest, LinkDependentButtonTable)
{
    const Transport t = GetParam();
    StartSensor(t);
    ASSERT_EQ(StartProgram(), 0);
    const int c = panels.commPage;
    // TCP uses the simulator's port; RS-232 uses the default port text "10001".
    const std::string port = std::to_string(t == Transport::Tcp ? sim_->Port() : 10001);
    const int protocol = t == Transport::Tcp ? PROTOCOL_TCPIP : PROTOCOL_RS232;
    auto connect = [c] { ASSERT_EQ(ui_test::Commit(c, COMM_TRY_TO_CONNECT), 0); };
    auto commit = [](int control, double value) { ASSERT_EQ(ui_test::SetValueAndCommit(panels.commPage, control, value), 0); };
    auto commitText = [](int control, std::string text) {
        ASSERT_EQ(ui_test::SetValueAndCommit(panels.commPage, control, text.c_str()), 0);
    };
    struct Row {
        const char* event;
        std::function<void()> act;
        // Dimmed state after the row's event.
        std::vector<bool> accept_hw_baud;  // dimmed?
        bool tcp = true, rs232 = true;     // the transports that show the control
    };
    // Rows run in order and build on each other, so each change follows a fresh good
    // identification. Committing the baud rate, server or port dims only ACCEPT, while the
    // protocol, COM port or a change to the page dims all three. Calling (0, 1) and then (0, 0)
    // enables ACCEPT alone.
    const std::vector<Row> rows = {
        {"good identification", connect, {false, false, false}},
        {"baud-rate ring", [&] { commit(COMM_BAUDRATE, 4); }, {true, false, false}, false, true},
        {"server field", [&] { commitText(COMM_SERVER, "127.0.0.1"); }, {true, false, false}, true, false},
        {"port number field", [&] { commitText(COMM_PORT_NUMBER, port); }, {true, false, false}, true, false},
        {"good identification", connect, {false, false, false}},
        {"protocol ring", [&] { commit(COMM_PROTOCOL, protocol); }, {true, true, true}},
        {"good identification", connect, {false, false, false}},
        {"COM port ring", [&] { commit(COMM_COM_PORT, 1); }, {true, true, true}, false, true},
        {"good identification", connect, {false, false, false}},
        {"change to the page", [] { ui_test::ChangeTab(panels.mainPanel, TAB_MAIN, PAGE_COMM); }, {true, true, true}},
        {"good identification", connect, {false, false, false}},
        {"SetButtonsDimmed(0, 1) and (0, 0)", [] { SetButtonsDimmed(0, 1); SetButtonsDimmed(0, 0); },
         {false, true, true}},
        {"good identification", connect, {false, false, false}},
        {"link error", [this] {
             // A silent sensor on the parameter read and a bad data CRC after a good
             // identification both dim all three buttons, and a later SetButtonsDimmed(0, 0) does
             // not enable them again.
             sim_->SetSilent({ORDER_READ_PARAMETERS, 1});
             ui_test::Commit(panels.mainPanel, MAINP_GET);
         }, {true, true, true}},
        {"good identification", connect, {false, false, false}},
        {"failed parameter read after a good identification", [this, connect] {
             sim_->SetBadDataCrc({ORDER_READ_PARAMETERS, 1});
             connect();
         }, {true, true, true}},
        {"SetButtonsDimmed(0, 0) after it", [] { SetButtonsDimmed(0, 0); }, {true, true, true}},
    };
    for (const Row& r : rows) {
        // Rows for a control that the transport hides are skipped.
        if ((t == Transport::Tcp && !r.tcp) || (t == Transport::Pty && !r.rs232))
            continue;
        r.act();
        EXPECT_EQ(LinkButtons(), r.accept_hw_baud) << "after " << r.event;
    }
    // The failed read at the end leaves the sensor marked as disconnected.
    EXPECT_EQ(linkState.sensorConnected, 0);
    EXPECT_EQ(Status(), "TIMEOUT!");
}

TEST_F(ScopeTest, TabChangesStopGoOnlyForTheCommunicationAndScopePages)
{
    StartSensor(Transport::Tcp);
    ASSERT_EQ(StartProgram(), 0);
    struct Row {
        int page;
        bool stops;
        int childShown;
    };
    for (const Row& r : {Row{PAGE_PARA2, false, DATAP}, Row{PAGE_RECORDER, false, DATAP},
                         Row{PAGE_COMM, true, DATAP}, Row{PAGE_SCOPE, true, SCOPEP}}) {
        SCOPED_TRACE(r.page);
        // Each row starts from the first parameter page with no recorded requests, so the trigger
        // waits for a request from this GO.
        ASSERT_EQ(ui_test::ChangeTab(panels.mainPanel, TAB_MAIN, PAGE_PARA1), 0);
        sim_->ClearRequests();
        bool stillRunning = false;
        wait_step::When("frame request of GO", [this] { return liveData.acquisitionRunning && sim_->RequestCount() > 0; }, [&] {
            // stillRunning records whether the tab change itself stopped GO; the flag is then
            // cleared so that Commit returns.
            ui_test::ChangeTab(panels.mainPanel, TAB_MAIN, r.page);
            stillRunning = liveData.acquisitionRunning == 1;
            liveData.acquisitionRunning = 0;
        });
        ASSERT_EQ(ui_test::Commit(panels.mainPanel, MAINP_GO), 0);
        EXPECT_EQ(stillRunning, !r.stops);
        EXPECT_GT(sim_->RequestCount(), 0u);
        // The scope page shows the scope panel, while every other page shows the data panel.
        const int shown = r.childShown == SCOPEP ? panels.scopePanel : panels.dataPanel;
        EXPECT_TRUE(ui_test::PanelInfo(shown).displayed);
    }
}

// Each instance is named after its transport.
INSTANTIATE_TEST_SUITE_P(Transports, StartupTest, ::testing::Values(Transport::Tcp, Transport::Pty),
                         [](const auto& info) { return std::string(TransportName(info.param)); });
