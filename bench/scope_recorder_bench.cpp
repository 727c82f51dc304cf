// The data recorder against the simulated sensor, the program in this process on
// Qt's offscreen platform (the sensor has a thread of its own, so processor time
// is counted for the program's one thread):
// - a continuous run at the 0.25 s minimum: how far the request start times (the
//   sensor's request log) stray from the interval and from the ideal grid;
// - triggered frames sent back to back, taken without loss: over a pty at 115200
//   baud (10 bits a byte; the ratio to the line's frame rate) and over TCP loopback;
// - processor time while a triggered run waits for frames and while a continuous
//   run waits out its interval;
// - the signal graph of GRAPHP after 65536 frames: cost per frame, repaint, memory.
//
// SCOPE_RECORDER_BENCH_SECONDS sets the length of the continuous run (default 45).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "bench/thread_cpu.h"
#include "platform/ui/test_driver.h"
#include "platform/ui/ui.h"
#include "platform/utility/utility.h"
#include "scope_program/callbacks.h"
#include "scope_program/live_data.h"
#include "scope_program/record_file.h"
#include "scope_program/recorder.h"
#include "scope_program/startup.h"
#include "sensor_link/link.h"
#include "tools/sensor_sim/sim_sensor.h"

namespace {

using namespace sensor_sim;

constexpr double LINE_BAUD = 115200.0;
constexpr double BITS_PER_BYTE = 10.0;
// One data frame on the line: the header and kDataFrameWords 16-bit words. A line's frame rate is
// paceBaud / BITS_PER_BYTE / FRAME_BYTES; a 40-byte frame at 115200 baud gives 115200 / 10 / 40 =
// 288 frames a second.
constexpr double FRAME_BYTES = FRAME_HEADER_SIZE + 2.0 * kDataFrameWords;

// Bytes the process holds from glibc's allocator: blocks in use in the arenas (uordblks) plus
// blocks it has mapped separately (hblkhd). Memory that has been freed but not returned to the
// system is not counted.
std::size_t HeapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

void WriteText(const std::string& path, const std::string& text)
{
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the program reads it.
    std::ofstream(path, std::ios::binary) << text;
}

// Actions from the program's event processing, dropped once their owner is gone.
class Later {
public:
    // Pending timers share the flag, not this object, so clearing it here turns every action still
    // queued into a no-op.
    ~Later() { *alive_ = false; }
    void After(int ms, std::function<void()> action)
    {
        // The timer lambda holds a copy of the shared flag, so the flag outlives this object for
        // as long as the timer is pending.
        auto alive = alive_;
        ui_test::After(ms, [alive, action] {
            if (*alive)
                action();
        });
    }
    // Runs step every everyMs milliseconds until it returns true; each retry is a new timer
    // scheduled through After. The capture of this is used only when the flag shows this object
    // still alive.
    void Until(std::function<bool()> step, int everyMs = 1)
    {
        After(everyMs, [this, step, everyMs] {
            if (!step())
                Until(step, everyMs);
        });
    }

private:
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The program started against a simulated sensor in a temporary program directory,
// on its recorder page, with a record file selected there.
class Program {
public:
    Program(bool pty, SimOptions options)
    {
        // The last argument 0 keeps any platform that the caller has already set.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        char pattern[] = "/tmp/scope-recorder-bench-XXXXXX";
        dir_ = mkdtemp(pattern);
        std::filesystem::copy_file(LUMORA_UIR_SOURCE, dir_ + "/Lumora1V20.uir");
        // Set before ScopeStart, so the program reads the uir file and PanelSettings.cfg written
        // into this directory.
        SetProjectDirOverride(dir_.c_str());
        // The sensor starts before the settings are written, because the TCP port or the pty path
        // goes into them.
        sim = std::make_unique<SimSensor>(options);
        std::string com;
        if (pty) {
            const std::string link = dir_ + "/sensor-pty";
            sim->StartPty(link);
            WriteText(dir_ + "/SerialPorts.ini", "[PORTS]\r\nCOM1 = \"" + link + "\"\r\n");
            // The serial protocol with port 1, which SerialPorts.ini above maps to the pty link.
            com = "COMPROTOCOL = 0\r\nCOMPORT = 1\r\nBAUDRATE = 4\r\n";
        } else {
            // StartTcp(0) lets the system choose a free port and returns it for the settings.
            com = "COMPROTOCOL = 1\r\nIP ADRESS = \"127.0.0.1\"\r\nPORT NUMBER = \"" +
                  std::to_string(sim->StartTcp(0)) + "\"\r\n";
        }
        WriteText(dir_ + "/PanelSettings.cfg", "[GENERAL INFO]\r\nFILE TYPE: = \"Panel Settings\"\r\n\r\n"
                                               "[COMMUNICATION SETTINGS]\r\n" + com + "\r\n");
        InitRunTime(0, nullptr, ScopeCallbackTable());
        ui_test::Enable();
        // Clears driver state left by an earlier benchmark in this process before the program
        // starts again.
        ui_test::Reset();
        ResetScopeProgram();
        // Both must hold: the start returned 0 and the link reports the sensor connected.
        ok = ScopeStart(0, nullptr) == 0 && linkState.sensorConnected;
        if (!ok)
            return;
        ui_test::ChangeTab(panels.mainPanel, TAB_MAIN, PAGE_RECORDER);
        recordPath = dir_ + "/record.dat";
        // The file answer is queued before the commit, so the file dialog that the select button
        // opens gets this path as a new file.
        ui_test::AnswerFile(VAL_NEW_FILE_SELECTED, recordPath);
        ui_test::Commit(panels.recorderPage, RECORDER_SELECT_FILE);
        // Drops the requests made during startup, so later counts hold only those of the run.
        sim->ClearRequests();
    }
    ~Program()
    {
        // The program ends while the sensor still runs, so it can close its link. The directory is
        // removed only after the program no longer points at it.
        ScopeEnd();
        ui_test::Reset();
        ResetScopeProgram();
        sim.reset();
        SetProjectDirOverride(nullptr);
        std::filesystem::remove_all(dir_);
    }

    size_t RecordLines() const
    {
        std::ifstream in(recordPath, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        size_t n = 0;
        for (size_t at = bytes.find("\r\n"); at != std::string::npos; at = bytes.find("\r\n", at + 2))
            ++n;
        // Counts CRLF line ends, then drops the header line. For example, "head\r\n1\r\n2\r\n"
        // gives 3, so 2 lines. A missing file gives 0, and a last line without CRLF is not
        // counted.
        return n > 0 ? n - 1 : 0;  // the column heads
    }

    std::unique_ptr<SimSensor> sim;
    std::string recordPath;
    bool ok = false;

private:
    std::string dir_;
};

double RecorderCount(int control)
{
    // The numeric value that the recorder page shows in that control, such as the count of frames
    // recorded in this run.
    return ui_test::Ctrl(panels.recorderPage, control).value;
}

void BM_ContinuousRunIntervalAccuracy(benchmark::State& state)
{
    const char* env = std::getenv("SCOPE_RECORDER_BENCH_SECONDS");
    // atof gives 0 for text that is not a number.
    const double seconds = env ? std::atof(env) : 45.0;
    for (auto _ : state) {
        Program p(false, {});
        if (!p.ok) {
            state.SkipWithError("the program did not connect to the simulated sensor");
            break;
        }
        const int page = panels.recorderPage;
        ui_test::SetValueAndCommit(page, RECORDER_MODE, RECORD_CONTINUOUS);
        ui_test::SetValueAndCommit(page, RECORDER_INTERVAL, RECORD_INTERVAL_MIN);
        Later later;
        // The run lasts until this timer clears acquisitionRunning; the START commit below returns
        // only then, which is why its time is taken as the run's length.
        later.After(static_cast<int>(seconds * 1000), [] { liveData.acquisitionRunning = 0; });
        // The confirmation is answered before the commit that raises it.
        ui_test::AnswerConfirm(1);
        const double cpu0 = ThreadCpuSeconds();
        const double t0 = Timer();
        ui_test::Commit(page, RECORDER_START_RECORD);
        const double cpu = ThreadCpuSeconds() - cpu0;
        const double elapsed = Timer() - t0;

        std::vector<double> t;
        for (const SimRequest& r : p.sim->Requests())
            if (r.order == ORDER_GET_FRAME)
                t.push_back(r.time);
        // At least three requests are needed, giving at least two intervals.
        if (t.size() < 3) {
            state.SkipWithError("too few frames");
            break;
        }
        double sumInterval = 0.0, worstInterval = 0.0, minInterval = 1e9;
        for (size_t i = 1; i < t.size(); ++i) {
            // The deviation of each gap from the interval. A gap of 0.262 s against 0.25 s gives
            // +12 ms; a negative minimum means a request came early.
            const double d = t[i] - t[i - 1] - RECORD_INTERVAL_MIN;
            sumInterval += d;
            worstInterval = std::max(worstInterval, std::fabs(d));
            minInterval = std::min(minInterval, d);
        }
        // The ideal grid from the first request: each interval counts from the last
        // request start, so what an interval overshoots carries on into the next.
        double sumGrid = 0.0, worstGrid = 0.0;
        for (size_t i = 0; i < t.size(); ++i) {
            // For example, if t[4] comes 1.03 s after t[0], its grid point is 4 × 0.25 = 1.0 s, so
            // it is 30 ms late.
            const double d = t[i] - t[0] - i * RECORD_INTERVAL_MIN;
            sumGrid += d;
            worstGrid = std::max(worstGrid, std::fabs(d));
        }
        const double n = static_cast<double>(t.size() - 1);
        state.counters["frames"] = static_cast<double>(t.size());
        state.counters["run_s"] = elapsed;
        state.counters["interval_dev_mean_ms"] = sumInterval / n * 1e3;
        state.counters["interval_dev_worst_ms"] = worstInterval * 1e3;
        state.counters["interval_dev_min_ms"] = minInterval * 1e3;
        state.counters["grid_dev_mean_ms"] = sumGrid / static_cast<double>(t.size()) * 1e3;
        state.counters["grid_dev_worst_ms"] = worstGrid * 1e3;
        // Thread time over wall time for the whole run, the run's start and end included.
        state.counters["cpu_share_waiting_interval"] = cpu / elapsed;
        state.counters["lines"] = static_cast<double>(p.RecordLines());
    }
}

// Frames sent back to back: the time from the burst to its last frame taken, and whether any was lost.
void RunTriggeredBurst(benchmark::State& state, bool pty, int paceBaud, int frames)
{
    for (auto _ : state) {
        SimOptions options;
        options.paceBaud = paceBaud;
        Program p(pty, options);
        if (!p.ok) {
            state.SkipWithError("the program did not connect to the simulated sensor");
            break;
        }
        const int page = panels.recorderPage;
        ui_test::SetValueAndCommit(page, RECORDER_MODE, RECORD_TRIGGERED);
        double sentAt = 0.0, doneAt = 0.0;
        double cpuAtSend = 0.0, cpuAtDone = 0.0;
        Later later;
        // The first phase retries each millisecond until acquisition runs and the sensor has
        // queued all the frames. It then polls the recorded-run counter until it reaches frames,
        // so doneAt is accurate only to the poll period.
        later.Until([&] {
            if (sentAt == 0.0) {
                if (!liveData.acquisitionRunning || p.sim->TriggerFrames(frames) != frames)
                    return false;
                sentAt = Timer();
                cpuAtSend = ThreadCpuSeconds();
                return false;
            }
            if (RecorderCount(RECORDER_RECORDED_RUN) < frames)
                return false;
            doneAt = Timer();
            cpuAtDone = ThreadCpuSeconds();
            liveData.acquisitionRunning = 0;
            return true;
        });
        // A limit for a burst that never completes: doneAt stays 0, so elapsed and the rates come
        // out 0.
        later.After(120000, [] { liveData.acquisitionRunning = 0; });
        ui_test::AnswerConfirm(1);
        ui_test::Commit(page, RECORDER_START_TRIG_REC);

        const double taken = RecorderCount(RECORDER_RECORDED_RUN);
        const double elapsed = doneAt > sentAt ? doneAt - sentAt : 0.0;
        state.counters["frames_sent"] = frames;
        state.counters["frames_taken"] = taken;
        state.counters["lines"] = static_cast<double>(p.RecordLines());
        state.counters["frames_per_s"] = elapsed > 0 ? taken / elapsed : 0.0;
        // Thread time also covers the 1 ms polls, which run on the program's thread.
        state.counters["cpu_us_per_frame"] = taken > 0 ? (cpuAtDone - cpuAtSend) / taken * 1e6 : 0.0;
        if (paceBaud > 0) {
            const double lineRate = paceBaud / BITS_PER_BYTE / FRAME_BYTES;
            state.counters["line_frames_per_s"] = lineRate;
            state.counters["ratio_to_line"] = elapsed > 0 ? taken / elapsed / lineRate : 0.0;
        }
    }
}

void BM_TriggeredPty115200(benchmark::State& state)
{
    // 1500 frames at 288 frames a second (for a 40-byte frame) is about 5 s of line time.
    RunTriggeredBurst(state, true, static_cast<int>(LINE_BAUD), 1500);
}

void BM_TriggeredPtyUnpaced(benchmark::State& state)
{
    RunTriggeredBurst(state, true, 0, 5000);
}

void BM_TriggeredTcp(benchmark::State& state)
{
    RunTriggeredBurst(state, false, 0, 10000);
}

// A triggered run with no frames coming: the program's processor share while it waits.
void RunTriggerWait(benchmark::State& state, bool pty)
{
    for (auto _ : state) {
        Program p(pty, {});
        if (!p.ok) {
            state.SkipWithError("the program did not connect to the simulated sensor");
            break;
        }
        ui_test::SetValueAndCommit(panels.recorderPage, RECORDER_MODE, RECORD_TRIGGERED);
        double t0 = 0.0, cpu0 = 0.0, share = 0.0;
        Later later;
        // Marks the start of the wait once acquisition runs, so the run's start-up is left out.
        later.Until([&] {
            if (!liveData.acquisitionRunning)
                return false;
            t0 = Timer();
            cpu0 = ThreadCpuSeconds();
            return true;
        });
        // This timer counts from its scheduling before the commit, so the measured wait is a
        // little under 10 s.
        later.After(10000, [&] {
            share = (ThreadCpuSeconds() - cpu0) / (Timer() - t0);
            liveData.acquisitionRunning = 0;
        });
        ui_test::AnswerConfirm(1);
        ui_test::Commit(panels.recorderPage, RECORDER_START_TRIG_REC);
        state.counters["cpu_share_waiting"] = share;
    }
}

void BM_TriggerWaitTcp(benchmark::State& state)
{
    RunTriggerWait(state, false);
}

void BM_TriggerWaitPty(benchmark::State& state)
{
    RunTriggerWait(state, true);
}

QWidget* FindControlWidget(int panel, int control)
{
    // Linear search over every widget for the panel and control properties the UI layer sets;
    // returns nullptr when none matches.
    for (QWidget* w : QApplication::allWidgets())
        if (w->property("lumora_panel").toInt() == panel && w->property("lumora_control").toInt() == control)
            return w;
    return nullptr;
}

// 65536 recorded frames on the two signal graphs, then repaints of the RAW graph.
void BM_SignalGraphAfter65536Frames(benchmark::State& state)
{
    for (auto _ : state) {
        Program p(false, {});
        if (!p.ok) {
            state.SkipWithError("the program did not connect to the simulated sensor");
            break;
        }
        ui_test::Commit(panels.recorderPage, ui_test::ControlId(panels.recorderPage, "SHOW_GRAPH"));
        // Starts from empty graphs and lets pending events finish, so the heap baseline holds no
        // work left over from the previous step.
        ClearSignalGraph();
        ui_test::RunFor(50);
        const std::size_t heap0 = HeapInUse();
        const double t0 = Timer();
        for (int i = 0; i < 65536; ++i) {
            // A slow sine of amplitude 1500 around 2048 plus a sawtooth (i*37)%200, so raw stays
            // within about 548 to 3747. At i = 0 it is 2048.
            liveData.currentFrame.raw = static_cast<uint16_t>(2048 + 1500 * std::sin(i / 900.0) + (i * 37) % 200);
            // Temperature swings between 460 and 540.
            liveData.currentFrame.temp = static_cast<uint16_t>(500 + 40 * std::sin(i / 7000.0));
            PlotSignalGraph();
        }
        const double plotSeconds = Timer() - t0;
        // Lets deferred repaint work run before the heap is measured again.
        ui_test::RunFor(50);
        const std::size_t heap1 = HeapInUse();

        QWidget* graph = FindControlWidget(panels.graphPanel, GRAPHP_RAW_GRAPH);
        if (!graph) {
            state.SkipWithError("no RAW graph widget");
            break;
        }
        // An offscreen target the size of the graph; render() draws the widget into it without a
        // visible window.
        QImage target(graph->size(), QImage::Format_ARGB32_Premultiplied);
        constexpr int repaints = 20;
        double first = 0.0;
        double total = 0.0;
        for (int i = 0; i < repaints; ++i) {
            // A new frame each time, so the plot layer is drawn anew as during a recording.
            liveData.currentFrame.raw = static_cast<uint16_t>(2000 + i);
            PlotSignalGraph();
            const double s = Timer();
            {
                QPainter painter(&target);
                graph->render(&painter);
            }
            const double one = Timer() - s;
            total += one;
            if (i == 0)
                first = one;
        }
        // The mean includes the first repaint, which is also reported on its own.
        const double repaintSeconds = total / repaints;
        const double c0 = Timer();
        ClearSignalGraph();
        const double clearSeconds = Timer() - c0;

        state.counters["plot_us_per_frame"] = plotSeconds / 65536 * 1e6;
        state.counters["repaint_ms"] = repaintSeconds * 1e3;
        state.counters["first_repaint_ms"] = first * 1e3;
        // Growth of the heap in use across the 65536 plots on both graphs.
        state.counters["heap_MB_both_graphs"] = static_cast<double>(heap1 - heap0) / (1024.0 * 1024.0);
        state.counters["clear_ms"] = clearSeconds * 1e3;
        state.counters["graph_w"] = graph->width();
        state.counters["graph_h"] = graph->height();
    }
}

} // namespace

// One iteration each in real time: the work mostly waits in the event loop, so CPU time would
// understate it.
BENCHMARK(BM_ContinuousRunIntervalAccuracy)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TriggeredPty115200)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TriggeredPtyUnpaced)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TriggeredTcp)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TriggerWaitTcp)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TriggerWaitPty)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SignalGraphAfter65536Frames)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
