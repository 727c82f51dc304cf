// What the user types, steps or pastes into the scope program's fields is what the
// sensor, the files and the printout get: typed numbers without Enter, arrow and wheel
// steps, corrected entries, and text fields held to what their buffers keep.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/report/report_test.h"
#include "platform/ui/ui.h"
#include "scope_access/access_codes.h"
#include "scope_program/comm_page.h"
#include "scope_program/offset.h"
#include "scope_program/panel_settings.h"
#include "scope_program/parameters.h"
#include "scope_program/printing.h"
#include "scope_program/recorder.h"
#include "scope_program/scan.h"
#include "scope_program/startup.h"
#include "scope_program/transfer.h"
#include "sensor_link/link.h"
#include "tests/scope_program/scope_fixture.h"

using namespace sensor_sim;

namespace {

constexpr int WORD_AVERAGE = 6;
constexpr int WORD_INTEGRAL = 7;
constexpr int WORD_HOLD = 12;

std::string Repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

} // namespace

class TypedValuesTest : public ScopeTest {
protected:
    void Start()
    {
        StartSensor(Transport::Tcp);
        ASSERT_EQ(StartProgram(), 0);
        sim_->ClearRequests();
    }
    // The parameter words of the last SEND the sensor received.
    std::vector<uint16_t> Sent() const
    {
        std::vector<uint16_t> words;
        for (const auto& r : sim_->Requests())
            if (r.order == ORDER_WRITE_PARAMETERS)
                words = r.words;
        return words;
    }
    uint16_t SentWord(int word) const
    {
        const std::vector<uint16_t> w = Sent();
        return w.size() > static_cast<size_t>(word) ? w[word] : 0xFFFF;
    }
    static std::string Shown(int panel, int control) { return ui_test::ShownText(panel, control); }
    // Ends the program as its close box does and starts it again on the same directory.
    void Restart()
    {
        ASSERT_EQ(ui_test::ClosePanel(panels.mainPanel), 0);
        ScopeEnd();
        started_ = false;
        ui_test::Reset();
        ResetScopeProgram();
        ASSERT_EQ(StartProgram(), 0);
    }
};

// Typed into AVERAGE and sent at once, by a click or by F9: the sensor's RAM gets the
// typed value; so do every other parameter field and the typed value of a field that
// the program dims while it sends.
TEST_F(TypedValuesTest, ATypedParameterIsWhatSendWrites)
{
    Start();
    struct Row {
        const char* name;
        bool key; // F9, else a click
        int control;
        int word;
        const char* typed;
        uint16_t sent;
    };
    const std::vector<Row> rows = {
        {"AVERAGE, click", false, PARA1_AVERAGE, WORD_AVERAGE, "5", 5},
        {"AVERAGE, F9", true, PARA1_AVERAGE, WORD_AVERAGE, "6", 6},
        {"INTEGRAL, click", false, PARA1_INTEGRAL, WORD_INTEGRAL, "12", 12},
        {"HOLD, F9", true, PARA1_HOLD, WORD_HOLD, "12.3", 123},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_EQ(SetCtrlVal(panels.paraPage1, PARA1_AVERAGE, 2), 0);
        sim_->ClearRequests();
        ASSERT_EQ(ui_test::EnterText(panels.paraPage1, r.control, r.typed), 0);
        if (r.key) {
            ASSERT_EQ(ui_test::PressShortcut(panels.mainPanel, "F9"), 0);
        } else {
            ASSERT_EQ(ui_test::Commit(panels.mainPanel, MAINP_SEND), 0);
        }
        EXPECT_EQ(SentWord(r.word), r.sent);
        EXPECT_EQ(sim_->Ram()[r.word], r.sent);
        EXPECT_EQ(ParameterWord(currentParameters, r.word), r.sent);
    }
}

// HOLD and the setting-time factor send what they show after arrow clicks and wheel notches.
TEST_F(TypedValuesTest, SteppedValuesSendTheWordTheUserReads)
{
    Start();
    struct Row {
        const char* name;
        bool wheel;
        int steps;
        const char* shown;
        uint16_t word;
    };
    const std::vector<Row> rows = {
        {"three clicks up", false, 3, "10.3 ms", 103},
        {"six clicks up", false, 6, "10.6 ms", 106},
        {"five notches up", true, 5, "10.5 ms", 105},
        {"three clicks down", false, -3, "9.7 ms", 97},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_EQ(SetCtrlVal(panels.paraPage1, PARA1_HOLD, 10.0), 0);
        sim_->ClearRequests();
        const int acted = r.wheel ? ui_test::TurnWheel(panels.paraPage1, PARA1_HOLD, r.steps)
                                  : ui_test::ClickArrow(panels.paraPage1, PARA1_HOLD, r.steps);
        ASSERT_EQ(acted, 0);
        EXPECT_EQ(Shown(panels.paraPage1, PARA1_HOLD), r.shown);
        ASSERT_EQ(ui_test::Commit(panels.mainPanel, MAINP_SEND), 0);
        EXPECT_EQ(SentWord(WORD_HOLD), r.word);
    }

    // The factor on the offset page (second access level): 2.5, three clicks down.
    ShowOffsetPage(ACCESS_LEVEL_SECOND);
    ASSERT_EQ(SetCtrlVal(panels.offsetPage, OFFSET_PAGE_SETTING_TIME_FACTOR, 2.5), 0);
    ASSERT_EQ(ui_test::ClickArrow(panels.offsetPage, OFFSET_PAGE_SETTING_TIME_FACTOR, -3), 0);
    EXPECT_EQ(Shown(panels.offsetPage, OFFSET_PAGE_SETTING_TIME_FACTOR), "2.2");
    sim_->ClearRequests();
    ASSERT_EQ(ui_test::Commit(panels.offsetPage, OFFSET_PAGE_SEND_FACTOR), 0);
    EXPECT_EQ(sim_->State().factor10, 22);
    // Typed, the program's rule stands: 10.05 ms is the word 100.
    ASSERT_EQ(ui_test::EnterText(panels.paraPage1, PARA1_HOLD, "10.05\n"), 0);
    ASSERT_EQ(ui_test::Commit(panels.mainPanel, MAINP_SEND), 0);
    EXPECT_EQ(SentWord(WORD_HOLD), 100);
}

// HOLD and the setting-time factor typed with more digits than they show: the field shows
// at once the value its word names, and that word is what the sensor gets, after Enter
// or typed straight into the send: what is shown, times ten, is the word on the wire.
TEST_F(TypedValuesTest, ACutEntryShowsTheValueItsWordNames)
{
    Start();
    ShowOffsetPage(ACCESS_LEVEL_SECOND);
    struct Row {
        bool hold; // else the setting-time factor
        const char* typed;
        bool enter;
        const char* shown;
        uint16_t word;
    };
    const std::vector<Row> rows = {
        {true, "10.09", true, "10.0 ms", 100},
        {true, "10.09", false, "10.0 ms", 100},
        {true, "10.05", true, "10.0 ms", 100},
        {true, "12.34", true, "12.3 ms", 123},
        {true, "2.57 ms", false, "2.5 ms", 25},
        {true, "0.07", true, "0.0 ms", 0},
        {true, "999.99", true, "999.9 ms", 9999},
        {true, "12.3", true, "12.3 ms", 123},
        {false, "2.57", true, "2.5", 25},
        {false, "2.57", false, "2.5", 25},
        {false, "1.99", true, "1.9", 19},
        {false, "0.09", true, "0.0", 0},
        {false, "6553.59", true, "6553.5", 65535},
        {false, "2.3", true, "2.3", 23},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.hold ? "HOLD " : "factor ") + r.typed + (r.enter ? ", Enter" : ""));
        const int page = r.hold ? panels.paraPage1 : panels.offsetPage;
        const int field = r.hold ? PARA1_HOLD : OFFSET_PAGE_SETTING_TIME_FACTOR;
        ASSERT_EQ(SetCtrlVal(page, field, r.hold ? 20.0 : 1.0), 0);
        ASSERT_EQ(ui_test::EnterText(page, field, (std::string(r.typed) + (r.enter ? "\n" : "")).c_str()), 0);
        if (r.enter) {
            EXPECT_EQ(Shown(page, field), r.shown);
        }
        sim_->ClearRequests();
        ASSERT_EQ(ui_test::Commit(r.hold ? panels.mainPanel : panels.offsetPage,
                                  r.hold ? MAINP_SEND : OFFSET_PAGE_SEND_FACTOR),
                  0);
        EXPECT_EQ(Shown(page, field), r.shown);
        EXPECT_EQ(std::lround(std::stod(r.shown) * 10.0), r.word);
        if (r.hold) {
            EXPECT_EQ(SentWord(WORD_HOLD), r.word);
            continue;
        }
        std::vector<uint16_t> sent;
        for (const auto& q : sim_->Requests())
            if (q.order == ORDER_OFFSET && q.argument == OFFSET_WRITE_FACTOR)
                sent = q.words;
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0], r.word);
        EXPECT_EQ(sim_->State().factor10, r.word);
    }
}

// Every value the two words carry is held as it stands, and its word is ten times it.
TEST(CutFieldRules, EveryWordIsHeldAsItStands)
{
    for (int word = 0; word <= 10000; ++word) { // HOLD's range: 0 to 1000.0 ms
        const double ms = word / 10.0;
        ASSERT_EQ(HoldAsSent(ms), ms) << word;
        ASSERT_EQ(HoldWordFromControl(ms), word) << word;
    }
    for (int word = 0; word <= 65535; ++word) {
        const double factor = word / 10.0;
        ASSERT_EQ(SettingTimeFactorAsSent(factor), factor) << word;
        ASSERT_EQ(SettingTimeFactorWord(factor), word) << word;
    }
}

// AVERAGE typed without Enter, then the right double-click that opens the access-code
// popup, or a right click for a help text: the typed value is taken before the popup
// opens, stays when it closes, and is what SEND writes.
TEST_F(TypedValuesTest, ATypedValueIsTakenBeforeAPopupOpensOverIt)
{
    Start();
    struct Row {
        const char* name;
        std::function<void()> open;
        std::function<void()> close;
        bool accessPopup;
    };
    const std::vector<Row> rows = {
        {"the access-code popup", [] { ASSERT_EQ(ui_test::RightDoubleClick(panels.paraPage1, PARA1_DECORATION), 0); },
         [] { ASSERT_EQ(ui_test::ClosePanel(panels.passwordPanel), 0); }, true},
        {"a help text", [] { ASSERT_EQ(ui_test::RightClick(panels.paraPage1, PARA1_GAIN), 0); }, [] {}, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_EQ(SetCtrlVal(panels.paraPage1, PARA1_AVERAGE, 88), 0);
        ui_test::ClearPopups();
        ASSERT_EQ(ui_test::EnterText(panels.paraPage1, PARA1_AVERAGE, "55"), 0);
        r.open();
        if (r.accessPopup) {
            ASSERT_EQ(ui_test::ActivePopupPanel(), panels.passwordPanel);
        } else {
            ASSERT_EQ(ui_test::Popups().size(), 1u);
            EXPECT_EQ(ui_test::Popups()[0].title, "INFO!");
        }
        EXPECT_EQ(ui_test::Ctrl(panels.paraPage1, PARA1_AVERAGE).value, 55);
        EXPECT_EQ(Shown(panels.paraPage1, PARA1_AVERAGE), "55");
        r.close();
        ASSERT_EQ(ui_test::ActivePopupPanel(), 0);
        EXPECT_EQ(Shown(panels.paraPage1, PARA1_AVERAGE), "55");
        sim_->ClearRequests();
        ASSERT_EQ(ui_test::Commit(panels.mainPanel, MAINP_SEND), 0);
        EXPECT_EQ(SentWord(WORD_AVERAGE), 55);
    }
}

// An entry that was held to the range or refused shows the value in force at once.
TEST_F(TypedValuesTest, ACorrectedEntryShowsTheValueInForce)
{
    Start();
    ASSERT_EQ(SetCtrlVal(panels.paraPage1, PARA1_AVERAGE, 255), 0);
    ASSERT_EQ(ui_test::EnterText(panels.paraPage1, PARA1_AVERAGE, "300\n"), 0);
    EXPECT_EQ(Shown(panels.paraPage1, PARA1_AVERAGE), "255");
    ASSERT_EQ(SetCtrlVal(panels.paraPage1, PARA1_INTEGRAL, 1), 0);
    ASSERT_EQ(ui_test::EnterText(panels.paraPage1, PARA1_INTEGRAL, "abc\n"), 0);
    EXPECT_EQ(Shown(panels.paraPage1, PARA1_INTEGRAL), "1");
    ASSERT_EQ(ui_test::Commit(panels.mainPanel, MAINP_SEND), 0);
    EXPECT_EQ(SentWord(WORD_AVERAGE), 255);
    EXPECT_EQ(SentWord(WORD_INTEGRAL), 1);
}

// The sensor ID holds what PanelSettings.cfg, the recorder page, the record header and
// the next start keep: 99 bytes, umlauts taking two; the typing stops there.
TEST_F(TypedValuesTest, TheSensorIdShownIsTheSensorIdKept)
{
    Start();
    ASSERT_EQ(ui_test::ChangeTab(panels.mainPanel, TAB_MAIN, PAGE_COMM), 0);
    const std::string typed = "Förderband " + Repeat("ä", 50) + " Ende"; // 66 characters, 117 bytes
    ASSERT_EQ(ui_test::TypeKeys(panels.commPage, COMM_SENSOR_ID, (typed + "\n").c_str()), 0);
    const std::string kept = "Förderband " + Repeat("ä", 43) + " ";     // 99 bytes
    EXPECT_EQ(Shown(panels.commPage, COMM_SENSOR_ID), kept);
    EXPECT_EQ(panelSettings.sensorId, kept);
    EXPECT_EQ(ui_test::Ctrl(panels.recorderPage, RECORDER_SENSOR_ID).text, kept);
    Restart();
    EXPECT_EQ(Shown(panels.commPage, COMM_SENSOR_ID), kept);
    EXPECT_EQ(panelSettings.sensorId, kept);

    // Two pasted lines are one: the record file's header keeps its lines. No Enter: the
    // change to the recorder page takes the pasted text.
    ASSERT_EQ(ui_test::ChangeTab(panels.mainPanel, TAB_MAIN, PAGE_COMM), 0);
    ASSERT_EQ(ui_test::EnterText(panels.commPage, COMM_SENSOR_ID, ""), 0);
    ASSERT_EQ(ui_test::Paste(panels.commPage, COMM_SENSOR_ID, "Line A\r\nLine B"), 0);
    EXPECT_EQ(Shown(panels.commPage, COMM_SENSOR_ID), "Line A Line B");
    ASSERT_EQ(ui_test::ChangeTab(panels.mainPanel, TAB_MAIN, PAGE_RECORDER), 0);
    EXPECT_EQ(ui_test::Ctrl(panels.recorderPage, RECORDER_SENSOR_ID).text, "Line A Line B");
    const std::string path = Path("record.dat");
    ui_test::AnswerFile(VAL_NEW_FILE_SELECTED, path);
    ASSERT_EQ(ui_test::Commit(panels.recorderPage, RECORDER_SELECT_FILE), 0);
    EXPECT_NE(ReadFileBytes(path).find("\nPANEL ID: Line A Line B\n\n"), std::string::npos) << ReadFileBytes(path);
}

// The scope comment prints as it is shown: typing stops at the 1023 bytes the print keeps.
TEST_F(TypedValuesTest, TheCommentShownIsTheCommentPrinted)
{
    report_test::Reset();
    Start();
    ASSERT_EQ(ui_test::ChangeTab(panels.mainPanel, TAB_MAIN, PAGE_SCOPE), 0);
    const std::string typed = Repeat("Probe 1\n", 3) + Repeat("ü", 600) + " end"; // 628 characters
    ASSERT_EQ(ui_test::TypeKeys(panels.scopePage, SCOPE_COMMENT, typed.c_str()), 0);
    const std::string kept = Repeat("Probe 1\n", 3) + Repeat("ü", 499) + " ";     // 1023 bytes
    EXPECT_EQ(ui_test::Ctrl(panels.scopePage, SCOPE_COMMENT).text, kept);
    report_test::AnswerNextPrintDialog("PDF:" + Path("scope.pdf"));
    ASSERT_EQ(ui_test::Commit(panels.scopePage, SCOPE_PRINT), 0);
    bool printed = false;
    for (const auto& line : report_test::LastReportLines())
        printed = printed || line.text == kept;
    EXPECT_TRUE(printed);
    report_test::Reset();
}
