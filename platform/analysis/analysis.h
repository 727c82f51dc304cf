// Least-squares polynomial fit and array shift.
#pragma once

constexpr int ANALYSIS_ERROR_ARGUMENT = -1;  // null arrays, a negative order, too few or non-finite values
constexpr int ANALYSIS_ERROR_RANK = -2;      // the x values cannot carry the order

// Fits y = c[0] + c[1] x + ... + c[order] x^order over n points by least squares.
// fitted (n values) and mse may be nullptr. Answers 0 on success; a negative code,
// with nothing written to coefficients, when n < order + 1, the order is negative
// or the x values cannot carry the order.
int PolyFit(const double* x, const double* y, int n, int order, double* fitted,
            double* coefficients, double* mse);

// out[i] = in[i - shifts] where that index exists, else 0.0 (negative shifts move
// values toward the start). in and out may be the same array. Answers 0, or
// ANALYSIS_ERROR_ARGUMENT for a null array.
int Shift(const double* in, int n, int shifts, double* out);
