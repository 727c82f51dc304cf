// The scope scan and the cycle time (scope page and SCOPEP).
#pragma once

#include <cstdint>

#include "scope_program/callbacks.h"
#include "sensor_link/frame.h"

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

// TRIGGER MODE values.
constexpr uint16_t TRIGGER_SINGLE_SHOT = 0;
constexpr uint16_t TRIGGER_RISING_EDGE = 1;
constexpr uint16_t TRIGGER_FALLING_EDGE = 2;

// The sensor's ring of samples; the scan frame carries it and then the trigger index.
constexpr int SCAN_SAMPLES = 128;
constexpr int SCAN_FRAME_WORDS = SCAN_SAMPLES + 1;
static_assert(2 * SCAN_FRAME_WORDS == SCAN_FRAME_DATA_BYTES);

// Plot colours.
constexpr int SCOPE_SAMPLE_COLOR = 0x00FF00;
constexpr int SCOPE_BIT_COLOR = 0x808080;

// The zoom ZOOM 1:1 returns to.
constexpr double SCOPE_FULL_X_MAX = 128.0;
constexpr double SCOPE_FULL_Y_MAX = 4100.0;

struct ScopeScan {
    double cycleTime = 0.0;
    uint16_t triggerMode = 0;
    uint16_t preTrigger = 0;
    uint16_t scanRate = 0;
    uint16_t scanRunning = 0;
    uint16_t triggerIndex = 0;
};
extern ScopeScan scopeScan;

// Asks the sensor for its scan frequency; shows it and the cycle time, keeps cycleTime.
void GetCycleTime();
// Bit-graph cursors to the scope graph's; delta X, delta Y and delta U.
void UpdateScopeCursors();
// Starts a scan, waits for its frame (until it comes, BREAK SCAN or a link error), plots it;
// a quit during the wait breaks the scan.
void ScanScope();
// Tells the sensor to break the scan and ends the wait.
void BreakScan();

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
