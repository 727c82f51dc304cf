/*
 * Starts and ends the program and wires up its UI callbacks. WinMain runs StartProgram (runtime
 * with the callback table, the two panels, then InitUserInterface), then the event loop, then
 * EndProgram. InitUserInterface fixes the order the rest depends on: tab page handles, paths, link
 * variant, server combo box, settings, com settings, and last a held connection attempt. The graph
 * callbacks rescale a whole set of pages together, and ResetProgramState clears the shared
 * globals.
 */
#include "compensation_program/startup.h"

#include <cstring>

#include "compensation_program/compensation_model.h"
#include "compensation_program/correction.h"
#include "compensation_program/data_file.h"
#include "compensation_program/data_import.h"
#include "compensation_program/equation_file.h"
#include "compensation_program/fit_curves.h"
#include "compensation_program/help_texts.h"
#include "compensation_program/interface_panel.h"
#include "compensation_program/link_setup.h"
#include "compensation_program/panel_settings.h"
#include "compensation_program/sensor_types.h"
#include "platform/tcp/tcp.h"
#include "platform/utility/utility.h"
#include "sensor_link/link.h"

// Handles of the loaded panels and of their tab pages, filled by StartProgram and
// InitUserInterface.
ProgramPanels panels;

namespace {

constexpr int MAIN_DEFAULT_WIDTH = 790;
constexpr int MAIN_DEFAULT_HEIGHT = 548;
constexpr double GRAPH_Y_MANUAL_MAX = 4100.0;

// Applies one scaling to the same axis of PAGE_GRAPH on every page of a set; for autoscale the min
// and max passed are 0.
void ScaleGroup(const int pages[PAGES_PER_SET], int axis, int mode, double min, double max)
{
    for (int i = 0; i < PAGES_PER_SET; ++i)
        SetAxisScalingMode(pages[i], PAGE_GRAPH, axis, mode, min, max);
}

// Left click: Y autoscale; right click: Y 0..4100, X 0..100 (data and curve graphs).
void RescaleDataOrCurveGroup(const int pages[PAGES_PER_SET], int event)
{
    // A left click autoscales only Y; X keeps whatever scaling it had.
    if (event == EVENT_LEFT_CLICK) {
        ScaleGroup(pages, VAL_LEFT_YAXIS, VAL_AUTOSCALE, 0.0, 0.0);
    } else if (event == EVENT_RIGHT_CLICK) {
        ScaleGroup(pages, VAL_LEFT_YAXIS, VAL_MANUAL, 0.0, GRAPH_Y_MANUAL_MAX);
        ScaleGroup(pages, VAL_XAXIS, VAL_MANUAL, 0.0, GRAPH_X_MAX);
    }
}

} // namespace

// Built on the first call and returned by reference afterwards. The first list holds control
// callbacks; the second holds the two panel callbacks, which take no control argument.
const CallbackTable& KelvarCallbackTable()
{
    static const CallbackTable table{
        {
            {"CBF_Graph_Dat", CBF_Graph_Dat},
            {"CBF_Graph_TL", CBF_Graph_TL},
            {"CBF_Graph_CC", CBF_Graph_CC},
            {"CBF_DispStatus", CBF_DispStatus},
            {"CBF_TabData", CBF_TabData},
            {"CBF_TabCalCurve", CBF_TabCalCurve},
            {"CBF_ButtonConnect", CBF_ButtonConnect},
            {"CBF_ButtonTryToConnect", CBF_ButtonTryToConnect},
            {"CBF_ButtonAccept", CBF_ButtonAccept},
            {"CBF_EditCommunicationProtocol", CBF_EditCommunicationProtocol},
            {"CBF_EditSelectComPort", CBF_EditSelectComPort},
            {"CBF_EditSelectBaudrate", CBF_EditSelectBaudrate},
            {"CBF_StringIpAdress", CBF_StringIpAdress},
            {"CBF_StringPortNumber", CBF_StringPortNumber},
            {"CBF_EditSelectSensor", CBF_EditSelectSensor},
            {"CBF_LoadDataFile", CBF_LoadDataFile},
            {"CBF_EditPotence", CBF_EditPotence},
            {"CBF_ButtonResetCoeff", CBF_ButtonResetCoeff},
            {"CBF_ButtonCalcCurves", CBF_ButtonCalcCurves},
            {"CBF_EditTemp", CBF_EditTemp},
            {"CBF_ButtonCalcCalib", CBF_ButtonCalcCalib},
            {"CBF_ButtonSendCF", CBF_ButtonSendCF},
            {"CBF_ButtonSaveEquation", CBF_ButtonSaveEquation},
            {"CBF_ButtonGetEquation", CBF_ButtonGetEquation},
        },
        {
            {"CBF_MAINP", CBF_MAINP},
            {"CBF_INTERFACEP", CBF_INTERFACEP},
        },
    };
    return table;
}

int StartProgram(int argc, char** argv)
{
    if (!InitRunTime(argc, argv, KelvarCallbackTable()))
        return -1;
    panels.mainPanel = LoadPanel(0, RESOURCE_FILE, MAINP);
    if (panels.mainPanel < 0)
        return -1;
    panels.interfacePanel = LoadPanel(0, RESOURCE_FILE, INTERFACEP);
    if (panels.interfacePanel < 0)
        return -1;
    SetPanelAttribute(panels.mainPanel, ATTR_TITLE, MAIN_TITLE);
    InitUserInterface();
    return 0;
}

void EndProgram()
{
    // Only a TCP connection is closed here.
    if (linkState.tcpConnected)
        DisconnectFromTCPServer(linkState.tcpHandle);
    Combo_DiscardComboBox(panels.interfacePanel, INTERFACEP_SERVER);
    DiscardPanel(panels.mainPanel);
}

int WinMain(int argc, char** argv)
{
    if (StartProgram(argc, argv) < 0)
        return -1;
    RunUserInterface();
    EndProgram();
    return 0;
}

void InitUserInterface()
{
    // Cleared before any connection attempt, so EndProgram does not disconnect a handle that was
    // never opened.
    linkState.tcpConnected = 0;
    FillTemperatureAxis(compensationModel);

    // Data page i, curve page i and correction page i share index i, which the per-set scaling and
    // per-channel loops rely on.
    for (int i = 0; i < PAGES_PER_SET; ++i) {
        GetPanelHandleFromTabPage(panels.mainPanel, TAB_DATA_CURVES, PAGE_DATA_FIRST + i,
                                  &panels.dataPages[i]);
        GetPanelHandleFromTabPage(panels.mainPanel, TAB_DATA_CURVES, PAGE_CURVE_FIRST + i,
                                  &panels.curvePages[i]);
        GetPanelHandleFromTabPage(panels.mainPanel, TAB_CORRECTION, i, &panels.correctionPages[i]);
    }
    SetActiveTabPage(panels.mainPanel, TAB_DATA_CURVES, PAGE_CURVE_ALL);
    SetActiveTabPage(panels.mainPanel, TAB_CORRECTION, PAGE_CORRECTION_ALL);

    // Paths come before the link variant, which takes panelSettingsPath, and before
    // LoadPanelSettings, which reads that file.
    SetProgramPaths();
    SetUpLinkVariant();

    // The server combo box must exist before LoadPanelSettings fills its history.
    Combo_NewComboBox(panels.interfacePanel, INTERFACEP_SERVER);
    Combo_SetComboAttribute(panels.interfacePanel, INTERFACEP_SERVER, ATTR_FRAME_COLOR,
                            COLOUR_IDLE_GREY);

    // Settings load before the main panel is shown, so the restored window state and POTENCY are
    // in place when it appears.
    LoadPanelSettings();
    DisplayPanel(panels.mainPanel);
    LoadComSettings();
    ShowProtocolControls();
    // One connection attempt at start-up, with the main panel already shown; an answered
    // identification then selects the sensor type.
    ConnectSensorHeld();
}

int CBF_MAINP(int panel, int event, void*, int, int)
{
    // SetPanelSize takes height first, so the window returns to 548 high by 790 wide and is
    // centred.
    if (event == EVENT_RIGHT_DOUBLE_CLICK) {
        SetPanelSize(panel, MAIN_DEFAULT_HEIGHT, MAIN_DEFAULT_WIDTH);
        SetPanelPos(panel, VAL_AUTO_CENTER, VAL_AUTO_CENTER);
    } else if (event == EVENT_CLOSE) {
        // Settings are saved before the loop is asked to stop, with AtEnd as the reason under
        // which a failed write is reported.
        SavePanelSettings(SettingsSave::AtEnd);
        QuitUserInterface(0);
    }
    return 0;
}

int CBF_Graph_Dat(int, int, int event, void*, int, int)
{
    RescaleDataOrCurveGroup(panels.dataPages, event);
    return 0;
}

int CBF_Graph_TL(int, int, int event, void*, int, int)
{
    RescaleDataOrCurveGroup(panels.curvePages, event);
    return 0;
}

int CBF_Graph_CC(int, int, int event, void*, int, int)
{
    // Only a right click acts on correction graphs, autoscaling Y and fixing X at 0..GRAPH_X_MAX;
    // unlike the data and curve graphs, a left click does nothing.
    if (event == EVENT_RIGHT_CLICK) {
        ScaleGroup(panels.correctionPages, VAL_LEFT_YAXIS, VAL_AUTOSCALE, 0.0, 0.0);
        ScaleGroup(panels.correctionPages, VAL_XAXIS, VAL_MANUAL, 0.0, GRAPH_X_MAX);
    }
    return 0;
}

// The status text and the two tab controls carry callbacks that do nothing.
int CBF_DispStatus(int, int, int, void*, int, int) { return 0; }
int CBF_TabData(int, int, int, void*, int, int) { return 0; }
int CBF_TabCalCurve(int, int, int, void*, int, int) { return 0; }

void ResetProgramState()
{
    // Panel handles are zeroed without discarding the panels; measuredData is cleared field by
    // field (row count and both arrays).
    panels = ProgramPanels{};
    sensorTypeConfig = SensorTypeConfig{};
    measuredData.rowCount = 0;
    std::memset(measuredData.rawColumns, 0, sizeof measuredData.rawColumns);
    std::memset(measuredData.columnValues, 0, sizeof measuredData.columnValues);
    compensationModel = CompensationModel{};
    ResetProgramPaths();
    ResetLinkState();
    ResetLinkVariant();
}
