// The scope scan's wait and its reaction, the scope program running in-process on
// Qt's offscreen platform against a scripted sensor (the simulator's model behind a
// TCP socket on 127.0.0.1 or a pseudo-terminal):
//   - processor time of the whole process during a 10-second wait for the scan frame;
//   - time from the scan frame's last byte written to SCAN's callback returning (the
//     three graphs replotted, the buttons enabled again), and to the next event pass
//     after it (the repaint of the graphs).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <string>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bench/thread_cpu.h"
#include "platform/rs232/rs232.h"
#include "platform/tcp/tcp.h"
#include "platform/ui/test_driver.h"
#include "platform/ui/ui.h"
#include "platform/utility/utility.h"
#include "scope_program/scan.h"
#include "scope_program/startup.h"
#include "sensor_link/link.h"
#include "tools/sensor_sim/sim_model.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

bool WriteAll(int fd, const uint8_t* p, size_t n)
{
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                pollfd pf{fd, POLLOUT, 0};
                poll(&pf, 1, 100);
                continue;
            }
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// The simulator's model answering every request; the scan frame goes out only when
// Trigger() is called, and the moment its last byte was written is kept.
class ScriptedSensor {
public:
    bool StartTcp()
    {
        listenFd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listenFd_, 1) != 0)
            return false;
        socklen_t len = sizeof a;
        getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        return Begin();
    }

    bool StartPty(const std::string& link)
    {
        int slave = -1;
        if (openpty(&fd_, &slave, nullptr, nullptr, nullptr) != 0)
            return false;
        termios t;
        tcgetattr(fd_, &t);
        cfmakeraw(&t);
        tcsetattr(fd_, TCSANOW, &t);
        slaveHold_ = slave;  // keeps the line up while the program has not opened it
        std::error_code ec;
        fs::remove(link, ec);
        fs::create_symlink(ttyname(slave), link);
        return Begin();
    }

    ~ScriptedSensor()
    {
        stop_ = true;
        Wake();
        if (thread_.joinable())
            thread_.join();
        for (int fd : {fd_, listenFd_, wakeFd_, slaveHold_})
            if (fd >= 0)
                close(fd);
    }

    int Port() const { return port_; }
    // The scan frame goes out now, or as soon as a scan has been started.
    void Trigger()
    {
        wanted_ = true;
        Wake();
    }
    Clock::time_point LastByte() const { return Clock::time_point(Clock::duration(lastByte_.load())); }
    bool Sent() const { return sent_.load(); }
    void Arm() { sent_ = false; }

private:
    bool Begin()
    {
        wakeFd_ = eventfd(0, EFD_NONBLOCK);
        thread_ = std::thread([this] { Run(); });
        return true;
    }

    void Wake()
    {
        uint64_t one = 1;
        if (wakeFd_ >= 0)
            (void)!write(wakeFd_, &one, sizeof one);
    }

    void Run()
    {
        std::vector<uint8_t> in;
        bool scanPending = false;
        while (!stop_) {
            pollfd pf[3] = {{wakeFd_, POLLIN, 0}, {fd_, POLLIN, 0}, {listenFd_, POLLIN, 0}};
            const int n = fd_ >= 0 ? 2 : 3;
            if (fd_ < 0)
                pf[1].fd = -1;
            if (poll(pf, static_cast<nfds_t>(n), 1000) < 0)
                continue;
            if (n == 3 && (pf[2].revents & POLLIN)) {
                fd_ = accept(listenFd_, nullptr, nullptr);
                // Like the simulator: each frame leaves at once, not held back for an ACK.
                int one = 1;
                setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            }
            if (pf[0].revents & POLLIN) {
                uint64_t v;
                (void)!read(wakeFd_, &v, sizeof v);
            }
            if (fd_ >= 0 && (pf[1].revents & POLLIN)) {
                uint8_t buffer[2048];
                ssize_t r = read(fd_, buffer, sizeof buffer);
                if (r <= 0) {
                    if (r == 0 && listenFd_ >= 0) {
                        close(fd_);
                        fd_ = -1;
                    }
                    continue;
                }
                in.insert(in.end(), buffer, buffer + r);
                while (in.size() >= FRAME_HEADER_SIZE) {
                    const FrameHeader h = DecodeFrameHeader(in.data());
                    if (in.size() < static_cast<size_t>(FRAME_HEADER_SIZE + h.length))
                        break;
                    sensor_sim::RequestEffect effect;
                    const sensor_sim::Frame reply = model_.Handle(h, in.data() + FRAME_HEADER_SIZE, effect, 0.0);
                    in.erase(in.begin(), in.begin() + FRAME_HEADER_SIZE + h.length);
                    WriteAll(fd_, reply.data(), reply.size());
                    if (effect.startScan)
                        scanPending = true;
                    if (effect.breakScan)
                        scanPending = false;
                }
            }
            // A trigger that came before the scan's start waits for it.
            if (scanPending && wanted_ && fd_ >= 0) {
                const sensor_sim::Frame f = model_.ScanFrame(0.0);
                WriteAll(fd_, f.data(), f.size() - 1);
                // Noted before the last byte goes: the program may be done before this thread runs again.
                wanted_ = false;
                scanPending = false;
                lastByte_ = Clock::now().time_since_epoch().count();
                sent_ = true;
                WriteAll(fd_, f.data() + f.size() - 1, 1);
            }
        }
    }

    sensor_sim::SensorModel model_;
    int listenFd_ = -1, fd_ = -1, wakeFd_ = -1, slaveHold_ = -1, port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<bool> sent_{false};
    std::atomic<bool> wanted_{false};
    std::atomic<Clock::rep> lastByte_{0};
    std::thread thread_;
};

void WriteFile(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The program started in a fresh program directory against a fresh sensor, the scope page in front.
struct Program {
    fs::path dir;
    ScriptedSensor sensor;

    explicit Program(bool tcp)
    {
        char pattern[] = "/tmp/scope-scan-bench-XXXXXX";
        dir = mkdtemp(pattern);
        fs::copy_file(fs::path(__FILE__).parent_path().parent_path() / "panels" / "Lumora1V20.uir",
                      dir / "Lumora1V20.uir");
        std::ostringstream s;
        s << "[GENERAL INFO]\r\nFILE TYPE: = \"Panel Settings\"\r\n\r\n[COMMUNICATION SETTINGS]\r\n";
        if (tcp) {
            sensor.StartTcp();
            s << "COMPROTOCOL = 1\r\nCOMPORT = 1\r\nBAUDRATE = 4\r\nIP ADRESS = \"127.0.0.1\"\r\nPORT NUMBER = \""
              << sensor.Port() << "\"\r\n\r\n";
        } else {
            const fs::path link = dir / "sensor-pty";
            sensor.StartPty(link.string());
            WriteFile(dir / "SerialPorts.ini", "[PORTS]\r\nCOM1 = \"" + link.string() + "\"\r\n\r\n");
            s << "COMPROTOCOL = 0\r\nCOMPORT = 1\r\nBAUDRATE = 4\r\nIP ADRESS = \"\"\r\nPORT NUMBER = \"10001\"\r\n\r\n";
        }
        WriteFile(dir / "PanelSettings.cfg", s.str());
        SetProjectDirOverride(dir.c_str());
        ui_test::Reset();
        ResetScopeProgram();
        if (ScopeStart(0, nullptr) != 0 || linkState.sensorConnected != 1) {
            std::fprintf(stderr, "the program did not start against the sensor\n");
            std::exit(1);
        }
        ui_test::ChangeTab(panels.mainPanel, TAB_MAIN, PAGE_SCOPE);
    }

    ~Program()
    {
        ScopeEnd();
        ui_test::Reset();
        ResetScopeProgram();
        SetProjectDirOverride(nullptr);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

void Init()
{
    static bool done = false;
    if (done)
        return;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static char name[] = "scope_scan_bench";
    static char* argv[] = {name, nullptr};
    InitRunTime(1, argv, ScopeCallbackTable());
    ui_test::Enable();
    done = true;
}

// SCAN with the frame 10 s after the scan began to wait for it: the program thread's
// processor time in the wait against wall time (from BREAK SCAN enabled to the frame),
// and that of the whole scan with its start and its plots.
void BM_TenSecondScanWait(benchmark::State& state)
{
    Init();
    Program program(state.range(0) == 1);
    for (auto _ : state) {
        program.sensor.Arm();
        double waitT0 = 0.0, waitCpu0 = 0.0, waitCpu = 0.0, waitWall = 0.0;
        ui_test::When([] { return scopeScan.scanRunning == 1 && !ui_test::Ctrl(panels.scopePage, SCOPE_BREAK_SCAN).dimmed; },
                      [&] {
                          waitT0 = Timer();
                          waitCpu0 = ThreadCpuSeconds();
                          ui_test::After(10000, [&] {
                              waitCpu = ThreadCpuSeconds() - waitCpu0;
                              waitWall = Timer() - waitT0;
                              program.sensor.Trigger();
                          });
                      },
                      20000, [&] { program.sensor.Trigger(); });
        const double cpu0 = ThreadCpuSeconds();
        const double t0 = Timer();
        ui_test::Commit(panels.scopePage, SCOPE_SCAN);
        const double wall = Timer() - t0;
        const double cpu = ThreadCpuSeconds() - cpu0;
        state.counters["wall_s"] = wall;
        state.counters["cpu_percent"] = waitWall > 0 ? 100.0 * waitCpu / waitWall : 0.0;
        state.counters["cpu_percent_whole_scan"] = 100.0 * cpu / wall;
        if (!program.sensor.Sent() || waitWall <= 0)
            state.SkipWithError("no scan frame, or the scan never waited");
    }
}
BENCHMARK(BM_TenSecondScanWait)->Arg(1)->Arg(0)->ArgNames({"tcp"})->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// From the scan frame's last byte to the graphs replotted, over many scans.
void BM_FrameToPlot(benchmark::State& state)
{
    Init();
    Program program(state.range(0) == 1);
    std::vector<double> toReturn, toPainted;
    for (auto _ : state) {
        program.sensor.Arm();
        ui_test::After(5, [&] { program.sensor.Trigger(); });
        ui_test::Commit(panels.scopePage, SCOPE_SCAN);
        const Clock::time_point returned = Clock::now();
        ProcessSystemEvents();
        const Clock::time_point painted = Clock::now();
        if (!program.sensor.Sent()) {
            std::fprintf(stderr, "after %zu scans: %s\n", toReturn.size(), linkState.comMessage);
            state.SkipWithError("no scan frame");
            break;
        }
        const Clock::time_point last = program.sensor.LastByte();
        toReturn.push_back(std::chrono::duration<double, std::micro>(returned - last).count());
        toPainted.push_back(std::chrono::duration<double, std::micro>(painted - last).count());
    }
    auto stats = [&](std::vector<double> v, const char* name) {
        if (v.empty())
            return;
        std::sort(v.begin(), v.end());
        state.counters[std::string(name) + "_median_us"] = v[v.size() / 2];
        state.counters[std::string(name) + "_p95_us"] = v[v.size() * 95 / 100];
        state.counters[std::string(name) + "_max_us"] = v.back();
    };
    stats(toReturn, "returned");
    stats(toPainted, "painted");
}
BENCHMARK(BM_FrameToPlot)->Arg(1)->Arg(0)->ArgNames({"tcp"})->Iterations(200)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
