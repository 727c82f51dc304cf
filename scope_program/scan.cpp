// The scope scan, its cursors and zoom, and the cycle time (scope page and SCOPEP).
#include "scope_program/scan.h"

#include <array>
#include <cmath>
#include <cstring>

#include "platform/ui/ui.h"
#include "scope_program/help.h"
#include "scope_program/startup.h"
#include "sensor_link/link.h"

ScopeScan scopeScan;

namespace {

LinkState& L = linkState;

// The cycle-time reply: a signed 32-bit count, then a signed 32-bit time in 100 us.
constexpr int CYCLE_REPLY_BYTES = 8;
constexpr double CYCLE_TIME_UNIT = 0.0001;

constexpr double DIGITS_TO_VOLTS = 10.0 / 4096.0;

int32_t Int32At(const uint8_t* p)
{
    const uint32_t v = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                       static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
    return static_cast<int32_t>(v);
}

// A display's integer: cursors may stand anywhere a double reaches.
int ClampToInt(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0)
        return 2147483647;
    if (v <= -2147483647.0)
        return -2147483647;
    return static_cast<int>(v);
}

void ShowScanFrequency(double f, double cycle)
{
    const int page = panels.scopePage;
    int frequencyPrecision = 2;
    if (f > 1.0)
        frequencyPrecision = 1;
    if (f > 1000.0)
        frequencyPrecision = 0;
    int cyclePrecision = 0;
    if (f > 1.0)
        cyclePrecision = 3;
    if (f > 10000.0)
        cyclePrecision = 6;
    SetCtrlAttribute(page, SCOPE_SCAN_FREQUENCY, ATTR_PRECISION, frequencyPrecision);
    SetCtrlAttribute(page, SCOPE_CYCLE_TIME, ATTR_PRECISION, cyclePrecision);
    SetCtrlVal(page, SCOPE_SCAN_FREQUENCY, f);
    SetCtrlVal(page, SCOPE_CYCLE_TIME, cycle);
}

void PlotOn(int control, const uint16_t* values, int color)
{
    DeleteGraphPlot(panels.scopePanel, control, -1, VAL_DELAYED_DRAW);
    PlotY(panels.scopePanel, control, values, SCAN_SAMPLES, VAL_UNSIGNED_SHORT_INTEGER, VAL_THIN_LINE,
          VAL_NO_POINT, VAL_SOLID, 1, color);
}

} // namespace

void GetCycleTime()
{
    ScopeScan& s = scopeScan;
    double f = 0.0;
    L.lastOrder = ORDER_CYCLE_TIME;
    BuildRequestFrame(L.lastOrder, 0, 0, 0);
    // A reply without both values (an error reply among them), or with the time 0,
    // has no frequency: it shows as 0.
    if (SendRequest(FRAME_HEADER_SIZE) == 1 && L.replyOrder != REPLY_ERROR &&
        L.replyLength >= CYCLE_REPLY_BYTES) {
        const int32_t a = Int32At(L.rxFrame + FRAME_HEADER_SIZE);
        const int32_t b = Int32At(L.rxFrame + FRAME_HEADER_SIZE + 4);
        if (b != 0)
            f = static_cast<double>(a) / (static_cast<double>(b) * CYCLE_TIME_UNIT);
    }
    s.cycleTime = f > 0.0 ? 1000.0 / f : f;
    ShowScanFrequency(f, s.cycleTime);
}

void UpdateScopeCursors()
{
    ScopeScan& s = scopeScan;
    const int sp = panels.scopePanel;
    GetCtrlVal(panels.scopePage, SCOPE_SCAN_RATE, &s.scanRate);
    double x1 = 0.0, y1 = 0.0, x2 = 0.0, y2 = 0.0;
    GetGraphCursor(sp, SCOPEP_GRAPH, 1, &x1, &y1);
    GetGraphCursor(sp, SCOPEP_GRAPH, 2, &x2, &y2);
    for (int graph : {SCOPEP_BIT12_GRAPH, SCOPEP_BIT13_GRAPH}) {
        SetGraphCursor(sp, graph, 1, x1, 0.0);
        SetGraphCursor(sp, graph, 2, x2, 0.0);
    }
    const double samples = std::trunc(std::fabs(x1 - x2));
    const double deltaX = samples * s.cycleTime * s.scanRate;
    const int deltaY = ClampToInt(std::fabs(std::trunc(y1) - std::trunc(y2)));
    const double deltaU = deltaY * DIGITS_TO_VOLTS;
    int precision = 6;
    if (deltaX > 1.0)
        precision = 3;
    if (deltaX > 1000.0)
        precision = 0;
    SetCtrlAttribute(sp, SCOPEP_DELTA_X, ATTR_PRECISION, precision);
    SetCtrlVal(sp, SCOPEP_DELTA_X, deltaX);
    SetCtrlVal(sp, SCOPEP_DELTA_Y, deltaY);
    SetCtrlVal(sp, SCOPEP_DELTA_U, deltaU);
}

void ScanScope()
{
    ScopeScan& s = scopeScan;
    const int page = panels.scopePage;
    // The quit came while the command buttons were being dimmed: no scan starts.
    if (UserInterfaceQuitting())
        return;
    GetCtrlVal(page, SCOPE_TRIGGER_MODE, &s.triggerMode);
    GetCtrlVal(page, SCOPE_PRE_TRIGGER, &s.preTrigger);
    L.txWords[0] = s.triggerMode;
    L.txWords[1] = s.preTrigger;
    GetCtrlVal(page, SCOPE_TRIGGER_LEVEL, &L.txWords[2]);
    GetCtrlVal(page, SCOPE_SCAN_RATE, &L.txWords[3]);

    L.lastOrder = ORDER_SCAN;
    BuildRequestFrame(L.lastOrder, 4, SCAN_START, 8);
    if (SendRequest(FRAME_HEADER_SIZE + 8) != 1)
        return;

    SetCtrlAttribute(page, SCOPE_BREAK_SCAN, ATTR_DIMMED, 0);
    s.scanRunning = 1;
    L.comErrorBits = 0;
    // No time limit: the sensor sends the frame when its trigger came. The quit ends
    // the wait too, also one that came before this flag was set.
    const bool framed = WaitForScanFrame(s.scanRunning) == 1;
    // BREAK SCAN and the error display clear the flag; what else ends the wait leaves
    // the sensor armed.
    const bool armed = s.scanRunning == 1;
    const bool received =
        framed && CheckReplyHeader() == 1 && (L.replyLength == 0 || ReceiveReplyData() == 1);
    // A scan that ended, however it ended, runs no more: a wait around this one
    // must not take it for its own.
    s.scanRunning = 0;
    // Disarmed before the program ends, or its late frame would meet the next session.
    if (!framed && armed && UserInterfaceQuitting()) {
        BreakScan();
        return;
    }
    if (!received)
        return;
    // A frame without the whole ring would plot what earlier replies left in rxWords.
    if (L.replyLength < SCAN_FRAME_DATA_BYTES) {
        CopyText(L.comMessage, COM_MESSAGE_SIZE, TEXT_BAD_DATA);
        ShowComError();
        return;
    }
    CopyReplyToRxWords();
    s.triggerIndex = L.rxWords[SCAN_SAMPLES];

    // The ring in time order: with an edge trigger the trigger sample lands at preTrigger.
    uint16_t start = 0;
    if (s.triggerMode != TRIGGER_SINGLE_SHOT)
        start = static_cast<uint16_t>(SCAN_SAMPLES - s.preTrigger + s.triggerIndex);
    std::array<uint16_t, SCAN_SAMPLES> samples, bit12, bit13;
    for (int q = 0; q < SCAN_SAMPLES; ++q) {
        start &= 0x7F;
        const uint16_t word = L.rxWords[start];
        bit12[q] = word & 0x1000;
        bit13[q] = word & 0x2000;
        samples[q] = word & 0x0FFF;
        ++start;
    }
    PlotOn(SCOPEP_GRAPH, samples.data(), SCOPE_SAMPLE_COLOR);
    PlotOn(SCOPEP_BIT12_GRAPH, bit12.data(), SCOPE_BIT_COLOR);
    PlotOn(SCOPEP_BIT13_GRAPH, bit13.data(), SCOPE_BIT_COLOR);
}

void BreakScan()
{
    L.lastOrder = ORDER_SCAN;
    BuildRequestFrame(L.lastOrder, 0, SCAN_BREAK, 0);
    SendRequest(FRAME_HEADER_SIZE);
    scopeScan.scanRunning = 0;
}

CTRL_CALLBACK(CBF_ButtonGetCycleTime)
{
    if (HandleHelp(event, __func__) || event != EVENT_COMMIT)
        return 0;
    SetButtonsDimmed(0, 1);
    GetCycleTime();
    UpdateScopeCursors();
    SetButtonsDimmed(0, 0);
    return 0;
}

CTRL_CALLBACK(CBF_ButtonScan)
{
    if (HandleHelp(event, __func__) || event != EVENT_COMMIT)
        return 0;
    SetButtonsDimmed(0, 1);
    SetCtrlAttribute(panels.scopePanel, SCOPEP_SCAN_INDICATOR, ATTR_VISIBLE, 1);
    ScanScope();
    SetCtrlAttribute(panels.scopePanel, SCOPEP_SCAN_INDICATOR, ATTR_VISIBLE, 0);
    SetButtonsDimmed(0, 0);
    return 0;
}

CTRL_CALLBACK(CBF_ButtonBreakScan)
{
    if (HandleHelp(event, __func__) || event != EVENT_COMMIT)
        return 0;
    SetButtonsDimmed(0, 1);
    BreakScan();
    SetButtonsDimmed(0, 0);
    return 0;
}

CTRL_CALLBACK(CBF_ButtonZoom11)
{
    if (HandleHelp(event, __func__) || event != EVENT_COMMIT)
        return 0;
    SetAxisScalingMode(panels.scopePanel, SCOPEP_GRAPH, VAL_XAXIS, VAL_MANUAL, 0.0, SCOPE_FULL_X_MAX);
    SetAxisScalingMode(panels.scopePanel, SCOPEP_GRAPH, VAL_LEFT_YAXIS, VAL_MANUAL, 0.0, SCOPE_FULL_Y_MAX);
    UpdateScopeCursors();
    return 0;
}

CTRL_CALLBACK(CBF_GraphScope)
{
    if (HandleHelp(event, __func__))
        return 0;
    if (event == EVENT_VAL_CHANGED || event == EVENT_ZOOM)
        UpdateScopeCursors();
    return 0;
}

CTRL_CALLBACK(CBF_EditTriggerMode)
{
    if (HandleHelp(event, __func__) || event != EVENT_COMMIT)
        return 0;
    GetCtrlVal(panels.scopePage, SCOPE_TRIGGER_MODE, &scopeScan.triggerMode);
    const int dim = scopeScan.triggerMode == TRIGGER_SINGLE_SHOT ? 1 : 0;
    SetCtrlAttribute(panels.scopePage, SCOPE_TRIGGER_LEVEL, ATTR_DIMMED, dim);
    SetCtrlAttribute(panels.scopePage, SCOPE_PRE_TRIGGER, ATTR_DIMMED, dim);
    return 0;
}

CTRL_CALLBACK(CBF_EditScanRate)
{
    if (HandleHelp(event, __func__) || event != EVENT_COMMIT)
        return 0;
    UpdateScopeCursors();
    return 0;
}

HELP_ONLY_CALLBACK(CBF_EditPreTrigVal)
HELP_ONLY_CALLBACK(CBF_EditTriggerLevel)
HELP_ONLY_CALLBACK(CBF_DispScanFreq)
HELP_ONLY_CALLBACK(CBF_DispDeltaX)
HELP_ONLY_CALLBACK(CBF_DispDeltaY)

// The comment box has no help text; a right double-click empties it.
CTRL_CALLBACK(CBF_EditScopeComment)
{
    if (event == EVENT_RIGHT_DOUBLE_CLICK)
        ResetTextBox(panel, control, "");
    return 0;
}
