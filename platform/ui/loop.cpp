// The run-time and its event loop: InitRunTime, RunUserInterface and
// QuitUserInterface, ProcessSystemEvents, descriptor watches on socket
// notifiers and the end of the desktop session (SIGTERM).
#include "platform/ui/runtime.h"

#include "platform/events/fd_watch.h"
#include "platform/utility/utility.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEventLoop>
#include <QFontDatabase>
#include <QSocketNotifier>
#include <QStyleFactory>
#include <QThread>
#include <QTimer>

#include <cmath>
#include <csignal>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace ui_impl {

namespace {

struct Loop {
    std::vector<QEventLoop*> running; // RunUserInterface calls, innermost last
    std::vector<int> runningDepth;    // the pass depth each of them runs at
    std::vector<int> runningLevel;    // the Qt event-loop level each of them runs at
    int passDepth = 0;                // ProcessSystemEvents passes now running
    int exitDepth = -1;               // the pass depth of a loop asked to exit; -1 none or woken
    int exitLevel = -1;               // its Qt event-loop level
    bool quitPending = false;
    bool exiting = false; // a quit asked from inside the outermost loop's callbacks
    int quitCode = 0;
};

Loop& L()
{
    static Loop loop;
    return loop;
}

// Descriptor watches run from Qt's event processing.
class NotifierBackend : public fdwatch::Backend {
public:
    void WatchAdded(int id, int fd) override
    {
        auto* n = new QSocketNotifier(fd, QSocketNotifier::Read);
        watches_[id] = Entry{n};
        QObject::connect(n, &QSocketNotifier::activated, n, [this, id] { Fire(id); });
    }

    void WatchRemoved(int id) override
    {
        auto it = watches_.find(id);
        if (it == watches_.end())
            return;
        // The notifier may be the one whose signal is running now.
        it->second.notifier->setEnabled(false);
        it->second.notifier->deleteLater();
        watches_.erase(it);
    }

    void WatchEnabled(int id, bool enabled) override
    {
        auto it = watches_.find(id);
        if (it == watches_.end())
            return;
        it->second.enabled = enabled;
        if (!it->second.suspended)
            it->second.notifier->setEnabled(enabled);
    }

private:
    struct Entry {
        QSocketNotifier* notifier;
        bool enabled = true;
        bool running = false;   // its handler is running
        bool suspended = false; // held off until the running handler returns
    };

    void Fire(int id)
    {
        auto it = watches_.find(id);
        if (it == watches_.end())
            return;
        // No second run of this handler from a wait inside it: the notifier is
        // held off until the handler returns. Only then, since every change of the
        // dispatcher's descriptor set costs a wake-up and a pass of its own.
        if (it->second.running) {
            it->second.suspended = true;
            it->second.notifier->setEnabled(false);
            return;
        }
        it->second.running = true;
        fdwatch::Dispatch(id);
        it = watches_.find(id);
        if (it == watches_.end())
            return;
        it->second.running = false;
        if (it->second.suspended) {
            it->second.suspended = false;
            if (it->second.enabled)
                it->second.notifier->setEnabled(true);
        }
    }

    std::map<int, Entry> watches_;
};

int signalPipe[2] = {-1, -1};

void OnTerminate(int)
{
    int saved = errno;
    char b = 1;
    ssize_t ignored = write(signalPipe[1], &b, 1);
    (void)ignored;
    errno = saved;
}

// The session is ending: close the main panel as its close box would.
void DeliverTerminate()
{
    char buffer[64];
    while (read(signalPipe[0], buffer, sizeof buffer) > 0) {
    }
    int target = RT().firstTopLevel;
    if (!FindPanel(target)) {
        target = 0;
        for (auto& [h, p] : RT().panels)
            if (!p->parent) {
                target = h;
                break;
            }
    }
    if (target) {
        // As the close box does: what was typed is taken first.
        CommitTypedEntries();
        SendPanelEvent(target, EVENT_CLOSE, 0, 0);
    } else
        QuitUserInterface(0);
}

void InstallTerminate()
{
    if (signalPipe[0] >= 0)
        return;
    if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::perror("InitRunTime: pipe");
        return;
    }
    auto* n = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(n, &QSocketNotifier::activated, n, [] { DeliverTerminate(); });
    struct sigaction sa {};
    sa.sa_handler = OnTerminate;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
}

// A quit asked from a callback nested in passes of ProcessSystemEvents: the
// dispatcher's wake-up for the loop's exit is used up by those passes, and the pass
// of the loop itself, once the outer callback returns, would sleep until the next
// event. Only that pass is woken, and once: a wait still running inside the
// callbacks, or a dialog's own loop (at the same pass depth, a level deeper), sleeps
// as it should, or it would be woken on each of its sleeps.
void WakeExitingLoop(QAbstractEventDispatcher* d)
{
    Loop& l = L();
    if (l.exitDepth < 0 || l.passDepth != l.exitDepth || QThread::currentThread()->loopLevel() != l.exitLevel)
        return;
    l.exitDepth = -1;
    d->wakeUp();
}

QString PickFamily()
{
    const QStringList families = QFontDatabase::families();
    for (const char* f : {"Liberation Sans", "DejaVu Sans"})
        if (families.contains(f))
            return f;
    return QApplication::font().family();
}

} // namespace

void StartPendingActions(); // test_driver.cpp

namespace {

struct PassScope {
    PassScope() { ++L().passDepth; }
    ~PassScope() { --L().passDepth; }
    PassScope(const PassScope&) = delete;
    PassScope& operator=(const PassScope&) = delete;
};

} // namespace

bool Exiting()
{
    return L().exiting;
}

// Milliseconds of a sleep until seconds have passed, rounded up so the sleep does not
// end just short of a deadline.
int WaitMs(double seconds)
{
    if (!(seconds > 0.0))
        return 0;
    if (seconds > 1.0e6)
        return 1000000000;
    return static_cast<int>(std::ceil(seconds * 1000.0));
}

void ResetLoop()
{
    L().exitDepth = -1;
    L().exitLevel = -1;
    L().quitPending = false;
    L().exiting = false;
    L().quitCode = 0;
}

} // namespace ui_impl

using namespace ui_impl;

int InitRunTime(int argc, char** argv, const CallbackTable& table)
{
    static int appArgc = 0;
    static std::vector<std::string> args;
    static std::vector<char*> argvCopy;
    if (!QCoreApplication::instance()) {
        if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") &&
            !std::getenv("WAYLAND_DISPLAY")) {
            std::fprintf(stderr, "InitRunTime: no display (set DISPLAY, or QT_QPA_PLATFORM=offscreen)\n");
            return 0;
        }
        for (int i = 0; i < argc && argv && argv[i]; ++i)
            args.emplace_back(argv[i]);
        if (args.empty())
            args.emplace_back("lumora");
        for (auto& a : args)
            argvCopy.push_back(a.data());
        argvCopy.push_back(nullptr);
        appArgc = static_cast<int>(args.size());
        // The plain descriptor dispatcher: a pass of the link's waits costs less than
        // in the GLib main loop, and nothing here needs GLib's.
        setenv("QT_NO_GLIB", "1", 0);
        new QApplication(appArgc, argvCopy.data());
    } else if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        std::fprintf(stderr, "InitRunTime: the process runs without a widget application\n");
        return 0;
    }
    Runtime& rt = RT();
    rt.table = table;
    if (!rt.initialised) {
        QApplication::setStyle(QStyleFactory::create("Fusion"));
        QApplication::setQuitOnLastWindowClosed(false);
        rt.defaultFamily = PickFamily();
        QFont font(rt.defaultFamily);
        font.setPixelSize(12);
        QApplication::setFont(font);
        // Never destroyed: services may drop their watches during the exit.
        fdwatch::SetBackend(new NotifierBackend);
        InstallTerminate();
        InstallPaintPacer();
        if (QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance())
            QObject::connect(d, &QAbstractEventDispatcher::aboutToBlock, d, [d] { WakeExitingLoop(d); });
        rt.initialised = true;
    }
    StartPendingActions();
    return 1;
}

int RunUserInterface()
{
    if (!RT().initialised)
        return UIE_NOT_INITIALISED;
    Loop& l = L();
    if (!l.quitPending) {
        QEventLoop loop;
        l.running.push_back(&loop);
        l.runningDepth.push_back(l.passDepth);
        l.runningLevel.push_back(QThread::currentThread()->loopLevel() + 1);
        // exec() tests its exit flag between event batches: a quit from a nested
        // callback lets the running outer callback finish first.
        loop.exec();
        l.running.pop_back();
        l.runningDepth.pop_back();
        l.runningLevel.pop_back();
        l.exitDepth = -1;
        if (l.running.empty())
            l.exiting = false;
    }
    l.quitPending = false;
    return l.quitCode;
}

int QuitUserInterface(int code)
{
    Loop& l = L();
    l.quitCode = code;
    if (l.running.empty())
        l.quitPending = true; // the next RunUserInterface returns at once
    else {
        l.exitDepth = l.runningDepth.back();
        l.exitLevel = l.runningLevel.back();
        l.running.back()->exit(code);
        if (l.running.size() == 1) {
            l.exiting = true;
            CloseOpenDialogs();
        }
    }
    return 0;
}

int UserInterfaceQuitting()
{
    return Exiting() ? 1 : 0;
}

int ProcessSystemEvents()
{
    // Without a user interface (tools, tests of the services) the watches still run.
    if (!RT().initialised) {
        fdwatch::PumpWatches(0);
        return 0;
    }
    QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance();
    if (!d)
        return UIE_NOT_INITIALISED;
    PassScope pass;
    d->processEvents(QEventLoop::AllEvents);
    return 0;
}

int ProcessSystemEventsUntil(double deadline)
{
    const bool limited = deadline >= 0.0;
    if (!RT().initialised) {
        if (VirtualTimeOn()) {
            // Nothing came: the time until the deadline passes at once.
            if (fdwatch::PumpWatches(0) == 0)
                AdvanceVirtualTime(limited ? deadline - Timer() : 1.0);
            return 0;
        }
        fdwatch::PumpWatches(limited ? WaitMs(deadline - Timer()) : -1);
        return 0;
    }
    QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance();
    if (!d)
        return UIE_NOT_INITIALISED;
    PassScope pass;
    if (limited) {
        const int ms = WaitMs(deadline - Timer());
        if (ms == 0) {
            d->processEvents(QEventLoop::AllEvents);
            return 0;
        }
        // The dispatcher sleeps until an event, a watched descriptor or this timer.
        // A timer already set for an earlier moment stays: it wakes the wait too
        // early, and the pass then sets it anew. So a loop of short waits, each with a
        // later deadline, sets it about once per deadline span, not once per wait.
        static QTimer* wake = [] {
            auto* t = new QTimer(qApp);
            t->setSingleShot(true);
            t->setTimerType(Qt::PreciseTimer);
            return t;
        }();
        static double wakeAt = 0.0;
        const double now = Timer();
        if (!wake->isActive() || wakeAt > deadline || wakeAt <= now) {
            wake->start(ms);
            wakeAt = now + ms / 1000.0;
        }
        d->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        return 0;
    }
    d->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return 0;
}
