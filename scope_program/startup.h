// Start-up, panels and shutdown of the scope program: the five panels, the tab
// control and its pages, the command dimming around every exchange.
#pragma once

#include "platform/utility/utility.h"
#include "scope_program/callbacks.h"

constexpr const char* RESOURCE_FILE = "Lumora1V20.uir";
constexpr const char* SCOPE_VERSION = "LUMORA1-Scope V2.0";

// Panels of the resource file.
constexpr int DATAP = 1;
constexpr int GRAPHP = 2;
constexpr int MAINP = 3;
constexpr int PASSWORDP = 4;
constexpr int SCOPEP = 5;

// Controls of MAINP owned here (the selectors, SEND, GET and GO belong to their concerns).
constexpr int TAB_MAIN = 13;

// Pages of TAB_MAIN.
constexpr int PAGE_COMM = 0;
constexpr int PAGE_PARA1 = 1;
constexpr int PAGE_PARA2 = 2;
constexpr int PAGE_RECORDER = 3;
constexpr int PAGE_SCOPE = 4;
constexpr int PAGE_OFFSET = 5;
constexpr int PAGE_COUNT = 6;

constexpr int CHILD_PANEL_TOP = 63;
constexpr int CHILD_PANEL_LEFT = 288;
constexpr int MAINP_DEFAULT_WIDTH = 790;
constexpr int MAINP_DEFAULT_HEIGHT = 548;

// Panel and page handles and the program directory, fixed at start.
struct ScopePanels {
    int mainPanel = 0;
    int dataPanel = 0;
    int graphPanel = 0;
    int scopePanel = 0;
    int passwordPanel = 0;
    int commPage = 0;
    int paraPage1 = 0;
    int paraPage2 = 0;
    int recorderPage = 0;
    int scopePage = 0;
    int offsetPage = 0;
    char projectDir[MAX_PATHNAME_LEN] = {};
    char panelSettingsPath[MAX_PATHNAME_LEN] = {};
    // Operations holding the command buttons dimmed (SetButtonsDimmed); one started
    // inside another's wait does not enable them for the outer one.
    int commandHolds = 0;
};
extern ScopePanels panels;

// The program's entry: loads the panels and starts up (-1 when a panel cannot be
// loaded), runs the event loop, then ends. WinMain is ScopeStart, RunUserInterface, ScopeEnd.
int WinMain(int argc, char** argv);
int ScopeStart(int argc, char** argv);
int ScopeEnd();

// The program directory, the separator and name, cut to MAX_PATHNAME_LEN - 1 characters.
void ProgramDirPath(char* path, const char* name);

void InitUserInterface();
// Dims (dim 1) or enables (dim 0) the command buttons around an exchange. Calls
// pair up: only the outermost operation's enabling takes effect.
void SetButtonsDimmed(int goRunning, int dim);
// Shows one of DATAP, GRAPHP and SCOPEP and hides the other two.
void ShowChildPanel(int panel);

// Every module's state back to its start values (tests, between two starts in one process).
void ResetScopeProgram();

PANEL_CALLBACK(CBF_MAINP);
PANEL_CALLBACK(CBF_DATAP);
PANEL_CALLBACK(CBF_GRAPHP);
PANEL_CALLBACK(CBF_SCOPEP);
CTRL_CALLBACK(CBF_TabMain1);
CTRL_CALLBACK(CBF_ButtonShowGraph);
CTRL_CALLBACK(CBF_ButtonCloseGP);
CTRL_CALLBACK(CBF_ButtonCloseSP);
