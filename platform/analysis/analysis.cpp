#include "platform/analysis/analysis.h"

#include <cstdlib>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <Eigen/Dense>

namespace {

// Extended precision for the solve: the fits run over temperatures 0 to 99 up to the
// fourth power, where double alone loses several digits of the coefficients.
using Real = long double;
using Matrix = Eigen::Matrix<Real, Eigen::Dynamic, Eigen::Dynamic>;
using Vector = Eigen::Matrix<Real, Eigen::Dynamic, 1>;

// A pivot of the column-scaled matrix below this fraction of the largest one means the
// coefficients would carry no significant digit in double: the order is refused.
constexpr Real RANK_THRESHOLD = 1e-14L;

Real Evaluate(const Vector& c, Real x)
{
    Real sum = 0;
    for (Eigen::Index k = c.size() - 1; k >= 0; --k) {
        sum = sum * x + c(k);
    }
    return sum;
}

}  // namespace

int PolyFit(const double* x, const double* y, int n, int order, double* fitted,
            double* coefficients, double* mse)
{
    if (x == nullptr || y == nullptr || coefficients == nullptr || order < 0 || n < 1 ||
        n - 1 < order) {
        return ANALYSIS_ERROR_ARGUMENT;
    }
    for (int i = 0; i < n; ++i) {
        if (!std::isfinite(x[i]) || !std::isfinite(y[i])) {
            return ANALYSIS_ERROR_ARGUMENT;
        }
    }
    // A Vandermonde matrix has full column rank exactly when it has as many distinct x.
    std::vector<double> distinct(x, x + n);
    std::sort(distinct.begin(), distinct.end());
    auto distinctCount = std::unique(distinct.begin(), distinct.end()) - distinct.begin();
    if (distinctCount < order + 1) {
        return ANALYSIS_ERROR_RANK;
    }

    const Eigen::Index rows = n;
    const Eigen::Index columns = order + 1;
    Matrix a(rows, columns);
    for (Eigen::Index i = 0; i < rows; ++i) {
        Real power = 1;
        for (Eigen::Index k = 0; k < columns; ++k) {
            a(i, k) = power;
            power *= static_cast<Real>(x[i]);
        }
    }
    // Each power column scaled to a largest magnitude of 1, so that the pivots compare
    // the columns' independence rather than their size.
    Vector scale(columns);
    for (Eigen::Index k = 0; k < columns; ++k) {
        Real largest = a.col(k).cwiseAbs().maxCoeff();
        scale(k) = largest > 0 ? largest : 1;
        a.col(k) /= scale(k);
    }
    Vector b(rows);
    for (Eigen::Index i = 0; i < rows; ++i) {
        b(i) = y[i];
    }

    Eigen::ColPivHouseholderQR<Matrix> qr(a);
    qr.setThreshold(RANK_THRESHOLD);
    if (qr.rank() < columns) {
        return ANALYSIS_ERROR_RANK;
    }
    Vector solution = qr.solve(b);
    // One refinement step against the residual recovers digits lost to rounding.
    Vector residual = b - a * solution;
    solution += qr.solve(residual);

    Vector c = solution.cwiseQuotient(scale);
    for (Eigen::Index k = 0; k < columns; ++k) {
        if (!std::isfinite(static_cast<double>(c(k)))) {
            return ANALYSIS_ERROR_RANK;
        }
    }
    // The fitted values and the error follow the coefficients as handed out.
    for (Eigen::Index k = 0; k < columns; ++k) {
        coefficients[k] = static_cast<double>(c(k));
        c(k) = coefficients[k];
    }
    Real squares = 0;
    for (int i = 0; i < n; ++i) {
        Real value = Evaluate(c, static_cast<Real>(x[i]));
        if (fitted != nullptr) {
            fitted[i] = static_cast<double>(value);
        }
        Real error = static_cast<Real>(y[i]) - value;
        squares += error * error;
    }
    if (mse != nullptr) {
        *mse = static_cast<double>(squares / n);
    }
    return 0;
}

int Shift(const double* in, int n, int shifts, double* out)
{
    if (n <= 0) {
        return 0;
    }
    if (in == nullptr || out == nullptr) {
        return ANALYSIS_ERROR_ARGUMENT;
    }
    // out[i] = in[i - shifts], zeros where that lies outside; memmove lets in and out
    // overlap in any way, and the zeros go only where nothing was moved to.
    const long long moved = std::max(0LL, static_cast<long long>(n) - std::llabs(static_cast<long long>(shifts)));
    const size_t count = static_cast<size_t>(moved);
    if (shifts >= 0) {
        std::memmove(out + (n - count), in, count * sizeof(double));
        std::fill(out, out + (n - count), 0.0);
    } else {
        std::memmove(out, in + (n - count), count * sizeof(double));
        std::fill(out + count, out + n, 0.0);
    }
    return 0;
}
