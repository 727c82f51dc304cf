// The screens' areas, for programs that place their windows themselves, and the
// placement of popups on them.
#include "platform/ui/placement.h"
#include "platform/ui/runtime.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMargins>
#include <QScreen>
#include <QWidget>

#include <algorithm>

using namespace ui_impl;

int GetScreenArea(int top, int left, int height, int width, int* areaTop, int* areaLeft,
                  int* areaHeight, int* areaWidth)
{
    if (!RT().initialised)
        return UIE_NOT_INITIALISED;
    if (!areaTop || !areaLeft || !areaHeight || !areaWidth)
        return UIE_BAD_VALUE;
    // In 64 bits: a rectangle read from a file may reach past what an int holds.
    const long long x0 = left;
    const long long y0 = top;
    const long long x1 = x0 + std::max(width, 0);
    const long long y1 = y0 + std::max(height, 0);
    QScreen* best = QGuiApplication::primaryScreen();
    long long bestOverlap = 0;
    for (QScreen* s : QGuiApplication::screens()) {
        const QRect a = s->availableGeometry();
        const long long w = std::min<long long>(x1, a.left() + a.width()) - std::max<long long>(x0, a.left());
        const long long h = std::min<long long>(y1, a.top() + a.height()) - std::max<long long>(y0, a.top());
        if (w > 0 && h > 0 && w * h > bestOverlap) {
            bestOverlap = w * h;
            best = s;
        }
    }
    if (!best)
        return UIE_NOT_FOUND;
    const QRect a = best->availableGeometry();
    *areaTop = a.top();
    *areaLeft = a.left();
    *areaHeight = a.height();
    *areaWidth = a.width();
    return 0;
}

namespace ui_impl {

namespace {

// One axis: the far edge first, then the near one, so a window larger than the area
// keeps its near edge (the title bar, the close box of a left-to-right desktop) in.
long long IntoArea(long long start, long long size, long long areaStart, long long areaSize)
{
    start = std::min(start, areaStart + areaSize - size);
    return std::max(start, areaStart);
}

QMargins FrameMargins(const QWidget& w)
{
    const QRect f = w.frameGeometry();
    const QRect g = w.geometry();
    return QMargins(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(),
                    f.bottom() - g.bottom());
}

// The icon, the buttons and the paddings of a title bar beside its text.
constexpr int kTitleBarExtras = 120;

} // namespace

QPoint CentredOnParent(const QRect& parentFrame, const QSize& frame, const QRect& area)
{
    // In 64 bits: a parent placed from a file may lie far out.
    const QRect& on = parentFrame.isEmpty() ? area : parentFrame;
    const long long x = on.x() + (static_cast<long long>(on.width()) - frame.width()) / 2;
    const long long y = on.y() + (static_cast<long long>(on.height()) - frame.height()) / 2;
    return QPoint(static_cast<int>(IntoArea(x, frame.width(), area.x(), area.width())),
                  static_cast<int>(IntoArea(y, frame.height(), area.y(), area.height())));
}

void PlaceOnParent(QWidget* window, QWidget* parent)
{
    if (!window)
        return;
    QWidget* top = parent ? parent->window() : nullptr;
    if (top == window)
        top = nullptr;
    QMargins margins = FrameMargins(*window);
    if (margins.isNull() && top)
        margins = FrameMargins(*top);
    const QSize frame = window->size().grownBy(margins);
    QRect parentFrame;
    QScreen* screen = nullptr;
    if (top) {
        parentFrame = top->frameGeometry();
        screen = QGuiApplication::screenAt(parentFrame.center());
        if (!screen)
            screen = top->screen();
    }
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const QPoint at = CentredOnParent(parentFrame, frame, area);
    // The client area is placed: where the frame goes depends on no window manager.
    window->setGeometry(QRect(at + QPoint(margins.left(), margins.top()), window->size()));
}

int WidthForTitle(const QString& title)
{
    if (title.isEmpty())
        return 0;
    // The window manager's font is unknown here: the bold face of the title-bar font
    // is the wider guess.
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(title) + kTitleBarExtras;
}

void WidenForTitle(QWidget* window)
{
    if (!window)
        return;
    const int need = std::min(WidthForTitle(window->windowTitle()), QWIDGETSIZE_MAX);
    if (need <= window->minimumWidth())
        return;
    window->setMinimumWidth(need);
    if (window->width() < need)
        window->resize(need, window->height());
}

} // namespace ui_impl
