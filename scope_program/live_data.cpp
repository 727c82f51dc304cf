// GO and STOP, the live data loop, the data panel's values and LEDs, and the two
// strip charts with the switching-threshold and hysteresis lines.
#include "scope_program/live_data.h"

#include "platform/analysis/analysis.h"
#include "platform/ui/ui.h"
#include "scope_program/help.h"
#include "scope_program/parameters.h"
#include "scope_program/startup.h"
#include "scope_program/transfer.h"

LiveData liveData;

namespace {

constexpr uint16_t THRESHOLD_MODE_LOW = 0;
constexpr uint16_t THRESHOLD_MODE_HI = 1;

// The sensor's controller works in 16 bits: a product wraps like its signed 32-bit
// arithmetic, a result keeps its low 16 bits as a signed value.
int16_t Low16(int32_t v)
{
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v) & 0xFFFF));
}

int16_t PercentOf(uint16_t value, uint16_t ref)
{
    const int32_t product = static_cast<int32_t>(static_cast<uint32_t>(value) * static_cast<uint32_t>(ref));
    return Low16(product / 100);
}

void SetLed(int control, int on)
{
    SetCtrlVal(panels.dataPanel, control, on);
}

} // namespace

ThresholdLines CalcThresholdLines(uint16_t ref, uint16_t thresholdMode, uint16_t thresholdCalc,
                                  uint16_t tolerance, uint16_t hysteresis)
{
    int16_t t = static_cast<int16_t>(tolerance);
    int16_t h = static_cast<int16_t>(hysteresis);
    if (thresholdCalc == THRESHOLD_CALC_RELATIVE) {
        t = PercentOf(tolerance, ref);
        h = PercentOf(hysteresis, ref);
    }
    ThresholdLines l;
    l.upperThreshold = Low16(ref + t);
    l.lowerThreshold = Low16(ref - t);
    l.upperHysteresis = Low16(ref + h);
    l.lowerHysteresis = Low16(ref - h);
    // Upper lines are only capped, lower lines only floored.
    if (l.upperThreshold > SIGNAL_MAX)
        l.upperThreshold = SIGNAL_MAX;
    if (l.lowerThreshold < 0)
        l.lowerThreshold = 0;
    if (l.upperHysteresis > SIGNAL_MAX)
        l.upperHysteresis = SIGNAL_MAX;
    if (l.lowerHysteresis < 0)
        l.lowerHysteresis = 0;
    if (thresholdMode == THRESHOLD_MODE_LOW) {
        l.upperThreshold = l.lowerThreshold;
        l.upperHysteresis = l.lowerHysteresis;
    } else if (thresholdMode == THRESHOLD_MODE_HI) {
        l.lowerThreshold = l.upperThreshold;
        l.lowerHysteresis = l.upperHysteresis;
    }
    return l;
}

void RunDataTransfer()
{
    LiveData& d = liveData;
    // The quit came while the buttons were being dimmed: no loop starts.
    if (UserInterfaceQuitting())
        return;
    d.acquisitionRunning = 1;
    d.goRunning = 1;
    while (d.acquisitionRunning == 1) {
        if (d.sendRequested)
            SendParameters();
        if (d.acquisitionRunning == 0)
            break;
        if (d.getRequested)
            GetParameters();
        if (d.acquisitionRunning == 0)
            break;
        linkState.lastOrder = ORDER_GET_FRAME;
        BuildRequestFrame(linkState.lastOrder, 0, 0, 0);
        if (SendRequest(8) == 1) {
            CopyReplyToRxWords();
            CopyRxWordsToDataFrame(d.currentFrame);
            DisplayDataFrame();
            PlotDataCharts();
        }
    }
    // A SEND or GET pressed while the last frame was on its way runs once it has come,
    // SEND first, as between two frames; presses during these transfers are served too.
    while ((d.sendRequested || d.getRequested) && !UserInterfaceQuitting()) {
        if (d.sendRequested)
            SendParameters();
        if (d.getRequested && !UserInterfaceQuitting())
            GetParameters();
    }
    d.goRunning = 0;
}

void DisplayDataFrame()
{
    const DataFrame& f = liveData.currentFrame;
    const int p = panels.dataPanel;
    SetCtrlVal(p, DATAP_RAW, static_cast<int>(f.raw));
    SetCtrlVal(p, DATAP_TEMP, static_cast<int>(f.temp));
    SetCtrlVal(p, DATAP_REF, static_cast<int>(f.ref));
    SetCtrlVal(p, DATAP_MAX_MIN_1, static_cast<int>(f.maxMin[0]));
    SetCtrlVal(p, DATAP_MAX_MIN_2, static_cast<int>(f.maxMin[1]));
    // The whole word decides; an unknown state leaves both output LEDs as they are.
    if (f.outBits <= 3) {
        SetLed(DATAP_LED_OUT0, (f.outBits & 1) != 0);
        SetLed(DATAP_LED_OUT1, (f.outBits & 2) != 0);
    }
    SetLed(DATAP_LED_IN0, (f.inBits & 1) != 0);
    SetLed(DATAP_LED_IN1, (f.inBits & 2) != 0);
    UpdateChartHistory();
}

void UpdateChartHistory()
{
    SensorParameters& p = currentParameters;
    GetCtrlVal(panels.paraPage2, PARA2_THRESHOLD_MODE, &p.thresholdMode);
    GetCtrlVal(panels.paraPage2, PARA2_THRESHOLD_CALC, &p.thresholdCalc);
    GetCtrlVal(panels.paraPage2, PARA2_TOLERANCE, &p.tolerance);
    GetCtrlVal(panels.paraPage2, PARA2_HYSTERESIS, &p.hysteresis);
    const DataFrame& f = liveData.currentFrame;
    const ThresholdLines l = CalcThresholdLines(f.ref, p.thresholdMode, p.thresholdCalc, p.tolerance, p.hysteresis);

    double* chart = liveData.chartHistory;
    constexpr int n = HISTORY_FRAMES * CHART_TRACES;
    Shift(chart, n, -CHART_TRACES, chart);
    double* last = chart + n - CHART_TRACES;
    last[0] = f.ref;
    last[1] = f.raw;
    last[2] = l.upperThreshold;
    last[3] = l.lowerThreshold;
    last[4] = l.upperHysteresis;
    last[5] = l.lowerHysteresis;

    Shift(liveData.rawHistory, HISTORY_FRAMES, -1, liveData.rawHistory);
    liveData.rawHistory[HISTORY_FRAMES - 1] = f.raw;
}

// A screen of 101 positions, 0 to 100: each trace keeps the 100 frames of its history
// (the resource's trace length), so each plot replaces what the chart draws and no
// value of an earlier plot stays at its left edge.
void PlotDataCharts()
{
    const int p = panels.dataPanel;
    SetCtrlAttribute(p, DATAP_CHART, ATTR_POINTS_PER_SCREEN, CHART_POINTS_PER_SCREEN);
    PlotStripChart(p, DATAP_CHART, liveData.chartHistory, HISTORY_FRAMES * CHART_TRACES, 0, 0, VAL_DOUBLE);
    SetCtrlAttribute(p, DATAP_RAW_CHART, ATTR_POINTS_PER_SCREEN, CHART_POINTS_PER_SCREEN);
    PlotStripChart(p, DATAP_RAW_CHART, liveData.rawHistory, HISTORY_FRAMES, 0, 0, VAL_DOUBLE);
}

CTRL_CALLBACK(CBF_ButtonGo)
{
    if (HandleHelp(event, __func__) || event != EVENT_COMMIT)
        return 0;
    SetButtonsDimmed(1, 1);
    ShowChildPanel(panels.dataPanel);
    ReadParameterControls();
    RunDataTransfer();
    SetButtonsDimmed(0, 0);
    return 0;
}

CTRL_CALLBACK(CBF_ButtonStop)
{
    if (!HandleHelp(event, __func__) && event == EVENT_COMMIT)
        liveData.acquisitionRunning = 0;
    return 0;
}

CTRL_CALLBACK(CBF_GraphANA0)
{
    if (HandleHelp(event, __func__))
        return 0;
    const int p = panels.dataPanel;
    if (event == EVENT_LEFT_CLICK) {
        SetAxisScalingMode(p, DATAP_CHART, VAL_LEFT_YAXIS, VAL_MANUAL, 0.0, CHART_Y_MAX);
        SetAxisScalingMode(p, DATAP_RAW_CHART, VAL_LEFT_YAXIS, VAL_MANUAL, 0.0, CHART_Y_MAX);
    } else if (event == EVENT_LEFT_DOUBLE_CLICK) {
        SetAxisScalingMode(p, DATAP_CHART, VAL_LEFT_YAXIS, VAL_AUTOSCALE, 0.0, 0.0);
        SetAxisScalingMode(p, DATAP_RAW_CHART, VAL_LEFT_YAXIS, VAL_AUTOSCALE, 0.0, 0.0);
    }
    return 0;
}

HELP_ONLY_CALLBACK(CBF_DispRaw)
HELP_ONLY_CALLBACK(CBF_DispRef)
HELP_ONLY_CALLBACK(CBF_DispTemp)
HELP_ONLY_CALLBACK(CBF_DispMaxMin)
HELP_ONLY_CALLBACK(CBF_LedOut)
HELP_ONLY_CALLBACK(CBF_LedIn)
