// The run-time's own model: panels and controls behind the integer handles of
// ui.h, and the helpers the implementation files share. Private to platform/ui.
#pragma once

#include "platform/ui/ui.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <map>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QPoint;
class PanelSurface;

namespace ui_impl {

enum class Kind {
    CommandButton,
    ToggleButton,
    Numeric,
    String,
    TextBox,
    TextMessage,
    Ring,
    Slide,
    Led,
    Picture,
    Decoration,
    Graph,
    StripChart,
    Tab,
};

enum class ValueType { Int, Unsigned, Double };

struct RingItem {
    QString label;
    double value = 0.0;
};

struct Panel;

struct Control {
    int id = 0;
    QString constant;
    Kind kind = Kind::TextMessage;
    Panel* panel = nullptr;
    QPointer<QWidget> widget; // the body
    QPointer<QLabel> label;   // shown above the body; null for kinds that show it inside
    QRectF design;            // body geometry in the panel's resource units
    bool autoSize = false;    // text messages made at run time follow their text

    CtrlCallbackPtr callback = nullptr;
    void* callbackData = nullptr;
    int mode = VAL_HOT;
    bool dimmed = false;
    bool visible = true;

    QString labelText;
    int shortcutKey = 0; // Qt::Key_F9 .. Qt::Key_F12, or 0

    // Values: numerics, slides, rings, toggles and LEDs keep theirs here.
    ValueType type = ValueType::Double;
    double value = 0.0;
    bool hasRange = false;
    double min = 0.0;
    double max = 0.0;
    double increment = 1.0;
    int precision = 2;
    QString unit;
    int maxLength = 0; // strings and text boxes; 0 = no limit
    std::vector<RingItem> items;
    // Numerics: the value a number the user enters is held as (the program's rule).
    EntryRulePtr entryRule = nullptr;
    // A field whose typed entry is being taken: no other commit takes it meanwhile.
    bool taking = false;

    // Look (-1: the style's own).
    int frameColor = -1;
    int fillColor = -1;
    int textColor = -1;
    int textBgColor = -1;
    int buttonColor = -1;
    int onColor = 0x30D040;
    int offColor = 0x303030;
    QString fontName;        // as set; unknown names draw in the default face
    double pointSize = 9.0;  // at scale 1
    bool bold = false;

    // Combo box on a string control.
    bool combo = false;
    QStringList comboItems;
    bool comboDropVisible = true;
    int comboFrameColor = -1;

    // Password control on a string control.
    bool password = false;
    QChar maskChar = QChar('*');

    // Tab control: its pages' panel handles.
    std::vector<int> pages;
    int lastTab = 0;
};

struct Panel {
    int handle = 0;
    int resourceId = 0;
    QString constant;
    QString title;
    Panel* parent = nullptr;    // child panels and tab pages
    bool isPage = false;
    int tabControl = 0;         // for pages: the tab control on parent
    QPointer<PanelSurface> widget;
    PanelCallbackPtr callback = nullptr;
    void* callbackData = nullptr;
    QSizeF designSize;          // resource size: the unit of its controls
    QRectF geometry;            // child panels: in the parent's units
    std::map<int, std::unique_ptr<Control>> controls;
    std::vector<int> children;  // child panels (not pages)
    bool displayed = false;
};

struct Runtime {
    bool initialised = false;
    CallbackTable table;
    std::map<int, std::unique_ptr<Panel>> panels;
    int nextHandle = 1;
    int firstTopLevel = 0;
    std::vector<int> popups; // installed popups, innermost last
    QString defaultFamily;
};

Runtime& RT();

Panel* FindPanel(int handle);
Control* FindControl(int panel, int control);
Panel* TopLevelOf(Panel* p);
// Finds a control: 0, or UIE_BAD_PANEL / UIE_BAD_CONTROL (also for another kind).
int Lookup(int panel, int control, Control** out);
int LookupKind(int panel, int control, Kind kind, Control** out);
// ATTR_LEFT, ATTR_TOP, ATTR_WIDTH or ATTR_HEIGHT of r; false for other attributes.
bool RectAttribute(const QRectF& r, int attribute, int* value);
// Cuts UTF-8 text to size - 1 bytes without splitting a character (size > 0).
void CopyText(const QString& text, char* buffer, size_t size);
// The scale from the panel's resource units to its widget's pixels.
double ScaleX(const Panel& p);
double ScaleY(const Panel& p);
double FontScale(const Panel& p);

// ---- Building and look (panels.cpp, controls.cpp) ----
void LayoutPanel(Panel& p);
void RaiseWindow(QWidget* w); // to the front and active
void ApplyLook(Control& c);       // fonts and colours
void ApplyState(Control& c);      // visible, dimmed, mode
void ShowValue(Control& c);       // the value into the widget
QString ValueText(const Control& c);
// A numeric's text, then the same value with fewer digits (doubles), for a narrow field.
QStringList NumericTexts(const Control& c);
QFont ControlFont(const Control& c);
QColor Rgb(int rgb);
QString FamilyFor(const QString& name);
// A picture file through the platform's reader (a plain file only, never waited on):
// 0, UIE_FILE_NOT_FOUND when it is missing, UIE_BAD_FILE when it cannot be read or shown.
int ReadImageFile(const std::string& path, QImage* image);
double CoerceValue(const Control& c, double v);
// The number that a numeric's field shows for v names (v itself for other kinds).
double ShownNumber(const Control& c, double v);
// The value a number the user enters into a numeric is held as: within the range and
// type, then by the control's entry rule.
double EntryValue(const Control& c, double v);

// ---- Events (events.cpp) ----
// Connects a control's widget signals to the user-input entry points below.
void WireControl(Control& c);
// Attaches the mouse filter to a widget and all its descendants.
void WatchInput(Control& c, QWidget* w);
void WatchPanelInput(Panel& p);
int SendControlEvent(int panel, int control, int event, int data1, int data2);
int SendPanelEvent(int panel, int event, int data1, int data2);

// User input, from the Qt handlers and the test driver alike. Each answers 0
// when the event went out, or a negative code when the control refused it.
// Before a command (a commit, a toggle, a tab change, a close) and before a popup
// opens, numeric and string fields take what the user typed into them, as Enter does,
// where it changes the value in force; a command whose control (or tab page) their
// callbacks dimmed, hid or discarded does not run then, but a close always does.
int UserCommit(int panel, int control);
// A value the user chose (a ring's item, a toggle's state, a slide's position, a
// numeric's step) goes in and commits, a toggle's with EVENT_VAL_CHANGED first; a
// refused choice leaves the control showing the value in force.
int UserChoose(int panel, int control, double value);
// Every operable field whose typed text changes its value takes it, as Enter does, but
// the one given; a text that changes nothing gives way to the value in force.
void CommitTypedEntries(int exceptPanel = 0, int exceptControl = 0);
// Enter: a numeric or string field takes its typed text, then commits (also when the
// text changes nothing); other controls commit. A commit that does not run leaves the
// value in force and the typed text.
int UserEnter(int panel, int control);
int UserMouse(int panel, int control, int event, int y, int x); // control 0: the panel
int UserClose(int panel);
int UserTabChange(int panel, int tab, int newIndex);
int UserCursorMoved(int panel, int control, int cursor);
int UserZoom(int panel, int control);
int UserShortcut(int panel, int control);
int UserComboChoose(int panel, int control, int index);
// Whether a modal popup keeps input away from this panel.
bool BlockedByPopup(const Panel& p);
// Refusal for commits and value changes: dimmed, hidden, indicator or blocked.
int Operable(const Control& c);

// ---- Repaints (paint_pace.cpp) ----
// Holds windows' repaints to the screen's pace; the held one follows within a frame.
void InstallPaintPacer();

// ---- Discarding ----
void DropPanel(int handle); // from the registry, with its children and pages

// ---- Popups (popups.cpp) ----
// Takes a panel off the popup stack, and off the screen.
void ForgetPopup(int handle);
// Closes the message, confirmation, file and print dialogs and the drop-down lists
// that wait for an answer (each answers as if cancelled).
void CloseOpenDialogs();
// Runs a drop-down menu modally: the quit closes it (no choice), and once the program
// is quitting it does not open.
QAction* ExecMenu(QMenu& menu, const QPoint& at);

// ---- The loop (loop.cpp) ----
// The program is ending: QuitUserInterface was called inside the outermost loop.
bool Exiting();

} // namespace ui_impl
