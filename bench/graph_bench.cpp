// Graph and strip-chart costs: a signal graph holding 65536 two-point plots
// (add one more, repaint, memory) and the six-trace live chart (append 600
// values, repaint).
#include "platform/graph/graph_widget.h"
#include "platform/graph/strip_chart_widget.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <malloc.h>
#include <memory>
#include <vector>

namespace {

// This is the plot count of the filled signal graph. It is also the fixed iteration count of
// BM_SignalGraphAddOneMore, so that run grows the graph from 65536 to 131072 plots. It is also the
// range over which the dragged cursor's x cycles.
constexpr int kSignalPlots = 65536;

std::size_t heapInUse()
{
    // This is glibc's allocator state. uordblks is the in-use arena bytes and hblkhd is the bytes
    // in mmap-ed blocks, so large buffers are counted too.
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// The signal graph after a full record: one two-point plot per frame.
void fillSignalGraph(GraphWidget& g, int plots)
{
    // Each plot starts at the previous plot's end value, so the plots join into one continuous
    // line. For example, plot 0 runs 2000→2000 and plot 1 runs 2000→about 2297.8.
    double prev = 2000.0;
    for (int i = 0; i < plots; ++i) {
        // A slow ±900 swing with a period of about 18850 plots carries a fast ±300 wobble of about
        // 3.7 plots, so every pixel column covers many extremes.
        const double next = 2000.0 + 900.0 * std::sin(i / 3000.0) + 300.0 * std::sin(i * 1.7);
        const double x[2] = {double(i), double(i + 1)};
        const double y[2] = {prev, next};
        g.addPlot(x, y, 2, 0x00FF00, GraphWidget::CONNECTED_POINTS, GraphWidget::NO_POINT,
                  GraphWidget::SOLID);
        prev = next;
    }
}

// The painter draws into the QImage and finishes when it goes out of scope at the end of the
// function.
void paint(QWidget& w, QImage& target)
{
    QPainter p(&target);
    w.render(&p);
}

void BM_SignalGraphAddOneMore(benchmark::State& state)
{
    GraphWidget g;
    g.resize(600, 400);
    fillSignalGraph(g, kSignalPlots);
    // x continues after the last filled plot, so each new plot extends the graph's range to the
    // right.
    int i = kSignalPlots;
    for (auto _ : state) {
        const double x[2] = {double(i), double(i + 1)};
        const double y[2] = {2000.0, 2100.0};
        // Passing the return value to DoNotOptimize keeps the call from being discarded.
        benchmark::DoNotOptimize(g.addPlot(x, y, 2, 0x00FF00, GraphWidget::CONNECTED_POINTS,
                                           GraphWidget::NO_POINT, GraphWidget::SOLID));
        ++i;
    }
    state.counters["plots_at_end"] = double(g.plotCount());
}
BENCHMARK(BM_SignalGraphAddOneMore)->Iterations(kSignalPlots);

// A repaint after the plots changed: the plot layer is drawn anew.
void BM_SignalGraphRepaint(benchmark::State& state)
{
    GraphWidget g;
    g.resize(600, 400);
    fillSignalGraph(g, kSignalPlots);
    // The target is allocated once at the widget's size and is painted over on every iteration.
    QImage target(g.size(), QImage::Format_ARGB32_Premultiplied);
    int i = kSignalPlots;
    for (auto _ : state) {
        // Only the paint is timed. Each timed paint sees one more plot than the previous one.
        state.PauseTiming();
        const double x[2] = {double(i), double(i + 1)};
        const double y[2] = {2000.0, 2100.0};
        g.addPlot(x, y, 2, 0x00FF00, GraphWidget::CONNECTED_POINTS, GraphWidget::NO_POINT,
                  GraphWidget::SOLID);
        ++i;
        state.ResumeTiming();
        paint(g, target);
    }
}
BENCHMARK(BM_SignalGraphRepaint)->Unit(benchmark::kMillisecond);

// A repaint while a cursor is dragged: only the overlay changes.
void BM_SignalGraphCursorRepaint(benchmark::State& state)
{
    GraphWidget g;
    g.resize(600, 400);
    fillSignalGraph(g, kSignalPlots);
    g.setCursorCount(2);
    QImage target(g.size(), QImage::Format_ARGB32_Premultiplied);
    // This untimed first paint keeps the initial render out of the measured loop.
    paint(g, target);
    int step = 0;
    for (auto _ : state) {
        // Only cursor 1 moves, one x step per iteration, wrapping at 65536. y stays at 2000.
        g.setCursor(1, double(step++ % kSignalPlots), 2000.0);
        paint(g, target);
    }
}
BENCHMARK(BM_SignalGraphCursorRepaint)->Unit(benchmark::kMicrosecond);

void BM_SignalGraphMemory(benchmark::State& state)
{
    std::size_t bytes = 0;
    for (auto _ : state) {
        // This is read before the widget is constructed, so the figure includes the widget itself.
        // The unique_ptr frees the widget at the end of each iteration, before the next reading.
        const std::size_t before = heapInUse();
        auto g = std::make_unique<GraphWidget>();
        fillSignalGraph(*g, kSignalPlots);
        bytes = heapInUse() - before;
        benchmark::DoNotOptimize(g.get());
    }
    // bytes holds the last of the three iterations.
    state.counters["bytes"] = double(bytes);
    state.counters["bytes_per_plot"] = double(bytes) / kSignalPlots;
}
BENCHMARK(BM_SignalGraphMemory)->Iterations(3)->Unit(benchmark::kMillisecond);

// The live chart: 100 frames of six values, appended whole after every frame.
std::unique_ptr<StripChartWidget> liveChart()
{
    auto s = std::make_unique<StripChartWidget>();
    s->resize(480, 260);
    s->setTraces({{0x0000FF, GraphWidget::DASH},
                  {0x00FF00, GraphWidget::SOLID},
                  {0xFF0000, GraphWidget::SOLID},
                  {0xFF0000, GraphWidget::SOLID},
                  {0x000000, GraphWidget::DASH},
                  {0x000000, GraphWidget::DASH}});
    // The argument is 101, while each chartHistory call supplies 100 frames.
    s->setPointsPerScreen(101);
    return s;
}

std::vector<double> chartHistory(int frame)
{
    std::vector<double> v;
    // 100 frames of six values gives exactly 600 values, so reserving avoids reallocation.
    v.reserve(600);
    for (int k = 0; k < 100; ++k) {
        // frame shifts the wave, so successive histories differ. For example, k + frame = 12 gives
        // 2000 + 700·sin(1.5) ≈ 2698.
        const double raw = 2000.0 + 700.0 * std::sin((k + frame) / 8.0);
        for (double x : {2000.0, raw, 2400.0, 1600.0, 2200.0, 1800.0})
            v.push_back(x);
    }
    return v;
}

void BM_StripChartAppend600(benchmark::State& state)
{
    auto s = liveChart();
    const std::vector<double> v = chartHistory(0);
    for (auto _ : state) {
        // The same 600 values are appended 1000 times per iteration.
        for (int i = 0; i < 1000; ++i)
            s->appendValues(v.data(), 600);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
    // kIsRate divides the append count by elapsed time, and kInvert turns that rate into seconds
    // per append.
    state.counters["per_append"] =
        benchmark::Counter(double(state.iterations()) * 1000, benchmark::Counter::kIsRate |
                                                                benchmark::Counter::kInvert);
}
BENCHMARK(BM_StripChartAppend600)->Unit(benchmark::kMillisecond);

void BM_StripChartRepaint(benchmark::State& state)
{
    auto s = liveChart();
    QImage target(s->size(), QImage::Format_ARGB32_Premultiplied);
    int frame = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Building the next history and appending it are untimed. frame++ makes every timed paint
        // show changed data.
        const std::vector<double> v = chartHistory(frame++);
        s->appendValues(v.data(), 600);
        state.ResumeTiming();
        paint(*s, target);
    }
}
BENCHMARK(BM_StripChartRepaint)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // The offscreen platform is set only when the variable is unset, so a platform chosen by the
    // caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication must exist before any widget is created. It also removes the Qt options it
    // recognizes from argc/argv before benchmark::Initialize parses the rest.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
