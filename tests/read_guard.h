// A bound for code that reads a file that is no plain file and must neither wait on it
// nor read it without end.
//
// Past the bound, should the reader block in its open or read of a FIFO (no writer ever
// comes), the guard lets it out: it opens the FIFO as a writer and closes it again, so
// the open returns and the read sees the end (and so on for every later open, until the
// guard stops). Fired() then tells the test it waited. Past twice the bound, the reading
// is taken to have no end (a device that never ends, read as a file): the guard says so
// and ends the test process, so a hang never outlives the bound.
//
//   ReadGuard guard(path, 10);
//   ... the reading ...
//   guard.Stop();
//   EXPECT_FALSE(guard.Fired()) << "the reading waited on the FIFO";
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

class ReadGuard {
public:
    ReadGuard(std::string path, int boundSeconds)
        : path_(std::move(path)), thread_([this, boundSeconds] { Watch(boundSeconds); })
    {
    }
    ~ReadGuard() { Stop(); }
    ReadGuard(const ReadGuard&) = delete;
    ReadGuard& operator=(const ReadGuard&) = delete;

    // Ends the watch: the reading is over.
    void Stop()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable())
            thread_.join();
    }
    bool Fired() const { return fired_; }

private:
    void Watch(int boundSeconds)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        const auto bound = std::chrono::seconds(boundSeconds);
        if (wake_.wait_for(lock, bound, [this] { return done_; }))
            return;
        fired_ = true;
        const auto end = std::chrono::steady_clock::now() + bound;
        // A reader and a writer at once: the guard's own open never waits, and it wakes a
        // blocked reader.
        do {
            const int fd = open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
                close(fd);
            if (std::chrono::steady_clock::now() >= end) {
                std::fprintf(stderr, "The reading of %s has not ended within %d s: it has no end; ending the test.\n",
                             path_.c_str(), 2 * boundSeconds);
                std::_Exit(1);
            }
        } while (!wake_.wait_for(lock, std::chrono::milliseconds(20), [this] { return done_; }));
    }

    std::string path_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::atomic<bool> fired_{false};
    std::thread thread_;
};
