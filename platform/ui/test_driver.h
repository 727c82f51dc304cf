// Test driver: acts as the user on the panels of a program running in the same
// process (Qt's offscreen platform), through the dispatch real input takes.
//
//   InitRunTime(argc, argv, table);            // as the program does
//   ui_test::Enable();                         // popups never block from now on
//   ui_test::AnswerConfirm(1);                 // the next ConfirmPopup answers yes
//   ui_test::AnswerFile(VAL_NEW_FILE_SELECTED, dir + "/Parameter.ini");
//   EXPECT_EQ(ui_test::Commit(mainPanel, 8), 0);        // clicks the button: EVENT_COMMIT
//   EXPECT_EQ(ui_test::Popups().back().text, "No file was selected!");
//   EXPECT_TRUE(ui_test::Ctrl(commPage, 9).dimmed);
//   ui_test::When([] { return goRunning; }, [] { ui_test::Commit(mainPanel, STOP); },
//                 20000, [] { /* fail the test */ });                     // while GO's loop runs
//   ui_test::Reset();                          // between tests: no panels, no records
//
// Every action answers 0 when its events went out, or a negative code of ui.h:
// UIE_REFUSED for a control that is dimmed, hidden, in indicator mode (clicks
// still go out), on a hidden panel or page, or behind a modal popup, also when the
// typed fields taken in front of a command made it so (the command then does not run).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ui_test {

// Turns the driver on for the rest of the process: message, confirm and file
// popups are recorded and answered from the queues below without showing.
void Enable();
bool Enabled();

// ---- Acting as the user -------------------------------------------------------
// A button click, Enter in a field, or a ring committed as it stands. A numeric takes
// what was typed into it as Enter does (a text left as it was keeps the value), and
// before any other commit or popup every typed numeric or string field whose text
// changes its value takes it.
int Commit(int panel, int control);
// Types or picks a value, then commits: numerics (held to their range and entry rule)
// and slides (to their range), rings (the value must be an item's), strings and text
// boxes (the text replaces what was there, cut to the control's maximum length).
int SetValueAndCommit(int panel, int control, double value);
int SetValueAndCommit(int panel, int control, const char* text);
// Flips a toggle button: EVENT_VAL_CHANGED, then EVENT_COMMIT.
int Toggle(int panel, int control);
// Mouse clicks; control 0 clicks the panel itself.
int LeftClick(int panel, int control);
int LeftDoubleClick(int panel, int control);
int RightClick(int panel, int control);
int RightDoubleClick(int panel, int control);
// A shortcut key ("F9" .. "F12") pressed in the window that holds panel.
int PressShortcut(int panel, const char* key);
// The window's close box: EVENT_CLOSE to the panel's callback.
int ClosePanel(int panel);
// Clicks a page of a tab control: EVENT_ACTIVE_TAB_CHANGE (old, new index).
int ChangeTab(int panel, int tab, int pageIndex);
// Drags a graph cursor (1 or 2) to (x, y): EVENT_VAL_CHANGED with the cursor number;
// refused where the user cannot move the cursors.
int MoveGraphCursor(int panel, int control, int cursor, double x, double y);
// Drags a zoom rectangle: both axes manual to the given ranges, then EVENT_ZOOM.
int ZoomGraph(int panel, int control, double xMin, double xMax, double yMin, double yMax);
// Picks entry index of a combo box's drop-down list: the text, then EVENT_COMMIT.
int ChooseComboItem(int panel, int control, int index);
// Types into a string field, a numeric field or a text box key by key through its
// widget, at its cursor, as a keyboard does (no copy of the whole text is made); '\n'
// presses Enter, which commits a one-line field (a text box takes a new line), and
// '\b' Backspace.
int TypeKeys(int panel, int control, const char* keys);
// Selects the whole text of such a field (Ctrl+A) and types text in its place, without
// Enter: the entry stays open, as when the user goes on to a button or a key.
int EnterText(int panel, int control, const char* text);
// Pastes text through the clipboard (Ctrl+V) at the field's cursor, in place of a
// selection; nothing commits.
int Paste(int panel, int control, const char* text);
// Clicks the up arrow of a numeric field (steps > 0) or its down arrow, |steps| times,
// with the mouse: each click steps once and commits.
int ClickArrow(int panel, int control, int steps);
// Turns the mouse wheel over a numeric field by notches (> 0: up), one event a notch.
int TurnWheel(int panel, int control, int notches);

// ---- Popups -------------------------------------------------------------------
// Answers for the next popups, first in first out. A message popup is acknowledged
// (OK) at once; without a queued answer a confirmation answers 0 (no) and a file
// dialog 0 (nothing selected).
void AnswerConfirm(int answer);
void AnswerFile(int result, const std::string& path = "");

enum class PopupKind { Message, Confirm, File };
struct Popup {
    PopupKind kind = PopupKind::Message;
    std::string title;
    std::string text;      // the message or question; for a file dialog its default file name or pattern
    std::string directory; // file dialogs: the default directory
    int answer = 0;        // what the popup answered
    std::string path;      // file dialogs: the path handed back
};
// Every popup shown since the last ClearPopups, oldest first.
const std::vector<Popup>& Popups();
void ClearPopups(); // the record and the queued answers
// Runs while a popup is "open" (after it is recorded, before it answers). When the
// action makes the program quit, the popup answers as cancelled (0), as a real one does.
void OnPopup(std::function<void(const Popup&)> action);

// ---- Reading state ------------------------------------------------------------
struct CtrlState {
    bool exists = false;
    bool visible = false;
    bool dimmed = false;
    int mode = 0;          // VAL_INDICATOR, VAL_HOT or VAL_VALIDATE
    bool operable = false; // a user could commit it now
    double value = 0.0;    // numerics, slides, rings, toggles, LEDs
    std::string text;      // what GetCtrlVal gives as text (a password shows its mask)
    std::string label;
};
CtrlState Ctrl(int panel, int control);
// What the control's widget shows the user now: a field's text as drawn (a numeric
// fitted to its width, typed text not yet taken), else what GetCtrlVal gives as text.
std::string ShownText(int panel, int control);

struct PanelState {
    bool exists = false;
    bool displayed = false;
    bool popup = false; // installed as a modal popup
    int left = 0, top = 0, width = 0, height = 0; // as GetPanelAttribute answers
    int zoom = 0;
    std::string title;
};
PanelState PanelInfo(int panel);
// A graph as drawn: its plots oldest first, the axis ranges in force and cursors.
struct GraphPlot {
    std::vector<double> x;
    std::vector<double> y;
    uint32_t color = 0; // 0xRRGGBB
};
struct GraphState {
    bool exists = false; // false also when the control is no graph
    std::vector<GraphPlot> plots;
    double xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    bool xManual = false, yManual = false;
    std::vector<std::pair<double, double>> cursors; // (x, y) of cursors 1, 2
};
GraphState Graph(int panel, int control);

// A strip chart: the values each trace keeps, oldest first.
struct StripState {
    bool exists = false;
    std::vector<std::vector<double>> traces;
    int pointsPerScreen = 0;
    double yMin = 0, yMax = 0;
    bool yManual = false;
};
StripState Strip(int panel, int control);

// The innermost installed popup panel, or 0.
int ActivePopupPanel();
// The title of the real dialog shown modally now (the print dialog), "" when none.
std::string ActiveModalTitle();
// The id of the control with that resource constant on the panel, or 0.
int ControlId(int panel, const char* constant);

// ---- The loop -----------------------------------------------------------------
// Runs action from event processing after ms milliseconds (inside whatever wait
// then runs: RunUserInterface, ProcessSystemEvents, RunFor). Called before
// InitRunTime, the delay still counts from the call.
void After(int ms, std::function<void()> action);
// Runs action from event processing as soon as condition() holds, polled every
// millisecond inside whatever wait then runs. When boundMs pass first, timedOut runs
// instead. Called before InitRunTime, it starts with the run-time.
void When(std::function<bool()> condition, std::function<void()> action, int boundMs,
          std::function<void()> timedOut);
// Processes events for ms milliseconds.
void RunFor(int ms);
// Discards every panel, removes popups, clears the popup record, the queued
// answers, the When steps still waiting and a pending QuitUserInterface.
void Reset();

} // namespace ui_test
