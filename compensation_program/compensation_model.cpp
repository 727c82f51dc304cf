/*
 * Holds the one shared model and its panel-free arithmetic: the axis 0..99, the six polynomial
 * curves, and the 16-bit correction factors formed from whole reference values. The bounded factor
 * and the fault check share one quotient, so a factor that passes the check is the value the table
 * stores.
 */
#include "compensation_program/compensation_model.h"

#include <algorithm>
#include <cmath>

CompensationModel compensationModel;

void FillTemperatureAxis(CompensationModel& model)
{
    for (int t = 0; t < CURVE_POINTS; ++t)
        model.temperatureAxis[t] = static_cast<uint16_t>(t);
}

void EvaluateCompensationCurves(const double coefficients[CHANNEL_COUNT_MAX][COEFFICIENT_COUNT],
                                double compCurves[CHANNEL_COUNT_MAX][CURVE_POINTS])
{
    // The build passes -ffp-contract=off: no product is fused with its sum.
    for (int t = 0; t < CURVE_POINTS; ++t) {
        // t is at most 99, so t to the fourth is at most 96059601 and fits in int32_t; the cast
        // drops any fraction pow returns.
        const auto p4 = static_cast<int32_t>(std::pow(static_cast<double>(t), 4.0));
        const auto p3 = static_cast<int32_t>(std::pow(static_cast<double>(t), 3.0));
        const auto p2 = static_cast<int32_t>(std::pow(static_cast<double>(t), 2.0));
        const double x4 = p4, x3 = p3, x2 = p2, x1 = t;
        for (int ch = 0; ch < CHANNEL_COUNT_MAX; ++ch) {
            const double* a = coefficients[ch];
            compCurves[ch][t] = (((a[4] * x4 + a[3] * x3) + a[2] * x2) + a[1] * x1) + a[0];
        }
    }
}

uint16_t ToUnsigned16Bounded(double value)
{
    if (!(value > 0.0))  // also not a number
        return 0;
    if (value >= 65535.0)
        return 65535;
    return static_cast<uint16_t>(value);
}

double CorrectionQuotient(uint16_t referenceValue, double curveValue)
{
    // The shift multiplies by CORRECTION_UNITY; 65535 << 10 is 67107840, within int32_t. Reference
    // 2000 with curve 2000 gives 1024, the factor 1.0.
    const int32_t n = static_cast<int32_t>(referenceValue) << 10;
    return static_cast<double>(n) / curveValue;
}

uint16_t CorrectionFactor(uint16_t referenceValue, double curveValue)
{
    return ToUnsigned16Bounded(CorrectionQuotient(referenceValue, curveValue));
}

FactorFault CorrectionFactorFault(double referenceCurveValue, uint16_t referenceValue, double curveValue)
{
    if (referenceCurveValue >= 65536.0)
        return FactorFault::ReferenceTooLarge;
    if (referenceValue == 0)
        return FactorFault::ReferenceZero;
    if (!(curveValue > 0.0))  // also a curve that is not a number
        return FactorFault::CurveNotAboveZero;
    const double q = CorrectionQuotient(referenceValue, curveValue);
    // Checked before any bound is applied, so a quotient that would be held to 65535 or truncated
    // to 0 is reported and never stored.
    if (q >= 65536.0)
        return FactorFault::FactorTooLarge;
    if (!(q >= 1.0))
        return FactorFault::FactorZero;
    return FactorFault::None;
}

void ComputeCorrectionTable(const double compCurves[CHANNEL_COUNT_MAX][CURVE_POINTS],
                            const uint16_t referenceValues[CHANNEL_COUNT_MAX], int channelCount,
                            uint16_t correctionTable[CHANNEL_COUNT_MAX][CURVE_POINTS])
{
    // Rows at or past the clamped count keep their old values; a negative count writes nothing.
    const int channels = std::clamp(channelCount, 0, CHANNEL_COUNT_MAX);
    for (int t = 0; t < CURVE_POINTS; ++t)
        for (int ch = 0; ch < channels; ++ch)
            correctionTable[ch][t] = CorrectionFactor(referenceValues[ch], compCurves[ch][t]);
}
