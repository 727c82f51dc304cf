#include "platform/analysis/analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

double RelativeError(double got, double want)
{
    return want == 0.0 ? std::fabs(got) : std::fabs(got - want) / std::fabs(want);
}

// y = c[0] + c[1] x + ... evaluated in extended precision, then rounded once.
std::vector<double> Polynomial(const std::vector<double>& x, const std::vector<double>& c)
{
    std::vector<double> y;
    for (double xi : x) {
        long double sum = 0;
        for (size_t k = c.size(); k-- > 0;) {
            sum = sum * xi + c[k];
        }
        y.push_back(static_cast<double>(sum));
    }
    return y;
}

std::vector<double> Range(double first, int count, double step = 1.0)
{
    std::vector<double> x;
    for (int i = 0; i < count; ++i) {
        x.push_back(first + i * step);
    }
    return x;
}

double WorstRelativeError(const std::vector<double>& got, const std::vector<double>& want)
{
    double worst = 0.0;
    for (size_t k = 0; k < want.size(); ++k) {
        worst = std::max(worst, RelativeError(got[k], want[k]));
    }
    return worst;
}

}  // namespace

TEST(PolyFit, ExactPolynomialsOverTheTemperatureRange)
{
    const std::vector<double> temperatures = Range(0.0, 100);
    struct Case {
        std::vector<double> coefficients;
        double tolerance;
    } cases[] = {
        {{1000.0}, 1e-15},
        {{1000.0, -2.5}, 1e-14},
        {{7.0, -3.0, 2.0}, 1e-13},
        {{512.25, 0.75, -0.0625, 0.001953125}, 1e-13},
        {{7.0, -3.0, 2.0, -1.0, 1.0}, 1e-13},
        // A compensation curve as the fit finds it: large offset, tiny high powers.
        {{2048.0, -3.25, 0.0412, -3.7e-4, 1.25e-6}, 1e-12},
    };
    for (const Case& c : cases) {
        int order = static_cast<int>(c.coefficients.size()) - 1;
        SCOPED_TRACE(order);
        std::vector<double> y = Polynomial(temperatures, c.coefficients);
        std::vector<double> got(order + 1, -99.0);
        std::vector<double> fitted(temperatures.size());
        double mse = -1.0;
        ASSERT_EQ(PolyFit(temperatures.data(), y.data(), 100, order, fitted.data(), got.data(), &mse), 0);
        EXPECT_LE(WorstRelativeError(got, c.coefficients), c.tolerance);
        EXPECT_LE(WorstRelativeError(fitted, y), 1e-14);
        EXPECT_LT(mse, 1e-20 * y[99] * y[99]);
    }
}

TEST(PolyFit, WamplerSets)
{
    // Fifth-order sets over x = 0..20 whose certified coefficients are these exact values.
    std::vector<double> x = Range(0.0, 21);
    struct Case {
        const char* name;
        std::vector<double> coefficients;
        double tolerance;
    } cases[] = {
        {"Wampler1", {1, 1, 1, 1, 1, 1}, 1e-13},
        {"Wampler2", {1, 0.1, 0.01, 0.001, 1e-4, 1e-5}, 1e-12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> y = Polynomial(x, c.coefficients);
        std::vector<double> got(6, 0.0);
        double mse = -1.0;
        ASSERT_EQ(PolyFit(x.data(), y.data(), 21, 5, nullptr, got.data(), &mse), 0);
        EXPECT_LE(WorstRelativeError(got, c.coefficients), c.tolerance);
        EXPECT_GE(mse, 0.0);
        EXPECT_LT(mse, 1e-20);
    }
}

TEST(PolyFit, OrderZeroIsTheMean)
{
    std::vector<double> x = {5, 1, 9, 3};
    std::vector<double> y = {10, 20, 40, 50};
    double c = 0.0;
    std::vector<double> fitted(4);
    double mse = 0.0;
    ASSERT_EQ(PolyFit(x.data(), y.data(), 4, 0, fitted.data(), &c, &mse), 0);
    EXPECT_DOUBLE_EQ(c, 30.0);
    for (double f : fitted) {
        EXPECT_DOUBLE_EQ(f, 30.0);
    }
    EXPECT_DOUBLE_EQ(mse, 250.0);  // (400 + 100 + 100 + 400) / 4
    // All x equal still carries order 0.
    std::vector<double> same = {2, 2, 2, 2};
    ASSERT_EQ(PolyFit(same.data(), y.data(), 4, 0, nullptr, &c, nullptr), 0);
    EXPECT_DOUBLE_EQ(c, 30.0);
}

TEST(PolyFit, LeastSquaresLine)
{
    std::vector<double> x = {0, 1, 2, 3};
    std::vector<double> y = {1, 3, 2, 5};
    double c[2] = {0, 0};
    std::vector<double> fitted(4);
    double mse = 0.0;
    ASSERT_EQ(PolyFit(x.data(), y.data(), 4, 1, fitted.data(), c, &mse), 0);
    EXPECT_NEAR(c[0], 1.1, 1e-15);
    EXPECT_NEAR(c[1], 1.1, 1e-15);
    EXPECT_NEAR(fitted[3], 4.4, 1e-14);
    EXPECT_NEAR(mse, 0.675, 1e-14);
}

TEST(PolyFit, ExactlyOrderPlusOnePointsInterpolate)
{
    std::vector<double> x = {-1, 0, 2};
    std::vector<double> y = {6, 1, 3};  // 1 - 3x + 2x^2
    double c[3];
    ASSERT_EQ(PolyFit(x.data(), y.data(), 3, 2, nullptr, c, nullptr), 0);
    EXPECT_NEAR(c[0], 1.0, 1e-15);
    EXPECT_NEAR(c[1], -3.0, 1e-15);
    EXPECT_NEAR(c[2], 2.0, 1e-15);
}

TEST(PolyFit, ScaleAndOffsetOfX)
{
    // Far from zero: a line at x around one million.
    std::vector<double> x = Range(1e6, 100);
    std::vector<double> y = Polynomial(x, {3.0, 2.0});
    double c[2];
    ASSERT_EQ(PolyFit(x.data(), y.data(), 100, 1, nullptr, c, nullptr), 0);
    EXPECT_LE(RelativeError(c[0], 3.0), 1e-9);
    EXPECT_LE(RelativeError(c[1], 2.0), 1e-14);
    // Tiny x: a parabola over micro-units.
    std::vector<double> tiny = Range(0.0, 50, 1e-6);
    std::vector<double> yTiny = Polynomial(tiny, {1.0, 1e6, 1e12});
    double d[3];
    ASSERT_EQ(PolyFit(tiny.data(), yTiny.data(), 50, 2, nullptr, d, nullptr), 0);
    EXPECT_LE(WorstRelativeError({d[0], d[1], d[2]}, {1.0, 1e6, 1e12}), 1e-11);
}

TEST(PolyFit, FailuresWriteNothing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> x10 = Range(0.0, 10);
    std::vector<double> y10 = Range(5.0, 10);
    std::vector<double> equal(10, 3.0);
    std::vector<double> twoValues = {1, 2, 1, 2, 1, 2, 1, 2, 1, 2};
    std::vector<double> withNan = y10;
    withNan[4] = nan;
    std::vector<double> almostEqual = {1.0, 1.0 + 1e-15, 1.0 - 1e-15};
    std::vector<double> withInf = x10;
    withInf[9] = inf;
    struct Case {
        const char* name;
        const double* x;
        const double* y;
        int n;
        int order;
        int result;
    } cases[] = {
        {"fewer values than coefficients", x10.data(), y10.data(), 3, 3, ANALYSIS_ERROR_ARGUMENT},
        {"no values", x10.data(), y10.data(), 0, 0, ANALYSIS_ERROR_ARGUMENT},
        {"negative count", x10.data(), y10.data(), -5, 0, ANALYSIS_ERROR_ARGUMENT},
        {"negative order", x10.data(), y10.data(), 10, -1, ANALYSIS_ERROR_ARGUMENT},
        {"null x", nullptr, y10.data(), 10, 1, ANALYSIS_ERROR_ARGUMENT},
        {"null y", x10.data(), nullptr, 10, 1, ANALYSIS_ERROR_ARGUMENT},
        {"all x equal, order 1", equal.data(), y10.data(), 10, 1, ANALYSIS_ERROR_RANK},
        {"all x equal, order 4", equal.data(), y10.data(), 10, 4, ANALYSIS_ERROR_RANK},
        {"two distinct x, order 2", twoValues.data(), y10.data(), 10, 2, ANALYSIS_ERROR_RANK},
        {"x almost equal", almostEqual.data(), y10.data(), 3, 2, ANALYSIS_ERROR_RANK},
        {"a NaN value", x10.data(), withNan.data(), 10, 1, ANALYSIS_ERROR_ARGUMENT},
        {"an infinite x", withInf.data(), y10.data(), 10, 1, ANALYSIS_ERROR_ARGUMENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double coefficients[6] = {-7, -7, -7, -7, -7, -7};
        std::vector<double> fitted(10, -7.0);
        double mse = -7.0;
        EXPECT_EQ(PolyFit(c.x, c.y, c.n, c.order, fitted.data(), coefficients, &mse), c.result);
        for (double v : coefficients) {
            EXPECT_EQ(v, -7.0);
        }
        EXPECT_EQ(fitted[0], -7.0);
        EXPECT_EQ(mse, -7.0);
    }
    EXPECT_EQ(PolyFit(x10.data(), y10.data(), 10, 1, nullptr, nullptr, nullptr), ANALYSIS_ERROR_ARGUMENT);
}

TEST(Shift, Table)
{
    struct Case {
        int shifts;
        std::vector<double> out;
    } cases[] = {
        {0, {1, 2, 3, 4, 5}},
        {2, {0, 0, 1, 2, 3}},
        {-2, {3, 4, 5, 0, 0}},
        {5, {0, 0, 0, 0, 0}},
        {-7, {0, 0, 0, 0, 0}},
        {-2147483647 - 1, {0, 0, 0, 0, 0}},
        {2147483647, {0, 0, 0, 0, 0}},
    };
    const std::vector<double> in = {1, 2, 3, 4, 5};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shifts);
        std::vector<double> out(5, -1.0);
        EXPECT_EQ(Shift(in.data(), 5, c.shifts, out.data()), 0);
        EXPECT_EQ(out, c.out);
        std::vector<double> same = in;
        EXPECT_EQ(Shift(same.data(), 5, c.shifts, same.data()), 0);
        EXPECT_EQ(same, c.out) << "in place";
    }
}

TEST(Shift, OverlappingArraysAndEdges)
{
    // The live chart: six places toward the start, then the new frame at the end.
    std::vector<double> history(600);
    for (int i = 0; i < 600; ++i) {
        history[i] = i;
    }
    ASSERT_EQ(Shift(history.data(), 600, -6, history.data()), 0);
    EXPECT_EQ(history[0], 6.0);
    EXPECT_EQ(history[593], 599.0);
    EXPECT_EQ(history[594], 0.0);
    // Output one element behind the input.
    std::vector<double> buffer = {1, 2, 3, 4, 9};
    ASSERT_EQ(Shift(buffer.data(), 4, 1, buffer.data() + 1), 0);
    EXPECT_EQ(buffer, (std::vector<double>{1, 0, 1, 2, 3}));
    EXPECT_EQ(Shift(nullptr, 0, 1, nullptr), 0);
    EXPECT_EQ(Shift(nullptr, 3, 1, buffer.data()), ANALYSIS_ERROR_ARGUMENT);
}
