// A watchdog for the end of a program: from a thread of its own, so that nothing of
// the test keeps the program's event loop awake, it bounds the wall time until Stop
// and, once Measure has been called, the processor time the whole process (but the
// watch's own thread) uses from then on. Past either bound the test fails at once and
// its process ends: a program that spins or never ends fails within its bound, never
// at the end of a long one.
#pragma once

#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

namespace cpu_watch {

inline double ClockSeconds(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

inline double ProcessCpuSeconds()
{
    return ClockSeconds(CLOCK_PROCESS_CPUTIME_ID);
}

// The state letter of a thread of this process ('R' running or runnable, 'S' asleep, ...).
inline char ThreadState(pid_t tid)
{
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // "tid (name) S ...": the name may hold anything but ends at the last ')'.
    const size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : '?';
}

class Watch {
public:
    Watch() = default;
    ~Watch() { Stop(); }
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

    // Starts the wall bound; what names what is awaited ("end of the program").
    void Start(int boundMs, std::string what)
    {
        Stop();
        std::lock_guard<std::mutex> lock(m_);
        stop_ = false;
        measuring_ = false;
        what_ = std::move(what);
        SetBound(boundMs);
        thread_ = std::thread([this] { Run(); });
        pthread_getcpuclockid(thread_.native_handle(), &watchClock_);
    }

    // From now on the process may use at most limitSeconds of processor time, and
    // Stop must come within boundMs. asleep, when given, runs once from the watch's
    // thread as soon as the calling thread has slept through a whole sample (state
    // 'S', no processor time used).
    void Measure(double limitSeconds, int boundMs, std::function<void()> asleep = nullptr)
    {
        std::lock_guard<std::mutex> lock(m_);
        SetBound(boundMs);
        watchStart_ = ClockSeconds(watchClock_);
        cpuStart_ = ProcessCpuSeconds();
        limit_ = limitSeconds;
        asleep_ = std::move(asleep);
        pthread_getcpuclockid(pthread_self(), &threadClock_);
        tid_ = static_cast<pid_t>(syscall(SYS_gettid));
        measuring_ = true;
    }

    // Ends the watch; answers the processor seconds used since Measure (0 without).
    double Stop()
    {
        double used = 0.0;
        {
            std::lock_guard<std::mutex> lock(m_);
            // While the watch's thread still runs, so that its clock can be read.
            if (measuring_ && thread_.joinable())
                used = UsedLocked();
            measuring_ = false;
            stop_ = true;
        }
        cv_.notify_all();
        if (thread_.joinable())
            thread_.join();
        return used;
    }

private:
    static constexpr auto kSample = std::chrono::milliseconds(5);

    [[noreturn]] void Fail(const std::string& message)
    {
        ADD_FAILURE() << message;
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(1);
    }

    // The process's time since Measure but the watch's own.
    double UsedLocked() const
    {
        return ProcessCpuSeconds() - cpuStart_ - (ClockSeconds(watchClock_) - watchStart_);
    }

    void SetBound(int boundMs)
    {
        boundMs_ = boundMs;
        end_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    }

    void Run()
    {
        std::unique_lock<std::mutex> lock(m_);
        double threadBefore = -1.0;
        while (!stop_) {
            if (std::chrono::steady_clock::now() >= end_)
                Fail("no " + what_ + " within " + std::to_string(boundMs_) + " ms");
            if (measuring_) {
                const double used = UsedLocked();
                if (used > limit_) {
                    std::ostringstream s;
                    s << "the process used " << used << " s of processor time, more than " << limit_
                      << " s, before " << what_;
                    Fail(s.str());
                }
                if (asleep_) {
                    const double threadNow = ClockSeconds(threadClock_);
                    if (threadBefore >= 0.0 && threadNow == threadBefore && ThreadState(tid_) == 'S') {
                        auto asleep = std::move(asleep_);
                        asleep_ = nullptr;
                        asleep();
                    }
                    threadBefore = threadNow;
                }
            }
            cv_.wait_for(lock, kSample, [this] { return stop_; });
        }
    }

    std::mutex m_;
    std::condition_variable cv_;
    std::thread thread_;
    bool stop_ = false;
    bool measuring_ = false;
    std::string what_;
    std::chrono::steady_clock::time_point end_;
    int boundMs_ = 0;
    double cpuStart_ = 0.0;
    double limit_ = 0.0;
    std::function<void()> asleep_;
    clockid_t threadClock_{};
    clockid_t watchClock_ = CLOCK_THREAD_CPUTIME_ID;
    double watchStart_ = 0.0;
    pid_t tid_ = 0;
};

} // namespace cpu_watch
