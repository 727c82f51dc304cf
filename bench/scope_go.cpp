// GO, the live data loop of the scope program, against the simulated sensor:
// frames per second and the program's processor time per frame, over TCP loopback and
// over a pty with the sensor sending at 115200 baud (10 bits a byte); the processor
// share while GO waits on a sensor that answers each request 2 s late; and the resident
// memory before and after a long GO run (LUMORA_GO_MEMORY_S seconds, default 60).
//
// The program runs in this process on Qt's offscreen platform; the simulated sensor has
// its own thread, so the processor time counted is that of the program's one thread.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/ui/test_driver.h"
#include "platform/ui/ui.h"
#include "platform/utility/utility.h"
#include "scope_program/callbacks.h"
#include "scope_program/live_data.h"
#include "scope_program/startup.h"
#include "sensor_link/link.h"
#include "tools/sensor_sim/sim_sensor.h"

namespace {

using namespace sensor_sim;

constexpr int RUN_MS = 3000;
constexpr int LATE_REPLY_MS = 2000;
constexpr int LATE_RUN_MS = 7000;   // three late replies
constexpr int MEMORY_WARMUP_MS = 5000;

enum class Mode { Tcp, Pty, TcpLateReply, TcpMemory };
constexpr double LINE_BAUD = 115200.0;
constexpr double BITS_PER_BYTE = 10.0;

double ThreadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

double ResidentKib()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1024.0;
}

int MemoryRunMs()
{
    const char* s = std::getenv("LUMORA_GO_MEMORY_S");
    const int seconds = s ? std::atoi(s) : 60;
    return std::max(seconds * 1000, MEMORY_WARMUP_MS + 1000);
}

// Timers of the test driver outlive a run (nothing cancels them): they hold this.
struct LogDrain {
    SimSensor* sim;
    size_t logged = 0;
    double rssWarm = 0.0;
    bool active = true;
};

void DrainEachSecond(std::shared_ptr<LogDrain> d)
{
    ui_test::After(1000, [d] {
        if (!d->active)
            return;
        d->logged += d->sim->RequestCount();
        d->sim->ClearRequests();
        DrainEachSecond(d);
    });
}

void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

void RunGo(benchmark::State& state, Mode mode)
{
    const bool pty = mode == Mode::Pty;
    const int runMs = mode == Mode::TcpLateReply ? LATE_RUN_MS
                      : mode == Mode::TcpMemory  ? MemoryRunMs()
                                                 : RUN_MS;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    for (auto _ : state) {
        char pattern[] = "/tmp/scope-go-bench-XXXXXX";
        const std::string dir = mkdtemp(pattern);
        std::filesystem::copy_file(LUMORA_UIR_SOURCE, dir + "/Lumora1V20.uir");
        SetProjectDirOverride(dir.c_str());

        SimOptions options;
        if (pty)
            options.paceBaud = static_cast<int>(LINE_BAUD);
        auto sim = std::make_unique<SimSensor>(options);
        std::string com;
        if (pty) {
            const std::string link = dir + "/sensor-pty";
            sim->StartPty(link);
            WriteText(dir + "/SerialPorts.ini", "[PORTS]\r\nCOM1 = \"" + link + "\"\r\n");
            com = "COMPROTOCOL = 0\r\nCOMPORT = 1\r\nBAUDRATE = 4\r\n";
        } else {
            com = "COMPROTOCOL = 1\r\nIP ADRESS = \"127.0.0.1\"\r\nPORT NUMBER = \"" +
                  std::to_string(sim->StartTcp(0)) + "\"\r\n";
        }
        WriteText(dir + "/PanelSettings.cfg", "[GENERAL INFO]\r\nFILE TYPE: = \"Panel Settings\"\r\n\r\n"
                                              "[COMMUNICATION SETTINGS]\r\n" + com + "\r\n");

        InitRunTime(0, nullptr, ScopeCallbackTable());
        ui_test::Enable();
        ResetScopeProgram();
        if (ScopeStart(0, nullptr) != 0 || !linkState.sensorConnected) {
            state.SkipWithError("the program did not connect to the simulated sensor");
            break;
        }
        sim->ClearRequests();
        if (mode == Mode::TcpLateReply)
            sim->SetLateReply(LATE_REPLY_MS);
        // The simulated sensor logs every request in this process: over a long run the
        // log is emptied each second, its count kept, so that the memory is the program's.
        auto drain = std::make_shared<LogDrain>(LogDrain{sim.get()});
        if (mode == Mode::TcpMemory) {
            ui_test::After(MEMORY_WARMUP_MS, [drain] {
                if (drain->active)
                    drain->rssWarm = ResidentKib();
            });
            DrainEachSecond(drain);
        }
        ui_test::After(runMs, [] { liveData.acquisitionRunning = 0; });
        const double rssStart = ResidentKib();
        const double t0 = Timer();
        const double cpu0 = ThreadCpuSeconds();
        ui_test::Commit(panels.mainPanel, MAINP_GO);
        const double cpu = ThreadCpuSeconds() - cpu0;
        const double elapsed = Timer() - t0;
        const double frames = static_cast<double>(drain->logged + sim->RequestCount());

        state.counters["frames_per_s"] = frames / elapsed;
        state.counters["cpu_us_per_frame"] = frames > 0 ? cpu / frames * 1e6 : 0.0;
        state.counters["cpu_share"] = cpu / elapsed;
        if (mode == Mode::TcpMemory) {
            const double rssEnd = ResidentKib();
            state.counters["rss_start_kib"] = rssStart;
            state.counters["rss_warm_kib"] = drain->rssWarm;  // after the first seconds of GO
            state.counters["rss_end_kib"] = rssEnd;
            state.counters["rss_growth_after_warm_kib"] = rssEnd - drain->rssWarm;
        }
        if (pty) {
            // The sensor paces its replies (8 header and 32 data bytes); the 8-byte request
            // would take the same line in a real half-duplex exchange.
            const double replyBytes = FRAME_HEADER_SIZE + 2.0 * kDataFrameWords;
            state.counters["reply_line_limit_per_s"] = LINE_BAUD / BITS_PER_BYTE / replyBytes;
            state.counters["exchange_line_limit_per_s"] =
                LINE_BAUD / BITS_PER_BYTE / (replyBytes + FRAME_HEADER_SIZE);
        }
        drain->active = false;
        ScopeEnd();
        ui_test::Reset();
        ResetScopeProgram();
        sim.reset();
        SetProjectDirOverride(nullptr);
        std::filesystem::remove_all(dir);
    }
}

void BM_GoTcpLoopback(benchmark::State& state)
{
    RunGo(state, Mode::Tcp);
}

void BM_GoPty115200(benchmark::State& state)
{
    RunGo(state, Mode::Pty);
}

// Each reply 2 s late: the processor share is that of the waits.
void BM_GoTcpLateReply(benchmark::State& state)
{
    RunGo(state, Mode::TcpLateReply);
}

void BM_GoTcpMemory(benchmark::State& state)
{
    RunGo(state, Mode::TcpMemory);
}

} // namespace

BENCHMARK(BM_GoTcpLoopback)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GoPty115200)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GoTcpLateReply)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GoTcpMemory)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
