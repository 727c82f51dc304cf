// Request/reply exchanges through the serial and TCP services against the
// simulated sensor: the baseline that the programs' loops are measured against.
//
// Each exchange sends ORDER_GET_FRAME and waits for its 8-byte header and 32
// data bytes the way the link does: polling the input (serial) or pumping the
// descriptor watches (TCP).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/thread_cpu.h"
#include "platform/events/fd_watch.h"
#include "platform/rs232/rs232.h"
#include "platform/tcp/tcp.h"
#include "platform/utility/utility.h"
#include "sensor_link/frame.h"
#include "tools/sensor_sim/sim_sensor.h"

namespace {

// These buffers are shared by OnTcp and ReplyComplete. rxCount is reset before every exchange so a
// previous reply cannot count as complete.
uint8_t request[FRAME_HEADER_SIZE];
uint8_t rx[FRAME_BUFFER_SIZE];
int rxCount = 0;
unsigned tcpHandle = 0;

// Called by the TCP layer. It handles only TCP_DATAREADY, appending at most the free space left in
// rx.
int OnTcp(unsigned handle, int event, int, void*)
{
    if (event == TCP_DATAREADY) {
        int n = ClientTCPRead(handle, rx + rxCount, sizeof rx - rxCount, 5000);
        if (n > 0)
            rxCount += n;
    }
    return 0;
}

bool ReplyComplete()
{
    // The length is decoded only once the full header is in. For a 32-byte payload, the reply is
    // complete at 40 bytes.
    return rxCount >= FRAME_HEADER_SIZE && rxCount >= FRAME_HEADER_SIZE + DecodeFrameHeader(rx).length;
}

void ReportCpu(benchmark::State& state, double cpu0)
{
    // This is processor time of the calling thread over the whole loop, divided by the iteration
    // count.
    double cpu = ThreadCpuSeconds() - cpu0;
    state.counters["exchanges_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["cpu_us_per_exchange"] = cpu * 1e6 / double(state.iterations());
}

void BM_TcpExchange(benchmark::State& state)
{
    sensor_sim::SimSensor sim;
    int port = sim.StartTcp(0);
    // A port of 0 or less from the simulator, or a failed connect, skips the benchmark.
    if (port <= 0 || ConnectToTCPServer(&tcpHandle, port, "127.0.0.1", OnTcp, nullptr, 5000) < 0) {
        state.SkipWithError("no simulated sensor");
        return;
    }
    WriteFrameHeader(request, ORDER_GET_FRAME, 0, 0);
    double cpu0 = ThreadCpuSeconds();
    for (auto _ : state) {
        rxCount = 0;
        ClientTCPWrite(tcpHandle, request, sizeof request, 2000);
        double start = Timer();
        // The callback fills rx while watches are pumped. The wait gives up after 3 s.
        while (!ReplyComplete() && Timer() - start < 3.0)
            fdwatch::PumpWatches(1);
        if (!ReplyComplete()) {
            state.SkipWithError("time-out");
            break;
        }
    }
    ReportCpu(state, cpu0);
    DisconnectFromTCPServer(tcpHandle);
}
// Real time is used because most of each exchange is spent waiting on I/O, not on the CPU.
BENCHMARK(BM_TcpExchange)->UseRealTime()->MinTime(3.0);

// state.range(0): the sensor's output pacing in baud, 0 for none.
void BM_SerialExchange(benchmark::State& state)
{
    char dir[] = "/tmp/lumora-bench-XXXXXX";
    if (!mkdtemp(dir)) {
        state.SkipWithError("no temp dir");
        return;
    }
    std::string link = std::string(dir) + "/sensor";
    sensor_sim::SimOptions options;
    options.paceBaud = int(state.range(0));
    sensor_sim::SimSensor sim(options);
    std::string slave = sim.StartPty(link);
    // The mapping file and the directory override must be in place before OpenComConfig, so that
    // port 1 resolves to the simulator's pseudo-terminal link.
    std::string mapping = std::string(dir) + "/SerialPorts.ini";
    if (FILE* f = std::fopen(mapping.c_str(), "wb")) {
        std::fprintf(f, "[PORTS]\r\nCOM1 = \"%s\"\r\n", link.c_str());
        std::fclose(f);
    }
    SetProjectDirOverride(dir);
    if (slave.empty() || OpenComConfig(1, "", 115200, 0, 8, 1, 1024, 1024) < 0) {
        state.SkipWithError("cannot open the pseudo-terminal");
        return;
    }
    SetComTime(1, 2.0);
    WriteFrameHeader(request, ORDER_GET_FRAME, 0, 0);
    double cpu0 = ThreadCpuSeconds();
    for (auto _ : state) {
        // Any bytes left from an earlier exchange are dropped first.
        FlushInQ(1);
        ComWrt(1, reinterpret_cast<const char*>(request), sizeof request);
        double start = Timer();
        while (GetInQLen(1) < FRAME_HEADER_SIZE && Timer() - start < 3.0)
            fdwatch::PumpWatches(1);
        ComRd(1, reinterpret_cast<char*>(rx), FRAME_HEADER_SIZE);
        int length = DecodeFrameHeader(rx).length;
        // The data wait shares the header's start time, so the whole exchange has at most 6 s.
        while (GetInQLen(1) < length && Timer() - start < 6.0)
            fdwatch::PumpWatches(1);
        if (ComRd(1, reinterpret_cast<char*>(rx + FRAME_HEADER_SIZE), length) != length) {
            state.SkipWithError("time-out");
            break;
        }
    }
    ReportCpu(state, cpu0);
    if (state.range(0) > 0) {
        // The sensor paces the 8 request and 40 reply bytes at 10 bits a byte.
        double limit = state.range(0) / 10.0 / (2 * FRAME_HEADER_SIZE + 32);
        state.counters["line_rate_limit_per_s"] = limit;
    }
    CloseCom(1);
    SetProjectDirOverride(nullptr);
    std::remove(mapping.c_str());
    sim.Stop();
    rmdir(dir);
}
BENCHMARK(BM_SerialExchange)->Arg(0)->Arg(115200)->UseRealTime()->MinTime(3.0);

} // namespace

BENCHMARK_MAIN();
