// User input: the mouse filter on every control, the widgets' own signals and
// the entry points that turn both (and the test driver) into callback events.
#include "platform/ui/runtime.h"
#include "platform/ui/widgets.h"

#include "platform/graph/graph_widget.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>

#include <cmath>
#include <functional>

namespace ui_impl {

namespace {

constexpr const char* kPanelProp = "lumora_panel";
constexpr const char* kControlProp = "lumora_control";

bool TakesInput(Kind k)
{
    switch (k) {
    case Kind::CommandButton:
    case Kind::ToggleButton:
    case Kind::Ring:
    case Kind::Slide:
    case Kind::Graph:
    case Kind::Tab:
    case Kind::Numeric:
        return true;
    default:
        return false;
    }
}

// Panels the user can reach: displayed, and for tab pages on a visible tab.
bool Reachable(const Panel& p)
{
    for (const Panel* q = &p; q; q = q->parent) {
        if (q->isPage) {
            Control* tab = FindControl(q->parent->handle, q->tabControl);
            if (!tab || !tab->visible)
                return false;
            auto* tabs = static_cast<QTabWidget*>(tab->widget.data());
            int index = tabs ? tabs->indexOf(q->widget) : -1;
            if (index < 0 || !tabs->isTabVisible(index))
                return false;
        } else if (!q->displayed) {
            return false;
        }
    }
    return true;
}

class InputFilter : public QObject {
public:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
            break;
        default:
            return false;
        }
        int ph = o->property(kPanelProp).toInt();
        int id = o->property(kControlProp).toInt();
        Control* c = FindControl(ph, id);
        if (!c)
            return false;
        if (e->type() == QEvent::ContextMenu)
            return true;
        bool refuse = c->mode == VAL_INDICATOR && TakesInput(c->kind);
        if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick) {
            auto* me = static_cast<QMouseEvent*>(e);
            bool left = me->button() == Qt::LeftButton;
            bool right = me->button() == Qt::RightButton;
            if (!left && !right)
                return refuse;
            bool dbl = e->type() == QEvent::MouseButtonDblClick;
            int ev = left ? (dbl ? EVENT_LEFT_DOUBLE_CLICK : EVENT_LEFT_CLICK)
                          : (dbl ? EVENT_RIGHT_DOUBLE_CLICK : EVENT_RIGHT_CLICK);
            QPointF pos = me->position();
            auto* w = static_cast<QWidget*>(o);
            Panel& p = *c->panel;
            if (p.widget)
                pos = w->mapTo(p.widget, pos);
            int y = static_cast<int>(std::lround(pos.y() / ScaleY(p)));
            int x = static_cast<int>(std::lround(pos.x() / ScaleX(p)));
            UserMouse(ph, id, ev, y, x);
            // The callback may have removed the control, or changed its mode.
            c = FindControl(ph, id);
            if (!c || right)
                return true;
            return c->mode == VAL_INDICATOR && TakesInput(c->kind);
        }
        if (e->type() == QEvent::MouseMove || e->type() == QEvent::MouseButtonRelease) {
            auto* me = static_cast<QMouseEvent*>(e);
            if (me->button() == Qt::RightButton)
                return true;
        }
        return refuse;
    }
};

InputFilter* Filter()
{
    static InputFilter* filter = new InputFilter;
    return filter;
}

void Tag(QWidget* w, const Control& c)
{
    w->setProperty(kPanelProp, c.panel->handle);
    w->setProperty(kControlProp, c.id);
    w->setContextMenuPolicy(Qt::PreventContextMenu);
    w->installEventFilter(Filter());
}

} // namespace

bool BlockedByPopup(const Panel& p)
{
    if (RT().popups.empty())
        return false;
    const Panel* top = TopLevelOf(const_cast<Panel*>(&p));
    return top->handle != RT().popups.back();
}

int Operable(const Control& c)
{
    if (!c.visible || c.dimmed || c.mode == VAL_INDICATOR || !c.widget)
        return UIE_REFUSED;
    if (BlockedByPopup(*c.panel) || !Reachable(*c.panel))
        return UIE_REFUSED;
    return 0;
}

void WatchInput(Control& c, QWidget* w)
{
    Tag(w, c);
    if (c.kind == Kind::Tab) {
        Tag(static_cast<QTabWidget*>(w)->tabBar(), c);
        return;
    }
    for (QWidget* child : w->findChildren<QWidget*>())
        Tag(child, c);
}

int SendControlEvent(int panel, int control, int event, int data1, int data2)
{
    Control* c = FindControl(panel, control);
    if (!c || !c->callback)
        return 0;
    return c->callback(panel, control, event, c->callbackData, data1, data2);
}

int SendPanelEvent(int panel, int event, int data1, int data2)
{
    Panel* p = FindPanel(panel);
    if (!p || !p->callback)
        return 0;
    return p->callback(panel, event, p->callbackData, data1, data2);
}

// ---- Entry points -------------------------------------------------------------

namespace {

int Check(int panel, int control, Control** out)
{
    if (int e = Lookup(panel, control, out))
        return e;
    return Operable(**out);
}

// The number a numeric field's changed text names, held within the range and by the
// control's entry rule; false when the text is the one shown or reads as no finite number.
bool TypedNumber(const Control& c, const NumericBox& n, double* value)
{
    if (!n.edited())
        return false;
    QString t = n.typedText().trimmed();
    if (t == n.fullText())
        return false;
    if (!c.unit.isEmpty() && t.endsWith(c.unit))
        t.chop(c.unit.size());
    bool ok = false;
    const double v = t.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    *value = EntryValue(c, v);
    return true;
}

// Whether what the user typed would change the value in force: a numeric's text naming
// another number, a string field's text other than the one in force.
bool EntryChanges(const Control& c)
{
    if (c.kind == Kind::Numeric) {
        double v = 0.0;
        return TypedNumber(c, *static_cast<NumericBox*>(c.widget.data()), &v) && v != c.value;
    }
    return c.kind == Kind::String && static_cast<StringField*>(c.widget.data())->changed();
}

// The field shows the value in force again, its typed text gone.
void DropEntry(Control& c)
{
    if (c.kind == Kind::Numeric)
        static_cast<NumericBox*>(c.widget.data())->setShownTexts(NumericTexts(c));
    else if (c.kind == Kind::String)
        static_cast<StringField*>(c.widget.data())->taken();
}

// The typed text becomes the value in force: a numeric's changed text that reads as a
// finite number sets the value (held within the range and by its rule), any other text
// leaves the value in force, and the field shows the value in force. A text the user did
// not change keeps the value with all its digits. A string field's text is its value.
void HoldEntry(Control& c)
{
    if (c.kind == Kind::Numeric) {
        auto* n = static_cast<NumericBox*>(c.widget.data());
        TypedNumber(c, *n, &c.value);
        n->setShownTexts(NumericTexts(c));
    } else if (c.kind == Kind::String) {
        static_cast<StringField*>(c.widget.data())->taken();
    }
}

int RunCommand(int panel, int control, const std::function<void(Control&)>& choose, bool entry);

// Takes what the user typed into a field and commits it: Enter (enter) always, and a field
// the user left, or one taken before a command, only when its text changes the value in
// force (an edit that came back to it is no change and commits nothing). The value goes
// in only when the commit runs: a commit that does not (the field is out of reach, or the
// entries taken in front of it dimmed or hid it) leaves the value in force and keeps the
// typed text for later.
int TakeEntry(int panel, int control, bool enter)
{
    Control* c = FindControl(panel, control);
    if (!c || !c->widget)
        return UIE_BAD_CONTROL;
    if (c->kind != Kind::Numeric && c->kind != Kind::String)
        return UIE_BAD_CONTROL;
    if (!enter && !EntryChanges(*c)) {
        DropEntry(*c);
        return 0;
    }
    if (int e = Operable(*c))
        return e;
    c->taking = true;
    const int result = RunCommand(panel, control, HoldEntry, true);
    if (Control* again = FindControl(panel, control))
        again->taking = false;
    return result;
}

// A field whose text the user changed and has not yet committed. An access code is
// taken by its Enter alone.
bool HasTypedText(const Control& c)
{
    if (!c.widget || c.taking)
        return false;
    if (c.kind == Kind::Numeric)
        return static_cast<NumericBox*>(c.widget.data())->edited();
    if (c.kind == Kind::String && !c.password)
        return static_cast<StringField*>(c.widget.data())->edited();
    return false;
}

} // namespace

// Before a command runs or a popup opens: every field with typed text takes it (its
// callback included), so the command reads what the user sees; a text that changes
// nothing only gives way to the value in force. A field behind a modal popup keeps its
// entry open for later; fields that a callback discards on the way, or whose entry it
// took or replaced, are passed over.
void CommitTypedEntries(int exceptPanel, int exceptControl)
{
    std::vector<std::pair<int, int>> typed;
    for (const auto& [h, p] : RT().panels)
        for (const auto& [id, c] : p->controls)
            if (HasTypedText(*c) && Operable(*c) == 0 && !(h == exceptPanel && id == exceptControl))
                typed.emplace_back(h, id);
    for (const auto& [h, id] : typed)
        if (const Control* c = FindControl(h, id); c && HasTypedText(*c) && Operable(*c) == 0)
            TakeEntry(h, id, false);
}

namespace {

// The one road of a user's command on a control to its callback: a click, a shortcut
// key, Enter, a ring's item, a toggle, a step, a combo box's entry. What was typed into
// the other fields is taken first; their callbacks may dim, hide or discard the
// command's control or its panel (a changed setting dims the button that accepts the
// settings), so the control is looked at again, and the command runs only if it still
// may. What the user chose goes into the control only then: a command that does not
// run leaves its control showing the value in force, or, for a typed entry (entry), its
// typed text standing.
int RunCommand(int panel, int control, const std::function<void(Control&)>& choose, bool entry)
{
    Control* c = nullptr;
    if (int e = Check(panel, control, &c)) {
        if (c && !entry)
            ShowValue(*c);
        return e;
    }
    CommitTypedEntries(panel, control);
    c = nullptr;
    if (int e = Check(panel, control, &c)) {
        if (c && !entry)
            ShowValue(*c);
        return e;
    }
    if (choose)
        choose(*c);
    // A toggle whose state the user changed tells the change before its commit.
    if (choose && c->kind == Kind::ToggleButton) {
        SendControlEvent(panel, control, EVENT_VAL_CHANGED, 0, 0);
        // A toggle also commits; its callback may have discarded it meanwhile.
        if (!FindControl(panel, control))
            return 0;
    }
    SendControlEvent(panel, control, EVENT_COMMIT, 0, 0);
    return 0;
}

} // namespace

int UserCommit(int panel, int control) { return RunCommand(panel, control, {}, false); }

int UserChoose(int panel, int control, double value)
{
    return RunCommand(
        panel, control,
        [value](Control& c) {
            c.value = value;
            ShowValue(c);
        },
        false);
}

int UserEnter(int panel, int control)
{
    Control* c;
    if (int e = Check(panel, control, &c))
        return e;
    if (c->kind != Kind::Numeric && c->kind != Kind::String)
        return UserCommit(panel, control);
    return TakeEntry(panel, control, true);
}

int UserMouse(int panel, int control, int event, int y, int x)
{
    if (control == 0) {
        Panel* p = FindPanel(panel);
        if (!p)
            return UIE_BAD_PANEL;
        if (BlockedByPopup(*p) || !Reachable(*p))
            return UIE_REFUSED;
        SendPanelEvent(panel, event, y, x);
        return 0;
    }
    Control* c;
    if (int e = Lookup(panel, control, &c))
        return e;
    // Indicators still tell of clicks (help texts); dimmed or hidden controls do not.
    if (!c->visible || c->dimmed || BlockedByPopup(*c->panel) || !Reachable(*c->panel))
        return UIE_REFUSED;
    SendControlEvent(panel, control, event, y, x);
    return 0;
}

int UserClose(int panel)
{
    Panel* p = FindPanel(panel);
    if (!p)
        return UIE_BAD_PANEL;
    if (BlockedByPopup(*p))
        return UIE_REFUSED;
    CommitTypedEntries();
    SendPanelEvent(panel, EVENT_CLOSE, 0, 0);
    return 0;
}

namespace {

// The page shows already. The callbacks of the typed entries taken first may dim or
// hide the tab control or the page, or show another page: then the change does not
// run, and the page it left shows again unless the program chose one.
int TabChanged(int panel, int tab, int oldIndex, int newIndex)
{
    Control* c = FindControl(panel, tab);
    if (!c)
        return UIE_BAD_CONTROL;
    c->lastTab = newIndex;
    CommitTypedEntries();
    c = FindControl(panel, tab);
    if (!c)
        return UIE_BAD_CONTROL;
    auto* tabs = static_cast<QTabWidget*>(c->widget.data());
    if (!tabs || Operable(*c) != 0 || tabs->currentIndex() != newIndex ||
        !tabs->isTabVisible(newIndex) || !tabs->isTabEnabled(newIndex)) {
        if (tabs && tabs->currentIndex() == newIndex && oldIndex >= 0 && oldIndex < tabs->count() &&
            tabs->isTabVisible(oldIndex)) {
            QSignalBlocker block(tabs);
            tabs->setCurrentIndex(oldIndex);
        }
        if (tabs)
            c->lastTab = tabs->currentIndex();
        return UIE_REFUSED;
    }
    SendControlEvent(panel, tab, EVENT_ACTIVE_TAB_CHANGE, oldIndex, newIndex);
    return 0;
}

} // namespace

int UserTabChange(int panel, int tab, int newIndex)
{
    Control* c;
    if (int e = Check(panel, tab, &c))
        return e;
    if (c->kind != Kind::Tab)
        return UIE_BAD_CONTROL;
    auto* tabs = static_cast<QTabWidget*>(c->widget.data());
    if (newIndex < 0 || newIndex >= tabs->count())
        return UIE_NOT_FOUND;
    if (!tabs->isTabVisible(newIndex) || !tabs->isTabEnabled(newIndex))
        return UIE_REFUSED;
    int old = tabs->currentIndex();
    if (old == newIndex)
        return 0;
    {
        QSignalBlocker block(tabs);
        tabs->setCurrentIndex(newIndex);
    }
    return TabChanged(panel, tab, old, newIndex);
}

int UserCursorMoved(int panel, int control, int cursor)
{
    Control* c;
    if (int e = Check(panel, control, &c))
        return e;
    SendControlEvent(panel, control, EVENT_VAL_CHANGED, cursor, 0);
    return 0;
}

int UserZoom(int panel, int control)
{
    Control* c;
    if (int e = Check(panel, control, &c))
        return e;
    SendControlEvent(panel, control, EVENT_ZOOM, 0, 0);
    return 0;
}

int UserShortcut(int panel, int control)
{
    Control* c;
    if (int e = Check(panel, control, &c))
        return e;
    if (c->kind != Kind::CommandButton || !c->shortcutKey)
        return UIE_BAD_CONTROL;
    return UserCommit(panel, control);
}

int UserComboChoose(int panel, int control, int index)
{
    Control* c;
    if (int e = Check(panel, control, &c))
        return e;
    if (!c->combo || !c->comboDropVisible)
        return UIE_REFUSED;
    if (index < 0 || index >= c->comboItems.size())
        return UIE_NOT_FOUND;
    const QString text = c->comboItems[index];
    return RunCommand(
        panel, control,
        [text](Control& field) { static_cast<StringField*>(field.widget.data())->setShownText(text); },
        false);
}

// ---- Signals of the widgets ---------------------------------------------------

void WireControl(Control& c)
{
    QWidget* w = c.widget;
    if (!w)
        return;
    WatchInput(c, w);
    const int ph = c.panel->handle;
    const int id = c.id;
    switch (c.kind) {
    case Kind::CommandButton: {
        auto* b = static_cast<QPushButton*>(w);
        QObject::connect(b, &QPushButton::clicked, b, [ph, id] { UserCommit(ph, id); });
        if (c.shortcutKey) {
            auto* s = new QShortcut(QKeySequence(c.shortcutKey), b);
            s->setContext(Qt::WindowShortcut);
            QObject::connect(s, &QShortcut::activated, b, [ph, id] { UserShortcut(ph, id); });
        }
        break;
    }
    case Kind::ToggleButton: {
        auto* b = static_cast<QPushButton*>(w);
        QObject::connect(b, &QPushButton::clicked, b,
                         [ph, id](bool checked) { UserChoose(ph, id, checked ? 1 : 0); });
        break;
    }
    case Kind::Numeric: {
        auto* n = static_cast<NumericBox*>(w);
        QObject::connect(n, &NumericBox::stepped, n, [ph, id, n](int steps) {
            Control* c = FindControl(ph, id);
            if (!c)
                return;
            // A step goes from the number the user typed, when there is one, and lands
            // on a value that the shown digits name, so what is derived from it (HOLD's
            // word: the value times ten) is what the user reads.
            double from = c->value;
            TypedNumber(*c, *n, &from);
            const double stepped = CoerceValue(*c, from + steps * c->increment);
            const double value = CoerceValue(*c, ShownNumber(*c, stepped));
            // The step takes the place of the typed text.
            n->setShownTexts(NumericTexts(*c));
            UserChoose(ph, id, value);
        });
        QObject::connect(n, &NumericBox::committed, n, [ph, id] { TakeEntry(ph, id, true); });
        QObject::connect(n, &NumericBox::left, n, [ph, id] { TakeEntry(ph, id, false); });
        break;
    }
    case Kind::String: {
        auto* s = static_cast<StringField*>(w);
        s->listItems = [ph, id] {
            Control* c = FindControl(ph, id);
            return c ? c->comboItems : QStringList();
        };
        QObject::connect(s, &StringField::committed, s, [ph, id] { TakeEntry(ph, id, true); });
        QObject::connect(s, &StringField::left, s, [ph, id] { TakeEntry(ph, id, false); });
        QObject::connect(s, &StringField::chosen, s,
                         [ph, id](int index) { UserComboChoose(ph, id, index); });
        break;
    }
    case Kind::TextBox: {
        auto* t = static_cast<TextBoxWidget*>(w);
        QObject::connect(t, &TextBoxWidget::committed, t, [ph, id] { UserCommit(ph, id); });
        break;
    }
    case Kind::Ring: {
        auto* r = static_cast<QComboBox*>(w);
        QObject::connect(r, &QComboBox::activated, r, [ph, id](int index) {
            Control* c = FindControl(ph, id);
            if (!c)
                return;
            if (index < 0 || index >= static_cast<int>(c->items.size())) {
                ShowValue(*c);
                return;
            }
            UserChoose(ph, id, c->items[index].value);
        });
        break;
    }
    case Kind::Slide: {
        auto* s = static_cast<QSlider*>(w);
        auto take = [ph, id, s] {
            Control* c = FindControl(ph, id);
            if (c)
                UserChoose(ph, id, CoerceValue(*c, c->min + s->value() * c->increment));
        };
        QObject::connect(s, &QSlider::valueChanged, s, [s, take] {
            if (!s->isSliderDown())
                take();
        });
        QObject::connect(s, &QSlider::sliderReleased, s, take);
        break;
    }
    case Kind::Tab: {
        auto* t = static_cast<QTabWidget*>(w);
        QObject::connect(t, &QTabWidget::currentChanged, t, [ph, id](int index) {
            Control* c = FindControl(ph, id);
            if (!c || index < 0)
                return;
            TabChanged(ph, id, c->lastTab, index);
        });
        break;
    }
    case Kind::Graph: {
        auto* g = static_cast<GraphWidget*>(w);
        QObject::connect(g, &GraphWidget::cursorMoved, g,
                         [ph, id](int cursor) { UserCursorMoved(ph, id, cursor); });
        QObject::connect(g, &GraphWidget::zoomed, g, [ph, id] { UserZoom(ph, id); });
        break;
    }
    default:
        break;
    }
}

} // namespace ui_impl
