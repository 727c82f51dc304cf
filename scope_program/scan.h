// The scope scan and the cycle time (scope page and SCOPEP).
#pragma once

#include <cstdint>

#include "scope_program/callbacks.h"

// Controls of scopePage.
constexpr int SCOPE_SCAN_FREQUENCY = 2;
constexpr int SCOPE_CYCLE_TIME = 4;
constexpr int SCOPE_TRIGGER_MODE = 5;
constexpr int SCOPE_PRE_TRIGGER = 6;
constexpr int SCOPE_TRIGGER_LEVEL = 7;
constexpr int SCOPE_SCAN_RATE = 8;
constexpr int SCOPE_SCAN = 10;
constexpr int SCOPE_BREAK_SCAN = 11;
constexpr int SCOPE_COMMENT = 13;
constexpr int SCOPE_GET_CYCLE_TIME = 15;
// Controls of SCOPEP.
constexpr int SCOPEP_DELTA_X = 3;
constexpr int SCOPEP_DELTA_Y = 4;
constexpr int SCOPEP_DELTA_U = 5;
constexpr int SCOPEP_SCAN_INDICATOR = 8;
constexpr int SCOPEP_GRAPH = 9;
constexpr int SCOPEP_BIT12_GRAPH = 10;
constexpr int SCOPEP_BIT13_GRAPH = 11;

struct ScopeScan {
    double cycleTime = 0.0;
    uint16_t triggerMode = 0;
    uint16_t preTrigger = 0;
    uint16_t scanRate = 0;
    uint16_t scanRunning = 0;
    uint16_t triggerIndex = 0;
};
extern ScopeScan scopeScan;

CTRL_CALLBACK(CBF_ButtonGetCycleTime);
CTRL_CALLBACK(CBF_ButtonScan);
CTRL_CALLBACK(CBF_ButtonBreakScan);
CTRL_CALLBACK(CBF_ButtonZoom11);
CTRL_CALLBACK(CBF_GraphScope);
CTRL_CALLBACK(CBF_EditTriggerMode);
CTRL_CALLBACK(CBF_EditPreTrigVal);
CTRL_CALLBACK(CBF_EditTriggerLevel);
CTRL_CALLBACK(CBF_EditScanRate);
CTRL_CALLBACK(CBF_EditScopeComment);
CTRL_CALLBACK(CBF_DispScanFreq);
CTRL_CALLBACK(CBF_DispDeltaX);
CTRL_CALLBACK(CBF_DispDeltaY);
