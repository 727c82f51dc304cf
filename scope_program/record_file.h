// The record file and the signal graphs of GRAPHP.
//
// Record file (bytes exactly; LF is 0x0A, CR LF 0x0D 0x0A, TAB 0x09):
//   LF
//   "RECORD RESULTS OF: " SCOPE_VERSION LF
//   "PANEL ID: " sensorId LF            only when a sensor ID is set
//   LF
//   "DATE" TAB "TIME" TAB "RAW" TAB "TEMP" CR LF
//   date TAB time TAB raw TAB temp CR LF   one per recorded frame
// The header is written when a file is selected; recordings append below it.
#pragma once

#include <cstdint>
#include <string>

#include "scope_program/callbacks.h"

// Controls of GRAPHP.
constexpr int GRAPHP_SIGNAL = 2;
constexpr int GRAPHP_RAW = 3;
constexpr int GRAPHP_TEMP = 4;
constexpr int GRAPHP_RAW_GRAPH = 5;
constexpr int GRAPHP_TEMP_GRAPH = 7;

constexpr int SIGNAL_RAW = 0;
constexpr int SIGNAL_TEMP = 1;
constexpr int RAW_GRAPH_COLOR = 0x00FF00;
constexpr int TEMP_GRAPH_COLOR = 0x008080;

constexpr const char* RECORD_FILE_DEFAULT_NAME = "RecordFile.dat";
// Shown before a recording and on choosing an existing file.
constexpr const char* TEXT_RECORD_FILE_WARNING =
    " Make sure, that the file is not opened by any other program. \n Otherwise it can not be saved.";

// The segment each recorded frame adds: the previous point and this one.
struct SignalGraph {
    uint16_t graphFrameCount = 0;  // x of the next frame; wraps from 65535 to 0
    uint16_t graphX[2] = {};
    uint16_t graphRaw[2] = {};
    uint16_t graphTemp[2] = {};
};
extern SignalGraph signalGraph;

// An existing file chosen then holds only the new header: it is deleted, or emptied
// where it cannot be deleted; where neither is allowed the choice is refused and told.
void SelectRecordFile();
// A header that cannot be written is told in a message that names the file and why.
void WriteRecordFileHeader();
// Answers 0, or the errno of a line that could not be written (none of it stays in the file).
int AppendRecordLine();
// The message for a record file that could not be written: its path and the reason.
std::string RecordFileNotWrittenText(int error);
// The message for an existing file chosen as the record file whose old recording could
// neither be deleted nor emptied: the file is not selected.
std::string RecordFileNotOverwrittenText(const char* path, int error);
void ClearSignalGraph();
void PlotSignalGraph();
void SelectSignalGraph();

CTRL_CALLBACK(CBF_EditSignal);
CTRL_CALLBACK(CBF_PanelGraphGraph);
CTRL_CALLBACK(CBF_DispRecFile);
