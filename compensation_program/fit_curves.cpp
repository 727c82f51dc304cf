#include "compensation_program/fit_curves.h"

#include <algorithm>

#include "compensation_program/compensation_model.h"
#include "compensation_program/data_file.h"
#include "compensation_program/data_import.h"
#include "compensation_program/sensor_types.h"
#include "compensation_program/startup.h"
#include "platform/analysis/analysis.h"

namespace {

constexpr double RESET_X0 = 1000.0;

void PlotCurve(int page, int ch, int colour)
{
    PlotXY(page, PAGE_GRAPH, compensationModel.temperatureAxis, compensationModel.compCurves[ch],
           CURVE_POINTS, VAL_UNSIGNED_SHORT_INTEGER, VAL_DOUBLE, VAL_THIN_LINE, VAL_NO_POINT,
           VAL_SOLID, 1, colour);
}

int ChannelsOfType() { return std::min<int>(sensorTypeConfig.channelCount, CHANNEL_COUNT_MAX); }

} // namespace

void FitCompensationCurves()
{
    CompensationModel& m = compensationModel;
    const SensorTypeConfig& c = sensorTypeConfig;
    for (auto& row : m.coefficients)
        std::fill(std::begin(row), std::end(row), 0.0);

    const int channels = ChannelsOfType();
    if (c.temperatureColumn < MAX_DATA_COLUMNS) {
        for (int ch = 0; ch < channels; ++ch) {
            int order = 0;
            GetCtrlVal(panels.dataPages[ch], PAGE_POTENCY, &order);
            order = std::clamp(order, 0, MAX_POLY_ORDER);  // five coefficient slots
            // A fit that fails writes nothing: the channel keeps its zeros.
            PolyFit(measuredData.columnValues[c.temperatureColumn],
                    measuredData.columnValues[c.channelColumn[ch]], measuredData.rowCount, order,
                    nullptr, m.coefficients[ch], nullptr);
        }
    }
    for (int ch = 0; ch < CHANNEL_COUNT_MAX; ++ch)
        for (int k = 0; k <= MAX_POLY_ORDER; ++k)
            SetCtrlVal(panels.mainPanel, CoefficientControl(ch, k), m.coefficients[ch][k]);

    CalcCompensationCurves();

    for (int ch = 0; ch < channels; ++ch)
        PlotCurve(panels.dataPages[ch], ch, ch < 3 ? FIT_COLOUR_BLACK : FIT_COLOUR_ORANGE);
    for (int ch = 0; ch < channels; ++ch)
        PlotCurve(panels.dataPages[PAGE_SET_ALL], ch, FIT_COLOUR_ORANGE);
}

void CalcCompensationCurves()
{
    CompensationModel& m = compensationModel;
    for (int ch = 0; ch < CHANNEL_COUNT_MAX; ++ch)
        for (int k = 0; k <= MAX_POLY_ORDER; ++k)
            GetCtrlVal(panels.mainPanel, CoefficientControl(ch, k), &m.coefficients[ch][k]);

    EvaluateCompensationCurves(m.coefficients, m.compCurves);

    ClearCurveGraphs();
    for (int ch = 0; ch < CHANNEL_COUNT_MAX; ++ch)
        PlotCurve(panels.curvePages[ch], ch, channelColours[ch]);
    for (int ch = 0; ch < ChannelsOfType(); ++ch)
        PlotCurve(panels.curvePages[PAGE_SET_ALL], ch, channelColours[ch]);
}

int CBF_EditPotence(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    ClearDataGraphs();
    ClearCurveGraphs();
    ClearCorrectionGraphs();
    PlotMeasuredData();
    FitCompensationCurves();
    return 0;
}

int CBF_ButtonCalcCurves(int, int, int event, void*, int, int)
{
    if (event == EVENT_COMMIT)
        CalcCompensationCurves();
    return 0;
}

int CBF_ButtonResetCoeff(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    for (int ch = 0; ch < CHANNEL_COUNT_MAX; ++ch) {
        SetCtrlVal(panels.mainPanel, CoefficientControl(ch, 0), RESET_X0);
        for (int k = 1; k <= MAX_POLY_ORDER; ++k)
            SetCtrlVal(panels.mainPanel, CoefficientControl(ch, k), 0.0);
    }
    return 0;
}
