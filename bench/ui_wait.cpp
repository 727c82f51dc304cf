// The cost of the link's waits: a 3-second wait built as the link builds it, each
// pass sleeping in the dispatcher until an event or its deadline (processor time
// against wall time, beside a loop that ticks every millisecond), and the delay from
// a byte arriving on a socket to the waiting loop seeing it.
#include "platform/events/fd_watch.h"
#include "platform/ui/ui.h"
#include "platform/utility/utility.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

double CpuSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

void Init()
{
    static bool done = false;
    if (done)
        return;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static char name[] = "ui_wait";
    static char* argv[] = {name, nullptr};
    InitRunTime(1, argv, CallbackTable{});
    done = true;
}

// A reply wait with nothing arriving: the loop of the link's 3.0 s time-out.
void BM_ThreeSecondWait(benchmark::State& state)
{
    Init();
    for (auto _ : state) {
        long calls = 0;
        double cpu0 = CpuSeconds();
        double t0 = Timer();
        while (Timer() - t0 < 3.0) {
            ProcessSystemEventsUntil(t0 + 3.0);
            ++calls;
        }
        double wall = Timer() - t0;
        double cpu = CpuSeconds() - cpu0;
        state.counters["cpu_percent"] = 100.0 * cpu / wall;
        state.counters["calls_per_s"] = calls / wall;
    }
}
BENCHMARK(BM_ThreeSecondWait)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// For comparison: a loop that wakes every millisecond in poll() alone.
void BM_ThreeSecondPollFloor(benchmark::State& state)
{
    for (auto _ : state) {
        long calls = 0;
        double cpu0 = CpuSeconds();
        double t0 = Timer();
        while (Timer() - t0 < 3.0) {
            poll(nullptr, 0, 1);
            ++calls;
        }
        double wall = Timer() - t0;
        state.counters["cpu_percent"] = 100.0 * (CpuSeconds() - cpu0) / wall;
        state.counters["calls_per_s"] = calls / wall;
    }
}
BENCHMARK(BM_ThreeSecondPollFloor)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A byte written by another thread at an unforeseen moment; the wait runs the
// watch's handler and the loop sees the flag it set.
void BM_ByteToWait(benchmark::State& state)
{
    Init();
    int sv[2];
    socketpair(AF_UNIX, SOCK_STREAM, 0, sv);
    std::atomic<bool> seen{false};
    int id = fdwatch::AddReadWatch(sv[0], [&] {
        char b;
        while (recv(sv[0], &b, 1, MSG_DONTWAIT) > 0) {
        }
        seen = true;
    });
    std::vector<double> delays;
    using clock = std::chrono::steady_clock;
    for (auto _ : state) {
        seen = false;
        std::atomic<long long> sentAt{0};
        std::thread writer([&] {
            std::this_thread::sleep_for(std::chrono::microseconds(2000 + std::rand() % 3000));
            sentAt = clock::now().time_since_epoch().count();
            (void)!write(sv[1], "x", 1);
        });
        const double deadline = Timer() + 3.0;
        while (!seen && Timer() < deadline)
            ProcessSystemEventsUntil(deadline);
        auto now = clock::now().time_since_epoch().count();
        writer.join();
        delays.push_back((now - sentAt.load()) / 1e3); // microseconds
    }
    fdwatch::RemoveWatch(id);
    close(sv[0]);
    close(sv[1]);
    std::sort(delays.begin(), delays.end());
    double sum = 0;
    for (double d : delays)
        sum += d;
    state.counters["mean_us"] = sum / delays.size();
    state.counters["p99_us"] = delays[static_cast<size_t>(delays.size() * 0.99)];
    state.counters["max_us"] = delays.back();
}
BENCHMARK(BM_ByteToWait)->Iterations(300)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
