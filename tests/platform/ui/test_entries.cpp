// What the user types, steps and pastes into fields: committed before any command,
// kept with every digit when untouched, stepped onto the shown digits, shown as the
// value in force, and held to what the program's buffers keep.
#include "ui_fixture.h"

#include "platform/ui/ui_internal.h"
#include "platform/ui/widgets.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Control ids of test_entries.uir.
enum : int {
    SEND = 2, EEPROM = 3, HOLD = 4, AVERAGE = 5, COEFF = 6, SENSOR_ID = 7, FREE = 8, COMMENT = 9,
    TABS = 10, INTERVAL = 11, MODE = 12
};
constexpr int PAGE_VALUE = 2; // on the first page of TABS

// Ten times the value, truncated: the word a program derives from HOLD.
int Word(double value) { return static_cast<int>(value * 10.0); }
// What HOLD holds of an entry, as a program gives it: the value that word names.
double HeldAsWord(double value) { return Word(value) / 10.0; }

// SIGTERM, and events processed until it has closed the panel (within five seconds).
int EndSession(int panel)
{
    auto closed = [panel] {
        return std::any_of(Events().begin(), Events().end(),
                           [panel](const Ev& e) { return e.panel == panel && e.event == EVENT_CLOSE; });
    };
    raise(SIGTERM);
    const double end = Timer() + 5.0;
    while (!closed() && Timer() < end)
        ProcessSystemEventsUntil(Timer() + 0.05);
    return closed() ? 0 : -1;
}

} // namespace

class EntriesTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        main = LoadPanel(0, "test_entries.uir", 1);
        ASSERT_GT(main, 0);
        ASSERT_EQ(DisplayPanel(main), 0);
        ASSERT_EQ(GetPanelHandleFromTabPage(main, TABS, 0, &page), 0);
        ASSERT_EQ(SetCtrlEntryRule(main, HOLD, HeldAsWord), 0);
    }
    double Value(int control) const { return ui_test::Ctrl(main, control).value; }
    // What the field's widget shows now (the program's text aside).
    std::string Shown(int control) const
    {
        QWidget* w = ControlWidget(main, control);
        if (auto* box = qobject_cast<QAbstractSpinBox*>(w)) {
            box->grab(); // a text set while the field is not being edited is fitted as it paints
            return box->findChild<QLineEdit*>()->text().toStdString();
        }
        if (auto* edit = qobject_cast<QLineEdit*>(w))
            return edit->text().toStdString();
        return static_cast<QPlainTextEdit*>(w)->toPlainText().toStdString();
    }
    int main = 0;
    int page = 0;
};

// A number or a text typed and not confirmed is what the next command reads, whichever
// way the command comes: the field commits first, its own callback included.
TEST_F(EntriesTest, ATypedNumberIsCommittedBeforeAnyCommand)
{
    struct Command {
        const char* name;
        int panel;   // 0: the entry panel
        int control; // whose event is the command (0: the panel's own)
        int event;
        std::function<int(int)> run;
    };
    const std::vector<Command> commands = {
        {"button click", 0, SEND, EVENT_COMMIT, [](int p) { return ui_test::Commit(p, SEND); }},
        {"shortcut key", 0, SEND, EVENT_COMMIT, [](int p) { return ui_test::PressShortcut(p, "F9"); }},
        {"toggle button", 0, EEPROM, EVENT_VAL_CHANGED, [](int p) { return ui_test::Toggle(p, EEPROM); }},
        {"tab change", 0, TABS, EVENT_ACTIVE_TAB_CHANGE, [](int p) { return ui_test::ChangeTab(p, TABS, 1); }},
        {"close box", 0, 0, EVENT_CLOSE, [](int p) { return ui_test::ClosePanel(p); }},
        {"end of the session", 0, 0, EVENT_CLOSE, [](int p) { return EndSession(p); }},
    };
    for (const Command& c : commands) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(SetCtrlVal(main, AVERAGE, 2), 0);
        ASSERT_EQ(SetCtrlVal(page, PAGE_VALUE, 0), 0);
        ASSERT_EQ(SetCtrlVal(main, SENSOR_ID, ""), 0);
        ASSERT_EQ(SetActiveTabPage(main, TABS, 0), 0);
        ASSERT_EQ(ui_test::EnterText(main, AVERAGE, "5"), 0);
        ASSERT_EQ(ui_test::EnterText(page, PAGE_VALUE, "-7"), 0);
        ASSERT_EQ(ui_test::EnterText(main, SENSOR_ID, "Line A"), 0);
        EXPECT_EQ(Value(AVERAGE), 2); // typed, not yet taken
        Events().clear();
        double seen = 0, seenOnPage = 0;
        std::string seenId, idAtItsCommit;
        Reaction() = [&](const Ev& e) {
            char text[64] = "";
            if (e.panel == main && e.control == SENSOR_ID && e.event == EVENT_COMMIT) {
                GetCtrlVal(main, SENSOR_ID, text, sizeof text);
                idAtItsCommit = text;
            }
            if (e.panel == main && e.control == c.control && e.event == c.event) {
                GetCtrlVal(main, AVERAGE, &seen);
                GetCtrlVal(page, PAGE_VALUE, &seenOnPage);
                GetCtrlVal(main, SENSOR_ID, text, sizeof text);
                seenId = text;
            }
        };
        ASSERT_EQ(c.run(main), 0);
        Reaction() = nullptr;
        EXPECT_EQ(seen, 5);
        EXPECT_EQ(seenOnPage, -7);
        EXPECT_EQ(seenId, "Line A");
        EXPECT_EQ(idAtItsCommit, "Line A");
        // Each field's own commit came first, once.
        std::vector<std::tuple<int, int, int>> order;
        for (const Ev& e : Events())
            order.emplace_back(e.panel, e.control, e.event);
        ASSERT_GE(order.size(), 4u);
        EXPECT_EQ(std::count(order.begin(), order.end(), std::tuple{main, AVERAGE, EVENT_COMMIT}), 1);
        EXPECT_EQ(std::count(order.begin(), order.end(), std::tuple{page, PAGE_VALUE, EVENT_COMMIT}), 1);
        EXPECT_EQ(std::count(order.begin(), order.end(), std::tuple{main, SENSOR_ID, EVENT_COMMIT}), 1);
        const auto command = std::find(order.begin(), order.end(), std::tuple{main, c.control, c.event});
        ASSERT_NE(command, order.end());
        EXPECT_EQ(command - order.begin(), 3);
        EXPECT_EQ(Shown(AVERAGE), "5");
    }
    // An access code is taken by its own Enter alone, never by another command.
    ASSERT_EQ(PasswordCtrl_ConvertFromString(main, FREE), 0);
    ASSERT_EQ(ui_test::TypeKeys(main, FREE, "secret"), 0);
    Events().clear();
    ASSERT_EQ(ui_test::Commit(main, SEND), 0);
    EXPECT_EQ(Count(main, FREE, EVENT_COMMIT), 0);
    // A command the field cannot reach takes nothing: a dimmed button does not run.
    ASSERT_EQ(SetCtrlAttribute(main, SEND, ATTR_DIMMED, 1), 0);
    ASSERT_EQ(ui_test::EnterText(main, AVERAGE, "9"), 0);
    EXPECT_EQ(ui_test::Commit(main, SEND), UIE_REFUSED);
    EXPECT_EQ(Value(AVERAGE), 5);
}

// The commit of a typed entry can change whether the command behind it may run at all
// (a changed setting dims the button that accepts the settings): a command whose
// control, tab page or panel it dimmed or hid does not run, and a toggle or a ring goes
// on showing the value in force. A close goes on whatever the entry did.
TEST_F(EntriesTest, ACommandThatTheTypedEntryDimsOrHidesDoesNotRun)
{
    struct Stop {
        const char* name;
        std::function<void(int panel, int control)> act;
    };
    const Stop dims{"dims it", [](int p, int c) { SetCtrlAttribute(p, c, ATTR_DIMMED, 1); }};
    const Stop hides{"hides it", [](int p, int c) { SetCtrlAttribute(p, c, ATTR_VISIBLE, 0); }};
    const Stop hidesPanel{"hides its panel", [](int p, int) { HidePanel(p); }};
    const Stop dimsPage{"dims the page", [](int p, int) { SetTabPageAttribute(p, TABS, 1, ATTR_DIMMED, 1); }};
    const Stop hidesPage{"hides the page", [](int p, int) { SetTabPageAttribute(p, TABS, 1, ATTR_VISIBLE, 0); }};
    struct Command {
        const char* name;
        int control; // whose event is the command (0: the panel's own)
        int event;
        std::function<int(int)> run;
        std::vector<Stop> stops;
        bool runs; // whatever the entry did
    };
    const std::vector<Command> commands = {
        {"button click", SEND, EVENT_COMMIT, [](int p) { return ui_test::Commit(p, SEND); },
         {dims, hides, hidesPanel}, false},
        {"shortcut key", SEND, EVENT_COMMIT, [](int p) { return ui_test::PressShortcut(p, "F9"); },
         {dims, hides, hidesPanel}, false},
        {"toggle button", EEPROM, EVENT_VAL_CHANGED, [](int p) { return ui_test::Toggle(p, EEPROM); },
         {dims, hides, hidesPanel}, false},
        {"ring", MODE, EVENT_COMMIT, [](int p) { return ui_test::SetValueAndCommit(p, MODE, 1.0); },
         {dims, hides, hidesPanel}, false},
        {"tab change", TABS, EVENT_ACTIVE_TAB_CHANGE, [](int p) { return ui_test::ChangeTab(p, TABS, 1); },
         {dims, hides, hidesPanel, dimsPage, hidesPage}, false},
        {"close box", 0, EVENT_CLOSE, [](int p) { return ui_test::ClosePanel(p); }, {hidesPanel}, true},
        {"end of the session", 0, EVENT_CLOSE, [](int p) { return EndSession(p); }, {hidesPanel}, true},
    };
    for (const Command& c : commands) {
        for (const Stop& stop : c.stops) {
            SCOPED_TRACE(std::string(c.name) + ", the entry " + stop.name);
            ASSERT_EQ(DisplayPanel(main), 0);
            for (int control : {SEND, EEPROM, MODE, TABS}) {
                ASSERT_EQ(SetCtrlAttribute(main, control, ATTR_DIMMED, 0), 0);
                ASSERT_EQ(SetCtrlAttribute(main, control, ATTR_VISIBLE, 1), 0);
            }
            ASSERT_EQ(SetTabPageAttribute(main, TABS, 1, ATTR_VISIBLE, 1), 0);
            ASSERT_EQ(SetTabPageAttribute(main, TABS, 1, ATTR_DIMMED, 0), 0);
            ASSERT_EQ(SetActiveTabPage(main, TABS, 0), 0);
            ASSERT_EQ(SetCtrlVal(main, EEPROM, 0), 0);
            ASSERT_EQ(SetCtrlVal(main, MODE, 0), 0);
            ASSERT_EQ(SetCtrlVal(main, AVERAGE, 2), 0);
            ASSERT_EQ(ui_test::EnterText(main, AVERAGE, "5"), 0);
            Events().clear();
            Reaction() = [&](const Ev& e) {
                if (e.panel == main && e.control == AVERAGE && e.event == EVENT_COMMIT)
                    stop.act(main, c.control);
            };
            const int result = c.run(main);
            Reaction() = nullptr;
            // The entry is taken either way.
            EXPECT_EQ(Count(main, AVERAGE, EVENT_COMMIT), 1);
            EXPECT_EQ(Value(AVERAGE), 5);
            if (c.runs) {
                EXPECT_EQ(result, 0);
                EXPECT_EQ(Count(main, c.control, c.event), 1);
                continue;
            }
            EXPECT_EQ(result, UIE_REFUSED);
            EXPECT_EQ(EventsOf(main, c.control), std::vector<int>{});
            EXPECT_EQ(Value(EEPROM), 0);
            EXPECT_FALSE(static_cast<QPushButton*>(ControlWidget(main, EEPROM))->isChecked());
            EXPECT_EQ(Value(MODE), 0);
            EXPECT_EQ(static_cast<QComboBox*>(ControlWidget(main, MODE))->currentIndex(), 0);
            int active = -1;
            ASSERT_EQ(GetActiveTabPage(main, TABS, &active), 0);
            EXPECT_EQ(active, 0);
        }
    }
}

// Out of range, not a number: the field shows the value in force at once, and a program
// write of that same value repaints a field whose text differs.
TEST_F(EntriesTest, AfterACommitTheFieldShowsTheValueInForce)
{
    struct Case {
        const char* name;
        int control;
        double before;
        const char* typed;
        double after;
        const char* shown;
    };
    const std::vector<Case> cases = {
        {"above the maximum, at the maximum", AVERAGE, 255, "300", 255, "255"},
        {"above the maximum", AVERAGE, 2, "300", 255, "255"},
        {"below the minimum", AVERAGE, 2, "0", 1, "1"},
        {"not a number", AVERAGE, 2, "abc", 2, "2"},
        {"emptied", AVERAGE, 7, "\b", 7, "7"},
        {"not finite", HOLD, 10.0, "nan", 10.0, "10.0 ms"},
        {"infinite", HOLD, 10.0, "inf", 10.0, "10.0 ms"},
        {"beyond a double", HOLD, 10.0, "1e999", 10.0, "10.0 ms"},
        {"with its unit", HOLD, 10.0, "12.5 ms", 12.5, "12.5 ms"},
        {"typed digits are cut as the word cuts them", HOLD, 10.0, "10.05", 10.0, "10.0 ms"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(SetCtrlVal(main, c.control, c.before), 0);
        Events().clear();
        ASSERT_EQ(ui_test::EnterText(main, c.control, c.typed), 0);
        ASSERT_EQ(ui_test::TypeKeys(main, c.control, "\n"), 0);
        EXPECT_EQ(Value(c.control), c.after);
        EXPECT_EQ(Shown(c.control), c.shown);
        EXPECT_EQ(EventsOf(main, c.control), std::vector<int>{EVENT_COMMIT});
    }
    EXPECT_EQ(Word(Value(HOLD)), 100); // 10.05 ms: the word is truncated

    // Typed, not committed: a write of the value in force shows it again.
    ASSERT_EQ(SetCtrlVal(main, AVERAGE, 255), 0);
    ASSERT_EQ(ui_test::EnterText(main, AVERAGE, "31"), 0);
    EXPECT_EQ(Shown(AVERAGE), "31");
    ASSERT_EQ(SetCtrlVal(main, AVERAGE, 255), 0);
    EXPECT_EQ(Shown(AVERAGE), "255");
    Events().clear();
    ASSERT_EQ(ui_test::Commit(main, SEND), 0);
    EXPECT_EQ(EventsOf(main, AVERAGE), std::vector<int>{}); // nothing typed stands any more
}

// Enter in a field the user did not change keeps the value with every digit, though
// the field shows four decimals; only a changed text sets a new value.
TEST_F(EntriesTest, AnUntouchedNumberKeepsItsFullValue)
{
    const double full = -0.005973193473;
    struct Case {
        const char* name;
        std::function<void(int)> act;
        double after;
    };
    const std::vector<Case> cases = {
        {"Enter", [](int p) { ui_test::TypeKeys(p, COEFF, "\n"); }, full},
        {"commit as it stands", [](int p) { ui_test::Commit(p, COEFF); }, full},
        {"the shown text typed again", [](int p) { ui_test::EnterText(p, COEFF, "-0.0060\n"); }, full},
        {"a button after an untouched field", [](int p) { ui_test::Commit(p, SEND); }, full},
        {"a changed text", [](int p) { ui_test::EnterText(p, COEFF, "-0.006\n"); }, -0.006},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(SetCtrlVal(main, COEFF, full), 0);
        ASSERT_EQ(Shown(COEFF), "-0.0060");
        c.act(main);
        double v = 0;
        ASSERT_EQ(GetCtrlVal(main, COEFF, &v), 0);
        EXPECT_EQ(v, c.after);
        EXPECT_EQ(Shown(COEFF), "-0.0060");
    }
}

// A number typed with more digits than HOLD shows is held as the value its word names
// (ten times the value, truncated), and the field shows that at once, whichever way the
// number came in: what is shown, times ten, is the word. A field without a rule keeps the
// number as typed, and what the program writes stays as written.
TEST_F(EntriesTest, AnEntryIsHeldAsItsRuleHoldsIt)
{
    auto typed = [](int control, const char* text) {
        return [control, text](int p) { return ui_test::EnterText(p, control, (std::string(text) + "\n").c_str()); };
    };
    struct Case {
        const char* name;
        int control;
        std::function<int(int)> enter;
        double value;
        const char* shown;
    };
    const std::vector<Case> cases = {
        {"10.09", HOLD, typed(HOLD, "10.09"), 10.0, "10.0 ms"},
        {"10.05", HOLD, typed(HOLD, "10.05"), 10.0, "10.0 ms"},
        {"with its unit", HOLD, typed(HOLD, "12.34 ms"), 12.3, "12.3 ms"},
        {"below a tenth", HOLD, typed(HOLD, "0.09"), 0.0, "0.0 ms"},
        {"just below the maximum", HOLD, typed(HOLD, "999.99"), 999.9, "999.9 ms"},
        {"above the maximum", HOLD, typed(HOLD, "1000.7"), 1000.0, "1000.0 ms"},
        {"typed, then a button", HOLD,
         [](int p) {
             ui_test::EnterText(p, HOLD, "10.09");
             return ui_test::Commit(p, SEND);
         },
         10.0, "10.0 ms"},
        {"typed, then an arrow up", HOLD,
         [](int p) {
             ui_test::EnterText(p, HOLD, "10.09");
             return ui_test::ClickArrow(p, HOLD, 1);
         },
         10.1, "10.1 ms"},
        {"the driver's number", HOLD, [](int p) { return ui_test::SetValueAndCommit(p, HOLD, 10.09); }, 10.0,
         "10.0 ms"},
        {"the driver's text", HOLD, [](int p) { return ui_test::SetValueAndCommit(p, HOLD, "10.09"); }, 10.0,
         "10.0 ms"},
        {"no rule: every digit kept", INTERVAL, typed(INTERVAL, "1.237"), 1.237, "1.24 s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(SetCtrlVal(main, HOLD, 20.0), 0);
        ASSERT_EQ(SetCtrlVal(main, INTERVAL, 1.0), 0);
        double atSend = -1;
        Reaction() = [&](const Ev& e) {
            if (e.control == SEND && e.event == EVENT_COMMIT)
                GetCtrlVal(main, c.control, &atSend);
        };
        ASSERT_EQ(c.enter(main), 0);
        Reaction() = nullptr;
        EXPECT_EQ(Value(c.control), c.value);
        EXPECT_EQ(Shown(c.control), c.shown);
        if (atSend >= 0) {
            EXPECT_EQ(atSend, c.value);
        }
        if (c.control == HOLD) {
            EXPECT_EQ(Word(Value(HOLD)), std::lround(std::stod(c.shown) * 10.0));
        }
    }
    ASSERT_EQ(SetCtrlVal(main, HOLD, 10.05), 0);
    EXPECT_EQ(Value(HOLD), 10.05);
    // Without its rule the field holds the number as typed again.
    ASSERT_EQ(SetCtrlEntryRule(main, HOLD, nullptr), 0);
    ASSERT_EQ(ui_test::EnterText(main, HOLD, "10.09\n"), 0);
    EXPECT_EQ(Value(HOLD), 10.09);
    EXPECT_EQ(SetCtrlEntryRule(main, SENSOR_ID, HeldAsWord), UIE_BAD_CONTROL);
}

// Two typed entries and Enter in the second: the first is taken in front of it, and its
// callback dims or hides the second. The second's commit does not run: its value stays
// the one in force, its typed text stays, and the next command that finds the field
// operable again takes it.
TEST_F(EntriesTest, AnEntryWhoseCommitDoesNotRunKeepsItsText)
{
    struct Field {
        const char* name;
        int control;
        std::function<void()> reset;
        const char* typed;
        std::function<bool()> inForce; // the value as it was
        std::function<bool()> taken;   // the typed value
    };
    const std::vector<Field> fields = {
        {"a number", HOLD, [this] { SetCtrlVal(main, HOLD, 10.0); }, "12.3",
         [this] { return Value(HOLD) == 10.0; }, [this] { return Value(HOLD) == 12.3; }},
        {"a text", SENSOR_ID, [this] { SetCtrlVal(main, SENSOR_ID, "old"); }, "new",
         [this] { return Text(main, SENSOR_ID) == "old"; }, [this] { return Text(main, SENSOR_ID) == "new"; }},
    };
    struct Press {
        const char* name;
        std::function<int(int panel, int control)> act;
        int result;
    };
    const std::vector<Press> presses = {
        {"the Enter key", [](int p, int c) { return ui_test::TypeKeys(p, c, "\n"); }, 0},
        {"the driver's commit", [](int p, int c) { return ui_test::Commit(p, c); }, UIE_REFUSED},
    };
    for (const Field& f : fields) {
        for (const Press& press : presses) {
            for (const int attribute : {ATTR_DIMMED, ATTR_VISIBLE}) {
                SCOPED_TRACE(std::string(f.name) + ", " + press.name + (attribute == ATTR_DIMMED ? ", dimmed" : ", hidden"));
                f.reset();
                ASSERT_EQ(SetCtrlVal(main, AVERAGE, 2), 0);
                ASSERT_EQ(ui_test::EnterText(main, AVERAGE, "5"), 0);
                ASSERT_EQ(ui_test::EnterText(main, f.control, f.typed), 0);
                Events().clear();
                Reaction() = [&](const Ev& e) {
                    if (e.control == AVERAGE && e.event == EVENT_COMMIT)
                        SetCtrlAttribute(main, f.control, attribute, attribute == ATTR_DIMMED ? 1 : 0);
                };
                EXPECT_EQ(press.act(main, f.control), press.result);
                Reaction() = nullptr;
                EXPECT_EQ(Count(main, AVERAGE, EVENT_COMMIT), 1);
                EXPECT_EQ(Value(AVERAGE), 5);
                EXPECT_EQ(EventsOf(main, f.control), std::vector<int>{});
                EXPECT_TRUE(f.inForce());
                EXPECT_EQ(Shown(f.control), f.typed);
                // Back in reach, the field's text is what the next command takes.
                ASSERT_EQ(SetCtrlAttribute(main, f.control, ATTR_DIMMED, 0), 0);
                ASSERT_EQ(SetCtrlAttribute(main, f.control, ATTR_VISIBLE, 1), 0);
                ASSERT_EQ(ui_test::Commit(main, SEND), 0);
                EXPECT_EQ(EventsOf(main, f.control), std::vector<int>{EVENT_COMMIT});
                EXPECT_TRUE(f.taken());
                EXPECT_EQ(Shown(f.control), f.control == HOLD ? "12.3 ms" : f.typed);
            }
        }
    }
}

// A text edited back to the one in force is no change: neither a command nor leaving the
// field takes it, so nothing commits and nothing its callback would dim is dimmed. Enter
// commits it all the same, as Enter on any field does.
TEST_F(EntriesTest, AnEditBackToTheValueInForceIsNoChange)
{
    struct Case {
        const char* name;
        int control;
        std::function<void()> before;
        std::function<void()> edit;
        const char* shown;
    };
    const std::vector<Case> cases = {
        {"a key and Backspace", FREE, [this] { SetCtrlVal(main, FREE, "10001"); },
         [this] { ui_test::TypeKeys(main, FREE, "1\b"); }, "10001"},
        {"the same text typed over it", FREE, [this] { SetCtrlVal(main, FREE, "10001"); },
         [this] { ui_test::EnterText(main, FREE, "10001"); }, "10001"},
        {"the number it shows", AVERAGE, [this] { SetCtrlVal(main, AVERAGE, 7); },
         [this] { ui_test::EnterText(main, AVERAGE, "7"); }, "7"},
        {"the same number written otherwise", AVERAGE, [this] { SetCtrlVal(main, AVERAGE, 7); },
         [this] { ui_test::EnterText(main, AVERAGE, "7.0"); }, "7"},
        {"a number its rule holds as the value in force", HOLD, [this] { SetCtrlVal(main, HOLD, 10.0); },
         [this] { ui_test::EnterText(main, HOLD, "10.04"); }, "10.0 ms"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(SetCtrlAttribute(main, SEND, ATTR_DIMMED, 0), 0);
        c.before();
        c.edit();
        Events().clear();
        Reaction() = [&](const Ev& e) {
            if (e.control == c.control && e.event == EVENT_COMMIT)
                SetCtrlAttribute(main, SEND, ATTR_DIMMED, 1); // a changed setting dims ACCEPT
        };
        EXPECT_EQ(ui_test::Commit(main, SEND), 0);
        EXPECT_EQ(EventsOf(main, c.control), std::vector<int>{});
        EXPECT_EQ(Count(main, SEND, EVENT_COMMIT), 1);
        EXPECT_EQ(Shown(c.control), c.shown);
        // Enter on it is a commit.
        c.edit();
        EXPECT_EQ(ui_test::TypeKeys(main, c.control, "\n"), 0);
        Reaction() = nullptr;
        EXPECT_EQ(EventsOf(main, c.control), std::vector<int>{EVENT_COMMIT});
        EXPECT_TRUE(ui_test::Ctrl(main, SEND).dimmed);
    }
}

// Text typed into a field when a popup opens over it is taken before the popup opens (its
// callback sees no popup yet), whatever the popup: a modal panel, a message, a
// confirmation, a file dialog. Behind the popup the field could take nothing.
TEST_F(EntriesTest, AnEntryIsTakenBeforeAPopupOpensOverIt)
{
    const int code = LoadPanel(0, "test_entries.uir", 2);
    ASSERT_GT(code, 0);
    struct Opener {
        const char* name;
        std::function<void()> open;
    };
    const std::vector<Opener> openers = {
        {"a modal panel", [code] { InstallPopup(code); }},
        {"a message", [] { MessagePopup("INFO!", "Help text."); }},
        {"a confirmation", [] { ConfirmPopup("ATTENTION!", "Go on?"); }},
        {"a file dialog", [] {
             char path[MAX_PATHNAME_LEN] = "";
             FileSelectPopup("", "*.ini", "", "Load", VAL_LOAD_BUTTON, 0, 0, 1, 0, path);
         }},
    };
    for (const Opener& o : openers) {
        SCOPED_TRACE(o.name);
        ui_test::ClearPopups();
        ASSERT_EQ(SetCtrlVal(main, AVERAGE, 88), 0);
        ASSERT_EQ(SetCtrlVal(main, SENSOR_ID, ""), 0);
        ASSERT_EQ(ui_test::EnterText(main, AVERAGE, "55"), 0);
        ASSERT_EQ(ui_test::EnterText(main, SENSOR_ID, "Line A"), 0);
        Events().clear();
        int popupAtCommit = -1;
        size_t shownAtCommit = 99;
        Reaction() = [&](const Ev& e) {
            if (e.control == AVERAGE && e.event == EVENT_COMMIT) {
                popupAtCommit = ui_test::ActivePopupPanel();
                shownAtCommit = ui_test::Popups().size();
            }
            if (e.control == SEND && e.event == EVENT_RIGHT_DOUBLE_CLICK)
                o.open();
        };
        ASSERT_EQ(ui_test::RightDoubleClick(main, SEND), 0);
        Reaction() = nullptr;
        EXPECT_EQ(Count(main, AVERAGE, EVENT_COMMIT), 1);
        EXPECT_EQ(Count(main, SENSOR_ID, EVENT_COMMIT), 1);
        EXPECT_EQ(popupAtCommit, 0);
        EXPECT_EQ(shownAtCommit, 0u);
        EXPECT_EQ(Value(AVERAGE), 55);
        EXPECT_EQ(Shown(AVERAGE), "55");
        EXPECT_EQ(Text(main, SENSOR_ID), "Line A");
        RemovePopup(1);
    }
}

// Arrows and the wheel step onto the digits the field shows: HOLD at 10.0 three clicks up
// holds 10.3 (the word 103), not 10.299999...
TEST_F(EntriesTest, StepsLandOnTheShownDigits)
{
    struct Case {
        const char* name;
        int control;
        double start;
        bool wheel;
        int steps;
        double value;
        const char* shown;
        int word; // -1: not a HOLD value
    };
    const std::vector<Case> cases = {
        {"three clicks up", HOLD, 10.0, false, 3, 10.3, "10.3 ms", 103},
        {"six clicks up", HOLD, 10.0, false, 6, 10.6, "10.6 ms", 106},
        {"five notches up", HOLD, 10.0, true, 5, 10.5, "10.5 ms", 105},
        {"three clicks down", HOLD, 2.5, false, -3, 2.2, "2.2 ms", 22},
        {"seventy clicks down", HOLD, 10.0, false, -70, 3.0, "3.0 ms", 30},
        {"down to the minimum", HOLD, 0.2, true, -4, 0.0, "0.0 ms", 0},
        {"from a typed value", HOLD, 10.05, false, 1, 10.2, "10.2 ms", 102},
        {"quarter steps", INTERVAL, 1.0, false, 3, 1.75, "1.75 s", -1},
        {"whole numbers", AVERAGE, 254, true, 3, 255, "255", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(SetCtrlVal(main, c.control, c.start), 0);
        Events().clear();
        const int acted = c.wheel ? ui_test::TurnWheel(main, c.control, c.steps)
                                  : ui_test::ClickArrow(main, c.control, c.steps);
        ASSERT_EQ(acted, 0);
        EXPECT_EQ(Value(c.control), c.value);
        EXPECT_EQ(Shown(c.control), c.shown);
        if (c.word >= 0) {
            EXPECT_EQ(Word(Value(c.control)), c.word);
        }
        EXPECT_EQ(Count(main, c.control, EVENT_COMMIT), std::abs(c.steps));
    }
    // A step after typing goes from the number typed, as the user reads it.
    ASSERT_EQ(SetCtrlVal(main, HOLD, 10.0), 0);
    ASSERT_EQ(ui_test::EnterText(main, HOLD, "12.3"), 0);
    Events().clear();
    ASSERT_EQ(ui_test::ClickArrow(main, HOLD, 1), 0);
    EXPECT_EQ(Value(HOLD), 12.4);
    EXPECT_EQ(Shown(HOLD), "12.4 ms");
    EXPECT_EQ(Count(main, HOLD, EVENT_COMMIT), 1);
    // An indicator does not step.
    ASSERT_EQ(SetCtrlAttribute(main, HOLD, ATTR_CTRL_MODE, VAL_INDICATOR), 0);
    EXPECT_EQ(ui_test::ClickArrow(main, HOLD, 1), UIE_REFUSED);
    EXPECT_EQ(ui_test::TurnWheel(main, HOLD, 1), UIE_REFUSED);
}

// A one-line field holds what its buffer keeps (12 bytes here), counted in UTF-8: what is
// typed, pasted or written past that is cut where it went in, never inside a character,
// and a line break becomes a blank.
TEST_F(EntriesTest, AOneLineFieldShowsWhatIsKept)
{
    struct Case {
        const char* name;
        int control;
        const char* before; // written by the program
        int cursor;         // where the user puts the cursor (-1: at the end)
        const char* typed;  // typed key by key
        const char* pasted;
        const char* after;
    };
    const std::vector<Case> cases = {
        {"umlauts count two bytes", SENSOR_ID, "", -1, "ääääääää", "", "ääääää"},
        {"no character is split", SENSOR_ID, "abcdefghijk", -1, "ü", "", "abcdefghijk"},
        {"a paste is cut at its end", SENSOR_ID, "abcdefghij", -1, "", "XYZ", "abcdefghijXY"},
        {"a paste in the middle keeps what follows", SENSOR_ID, "abcdefghij", 2, "", "XYZ", "abXYcdefghij"},
        {"umlauts pasted in the middle", SENSOR_ID, "abcdefghij", 2, "", "äö", "abäcdefghij"},
        {"a line break becomes a blank", SENSOR_ID, "", -1, "", "Line A\nB", "Line A B"},
        {"CR LF is one blank", SENSOR_ID, "", -1, "", "x\r\ny", "x y"},
        {"other breaks too", FREE, "", -1, "", "a\rb\xe2\x80\xa8" "c", "a b c"},
        {"no limit", FREE, "", -1, "", "Förderband Ende", "Förderband Ende"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(SetCtrlVal(main, c.control, c.before), 0);
        auto* edit = static_cast<QLineEdit*>(ControlWidget(main, c.control));
        if (c.cursor >= 0)
            edit->setCursorPosition(c.cursor);
        if (*c.typed) {
            ASSERT_EQ(ui_test::TypeKeys(main, c.control, c.typed), 0);
        }
        if (*c.pasted) {
            ASSERT_EQ(ui_test::Paste(main, c.control, c.pasted), 0);
        }
        EXPECT_EQ(Shown(c.control), c.after);
        // Taken, the text is the value: the program's buffer of limit + 1 bytes holds all
        // that is shown.
        ASSERT_EQ(ui_test::Commit(main, c.control), 0);
        char buffer[13];
        ASSERT_EQ(GetCtrlVal(main, c.control, buffer, sizeof buffer), 0);
        if (c.control == SENSOR_ID) {
            EXPECT_STREQ(buffer, c.after);
        }
    }
    // What the program writes is held to the same rule.
    ASSERT_EQ(SetCtrlVal(main, SENSOR_ID, "abcdefghijkü"), 0);
    EXPECT_EQ(Shown(SENSOR_ID), "abcdefghijk");
    ASSERT_EQ(SetCtrlVal(main, SENSOR_ID, "Line A\r\nB"), 0);
    EXPECT_EQ(Shown(SENSOR_ID), "Line A B");
}

// A text box takes line breaks; what is typed or pasted past its limit is cut where it
// went in, and one undo takes the whole paste back.
TEST_F(EntriesTest, ATextBoxKeepsWhatItsBufferHolds)
{
    ASSERT_EQ(ui_test::TypeKeys(main, COMMENT, "üüüüüüü"), 0);
    EXPECT_EQ(Shown(COMMENT), "üüüüüü");
    ASSERT_EQ(ResetTextBox(main, COMMENT, "ab\ncd"), 0);
    auto* box = static_cast<QPlainTextEdit*>(ControlWidget(main, COMMENT));
    QTextCursor at = box->textCursor();
    at.setPosition(2);
    box->setTextCursor(at);
    ASSERT_EQ(ui_test::Paste(main, COMMENT, "1\n2345678"), 0);
    EXPECT_EQ(Shown(COMMENT), "ab1\n23456\ncd");
    QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Shown(COMMENT), "ab\ncd");
    // The driver's own setting is held to the limit too.
    ASSERT_EQ(ui_test::SetValueAndCommit(main, COMMENT, "0123456789aä"), 0);
    EXPECT_EQ(Shown(COMMENT), "0123456789a");
}

// The real widgets: keys typed into the field without Enter, then a click on the
// button or its key; the field keeps the focus, and the program's dimming of it during
// the command keeps what it took.
class RealEntriesTest : public EntriesTest {
protected:
    void SetUp() override
    {
        EntriesTest::SetUp();
        window = PanelWidget(main);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        window->activateWindow();
        QApplication::setActiveWindow(window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }
    void TypeWithoutEnter(int control, const char* text)
    {
        QWidget* w = ControlWidget(main, control);
        w->setFocus();
        static_cast<QAbstractSpinBox*>(w)->selectAll();
        QTest::keyClicks(w, text);
    }
    QWidget* window = nullptr;
};

TEST_F(RealEntriesTest, AClickOrItsKeyTakesWhatWasTyped)
{
    double seen = 0;
    Reaction() = [&](const Ev& e) {
        if (e.control == SEND && e.event == EVENT_COMMIT) {
            GetCtrlVal(main, AVERAGE, &seen);
            // The program dims its fields while it sends, and enables them after.
            SetCtrlAttribute(main, AVERAGE, ATTR_DIMMED, 1);
            SetCtrlAttribute(main, AVERAGE, ATTR_DIMMED, 0);
        }
    };
    TypeWithoutEnter(AVERAGE, "5");
    QTest::mouseClick(ControlWidget(main, SEND), Qt::LeftButton);
    EXPECT_EQ(seen, 5);
    EXPECT_EQ(Value(AVERAGE), 5);
    EXPECT_EQ(Shown(AVERAGE), "5");

    TypeWithoutEnter(AVERAGE, "300");
    QTest::keyClick(window, Qt::Key_F9);
    EXPECT_EQ(seen, 255);
    EXPECT_EQ(Shown(AVERAGE), "255");
    EXPECT_EQ(Count(main, AVERAGE, EVENT_COMMIT), 2);

    // Leaving the field for another takes the entry too; entering and leaving changes nothing.
    SetCtrlVal(main, COEFF, -0.005973193473);
    TypeWithoutEnter(HOLD, "12.5");
    ControlWidget(main, COEFF)->setFocus();
    EXPECT_EQ(Value(HOLD), 12.5);
    ControlWidget(main, INTERVAL)->setFocus();
    EXPECT_EQ(Value(COEFF), -0.005973193473);
}

// Typed without Enter, then a click or a key whose control the entry's commit dims or
// hides: the entry is taken, the command does not run, the toggle and the tab control
// stay as they were.
TEST_F(RealEntriesTest, AClickOrKeyThatTheTypedEntryDimsOrHidesDoesNotRun)
{
    struct Press {
        const char* name;
        int control;
        std::function<void()> act;
    };
    const std::vector<Press> presses = {
        {"click", SEND, [this] { QTest::mouseClick(ControlWidget(main, SEND), Qt::LeftButton); }},
        {"key", SEND, [this] { QTest::keyClick(window, Qt::Key_F9); }},
        {"toggle click", EEPROM, [this] { QTest::mouseClick(ControlWidget(main, EEPROM), Qt::LeftButton); }},
        {"tab click", TABS, [this] {
             QTabBar* bar = static_cast<QTabWidget*>(ControlWidget(main, TABS))->tabBar();
             QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
         }},
    };
    struct Stop {
        const char* name;
        int attribute;
        int value;
    };
    for (const Press& p : presses) {
        for (const Stop& stop : {Stop{"dims", ATTR_DIMMED, 1}, Stop{"hides", ATTR_VISIBLE, 0}}) {
            SCOPED_TRACE(std::string(p.name) + ", the entry " + stop.name + " it");
            ASSERT_EQ(SetCtrlAttribute(main, p.control, ATTR_DIMMED, 0), 0);
            ASSERT_EQ(SetCtrlAttribute(main, p.control, ATTR_VISIBLE, 1), 0);
            ASSERT_EQ(SetCtrlVal(main, EEPROM, 0), 0);
            ASSERT_EQ(SetActiveTabPage(main, TABS, 0), 0);
            ASSERT_EQ(SetCtrlVal(main, AVERAGE, 2), 0);
            Reaction() = [&](const Ev& e) {
                if (e.control == AVERAGE && e.event == EVENT_COMMIT)
                    SetCtrlAttribute(main, p.control, stop.attribute, stop.value);
            };
            TypeWithoutEnter(AVERAGE, "5");
            Events().clear();
            p.act();
            Reaction() = nullptr;
            EXPECT_EQ(Count(main, AVERAGE, EVENT_COMMIT), 1);
            EXPECT_EQ(Value(AVERAGE), 5);
            EXPECT_EQ(Count(main, p.control, EVENT_COMMIT), 0);
            EXPECT_EQ(Count(main, p.control, EVENT_VAL_CHANGED), 0);
            EXPECT_EQ(Count(main, TABS, EVENT_ACTIVE_TAB_CHANGE), 0);
            EXPECT_EQ(Value(EEPROM), 0);
            EXPECT_FALSE(static_cast<QPushButton*>(ControlWidget(main, EEPROM))->isChecked());
            EXPECT_EQ(static_cast<QTabWidget*>(ControlWidget(main, TABS))->currentIndex(), 0);
        }
    }
}

TEST_F(RealEntriesTest, ArrowClicksAndPastesThroughTheWidgets)
{
    auto* box = static_cast<NumericBox*>(ControlWidget(main, HOLD));
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(box, Qt::LeftButton, {}, box->arrowCentre(true));
    EXPECT_EQ(Value(HOLD), 10.3);
    EXPECT_EQ(Word(Value(HOLD)), 103);
    QTest::mouseClick(box, Qt::LeftButton, {}, box->arrowCentre(false));
    EXPECT_EQ(Value(HOLD), 10.2);

    QWidget* id = ControlWidget(main, SENSOR_ID);
    id->setFocus();
    QApplication::clipboard()->setText("Line A\nB");
    QTest::keyClick(id, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Shown(SENSOR_ID), "Line A B");
    for (int i = 0; i < 3; ++i)
        QTest::sendKeyEvent(QTest::Click, id, Qt::Key_unknown, QStringLiteral("ä"), Qt::NoModifier);
    EXPECT_EQ(Shown(SENSOR_ID), "Line A Bää"); // 12 bytes: the third does not fit
}

// The real window: typed without Enter, then the right double-click that opens a modal
// panel over the field. The entry is taken before the popup takes the focus, and stays
// taken once the popup is gone.
TEST_F(RealEntriesTest, APopupOverATypedFieldTakesItsEntryFirst)
{
    const int code = LoadPanel(0, "test_entries.uir", 2);
    ASSERT_GT(code, 0);
    ASSERT_EQ(SetCtrlVal(main, AVERAGE, 88), 0);
    Reaction() = [&](const Ev& e) {
        if (e.control == SEND && e.event == EVENT_RIGHT_DOUBLE_CLICK)
            InstallPopup(code);
    };
    TypeWithoutEnter(AVERAGE, "55");
    QTest::mouseDClick(ControlWidget(main, SEND), Qt::RightButton);
    Reaction() = nullptr;
    ASSERT_EQ(ui_test::ActivePopupPanel(), code);
    ASSERT_TRUE(QTest::qWaitForWindowActive(PanelWidget(code)));
    EXPECT_EQ(Value(AVERAGE), 55);
    EXPECT_EQ(Shown(AVERAGE), "55");
    EXPECT_EQ(Count(main, AVERAGE, EVENT_COMMIT), 1);
    ASSERT_EQ(RemovePopup(0), 0);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    EXPECT_EQ(Value(AVERAGE), 55);
    EXPECT_EQ(Shown(AVERAGE), "55");
}

// The real keys: one typed and taken back with Backspace, then a click on the button, or
// the focus on another field: no commit, and the button runs.
TEST_F(RealEntriesTest, AKeyTakenBackIsNoChange)
{
    ASSERT_EQ(SetCtrlVal(main, FREE, "10001"), 0);
    Reaction() = [&](const Ev& e) {
        if (e.control == FREE && e.event == EVENT_COMMIT)
            SetCtrlAttribute(main, SEND, ATTR_DIMMED, 1);
    };
    QWidget* free = ControlWidget(main, FREE);
    free->setFocus();
    static_cast<QLineEdit*>(free)->end(false);
    QTest::keyClick(free, Qt::Key_1);
    QTest::keyClick(free, Qt::Key_Backspace);
    QTest::mouseClick(ControlWidget(main, SEND), Qt::LeftButton);
    EXPECT_EQ(Count(main, FREE, EVENT_COMMIT), 0);
    EXPECT_EQ(Count(main, SEND, EVENT_COMMIT), 1);
    free->setFocus();
    QTest::keyClick(free, Qt::Key_1);
    QTest::keyClick(free, Qt::Key_Backspace);
    ControlWidget(main, AVERAGE)->setFocus();
    Reaction() = nullptr;
    EXPECT_EQ(Count(main, FREE, EVENT_COMMIT), 0);
    EXPECT_FALSE(ui_test::Ctrl(main, SEND).dimmed);
    EXPECT_EQ(Shown(FREE), "10001");
}
