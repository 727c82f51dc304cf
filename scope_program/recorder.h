// The data recorder page: counted, continuous, manual and sensor-triggered records.
#pragma once

#include <cstdint>

#include "scope_program/callbacks.h"

// Controls of recorderPage.
constexpr int RECORDER_MODE = 2;
constexpr int RECORDER_INTERVAL = 3;
constexpr int RECORDER_VALUES = 4;
constexpr int RECORDER_DAYS = 5;
constexpr int RECORDER_MINUTES = 6;
constexpr int RECORDER_HOURS = 7;
constexpr int RECORDER_SECONDS = 8;
constexpr int RECORDER_RECORDED = 9;
constexpr int RECORDER_RECORDED_RUN = 10;
constexpr int RECORDER_REMAINING = 11;
constexpr int RECORDER_START_TRIG_REC = 12;
constexpr int RECORDER_MANUAL_RECORD = 13;
constexpr int RECORDER_START_RECORD = 14;
constexpr int RECORDER_STOP_RECORD = 15;
constexpr int RECORDER_SENSOR_ID = 16;
constexpr int RECORDER_SELECT_FILE = 17;
constexpr int RECORDER_FILE_PATH = 19;

constexpr int RECORD_COUNTED = 0;
constexpr int RECORD_CONTINUOUS = 1;
constexpr int RECORD_MANUAL = 2;
constexpr int RECORD_TRIGGERED = 3;

constexpr double RECORD_INTERVAL_MIN = 0.25;  // seconds
constexpr int RECORD_BUTTON_RUNNING_COLOR = 0xFF0000;
constexpr int RECORD_BUTTON_IDLE_COLOR = 0xE0E0E0;

struct DataRecorder {
    double recordInterval = 0.0;
    uint16_t recordValues = 0;
    uint16_t recordCount = 0;
    double recordFrameStart = 0.0;
    double runCount = 0.0;  // frames of the running or last continuous or triggered run
    int writeError = 0;     // why a line of the run could not be written (an errno), 0 when all were
};
extern DataRecorder dataRecorder;

void ShowRecordModeControls();
void UpdateRecordTime();
void StartRecord();
void RunRecordLoop();
void WaitRecordInterval();
void RunTriggeredRecord();
// The stop order of a triggered run: what SendRequest answered (1 or -1).
int StopTriggeredRecord();
void RecordManualFrame();

CTRL_CALLBACK(CBF_ButtonSelRecFile);
CTRL_CALLBACK(CBF_ButtonStartRecord);
CTRL_CALLBACK(CBF_ButtonStopRecord);
CTRL_CALLBACK(CBF_ButtonStartTrigRec);
CTRL_CALLBACK(CBF_ButtonManualRecord);
CTRL_CALLBACK(CBF_EditSelectDataRec);
CTRL_CALLBACK(CBF_EditInterval);
CTRL_CALLBACK(CBF_EditRecVal);
CTRL_CALLBACK(CBF_DispRecordTime);
CTRL_CALLBACK(CBF_DispRecordedValues);
CTRL_CALLBACK(CBF_DispRemaining);
