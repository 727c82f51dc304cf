// User-interface services: panels from resource files, controls addressed by
// (panel handle, control id), popups, graphs, strip charts, the combo box, the
// password control and the event loop. No Qt type appears here.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// ---- Error codes (every failing call answers one of these) --------------------
constexpr int UIE_NOT_INITIALISED = -1;   // InitRunTime has not run
constexpr int UIE_BAD_PANEL = -2;         // no panel with that handle
constexpr int UIE_BAD_CONTROL = -3;       // no control with that id on the panel
constexpr int UIE_BAD_ATTRIBUTE = -4;     // attribute unknown or not for this control
constexpr int UIE_BAD_VALUE = -5;         // value out of range or of the wrong kind
constexpr int UIE_FILE_NOT_FOUND = -6;    // resource or image file missing
constexpr int UIE_BAD_FILE = -7;          // resource file malformed, image unreadable
constexpr int UIE_PANEL_NOT_IN_FILE = -8; // resource file has no panel with that id
constexpr int UIE_UNKNOWN_CALLBACK = -9;  // a callback name not in the program's table
constexpr int UIE_NOT_FOUND = -10;        // item, page or plot not there
constexpr int UIE_REFUSED = -11;          // not possible in the current state

// ---- Events -----------------------------------------------------------------
constexpr int EVENT_NONE = 0;
constexpr int EVENT_COMMIT = 1;
constexpr int EVENT_VAL_CHANGED = 2;
constexpr int EVENT_LEFT_CLICK = 3;
constexpr int EVENT_LEFT_DOUBLE_CLICK = 4;
constexpr int EVENT_RIGHT_CLICK = 5;
constexpr int EVENT_RIGHT_DOUBLE_CLICK = 6;
constexpr int EVENT_CLOSE = 11;
constexpr int EVENT_ACTIVE_TAB_CHANGE = 31;
constexpr int EVENT_ZOOM = 40;

using CtrlCallbackPtr = int (*)(int panel, int control, int event, void* callbackData,
                                int eventData1, int eventData2);
using PanelCallbackPtr = int (*)(int panel, int event, void* callbackData, int eventData1,
                                 int eventData2);

// The program's table of function names: every callback a resource file names
// must stand here, or loading its panel fails.
struct CallbackTable {
    std::vector<std::pair<std::string, CtrlCallbackPtr>> controls;
    std::vector<std::pair<std::string, PanelCallbackPtr>> panels;
};

// Initialises the run-time with the program's arguments and callback table.
// Answers 1 on success, 0 on failure.
int InitRunTime(int argc, char** argv, const CallbackTable& table);

// ---- Panels -----------------------------------------------------------------
// Loads panel id of the resource file (a name relative to the program directory)
// as a window (parent 0) or as a child of parent. Answers the handle, or a
// negative code (and one line on standard error) when the file is missing or
// malformed, the id is not in it or a callback is not in the table.
int LoadPanel(int parentPanel, const char* resourceFile, int panelId);
int DisplayPanel(int panel);
int HidePanel(int panel);
int DiscardPanel(int panel); // with its child panels

constexpr int VAL_AUTO_CENTER = -2147483647 - 1;
int SetPanelPos(int panel, int top, int left);
int SetPanelSize(int panel, int height, int width);

// The area that windows may take (without the desktop's panels and docks) of the
// screen that holds the most of the given window rectangle, or of the primary
// screen when none holds any of it; in the units of the panel geometry.
int GetScreenArea(int top, int left, int height, int width, int* areaTop, int* areaLeft,
                  int* areaHeight, int* areaWidth);

// Panel attributes.
constexpr int ATTR_TITLE = 1;
constexpr int ATTR_WINDOW_ZOOM = 2;
constexpr int ATTR_LEFT = 3;
constexpr int ATTR_TOP = 4;
constexpr int ATTR_WIDTH = 5;
constexpr int ATTR_HEIGHT = 6;
constexpr int VAL_NO_ZOOM = 0;
constexpr int VAL_MINIMIZE = 1;
constexpr int VAL_MAXIMIZE = 2;

int SetPanelAttribute(int panel, int attribute, int value);
int SetPanelAttribute(int panel, int attribute, const char* value);
int GetPanelAttribute(int panel, int attribute, int* value);

// Shows a panel modally: only it takes input until RemovePopup. Returns at once.
// Like the message popups it opens centred on the window it belongs to (the
// innermost popup, else the active window), wholly on that window's screen, and
// at least as wide as its title needs.
int InstallPopup(int panel);
int RemovePopup(int removeAll);

// ---- Tab controls -----------------------------------------------------------
int GetPanelHandleFromTabPage(int panel, int tabControl, int pageIndex, int* pagePanel);
int GetActiveTabPage(int panel, int tabControl, int* pageIndex);
int SetActiveTabPage(int panel, int tabControl, int pageIndex);
int SetTabPageAttribute(int panel, int tabControl, int pageIndex, int attribute, int value);
int GetTabPageAttribute(int panel, int tabControl, int pageIndex, int attribute, int* value);

// ---- Controls ---------------------------------------------------------------
// Numeric values convert to the control's type and are held within its range;
// reading a double control into an integer truncates toward zero (and holds the
// result within the integer type). On a text box SetCtrlVal appends. On a ring
// SetCtrlVal selects the item with that value (the text form: with that label);
// a value that no item has stays the ring's value and shows as its number.
int SetCtrlVal(int panel, int control, int value);
int SetCtrlVal(int panel, int control, unsigned value);
int SetCtrlVal(int panel, int control, double value);
int SetCtrlVal(int panel, int control, const char* value);
int GetCtrlVal(int panel, int control, int* value);
int GetCtrlVal(int panel, int control, unsigned short* value);
int GetCtrlVal(int panel, int control, unsigned* value);
int GetCtrlVal(int panel, int control, double* value);
// The text of a string, text box, text message or numeric, or the label of the
// chosen ring item, cut to bufferSize - 1 bytes (never inside a UTF-8 character).
// A password control gives its mask characters; its text comes from
// PasswordCtrl_GetAttribute.
int GetCtrlVal(int panel, int control, char* buffer, size_t bufferSize);
int ResetTextBox(int panel, int control, const char* text);

// A numeric field's rule for what the user enters: rule(number) is the value a typed,
// stepped or chosen number is held as (within the range), and the field shows it at once.
// A program whose word is derived from the value by cutting digits gives that derivation
// here, so the field shows what is sent. Without a rule (nullptr) the number is held as
// entered. Values the program sets are not touched.
using EntryRulePtr = double (*)(double entered);
int SetCtrlEntryRule(int panel, int control, EntryRulePtr rule);

// Control attributes (ATTR_LEFT, ATTR_TOP, ATTR_WIDTH, ATTR_HEIGHT also apply).
constexpr int ATTR_DIMMED = 10;
constexpr int ATTR_VISIBLE = 11;
constexpr int ATTR_FRAME_COLOR = 12;
constexpr int ATTR_CTRL_MODE = 13;
constexpr int ATTR_TEXT_COLOR = 14;
constexpr int ATTR_TEXT_FONT = 15;
constexpr int ATTR_TEXT_POINT_SIZE = 16;
constexpr int ATTR_TEXT_BGCOLOR = 17;
constexpr int ATTR_PRECISION = 18;
constexpr int ATTR_CMD_BUTTON_COLOR = 19;
constexpr int ATTR_POINTS_PER_SCREEN = 20;
constexpr int ATTR_LABEL_TEXT = 21;

constexpr int VAL_INDICATOR = 0;
constexpr int VAL_HOT = 1;
constexpr int VAL_VALIDATE = 2;

int SetCtrlAttribute(int panel, int control, int attribute, int value);
int SetCtrlAttribute(int panel, int control, int attribute, double value);
int SetCtrlAttribute(int panel, int control, int attribute, const char* value);
int GetCtrlAttribute(int panel, int control, int attribute, int* value);
int GetCtrlAttribute(int panel, int control, int attribute, double* value);
int GetCtrlAttribute(int panel, int control, int attribute, char* buffer, size_t bufferSize);

// Adds a control at run time; answers its id.
constexpr int CTRL_TEXT_MSG = 1;
int NewCtrl(int panel, int style, const char* label, int top, int left);
int DisplayImageFile(int panel, int control, const char* path);

// Colours are 0xRRGGBB.
constexpr int VAL_BLACK = 0x000000;
constexpr int VAL_WHITE = 0xFFFFFF;
constexpr int VAL_RED = 0xFF0000;
constexpr int VAL_GREEN = 0x00FF00;
constexpr int VAL_BLUE = 0x0000FF;

// ---- Popups -----------------------------------------------------------------
int MessagePopup(const char* title, const char* message);
// 1 for yes, 0 for no.
int ConfirmPopup(const char* title, const char* question);

constexpr int VAL_OK_BUTTON = 0;
constexpr int VAL_SELECT_BUTTON = 1;
constexpr int VAL_SAVE_BUTTON = 2;
constexpr int VAL_LOAD_BUTTON = 3;
constexpr int VAL_NO_FILE_SELECTED = 0;
constexpr int VAL_EXISTING_FILE_SELECTED = 1;
constexpr int VAL_NEW_FILE_SELECTED = 2;
// Answers 0 (nothing selected), 1 (an existing file), 2 (a new name) or a
// negative code; the chosen path goes to pathName (MAX_PATHNAME_LEN bytes).
// Without a choice pathName keeps what it held; a path too long for it is
// refused (negative) rather than cut. Directory and extension are never locked
// and the dialog can always be cancelled.
int FileSelectPopup(const char* defaultDirectory, const char* defaultFileSpec,
                    const char* fileTypeList, const char* title, int buttonLabel,
                    int restrictDirectory, int restrictExtension, int allowCancel,
                    int allowMakeDirectory, char* pathName);

int SetWaitCursor(int on);

// ---- Graphs and strip charts ------------------------------------------------
constexpr int VAL_DOUBLE = 1;
constexpr int VAL_INTEGER = 2;               // signed 32-bit
constexpr int VAL_UNSIGNED_SHORT_INTEGER = 3;

constexpr int VAL_THIN_LINE = 0;
constexpr int VAL_CONNECTED_POINTS = 1;
constexpr int VAL_SCATTER = 2;
constexpr int VAL_NO_POINT = 0;
constexpr int VAL_SOLID_CIRCLE = 1;
constexpr int VAL_SOLID_SQUARE = 2;
constexpr int VAL_SOLID = 0;
constexpr int VAL_DASH = 1;
constexpr int VAL_DOT = 2;

constexpr int VAL_XAXIS = 0;
constexpr int VAL_LEFT_YAXIS = 1;
constexpr int VAL_MANUAL = 0;
constexpr int VAL_AUTOSCALE = 1;

constexpr int VAL_IMMEDIATE_DRAW = 1;
constexpr int VAL_DELAYED_DRAW = 0;

// Answers a plot handle > 0, or a negative code.
int PlotXY(int panel, int control, const void* xArray, const void* yArray, int numberOfPoints,
           int xDataType, int yDataType, int plotStyle, int pointStyle, int lineStyle,
           int pointFrequency, int color);
int PlotY(int panel, int control, const void* yArray, int numberOfPoints, int yDataType,
          int plotStyle, int pointStyle, int lineStyle, int pointFrequency, int color);
// plotHandle -1 deletes all plots.
int DeleteGraphPlot(int panel, int control, int plotHandle, int refresh);
int SetAxisScalingMode(int panel, int control, int axis, int mode, double min, double max);
// Cursors are numbered 1 and 2.
int GetGraphCursor(int panel, int control, int cursor, double* x, double* y);
int SetGraphCursor(int panel, int control, int cursor, double x, double y);

// Appends n values to a strip chart; with k traces value i goes to trace i % k.
int PlotStripChart(int panel, int control, const void* values, int numberOfPoints, int startingIndex,
                   int skipCount, int dataType);

// ---- Combo box on a string control --------------------------------------------
constexpr int ATTR_COMBO_ITEM_COUNT = 100;   // read only
int Combo_NewComboBox(int panel, int control);
int Combo_DiscardComboBox(int panel, int control);
int Combo_InsertComboItem(int panel, int control, int index, const char* text);
// count -1: to the end of the list.
int Combo_DeleteComboItem(int panel, int control, int index, int count);
// Answers 0 with *index set, or a negative code when the text is not in the list.
int Combo_GetIndexFromValue(int panel, int control, int* index, const char* text);
int Combo_GetValueFromIndex(int panel, int control, int index, char* buffer, size_t bufferSize);
// ATTR_FRAME_COLOR, ATTR_VISIBLE (the drop-down part), ATTR_COMBO_ITEM_COUNT.
int Combo_SetComboAttribute(int panel, int control, int attribute, int value);
int Combo_GetComboAttribute(int panel, int control, int attribute, int* value);

// ---- Password control on a string control -------------------------------------
constexpr int ATTR_PASSWORD_VAL = 200;
constexpr int ATTR_PASSWORD_MAX_LENGTH = 201;
constexpr int ATTR_PASSWORD_MASK_CHARACTER = 202;
int PasswordCtrl_ConvertFromString(int panel, int control);
int PasswordCtrl_SetAttribute(int panel, int control, int attribute, int value);
int PasswordCtrl_SetAttribute(int panel, int control, int attribute, const char* value);
int PasswordCtrl_GetAttribute(int panel, int control, int attribute, char* buffer, size_t bufferSize);

// ---- Event loop -------------------------------------------------------------
// Runs until QuitUserInterface; returns its code once the outermost callback has returned.
int RunUserInterface();
int QuitUserInterface(int code);
// 1 from the moment QuitUserInterface is called inside the running loop until that
// loop has returned: the program is ending, so an operation whose popup or wait the
// quit ended starts nothing more.
int UserInterfaceQuitting();
// Runs what is pending and returns; it never sleeps. Safe to call from callbacks:
// what it runs runs nested. Before InitRunTime it serves the descriptor watches alone.
int ProcessSystemEvents();
// The same, except that when nothing is pending it sleeps until something comes
// (an event, a watched descriptor such as a serial port's or a TCP connection's)
// or the platform Timer() reaches deadline (a negative deadline: no limit), and
// runs what came. A wait built of it costs no processor time while nothing happens.
int ProcessSystemEventsUntil(double deadline);
// Once QuitUserInterface has been called from inside a callback, message and
// confirmation popups no longer open (a confirmation answers no) and the open ones
// close: ending the program ends every wait.
