// The data recorder page: counted and continuous runs at an interval, frames the
// sensor sends on its trigger, and manual records of the latest frame. A run lives
// inside the callback of its start button; every wait processes events, so the
// stops reach it through liveData.acquisitionRunning.
#include "scope_program/recorder.h"

#include <cmath>
#include <cstring>
#include <string>

#include "platform/ui/ui.h"
#include "platform/utility/utility.h"
#include "scope_program/help.h"
#include "scope_program/live_data.h"
#include "scope_program/record_file.h"
#include "scope_program/startup.h"
#include "sensor_link/link.h"
#include "sensor_link/wait.h"

DataRecorder dataRecorder;

namespace {

constexpr const char* TEXT_CONFIRM_FILE = "Are you sure, that you have selected the right file name?";
constexpr const char* TEXT_FILE_SAVED = "File has been saved!";

constexpr double SECONDS_PER_DAY = 86400.0;
constexpr double SECONDS_PER_HOUR = 3600.0;
constexpr double SECONDS_PER_MINUTE = 60.0;

int Page()
{
    return panels.recorderPage;
}

int RecordMode()
{
    int mode = -1;
    GetCtrlVal(Page(), RECORDER_MODE, &mode);
    return mode;
}

// Whole units of unitSeconds in total, taken off total.
uint16_t SplitOff(double& total, double unitSeconds)
{
    double units = std::trunc(total / unitSeconds);
    if (units > 65535.0)
        units = 65535.0;
    total -= units * unitSeconds;
    return static_cast<uint16_t>(units);
}

void SetRunLocks(int mode, int startColor)
{
    SetCtrlAttribute(Page(), RECORDER_INTERVAL, ATTR_CTRL_MODE, mode);
    SetCtrlAttribute(Page(), RECORDER_VALUES, ATTR_CTRL_MODE, mode);
    SetCtrlAttribute(Page(), RECORDER_START_RECORD, ATTR_CMD_BUTTON_COLOR, startColor);
    SetCtrlAttribute(Page(), RECORDER_START_RECORD, ATTR_CTRL_MODE, mode);
}

// One recorded frame: the signal graphs, the data panel, the record file. Answers
// false when its line could not be written: the run then ends as a stop ends it.
bool TakeRecordedFrame()
{
    CopyReplyToRxWords();
    CopyRxWordsToDataFrame(liveData.currentFrame);
    PlotSignalGraph();
    DisplayDataFrame();
    PlotDataCharts();
    dataRecorder.writeError = AppendRecordLine();
    if (dataRecorder.writeError == 0)
        return true;
    liveData.acquisitionRunning = 0;
    return false;
}

// The closing message of a run: saved, or which file could not be written and why.
void ShowRunEnd()
{
    if (dataRecorder.writeError == 0) {
        MessagePopup("INFO!", TEXT_FILE_SAVED);
        return;
    }
    const std::string text = RecordFileNotWrittenText(dataRecorder.writeError) +
                             "\nThe recording was stopped; the lines recorded before are kept.";
    MessagePopup("ATTENTION!", text.c_str());
}

} // namespace

void ShowRecordModeControls()
{
    const int mode = RecordMode();
    if (mode < RECORD_COUNTED || mode > RECORD_TRIGGERED)
        return;
    struct Row {
        int control;
        bool shown[4];  // counted, continuous, manual, triggered
    };
    static const Row rows[] = {
        {RECORDER_INTERVAL, {true, true, false, false}},
        {RECORDER_VALUES, {true, false, false, false}},
        {RECORDER_DAYS, {true, false, false, false}},
        {RECORDER_MINUTES, {true, false, false, false}},
        {RECORDER_HOURS, {true, false, false, false}},
        {RECORDER_SECONDS, {true, false, false, false}},
        {RECORDER_RECORDED, {true, false, true, false}},
        {RECORDER_RECORDED_RUN, {false, true, false, true}},
        {RECORDER_REMAINING, {true, false, false, false}},
        {RECORDER_START_TRIG_REC, {false, false, false, true}},
        {RECORDER_MANUAL_RECORD, {false, false, true, false}},
        {RECORDER_START_RECORD, {true, true, false, false}},
        {RECORDER_STOP_RECORD, {true, true, false, true}},
    };
    for (const Row& r : rows)
        SetCtrlAttribute(Page(), r.control, ATTR_VISIBLE, r.shown[mode] ? 1 : 0);
}

void UpdateRecordTime()
{
    DataRecorder& r = dataRecorder;
    GetCtrlVal(Page(), RECORDER_INTERVAL, &r.recordInterval);
    GetCtrlVal(Page(), RECORDER_VALUES, &r.recordValues);
    SetCtrlVal(Page(), RECORDER_RECORDED, 0);
    SetCtrlVal(Page(), RECORDER_REMAINING, static_cast<int>(r.recordValues));
    if (r.recordInterval < RECORD_INTERVAL_MIN) {
        r.recordInterval = RECORD_INTERVAL_MIN;
        SetCtrlVal(Page(), RECORDER_INTERVAL, RECORD_INTERVAL_MIN);
    }
    double total = r.recordInterval * r.recordValues;
    SetCtrlVal(Page(), RECORDER_DAYS, static_cast<int>(SplitOff(total, SECONDS_PER_DAY)));
    SetCtrlVal(Page(), RECORDER_HOURS, static_cast<int>(SplitOff(total, SECONDS_PER_HOUR)));
    SetCtrlVal(Page(), RECORDER_MINUTES, static_cast<int>(SplitOff(total, SECONDS_PER_MINUTE)));
    SetCtrlVal(Page(), RECORDER_SECONDS, total);
}

void StartRecord()
{
    if (ConfirmPopup("ATTENTION!", TEXT_CONFIRM_FILE) != 1)
        return;
    MessagePopup("ATTENTION!", TEXT_RECORD_FILE_WARNING);
    // The window closed or the session ended while the warning was open.
    if (UserInterfaceQuitting())
        return;
    SetRunLocks(VAL_INDICATOR, RECORD_BUTTON_RUNNING_COLOR);
    RunRecordLoop();
    ShowRunEnd();
    SetRunLocks(VAL_HOT, RECORD_BUTTON_IDLE_COLOR);
}

void RunRecordLoop()
{
    DataRecorder& r = dataRecorder;
    liveData.acquisitionRunning = 1;
    r.recordCount = 0;
    UpdateRecordTime();
    r.runCount = 0.0;
    r.writeError = 0;
    while (liveData.acquisitionRunning == 1) {
        r.recordFrameStart = Timer();
        linkState.lastOrder = ORDER_GET_FRAME;
        BuildRequestFrame(ORDER_GET_FRAME, 0, 0, 0);
        // A frame whose line could not be written is not counted.
        if (SendRequest(8) == 1 && !TakeRecordedFrame())
            break;
        // A failed exchange counts too: its report has ended the run already.
        const int mode = RecordMode();
        if (mode == RECORD_COUNTED) {
            ++r.recordCount;
            SetCtrlVal(Page(), RECORDER_RECORDED, static_cast<int>(r.recordCount));
            SetCtrlVal(Page(), RECORDER_REMAINING, static_cast<int>(r.recordValues) - r.recordCount);
            if (r.recordCount == r.recordValues)
                liveData.acquisitionRunning = 0;
        } else if (mode == RECORD_CONTINUOUS) {
            r.runCount += 1.0;
            SetCtrlVal(Page(), RECORDER_RECORDED_RUN, r.runCount);
        }
        WaitRecordInterval();
    }
}

void WaitRecordInterval()
{
    // Measured from the start of this frame's request, so the exchange is part of it.
    linkState.rxElapsed = 0.0;
    if (!(dataRecorder.recordInterval > 0.0))
        return;
    WaitFor w;
    w.start = dataRecorder.recordFrameStart;
    w.limit = dataRecorder.recordInterval;
    w.endAtLimit = true;
    w.running = &liveData.acquisitionRunning;
    WaitForBytes(w);
}

void RunTriggeredRecord()
{
    LinkState& L = linkState;
    dataRecorder.writeError = 0;
    L.lastOrder = ORDER_TRIGGERED_FRAMES;
    BuildRequestFrame(ORDER_TRIGGERED_FRAMES, 0, 1, 0);
    if (SendRequest(8) != 1)
        return;
    dataRecorder.runCount = 0.0;
    L.comErrorBits = 0;
    liveData.acquisitionRunning = 1;
    // Frames may follow the acknowledgement in the same read.
    KeepBytesBeyondFrame();
    while (liveData.acquisitionRunning == 1) {
        // Also ended by the quit, which may have come before the flag was set.
        if (WaitForStreamedHeader(liveData.acquisitionRunning) != 1)
            break;
        int result = CheckReplyHeader();
        if (result == 1 && L.replyLength > 0)
            result = ReceiveReplyData();
        // Otherwise the link has reported it and cleared acquisitionRunning.
        if (result != 1)
            break;
        if (!TakeRecordedFrame())
            break;
        dataRecorder.runCount += 1.0;
        SetCtrlVal(Page(), RECORDER_RECORDED_RUN, dataRecorder.runCount);
        KeepBytesBeyondFrame();
    }
    // However the run ended, it runs no more.
    liveData.acquisitionRunning = 0;
}

int StopTriggeredRecord()
{
    linkState.lastOrder = ORDER_TRIGGERED_FRAMES;
    BuildRequestFrame(ORDER_TRIGGERED_FRAMES, 0, 0, 0);
    return SendRequest(8);
}

void RecordManualFrame()
{
    DataRecorder& r = dataRecorder;
    PlotSignalGraph();
    const int error = AppendRecordLine();
    if (error != 0) {
        const std::string text = RecordFileNotWrittenText(error) + "\nThis frame was not recorded.";
        MessagePopup("ATTENTION!", text.c_str());
        return;
    }
    ++r.recordCount;
    SetCtrlVal(Page(), RECORDER_RECORDED, static_cast<int>(r.recordCount));
}

CTRL_CALLBACK(CBF_ButtonSelRecFile)
{
    if (!HandleHelp(event, __func__) && event == EVENT_COMMIT)
        SelectRecordFile();
    return 0;
}

CTRL_CALLBACK(CBF_ButtonStartRecord)
{
    if (HandleHelp(event, __func__) || event != EVENT_COMMIT)
        return 0;
    SetButtonsDimmed(0, 1);
    // Cleared before the question, so also when the user then declines.
    ClearSignalGraph();
    StartRecord();
    SetButtonsDimmed(0, 0);
    return 0;
}

CTRL_CALLBACK(CBF_ButtonStopRecord)
{
    if (!HandleHelp(event, __func__) && event == EVENT_COMMIT)
        liveData.acquisitionRunning = 0;
    return 0;
}

CTRL_CALLBACK(CBF_ButtonStartTrigRec)
{
    if (HandleHelp(event, __func__) || event != EVENT_COMMIT)
        return 0;
    if (ConfirmPopup("ATTENTION!", TEXT_CONFIRM_FILE) != 1)
        return 0;
    SetButtonsDimmed(0, 1);
    MessagePopup("ATTENTION!", TEXT_RECORD_FILE_WARNING);
    // A quit while the warning was open starts no stream, so there is none to stop.
    if (!UserInterfaceQuitting()) {
        SetCtrlAttribute(Page(), RECORDER_START_TRIG_REC, ATTR_CMD_BUTTON_COLOR, RECORD_BUTTON_RUNNING_COLOR);
        RunTriggeredRecord();
        // Also after a failed start or a quit: the sensor must not go on streaming.
        StopTriggeredRecord();
        ShowRunEnd();
        SetCtrlAttribute(Page(), RECORDER_START_TRIG_REC, ATTR_CMD_BUTTON_COLOR, RECORD_BUTTON_IDLE_COLOR);
    }
    SetButtonsDimmed(0, 0);
    return 0;
}

CTRL_CALLBACK(CBF_ButtonManualRecord)
{
    if (HandleHelp(event, __func__) || event != EVENT_COMMIT)
        return 0;
    SetCtrlAttribute(Page(), RECORDER_MANUAL_RECORD, ATTR_DIMMED, 1);
    RecordManualFrame();
    SetCtrlAttribute(Page(), RECORDER_MANUAL_RECORD, ATTR_DIMMED, 0);
    return 0;
}

CTRL_CALLBACK(CBF_EditSelectDataRec)
{
    if (HandleHelp(event, __func__) || event != EVENT_COMMIT)
        return 0;
    liveData.acquisitionRunning = 0;
    const int mode = RecordMode();
    if (mode == RECORD_MANUAL) {
        SetCtrlVal(Page(), RECORDER_RECORDED, 0);
        dataRecorder.recordCount = 0;
    } else if (mode == RECORD_COUNTED) {
        UpdateRecordTime();
    }
    ClearSignalGraph();
    ShowRecordModeControls();
    return 0;
}

CTRL_CALLBACK(CBF_EditInterval)
{
    if (!HandleHelp(event, __func__) && event == EVENT_COMMIT)
        UpdateRecordTime();
    return 0;
}

CTRL_CALLBACK(CBF_EditRecVal)
{
    if (!HandleHelp(event, __func__) && event == EVENT_COMMIT)
        UpdateRecordTime();
    return 0;
}

HELP_ONLY_CALLBACK(CBF_DispRecordTime)
HELP_ONLY_CALLBACK(CBF_DispRecordedValues)
HELP_ONLY_CALLBACK(CBF_DispRemaining)
