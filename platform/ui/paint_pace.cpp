// Windows repaint at the screen's pace, and numeric fields fit their text as they
// paint. A loop that sets values thousands of times a second (the live data loop)
// would otherwise repaint its window, and measure and lay out its texts, after every
// round, since each wait processes the paint requests. A window's update
// request passes when the last repaint is at least one frame old; a request that
// comes sooner is held and delivered by a timer at the end of that frame, so the
// last state is always drawn, one frame late at most.
#include "platform/ui/runtime.h"
#include "platform/ui/widgets.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace ui_impl {

namespace {

constexpr qint64 kFrameMs = 16; // about one frame of a 60 Hz screen

class PaintPacer : public QObject {
public:
    explicit PaintPacer(QObject* parent) : QObject(parent)
    {
        timer_.setSingleShot(true);
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { Deliver(); });
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        // Before any other filter sees it: a numeric field's text is fitted as it paints.
        if (e->type() == QEvent::Paint) {
            if (auto* box = qobject_cast<NumericBox*>(o->parent()); box && o == box->edit())
                box->fitIfPending();
            return false;
        }
        if (e->type() != QEvent::UpdateRequest || passing_ || !o->isWidgetType())
            return false;
        auto* w = static_cast<QWidget*>(o);
        if (!w->isWindow())
            return false;
        if (!sinceLast_.isValid() || sinceLast_.elapsed() >= kFrameMs) {
            sinceLast_.start();
            return false;
        }
        // Qt posts no further request while this one is pending: the window's
        // dirty regions keep growing until the held request is delivered.
        if (std::find(held_.begin(), held_.end(), w) == held_.end())
            held_.emplace_back(w);
        if (!timer_.isActive())
            timer_.start(static_cast<int>(std::max<qint64>(1, kFrameMs - sinceLast_.elapsed())));
        return true;
    }

private:
    void Deliver()
    {
        std::vector<QPointer<QWidget>> held;
        held.swap(held_);
        sinceLast_.start();
        passing_ = true;
        for (const QPointer<QWidget>& w : held)
            if (w) {
                QEvent request(QEvent::UpdateRequest);
                QCoreApplication::sendEvent(w, &request);
            }
        passing_ = false;
    }

    QElapsedTimer sinceLast_;
    QTimer timer_;
    std::vector<QPointer<QWidget>> held_;
    bool passing_ = false;
};

} // namespace

void InstallPaintPacer()
{
    static PaintPacer* pacer = nullptr;
    if (pacer || !qApp)
        return;
    pacer = new PaintPacer(qApp);
    qApp->installEventFilter(pacer);
}

} // namespace ui_impl
