// Start-up, identification and sensor type, the interface panel and the help texts,
// run in-process against the simulated sensor.
#include "tests/compensation_program/kelvar_fixture.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>

#include "compensation_program/help_texts.h"
#include "compensation_program/sensor_types.h"
#include "platform/tcp/tcp.h"
#include "sensor_link/link_state.h"
#include "tests/wait_step.h"

namespace comp_test {
namespace {

using ui_test::Ctrl;
using ui_test::PanelInfo;

// Adds nothing to KelvarTest; it only gathers the start-up, interface-panel, help-text, graph and
// shutdown tests under a suite name of their own.
class StartupTest : public KelvarTest {};

// One identification case: the text the simulated sensor returns to the version request, the value
// the main panel's sensor-type ring must then hold, and the channel count the sensor type
// configuration must report.
struct ModelCase {
    std::string identification;
    uint16_t type;
    uint16_t channels;
};

class IdentificationTest : public KelvarTest, public ::testing::WithParamInterface<ModelCase> {};

// The identification text must appear unchanged in three places: the main panel's sensor text, the
// interface panel's status, and the link state's firmware version. After a good identification
// ACCEPT stays operable and the interface panel is not shown, unlike the failed start below.
TEST_P(IdentificationTest, SelectsTheSensorType)
{
    const ModelCase& c = GetParam();
    StartSensor(c.identification);
    ASSERT_TRUE(Start());
    EXPECT_EQ(Text(Main(), MAINP_SENSOR_TEXT), c.identification);
    EXPECT_EQ(Text(Iface(), INTERFACEP_STATUS), c.identification);
    EXPECT_EQ(std::string(linkState.firmwareVersion), c.identification);
    EXPECT_EQ(Value(Main(), MAINP_SENSOR_TYPE), c.type);
    EXPECT_EQ(sensorTypeConfig.channelCount, c.channels);
    EXPECT_FALSE(Ctrl(Iface(), INTERFACEP_ACCEPT).dimmed);
    EXPECT_FALSE(PanelInfo(Iface()).displayed);
    EXPECT_EQ(PanelInfo(Main()).title, "KELVAR-Scope V5.4");
}

// A text matching no model still connects but gives SENSOR_TYPE_NONE and zero channels. The last
// case pads with 243 dots, so 243 + 12 characters of "LUMORA3 V1.3" make 255; the model is still
// found at the very end of the text.
INSTANTIATE_TEST_SUITE_P(
    ModelTexts, IdentificationTest,
    ::testing::Values(ModelCase{"LUMORA1 V2.0 SIM", SENSOR_TYPE_LUMORA1, 1},
                      ModelCase{"LUMORA3 V1.3", SENSOR_TYPE_LUMORA3, 3},
                      ModelCase{"LUMORA3 ANA V1.0", SENSOR_TYPE_LUMORA3_ANA, 3},
                      ModelCase{"LUMORA3 QRT ANA V2.1", SENSOR_TYPE_LUMORA3_QRT_ANA, 3},
                      ModelCase{"LUMORA3 VX V5.0", SENSOR_TYPE_LUMORA3_VX, 3},
                      ModelCase{"KELVAR TEST UNIT", SENSOR_TYPE_NONE, 0},
                      // All 255 characters are kept, the model text at their end.
                      ModelCase{std::string(243, '.') + "LUMORA3 V1.3", SENSOR_TYPE_LUMORA3, 3}));

// No sensor is started, so the identification gets no reply. Both status fields read "TIMEOUT",
// the interface panel opens for a new attempt with ACCEPT dimmed, no channels are configured, and
// no popup is raised.
TEST_F(StartupTest, WithoutSensorTimeoutShowsAndTheInterfacePanelComesUp)
{
    ASSERT_TRUE(Start());
    EXPECT_TRUE(PanelInfo(Main()).displayed);
    EXPECT_EQ(Text(Main(), MAINP_SENSOR_TEXT), "TIMEOUT");
    EXPECT_EQ(Text(Iface(), INTERFACEP_STATUS), "TIMEOUT");
    EXPECT_TRUE(PanelInfo(Iface()).displayed);
    EXPECT_TRUE(Ctrl(Iface(), INTERFACEP_ACCEPT).dimmed);
    EXPECT_EQ(sensorTypeConfig.channelCount, 0);
    EXPECT_TRUE(ui_test::Popups().empty());  // no message text
}

// The settings ask for baud index 9 on COM3. The simulator answers only at index 1, because
// checkBaud makes it ignore requests at any other speed. So the correct model text can only come
// back if the unknown index falls back to 19200.
TEST_F(StartupTest, OverRs232AnUnknownBaudIndexOpensAt19200)
{
    sensor_sim::SimOptions options;
    options.identification = "LUMORA3 QRT ANA V2.1";
    options.baudIndex = 1;      // 19200 baud
    options.checkBaud = true;   // requests at another speed are ignored
    sim = std::make_unique<sensor_sim::SimSensor>(options);
    const std::string link = dir.File("sensor-pty");
    // StartPty gives back the path of the pseudo-terminal; an empty result ends the test.
    // SerialPorts.ini then maps COM3 to that path.
    ASSERT_FALSE(sim->StartPty(link).empty());
    WriteFile(dir.File("SerialPorts.ini"), "[PORTS]\r\nCOM3 = \"" + link + "\"\r\n");
    // COMPROTOCOL 0 selects RS-232. That is why the main panel afterwards shows the COM-port ring
    // and hides the server field.
    WriteSettings("[GENERAL INFO]\r\nFILE TYPE = \"Panel Settings\"\r\n\r\n"
                  "[COMMUNICATION SETTINGS]\r\nCOMPROTOCOL = 0\r\nCOMPORT = 3\r\nBAUDRATE = 9\r\n\r\n");
    ASSERT_TRUE(Start());
    EXPECT_EQ(Text(Main(), MAINP_SENSOR_TEXT), "LUMORA3 QRT ANA V2.1");
    EXPECT_EQ(Value(Main(), MAINP_SENSOR_TYPE), SENSOR_TYPE_LUMORA3_QRT_ANA);
    EXPECT_TRUE(Ctrl(Main(), MAINP_COMPORT).visible);
    EXPECT_FALSE(Ctrl(Main(), MAINP_SERVER).visible);
    EXPECT_EQ(Value(Main(), MAINP_COMPORT), 3);
}

// The sensor answers the identification with an error reply. The expectations check the outcome:
// the interface panel shows, the sensor text is left empty, ACCEPT stays operable, and no sensor
// type is chosen.
TEST_F(StartupTest, AnErrorReplyToTheIdentificationIsReportedAndGivesNoType)
{
    StartSensor("LUMORA3 V1.3");
    sim->SetErrorReply(7, {ORDER_GET_VERSION, 1});
    ASSERT_TRUE(Start());
    // The error display ran, then the empty identification text replaced "TIMEOUT".
    EXPECT_TRUE(PanelInfo(Iface()).displayed);
    EXPECT_EQ(Text(Main(), MAINP_SENSOR_TEXT), "");
    EXPECT_FALSE(Ctrl(Iface(), INTERFACEP_ACCEPT).dimmed);
    EXPECT_EQ(Value(Main(), MAINP_SENSOR_TYPE), SENSOR_TYPE_NONE);
}

// The start fails with no sensor listening. The sensor is started only afterwards, on a port the
// program does not yet use, so the new port number must be typed in before TRY TO CONNECT can
// reach it.
TEST_F(StartupTest, TryToConnectAfterAFailedStartFindsTheSensor)
{
    ASSERT_TRUE(Start());
    StartSensor("LUMORA3 ANA V1.0");
    ASSERT_EQ(ui_test::SetValueAndCommit(Iface(), INTERFACEP_PORT_NUMBER,
                                         std::to_string(sim->Port()).c_str()),
              0);
    // Committing a new port number dims ACCEPT until a connection attempt has been made with it.
    EXPECT_TRUE(Ctrl(Iface(), INTERFACEP_ACCEPT).dimmed);
    ASSERT_EQ(ui_test::Commit(Iface(), INTERFACEP_TRY_TO_CONNECT), 0);
    EXPECT_EQ(Text(Iface(), INTERFACEP_STATUS), "LUMORA3 ANA V1.0");
    EXPECT_EQ(Value(Main(), MAINP_SENSOR_TYPE), SENSOR_TYPE_LUMORA3_ANA);
    EXPECT_FALSE(Ctrl(Iface(), INTERFACEP_TRY_TO_CONNECT).dimmed);
    EXPECT_FALSE(Ctrl(Main(), MAINP_SEND).dimmed);
    EXPECT_TRUE(Ctrl(Main(), MAINP_SERVER).visible);
    EXPECT_FALSE(Ctrl(Main(), MAINP_COMPORT).visible);
    // After a TCP connection the main panel mirrors the interface settings: the server field shows
    // the local address and the COM-port ring is hidden.
    EXPECT_EQ(Text(Main(), MAINP_SERVER), "127.0.0.1");

    // ACCEPT saves the controls as they stand and hides the panel.
    ASSERT_EQ(ui_test::Commit(Iface(), INTERFACEP_ACCEPT), 0);
    EXPECT_FALSE(PanelInfo(Iface()).displayed);
    EXPECT_NE(ReadFile(SettingsPath()).find("PORT NUMBER = \"" + std::to_string(sim->Port()) + "\""),
              std::string::npos);
}

// A port number typed after a good connection and never tried is not accepted: taken
// before ACCEPT runs, it dims ACCEPT, and ACCEPT then neither saves nor hides the panel.
TEST_F(StartupTest, AcceptAfterATypedUntriedPortSavesNothing)
{
    StartSensor("LUMORA3 V1.3");
    ASSERT_TRUE(Start());
    ASSERT_EQ(ui_test::Commit(Main(), MAINP_CONNECT), 0);
    ASSERT_EQ(ui_test::Commit(Iface(), INTERFACEP_TRY_TO_CONNECT), 0);
    ASSERT_FALSE(Ctrl(Iface(), INTERFACEP_ACCEPT).dimmed);
    // A snapshot of the settings file. The refused ACCEPT must leave it identical byte for byte.
    const std::string before = ReadFile(SettingsPath());

    // EnterText only types the text, leaving it uncommitted. ACCEPT's commit therefore comes
    // first, and the pending port change refuses it.
    ASSERT_EQ(ui_test::EnterText(Iface(), INTERFACEP_PORT_NUMBER, "4711"), 0);
    EXPECT_EQ(ui_test::Commit(Iface(), INTERFACEP_ACCEPT), UIE_REFUSED);
    EXPECT_EQ(ReadFile(SettingsPath()), before);
    EXPECT_TRUE(Ctrl(Iface(), INTERFACEP_ACCEPT).dimmed);
    EXPECT_TRUE(PanelInfo(Iface()).displayed);
    EXPECT_EQ(Text(Iface(), INTERFACEP_PORT_NUMBER), "4711");
}

// A port number edited back to the text in force is no change: ACCEPT saves and hides
// the panel. Enter on that text still dims ACCEPT.
TEST_F(StartupTest, AcceptAfterAPortEditedBackRuns)
{
    StartSensor("LUMORA3 V1.3");
    ASSERT_TRUE(Start());
    ASSERT_EQ(ui_test::Commit(Main(), MAINP_CONNECT), 0);
    ASSERT_EQ(ui_test::Commit(Iface(), INTERFACEP_TRY_TO_CONNECT), 0);
    ASSERT_FALSE(Ctrl(Iface(), INTERFACEP_ACCEPT).dimmed);
    const std::string port = Text(Iface(), INTERFACEP_PORT_NUMBER);
    // The settings file is deleted, so the search below can only succeed if this ACCEPT wrote the
    // file again.
    std::filesystem::remove(SettingsPath());

    // A digit followed by a backspace restores the exact text in force. Only the typing took
    // place; nothing about the value changed.
    ASSERT_EQ(ui_test::TypeKeys(Iface(), INTERFACEP_PORT_NUMBER, "1\b"), 0);
    EXPECT_EQ(ui_test::Commit(Iface(), INTERFACEP_ACCEPT), 0);
    EXPECT_FALSE(PanelInfo(Iface()).displayed);
    EXPECT_NE(ReadFile(SettingsPath()).find("PORT NUMBER = \"" + port + "\"\r\n"), std::string::npos)
        << ReadFile(SettingsPath());

    ASSERT_EQ(ui_test::Commit(Main(), MAINP_CONNECT), 0);
    ASSERT_EQ(ui_test::Commit(Iface(), INTERFACEP_TRY_TO_CONNECT), 0);
    ASSERT_FALSE(Ctrl(Iface(), INTERFACEP_ACCEPT).dimmed);
    // The same keystrokes ending with Enter commit the field. Even though the text is unchanged,
    // this dims ACCEPT.
    ASSERT_EQ(ui_test::TypeKeys(Iface(), INTERFACEP_PORT_NUMBER, "1\b\n"), 0);
    EXPECT_TRUE(Ctrl(Iface(), INTERFACEP_ACCEPT).dimmed);
}

TEST_F(StartupTest, SendAndTryToConnectAreHeldOffWhileTheStartUpAttemptWaits)
{
    StartSensor("LUMORA3 V1.3");
    // The simulator holds back the version reply for 300 ms. This keeps the start-up inside its
    // reply wait long enough for the check registered below to run.
    sim->SetLateReply(300, {ORDER_GET_VERSION, 1});
    // The flag is shared with the callback so the test can afterwards prove the callback ran.
    // Otherwise the two dim checks inside it could be skipped silently and the test would still
    // pass.
    auto sampled = std::make_shared<bool>(false);
    // The sensor holds its reply: once it has the request, the start-up waits for it.
    wait_step::When("identification request", [this] { return sim->RequestCount() > 0; }, [sampled] {
        *sampled = true;
        EXPECT_TRUE(Ctrl(panels.mainPanel, MAINP_SEND).dimmed);
        EXPECT_TRUE(Ctrl(panels.interfacePanel, INTERFACEP_TRY_TO_CONNECT).dimmed);
    });
    ASSERT_TRUE(Start());
    EXPECT_TRUE(*sampled);
    // Once the reply has arrived and the start-up has finished, SEND and TRY TO CONNECT are
    // operable again.
    EXPECT_FALSE(Ctrl(Main(), MAINP_SEND).dimmed);
    EXPECT_FALSE(Ctrl(Iface(), INTERFACEP_TRY_TO_CONNECT).dimmed);
}

// Each step first undims ACCEPT by hand. That way the dimming seen after the step comes from that
// step alone, not from an earlier one.
TEST_F(StartupTest, CommunicationControlsDimAcceptAndTheCloseBoxSavesNothing)
{
    StartSensor("LUMORA1 V2.0");
    ASSERT_TRUE(Start());
    const std::string before = ReadFile(SettingsPath());
    struct Step {
        const char* name;
        std::function<int()> act;
    };
    const int iface = Iface();
    // Protocol 0.0 selects RS-232, COM port 3.0 and baud index 1.0. These settings are then
    // checked for visibility, and the COM port value is checked again after the close.
    const std::vector<Step> steps = {
        {"CONNECT", [&] { return ui_test::Commit(Main(), MAINP_CONNECT); }},
        {"protocol", [&] { return ui_test::SetValueAndCommit(iface, INTERFACEP_PROTOCOL, 0.0); }},
        {"COM port", [&] { return ui_test::SetValueAndCommit(iface, INTERFACEP_COMPORT, 3.0); }},
        {"baud rate", [&] { return ui_test::SetValueAndCommit(iface, INTERFACEP_BAUDRATE, 1.0); }},
    };
    for (const Step& s : steps) {
        SetCtrlAttribute(iface, INTERFACEP_ACCEPT, ATTR_DIMMED, 0);
        ASSERT_EQ(s.act(), 0) << s.name;
        EXPECT_TRUE(Ctrl(iface, INTERFACEP_ACCEPT).dimmed) << s.name;
        EXPECT_TRUE(PanelInfo(iface).displayed) << s.name;
    }
    // RS-232 chosen: the COM port and baud-rate rings show, server and port number hide.
    EXPECT_TRUE(Ctrl(iface, INTERFACEP_COMPORT).visible);
    EXPECT_FALSE(Ctrl(iface, INTERFACEP_SERVER).visible);
    EXPECT_FALSE(Ctrl(iface, INTERFACEP_PORT_NUMBER).visible);

    // Closing the interface panel with its close box only hides it. The settings file must match
    // the snapshot from before the steps, while the COM port control keeps its unsaved value of 3.
    ASSERT_EQ(ui_test::ClosePanel(iface), 0);
    EXPECT_FALSE(PanelInfo(iface).displayed);
    EXPECT_EQ(ReadFile(SettingsPath()), before);
    EXPECT_EQ(Value(iface, INTERFACEP_COMPORT), 3.0);
}

// The server combo works like a most-recent-first history. Committing A, B, A yields A, B, since
// the repeated A moves to the front instead of being added again. Ten further hosts push out A and
// B, leaving host9 through host0.
TEST_F(StartupTest, ServerHistoryKeepsTenEntriesWithoutDuplicates)
{
    ASSERT_TRUE(Start());
    const int iface = Iface();
    auto commit = [&](const std::string& s) {
        ASSERT_EQ(ui_test::SetValueAndCommit(iface, INTERFACEP_SERVER, s.c_str()), 0);
    };
    auto entries = [&] {
        std::vector<std::string> list;
        int count = 0;
        Combo_GetComboAttribute(iface, INTERFACEP_SERVER, ATTR_COMBO_ITEM_COUNT, &count);
        for (int i = 0; i < count; ++i) {
            // Each history entry is read into a 256-byte buffer, with its size passed so the combo
            // cannot write past it.
            char buffer[256];
            Combo_GetValueFromIndex(iface, INTERFACEP_SERVER, i, buffer, sizeof buffer);
            list.emplace_back(buffer);
        }
        return list;
    };
    commit("A");
    commit("B");
    commit("A");
    EXPECT_EQ(entries(), (std::vector<std::string>{"A", "B"}));
    // The most recently committed server also becomes the address in the link settings.
    EXPECT_STREQ(linkState.settings.ipAdress, "A");
    for (int i = 0; i < 10; ++i)
        commit("host" + std::to_string(i));
    std::vector<std::string> list = entries();
    ASSERT_EQ(list.size(), 10u);
    EXPECT_EQ(list.front(), "host9");
    EXPECT_EQ(list.back(), "host0");
    // Committing host4 again moves it to the front. The list stays at ten entries with a single
    // host4 and no duplicate.
    commit("host4");
    list = entries();
    EXPECT_EQ(list.size(), 10u);
    EXPECT_EQ(list.front(), "host4");
    EXPECT_EQ(std::count(list.begin(), list.end(), "host4"), 1);
}

TEST_F(StartupTest, RightClicksShowTheHelpTextsOfTheRingAndTheInterfaceControls)
{
    StartSensor("LUMORA3 V1.3");  // a good identification makes ACCEPT operable
    ASSERT_TRUE(Start());
    struct Case {
        int panel;
        int control;
        const char* text;  // nullptr: no help
    };
    const int m = Main(), i = Iface();
    // After a good identification the interface panel is hidden, so it is displayed here before
    // its controls are right-clicked.
    DisplayPanel(i);
    // Each case begins with an empty popup list. A control with help must raise exactly one
    // "INFO!" popup carrying the exact text, including its leading and trailing spaces; a control
    // without help must raise none.
    auto check = [](const Case& c) {
        ui_test::ClearPopups();
        ASSERT_EQ(ui_test::RightClick(c.panel, c.control), 0) << c.control;
        if (!c.text) {
            EXPECT_TRUE(ui_test::Popups().empty()) << c.control;
            return;
        }
        ASSERT_EQ(ui_test::Popups().size(), 1u) << c.control;
        EXPECT_EQ(ui_test::Popups()[0].title, "INFO!");
        EXPECT_EQ(ui_test::Popups()[0].text, c.text);
    };
    // TCP/IP is chosen: the server and port-number fields show.
    const Case tcpCases[] = {
        {m, MAINP_SENSOR_TYPE, "Select the sensor for temperature compensation."},
        {m, MAINP_CONNECT, " Open a panel to select an interface protocol."},
        {i, INTERFACEP_TRY_TO_CONNECT, " Try to connect sensor."},
        {i, INTERFACEP_ACCEPT, " Accept settings and return to main panel."},
        {i, INTERFACEP_PROTOCOL, " Select RS232 or TCP/IP Interface. "},
        {i, INTERFACEP_SERVER, " Select a Server by name or IP address."},
        {i, INTERFACEP_PORT_NUMBER, " Select a port number."},
        {i, INTERFACEP_STATUS, nullptr},
        {m, MAINP_SEND, nullptr},
        {m, MAINP_LOAD_DATA, nullptr},
        {m, MAINP_GET_EQUATION, nullptr},
        {m, MAINP_CALC_CURVES, nullptr},
        {m, MAINP_REF_TEMPERATURE, nullptr},
        {m, MAINP_STATUS, nullptr},
        {panels.dataPages[0], PAGE_POTENCY, nullptr},
    };
    for (const Case& c : tcpCases)
        check(c);
    // Switching the protocol to RS-232 reveals the COM-port and baud-rate rings, whose help texts
    // are checked next.
    ASSERT_EQ(ui_test::SetValueAndCommit(i, INTERFACEP_PROTOCOL, 0.0), 0);
    const Case serialCases[] = {
        {i, INTERFACEP_COMPORT, " Select a serial COM-PORT."},
        {i, INTERFACEP_BAUDRATE,
         "Select the Baudrate for data transfer. \n\nAttention! Sensor and user surface \n"
         "must work with the same Baudrate. "},
    };
    for (const Case& c : serialCases)
        check(c);
    // The help lookup returns null for this name, so a caller receives no text to show.
    EXPECT_EQ(HelpText("CBF_ButtonSendCF"), nullptr);
}

TEST_F(StartupTest, AClickOnOneGraphRescalesItsWholeGroup)
{
    ASSERT_TRUE(Start());
    // The lambda collects the graph state of all PAGES_PER_SET pages in one tab group. This lets
    // each click be checked against every graph in that group.
    auto group = [](const int pages[PAGES_PER_SET]) {
        std::vector<ui_test::GraphState> g;
        for (int i = 0; i < PAGES_PER_SET; ++i)
            g.push_back(ui_test::Graph(pages[i], PAGE_GRAPH));
        return g;
    };
    // A right click on the fourth data graph: every data graph Y 0..4100, X 0..100.
    SetActiveTabPage(Main(), TAB_DATA_CURVES, PAGE_DATA_FIRST + 3);
    ASSERT_EQ(ui_test::RightClick(panels.dataPages[3], PAGE_GRAPH), 0);
    for (const ui_test::GraphState& g : group(panels.dataPages)) {
        EXPECT_TRUE(g.yManual);
        EXPECT_EQ(g.yMin, 0.0);
        EXPECT_EQ(g.yMax, 4100.0);
        EXPECT_TRUE(g.xManual);
        EXPECT_EQ(g.xMax, 100.0);
    }
    // The right click on a data graph must leave the curve graphs untouched, since they form a
    // separate group.
    EXPECT_FALSE(ui_test::Graph(panels.curvePages[0], PAGE_GRAPH).yManual);  // another group
    ASSERT_EQ(ui_test::LeftClick(panels.dataPages[3], PAGE_GRAPH), 0);
    for (const ui_test::GraphState& g : group(panels.dataPages))
        EXPECT_FALSE(g.yManual);

    // The curve graphs behave alike; the correction graphs autoscale Y on a right click
    // and ignore a left click.
    SetActiveTabPage(Main(), TAB_DATA_CURVES, PAGE_CURVE_ALL);
    ASSERT_EQ(ui_test::RightClick(panels.curvePages[PAGE_SET_ALL], PAGE_GRAPH), 0);
    for (const ui_test::GraphState& g : group(panels.curvePages))
        EXPECT_EQ(g.yMax, 4100.0);
    SetActiveTabPage(Main(), TAB_CORRECTION, 2);
    // Correction page 5 is set to a manual Y range of 0 to 10 beforehand. The left click on page 2
    // must not reset it, while the right click that follows turns Y back to autoscale across all
    // correction pages.
    SetAxisScalingMode(panels.correctionPages[5], PAGE_GRAPH, VAL_LEFT_YAXIS, VAL_MANUAL, 0, 10);
    ASSERT_EQ(ui_test::LeftClick(panels.correctionPages[2], PAGE_GRAPH), 0);
    EXPECT_TRUE(ui_test::Graph(panels.correctionPages[5], PAGE_GRAPH).yManual);
    ASSERT_EQ(ui_test::RightClick(panels.correctionPages[2], PAGE_GRAPH), 0);
    for (const ui_test::GraphState& g : group(panels.correctionPages)) {
        EXPECT_FALSE(g.yManual);
        EXPECT_TRUE(g.xManual);
        EXPECT_EQ(g.xMax, 100.0);
    }
}

TEST_F(StartupTest, RightDoubleClickRestoresTheDefaultSizeAndCloseSaves)
{
    ASSERT_TRUE(Start());
    // A requested size of 300 by 400 is raised to the 711 by 493 minimum. The right double-click
    // on the panel then restores the default of 790 by 548.
    SetPanelSize(Main(), 300, 400);
    // Not below the resource's minimum, where labels and values would overlap or cut.
    EXPECT_EQ(PanelInfo(Main()).width, 711);
    EXPECT_EQ(PanelInfo(Main()).height, 493);
    ASSERT_EQ(ui_test::RightDoubleClick(Main(), 0), 0);
    EXPECT_EQ(PanelInfo(Main()).width, 790);
    EXPECT_EQ(PanelInfo(Main()).height, 548);

    // The settings file is removed first, so its reappearance proves that closing the main panel
    // saved the settings.
    std::filesystem::remove(SettingsPath());
    ASSERT_EQ(ui_test::ClosePanel(Main()), 0);
    EXPECT_TRUE(std::filesystem::exists(SettingsPath()));
}

TEST_F(StartupTest, EndingTheProgramDisconnectsTheSensor)
{
    StartSensor("LUMORA3 V1.3");
    ASSERT_TRUE(Start());
    ASSERT_EQ(linkState.tcpConnected, 1);
    // The handle is copied before the program ends. Writing to it afterwards must fail with an
    // invalid-parameter error, which shows that ending the program closed the TCP connection.
    const unsigned handle = linkState.tcpHandle;
    EndProgram();
    // The fixture's started flag is cleared, because EndProgram has already ended the program.
    started = false;
    const char byte = 0;
    EXPECT_EQ(ClientTCPWrite(handle, &byte, 1, 100), kTCP_InvalidParameter);
}

} // namespace
} // namespace comp_test
