// Start-up, panels and shutdown of the compensation program.
#pragma once

#include "compensation_program/compensation.h"
#include "platform/ui/ui.h"

struct ProgramPanels {
    int mainPanel = 0;       // MAINP
    int interfacePanel = 0;  // INTERFACEP
    // Element ch belongs to channel ch (0..5), element 6 shows all channels.
    int dataPages[PAGES_PER_SET] = {};        // TAB_DATA_CURVES pages 0..6
    int curvePages[PAGES_PER_SET] = {};       // TAB_DATA_CURVES pages 7..13
    int correctionPages[PAGES_PER_SET] = {};  // TAB_CORRECTION pages 0..6
};

extern ProgramPanels panels;

// The callbacks the resource file names, by name.
const CallbackTable& KelvarCallbackTable();

// The whole run: start, event loop, shutdown. -1 when the run-time or a panel fails.
int WinMain(int argc, char** argv);

// The steps of WinMain before the event loop (run-time, panels, title,
// InitUserInterface) and after it (disconnect, combo box, main panel). Tests run
// them around their own events; StartProgram answers 0 or -1.
int StartProgram(int argc, char** argv);
void EndProgram();

void InitUserInterface();

// Puts every module's state back to its start value (tests).
void ResetProgramState();

int CBF_MAINP(int panel, int event, void* callbackData, int eventData1, int eventData2);
int CBF_Graph_Dat(int panel, int control, int event, void* callbackData, int eventData1,
                  int eventData2);
int CBF_Graph_TL(int panel, int control, int event, void* callbackData, int eventData1,
                 int eventData2);
int CBF_Graph_CC(int panel, int control, int event, void* callbackData, int eventData1,
                 int eventData2);
int CBF_DispStatus(int panel, int control, int event, void* callbackData, int eventData1,
                   int eventData2);
int CBF_TabData(int panel, int control, int event, void* callbackData, int eventData1,
                int eventData2);
int CBF_TabCalCurve(int panel, int control, int event, void* callbackData, int eventData1,
                    int eventData2);
