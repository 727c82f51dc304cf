// The parameter record and its controls: HOLD's conversion, TEACH and the five rules.
#include "platform/ui/ui.h"
#include "scope_program/live_data.h"
#include "scope_program/parameters.h"
#include "scope_program/startup.h"
#include "tests/scope_program/scope_fixture.h"

namespace {

// One check on one control. The page is a pointer so the handle is read when the row runs, after
// StartProgram has assigned it.
struct Expect {
    int* page;  // a handle of panels
    int control;
    // Any character other than 'v' or 'd' compares the value.
    char what;  // 'v' visible, 'd' dimmed, '=' value
    double value;
};

// The tab page PARA 2 is checked through its visible attribute.
int ParaPage2Visible()
{
    // Starts at -1, so a value that was never written differs from both 0 and 1.
    int v = -1;
    GetTabPageAttribute(panels.mainPanel, TAB_MAIN, PAGE_PARA2, ATTR_VISIBLE, &v);
    return v;
}

} // namespace

TEST_F(ScopeTest, HoldIsTruncatedToTenthsOfMilliseconds)
{
    ASSERT_EQ(StartProgram(), 0);
    struct Row {
        double ms;
        uint16_t word;
    };
    for (const Row& r : {Row{10.0, 100}, Row{10.05, 100}, Row{0.0, 0}, Row{0.09, 0}, Row{999.99, 9999}}) {
        SetCtrlVal(panels.paraPage1, PARA1_HOLD, r.ms);
        ReadParameterControls();
        EXPECT_EQ(currentParameters.hold, r.word) << r.ms;
    }
    // The reverse direction: word 100 is shown as 10.0 ms.
    currentParameters.hold = 100;
    WriteParameterControls();
    EXPECT_DOUBLE_EQ(ui_test::Ctrl(panels.paraPage1, PARA1_HOLD).value, 10.0);
}

// The record after a start equals parameterTable's fileDefault values. TEACH copies
// liveData.currentFrame.raw into the TEACH VALUE control only.
TEST_F(ScopeTest, StartRecordIsTheResourceDefaultsAndTeachTakesTheLastRaw)
{
    ASSERT_EQ(StartProgram(), 0);
    for (int i = 0; i < PARAMETER_COUNT; ++i)
        EXPECT_EQ(ParameterWord(currentParameters, i), parameterTable[i].fileDefault) << parameterTable[i].key;
    ASSERT_EQ(ui_test::Commit(panels.paraPage2, PARA2_TEACH), 0);
    // No frame has arrived yet, so raw is still 0.
    EXPECT_EQ(ui_test::Ctrl(panels.paraPage2, PARA2_TEACH_VALUE).value, 0);
    liveData.currentFrame.raw = 1234;
    ASSERT_EQ(ui_test::Commit(panels.paraPage2, PARA2_TEACH), 0);
    EXPECT_EQ(ui_test::Ctrl(panels.paraPage2, PARA2_TEACH_VALUE).value, 1234);
    // TEACH does not write the record. teachValue keeps its default until ReadParameterControls
    // runs.
    EXPECT_EQ(currentParameters.teachValue, 2000);  // the record follows at the next read of the controls
    EXPECT_EQ(ui_test::Ctrl(panels.paraPage1, PARA1_POWER_VALUE).value, 500);
    // SetValueAndCommit fires the control's callback, which updates POWER VALUE; SetCtrlVal alone
    // would not.
    ASSERT_EQ(ui_test::SetValueAndCommit(panels.paraPage1, PARA1_POWER, 640), 0);
    EXPECT_EQ(ui_test::Ctrl(panels.paraPage1, PARA1_POWER_VALUE).value, 640);
}

// Each row starts from the resource's defaults, sets controls without events, commits one
// control as a user would and checks the controls the rules touched.
TEST_F(ScopeTest, ParameterRules)
{
    // Rows store &p.paraPage1 and so on, not handles, because each StartProgram assigns new
    // handles.
    ScopePanels& p = panels;
    struct Set {
        int* page;
        int control;
        double value;
    };
    struct Row {
        const char* name;
        std::vector<Set> set;
        Set commit;
        std::vector<Expect> expect;
        int paraPage2Visible;
        // The texts of the ATTENTION! popups the commit shows, in order.
        std::vector<std::string> popups;
    };
    const std::string dynMessage = "EXTERN TEACH = DYN is not \npossible in LED MODE = OFF.\nEXTERN TEACH is set to OFF.";
    // Values follow the row names: LED MODE 0 DC, 1 AC, 2 OFF; EXTERN TEACH 1 DIRECT, 2 DYN, 3
    // MAX; THRESHOLD TRACING 0 OFF, 2 ON CONT. For example, LED OFF zeroes and dims POWER and
    // POWER MODE even after POWER was set to 700. It also resets EXTERN TEACH from DYN to 0 with
    // dynMessage. DIGITAL OUTMODE 0 hides the PARA 2 page.
    const std::vector<Row> rows = {
        {"LED OFF with EXTERN TEACH DYN",
         {{&p.paraPage1, PARA1_POWER, 700}, {&p.paraPage1, PARA1_POWER_MODE, 1}, {&p.paraPage2, PARA2_EXTERN_TEACH, 2}},
         {&p.paraPage1, PARA1_LED_MODE, 2},
         {{&p.paraPage1, PARA1_POWER_MODE, '=', 0}, {&p.paraPage1, PARA1_POWER, '=', 0},
          {&p.paraPage1, PARA1_POWER_VALUE, '=', 0}, {&p.paraPage1, PARA1_POWER_MODE, 'd', 1}, {&p.paraPage1, PARA1_POWER, 'd', 1},
          {&p.paraPage1, PARA1_DYNWIN_LO, 'd', 1}, {&p.paraPage1, PARA1_DYNWIN_HI, 'd', 1},
          {&p.paraPage2, PARA2_EXTERN_TEACH, '=', 0}, {&p.paraPage2, PARA2_TEACH_VALUE, 'd', 0}},
         1, {dynMessage}},
        {"LED DC with EXTERN TEACH DYN", {{&p.paraPage2, PARA2_EXTERN_TEACH, 2}, {&p.paraPage1, PARA1_POWER_MODE, 1}},
         {&p.paraPage1, PARA1_LED_MODE, 0},
         {{&p.paraPage1, PARA1_POWER_MODE, '=', 0}, {&p.paraPage1, PARA1_POWER_MODE, 'd', 1},
          {&p.paraPage1, PARA1_POWER, 'd', 1}, {&p.paraPage1, PARA1_DYNWIN_LO, 'd', 0},
          {&p.paraPage1, PARA1_DYNWIN_HI, 'd', 0}, {&p.paraPage2, PARA2_TEACH_VALUE, 'd', 1},
          {&p.paraPage2, PARA2_TEACH, 'd', 1}},
         1, {}},
        {"LED AC, STAT", {}, {&p.paraPage1, PARA1_LED_MODE, 1},
         {{&p.paraPage1, PARA1_POWER_MODE, 'd', 0}, {&p.paraPage1, PARA1_POWER, 'd', 0},
          {&p.paraPage1, PARA1_DYNWIN_LO, 'd', 1}, {&p.paraPage1, PARA1_DYNWIN_HI, 'd', 1}},
         1, {}},
        {"LED AC, DYN", {{&p.paraPage1, PARA1_LED_MODE, 1}}, {&p.paraPage1, PARA1_POWER_MODE, 1},
         {{&p.paraPage1, PARA1_POWER, 'd', 1}, {&p.paraPage1, PARA1_DYNWIN_LO, 'd', 0},
          {&p.paraPage1, PARA1_DYNWIN_HI, 'd', 0}},
         1, {}},
        {"DIGITAL OUTMODE 0 with EXTERN TEACH DYN and LED OFF",
         {{&p.paraPage2, PARA2_EXTERN_TEACH, 2}, {&p.paraPage1, PARA1_LED_MODE, 2}},
         {&p.paraPage1, PARA1_DIGITAL_OUTMODE, 0},
         {{&p.paraPage2, PARA2_EXTERN_TEACH, '=', 0}, {&p.paraPage1, PARA1_HOLD, 'v', 0},
          {&p.paraPage1, PARA1_DEAD_TIME, 'v', 0}, {&p.dataPanel, DATAP_REF, 'v', 0},
          {&p.dataPanel, DATAP_RAW_CHART, 'v', 1}, {&p.dataPanel, DATAP_CHART, 'v', 0},
          {&p.paraPage1, PARA1_POWER, 'd', 1}},
         0, {}},
        {"DIGITAL OUTMODE 1 with EXTERN TEACH MAX", {}, {&p.paraPage2, PARA2_EXTERN_TEACH, 3},
         {{&p.dataPanel, DATAP_MAX_MIN_1, 'v', 1}, {&p.dataPanel, DATAP_MAX_MIN_2, 'v', 1},
          {&p.paraPage1, PARA1_ANALOG_RANGE, 'v', 0}, {&p.paraPage2, PARA2_TEACH, 'd', 1}},
         1, {}},
        {"EXTERN TEACH DYN, ANALOG OUTMODE 0", {}, {&p.paraPage2, PARA2_EXTERN_TEACH, 2},
         {{&p.dataPanel, DATAP_MAX_MIN_1, 'v', 0}, {&p.dataPanel, DATAP_MAX_MIN_2, 'v', 0}}, 1, {}},
        {"ANALOG MIN-MAX without a digital output",
         {{&p.paraPage1, PARA1_DIGITAL_OUTMODE, 0}, {&p.paraPage1, PARA1_ANALOG_RANGE, 1}},
         {&p.paraPage1, PARA1_ANALOG_OUTMODE, 1},
         {{&p.paraPage1, PARA1_ANALOG_RANGE, 'v', 1}, {&p.paraPage1, PARA1_ANALOG_OUT, 'v', 1},
          {&p.dataPanel, DATAP_MAX_MIN_1, 'v', 1}, {&p.dataPanel, DATAP_MAX_MIN_2, 'v', 1}},
         0, {}},
        {"THRESHOLD TRACING ON CONT", {}, {&p.paraPage2, PARA2_THRESHOLD_TRACING, 2},
         {{&p.paraPage2, PARA2_TT_UP, 'd', 0}, {&p.paraPage2, PARA2_TT_DOWN, 'd', 0},
          {&p.paraPage2, PARA2_TEACH_VALUE, 'd', 1}, {&p.paraPage2, PARA2_TEACH, 'd', 1}},
         1, {}},
        {"THRESHOLD TRACING OFF with EXTERN TEACH DIRECT", {{&p.paraPage2, PARA2_EXTERN_TEACH, 1},
                                                            {&p.paraPage2, PARA2_TT_UP, 0}},
         {&p.paraPage2, PARA2_THRESHOLD_TRACING, 0},
         {{&p.paraPage2, PARA2_TT_UP, 'd', 1}, {&p.paraPage2, PARA2_TT_DOWN, 'd', 1},
          {&p.paraPage2, PARA2_TEACH_VALUE, 'd', 1}, {&p.paraPage2, PARA2_TEACH, 'd', 1}},
         1, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Every row starts from the resource's defaults.
        ASSERT_EQ(StartProgram(), 0);
        // SetCtrlVal triggers no callback, so no rule runs before the single commit below.
        for (const Set& s : r.set)
            SetCtrlVal(*s.page, s.control, s.value);
        // Only popups raised by the commit are compared.
        ui_test::ClearPopups();
        ASSERT_EQ(ui_test::SetValueAndCommit(*r.commit.page, r.commit.control, r.commit.value), 0);
        for (const Expect& e : r.expect) {
            const auto c = ui_test::Ctrl(*e.page, e.control);
            const double actual = e.what == 'v' ? c.visible : e.what == 'd' ? c.dimmed : c.value;
            EXPECT_EQ(actual, e.value) << "control " << e.control << " '" << e.what << "'";
        }
        // Checked in every row, so a rule that hides or shows the PARA 2 page unexpectedly is
        // caught.
        EXPECT_EQ(ParaPage2Visible(), r.paraPage2Visible);
        std::vector<std::string> shown;
        for (const auto& popup : ui_test::Popups()) {
            // Every popup these rules raise carries this title; only the texts differ between
            // rows.
            EXPECT_EQ(popup.title, "ATTENTION!");
            shown.push_back(popup.text);
        }
        EXPECT_EQ(shown, r.popups);
        // Resets the fixture before the next row's StartProgram.
        TearDown();
        SetUp();
    }
}
