// Importing the largest data file the compensation program reads: 32767 rows of the
// monitoring layout (16 integer columns, three channels, the temperature in column 10).
//
//   BM_ParseDataFile    header search and the rows into MeasuredData
//   BM_ParsePastTheLimit the same on a file of twice the rows: the second half is
//                       only counted, for the import's message
//   BM_ReadDataFile     the whole import of the program: parse, plot the three
//                       channels (offscreen), fit order 4 and draw the curves
//
// Memory: MeasuredData is fixed (16 x 32767 cells as int32 and double, allocated once)
// and the reader reads through one 64 KiB buffer; the counters report both and the
// growth of the process's peak resident size over the first run.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "compensation_program/compensation.h"
#include "compensation_program/data_file.h"
#include "compensation_program/data_import.h"
#include "compensation_program/panel_settings.h"
#include "compensation_program/startup.h"
#include "platform/ui/test_driver.h"
#include "platform/utility/utility.h"

namespace {

long PeakRssKiB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// A monitoring file of `rows` rows.
long WriteDataFile(const std::string& path, int rows)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fputs("QoMonitoringScope V3.1 - Data Monitoring Results\r\nDATE TIME ...\r\n", f);
    for (int r = 0; r < rows; ++r) {
        const int t = 20 + (r % MAX_DATA_ROWS * 61) / MAX_DATA_ROWS;
        std::fprintf(f, "04.03.2025 %02d:%02d:%02d", (r / 3600) % 24, (r / 60) % 60, r % 60);
        for (int c = 0; c < MAX_DATA_COLUMNS; ++c) {
            int v = c == 10 ? t : 1500 + 100 * c + (c < 3 ? (3 - c) * (t - 50) + r % 7 : 0);
            std::fprintf(f, " %d", v);
        }
        std::fputs(" OK\r\n", f);
    }
    std::fclose(f);
    long size = 0;
    GetFileInfo(path.c_str(), &size);
    return size;
}

struct BenchFiles {
    std::string dir;
    std::string data;
    std::string twice;
    long size = 0;
    long twiceSize = 0;

    BenchFiles()
    {
        char pattern[] = "/tmp/kelvar-bench-XXXXXX";
        dir = mkdtemp(pattern);
        data = dir + "/largest.dat";
        size = WriteDataFile(data, MAX_DATA_ROWS);
        twice = dir + "/twice.dat";
        twiceSize = WriteDataFile(twice, 2 * MAX_DATA_ROWS);
    }
    ~BenchFiles()
    {
        std::error_code e;
        std::filesystem::remove_all(dir, e);
    }
};

BenchFiles& Files()
{
    static BenchFiles files;
    return files;
}

// The benchmark library runs each function several times; the first run is the one
// that touches the table and the plots for the first time.
struct FirstRun {
    long before = -1;
    long growth = 0;
    void Begin()
    {
        if (before < 0)
            before = PeakRssKiB();
    }
    void End(bool first)
    {
        if (first)
            growth = PeakRssKiB() - before;
    }
};

void BM_ParseDataFile(benchmark::State& state)
{
    const BenchFiles& files = Files();
    static FirstRun rss;
    const bool first = rss.before < 0;
    rss.Begin();
    for (auto _ : state) {
        std::FILE* f = std::fopen(files.data.c_str(), "rb");
        auto reader = std::make_unique<DataFileReader>(f);
        const HeaderScan header = ScanDataHeader(*reader);
        const int rows = ReadDataRows(*reader, MAX_DATA_COLUMNS, measuredData);
        std::fclose(f);
        if (!header.dateFound || rows != MAX_DATA_ROWS)
            state.SkipWithError("the file did not read");
        benchmark::DoNotOptimize(measuredData.rawColumns[10][rows - 1]);
    }
    state.SetBytesProcessed(state.iterations() * files.size);
    state.counters["rows"] = MAX_DATA_ROWS;
    state.counters["file_MiB"] = files.size / 1048576.0;
    state.counters["table_MiB"] = sizeof(MeasuredData) / 1048576.0;
    state.counters["reader_KiB"] = sizeof(DataFileReader) / 1024.0;
    rss.End(first);
    state.counters["first_run_rss_growth_MiB"] = rss.growth / 1024.0;
}
BENCHMARK(BM_ParseDataFile)->Unit(benchmark::kMillisecond);

void BM_ParsePastTheLimit(benchmark::State& state)
{
    const BenchFiles& files = Files();
    for (auto _ : state) {
        std::FILE* f = std::fopen(files.twice.c_str(), "rb");
        auto reader = std::make_unique<DataFileReader>(f);
        const HeaderScan header = ScanDataHeader(*reader);
        SkippedLines skipped;
        const int rows = ReadDataRows(*reader, MAX_DATA_COLUMNS, measuredData, &skipped);
        std::fclose(f);
        if (!header.dateFound || rows != MAX_DATA_ROWS || skipped.afterLimit != MAX_DATA_ROWS)
            state.SkipWithError("the file did not read");
        benchmark::DoNotOptimize(skipped.afterLimit);
    }
    state.SetBytesProcessed(state.iterations() * files.twiceSize);
    state.counters["rows_read"] = MAX_DATA_ROWS;
    state.counters["lines_counted"] = MAX_DATA_ROWS;
    state.counters["file_MiB"] = files.twiceSize / 1048576.0;
}
BENCHMARK(BM_ParsePastTheLimit)->Unit(benchmark::kMillisecond);

void BM_ReadDataFile(benchmark::State& state)
{
    const BenchFiles& files = Files();
    std::filesystem::copy_file(KELVAR_UIR_SOURCE, files.dir + "/" + RESOURCE_FILE,
                               std::filesystem::copy_options::overwrite_existing);
    // RS-232 on a port without a device: the start-up attempt fails at once.
    std::FILE* ports = std::fopen((files.dir + "/SerialPorts.ini").c_str(), "wb");
    std::fprintf(ports, "[PORTS]\r\nCOM1 = \"%s/none\"\r\n", files.dir.c_str());
    std::fclose(ports);
    SetProjectDirOverride(files.dir.c_str());
    char name[] = "KelvarV54";
    char* argv[] = {name, nullptr};
    if (StartProgram(1, argv) < 0) {
        state.SkipWithError("the program did not start");
        return;
    }
    ui_test::Enable();
    SetCtrlVal(panels.mainPanel, MAINP_SENSOR_TYPE, 200);  // LUMORA3
    SetPath(paths.dataFilePath, files.data.c_str());
    static FirstRun rss;
    const bool first = rss.before < 0;
    rss.Begin();
    for (auto _ : state) {
        ClearDataGraphs();
        ClearCurveGraphs();
        ClearCorrectionGraphs();
        ReadDataFile();
        ui_test::RunFor(0);  // let the graphs take their repaint
        if (measuredData.rowCount != MAX_DATA_ROWS)
            state.SkipWithError("the file did not read");
    }
    state.counters["rows"] = measuredData.rowCount;
    rss.End(first);
    state.counters["first_run_rss_growth_MiB"] = rss.growth / 1024.0;
    EndProgram();
    ui_test::Reset();
    SetProjectDirOverride(nullptr);
}
BENCHMARK(BM_ReadDataFile)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
