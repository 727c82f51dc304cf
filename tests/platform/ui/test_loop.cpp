// The event loop: nested callbacks, QuitUserInterface, descriptor watches and
// the end of the desktop session.
#include "ui_fixture.h"

#include "platform/events/fd_watch.h"
#include "tests/cpu_watch.h"

#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Processes events until done() holds; a generous bound keeps a fault from hanging.
template <typename F>
bool PumpUntil(F done)
{
    for (int i = 0; i < 20000 && !done(); ++i)
        ProcessSystemEvents();
    return done();
}

} // namespace

class LoopTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        main = Load(0, 1);
        ASSERT_GT(main, 0);
        DisplayPanel(main);
    }
    int main = 0;
    std::vector<std::string> log;
};

TEST_F(LoopTest, ACallbackRunsInsideAnotherOnesWait)
{
    bool stop = false;
    Reaction() = [&](const Ev& e) {
        if (e.event != EVENT_COMMIT)
            return;
        if (e.control == BUTTON) {
            log.push_back("outer begins");
            ui_test::After(2, [&] { ui_test::Commit(main, DIMMED_BUTTON); });
            ui_test::After(4, [&] { ui_test::SetValueAndCommit(main, INT_NUM, 3.0); });
            PumpUntil([&] { return stop; });
            log.push_back("outer ends");
        } else if (e.control == INT_NUM) {
            log.push_back("inner");
            stop = true;
        }
    };
    ui_test::Commit(main, BUTTON);
    // The dimmed button's commit was refused; the numeric's ran nested.
    EXPECT_EQ(log, (std::vector<std::string>{"outer begins", "inner", "outer ends"}));
}

TEST_F(LoopTest, QuitFromANestedCallbackLetsTheOuterOneFinish)
{
    bool quitSeen = false;
    Reaction() = [&](const Ev& e) {
        if (e.event != EVENT_COMMIT)
            return;
        if (e.control == BUTTON) {
            log.push_back("outer begins");
            ui_test::After(2, [&] { ui_test::Commit(main, INT_NUM); });
            PumpUntil([&] { return quitSeen; });
            // Waiting on after the quit: still inside this callback.
            for (int i = 0; i < 5; ++i)
                ProcessSystemEvents();
            log.push_back("outer ends");
        } else if (e.control == INT_NUM) {
            log.push_back("quit");
            QuitUserInterface(7);
            quitSeen = true;
        }
    };
    ui_test::After(0, [&] { ui_test::Commit(main, BUTTON); });
    // The loop must return as soon as the outer callback does, not at the next event:
    // this bound is the only later event, and it must not be needed.
    bool boundPassed = false;
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, [&] {
        boundPassed = true;
        QuitUserInterface(-1);
    });
    bound.start(5000);
    int code = RunUserInterface();
    log.push_back("loop returned");
    EXPECT_FALSE(boundPassed) << "the loop slept after the outer callback until the bound passed";
    EXPECT_EQ(code, 7);
    EXPECT_EQ(log, (std::vector<std::string>{"outer begins", "quit", "outer ends", "loop returned"}));
}

// A loop of its own inside a callback (a dialog that the quit does not close) sleeps
// after the quit as before it: the wake-up for the exit of the program's loop is not
// given to each of its sleeps. Once it ends, the program's loop returns at once.
TEST_F(LoopTest, ALoopThatTheQuitLeavesOpenSleeps)
{
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
    cpu_watch::Watch watch;
    watch.Start(30000, "return of the loop");
    ui_test::After(0, [&] {
        QEventLoop own;
        QSocketNotifier ended(fds[0], QSocketNotifier::Read);
        QObject::connect(&ended, &QSocketNotifier::activated, &own, &QEventLoop::quit);
        QTimer::singleShot(0, [&] {
            QuitUserInterface(5);
            // Asleep, the loop is ended from the watch's thread; spinning, it fails at once.
            watch.Measure(0.2, 30000, [&] {
                const char b = 1;
                (void)!write(fds[1], &b, 1);
            });
        });
        own.exec();
    });
    EXPECT_EQ(RunUserInterface(), 5);
    watch.Stop();
    close(fds[0]);
    close(fds[1]);
}

TEST_F(LoopTest, QuitBeforeTheLoopEndsItAtOnce)
{
    QuitUserInterface(3);
    EXPECT_EQ(RunUserInterface(), 3);
    // Used up: the next loop runs until the next quit.
    ui_test::After(1, [] { QuitUserInterface(4); });
    EXPECT_EQ(RunUserInterface(), 4);
}

TEST_F(LoopTest, DescriptorWatchesRunFromEventProcessingOnly)
{
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_NONBLOCK), 0);
    int runs = 0;
    int depth = 0;
    int deepest = 0;
    int id = fdwatch::AddReadWatch(fds[0], [&] {
        ++runs;
        deepest = std::max(deepest, ++depth);
        // A wait inside the handler, with the byte still unread, does not run it again.
        for (int i = 0; i < 3; ++i)
            ProcessSystemEvents();
        char b;
        while (read(fds[0], &b, 1) > 0) {
        }
        --depth;
    });
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(PumpUntil([&] { return runs > 0; }));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(deepest, 1);

    fdwatch::SetWatchEnabled(id, false);
    ASSERT_EQ(write(fds[1], "y", 1), 1);
    for (int i = 0; i < 20; ++i)
        ProcessSystemEvents();
    EXPECT_EQ(runs, 1);
    fdwatch::SetWatchEnabled(id, true);
    EXPECT_TRUE(PumpUntil([&] { return runs > 1; }));

    fdwatch::RemoveWatch(id);
    ASSERT_EQ(write(fds[1], "z", 1), 1);
    for (int i = 0; i < 20; ++i)
        ProcessSystemEvents();
    EXPECT_EQ(runs, 2);
    close(fds[0]);
    close(fds[1]);
}

TEST_F(LoopTest, AWatchMayRemoveItselfFromItsHandler)
{
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_NONBLOCK), 0);
    int runs = 0;
    int id = 0;
    id = fdwatch::AddReadWatch(fds[0], [&] {
        ++runs;
        fdwatch::RemoveWatch(id);
    });
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    EXPECT_TRUE(PumpUntil([&] { return runs > 0; }));
    for (int i = 0; i < 20; ++i)
        ProcessSystemEvents();
    EXPECT_EQ(runs, 1);
    close(fds[0]);
    close(fds[1]);
}

TEST_F(LoopTest, EndOfSessionClosesTheFirstPanelFromTheLoop)
{
    int second = Load(0, 3);
    ASSERT_GT(second, 0);
    ASSERT_EQ(raise(SIGTERM), 0);
    // Delivered from event processing, not from the signal handler.
    EXPECT_TRUE(Events().empty());
    EXPECT_TRUE(PumpUntil([] { return !Events().empty(); }));
    EXPECT_EQ(Events(), (std::vector<Ev>{{main, 0, EVENT_CLOSE, 0, 0}}));
    EXPECT_TRUE(ui_test::PanelInfo(main).exists);
}

// A When step runs from event processing once its condition holds, its time-out action
// once its bound passes first, and neither after Reset.
TEST_F(LoopTest, WhenStepsRunOnTheirConditionOrTheirBound)
{
    bool ready = false;
    std::vector<std::string> ran;
    ui_test::When([&] { return ready; }, [&] { ran.push_back("step"); }, 60000, [&] { ran.push_back("late"); });
    ui_test::When([] { return false; }, [&] { ran.push_back("never"); }, 1, [&] { ran.push_back("bound"); });
    EXPECT_TRUE(PumpUntil([&] { return !ran.empty(); }));
    EXPECT_EQ(ran, std::vector<std::string>{"bound"});
    ready = true;
    EXPECT_EQ(ran.size(), 1u);  // the step runs from the loop, not from here
    EXPECT_TRUE(PumpUntil([&] { return ran.size() == 2; }));
    EXPECT_EQ(ran, (std::vector<std::string>{"bound", "step"}));

    ui_test::When([] { return true; }, [&] { ran.push_back("dropped"); }, 60000, [&] { ran.push_back("dropped"); });
    ui_test::Reset();
    for (int i = 0; i < 20; ++i)
        ProcessSystemEvents();
    EXPECT_EQ(ran.size(), 2u);
}
