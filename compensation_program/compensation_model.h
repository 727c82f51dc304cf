// The compensation model: temperatures 0..99, the polynomial coefficients per
// channel, their curves and the correction table; and the arithmetic on them that
// needs no panel.
#pragma once

#include <cstdint>

#include "compensation_program/compensation.h"

struct CompensationModel {
    uint16_t temperatureAxis[CURVE_POINTS] = {};  // 0, 1, ..., 99
    // coefficients[ch][k] multiplies t to the power k; a working copy of the controls.
    double coefficients[CHANNEL_COUNT_MAX][COEFFICIENT_COUNT] = {};
    double compCurves[CHANNEL_COUNT_MAX][CURVE_POINTS] = {};
    // CORRECTION_UNITY (1024) is the factor 1.0.
    uint16_t correctionTable[CHANNEL_COUNT_MAX][CURVE_POINTS] = {};
};

extern CompensationModel compensationModel;

void FillTemperatureAxis(CompensationModel& model);

// compCurves[ch][t] = (((a4 * p4 + a3 * p3) + a2 * p2) + a1 * t) + a0 for all six
// channels, with p4, p3, p2 = pow(t, 4.0), pow(t, 3.0), pow(t, 2.0) truncated to
// 32-bit integers; every step rounded to double in this order.
void EvaluateCompensationCurves(const double coefficients[CHANNEL_COUNT_MAX][COEFFICIENT_COUNT],
                                double compCurves[CHANNEL_COUNT_MAX][CURVE_POINTS]);

// A value as an unsigned 16-bit integer, truncated toward zero; below 0 (and not a
// number) gives 0, 65536 and more give 65535: the nearest bound, never the low bits.
uint16_t ToUnsigned16Bounded(double value);

// (reference << 10) / curveValue, truncated and held to 0..65535 like above, so a
// curve value of 0 gives 65535 (0 when the reference is 0 too).
uint16_t CorrectionFactor(uint16_t referenceValue, double curveValue);

// A factor is defined where the curve is above 0 and the factor came out above 0: a
// reference value of 0, or a curve so far above it that the quotient truncates to 0,
// gives 0, and a sensor channel corrected by 0 reads 0.
bool CorrectionFactorDefined(double curveValue, uint16_t factor);

// Rows 0 .. channelCount - 1 of the table from the curves and the reference values.
void ComputeCorrectionTable(const double compCurves[CHANNEL_COUNT_MAX][CURVE_POINTS],
                            const uint16_t referenceValues[CHANNEL_COUNT_MAX], int channelCount,
                            uint16_t correctionTable[CHANNEL_COUNT_MAX][CURVE_POINTS]);
