// The screens' areas, for programs that place their windows themselves.
#include "platform/ui/runtime.h"

#include <QGuiApplication>
#include <QScreen>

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
