/*
 * Fits and draws the compensation polynomials. FitCompensationCurves zeroes the model's
 * coefficients and fits each channel of the sensor type, channel column against temperature, at
 * the order given by its page's POTENCY control. It writes every coefficient to the main panel and
 * then calls CalcCompensationCurves, which reads them back from those controls, evaluates the
 * curves and plots them, so the panel controls are what the curves come from. Failed fits come
 * back as UnmadeFit entries, which UnmadeFitsText turns into a message. The callbacks refit after
 * a POTENCY edit, redraw from edited coefficients, or reset them.
 */
#include "compensation_program/fit_curves.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "compensation_program/compensation_model.h"
#include "compensation_program/data_file.h"
#include "compensation_program/data_import.h"
#include "compensation_program/sensor_types.h"
#include "compensation_program/startup.h"
#include "platform/analysis/analysis.h"

namespace {

// The value the reset button puts into each channel's X^0 coefficient; every higher power gets 0.
constexpr double RESET_X0 = 1000.0;

// Draws CURVE_POINTS points as a thin line: the model's temperature axis on X and the channel's
// evaluated curve on Y.
void PlotCurve(int page, int ch, int colour)
{
    PlotXY(page, PAGE_GRAPH, compensationModel.temperatureAxis, compensationModel.compCurves[ch],
           CURVE_POINTS, VAL_UNSIGNED_SHORT_INTEGER, VAL_DOUBLE, VAL_THIN_LINE, VAL_NO_POINT,
           VAL_SOLID, 1, colour);
}

int ChannelsOfType() { return std::min<int>(sensorTypeConfig.channelCount, CHANNEL_COUNT_MAX); }

// The temperatures of the rows: how many differ, the lowest and the highest.
struct TemperatureSpread {
    int count = 0;
    double lowest = 0.0;
    double highest = 0.0;
};

// Sorts a copy and removes neighbouring duplicates, so the first count entries are the distinct
// temperatures in order. Temperatures 20, 20, 25, 30 give count 3, lowest 20, highest 30. No rows,
// or a column out of range, gives all zeros.
TemperatureSpread SpreadOfTemperatures(int rows)
{
    TemperatureSpread spread;
    const int column = sensorTypeConfig.temperatureColumn;
    if (rows <= 0 || column >= MAX_DATA_COLUMNS)
        return spread;
    std::vector<double> t(measuredData.columnValues[column], measuredData.columnValues[column] + rows);
    std::sort(t.begin(), t.end());
    spread.count = static_cast<int>(std::unique(t.begin(), t.end()) - t.begin());
    spread.lowest = t.front();
    spread.highest = t[spread.count - 1];
    return spread;
}

std::string Number(double v)
{
    char text[32];
    // %.16g prints enough digits that close temperatures stay distinct in the message.
    std::snprintf(text, sizeof text, "%.16g", v);
    return text;
}

std::string CountOf(int n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

} // namespace

std::vector<UnmadeFit> FitCompensationCurves()
{
    std::vector<UnmadeFit> unmade;
    CompensationModel& m = compensationModel;
    const SensorTypeConfig& c = sensorTypeConfig;
    // Zeroing first means channels beyond the type's count, and channels whose fit fails, show 0.
    for (auto& row : m.coefficients)
        std::fill(std::begin(row), std::end(row), 0.0);

    const int channels = ChannelsOfType();
    if (c.temperatureColumn < MAX_DATA_COLUMNS) {
        for (int ch = 0; ch < channels; ++ch) {
            int order = 0;
            GetCtrlVal(panels.dataPages[ch], PAGE_POTENCY, &order);
            // A POTENCY of 7 becomes 4 and -1 becomes 0.
            order = std::clamp(order, 0, MAX_POLY_ORDER);  // five coefficient slots
            // A fit that fails writes nothing: the channel keeps its zeros.
            if (PolyFit(measuredData.columnValues[c.temperatureColumn],
                        measuredData.columnValues[c.channelColumn[ch]], measuredData.rowCount, order,
                        nullptr, m.coefficients[ch], nullptr) < 0)
                unmade.push_back({ch, measuredData.rowCount, order});
        }
    }
    // All CHANNEL_COUNT_MAX channels are written, zeros included, because CalcCompensationCurves
    // reads every one of them back.
    for (int ch = 0; ch < CHANNEL_COUNT_MAX; ++ch)
        for (int k = 0; k <= MAX_POLY_ORDER; ++k)
            SetCtrlVal(panels.mainPanel, CoefficientControl(ch, k), m.coefficients[ch][k]);

    CalcCompensationCurves();

    for (int ch = 0; ch < channels; ++ch)
        PlotCurve(panels.dataPages[ch], ch, ch < 3 ? FIT_COLOUR_BLACK : FIT_COLOUR_ORANGE);
    for (int ch = 0; ch < channels; ++ch)
        PlotCurve(panels.dataPages[PAGE_SET_ALL], ch, FIT_COLOUR_ORANGE);
    return unmade;
}

std::string UnmadeFitsText(const std::vector<UnmadeFit>& unmade)
{
    if (unmade.empty())
        return "";
    std::string names;
    for (const UnmadeFit& u : unmade)
        names += (names.empty() ? "CH" : ", CH") + std::to_string(u.channel);
    std::string text = "No curve could be fitted for " + names + ": " +
                       (unmade.size() == 1 ? "its coefficients are" : "their coefficients are") + " now 0.\n";
    // Every entry from FitCompensationCurves carries the same row count, measuredData.rowCount, so
    // one spread serves them all.
    const TemperatureSpread spread = SpreadOfTemperatures(unmade.front().rows);
    for (const UnmadeFit& u : unmade) {
        const std::string order = "order " + std::to_string(u.order);
        text += "CH" + std::to_string(u.channel) + ": " + CountOf(u.rows, "whole row", "whole rows") + ", " + order;
        // The cause is chosen in this order: no rows, too few rows, too few distinct temperatures,
        // otherwise an unsolvable fit. Order 3 with 10 rows at 2 temperatures gives "at only 2
        // temperatures: a fit of order 3 needs rows at 4 temperatures or more".
        if (u.rows == 0)
            text += ": there is no row to fit.\n";
        else if (u.rows < u.order + 1)
            text += ": a fit of " + order + " needs " + std::to_string(u.order + 1) + " rows or more.\n";
        else if (spread.count < u.order + 1)
            text += (spread.count == 1 ? ", all at one temperature (" + Number(spread.lowest) + ")"
                                       : ", at only " + std::to_string(spread.count) + " temperatures") +
                    ": a fit of " + order + " needs rows at " + std::to_string(u.order + 1) +
                    " temperatures or more.\n";
        else
            text += ": the fit cannot be solved for the temperatures " + Number(spread.lowest) + " to " +
                    Number(spread.highest) + ".\n";
    }
    return text + "Choose a lower POTENCY for " + (unmade.size() == 1 ? "this channel" : "these channels") +
           ", or load a data file with more whole rows at more temperatures.";
}

void CalcCompensationCurves()
{
    CompensationModel& m = compensationModel;
    for (int ch = 0; ch < CHANNEL_COUNT_MAX; ++ch)
        for (int k = 0; k <= MAX_POLY_ORDER; ++k)
            GetCtrlVal(panels.mainPanel, CoefficientControl(ch, k), &m.coefficients[ch][k]);

    // The curves come only from the control values just read, not from any earlier fit.
    EvaluateCompensationCurves(m.coefficients, m.compCurves);

    // Every channel goes to its own curve page, but only the sensor type's channels go to the all
    // page.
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
    // A POTENCY change redraws the data and refits every channel at the new orders.
    ClearDataGraphs();
    ClearCurveGraphs();
    ClearCorrectionGraphs();
    PlotMeasuredData();
    const std::string unmade = UnmadeFitsText(FitCompensationCurves());
    if (!unmade.empty())
        MessagePopup("ATTENTION!", unmade.c_str());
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
        // Only the controls change; the curves stay as they were until they are calculated again.
        SetCtrlVal(panels.mainPanel, CoefficientControl(ch, 0), RESET_X0);
        for (int k = 1; k <= MAX_POLY_ORDER; ++k)
            SetCtrlVal(panels.mainPanel, CoefficientControl(ch, k), 0.0);
    }
    return 0;
}
