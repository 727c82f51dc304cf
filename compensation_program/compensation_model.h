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
    // What the table was computed against: the reference temperature, the curve values
    // there and the whole reference values taken from them.
    int referenceTemperature = 0;
    double referenceCurveValues[CHANNEL_COUNT_MAX] = {};
    uint16_t referenceValues[CHANNEL_COUNT_MAX] = {};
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

// Why a factor has no 16-bit value of 1 to 65535 (None when it has one). A factor 0
// would make the sensor's channel read 0; one of 65536 or more cannot be sent.
enum class FactorFault {
    None,
    ReferenceTooLarge,  // the curve is 65536 or more at the reference temperature
    ReferenceZero,      // the whole reference value is 0
    CurveNotAboveZero,  // the curve is at or below 0 (or not a number) here
    FactorZero,         // the curve is more than 1024 times the reference value here
    FactorTooLarge,     // the curve is at most 1/64 of the reference value here
};

// The fault of the factor at a curve value against the reference: referenceCurveValue
// is the curve at the reference temperature, referenceValue the whole value taken from it.
FactorFault CorrectionFactorFault(double referenceCurveValue, uint16_t referenceValue, double curveValue);

// (reference << 10) / curveValue without any bound: what the factor would be.
double CorrectionQuotient(uint16_t referenceValue, double curveValue);

// Rows 0 .. channelCount - 1 of the table from the curves and the reference values.
void ComputeCorrectionTable(const double compCurves[CHANNEL_COUNT_MAX][CURVE_POINTS],
                            const uint16_t referenceValues[CHANNEL_COUNT_MAX], int channelCount,
                            uint16_t correctionTable[CHANNEL_COUNT_MAX][CURVE_POINTS]);
