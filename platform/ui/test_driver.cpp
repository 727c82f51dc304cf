/*
 * Drives the UI run-time without a person, for tests: scripted clicks, keys, values and closes go
 * through the same User* entry points and Qt events as real input, so callbacks run as on the
 * screen. Message, confirmation and file popups are answered from queues of scripted answers and
 * recorded in order, and an optional hook sees each one as it appears. The read-back functions
 * report a control's, panel's, graph's or strip chart's state from the run-time model and widgets.
 * All driver state sits in the one static Driver behind D(); timed steps made before the run-time
 * exists wait in it until StartPendingActions, and Reset clears it with the panels between tests.
 */
#include "platform/ui/test_driver.h"
#include "platform/utility/utility.h"

#include "platform/ui/runtime.h"
#include "platform/ui/ui_internal.h"
#include "platform/ui/widgets.h"

#include "platform/graph/graph_widget.h"
#include "platform/graph/strip_chart_widget.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <memory>

using namespace ui_impl;

namespace ui_impl {
void ResetLoop(); // loop.cpp
}

namespace {

struct Driver {
    bool on = false;
    // Confirmation answers, taken front first, one per confirmation shown; when empty, the popup's
    // own default answer stands.
    std::deque<int> confirms;
    // Result and path pairs for file popups, taken front first in the same way.
    std::deque<std::pair<int, std::string>> files;
    // Every popup shown, in order, until ClearPopups.
    std::vector<ui_test::Popup> popups;
    std::function<void(const ui_test::Popup&)> onPopup;
    struct Later {
        std::chrono::steady_clock::time_point due;
        std::function<void()> action;
    };
    std::vector<Later> pending; // After() calls made before the run-time existed
    std::vector<QPointer<QTimer>> whens; // the polls of When steps still waiting
};

// A function-local static, so the driver is built on first use and exists before any run-time
// does.
Driver& D()
{
    static Driver d;
    return d;
}

std::string S(const QString& s) { return s.toStdString(); }

// The caller returns p's answer, so both p and the recorded copy are set to cancelled on a quit;
// the index is checked because the onPopup hook may have cleared the list.
void Shown(ui_test::Popup& p)
{
    D().popups.push_back(p);
    const size_t index = D().popups.size() - 1;
    if (D().onPopup)
        D().onPopup(D().popups.back());
    // A quit while the popup was open closes it as cancelled, as on the screen.
    if (Exiting()) {
        p.answer = 0;
        p.path.clear();
        if (index < D().popups.size()) {
            D().popups[index].answer = 0;
            D().popups[index].path.clear();
        }
    }
}

// Control 0 addresses the panel itself at point (0, 0); a control gets the rounded centre of its
// design rectangle, passed y before x as UserMouse takes them, e.g. design (10, 20, 40, 30) gives
// x 30, y 35.
int CenterEvent(int panel, int control, int event)
{
    Control* c = FindControl(panel, control);
    if (control != 0 && !c)
        return FindPanel(panel) ? UIE_BAD_CONTROL : UIE_BAD_PANEL;
    QPointF centre = c ? c->design.center() : QPointF(0, 0);
    return UserMouse(panel, control, event, static_cast<int>(std::lround(centre.y())),
                     static_cast<int>(std::lround(centre.x())));
}

} // namespace

namespace ui_impl {

// Each delay counts from when After was called: one queued for 500 ms that is started 200 ms later
// gets a 300 ms timer, and an overdue one fires at 0.
void StartPendingActions()
{
    auto now = std::chrono::steady_clock::now();
    for (auto& later : D().pending) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(later.due - now);
        QTimer::singleShot(std::max<long long>(0, left.count()), QCoreApplication::instance(),
                           std::move(later.action));
    }
    D().pending.clear();
}

bool DriverOn() { return D().on; }

int DriverMessage(const QString& title, const QString& text)
{
    ui_test::Popup p;
    p.kind = ui_test::PopupKind::Message;
    p.title = S(title);
    p.text = S(text);
    Shown(p);
    return 0;
}

// Any nonzero queued answer becomes 1; Shown may still turn it to 0 when the program is quitting.
int DriverConfirm(const QString& title, const QString& text)
{
    ui_test::Popup p;
    p.kind = ui_test::PopupKind::Confirm;
    p.title = S(title);
    p.text = S(text);
    if (!D().confirms.empty()) {
        p.answer = D().confirms.front() ? 1 : 0;
        D().confirms.pop_front();
    }
    Shown(p);
    return p.answer;
}

// The file spec is recorded as the popup's text; path must not be null, as it is written even when
// no answer was queued.
int DriverFile(const QString& title, const QString& directory, const QString& fileSpec, QString* path)
{
    ui_test::Popup p;
    p.kind = ui_test::PopupKind::File;
    p.title = S(title);
    p.text = S(fileSpec);
    p.directory = S(directory);
    if (!D().files.empty()) {
        p.answer = D().files.front().first;
        p.path = D().files.front().second;
        D().files.pop_front();
    }
    Shown(p);
    *path = QString::fromStdString(p.path);
    return p.answer;
}

} // namespace ui_impl

namespace ui_test {

void Enable() { D().on = true; }
bool Enabled() { return D().on; }

int Commit(int panel, int control) { return UserEnter(panel, control); }

// NaN is refused for Int and Unsigned types; a ring accepts only a value equal to one of its
// items' values, and other kinds are refused with UIE_BAD_VALUE.
int SetValueAndCommit(int panel, int control, double value)
{
    Control* c;
    if (int e = Lookup(panel, control, &c))
        return e;
    if (int e = Operable(*c))
        return e;
    switch (c->kind) {
    case Kind::Numeric:
        if (std::isnan(value) && c->type != ValueType::Double)
            return UIE_BAD_VALUE;
        // Typed and Enter: held as the field holds an entry, and only if the commit runs.
        return UserChoose(panel, control, EntryValue(*c, value));
    case Kind::Slide:
        if (std::isnan(value) && c->type != ValueType::Double)
            return UIE_BAD_VALUE;
        // A slide's value goes in range- and type-coerced, without a numeric's entry rule.
        return UserChoose(panel, control, CoerceValue(*c, value));
    case Kind::Ring: {
        bool found = false;
        for (const RingItem& item : c->items)
            found = found || item.value == value;
        if (!found)
            return UIE_NOT_FOUND;
        return UserChoose(panel, control, value);
    }
    default:
        return UIE_BAD_VALUE;
    }
}

// Strings are typed and entered; a text box takes the text with its signals blocked and then
// commits; a numeric parses the trimmed text, and text that does not parse puts the value in force
// back in the field and still commits.
int SetValueAndCommit(int panel, int control, const char* text)
{
    Control* c;
    if (int e = Lookup(panel, control, &c))
        return e;
    if (!text)
        return UIE_BAD_VALUE;
    if (int e = Operable(*c))
        return e;
    QString t = QString::fromUtf8(text);
    switch (c->kind) {
    case Kind::String:
        // Typed and Enter: a commit that does not run keeps the typed text.
        static_cast<StringField*>(c->widget.data())->typeText(t);
        return UserEnter(panel, control);
    case Kind::TextBox: {
        auto* box = static_cast<TextBoxWidget*>(c->widget.data());
        if (c->maxLength > 0)
            t = CutToUtf8(t, c->maxLength);
        QSignalBlocker block(box);
        box->setPlainText(t);
        box->clearEdited();
        break;
    }
    case Kind::Numeric: {
        bool ok = false;
        double v = t.trimmed().toDouble(&ok);
        if (ok)
            return UserChoose(panel, control, EntryValue(*c, v));
        ShowValue(*c);
        break;
    }
    default:
        return UIE_BAD_VALUE;
    }
    return UserCommit(panel, control);
}

// Any nonzero value turns to 0 and zero turns to 1.
int Toggle(int panel, int control)
{
    Control* c;
    if (int e = LookupKind(panel, control, Kind::ToggleButton, &c))
        return e;
    if (int e = Operable(*c))
        return e;
    return UserChoose(panel, control, c->value != 0 ? 0 : 1);
}

int LeftClick(int panel, int control) { return CenterEvent(panel, control, EVENT_LEFT_CLICK); }
int LeftDoubleClick(int panel, int control)
{
    return CenterEvent(panel, control, EVENT_LEFT_DOUBLE_CLICK);
}
int RightClick(int panel, int control) { return CenterEvent(panel, control, EVENT_RIGHT_CLICK); }
int RightDoubleClick(int panel, int control)
{
    return CenterEvent(panel, control, EVENT_RIGHT_DOUBLE_CLICK);
}

// Only the exact names F9 to F12 are accepted, and a null key is refused; the first operable
// command button found, by panel handle then control id, takes the press, and UIE_REFUSED means
// none did.
int PressShortcut(int panel, const char* key)
{
    Panel* p = FindPanel(panel);
    if (!p)
        return UIE_BAD_PANEL;
    static const std::pair<const char*, int> keys[] = {
        {"F9", Qt::Key_F9}, {"F10", Qt::Key_F10}, {"F11", Qt::Key_F11}, {"F12", Qt::Key_F12}};
    int code = 0;
    for (auto& [n, k] : keys)
        if (key && std::string(key) == n)
            code = k;
    if (!code)
        return UIE_BAD_VALUE;
    // The window's buttons with that key, its child panels and pages included.
    Panel* top = TopLevelOf(p);
    for (auto& [h, q] : RT().panels) {
        if (TopLevelOf(q.get()) != top)
            continue;
        for (auto& [id, c] : q->controls)
            if (c->kind == Kind::CommandButton && c->shortcutKey == code && Operable(*c) == 0)
                return UserShortcut(h, id);
    }
    return UIE_REFUSED;
}

int ClosePanel(int panel) { return UserClose(panel); }

int ChangeTab(int panel, int tab, int pageIndex) { return UserTabChange(panel, tab, pageIndex); }

int MoveGraphCursor(int panel, int control, int cursor, double x, double y)
{
    Control* c;
    if (int e = LookupKind(panel, control, Kind::Graph, &c))
        return e;
    if (int e = Operable(*c))
        return e;
    auto* g = static_cast<GraphWidget*>(c->widget.data());
    // The cursor moves on the widget before the event goes out; UIE_NOT_FOUND when the widget
    // rejects the cursor number.
    if (!g->cursorsMovable())
        return UIE_REFUSED;
    if (!g->setCursor(cursor, x, y))
        return UIE_NOT_FOUND;
    return UserCursorMoved(panel, control, cursor);
}

// Both axes become manually scaled to the given ranges before the zoom event goes out.
int ZoomGraph(int panel, int control, double xMin, double xMax, double yMin, double yMax)
{
    Control* c;
    if (int e = LookupKind(panel, control, Kind::Graph, &c))
        return e;
    if (int e = Operable(*c))
        return e;
    auto* g = static_cast<GraphWidget*>(c->widget.data());
    g->setAxisScaling(GraphWidget::X_AXIS, true, xMin, xMax);
    g->setAxisScaling(GraphWidget::LEFT_Y_AXIS, true, yMin, yMax);
    return UserZoom(panel, control);
}

int ChooseComboItem(int panel, int control, int index)
{
    return UserComboChoose(panel, control, index);
}

namespace {

// A field the keyboard can type into, within the user's reach.
int TypingTarget(int panel, int control, Control** c)
{
    if (int e = Lookup(panel, control, c))
        return e;
    if ((*c)->kind != Kind::String && (*c)->kind != Kind::Numeric && (*c)->kind != Kind::TextBox)
        return UIE_BAD_CONTROL;
    return Operable(**c);
}

// Press and release are sent synchronously, so the widget has handled both before this returns.
void SendKey(QWidget* w, int key, Qt::KeyboardModifiers modifiers, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QCoreApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QCoreApplication::sendEvent(w, &release);
}

// A mouse button press and release at pos of w, as one click.
void Click(QWidget* w, QPointF pos)
{
    const QPointF global = w->mapToGlobal(pos);
    QMouseEvent press(QEvent::MouseButtonPress, pos, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, pos, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &release);
}

} // namespace

// A newline becomes Return with text "\r" and a backspace becomes Backspace; every other character
// goes as text with no key code.
int TypeKeys(int panel, int control, const char* keys)
{
    Control* c;
    if (int e = TypingTarget(panel, control, &c))
        return e;
    if (!keys)
        return UIE_BAD_VALUE;
    for (const char* k = keys; *k; ++k) {
        // A callback run by a key may have discarded the panel.
        c = FindControl(panel, control);
        if (!c || !c->widget)
            return UIE_BAD_CONTROL;
        // One UTF-8 character at a time.
        size_t length = 1;
        while ((static_cast<unsigned char>(k[length]) & 0xC0) == 0x80)
            ++length;
        const bool enter = *k == '\n';
        const bool backspace = *k == '\b';
        const QString text = enter       ? QStringLiteral("\r")
                             : backspace ? QStringLiteral("\b")
                                         : QString::fromUtf8(k, static_cast<qsizetype>(length));
        const int key = enter ? Qt::Key_Return : backspace ? Qt::Key_Backspace : Qt::Key_unknown;
        SendKey(c->widget.data(), key, Qt::NoModifier, text);
        // Past the character's last byte; the loop's increment then moves to the next character.
        k += length - 1;
    }
    return 0;
}

int EnterText(int panel, int control, const char* text)
{
    Control* c;
    if (int e = TypingTarget(panel, control, &c))
        return e;
    if (!text)
        return UIE_BAD_VALUE;
    // Ctrl+A first selects the field's whole text, so the typed text replaces it.
    SendKey(c->widget.data(), Qt::Key_A, Qt::ControlModifier, QString());
    return TypeKeys(panel, control, text);
}

int Paste(int panel, int control, const char* text)
{
    Control* c;
    if (int e = TypingTarget(panel, control, &c))
        return e;
    if (!text)
        return UIE_BAD_VALUE;
    // Replaces the system clipboard's text; 0 answers only that the keys were sent, not that the
    // field took the paste.
    QGuiApplication::clipboard()->setText(QString::fromUtf8(text));
    SendKey(c->widget.data(), Qt::Key_V, Qt::ControlModifier, QString());
    return 0;
}

namespace {

// Acts times times on an operable numeric field's widget, as long as it stays so: a
// callback run by one action may have discarded the panel or dimmed the field.
int ActOnNumeric(int panel, int control, int times, const std::function<void(NumericBox*)>& act)
{
    Control* c;
    if (int e = LookupKind(panel, control, Kind::Numeric, &c))
        return e;
    if (int e = Operable(*c))
        return e;
    for (int i = 0; i < times; ++i) {
        c = FindControl(panel, control);
        if (!c || !c->widget)
            return UIE_BAD_CONTROL;
        if (int e = Operable(*c))
            return e;
        act(static_cast<NumericBox*>(c->widget.data()));
    }
    return 0;
}

} // namespace

int ClickArrow(int panel, int control, int steps)
{
    // The sign picks the up arrow (positive) or the down arrow, the magnitude how many clicks.
    return ActOnNumeric(panel, control, std::abs(steps),
                        [steps](NumericBox* box) { Click(box, box->arrowCentre(steps > 0)); });
}

int TurnWheel(int panel, int control, int notches)
{
    return ActOnNumeric(panel, control, std::abs(notches), [notches](NumericBox* box) {
        const QPointF pos = QRectF(box->rect()).center();
        // 120 is one notch of Qt's angle delta, in eighths of a degree.
        QWheelEvent wheel(pos, box->mapToGlobal(pos), QPoint(), QPoint(0, notches > 0 ? 120 : -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(box, &wheel);
    });
}

void AnswerConfirm(int answer) { D().confirms.push_back(answer); }
void AnswerFile(int result, const std::string& path) { D().files.emplace_back(result, path); }
const std::vector<Popup>& Popups() { return D().popups; }

// Also drops any confirmation and file answers still queued.
void ClearPopups()
{
    D().popups.clear();
    D().confirms.clear();
    D().files.clear();
}

void OnPopup(std::function<void(const Popup&)> action) { D().onPopup = std::move(action); }

// A control that does not exist gives a state left at its defaults; text is filled only when
// GetCtrlVal succeeds into the 4096-byte buffer.
CtrlState Ctrl(int panel, int control)
{
    CtrlState s;
    Control* c = FindControl(panel, control);
    if (!c)
        return s;
    s.exists = true;
    s.visible = c->visible;
    s.dimmed = c->dimmed;
    s.mode = c->mode;
    s.operable = Operable(*c) == 0;
    s.value = c->value;
    char buffer[4096];
    if (GetCtrlVal(panel, control, buffer, sizeof buffer) == 0)
        s.text = buffer;
    s.label = S(c->labelText);
    return s;
}

// What the widget shows, which may differ from the value in force while typed text is pending.
std::string ShownText(int panel, int control)
{
    Control* c = FindControl(panel, control);
    if (!c || !c->widget)
        return std::string();
    switch (c->kind) {
    case Kind::Numeric: {
        auto* box = static_cast<NumericBox*>(c->widget.data());
        box->grab(); // a value set while no entry is open is fitted as the field paints
        return S(box->edit()->text());
    }
    case Kind::String:
        return S(static_cast<StringField*>(c->widget.data())->text());
    case Kind::TextBox:
        return S(static_cast<TextBoxWidget*>(c->widget.data())->toPlainText());
    default:
        return Ctrl(panel, control).text;
    }
}

// The panel counts as a popup while it is on the run-time's popup stack; zoom is read for
// top-level panels only.
PanelState PanelInfo(int panel)
{
    PanelState s;
    Panel* p = FindPanel(panel);
    if (!p)
        return s;
    s.exists = true;
    s.displayed = p->displayed;
    for (int h : RT().popups)
        s.popup = s.popup || h == panel;
    GetPanelAttribute(panel, ATTR_LEFT, &s.left);
    GetPanelAttribute(panel, ATTR_TOP, &s.top);
    GetPanelAttribute(panel, ATTR_WIDTH, &s.width);
    GetPanelAttribute(panel, ATTR_HEIGHT, &s.height);
    if (!p->parent)
        GetPanelAttribute(panel, ATTR_WINDOW_ZOOM, &s.zoom);
    s.title = S(p->title);
    return s;
}

GraphState Graph(int panel, int control)
{
    GraphState s;
    Control* c;
    if (LookupKind(panel, control, Kind::Graph, &c))
        return s;
    auto* g = static_cast<GraphWidget*>(c->widget.data());
    s.exists = true;
    for (int h : g->plotHandles()) {
        GraphPlot plot;
        g->plotData(h, &plot.x, &plot.y, &plot.color);
        s.plots.push_back(std::move(plot));
    }
    graph_math::Range x = g->axisRange(GraphWidget::X_AXIS);
    graph_math::Range y = g->axisRange(GraphWidget::LEFT_Y_AXIS);
    s.xMin = x.min;
    s.xMax = x.max;
    s.yMin = y.min;
    s.yMax = y.max;
    s.xManual = g->axisManual(GraphWidget::X_AXIS);
    s.yManual = g->axisManual(GraphWidget::LEFT_Y_AXIS);
    // Graph cursors are numbered from 1.
    for (int i = 1; i <= g->cursorCount(); ++i)
        s.cursors.emplace_back(g->cursor(i).x, g->cursor(i).y);
    return s;
}

StripState Strip(int panel, int control)
{
    StripState s;
    Control* c;
    if (LookupKind(panel, control, Kind::StripChart, &c))
        return s;
    auto* chart = static_cast<StripChartWidget*>(c->widget.data());
    s.exists = true;
    for (int t = 0; t < chart->traceCount(); ++t)
        s.traces.push_back(chart->traceValues(t));
    s.pointsPerScreen = chart->pointsPerScreen();
    graph_math::Range y = chart->yRange();
    s.yMin = y.min;
    s.yMax = y.max;
    s.yManual = chart->yManual();
    return s;
}

// The innermost installed popup, or 0 when none is open.
int ActivePopupPanel() { return RT().popups.empty() ? 0 : RT().popups.back(); }

std::string ActiveModalTitle()
{
    QWidget* w = QApplication::activeModalWidget();
    return w ? S(w->windowTitle()) : std::string();
}

// The first control, in id order, whose constant matches; 0 when none does or the panel is
// unknown.
int ControlId(int panel, const char* constant)
{
    Panel* p = FindPanel(panel);
    if (!p || !constant)
        return 0;
    for (auto& [id, c] : p->controls)
        if (c->constant == QString::fromUtf8(constant))
            return id;
    return 0;
}

// Before the application object exists the action is queued with its due time and started by
// StartPendingActions.
void After(int ms, std::function<void()> action)
{
    if (!QCoreApplication::instance()) {
        // Before InitRunTime: the delay counts from now, the timer starts with the run-time.
        D().pending.push_back({std::chrono::steady_clock::now() + std::chrono::milliseconds(ms),
                               std::move(action)});
        return;
    }
    QTimer::singleShot(ms, QCoreApplication::instance(), std::move(action));
}

// Polls condition every millisecond and runs action once it holds, or timedOut once boundMs has
// passed since the poll started; before the run-time exists the whole step is deferred to start
// with it.
void When(std::function<bool()> condition, std::function<void()> action, int boundMs,
          std::function<void()> timedOut)
{
    if (!QCoreApplication::instance()) {
        After(0, [=] { When(condition, action, boundMs, timedOut); });
        return;
    }
    auto* poll = new QTimer(QCoreApplication::instance());
    poll->setInterval(1);
    // Polls already finished were deleted, leaving null pointers, which are pruned before the new
    // one is kept.
    std::erase_if(D().whens, [](const QPointer<QTimer>& p) { return p.isNull(); });
    D().whens.push_back(poll);
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    QObject::connect(poll, &QTimer::timeout, poll, [=] {
        // Stopped first: the action may wait itself, and this poll must not run inside it.
        if (condition()) {
            poll->stop();
            poll->deleteLater();
            action();
        } else if (started->elapsed() >= boundMs) {
            poll->stop();
            poll->deleteLater();
            timedOut();
        }
    });
    poll->start();
}

void RunFor(int ms)
{
    // Timer counts in seconds, hence ms / 1000.
    const double end = Timer() + ms / 1000.0;
    while (Timer() < end)
        ProcessSystemEventsUntil(end);
}

void Reset()
{
    RT().popups.clear();
    // Handles are gathered first because discarding a panel changes the registry being walked;
    // child panels and pages go with their top-level panel.
    std::vector<int> tops;
    for (auto& [h, p] : RT().panels)
        if (!p->parent)
            tops.push_back(h);
    for (int h : tops)
        DiscardPanel(h);
    // Runs the pending deferred deletions now, so the discarded widgets are gone before the next
    // test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    RT().firstTopLevel = 0;
    ClearPopups();
    D().onPopup = nullptr;
    D().pending.clear();
    // Deletes the polls of When steps still waiting, so none fires into the next test; deleted
    // ones are already null.
    for (const QPointer<QTimer>& poll : D().whens)
        delete poll.data();
    D().whens.clear();
    ResetLoop();
}

} // namespace ui_test
