// The fit and the compensation curves of three channels over 32767 rows at order 4,
// as FitCompensationCurves and CalcCompensationCurves compute them (PolyFit per
// channel, then the curves at 0..99), without the panels.
//
// Accuracy: the channels are exact polynomials of order 4 of the temperature, sampled
// at whole temperatures (as a data file holds them). The counters give the largest
// relative error of a coefficient and the largest error of a curve at 0..99 against
// the exact polynomial, for temperatures 20..80 (a typical run) and 0..99.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "compensation_program/compensation.h"
#include "compensation_program/compensation_model.h"
#include "compensation_program/data_file.h"
#include "platform/analysis/analysis.h"

namespace {

// Realistic magnitudes: a value near 2000 that drifts by some hundred over the range.
constexpr double kExact[3][COEFFICIENT_COUNT] = {
    {2000.0, -4.0, 0.02, -3.0e-4, 2.0e-6},
    {1800.0, -2.5, -0.015, 1.5e-4, -8.0e-7},
    {2200.0, 1.5, 0.01, -2.0e-4, 1.0e-6},
};
constexpr int kTemperatureColumn = 10;

double Exact(int ch, double t)
{
    const double* a = kExact[ch];
    return (((a[4] * t + a[3]) * t + a[2]) * t + a[1]) * t + a[0];
}

// Rows of a temperature run from lo to hi and back, whole degrees.
void FillRun(MeasuredData& data, int lo, int hi)
{
    const int span = hi - lo;
    for (int r = 0; r < MAX_DATA_ROWS; ++r) {
        const int phase = r % (2 * span);
        const int t = lo + (phase <= span ? phase : 2 * span - phase);
        data.columnValues[kTemperatureColumn][r] = t;
        for (int ch = 0; ch < 3; ++ch)
            data.columnValues[ch][r] = Exact(ch, t);
    }
    data.rowCount = MAX_DATA_ROWS;
}

void BM_FitAndCurves(benchmark::State& state)
{
    auto data = std::make_unique<MeasuredData>();
    FillRun(*data, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    auto model = std::make_unique<CompensationModel>();
    for (auto _ : state) {
        for (auto& row : model->coefficients)
            std::fill(std::begin(row), std::end(row), 0.0);
        for (int ch = 0; ch < 3; ++ch)
            PolyFit(data->columnValues[kTemperatureColumn], data->columnValues[ch], data->rowCount,
                    MAX_POLY_ORDER, nullptr, model->coefficients[ch], nullptr);
        EvaluateCompensationCurves(model->coefficients, model->compCurves);
        benchmark::DoNotOptimize(model->compCurves[2][99]);
    }
    double coefficientError = 0.0, curveError = 0.0;
    for (int ch = 0; ch < 3; ++ch) {
        for (int k = 0; k < COEFFICIENT_COUNT; ++k)
            coefficientError = std::max(coefficientError,
                                        std::fabs(model->coefficients[ch][k] - kExact[ch][k]) /
                                            std::fabs(kExact[ch][k]));
        for (int t = 0; t < CURVE_POINTS; ++t)
            curveError = std::max(curveError, std::fabs(model->compCurves[ch][t] - Exact(ch, t)));
    }
    state.counters["rows"] = MAX_DATA_ROWS;
    state.counters["coeff_rel_err_max"] = coefficientError;
    state.counters["curve_abs_err_max"] = curveError;
}
BENCHMARK(BM_FitAndCurves)->Args({20, 80})->Args({0, 99})->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
