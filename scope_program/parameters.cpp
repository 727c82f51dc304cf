// The parameter record and its controls: the mapping, the five dependency rules
// and the callbacks of the two parameter pages.
#include "scope_program/parameters.h"

#include <cmath>

#include "platform/ui/ui.h"
#include "scope_program/help.h"
#include "scope_program/live_data.h"
#include "scope_program/startup.h"

// Every control read lands here, and every control write and parameter file is made from it.
SensorParameters currentParameters;

// The entries are in wire order: index i is word i of SensorParameters, and POWER at 0 through
// DEAD TIME at 22 match the struct. HOLD sits at index 12, the value of HOLD_WORD. DEAD TIME is
// last even though its control is on page 1. fileDefault is used when a parameter file lacks the
// key.
const ParameterInfo parameterTable[PARAMETER_COUNT] = {
    {&SensorParameters::power, "POWER", PAGE_PARA1, PARA1_POWER, 500},
    {&SensorParameters::powerMode, "POWER MODE", PAGE_PARA1, PARA1_POWER_MODE, 0},
    {&SensorParameters::dynWinLo, "DYNWIN LO", PAGE_PARA1, PARA1_DYNWIN_LO, 3200},
    {&SensorParameters::dynWinHi, "DYNWIN HI", PAGE_PARA1, PARA1_DYNWIN_HI, 3300},
    {&SensorParameters::ledMode, "LED MODE", PAGE_PARA1, PARA1_LED_MODE, 0},
    {&SensorParameters::gain, "GAIN", PAGE_PARA1, PARA1_GAIN, 5},
    {&SensorParameters::average, "AVERAGE", PAGE_PARA1, PARA1_AVERAGE, 1},
    {&SensorParameters::integral, "INTEGRAL", PAGE_PARA1, PARA1_INTEGRAL, 1},
    {&SensorParameters::analogOutmode, "ANALOG OUTMODE", PAGE_PARA1, PARA1_ANALOG_OUTMODE, 0},
    {&SensorParameters::analogRange, "ANALOG RANGE", PAGE_PARA1, PARA1_ANALOG_RANGE, 0},
    {&SensorParameters::analogOut, "ANALOG OUT", PAGE_PARA1, PARA1_ANALOG_OUT, 0},
    {&SensorParameters::digitalOutmode, "DIGITAL OUTMODE", PAGE_PARA1, PARA1_DIGITAL_OUTMODE, 1},
    {&SensorParameters::hold, "HOLD", PAGE_PARA1, PARA1_HOLD, 100},
    {&SensorParameters::thresholdMode, "THRESHOLD MODE", PAGE_PARA2, PARA2_THRESHOLD_MODE, 0},
    {&SensorParameters::thresholdTracing, "THRESHOLD TRACING", PAGE_PARA2, PARA2_THRESHOLD_TRACING, 0},
    {&SensorParameters::ttUp, "TT UP", PAGE_PARA2, PARA2_TT_UP, 100},
    {&SensorParameters::ttDown, "TT DOWN", PAGE_PARA2, PARA2_TT_DOWN, 100},
    {&SensorParameters::thresholdCalc, "THRESHOLD CALC", PAGE_PARA2, PARA2_THRESHOLD_CALC, 1},
    {&SensorParameters::teachValue, "TEACH VALUE", PAGE_PARA2, PARA2_TEACH_VALUE, 2000},
    {&SensorParameters::tolerance, "TOLERANCE", PAGE_PARA2, PARA2_TOLERANCE, 20},
    {&SensorParameters::hysteresis, "HYSTERESIS", PAGE_PARA2, PARA2_HYSTERESIS, 10},
    {&SensorParameters::externTeach, "EXTERN TEACH", PAGE_PARA2, PARA2_EXTERN_TEACH, 0},
    {&SensorParameters::deadTime, "DEAD TIME", PAGE_PARA1, PARA1_DEAD_TIME, 0},
};

namespace {

// The rule functions write through this alias, so every Read1 or Read2 call changes
// currentParameters directly.
SensorParameters& P = currentParameters;

int PageHandle(int page)
{
    // Any page value other than PAGE_PARA1 is taken as page 2.
    return page == PAGE_PARA1 ? panels.paraPage1 : panels.paraPage2;
}

void Read1(int control, uint16_t* word)
{
    GetCtrlVal(panels.paraPage1, control, word);
}

void Read2(int control, uint16_t* word)
{
    GetCtrlVal(panels.paraPage2, control, word);
}

void Dim(int page, int control, int dimmed)
{
    SetCtrlAttribute(page, control, ATTR_DIMMED, dimmed);
}

void Show(int page, int control, int visible)
{
    SetCtrlAttribute(page, control, ATTR_VISIBLE, visible);
}

} // namespace

uint16_t& ParameterWord(SensorParameters& p, int i)
{
    // There is no range check: i must be from 0 to PARAMETER_COUNT - 1.
    return p.*(parameterTable[i].field);
}

// Milliseconds become tenths, truncated toward zero, and only the low 16 bits are kept. For
// example, 12.34 ms gives 123.4, then 123. 7000 ms gives 70000, which wraps to 4464. -1.5 ms gives
// -15, which becomes 65521. NaN and infinity give 0.
uint16_t HoldWordFromControl(double milliseconds)
{
    const double product = milliseconds * 10.0;
    if (!std::isfinite(product))
        return 0;
    // Truncated toward zero, then the low 16 bits.
    const double t = std::trunc(product);
    // This bound keeps the conversion to long long within that type's range; products this large
    // give 0.
    if (t >= 9.2e18 || t <= -9.2e18)
        return 0;
    return static_cast<uint16_t>(static_cast<long long>(t));
}

double HoldAsSent(double milliseconds)
{
    // The value that the sent word actually names: 12.34 ms comes back as 12.3, and 7000 ms as
    // 446.4.
    return HoldWordFromControl(milliseconds) / 10.0;
}

void ShowPowerValue()
{
    int power = 0;
    GetCtrlVal(panels.paraPage1, PARA1_POWER, &power);
    SetCtrlVal(panels.paraPage1, PARA1_POWER_VALUE, power);
}

// All 23 controls are read into the record in table order. HOLD is read as a double in
// milliseconds and converted; every other control is read straight into its 16-bit word.
void ReadParameterControls()
{
    for (int i = 0; i < PARAMETER_COUNT; ++i) {
        const ParameterInfo& info = parameterTable[i];
        if (i == HOLD_WORD) {
            double ms = 0.0;
            GetCtrlVal(PageHandle(info.page), info.control, &ms);
            P.hold = HoldWordFromControl(ms);
        } else {
            GetCtrlVal(PageHandle(info.page), info.control, &(P.*info.field));
        }
    }
}

void WriteParameterControls()
{
    for (int i = 0; i < PARAMETER_COUNT; ++i) {
        const ParameterInfo& info = parameterTable[i];
        // HOLD is shown in milliseconds: a word of 123 shows as 12.3.
        if (i == HOLD_WORD)
            SetCtrlVal(PageHandle(info.page), info.control, P.hold / 10.0);
        else
            SetCtrlVal(PageHandle(info.page), info.control, static_cast<unsigned>(P.*info.field));
    }
    // After all words are written, the number beside the POWER slide is brought in line with the
    // slide.
    ShowPowerValue();
}

void UpdateParameterControls()
{
    // Order matters: the digital-outmode and LED rules can set the EXTERN TEACH control to OFF,
    // and the rules after them read that control again, so they see the change.
    ApplyDigitalOutmodeRules();
    ApplyAnalogOutmodeRules();
    ApplyLedModeRules();
    ApplyTeachValueRules();
    ApplyThresholdTracingRules();
}

void ApplyLedModeRules()
{
    const int p1 = panels.paraPage1;
    Read1(PARA1_POWER_MODE, &P.powerMode);
    Read1(PARA1_LED_MODE, &P.ledMode);
    Read2(PARA2_EXTERN_TEACH, &P.externTeach);
    // With LED OFF, power mode and power are zeroed on the controls, and those two plus both
    // dynamic-window fields are dimmed. This branch returns before the EXTERN TEACH and power-mode
    // cases.
    if (P.ledMode == LED_MODE_OFF) {
        SetCtrlVal(p1, PARA1_POWER_MODE, 0);
        SetCtrlVal(p1, PARA1_POWER, 0);
        ShowPowerValue();
        for (int c : {PARA1_POWER_MODE, PARA1_POWER, PARA1_DYNWIN_LO, PARA1_DYNWIN_HI})
            Dim(p1, c, 1);
        if (P.externTeach == EXTERN_TEACH_DYN) {
            P.externTeach = EXTERN_TEACH_OFF;
            SetCtrlVal(panels.paraPage2, PARA2_EXTERN_TEACH, static_cast<int>(EXTERN_TEACH_OFF));
            // The popup appears only when EXTERN TEACH was actually DYN and has been changed.
            MessagePopup("ATTENTION!", "EXTERN TEACH = DYN is not \npossible in LED MODE = OFF.\n"
                                       "EXTERN TEACH is set to OFF.");
        }
        return;
    }
    // EXTERN TEACH = DYN overrides the power mode: its control goes to 0 and is dimmed with POWER,
    // and the dynamic window stays enabled whatever powerMode holds.
    if (P.externTeach == EXTERN_TEACH_DYN) {
        SetCtrlVal(p1, PARA1_POWER_MODE, 0);
        Dim(p1, PARA1_POWER_MODE, 1);
        Dim(p1, PARA1_POWER, 1);
        Dim(p1, PARA1_DYNWIN_LO, 0);
        Dim(p1, PARA1_DYNWIN_HI, 0);
        return;
    }
    Dim(p1, PARA1_POWER_MODE, 0);
    // A powerMode other than STAT (0) or DYN (1) leaves the dimming of POWER and the window as it
    // was.
    if (P.powerMode == POWER_MODE_STAT) {
        Dim(p1, PARA1_POWER, 0);
        Dim(p1, PARA1_DYNWIN_LO, 1);
        Dim(p1, PARA1_DYNWIN_HI, 1);
    } else if (P.powerMode == POWER_MODE_DYN) {
        Dim(p1, PARA1_POWER, 1);
        Dim(p1, PARA1_DYNWIN_LO, 0);
        Dim(p1, PARA1_DYNWIN_HI, 0);
    }
}

void ApplyDigitalOutmodeRules()
{
    Read1(PARA1_DIGITAL_OUTMODE, &P.digitalOutmode);
    Read2(PARA2_EXTERN_TEACH, &P.externTeach);
    // Any nonzero digital outmode counts as on: the second parameter tab, HOLD, DEAD TIME and the
    // reference display are shown, and the chart replaces the raw chart.
    const int on = P.digitalOutmode != 0;
    SetTabPageAttribute(panels.mainPanel, TAB_MAIN, PAGE_PARA2, ATTR_VISIBLE, on);
    Show(panels.paraPage1, PARA1_HOLD, on);
    Show(panels.paraPage1, PARA1_DEAD_TIME, on);
    Show(panels.dataPanel, DATAP_REF, on);
    if (on) {
        Show(panels.dataPanel, DATAP_CHART, 1);
        Show(panels.dataPanel, DATAP_RAW_CHART, 0);
    } else {
        Show(panels.dataPanel, DATAP_RAW_CHART, 1);
        Show(panels.dataPanel, DATAP_CHART, 0);
        // Without a switching output there is nothing to teach dynamically; the record keeps its word.
        if (P.externTeach == EXTERN_TEACH_DYN)
            SetCtrlVal(panels.paraPage2, PARA2_EXTERN_TEACH, static_cast<int>(EXTERN_TEACH_OFF));
    }
}

void ApplyAnalogOutmodeRules()
{
    Read1(PARA1_ANALOG_OUTMODE, &P.analogOutmode);
    Read1(PARA1_ANALOG_RANGE, &P.analogRange);
    Read1(PARA1_DIGITAL_OUTMODE, &P.digitalOutmode);
    Read2(PARA2_EXTERN_TEACH, &P.externTeach);
    const int analog = P.analogOutmode != 0;
    Show(panels.paraPage1, PARA1_ANALOG_RANGE, analog);
    Show(panels.paraPage1, PARA1_ANALOG_OUT, analog);
    // The max/min displays are shown for an analog output with the MIN_MAX range, or for a digital
    // output with EXTERN TEACH above DYN. For example, analog 0, digital 1 and EXTERN TEACH 3
    // shows them.
    const int maxMin = (analog && P.analogRange == ANALOG_RANGE_MIN_MAX) ||
                       (P.digitalOutmode != 0 && P.externTeach > EXTERN_TEACH_DYN);
    Show(panels.dataPanel, DATAP_MAX_MIN_1, maxMin);
    Show(panels.dataPanel, DATAP_MAX_MIN_2, maxMin);
}

void ApplyThresholdTracingRules()
{
    Read2(PARA2_THRESHOLD_TRACING, &P.thresholdTracing);
    // A value above 2 leaves the dimming unchanged. 0 dims TT UP and TT DOWN; 1 or 2 enables them.
    if (P.thresholdTracing > 2)
        return;
    const int dim = P.thresholdTracing == 0;
    Dim(panels.paraPage2, PARA2_TT_UP, dim);
    Dim(panels.paraPage2, PARA2_TT_DOWN, dim);
}

void ApplyTeachValueRules()
{
    Read2(PARA2_EXTERN_TEACH, &P.externTeach);
    Read2(PARA2_THRESHOLD_TRACING, &P.thresholdTracing);
    // TEACH VALUE and TEACH are enabled only when EXTERN TEACH and THRESHOLD TRACING are both 0.
    // For example, EXTERN TEACH 0 with TRACING 1 dims them.
    const int dim = !(P.externTeach == 0 && P.thresholdTracing == 0);
    Dim(panels.paraPage2, PARA2_TEACH_VALUE, dim);
    Dim(panels.paraPage2, PARA2_TEACH, dim);
}

// ---- Callbacks ------------------------------------------------------------------

HELP_ONLY_CALLBACK(CBF_EditGain)
HELP_ONLY_CALLBACK(CBF_EditDynWinLoHi)
HELP_ONLY_CALLBACK(CBF_EditAverage)
HELP_ONLY_CALLBACK(CBF_EditIntegral)
HELP_ONLY_CALLBACK(CBF_EditAnaOut)
HELP_ONLY_CALLBACK(CBF_EditHold)
HELP_ONLY_CALLBACK(CBF_EditDeadTime)
HELP_ONLY_CALLBACK(CBF_EditThresholdMode)
HELP_ONLY_CALLBACK(CBF_EditThresholdTracingUP)
HELP_ONLY_CALLBACK(CBF_EditThresholdTracingDown)
HELP_ONLY_CALLBACK(CBF_EditTeachValue)
HELP_ONLY_CALLBACK(CBF_EditTrshCalc)
HELP_ONLY_CALLBACK(CBF_EditTolerance)
HELP_ONLY_CALLBACK(CBF_EditHysteresis)

CTRL_CALLBACK(CBF_SlidePower)
{
    // Both value changes and commits update the number, so it follows the slide while it is
    // dragged.
    if (!HandleHelp(event, __func__) && (event == EVENT_VAL_CHANGED || event == EVENT_COMMIT))
        ShowPowerValue();
    return 0;
}

CTRL_CALLBACK(CBF_EditPmode)
{
    if (!HandleHelp(event, __func__) && event == EVENT_COMMIT)
        ApplyLedModeRules();
    return 0;
}

CTRL_CALLBACK(CBF_EditLedMode)
{
    if (HandleHelp(event, __func__) || event != EVENT_COMMIT)
        return 0;
    // The teach-value rule runs after the LED rule because the LED rule can switch EXTERN TEACH to
    // OFF, which enables TEACH VALUE again.
    ApplyLedModeRules();
    ApplyTeachValueRules();
    return 0;
}

CTRL_CALLBACK(CBF_EditAnaOutmode)
{
    // Analog mode and range, digital mode and EXTERN TEACH each feed several rules, so these four
    // callbacks rerun all the rules in UpdateParameterControls order.
    if (!HandleHelp(event, __func__) && event == EVENT_COMMIT)
        UpdateParameterControls();
    return 0;
}

CTRL_CALLBACK(CBF_EditAnaRange)
{
    if (!HandleHelp(event, __func__) && event == EVENT_COMMIT)
        UpdateParameterControls();
    return 0;
}

CTRL_CALLBACK(CBF_EditDigOutmode)
{
    if (!HandleHelp(event, __func__) && event == EVENT_COMMIT)
        UpdateParameterControls();
    return 0;
}

CTRL_CALLBACK(CBF_EditExtTeach)
{
    if (!HandleHelp(event, __func__) && event == EVENT_COMMIT)
        UpdateParameterControls();
    return 0;
}

CTRL_CALLBACK(CBF_EditThresholdTracing)
{
    if (HandleHelp(event, __func__) || event != EVENT_COMMIT)
        return 0;
    // THRESHOLD TRACING feeds both the TT UP/DOWN dimming and the teach-value rule.
    ApplyThresholdTracingRules();
    ApplyTeachValueRules();
    return 0;
}

CTRL_CALLBACK(CBF_ButtonTeach)
{
    if (!HandleHelp(event, __func__) && event == EVENT_COMMIT)
        SetCtrlVal(panels.paraPage2, PARA2_TEACH_VALUE, static_cast<unsigned>(liveData.currentFrame.raw));
    return 0;
}
