// The communication page: the baud-rate change, reconnecting, the message log and the
// help texts of the controls.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

#include "platform/ui/ui.h"
#include "scope_program/callbacks.h"
#include "scope_program/comm_page.h"
#include "scope_program/help.h"
#include "scope_program/live_data.h"
#include "scope_program/parameters.h"
#include "scope_program/startup.h"
#include "sensor_link/link.h"
#include "tests/scope_program/scope_fixture.h"
#include "tests/wait_step.h"

using namespace sensor_sim;

namespace {

// The sensor's default identification, which the log shows after each successful connect.
const std::string IDENT = kDefaultIdentification;
// The closing lines of the log after an answered baud-rate change.
const std::string REMINDER = "ATTENTION!!!   CONFIRM NEW BAUDRATE WITH EEPROM AND SEND!\n\n";

} // namespace

// The log of each way a baud-rate change can go, from a connection at 115200 baud.
TEST_F(ScopeTest, BaudrateChangeSequence)
{
    // Each row starts a new sensor and program, installs its fault and changes to baud index 2. It
    // then checks the log, the sensor's order numbers, the sensor's own baud index afterwards, and
    // whether the buttons and the connection flag are on.
    struct Row {
        const char* name;
        std::function<void(SimSensor&)> fault;
        std::string log;
        std::vector<int> orders;
        int sensorBaud;
        bool buttonsEnabled;
    };
    // The timeout text followed by the blank line the log adds.
    const std::string T = std::string(TEXT_TIMEOUT) + "\n\n";
    // When the change order itself fails, the sensor keeps index 4. When only the later
    // identification is silent, the sensor is already at 2 but the program ends unconnected.
    const std::vector<Row> rows = {
        {"answered", [](SimSensor&) {},
         "TRY TO CHANGE BAUDRATE!\nSUCCESS!\nTRY TO CONNECT!\n" + IDENT + "\n\n" + REMINDER,
         {ORDER_SET_BAUDRATE, ORDER_GET_VERSION, ORDER_READ_PARAMETERS}, 2, true},
        {"no answer at the new rate", [](SimSensor& s) { s.SetSilent({ORDER_GET_VERSION, 1}); },
         "TRY TO CHANGE BAUDRATE!\nSUCCESS!\nTRY TO CONNECT!\n" + T, {ORDER_SET_BAUDRATE, ORDER_GET_VERSION}, 2, false},
        {"order not answered", [](SimSensor& s) { s.SetSilent({ORDER_SET_BAUDRATE, 1}); },
         "TRY TO CHANGE BAUDRATE!\n" + T, {ORDER_SET_BAUDRATE}, 4, false},
        {"error reply", [](SimSensor& s) { s.SetErrorReply(2, {ORDER_SET_BAUDRATE, 1}); },
         "TRY TO CHANGE BAUDRATE!\n" + std::string(TEXT_CONTROL_UNIT_ERROR) + "\n\n", {ORDER_SET_BAUDRATE}, 4, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        SimOptions o;
        o.checkBaud = true;
        StartSensor(Transport::Pty, o);
        ASSERT_EQ(StartProgram(), 0);
        ResetTextBox(panels.commPage, COMM_MESSAGES, "");
        // Log and requests are cleared after the start, so only the change's own messages and
        // orders are compared.
        sim_->ClearRequests();
        // The fault is installed after the start, so it affects only the baud-rate change.
        r.fault(*sim_);
        ASSERT_EQ(ui_test::SetValueAndCommit(panels.commPage, COMM_BAUDRATE, 2), 0);
        ASSERT_EQ(ui_test::Commit(panels.commPage, COMM_CHANGE_BAUDRATE), 0);
        EXPECT_EQ(Log(), r.log);
        EXPECT_EQ(Orders(), r.orders);
        EXPECT_EQ(sim_->State().baudIndex, r.sensorBaud);
        // The button counts as enabled when it is not dimmed, and that must match the connection
        // flag: both are on only in the answered row.
        EXPECT_EQ(!ui_test::Ctrl(panels.commPage, COMM_CHANGE_BAUDRATE).dimmed, r.buttonsEnabled);
        EXPECT_EQ(linkState.sensorConnected, r.buttonsEnabled ? 1 : 0);
        // A manual TearDown and SetUp give each row its own directory, sensor and program; gtest's
        // TearDown still runs after the last SetUp.
        TearDown();
        SetUp();
    }
}

TEST_F(ScopeTest, TryToConnectMakesANewConnection)
{
    StartSensor(Transport::Tcp);
    ASSERT_EQ(StartProgram(), 0);
    // The start made one connection; TRY TO CONNECT opens a second one rather than reusing it.
    EXPECT_EQ(sim_->ConnectionCount(), 1);
    ASSERT_EQ(ui_test::Commit(panels.commPage, COMM_TRY_TO_CONNECT), 0);
    EXPECT_EQ(sim_->ConnectionCount(), 2);
    EXPECT_EQ(linkState.tcpConnected, 1);
    // Each connect asks for the identification and then reads the parameters, so two connects give
    // this four-entry list.
    EXPECT_EQ(Orders(), (std::vector<int>{ORDER_GET_VERSION, ORDER_READ_PARAMETERS, ORDER_GET_VERSION,
                                          ORDER_READ_PARAMETERS}));
    // A port text that is not a number connects to port 0, which fails.
    ASSERT_EQ(ui_test::SetValueAndCommit(panels.commPage, COMM_PORT_NUMBER, "ten"), 0);
    ASSERT_EQ(ui_test::Commit(panels.commPage, COMM_TRY_TO_CONNECT), 0);
    // Non-numeric port text leaves port 0 in the link state, and the failed connect shows up as a
    // timeout on the status field.
    EXPECT_EQ(linkState.tcpPort, 0);
    EXPECT_EQ(linkState.tcpConnected, 0);
    EXPECT_EQ(Status(), "TIMEOUT!");
}

// Connected over TCP/IP, then RS232 and TRY TO CONNECT: the TCP connection is ended (the
// server sees its client go), and a later close by that server shows nothing; a GO over
// RS232 runs on while it happens.
TEST_F(ScopeTest, ConnectingOverRs232EndsTheTcpConnection)
{
    StartSensor(Transport::Pty);
    SimSensor server;
    const int port = server.StartTcp(0);
    ASSERT_GT(port, 0);
    // The pty sensor serves the RS232 leg; rewriting the settings here makes the program start
    // over TCP to the second simulator, server.
    WriteComSettings(PROTOCOL_TCPIP, 1, 4, "127.0.0.1", std::to_string(port));
    ASSERT_EQ(StartProgram(), 0);
    ASSERT_EQ(linkState.tcpConnected, 1);
    ASSERT_TRUE(server.WaitForClient(true, wait_step::kBoundMs));
    ASSERT_EQ(server.RequestCount(), 2u);  // the identification and the parameters

    ASSERT_EQ(ui_test::ChangeTab(panels.mainPanel, TAB_MAIN, PAGE_COMM), 0);
    ResetTextBox(panels.commPage, COMM_MESSAGES, "");
    ASSERT_EQ(ui_test::SetValueAndCommit(panels.commPage, COMM_PROTOCOL, PROTOCOL_RS232), 0);
    ASSERT_EQ(ui_test::Commit(panels.commPage, COMM_TRY_TO_CONNECT), 0);
    EXPECT_EQ(Log(), "TRY TO CONNECT!\n" + IDENT + "\n\n");
    EXPECT_EQ(Orders(), (std::vector<int>{ORDER_GET_VERSION, ORDER_READ_PARAMETERS}));
    EXPECT_EQ(linkState.tcpConnected, 0);
    EXPECT_TRUE(server.WaitForClient(false, wait_step::kBoundMs))
        << "the TCP server still has its client " << wait_step::kBoundMs << " ms after the RS232 connect";
    // Still 2: the RS232 connect sent nothing more to the TCP server.
    EXPECT_EQ(server.RequestCount(), 2u);

    // GO over RS232; the server drops what it still holds while frames come.
    ASSERT_EQ(ui_test::ChangeTab(panels.mainPanel, TAB_MAIN, PAGE_PARA1), 0);
    ResetTextBox(panels.commPage, COMM_MESSAGES, "");
    sim_->ClearRequests();
    size_t atDrop = 0;
    // The outer action fires after three RS232 requests, records the count and makes the server
    // drop its client. The inner action presses F12 once GO has ended, or once the server has no
    // client and five more requests have arrived.
    wait_step::When("third frame over RS232", [this] { return sim_->RequestCount() >= 3; }, [&] {
        atDrop = sim_->RequestCount();
        server.DropClient();
        wait_step::When(
            "five frames after the server's close, or the end of GO",
            [&] {
                return liveData.acquisitionRunning == 0 ||
                       (server.WaitForClient(false, 0) && sim_->RequestCount() >= atDrop + 5);
            },
            [] { ui_test::PressShortcut(panels.mainPanel, "F12"); });
    });
    // F11 starts GO; the nested actions run while it runs, and this returns after the inner F12.
    ASSERT_EQ(ui_test::PressShortcut(panels.mainPanel, "F11"), 0);
    EXPECT_GE(sim_->RequestCount(), atDrop + 5) << "GO ended early";
    // An empty log, a status other than timeout and a connected sensor show that the server's
    // close went unreported.
    EXPECT_EQ(Log(), "");
    EXPECT_NE(Status(), "TIMEOUT!");
    EXPECT_EQ(linkState.sensorConnected, 1);
    EXPECT_FALSE(ui_test::Ctrl(panels.commPage, COMM_ACCEPT).dimmed);
    int page = -1;
    GetActiveTabPage(panels.mainPanel, TAB_MAIN, &page);
    EXPECT_EQ(page, PAGE_PARA1);
}

// A port number typed after a good connection and never tried is not accepted: taken
// before ACCEPT runs, it dims ACCEPT, and ACCEPT then saves nothing.
TEST_F(ScopeTest, AcceptAfterATypedUntriedPortSavesNothing)
{
    StartSensor(Transport::Tcp);
    ASSERT_EQ(StartProgram(), 0);
    ASSERT_EQ(ui_test::ChangeTab(panels.mainPanel, TAB_MAIN, PAGE_COMM), 0);
    ASSERT_EQ(ui_test::Commit(panels.commPage, COMM_TRY_TO_CONNECT), 0);
    ASSERT_FALSE(ui_test::Ctrl(panels.commPage, COMM_ACCEPT).dimmed);
    // The file's bytes before the edit, compared after the refused ACCEPT.
    const std::string before = ReadFileBytes(Path("PanelSettings.cfg"));

    ASSERT_EQ(ui_test::EnterText(panels.commPage, COMM_PORT_NUMBER, "4711"), 0);
    EXPECT_EQ(ui_test::Commit(panels.commPage, COMM_ACCEPT), UIE_REFUSED);
    EXPECT_EQ(ReadFileBytes(Path("PanelSettings.cfg")), before);
    EXPECT_TRUE(ui_test::Ctrl(panels.commPage, COMM_ACCEPT).dimmed);
    EXPECT_EQ(ui_test::Ctrl(panels.commPage, COMM_PORT_NUMBER).text, "4711");
    int page = -1;
    GetActiveTabPage(panels.mainPanel, TAB_MAIN, &page);
    EXPECT_EQ(page, PAGE_COMM);
}

// A port number or server edited back to the text in force is no change: ACCEPT runs,
// saves the settings and goes on to the first parameter page. Enter on that text is a
// commit all the same and dims ACCEPT, as a commit of those fields does.
TEST_F(ScopeTest, AcceptAfterAnEditBackToTheSettingRuns)
{
    StartSensor(Transport::Tcp);
    ASSERT_EQ(StartProgram(), 0);
    const std::string port = ui_test::Ctrl(panels.commPage, COMM_PORT_NUMBER).text;
    const std::string server = ui_test::Ctrl(panels.commPage, COMM_SERVER).text;
    for (int field : {COMM_PORT_NUMBER, COMM_SERVER}) {
        SCOPED_TRACE(field == COMM_PORT_NUMBER ? "port number" : "server");
        ASSERT_EQ(ui_test::ChangeTab(panels.mainPanel, TAB_MAIN, PAGE_COMM), 0);
        ASSERT_EQ(ui_test::Commit(panels.commPage, COMM_TRY_TO_CONNECT), 0);
        ASSERT_FALSE(ui_test::Ctrl(panels.commPage, COMM_ACCEPT).dimmed);
        // Removed so that the read below sees only what ACCEPT writes.
        std::remove(Path("PanelSettings.cfg").c_str());

        // Typing 1 and a backspace edits the field but leaves its text as it was, with no commit.
        ASSERT_EQ(ui_test::TypeKeys(panels.commPage, field, "1\b"), 0);
        EXPECT_EQ(ui_test::Commit(panels.commPage, COMM_ACCEPT), 0);
        int page = -1;
        GetActiveTabPage(panels.mainPanel, TAB_MAIN, &page);
        EXPECT_EQ(page, PAGE_PARA1);
        const std::string saved = ReadFileBytes(Path("PanelSettings.cfg"));
        // Both values must be the ones in force before the edit, whichever field was edited.
        EXPECT_NE(saved.find("PORT NUMBER = \"" + port + "\"\r\n"), std::string::npos) << saved;
        EXPECT_NE(saved.find("IP ADRESS = \"" + server + "\"\r\n"), std::string::npos) << saved;
    }
    ASSERT_EQ(ui_test::ChangeTab(panels.mainPanel, TAB_MAIN, PAGE_COMM), 0);
    ASSERT_EQ(ui_test::Commit(panels.commPage, COMM_TRY_TO_CONNECT), 0);
    ASSERT_FALSE(ui_test::Ctrl(panels.commPage, COMM_ACCEPT).dimmed);
    // The same edit ended by Enter commits the field; that dims ACCEPT, and committing ACCEPT is
    // then refused.
    ASSERT_EQ(ui_test::TypeKeys(panels.commPage, COMM_PORT_NUMBER, "1\b\n"), 0);
    EXPECT_TRUE(ui_test::Ctrl(panels.commPage, COMM_ACCEPT).dimmed);
    EXPECT_EQ(ui_test::Commit(panels.commPage, COMM_ACCEPT), UIE_REFUSED);
}

TEST_F(ScopeTest, MessageLogIsClearedByARightDoubleClick)
{
    // No sensor is started, so the log holds whatever the start wrote with COM1 mapped to a
    // missing port.
    ASSERT_EQ(StartProgram(), 0);
    EXPECT_NE(Log(), "");
    ui_test::ClearPopups();
    ASSERT_EQ(ui_test::RightClick(panels.commPage, COMM_MESSAGES), 0);
    // A single right click on the log brings up no help popup.
    EXPECT_TRUE(ui_test::Popups().empty());
    ASSERT_EQ(ui_test::RightDoubleClick(panels.commPage, COMM_MESSAGES), 0);
    EXPECT_EQ(Log(), "");
}

TEST_F(ScopeTest, RightClickShowsTheHelpText)
{
    StartSensor(Transport::Tcp);
    ASSERT_EQ(StartProgram(), 0);
    // Cleared so the check after the clicks shows they sent no request.
    sim_->ClearRequests();
    struct Row {
        int* page;
        int control;
        std::string text;
    };
    const std::vector<Row> rows = {
        {&panels.mainPanel, MAINP_GO, "Starts data transfer from sensor to PC. \n\nShortcut Key: F11."},
        {&panels.dataPanel, DATAP_TEMP, "Displays actual temperature in the sensor. \nNot in \u00b0C !"},
        {&panels.paraPage1, PARA1_POWER, "Select the intensity of the transmitter LED. \n0 = no intensity,  1000 = full intensity."},
        {&panels.commPage, COMM_PORT_NUMBER, "Select a port number."},
        {&panels.mainPanel, TAB_MAIN, "Select TAB-window."},
    };
    for (const Row& r : rows) {
        ui_test::ClearPopups();
        SCOPED_TRACE(r.text);
        // Each right click must bring up exactly one INFO! popup carrying that control's help
        // text.
        EXPECT_EQ(ui_test::RightClick(*r.page, r.control), 0);
        ASSERT_EQ(ui_test::Popups().size(), 1u);
        EXPECT_EQ(ui_test::Popups()[0].title, "INFO!");
        EXPECT_EQ(ui_test::Popups()[0].text, r.text);
    }
    // The help clicks sent no order and started no acquisition.
    EXPECT_EQ(sim_->RequestCount(), 0u);
    EXPECT_EQ(liveData.acquisitionRunning, 0);

    // Every control callback has its text but the four that do something else on a right click.
    const std::vector<std::string> without = {"CBF_DispStatus", "CBF_EditScopeComment", "CBF_DecoPara1",
                                              "CBF_StringEnterPW"};
    // For every control callback in the table, HelpText must be null exactly for the names in
    // without and non-null for all the others.
    for (const auto& [name, f] : ScopeCallbackTable().controls) {
        const bool none = std::find(without.begin(), without.end(), name) != without.end();
        EXPECT_EQ(HelpText(name.c_str()) == nullptr, none) << name;
    }
}
