// GO, the live data loop of the scope program, against the simulated sensor: frames
// per second and the program's processor time per frame, over TCP loopback and over a
// pty with the sensor's line paced at 115200 baud (10 bits a byte), each run paired
// with the minimal request/reply client (bench/minimal_client) against the same
// sensor in turn, so the ratio of the two rates is measured side by side; the
// processor share while GO waits on a sensor that answers each request 2 s late; and
// the resident memory before and after a long GO run (LUMORA_GO_MEMORY_S seconds,
// default 60).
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
#include <vector>

#include "bench/minimal_client.h"
#include "bench/thread_cpu.h"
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
constexpr int LATE_RUN_MS = 7000;   // four requests, three late replies in the run
constexpr int MEMORY_WARMUP_MS = 5000;

enum class Mode { Tcp, Pty, TcpLateReply, TcpMemory };
constexpr double LINE_BAUD = 115200.0;
constexpr double BITS_PER_BYTE = 10.0;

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

struct GoResult {
    bool ok = false;
    double framesPerSecond = 0.0;
    double cpuMicrosPerFrame = 0.0;
    double cpuShare = 0.0;
    double cpuShareSteady = 0.0;  // two waits and their frames, after the first
    double rssStart = 0.0, rssWarm = 0.0, rssEnd = 0.0;
};

// The sensor of one benchmark: TCP on loopback, or a pty linked into the program's
// directory, paced at 115200 baud.
struct Bench {
    std::string dir;
    std::unique_ptr<SimSensor> sim;
    std::string ptyLink;
    int port = 0;

    explicit Bench(bool pty)
    {
        char pattern[] = "/tmp/scope-go-bench-XXXXXX";
        dir = mkdtemp(pattern);
        std::filesystem::copy_file(LUMORA_UIR_SOURCE, dir + "/Lumora1V20.uir");
        SimOptions options;
        if (pty)
            options.paceBaud = static_cast<int>(LINE_BAUD);
        sim = std::make_unique<SimSensor>(options);
        std::string com;
        if (pty) {
            ptyLink = dir + "/sensor-pty";
            sim->StartPty(ptyLink);
            WriteText(dir + "/SerialPorts.ini", "[PORTS]\r\nCOM1 = \"" + ptyLink + "\"\r\n");
            com = "COMPROTOCOL = 0\r\nCOMPORT = 1\r\nBAUDRATE = 4\r\n";
        } else {
            port = sim->StartTcp(0);
            com = "COMPROTOCOL = 1\r\nIP ADRESS = \"127.0.0.1\"\r\nPORT NUMBER = \"" + std::to_string(port) +
                  "\"\r\n";
        }
        WriteText(dir + "/PanelSettings.cfg",
                  "[GENERAL INFO]\r\nFILE TYPE: = \"Panel Settings\"\r\n\r\n[COMMUNICATION SETTINGS]\r\n" +
                      com + "\r\n");
    }
    ~Bench()
    {
        sim.reset();
        std::filesystem::remove_all(dir);
    }

    // The program starts, runs GO for runMs, and ends.
    GoResult Go(Mode mode, int runMs)
    {
        GoResult r;
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        SetProjectDirOverride(dir.c_str());
        InitRunTime(0, nullptr, ScopeCallbackTable());
        ui_test::Enable();
        ResetScopeProgram();
        if (ScopeStart(0, nullptr) != 0 || !linkState.sensorConnected) {
            SetProjectDirOverride(nullptr);
            return r;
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
        // Two replies' time from a little after the first reply: two waits, each with
        // its frame shown, without the first frame's first paint and the end of GO.
        // Timers, not a poll, so that the measurement itself wakes nothing.
        double steadyT0 = 0.0, steadyCpu0 = 0.0, steadyShare = 0.0;
        if (mode == Mode::TcpLateReply) {
            ui_test::After(LATE_REPLY_MS + LATE_REPLY_MS / 4, [&] {
                steadyT0 = Timer();
                steadyCpu0 = ThreadCpuSeconds();
            });
            ui_test::After(3 * LATE_REPLY_MS + LATE_REPLY_MS / 4, [&] {
                steadyShare = (ThreadCpuSeconds() - steadyCpu0) / (Timer() - steadyT0);
            });
        }
        r.rssStart = ResidentKib();
        const double t0 = Timer();
        const double cpu0 = ThreadCpuSeconds();
        ui_test::Commit(panels.mainPanel, MAINP_GO);
        const double cpu = ThreadCpuSeconds() - cpu0;
        const double elapsed = Timer() - t0;
        const double frames = static_cast<double>(drain->logged + sim->RequestCount());
        r.rssWarm = drain->rssWarm;
        r.rssEnd = ResidentKib();
        drain->active = false;
        r.framesPerSecond = frames / elapsed;
        r.cpuMicrosPerFrame = frames > 0 ? cpu / frames * 1e6 : 0.0;
        r.cpuShare = cpu / elapsed;
        r.cpuShareSteady = steadyShare;
        r.ok = true;
        sim->ClearFaults();
        ScopeEnd();
        ui_test::Reset();
        ResetScopeProgram();
        SetProjectDirOverride(nullptr);
        return r;
    }

    minimal_client::Rate Client(double seconds)
    {
        return ptyLink.empty() ? minimal_client::OverTcp("127.0.0.1", port, seconds)
                               : minimal_client::OverSerial(ptyLink, seconds);
    }
};

void MinMedMax(benchmark::State& state, const std::string& name, std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    state.counters[name + "_min"] = v.front();
    state.counters[name + "_median"] = v[v.size() / 2];
    state.counters[name + "_max"] = v.back();
}

// Pairs of runs, 5 unless LUMORA_GO_PAIRS says otherwise (a profile needs one).
int Pairs()
{
    const char* s = std::getenv("LUMORA_GO_PAIRS");
    return s && std::atoi(s) > 0 ? std::atoi(s) : 5;
}

// GO and the minimal client in turn against one sensor, Pairs() times.
void GoAgainstClient(benchmark::State& state, bool pty)
{
    for (auto _ : state) {
        Bench bench(pty);
        std::vector<double> ratios, go, client, cpu, clientCpu;
        for (int i = 0; i < Pairs(); ++i) {
            const GoResult g = bench.Go(pty ? Mode::Pty : Mode::Tcp, RUN_MS);
            const minimal_client::Rate c = bench.Client(RUN_MS / 1000.0);
            if (!g.ok || !c.ok || c.exchangesPerSecond <= 0.0) {
                state.SkipWithError("the program or the minimal client could not exchange with the sensor");
                return;
            }
            go.push_back(g.framesPerSecond);
            client.push_back(c.exchangesPerSecond);
            ratios.push_back(g.framesPerSecond / c.exchangesPerSecond);
            cpu.push_back(g.cpuMicrosPerFrame);
            clientCpu.push_back(c.cpuMicrosPerExchange);
        }
        MinMedMax(state, "go_per_s", go);
        MinMedMax(state, "client_per_s", client);
        MinMedMax(state, "ratio", ratios);
        MinMedMax(state, "go_cpu_us_per_frame", cpu);
        MinMedMax(state, "client_cpu_us_per_exchange", clientCpu);
        if (pty) {
            // The 8-byte request and the 40-byte reply on the line.
            const double bytes = FRAME_HEADER_SIZE + FRAME_HEADER_SIZE + 2.0 * kDataFrameWords;
            state.counters["line_limit_per_s"] = LINE_BAUD / BITS_PER_BYTE / bytes;
        }
    }
}

void BM_GoTcpLoopback(benchmark::State& state)
{
    GoAgainstClient(state, false);
}

void BM_GoPty115200(benchmark::State& state)
{
    GoAgainstClient(state, true);
}

// Each reply 2 s late: the processor share is that of the waits (and of the two
// frames shown meanwhile) over two replies' time after the first; with the first
// frame's first paint of the data panel and the end of GO, it is counted apart.
void BM_GoTcpLateReply(benchmark::State& state)
{
    for (auto _ : state) {
        Bench bench(false);
        const GoResult g = bench.Go(Mode::TcpLateReply, LATE_RUN_MS);
        if (!g.ok) {
            state.SkipWithError("the program did not connect to the simulated sensor");
            return;
        }
        state.counters["cpu_percent"] = 100.0 * g.cpuShareSteady;
        state.counters["cpu_percent_with_first_frame"] = 100.0 * g.cpuShare;
    }
}

void BM_GoTcpMemory(benchmark::State& state)
{
    for (auto _ : state) {
        Bench bench(false);
        const GoResult g = bench.Go(Mode::TcpMemory, MemoryRunMs());
        if (!g.ok) {
            state.SkipWithError("the program did not connect to the simulated sensor");
            return;
        }
        state.counters["frames_per_s"] = g.framesPerSecond;
        state.counters["rss_start_kib"] = g.rssStart;
        state.counters["rss_warm_kib"] = g.rssWarm;  // after the first seconds of GO
        state.counters["rss_end_kib"] = g.rssEnd;
        state.counters["rss_growth_after_warm_kib"] = g.rssEnd - g.rssWarm;
    }
}

} // namespace

BENCHMARK(BM_GoTcpLoopback)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GoPty115200)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GoTcpLateReply)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GoTcpMemory)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
