// The record file (selection, header, one line per recorded frame) and the two
// signal graphs of GRAPHP, on which each recorded frame adds one segment.
#include "scope_program/record_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/ui/ui.h"
#include "platform/utility/utility.h"
#include "scope_program/help.h"
#include "scope_program/live_data.h"
#include "scope_program/panel_settings.h"
#include "scope_program/recorder.h"
#include "scope_program/startup.h"
#include "sensor_link/link.h"

SignalGraph signalGraph;

namespace {

constexpr const char* TEXT_NO_FILE_SELECTED = "No filename was selected! \nRecording will not be done! ";
constexpr const char* TEXT_FILE_EXISTS = "File already exist! \nDo you want to select existing file?";

// A header line holds at most the sensor ID; a record line four short tokens.
constexpr int RECORD_LINE_SIZE = 160;

// Each line goes out whole or not at all: a write that stops part-way (a full disk)
// is cut back, so a later line never continues a cut one. The file is not kept open
// between lines. Answers 0, or the errno of the failure.
int AppendToRecordFile(const char* text, size_t length)
{
    const int file = OpenFile(panelSettings.recordFilePath, VAL_READ_WRITE, VAL_APPEND, VAL_ASCII);
    if (file < 0)
        return errno != 0 ? errno : EIO;
    int error = AppendToFile(file, text, length) < 0 ? errno : 0;
    if (CloseFile(file) != 0 && error == 0)
        error = errno;
    return error;
}

// The old recording goes: the file is deleted, or emptied in place where it cannot be
// deleted (its directory keeps its names). Answers 0, or why neither could be done.
int RemoveOldRecording(const char* path)
{
    if (DeleteFile(path) == 0)
        return 0;
    const int file = OpenFile(path, VAL_WRITE_ONLY, VAL_TRUNCATE, VAL_BINARY);
    if (file < 0)
        return errno != 0 ? errno : EIO;
    return CloseFile(file) == 0 ? 0 : errno;
}

void ShowRecordFilePath()
{
    ResetTextBox(panels.recorderPage, RECORDER_FILE_PATH, "");
    SetCtrlVal(panels.recorderPage, RECORDER_FILE_PATH, panelSettings.recordFilePath);
}

void PlotSegment(int control, const uint16_t* y, int color)
{
    PlotXY(panels.graphPanel, control, signalGraph.graphX, y, 2, VAL_UNSIGNED_SHORT_INTEGER,
           VAL_UNSIGNED_SHORT_INTEGER, VAL_CONNECTED_POINTS, VAL_NO_POINT, VAL_SOLID, 1, color);
}

} // namespace

void SelectRecordFile()
{
    char start[2 * MAX_PATHNAME_LEN] = {};
    DialogStartDirectory(panelSettings.recordFilePath, start, sizeof start);

    // An existing file chosen is deleted: the program's own settings files are refused.
    char chosen[MAX_PATHNAME_LEN] = {};
    const int result =
        SelectScopeSaveFile(start, RECORD_FILE_DEFAULT_NAME, "*.dat", "FILENAME!", VAL_SAVE_BUTTON, chosen);
    if (result == VAL_EXISTING_FILE_SELECTED) {
        // No keeps the file in force and the chosen one untouched; so does a file whose
        // old recording cannot go, so that a new one is never mixed with it.
        if (ConfirmPopup("ATTENTION!", TEXT_FILE_EXISTS) != 1)
            return;
        MessagePopup("ATTENTION!", TEXT_RECORD_FILE_WARNING);
        const int error = RemoveOldRecording(chosen);
        if (error != 0) {
            MessagePopup("ATTENTION!", RecordFileNotOverwrittenText(chosen, error).c_str());
            return;
        }
        CopyText(panelSettings.recordFilePath, sizeof panelSettings.recordFilePath, chosen);
        ShowRecordFilePath();
        WriteRecordFileHeader();
    } else if (result == VAL_NEW_FILE_SELECTED) {
        CopyText(panelSettings.recordFilePath, sizeof panelSettings.recordFilePath, chosen);
        ShowRecordFilePath();
        WriteRecordFileHeader();
    } else {
        // Cancelled or failed: the earlier record file stays in force.
        MessagePopup("ATTENTION!", TEXT_NO_FILE_SELECTED);
    }
}

void WriteRecordFileHeader()
{
    char header[RECORD_LINE_SIZE + SENSOR_ID_SIZE];
    int n = std::snprintf(header, sizeof header, "\nRECORD RESULTS OF: %s\n", SCOPE_VERSION);
    if (panelSettings.sensorId[0] != '\0')
        n += std::snprintf(header + n, sizeof header - n, "PANEL ID: %s\n\n", panelSettings.sensorId);
    else
        n += std::snprintf(header + n, sizeof header - n, "\n");
    n += std::snprintf(header + n, sizeof header - n, "DATE\tTIME\tRAW\tTEMP\r\n");
    const int error = AppendToRecordFile(header, static_cast<size_t>(n));
    if (error != 0)
        MessagePopup("ATTENTION!", RecordFileNotWrittenText(error).c_str());
}

std::string RecordFileNotWrittenText(int error)
{
    return FileNotWrittenText("The record file", panelSettings.recordFilePath, error);
}

std::string RecordFileNotOverwrittenText(const char* path, int error)
{
    return std::string("The record file \n") + path + "\ncould not be overwritten: " + FileErrorText(error) +
           ".\nIt is left as it was and was not selected.";
}

int AppendRecordLine()
{
    // The time first, then the date, each copied out of its static buffer.
    char timeText[32];
    char dateText[32];
    CopyText(timeText, sizeof timeText, TimeStr());
    CopyText(dateText, sizeof dateText, DateStr());
    const DataFrame& f = liveData.currentFrame;
    char line[RECORD_LINE_SIZE];
    const int n = std::snprintf(line, sizeof line, "%s\t%s\t%u\t%u\r\n", dateText, timeText,
                                static_cast<unsigned>(f.raw), static_cast<unsigned>(f.temp));
    return AppendToRecordFile(line, static_cast<size_t>(n));
}

void ClearSignalGraph()
{
    SignalGraph& g = signalGraph;
    const DataFrame& f = liveData.currentFrame;
    g.graphFrameCount = 0;
    DeleteGraphPlot(panels.graphPanel, GRAPHP_RAW_GRAPH, -1, VAL_IMMEDIATE_DRAW);
    DeleteGraphPlot(panels.graphPanel, GRAPHP_TEMP_GRAPH, -1, VAL_IMMEDIATE_DRAW);
    g.graphX[0] = g.graphX[1] = 0;
    g.graphRaw[0] = g.graphRaw[1] = f.raw;
    g.graphTemp[0] = g.graphTemp[1] = f.temp;
}

void PlotSignalGraph()
{
    SignalGraph& g = signalGraph;
    const DataFrame& f = liveData.currentFrame;
    SetCtrlVal(panels.graphPanel, GRAPHP_RAW, static_cast<int>(f.raw));
    SetCtrlVal(panels.graphPanel, GRAPHP_TEMP, static_cast<int>(f.temp));
    g.graphX[0] = g.graphX[1];
    g.graphX[1] = g.graphFrameCount;
    g.graphRaw[0] = g.graphRaw[1];
    g.graphRaw[1] = f.raw;
    g.graphTemp[0] = g.graphTemp[1];
    g.graphTemp[1] = f.temp;
    // The first frame after a clear, or after the wrap, starts a line of its own.
    if (g.graphFrameCount == 0) {
        g.graphRaw[0] = f.raw;
        g.graphTemp[0] = f.temp;
    }
    PlotSegment(GRAPHP_RAW_GRAPH, g.graphRaw, RAW_GRAPH_COLOR);
    PlotSegment(GRAPHP_TEMP_GRAPH, g.graphTemp, TEMP_GRAPH_COLOR);
    ++g.graphFrameCount;
}

void SelectSignalGraph()
{
    int signal = SIGNAL_RAW;
    GetCtrlVal(panels.graphPanel, GRAPHP_SIGNAL, &signal);
    SetCtrlAttribute(panels.graphPanel, GRAPHP_RAW_GRAPH, ATTR_VISIBLE, 0);
    SetCtrlAttribute(panels.graphPanel, GRAPHP_TEMP_GRAPH, ATTR_VISIBLE, 0);
    SetCtrlAttribute(panels.graphPanel, signal == SIGNAL_TEMP ? GRAPHP_TEMP_GRAPH : GRAPHP_RAW_GRAPH, ATTR_VISIBLE,
                     1);
}

CTRL_CALLBACK(CBF_EditSignal)
{
    if (!HandleHelp(event, __func__) && event == EVENT_COMMIT)
        SelectSignalGraph();
    return 0;
}

HELP_ONLY_CALLBACK(CBF_PanelGraphGraph)
HELP_ONLY_CALLBACK(CBF_DispRecFile)
