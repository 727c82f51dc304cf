#include "sensor_link/wait.h"

#include "platform/ui/ui.h"
#include "platform/utility/utility.h"
#include "sensor_link/byte_source.h"
#include "sensor_link/link.h"

WaitEnd WaitForBytes(const WaitFor& w)
{
    LinkState& L = linkState;
    const double start = w.start >= 0.0 ? w.start : Timer();
    const bool limited = w.limit >= 0.0;
    // A byte wait without a transport could never end: it is over at once.
    if (w.count > 0 && !w.source)
        return limited ? WaitEnd::TimedOut : WaitEnd::Closed;
    // A little past the limit when only more than the limit ends the wait.
    const double deadline = !limited ? -1.0 : start + w.limit + (w.endAtLimit ? 0.0 : 0.001);

    auto ready = [&] { return w.source && w.source->Available(w.offset) >= w.count; };
    // A wait without a limit ends with the program, whichever came first: the quit, or
    // the caller's running flag (set after the quit had cleared it).
    auto stopped = [&] { return (w.running && *w.running == 0) || (!limited && UserInterfaceQuitting()); };
    auto closed = [&] { return !limited && w.source && !w.source->PeerOpen(); };
    auto over = [&](double elapsed) {
        return limited && (w.endAtLimit ? elapsed >= w.limit : elapsed > w.limit);
    };

    bool there = ready();
    if (there && w.eventsJustRan) {
        L.rxElapsed = 0.0;
        return WaitEnd::Ready;
    }
    for (;;) {
        // Only a wait that nothing can end yet sleeps; any other makes one pass of what
        // is pending and then ends.
        if (there || stopped() || closed() || over(Timer() - start))
            ProcessSystemEvents();
        else
            ProcessSystemEventsUntil(deadline);
        there = ready();
        const double elapsed = Timer() - start;
        L.rxElapsed = elapsed;
        if (w.watchLineErrors && w.source) {
            L.comErrorBits = w.source->LineErrors();
            if (L.comErrorBits > 0)
                return WaitEnd::PortError;
        }
        if (stopped())
            return WaitEnd::Stopped;
        // The last look decides: bytes seen after the limit still count as in time.
        if (there)
            return WaitEnd::Ready;
        if (over(elapsed))
            return WaitEnd::TimedOut;
        if (closed())
            return WaitEnd::Closed;
    }
}
