// The parameter record, its 23 controls on the two parameter pages and the rules
// that make the controls depend on each other.
#pragma once

#include <cstdint>

#include "scope_program/callbacks.h"

constexpr int PARAMETER_COUNT = 23;

// The sensor's parameters in their wire and file order.
struct SensorParameters {
    uint16_t power = 0;
    uint16_t powerMode = 0;
    uint16_t dynWinLo = 0;
    uint16_t dynWinHi = 0;
    uint16_t ledMode = 0;
    uint16_t gain = 0;
    uint16_t average = 0;
    uint16_t integral = 0;
    uint16_t analogOutmode = 0;
    uint16_t analogRange = 0;
    uint16_t analogOut = 0;
    uint16_t digitalOutmode = 0;
    uint16_t hold = 0;
    uint16_t thresholdMode = 0;
    uint16_t thresholdTracing = 0;
    uint16_t ttUp = 0;
    uint16_t ttDown = 0;
    uint16_t thresholdCalc = 0;
    uint16_t teachValue = 0;
    uint16_t tolerance = 0;
    uint16_t hysteresis = 0;
    uint16_t externTeach = 0;
    uint16_t deadTime = 0;
};
extern SensorParameters currentParameters;

// Controls of paraPage1.
constexpr int PARA1_DECORATION = 2;
constexpr int PARA1_POWER_MODE = 3;
constexpr int PARA1_POWER = 4;
constexpr int PARA1_DYNWIN_HI = 5;
constexpr int PARA1_DYNWIN_LO = 6;
constexpr int PARA1_LED_MODE = 7;
constexpr int PARA1_GAIN = 8;
constexpr int PARA1_AVERAGE = 9;
constexpr int PARA1_INTEGRAL = 10;
constexpr int PARA1_ANALOG_OUTMODE = 11;
constexpr int PARA1_ANALOG_RANGE = 12;
constexpr int PARA1_ANALOG_OUT = 13;
constexpr int PARA1_DIGITAL_OUTMODE = 15;
constexpr int PARA1_HOLD = 16;
constexpr int PARA1_DEAD_TIME = 17;
constexpr int PARA1_POWER_VALUE = 14;  // the slide's value as a number
// Controls of paraPage2.
constexpr int PARA2_THRESHOLD_MODE = 3;
constexpr int PARA2_THRESHOLD_TRACING = 4;
constexpr int PARA2_TT_UP = 5;
constexpr int PARA2_TT_DOWN = 6;
constexpr int PARA2_EXTERN_TEACH = 7;
constexpr int PARA2_TEACH_VALUE = 8;
constexpr int PARA2_TEACH = 9;
constexpr int PARA2_THRESHOLD_CALC = 10;
constexpr int PARA2_TOLERANCE = 11;
constexpr int PARA2_HYSTERESIS = 12;

// Values the rules test.
constexpr uint16_t LED_MODE_OFF = 2;
constexpr uint16_t EXTERN_TEACH_OFF = 0;
constexpr uint16_t EXTERN_TEACH_DYN = 2;
constexpr uint16_t POWER_MODE_STAT = 0;
constexpr uint16_t POWER_MODE_DYN = 1;
constexpr uint16_t ANALOG_RANGE_MIN_MAX = 1;
constexpr uint16_t THRESHOLD_CALC_RELATIVE = 1;

// One word of the record: its INI key, its control and its parameter-file default.
struct ParameterInfo {
    uint16_t SensorParameters::*field;
    const char* key;
    int page;  // PAGE_PARA1 or PAGE_PARA2
    int control;
    uint16_t fileDefault;
};
extern const ParameterInfo parameterTable[PARAMETER_COUNT];
constexpr int HOLD_WORD = 12;

// Word i of a record, in wire order.
uint16_t& ParameterWord(SensorParameters& p, int i);

void ReadParameterControls();
void WriteParameterControls();
void UpdateParameterControls();
void ApplyLedModeRules();
void ApplyDigitalOutmodeRules();
void ApplyAnalogOutmodeRules();
void ApplyThresholdTracingRules();
void ApplyTeachValueRules();
// The POWER slide's value into the number beside it.
void ShowPowerValue();
// HOLD: the control shows milliseconds, the word counts 0.1 ms, truncated.
uint16_t HoldWordFromControl(double milliseconds);
// The milliseconds that the word of a HOLD value names: what the field holds of an entry.
double HoldAsSent(double milliseconds);

CTRL_CALLBACK(CBF_SlidePower);
CTRL_CALLBACK(CBF_EditPmode);
CTRL_CALLBACK(CBF_EditLedMode);
CTRL_CALLBACK(CBF_EditGain);
CTRL_CALLBACK(CBF_EditDynWinLoHi);
CTRL_CALLBACK(CBF_EditAverage);
CTRL_CALLBACK(CBF_EditIntegral);
CTRL_CALLBACK(CBF_EditAnaOutmode);
CTRL_CALLBACK(CBF_EditAnaRange);
CTRL_CALLBACK(CBF_EditAnaOut);
CTRL_CALLBACK(CBF_EditDigOutmode);
CTRL_CALLBACK(CBF_EditHold);
CTRL_CALLBACK(CBF_EditDeadTime);
CTRL_CALLBACK(CBF_EditThresholdMode);
CTRL_CALLBACK(CBF_EditThresholdTracing);
CTRL_CALLBACK(CBF_EditThresholdTracingUP);
CTRL_CALLBACK(CBF_EditThresholdTracingDown);
CTRL_CALLBACK(CBF_EditTeachValue);
CTRL_CALLBACK(CBF_EditTrshCalc);
CTRL_CALLBACK(CBF_EditTolerance);
CTRL_CALLBACK(CBF_EditHysteresis);
CTRL_CALLBACK(CBF_EditExtTeach);
CTRL_CALLBACK(CBF_ButtonTeach);
