// The live data loop (GO, STOP), the data panel's values, LEDs and charts.
#pragma once

#include <cstdint>

#include "scope_program/callbacks.h"
#include "sensor_link/link.h"

// Controls of MAINP.
constexpr int MAINP_GO = 9;

// Controls of DATAP.
constexpr int DATAP_TEMP = 2;
constexpr int DATAP_SERVER = 3;
constexpr int DATAP_COM_PORT = 4;
constexpr int DATAP_STATUS = 5;
constexpr int DATAP_REF = 7;
constexpr int DATAP_MAX_MIN_1 = 8;
constexpr int DATAP_MAX_MIN_2 = 9;
constexpr int DATAP_RAW = 10;
constexpr int DATAP_RAW_CHART = 11;
constexpr int DATAP_CHART = 12;
constexpr int DATAP_LED_IN1 = 13;
constexpr int DATAP_LED_IN0 = 14;
constexpr int DATAP_LED_OUT1 = 15;
constexpr int DATAP_LED_OUT0 = 16;

constexpr int HISTORY_FRAMES = 100;
constexpr int CHART_TRACES = 6;  // REF, RAW, upper and lower threshold, upper and lower hysteresis
constexpr int CHART_POINTS_PER_SCREEN = 101;
constexpr int SIGNAL_MAX = 4095;
constexpr double CHART_Y_MAX = 4096.0;

struct LiveData {
    DataFrame currentFrame;
    double chartHistory[HISTORY_FRAMES * CHART_TRACES] = {};
    double rawHistory[HISTORY_FRAMES] = {};
    uint16_t acquisitionRunning = 0;
    uint16_t sendRequested = 0;
    uint16_t getRequested = 0;
    // GO's loop runs, its last frame after a stop included: a SEND or GET pressed
    // meanwhile is served by the loop, never inside that frame's exchange.
    uint16_t goRunning = 0;
};
extern LiveData liveData;

// The four lines of one frame, in chart order.
struct ThresholdLines {
    int16_t upperThreshold = 0;
    int16_t lowerThreshold = 0;
    int16_t upperHysteresis = 0;
    int16_t lowerHysteresis = 0;
};
// The lines of a reference with the threshold settings (the words of the record).
ThresholdLines CalcThresholdLines(uint16_t ref, uint16_t thresholdMode, uint16_t thresholdCalc,
                                  uint16_t tolerance, uint16_t hysteresis);

void RunDataTransfer();
void DisplayDataFrame();
void UpdateChartHistory();
void PlotDataCharts();

CTRL_CALLBACK(CBF_ButtonGo);
CTRL_CALLBACK(CBF_ButtonStop);
CTRL_CALLBACK(CBF_GraphANA0);
CTRL_CALLBACK(CBF_DispRaw);
CTRL_CALLBACK(CBF_DispRef);
CTRL_CALLBACK(CBF_DispTemp);
CTRL_CALLBACK(CBF_DispMaxMin);
CTRL_CALLBACK(CBF_LedOut);
CTRL_CALLBACK(CBF_LedIn);
