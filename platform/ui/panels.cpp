// Panels: the registry behind the handles, geometry and scaling, showing,
// hiding and discarding, panel attributes and tab pages.
#include "platform/ui/runtime.h"
#include "platform/ui/ui_internal.h"
#include "platform/ui/widgets.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QSignalBlocker>
#include <QTabWidget>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace ui_impl {

// Function-local static, built on first call: one Runtime for the process, through which every
// panel and control lookup goes.
Runtime& RT()
{
    static Runtime runtime;
    return runtime;
}

// Null for an unknown handle; the Panel is owned by the registry's map and lives until DropPanel
// erases its entry.
Panel* FindPanel(int handle)
{
    auto it = RT().panels.find(handle);
    return it == RT().panels.end() ? nullptr : it->second.get();
}

namespace {

// Controls found lately: a live loop addresses the same few every frame. A dropped
// panel takes its controls along, so it empties the cache.
struct CachedControl {
    int panel = 0;
    int control = 0;
    Control* found = nullptr;
};
// Eight bits give 256 slots. A pair whose slot is taken simply overwrites it, so a collision only
// costs the map lookups of a miss.
constexpr unsigned CONTROL_CACHE_BITS = 8;
CachedControl controlCache[1u << CONTROL_CACHE_BITS];

unsigned CacheSlot(int panel, int control)
{
    // Multiplicative hashing spreads the few handles and ids of a panel apart.
    const uint32_t key = static_cast<uint32_t>(panel) * 0x9E3779B1u ^ static_cast<uint32_t>(control) * 0x85EBCA77u;
    // Shifting right by 32 - 8 = 24 keeps the top eight bits of the product, so the slot always
    // lies in 0..255.
    return (key * 0x9E3779B1u) >> (32 - CONTROL_CACHE_BITS);
}

} // namespace

// A direct-mapped cache in front of the two map lookups of FindPanel and the panel's controls.
Control* FindControl(int panel, int control)
{
    CachedControl& slot = controlCache[CacheSlot(panel, control)];
    // A hit needs found set and both keys equal, so a cleared slot never matches, not even the
    // pair panel 0, control 0.
    if (slot.found && slot.panel == panel && slot.control == control)
        return slot.found;
    Panel* p = FindPanel(panel);
    // Misses are not cached: an unknown pair is searched in the maps on every call.
    if (!p)
        return nullptr;
    auto it = p->controls.find(control);
    if (it == p->controls.end())
        return nullptr;
    // Replaces whatever pair held this slot before.
    slot = {panel, control, it->second.get()};
    return slot.found;
}

// Tells a missing panel from a missing control on a live panel. out is written only on success.
int Lookup(int panel, int control, Control** out)
{
    Control* c = FindControl(panel, control);
    if (!c)
        return FindPanel(panel) ? UIE_BAD_CONTROL : UIE_BAD_PANEL;
    *out = c;
    return 0;
}

int LookupKind(int panel, int control, Kind kind, Control** out)
{
    if (int e = Lookup(panel, control, out))
        return e;
    // A control of another kind, or one whose widget pointer is null, is reported as a bad
    // control, even though out has already been set.
    return (*out)->kind == kind && (*out)->widget ? 0 : UIE_BAD_CONTROL;
}

// Returns false for any attribute other than the four rectangle ones, so callers fall through to
// their own switch. Values are rounded to the nearest integer, halves away from zero: a width of
// 99.5 gives 100.
bool RectAttribute(const QRectF& r, int attribute, int* value)
{
    double v;
    switch (attribute) {
    case ATTR_LEFT:
        v = r.left();
        break;
    case ATTR_TOP:
        v = r.top();
        break;
    case ATTR_WIDTH:
        v = r.width();
        break;
    case ATTR_HEIGHT:
        v = r.height();
        break;
    default:
        return false;
    }
    *value = static_cast<int>(std::lround(v));
    return true;
}

// Follows the parent links up to the panel with no parent. Null gives null.
Panel* TopLevelOf(Panel* p)
{
    while (p && p->parent)
        p = p->parent;
    return p;
}

// A window made smaller than its minimum from outside (a display without a window
// manager to keep the size hint) shows its contents at the minimum's scale, cut
// at the edge rather than too small to read.
double ScaleX(const Panel& p)
{
    // With no widget or no design width, the scale is 1, so controls sit at their design
    // coordinates.
    if (!p.widget || p.designSize.width() <= 0)
        return 1.0;
    // Example: design width 400, minimum 400. A window forced to 300 gives max(300, 400) / 400 =
    // 1.0, so the contents keep full size and are cut. A window at 800 gives 2.0.
    double s = std::max(p.widget->width(), p.widget->minimumWidth()) / p.designSize.width();
    return s > 0 ? s : 1.0;
}

double ScaleY(const Panel& p)
{
    if (!p.widget || p.designSize.height() <= 0)
        return 1.0;
    double s = std::max(p.widget->height(), p.widget->minimumHeight()) / p.designSize.height();
    return s > 0 ? s : 1.0;
}

// Uses the smaller axis scale of the top-level window, so text fits both ways. A window at 3×
// reads at 2.5, and one at 0.5× reads at 0.8.
double FontScale(const Panel& p)
{
    // One text size per window, from how much the window grew or shrank.
    const Panel* top = TopLevelOf(const_cast<Panel*>(&p));
    double s = std::min(ScaleX(*top), ScaleY(*top));
    return std::clamp(s, 0.8, 2.5);
}

namespace {

// A place from a file may lie far beyond any screen: held to what a widget can take,
// so the sums below stay within int.
int Coordinate(double v)
{
    constexpr double kLimit = QWIDGETSIZE_MAX;
    return static_cast<int>(std::lround(std::clamp(v, -kLimit, kLimit)));
}

// Each edge is scaled and rounded on its own, and the size is the difference, so controls sharing
// an edge still touch. Example: left 10, right 20 at sx 1.25 gives l = 13 and rr = 25, width 12. A
// reversed rectangle gets size 0.
QRect Scaled(const QRectF& r, double sx, double sy)
{
    int l = Coordinate(r.left() * sx);
    int t = Coordinate(r.top() * sy);
    int rr = Coordinate(r.right() * sx);
    int b = Coordinate(r.bottom() * sy);
    return QRect(l, t, std::max(0, rr - l), std::max(0, b - t));
}

} // namespace

// Maps every control and child panel from design units to pixels at the panel's current scale.
// SetPanelRect calls it again on a child's parent.
void LayoutPanel(Panel& p)
{
    if (!p.widget)
        return;
    double sx = ScaleX(p);
    double sy = ScaleY(p);
    for (auto& [id, cp] : p.controls) {
        Control& c = *cp;
        if (!c.widget)
            continue;
        // Runs before the size hint is read, so an auto-sized control is measured after its look
        // is applied.
        ApplyLook(c);
        if (c.autoSize) {
            QSize hint = c.widget->sizeHint();
            // The hint in pixels is divided back to design units, so Scaled below gives the hint
            // size again. An 80 px hint at sx 2 is stored as 40.
            c.design.setSize(QSizeF(hint.width() / sx, hint.height() / sy));
        }
        QRect r = Scaled(c.design, sx, sy);
        c.widget->setGeometry(r);
        if (c.label) {
            QSize hint = c.label->sizeHint();
            int w = std::max(hint.width(), r.width());
            int x = r.left();
            // The label sits one pixel above the control and is at least as wide as it. An LED's
            // label is centred on the control, and every other label starts at the control's left
            // edge.
            if (c.kind == Kind::Led)
                x = r.center().x() - hint.width() / 2;
            c.label->setGeometry(x, r.top() - hint.height() - 1, w, hint.height());
        }
    }
    // Child panels are kept in this panel's design units and are scaled the same way as the
    // controls.
    for (int h : p.children) {
        Panel* child = FindPanel(h);
        if (child && child->widget)
            child->widget->setGeometry(Scaled(child->geometry, sx, sy));
    }
}

void DropPanel(int handle)
{
    Panel* p = FindPanel(handle);
    if (!p)
        return;
    // Copied, because each recursive drop removes its handle from this panel's children vector.
    std::vector<int> inner = p->children;
    for (auto& [id, c] : p->controls)
        for (int page : c->pages)
            inner.push_back(page);
    // Children and tab pages are dropped first, deepest first, before this panel's record goes.
    for (int h : inner)
        DropPanel(h);
    ForgetPopup(handle);
    // Cleared so that the session-end handler in the loop searches again for a panel without a
    // parent.
    if (RT().firstTopLevel == handle)
        RT().firstTopLevel = 0;
    if (p->parent) {
        auto& sib = p->parent->children;
        sib.erase(std::remove(sib.begin(), sib.end(), handle), sib.end());
    }
    // Erasing destroys the Panel and its controls, so p must not be used after this line.
    RT().panels.erase(handle);
    // The whole cache is emptied, since its slots hold raw pointers to the controls just
    // destroyed.
    for (CachedControl& slot : controlCache)
        slot = {};
}

void RaiseWindow(QWidget* w)
{
    // The offscreen platform cannot raise windows and says so on every call.
    if (QGuiApplication::platformName() != "offscreen")
        w->raise();
    w->activateWindow();
}

} // namespace ui_impl

using namespace ui_impl;

QWidget* PanelWidget(int panel)
{
    Panel* p = FindPanel(panel);
    return p ? p->widget.data() : nullptr;
}

QWidget* ControlWidget(int panel, int control)
{
    Control* c = FindControl(panel, control);
    return c ? c->widget.data() : nullptr;
}

// A tab page is only marked displayed; it is not shown here.
int DisplayPanel(int panel)
{
    Panel* p = FindPanel(panel);
    if (!p || !p->widget)
        return UIE_BAD_PANEL;
    p->displayed = true;
    if (p->isPage)
        return 0;
    p->widget->show();
    // A child is raised within its parent. A top-level window is also activated.
    if (p->parent)
        p->widget->raise();
    else
        RaiseWindow(p->widget);
    return 0;
}

int HidePanel(int panel)
{
    Panel* p = FindPanel(panel);
    if (!p || !p->widget)
        return UIE_BAD_PANEL;
    // Tab pages cannot be hidden on their own.
    if (p->isPage)
        return UIE_REFUSED;
    ForgetPopup(panel);
    p->displayed = false;
    p->widget->hide();
    return 0;
}

int DiscardPanel(int panel)
{
    Panel* p = FindPanel(panel);
    if (!p)
        return UIE_BAD_PANEL;
    if (p->isPage)
        return UIE_REFUSED;
    // Copied first, because DropPanel destroys the Panel record that holds the pointer.
    QPointer<PanelSurface> w = p->widget;
    DropPanel(panel);
    if (w) {
        w->hide();
        // The panel may be discarded from one of its own callbacks: delete it later.
        w->deleteLater();
    }
    return 0;
}

namespace {

QRect ScreenArea(QWidget* w)
{
    QScreen* s = w ? w->screen() : nullptr;
    if (!s)
        s = QGuiApplication::primaryScreen();
    // Falls back to the primary screen, and to a fixed 1024×768 area when there is no screen at
    // all.
    return s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
}

// Top-level panels: window geometry in pixels. Child panels: parent's units.
QRectF PanelRect(const Panel& p)
{
    // A child that is not a page uses its stored rectangle in the parent's units. A page fills its
    // design size at the origin. A top-level panel reads its window geometry in pixels.
    if (p.parent && !p.isPage)
        return p.geometry;
    if (p.isPage)
        return QRectF(QPointF(0, 0), p.designSize);
    return QRectF(p.widget->geometry());
}

void SetPanelRect(Panel& p, const QRectF& r)
{
    // Stores the rectangle and lays out the parent again, which rescales it to pixels.
    if (p.parent) {
        p.geometry = r;
        LayoutPanel(*p.parent);
        return;
    }
    // Leaves the maximized or minimized state first, so the rectangle applies to a normal window.
    if (p.widget->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized))
        p.widget->setWindowState(Qt::WindowNoState);
    p.widget->setGeometry(r.toRect());
}

} // namespace

int SetPanelPos(int panel, int top, int left)
{
    Panel* p = FindPanel(panel);
    if (!p || !p->widget)
        return UIE_BAD_PANEL;
    if (p->isPage)
        return UIE_REFUSED;
    QRectF r = PanelRect(*p);
    QRectF area = p->parent ? QRectF(QPointF(0, 0), p->parent->designSize)
                            : QRectF(ScreenArea(p->widget));
    // Centring example: a screen area 1920 wide starting at 0 and a panel 400 wide give x = 760. A
    // child is centred in its parent's design size.
    double x = left == VAL_AUTO_CENTER ? area.left() + (area.width() - r.width()) / 2 : left;
    double y = top == VAL_AUTO_CENTER ? area.top() + (area.height() - r.height()) / 2 : top;
    r.moveTo(std::round(x), std::round(y));
    SetPanelRect(*p, r);
    return 0;
}

int SetPanelSize(int panel, int height, int width)
{
    Panel* p = FindPanel(panel);
    if (!p || !p->widget)
        return UIE_BAD_PANEL;
    if (p->isPage)
        return UIE_REFUSED;
    // A size of zero or less is refused before anything changes.
    if (height <= 0 || width <= 0)
        return UIE_BAD_VALUE;
    QRectF r = PanelRect(*p);
    r.setSize(QSizeF(width, height));
    SetPanelRect(*p, r);
    return 0;
}

int SetPanelAttribute(int panel, int attribute, int value)
{
    Panel* p = FindPanel(panel);
    if (!p || !p->widget)
        return UIE_BAD_PANEL;
    QRectF r = PanelRect(*p);
    switch (attribute) {
    case ATTR_WINDOW_ZOOM:
        // Zoom states apply only to top-level windows.
        if (p->parent)
            return UIE_BAD_ATTRIBUTE;
        if (value == VAL_MAXIMIZE)
            p->widget->setWindowState(Qt::WindowMaximized);
        else if (value == VAL_MINIMIZE)
            p->widget->setWindowState(Qt::WindowMinimized);
        else if (value == VAL_NO_ZOOM)
            p->widget->setWindowState(Qt::WindowNoState);
        else
            return UIE_BAD_VALUE;
        return 0;
    case ATTR_LEFT:
        // Keeps the other coordinate, truncated to int by the cast. The same holds for the three
        // cases below.
        return SetPanelPos(panel, static_cast<int>(r.top()), value);
    case ATTR_TOP:
        return SetPanelPos(panel, value, static_cast<int>(r.left()));
    case ATTR_WIDTH:
        return SetPanelSize(panel, static_cast<int>(r.height()), value);
    case ATTR_HEIGHT:
        return SetPanelSize(panel, value, static_cast<int>(r.width()));
    case ATTR_VISIBLE:
        // Any nonzero value displays the panel.
        return value ? DisplayPanel(panel) : HidePanel(panel);
    default:
        return UIE_BAD_ATTRIBUTE;
    }
}

int SetPanelAttribute(int panel, int attribute, const char* value)
{
    Panel* p = FindPanel(panel);
    if (!p || !p->widget)
        return UIE_BAD_PANEL;
    if (attribute != ATTR_TITLE)
        return UIE_BAD_ATTRIBUTE;
    // A null value becomes an empty title, and the panel keeps its own copy.
    p->title = QString::fromUtf8(value ? value : "");
    p->widget->setWindowTitle(p->title);
    return 0;
}

int GetPanelAttribute(int panel, int attribute, int* value)
{
    Panel* p = FindPanel(panel);
    if (!p || !p->widget)
        return UIE_BAD_PANEL;
    if (!value)
        return UIE_BAD_VALUE;
    QRectF r = PanelRect(*p);
    // The rectangle attributes are tried first, rounded as RectAttribute does.
    if (RectAttribute(r, attribute, value))
        return 0;
    switch (attribute) {
    case ATTR_WINDOW_ZOOM: {
        Qt::WindowStates s = p->widget->windowState();
        *value = (s & Qt::WindowMaximized) || (s & Qt::WindowFullScreen) ? VAL_MAXIMIZE
                 : (s & Qt::WindowMinimized)                              ? VAL_MINIMIZE
                                                                          : VAL_NO_ZOOM;
        return 0;
    }
    case ATTR_VISIBLE:
        *value = p->displayed ? 1 : 0;
        return 0;
    default:
        return UIE_BAD_ATTRIBUTE;
    }
}

// ---- Tab pages ----------------------------------------------------------------

namespace {

// Checks in order: the panel, a control of kind Tab, then a live widget. A control of another kind
// and a deleted widget both report a bad control.
int TabOf(int panel, int tabControl, QTabWidget** tabs, Control** control)
{
    Panel* p = FindPanel(panel);
    if (!p)
        return UIE_BAD_PANEL;
    Control* c = FindControl(panel, tabControl);
    if (!c)
        return UIE_BAD_CONTROL;
    if (c->kind != Kind::Tab)
        return UIE_BAD_CONTROL;
    *tabs = static_cast<QTabWidget*>(c->widget.data());
    *control = c;
    return *tabs ? 0 : UIE_BAD_CONTROL;
}

} // namespace

int GetPanelHandleFromTabPage(int panel, int tabControl, int pageIndex, int* pagePanel)
{
    QTabWidget* tabs;
    Control* c;
    if (int e = TabOf(panel, tabControl, &tabs, &c))
        return e;
    // The index is checked against the control's list of page handles, not against the tab count.
    if (pageIndex < 0 || pageIndex >= static_cast<int>(c->pages.size()))
        return UIE_NOT_FOUND;
    if (!pagePanel)
        return UIE_BAD_VALUE;
    *pagePanel = c->pages[pageIndex];
    return 0;
}

int GetActiveTabPage(int panel, int tabControl, int* pageIndex)
{
    QTabWidget* tabs;
    Control* c;
    if (int e = TabOf(panel, tabControl, &tabs, &c))
        return e;
    if (!pageIndex)
        return UIE_BAD_VALUE;
    *pageIndex = tabs->currentIndex();
    return 0;
}

int SetActiveTabPage(int panel, int tabControl, int pageIndex)
{
    QTabWidget* tabs;
    Control* c;
    if (int e = TabOf(panel, tabControl, &tabs, &c))
        return e;
    if (pageIndex < 0 || pageIndex >= tabs->count())
        return UIE_NOT_FOUND;
    if (!tabs->isTabVisible(pageIndex))
        return UIE_REFUSED;
    // Signals are blocked so that a page change made in code emits no currentChanged. lastTab
    // records the new page instead.
    QSignalBlocker block(tabs);
    tabs->setCurrentIndex(pageIndex);
    c->lastTab = pageIndex;
    return 0;
}

int SetTabPageAttribute(int panel, int tabControl, int pageIndex, int attribute, int value)
{
    QTabWidget* tabs;
    Control* c;
    if (int e = TabOf(panel, tabControl, &tabs, &c))
        return e;
    if (pageIndex < 0 || pageIndex >= tabs->count())
        return UIE_NOT_FOUND;
    QSignalBlocker block(tabs);
    switch (attribute) {
    case ATTR_VISIBLE:
        tabs->setTabVisible(pageIndex, value != 0);
        ApplyLook(*c); // the labels in sight share the bar anew
        break;
    case ATTR_DIMMED:
        // Dimmed means disabled: a nonzero value disables the tab.
        tabs->setTabEnabled(pageIndex, value == 0);
        break;
    default:
        return UIE_BAD_ATTRIBUTE;
    }
    // Hiding a tab can move the current index, so lastTab is read again after the change.
    c->lastTab = tabs->currentIndex();
    return 0;
}

int GetTabPageAttribute(int panel, int tabControl, int pageIndex, int attribute, int* value)
{
    QTabWidget* tabs;
    Control* c;
    if (int e = TabOf(panel, tabControl, &tabs, &c))
        return e;
    if (pageIndex < 0 || pageIndex >= tabs->count())
        return UIE_NOT_FOUND;
    if (!value)
        return UIE_BAD_VALUE;
    switch (attribute) {
    case ATTR_VISIBLE:
        *value = tabs->isTabVisible(pageIndex) ? 1 : 0;
        return 0;
    case ATTR_DIMMED:
        *value = tabs->isTabEnabled(pageIndex) ? 0 : 1;
        return 0;
    default:
        return UIE_BAD_ATTRIBUTE;
    }
}
