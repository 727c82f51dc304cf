// The help texts: a right click on any control of the resource file shows its
// callback's text titled "INFO!" and changes nothing; the controls without a text
// show nothing; the right double-clicks of the two text boxes clear them.
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/ui/ui.h"
#include "scope_program/comm_page.h"
#include "scope_program/help.h"
#include "scope_program/live_data.h"
#include "scope_program/offset.h"
#include "scope_program/parameters.h"
#include "scope_program/scan.h"
#include "scope_program/startup.h"
#include "scope_program/transfer.h"
#include "tests/resource_walk.h"
#include "tests/scope_program/scope_fixture.h"
#include "tests/wait_step.h"

namespace {

using nlohmann::json;

// Pairs a callback name with the exact text its right click must show.
struct HelpEntry {
    const char* callback;
    const char* text;
};

// The texts as the user reads them, written out once more here so that a slip in the
// program's table shows up. THRESHOLD TRACING is checked apart (its text names the
// ring's labels).
const HelpEntry kHelp[] = {
    {"CBF_TabMain1", "Select TAB-window."},
    {"CBF_ButtonSend",
     "All the parameters of the PC-User-Interface are transferred to the sensor or to a selectable file. \n"
     "The target of the parameter transfer is determined by the select button (RAM, EEPROM, FILE). \n"
     "\n"
     "Shortcut Key: F9."},
    {"CBF_ButtonGet",
     "Sensor or file parameters are transferred to the PC-User-Interface. \n"
     "The source of the parameter transfer is determined by the select button (RAM, EEPROM, FILE). \n"
     "\n"
     "Shortcut Key: F10."},
    {"CBF_SelectRAM", "Select source respectively the \ntarget for the parameter transfer."},
    {"CBF_SelectEEPROM", "Select source respectively the \ntarget for the parameter transfer."},
    {"CBF_SelectFILE", "Select source respectively the \ntarget for the parameter transfer."},
    {"CBF_ButtonGo", "Starts data transfer from sensor to PC. \n\nShortcut Key: F11."},
    {"CBF_ButtonStop", "Stops data transfer from sensor to PC. \n\nShortcut Key: F12."},
    {"CBF_DispRaw",
     "Displays the intensity of the raw signal \n"
     "currently arriving at the receiver (green line)."},
    {"CBF_DispRef",
     "Displays the reference value for \n"
     "switching threshold calculation (blue line)."},
    {"CBF_DispTemp", "Displays actual temperature in the sensor. \nNot in °C !"},
    {"CBF_DispMaxMin", "Displays the maximum and minimum \ndetected value while IN0."},
    {"CBF_LedOut",
     "Displays the status of the output. \n"
     "Led OFF (black): Output is 0V. \n"
     "Led ON (orange): Output is +24V."},
    {"CBF_LedIn",
     "Displays the status of the input. \n"
     "Led OFF (black): Input is 0V. \n"
     "Led ON (orange): Input is +24V."},
    {"CBF_GraphANA0",
     "Displays the intensity of the raw signal currently arriving at the receiver (green line). \n"
     "\n"
     "Displays also the reference value for switching threshold calculation (blue dashed line), \n"
     "the switching threshold (red line) and the switching hysteresis (black dashed line) if\n"
     "DIGITAL OUTMOE is enable. \n"
     "\n"
     "Left mouse double click on the Y-AXIS starts an auto zoom. \n"
     "Left mouse click scales the Y-AXIS fix."},
    {"CBF_SlidePower",
     "Select the intensity of the transmitter LED. \n"
     "0 = no intensity,  1000 = full intensity."},
    {"CBF_EditPmode",
     "Select the operating mode of the transmitter unit. \n"
     "\n"
     "STAT: \n"
     "Transmitter power is constantly kept at the POWER-SLIDER value. \n"
     "\n"
     "DYN : \n"
     "Transmitter power is dynamically tuned in accordance with the amount of radiation  \n"
     "which is is detected at the receiver. Sensor should not exceed the dynamic range. \n"
     "The dynamic range can be selected with DYN WIN LO and DYN WIN HI."},
    {"CBF_EditLedMode",
     "Select the LED operation mode. \n"
     "DC: Light source is permanant on. \n"
     "AC: Light source is modulated. \n"
     "OFF: Light source is off."},
    {"CBF_EditGain",
     "Select amplification stage of receicer. \n"
     "AMP1 is the lowest amplification. \n"
     "AMP8 is the highest amplification."},
    {"CBF_EditDynWinLoHi", "Select a window for dynamic regaluation \nif POWER MODE = DYNAMIC."},
    {"CBF_EditAverage",
     "Select the number of scanning values (measured values) \n"
     "over which the raw signal is averaged (meanvalue!)."},
    {"CBF_EditIntegral",
     "Select the number (0...250) of values \n"
     "over which the raw signal is integrated."},
    {"CBF_EditAnaOutmode", "Select the analog output signals."},
    {"CBF_EditAnaRange",
     "FULL: \n"
     "The full analog voltage or current output range lies within RAW = 0 and 4095. \n"
     "\n"
     "MIN-MAX when IN0: \n"
     "A minimum and a maximum RAW value is detected while IN0 is high. \n"
     "The full analog voltage or current output range lies within RAW = MIN and MAX."},
    {"CBF_EditAnaOut",
     "CONT:  \n"
     "Continuous analog output of RAW value.  \n"
     "\n"
     "RISING EDGE of IN1: \n"
     "The RAW value is output analog at a rising edge of IN1. \n"
     "The signal is frozen until the next rising edge of IN1."},
    {"CBF_EditDigOutmode",
     "Select how to set the digital output. \n"
     "DIRECT  : Output is HIGH (+24V), if the signal is within the tolerance. \n"
     "INVERSE : Output is LOW  (0V),   if the signal is within the tolerance."},
    {"CBF_EditHold",
     "Select the minimum pulse length \n"
     "when a digital output changes.\n"
     "Resolution is 0,1ms."},
    {"CBF_EditDeadTime",
     "During DEAD TIME the sensor doesn't update the outputs. \n"
     "The time between two switching events is valuated as 100%. \n"
     "The duration of the dead time is determined in percent between two switching events. \n"
     "Disable dead time mode with DEAD TIME = 0"},
    {"CBF_ButtonTeach",
     "Assign current RAW signal to TEACH VALUE. \n"
     "Push SEND to update sensor."},
    {"CBF_EditThresholdMode",
     "Select a treshold mode. \n"
     "\n"
     "LOW: Output changes when RAW signal (green line) goes lower than switching threshold (red Line) \n"
     "or higher than switching hysteresis (black dashed line). \n"
     "\n"
     "HI: Output changes when RAW signal (green line) goes higher than switching threshold (red Line) \n"
     "or lower than switching hysteresis (black dashed line). \n"
     "\n"
     "WIN: Output changes when RAW signal (green line) leaves switching threshold window (red Line) \n"
     "or returns into switching hysteresis window (black dashed line)."},
    {"CBF_EditThresholdTracingUP",
     "Select a time delay for \n"
     "threshold tracing Up. \n"
     "Range goes from 0 to 60000. \n"
     "Resolution is 100 Microseconds per step."},
    {"CBF_EditThresholdTracingDown",
     "Select a time delay for \n"
     "threshold tracing Down. \n"
     "Range goes from 0 to 60000. \n"
     "Resolution is 100 Microseconds per step."},
    {"CBF_EditTeachValue",
     "Teach value is reference value REF (blue dashed line) for \n"
     "switching threshold calculation when THRESHOLD TRACING = OFF. \n"
     "When THRESHOLD TRACING = ON. Reference REF (blue dashed line) is calculated automatically. \n"
     "\n"
     "If THRESHOLD MODE = LOW: \n"
     "Switching threshold = REF-TOLERANCE (red Line) \n"
     "Switching hysteresis = REF-TOLERANCE+HYSTERESIS (black dashed line) \n"
     "\n"
     "If THRESHOLD MODE = HI:  \n"
     "Switching threshold = REF+TOLERANCE (red Line) \n"
     "Switching hysteresis = REF+TOLERANCE-HYSTERESIS (black dashed line) \n"
     "\n"
     "If THRESHOLD MODE = WIN: \n"
     "Lower switching threshold = REF-TOLERANCE (red Line) \n"
     "Lower switching hysteresis = REF-TOLERANCE+HYSTERESIS (black dashed line) \n"
     "Upper switching threshold = REF+TOLERANCE (red Line) \n"
     "Upper switching hysteresis = REF+TOLERANCE-HYSTERESIS (black dashed line)"},
    {"CBF_EditTrshCalc",
     "Select threshold calculation. \n"
     "\n"
     "ABSOLUTE: Tolerance and Hysteresis \n"
     "are calculated absolute in digits. \n"
     "\n"
     "RELATIVE: Tolerance and Hysteresis \n"
     "are calculated relative (%) to REF."},
    {"CBF_EditTolerance", "Select a TOLERANCE for switching \nthreshold calculation (red line)."},
    {"CBF_EditHysteresis",
     "Select a HYSTERESIS for switching \n"
     "hysteresis calculation (black dashed line)."},
    {"CBF_EditExtTeach",
     "Select external teach mode.\n"
     "\n"
     "OFF: No external teach. \n"
     "\n"
     "DIRECT: REF is set to the current RAW signal when IN0 goes high.\n"
     "\n"
     "DYN1: The transmitter power is adjusted dynamically, when IN0 goes high. \n"
     "After the power is adjusted, the sensor works on static with this detected power value. \n"
     "REF ist set to the current RAW signal and is stored into the RAM of the sensor. \n"
     "NOTE! DYN is not available in combination with LED MODE=OFF. \n"
     "\n"
     "MAX: REF is set to the maximum detected RAW value while INO is high. \n"
     "\n"
     "MIN: REF is set to the minimum detected RAW value while INO is high. \n"
     "\n"
     "(MAX+MIN)/2: REF is set to the mean value of MAX and MIN when IN0 goes low. \n"
     "MAX and MIN values are detected while INO is high."},
    {"CBF_ButtonCloseSP", "Close PANEL and return to MAIN PANEL."},
    {"CBF_ButtonZoom11",
     "Zoom in: <Ctrl>+Left Mouse Button (drag to select).\n"
     "Zoom out: Press ZOOM 1:1."},
    {"CBF_GraphScope",
     "Displays record results. \n"
     "Update display deltaX and deltaY by moving the cursors. \n"
     "Zoom in: <Ctrl>+Left Mouse Button (drag to select).\n"
     "Zoom out: Press ZOOM 1:1."},
    {"CBF_DispDeltaX",
     "Show delta X in [ms]. \n"
     "The calculation is based on the cycle time shown\n"
     "in the display [ms] and the value of ScanRate."},
    {"CBF_DispDeltaY", "Show delta Y in [digit] and [V]."},
    {"CBF_ButtonGetCycleTime",
     "Get cycle time from sensor. \n"
     "Don't interrupt the sensor for 8 seconds \n"
     "then press the button."},
    {"CBF_ButtonScan", "Start data recording and display the result in the graph."},
    {"CBF_ButtonBreakScan", "Break data recording."},
    {"CBF_ButtonPrintScopeGraph", "Print settings,scope graph and comment."},
    {"CBF_EditTriggerMode",
     "Select trigger mode! \n"
     "SINGLE SHOT: Data recording starts after pushing SCAN. \n"
     "RISING EDGE: Data recording starts when RAW goes higher than TRIGGER LEVEL. \n"
     "FALLING EDGE: Data recording starts when RAW goes lower than TRIGGER LEVEL."},
    {"CBF_EditPreTrigVal", "Number of recorded values \nwhich are stored before trigger occured."},
    {"CBF_EditTriggerLevel", "Record starts when RAW passes TRIGGER LEVEL."},
    {"CBF_EditScanRate", "Record a value every SCAN RATE scan."},
    {"CBF_DispScanFreq",
     "Sensor scanfrequency. \n"
     "Don't interrupt the sensor for 8 seconds \n"
     "then press the button."},
    {"CBF_ButtonSelRecFile", "Select a record file for data save."},
    {"CBF_DispRecFile", "Shows the path of the record file."},
    {"CBF_ButtonStartRecord", "Start data record."},
    {"CBF_ButtonStartTrigRec", "Start data record."},
    {"CBF_ButtonStopRecord", "Stop data record."},
    {"CBF_ButtonManualRecord", "Record one frame manually \nand append to existing file."},
    {"CBF_EditSelectDataRec", "Select how to record data frame."},
    {"CBF_EditInterval",
     "Choose a interval in secondes for recording. \n"
     "Minimum interval is 0,25 second."},
    {"CBF_EditRecVal", "Choose how many data frames should be recorded."},
    {"CBF_DispRecordTime", "Displays the time for recording \nwhen all VALUES will be recorded."},
    {"CBF_DispRecordedValues", "Displays how many values are already recorded."},
    {"CBF_DispRemaining", "Displays how many values remain to be recorded."},
    {"CBF_ButtonShowGraph", "Switch to a graphical display for each signal."},
    {"CBF_ButtonCloseGP", "Close PANEL and return to MAIN PANEL."},
    {"CBF_EditSignal", "Select Signal to be displayed in the graph."},
    {"CBF_PanelGraphGraph", "Displays the signals selected with SIGNAL."},
    {"CBF_ButtonCloseOffsetCompensation", "Close PANEL and return to MAIN PANEL."},
    {"CBF_ButtonSendOffset", "Send offset value to the EEPROM of the sensor."},
    {"CBF_ButtonGetOffset", "Read offset value and setting time factor from sensor."},
    {"CBF_ButtonCalcOffset", "Start offset calculation."},
    {"CBF_EditRawOffset", "Edit box for the offset value."},
    {"CBF_DispRawOffset", "Displays the calculated offset values."},
    {"CBF_EditSettingTimeFactor",
     "Edit box for a setting time factor in AC MODE. \n"
     "Default value is 1,0.\n"
     "Select 2,5 for IR sensors."},
    {"CBF_ButtonSendSettingTimeFactor", "Send setting time factor to the EEPROM of the sensor."},
    {"CBF_ButtonTryToConnect", "Try to connect sensor."},
    {"CBF_ButtonAccept", "Accept settings for communication \nand switch to parapanel."},
    {"CBF_ButtonChangeBaudrate",
     "Save selected Baudrate to sensor. \n"
     "\n"
     "Confirm new baudrate with EEPROM and SEND."},
    {"CBF_ButtonGenHwInfoFile",
     "Save Hardware Initial File to disk. \n"
     "Send this file to your supplier for assistance."},
    {"CBF_EditCommunicationProtocol", "Select RS232 or TCP/IP Interface."},
    {"CBF_EditSelectComPort", "Select a serial COM-PORT."},
    {"CBF_EditSelectBaudrate",
     "Select the Baudrate for data transfer. \n"
     "\n"
     "Attention! Sensor and user surface \n"
     "must work with the same Baudrate."},
    {"CBF_StringIpAdress", "Select a Server by name or IP address."},
    {"CBF_StringPortNumber", "Select a port number."},
    {"CBF_EditID",
     "Insert sensor identification. \n"
     "This ID will be displayed in some panels of the software."},
};

// The threshold-tracing callback is kept out of kHelp; its text is checked by the ring labels in a
// test of its own.
constexpr const char* kTracing = "CBF_EditThresholdTracing";

// Callbacks that show no help text.
const std::set<std::string> kNoHelp = {"CBF_MAINP",      "CBF_DATAP",          "CBF_GRAPHP",
                                       "CBF_SCOPEP",     "CBF_PASSWORDP",      "CBF_DispStatus",
                                       "CBF_EditScopeComment", "CBF_DecoPara1", "CBF_StringEnterPW"};

// A linear search of kHelp that returns nullptr for an unknown callback, so the result also serves
// as a test of whether a text exists.
const char* Expected(const std::string& callback)
{
    for (const HelpEntry& e : kHelp)
        if (callback == e.callback)
            return e.text;
    return nullptr;
}

std::string ResourcePath()
{
    // The panels directory comes from a build-time macro, and the file name from RESOURCE_FILE.
    return std::string(LUMORA_PANELS_DIR) + "/" + RESOURCE_FILE;
}

using resource_walk::Item;
using resource_walk::Snapshot;
using resource_walk::Changes;

// Every panel, page and control of the resource file.
std::vector<Item> ResourceItems()
{
    // Maps each panel name in the resource file to the handle the running program loaded it under,
    // so every item can be clicked by handle.
    return resource_walk::Items(ResourcePath(), {{"MAINP", panels.mainPanel},
                                                 {"DATAP", panels.dataPanel},
                                                 {"GRAPHP", panels.graphPanel},
                                                 {"SCOPEP", panels.scopePanel},
                                                 {"PASSWORDP", panels.passwordPanel}});
}

class ScopeHelpTest : public ScopeTest {
protected:
    void SetUp() override
    {
        // The program is started against a TCP sensor in every test here, so help clicks happen
        // with a live link and the request count can be watched.
        ScopeTest::SetUp();
        StartSensor(Transport::Tcp);
        ASSERT_EQ(StartProgram(), 0);
    }

    // Everything shown, enabled and reachable, as at some moment of a run, so that the
    // clicks reach every control.
    void MakeAllReachable(const std::vector<Item>& items)
    {
        // The main and data panels are not opened here; only the three other panels are displayed.
        for (int p : {panels.graphPanel, panels.scopePanel, panels.passwordPanel})
            DisplayPanel(p);
        for (int page = 0; page < PAGE_COUNT; ++page)
            SetTabPageAttribute(panels.mainPanel, TAB_MAIN, page, ATTR_VISIBLE, 1);
        // A control value of 0 stands for the panel itself, which has no visible or dimmed
        // attribute to set.
        for (const Item& i : items)
            if (i.control != 0) {
                SetCtrlAttribute(i.panel, i.control, ATTR_VISIBLE, 1);
                SetCtrlAttribute(i.panel, i.control, ATTR_DIMMED, 0);
            }
        // Showing panels or changing attributes may raise popups; clearing them keeps the later
        // popup counts limited to the clicks.
        ui_test::ClearPopups();
    }

    // What a user sees, the active page and the sensor's request count.
    Snapshot Now(const std::vector<Item>& items) const
    {
        // Adds the active tab page and the sensor request count to the control snapshot, so a page
        // switch or any sensor exchange caused by a click counts as a change.
        Snapshot s = resource_walk::Take(items);
        int page = -1;
        GetActiveTabPage(panels.mainPanel, TAB_MAIN, &page);
        s["active page"] = std::to_string(page);
        s["sensor requests"] = std::to_string(sim_->RequestCount());
        return s;
    }
};

TEST_F(ScopeHelpTest, RightClickOnEveryControlShowsItsTextAndChangesNothing)
{
    // The items are fetched once and reused, so every snapshot lists the same keys.
    const std::vector<Item> items = ResourceItems();
    MakeAllReachable(items);
    std::set<std::string> shown;
    for (const Item& i : items) {
        SCOPED_TRACE(i.name + " " + i.callback);
        const Snapshot before = Now(items);
        // Popups are cleared after the snapshot, so only this item's click is counted.
        ui_test::ClearPopups();
        ASSERT_EQ(ui_test::RightClick(i.panel, i.control), 0);
        const auto popups = ui_test::Popups();
        // The tracing callback is not in kHelp, so for it only the popup's presence and title are
        // checked here.
        if (i.callback == kTracing || Expected(i.callback)) {
            ASSERT_EQ(popups.size(), 1u);
            EXPECT_EQ(popups[0].kind, ui_test::PopupKind::Message);
            EXPECT_EQ(popups[0].title, "INFO!");
            if (i.callback != kTracing) {
                EXPECT_EQ(popups[0].text, Expected(i.callback));
            }
            shown.insert(i.callback);
        } else {
            // The streamed text is evaluated only when the expectation fails, that is, when the
            // vector is non-empty, so front() is valid there.
            EXPECT_TRUE(popups.empty()) << popups.front().text;
        }
        // An empty difference means no control value, attribute, active page or sensor request
        // changed because of the help click.
        EXPECT_EQ(Changes(before, Now(items)), "");
    }
    // Every text of the table belongs to a control of the resource.
    for (const HelpEntry& e : kHelp)
        EXPECT_EQ(shown.count(e.callback), 1u) << e.callback;
    EXPECT_EQ(shown.count(kTracing), 1u);
}

// Each callback the resource binds either has its text or is one of those without.
TEST_F(ScopeHelpTest, EveryBoundCallbackIsAccountedFor)
{
    // The test walks the resource file, not kHelp, so a control added to the resource without a
    // text, or left out of kNoHelp, fails here.
    for (const Item& i : ResourceItems()) {
        if (i.callback.empty())
            continue;
        const bool help = i.callback == kTracing || Expected(i.callback);
        // Exactly one of the two must hold: a callback that has a text and is also in kNoHelp
        // fails, and so does one that is in neither.
        EXPECT_NE(help, kNoHelp.count(i.callback) == 1) << i.name << " " << i.callback;
        // Checks the program's own HelpText lookup against the same decision, so the program and
        // this table must agree on which callbacks have a text.
        EXPECT_EQ(HelpText(i.callback.c_str()) != nullptr, help) << i.callback;
    }
}

// The tracing text explains the ring's three settings by the labels the ring shows.
TEST_F(ScopeHelpTest, ThresholdTracingTextNamesTheRingsSettings)
{
    std::vector<std::string> labels;
    const json resource = resource_walk::Load(ResourcePath());
    // Walks panels, then their tab controls, then each tab page's controls, and collects the item
    // labels of the control bound to the tracing callback.
    for (const json& p : resource["panels"])
        for (const json& c : p["controls"])
            if (c["kind"] == "tab")
                for (const json& page : c["pages"])
                    for (const json& pc : page["controls"])
                        if (pc.value("callback", "") == kTracing)
                            for (const json& item : pc["items"])
                                labels.push_back(item["label"].get<std::string>());
    // Only the first two labels are fixed by name; the third is checked just by appearing in the
    // text below.
    ASSERT_EQ(labels.size(), 3u);
    EXPECT_EQ(labels[0], "OFF");
    EXPECT_EQ(labels[1], "ON TOL");
    ASSERT_EQ(ui_test::RightClick(panels.paraPage2, PARA2_THRESHOLD_TRACING), 0);
    ASSERT_EQ(ui_test::Popups().size(), 1u);
    const std::string text = ui_test::Popups()[0].text;
    for (const std::string& label : labels)
        EXPECT_NE(text.find("\n" + label + ": "), std::string::npos) << label << " in\n" << text;
    EXPECT_NE(text.find("TT UP"), std::string::npos);
    EXPECT_NE(text.find("TT DOWN"), std::string::npos);
    EXPECT_NE(text.find("continuously"), std::string::npos);
    EXPECT_NE(text.find("within the tolerance"), std::string::npos);
}

TEST_F(ScopeHelpTest, RightDoubleClickClearsTheMessageBoxAndTheComment)
{
    // The startup has already written messages, so clearing the box is observable.
    ASSERT_NE(Log(), "");
    const std::vector<Item> items = ResourceItems();
    const Snapshot before = Now(items);
    ASSERT_EQ(ui_test::RightDoubleClick(panels.commPage, COMM_MESSAGES), 0);
    EXPECT_EQ(Log(), "");
    // Nothing but the message box changed.
    Snapshot after = Now(items);
    // The message box entry is copied over from the snapshot taken before, so the comparison
    // covers every other control.
    after["MAINP/TAB_MAIN/PAGE_COMM/MESSAGES"] = before.at("MAINP/TAB_MAIN/PAGE_COMM/MESSAGES");
    EXPECT_EQ(Changes(before, after), "");

    // The comment is committed as a user would enter it, so the double-click below has something
    // to clear.
    ASSERT_EQ(ui_test::SetValueAndCommit(panels.scopePage, SCOPE_COMMENT, "first line\nsecond line"), 0);
    ASSERT_EQ(ui_test::Ctrl(panels.scopePage, SCOPE_COMMENT).text, "first line\nsecond line");
    ASSERT_EQ(ui_test::RightDoubleClick(panels.scopePage, SCOPE_COMMENT), 0);
    EXPECT_EQ(ui_test::Ctrl(panels.scopePage, SCOPE_COMMENT).text, "");
    // A right click leaves both as they are.
    ASSERT_EQ(ui_test::SetValueAndCommit(panels.scopePage, SCOPE_COMMENT, "kept"), 0);
    // The comment's callback is in kNoHelp, so a single right click neither clears the text nor
    // opens a popup.
    ASSERT_EQ(ui_test::RightClick(panels.scopePage, SCOPE_COMMENT), 0);
    EXPECT_EQ(ui_test::Ctrl(panels.scopePage, SCOPE_COMMENT).text, "kept");
    EXPECT_TRUE(ui_test::Popups().empty());
}

// The decoration of the first parameter page has no text; its right double-click
// asks for the access code.
TEST_F(ScopeHelpTest, RightDoubleClickOnTheFirstParameterPageAsksForTheAccessCode)
{
    // The decoration's callback has no text, so a single right click opens neither a message nor
    // the access-code panel.
    ASSERT_EQ(ui_test::RightClick(panels.paraPage1, PARA1_DECORATION), 0);
    EXPECT_EQ(ui_test::ActivePopupPanel(), 0);
    ASSERT_EQ(ui_test::RightDoubleClick(panels.paraPage1, PARA1_DECORATION), 0);
    EXPECT_EQ(ui_test::ActivePopupPanel(), panels.passwordPanel);
    EXPECT_TRUE(ui_test::Popups().empty());
    // Removes the access-code popup panel opened by the double-click, so it is not left open after
    // the test.
    RemovePopup(0);
}

// The panels and the access-code field do nothing on a right double-click.
TEST_F(ScopeHelpTest, RightDoubleClickElsewhereDoesNothing)
{
    const std::vector<Item> items = ResourceItems();
    MakeAllReachable(items);
    // Control 0 addresses the panel itself, so the first four targets are right double-clicks on
    // bare panels.
    const std::vector<std::pair<int, int>> targets = {{panels.dataPanel, 0},
                                                      {panels.graphPanel, 0},
                                                      {panels.scopePanel, 0},
                                                      {panels.passwordPanel, 0},
                                                      {panels.passwordPanel, PASSWORDP_CODE}};
    // The snapshot also covers the sensor request count, so a double-click that talked to the
    // sensor would fail here.
    for (const auto& [panel, control] : targets) {
        SCOPED_TRACE(std::to_string(panel) + "/" + std::to_string(control));
        const Snapshot before = Now(items);
        ASSERT_EQ(ui_test::RightDoubleClick(panel, control), 0);
        EXPECT_EQ(Changes(before, Now(items)), "");
        EXPECT_TRUE(ui_test::Popups().empty());
    }
}

// A right click while GO's loop runs opens the text inside the loop's waits; the loop
// goes on after it and STOP still works.
TEST_F(ScopeHelpTest, RightClickDuringGoShowsTheTextAndTheLoopGoesOn)
{
    // STOP is looked up by its name in the main panel; a result of 0 or less would mean it was not
    // found.
    const int stop = ui_test::ControlId(panels.mainPanel, "STOP");
    ASSERT_GT(stop, 0);
    int runningAtPopup = -1;
    size_t requestsAtPopup = 0;
    // Records the loop's running flag and the request count at the moment the help popup appears,
    // for the checks after GO returns.
    ui_test::OnPopup([&](const ui_test::Popup&) {
        runningAtPopup = liveData.acquisitionRunning;
        requestsAtPopup = sim_->RequestCount();
    });
    // From the loop's waits: the right click once the loop runs, STOP once the sensor
    // has taken more requests after the popup.
    wait_step::When("running GO loop", [] { return liveData.acquisitionRunning == 1; }, [&] {
        // The help click is placed at the moment the loop is running.
        ui_test::RightClick(panels.mainPanel, stop);
        // Waiting for three more requests than at the popup shows that the loop went on fetching
        // frames after the help text, before STOP ends it.
        wait_step::When("three frame requests after the help text",
                        [&] { return sim_->RequestCount() >= requestsAtPopup + 3; },
                        [&] { ui_test::Commit(panels.mainPanel, stop); });
    });
    // GO returns only after the nested STOP has ended the loop, so every check below sees the
    // finished run.
    ASSERT_EQ(ui_test::Commit(panels.mainPanel, MAINP_GO), 0);
    // Unregistered, so that the hook, which writes into this test's locals, is not called after
    // the test.
    ui_test::OnPopup(nullptr);
    ASSERT_EQ(ui_test::Popups().size(), 1u);
    EXPECT_EQ(ui_test::Popups()[0].title, "INFO!");
    // The right click on STOP shows STOP's own help text, and does not stop the loop.
    EXPECT_EQ(ui_test::Popups()[0].text, Expected("CBF_ButtonStop"));
    EXPECT_EQ(runningAtPopup, 1);
    // More requests than at the popup means the loop kept polling the sensor after the text was
    // shown.
    EXPECT_GT(sim_->RequestCount(), requestsAtPopup);
    EXPECT_EQ(liveData.acquisitionRunning, 0);
}

} // namespace
