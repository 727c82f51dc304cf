/*
 * Exercises the fdwatch read-watch registry with pipes: watches are added on descriptors, switched
 * on and off, run by PumpWatches or Dispatch, and removed, while a Backend, once set, is told of
 * each change. The tests expect PumpWatches to return how many handlers ran, a disabled watch to
 * run from neither path, and handlers to be free to remove watches during a pump. The registry is
 * reached through free functions and outlives each test, so every test removes the watches it
 * added and clears the backend.
 */
#include "platform/events/fd_watch.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace {

// A pipe with a byte waiting in it, so its read end is readable.
struct ReadablePipe {
    int fds[2] = {-1, -1};
    ReadablePipe()
    {
        EXPECT_EQ(pipe(fds), 0);
        // No handler here reads this byte, so the read end stays readable on every later pump
        // until the pipe is closed.
        EXPECT_EQ(write(fds[1], "x", 1), 1);
    }
    ~ReadablePipe()
    {
        for (int fd : fds)
            if (fd >= 0)
                close(fd);
    }
    int ReadEnd() const { return fds[0]; }
};

TEST(FdWatch, OnlyEnabledWatchesRun)
{
    ReadablePipe a, b;
    int ranA = 0, ranB = 0;
    int idA = fdwatch::AddReadWatch(a.ReadEnd(), [&] { ++ranA; });
    int idB = fdwatch::AddReadWatch(b.ReadEnd(), [&] { ++ranB; });
    EXPECT_GT(idA, 0);
    EXPECT_NE(idA, idB);

    fdwatch::SetWatchEnabled(idB, false);
    EXPECT_EQ(fdwatch::PumpWatches(100), 1);
    EXPECT_EQ(ranA, 1);
    EXPECT_EQ(ranB, 0);
    // Dispatch must honour the enabled flag too, so a direct call for a disabled watch runs
    // nothing.
    fdwatch::Dispatch(idB);  // a backend's stale wake-up for a disabled watch
    EXPECT_EQ(ranB, 0);

    fdwatch::SetWatchEnabled(idB, true);
    fdwatch::SetWatchEnabled(idA, false);
    // A's byte is still unread, so ranA staying at 1 shows the pump skipped A only because it is
    // disabled.
    EXPECT_EQ(fdwatch::PumpWatches(100), 1);
    EXPECT_EQ(ranA, 1);
    EXPECT_EQ(ranB, 1);

    fdwatch::RemoveWatch(idA);
    fdwatch::RemoveWatch(idB);
    EXPECT_EQ(fdwatch::PumpWatches(0), 0);
}

TEST(FdWatch, HungUpDescriptorRunsItsHandler)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // With the write end closed and nothing written, the read end reports end of file instead of
    // data, and the pump must still treat it as ready.
    close(fds[1]);
    int ran = 0;
    int id = fdwatch::AddReadWatch(fds[0], [&] { ++ran; });
    fdwatch::PumpWatches(100);
    EXPECT_EQ(ran, 1);
    fdwatch::RemoveWatch(id);
    close(fds[0]);
}

TEST(FdWatch, HandlerMayRemoveItselfAndAnother)
{
    ReadablePipe a, b;
    int ran = 0;
    int idA = 0, idB = 0;
    // Both are ready in the same pump; whichever runs first removes both.
    auto removeBoth = [&] {
        ++ran;
        fdwatch::RemoveWatch(idA);
        fdwatch::RemoveWatch(idB);
    };
    idA = fdwatch::AddReadWatch(a.ReadEnd(), removeBoth);
    idB = fdwatch::AddReadWatch(b.ReadEnd(), removeBoth);
    fdwatch::PumpWatches(100);
    // The second pump would run the handler again if either removal had failed, so ran staying at
    // 1 shows neither watch survives.
    fdwatch::PumpWatches(0);
    EXPECT_EQ(ran, 1);
}

struct RecordingBackend : fdwatch::Backend {
    std::vector<std::string> calls;
    void WatchAdded(int id, int fd) override
    {
        calls.push_back("add " + std::to_string(id) + " " + std::to_string(fd));
    }
    void WatchRemoved(int id) override { calls.push_back("remove " + std::to_string(id)); }
    void WatchEnabled(int id, bool enabled) override
    {
        calls.push_back((enabled ? "enable " : "disable ") + std::to_string(id));
    }
};

TEST(FdWatch, BackendLearnsOfEveryWatch)
{
    ReadablePipe a, b;
    int ran = 0;
    int idA = fdwatch::AddReadWatch(a.ReadEnd(), [&] { ++ran; });
    int idB = fdwatch::AddReadWatch(b.ReadEnd(), [&] { ++ran; });
    fdwatch::SetWatchEnabled(idB, false);

    RecordingBackend backend;
    // Setting a backend replays the watches that already exist: both adds, then B's disabled
    // state, in that order.
    fdwatch::SetBackend(&backend);
    auto s = [](int id) { return std::to_string(id); };
    std::vector<std::string> expected = {"add " + s(idA) + " " + std::to_string(a.ReadEnd()),
                                         "add " + s(idB) + " " + std::to_string(b.ReadEnd()),
                                         "disable " + s(idB)};
    EXPECT_EQ(backend.calls, expected);

    backend.calls.clear();
    fdwatch::SetWatchEnabled(idB, false);  // no change: nothing to announce
    fdwatch::SetWatchEnabled(idB, true);
    fdwatch::Dispatch(idA);
    fdwatch::RemoveWatch(idA);
    // Removing an id that is already gone announces nothing, so only one remove for A is expected.
    fdwatch::RemoveWatch(idA);  // already gone
    fdwatch::RemoveWatch(idB);
    expected = {"enable " + s(idB), "remove " + s(idA), "remove " + s(idB)};
    EXPECT_EQ(backend.calls, expected);
    EXPECT_EQ(ran, 1);
    // Cleared so that later tests do not report to this local backend after it is destroyed.
    fdwatch::SetBackend(nullptr);
}

} // namespace
