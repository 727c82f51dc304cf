// WinMain, InitUserInterface, the command dimming, the main panel and its tab control.
#include "scope_program/startup.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/rs232/rs232.h"
#include "platform/tcp/tcp.h"
#include "platform/ui/ui.h"
#include "scope_program/comm_page.h"
#include "scope_program/help.h"
#include "scope_program/live_data.h"
#include "scope_program/logo.h"
#include "scope_program/offset.h"
#include "scope_program/panel_settings.h"
#include "scope_program/parameters.h"
#include "scope_program/printing.h"
#include "scope_program/record_file.h"
#include "scope_program/recorder.h"
#include "scope_program/scan.h"
#include "scope_program/transfer.h"
#include "sensor_link/link.h"

ScopePanels panels;

// Every panel loads before anything is shown: the || chain stops at the first LoadPanel that
// answers a negative handle, and ScopeStart then answers -1 without calling InitUserInterface.
// MAINP and PASSWORDP load with parent 0; the other three load as MAINP's children.
int ScopeStart(int argc, char** argv)
{
    char resourceFile[64];
    CopyText(resourceFile, sizeof resourceFile, RESOURCE_FILE);
    if (InitRunTime(argc, argv, ScopeCallbackTable()) == 0)
        return -1;
    // Nothing is shown before every panel has loaded.
    if ((panels.mainPanel = LoadPanel(0, resourceFile, MAINP)) < 0 ||
        (panels.dataPanel = LoadPanel(panels.mainPanel, resourceFile, DATAP)) < 0 ||
        (panels.graphPanel = LoadPanel(panels.mainPanel, resourceFile, GRAPHP)) < 0 ||
        (panels.scopePanel = LoadPanel(panels.mainPanel, resourceFile, SCOPEP)) < 0 ||
        (panels.passwordPanel = LoadPanel(0, resourceFile, PASSWORDP)) < 0)
        return -1;
    // DATAP, GRAPHP and SCOPEP share one position on the main panel, which is why ShowChildPanel
    // shows one of them and hides the other two.
    for (int child : {panels.dataPanel, panels.graphPanel, panels.scopePanel})
        SetPanelPos(child, CHILD_PANEL_TOP, CHILD_PANEL_LEFT);
    InitUserInterface();
    return 0;
}

int ScopeEnd()
{
    // Only an open TCP conversation is disconnected; the serial port named in the settings is
    // closed whichever protocol was in use.
    if (linkState.tcpConnected)
        DisconnectFromTCPServer(linkState.tcpHandle);
    CloseCom(linkState.settings.comPort);
    DiscardPanel(panels.mainPanel);
    return 0;
}

int WinMain(int argc, char** argv)
{
    if (ScopeStart(argc, argv) < 0)
        return -1;
    // Returns once QuitUserInterface is called, as CBF_MAINP does when the main panel closes;
    // ScopeEnd runs after that.
    RunUserInterface();
    return ScopeEnd();
}

void ProgramDirPath(char* path, const char* name)
{
    // path needs room for MAX_PATHNAME_LEN bytes: CopyText cuts a longer join and ends it with a
    // terminator.
    const std::string joined = std::string(panels.projectDir) + PATH_SEPARATOR + name;
    CopyText(path, MAX_PATHNAME_LEN, joined.c_str());
}

void InitUserInterface()
{
    linkState.tcpConnected = 0;
    linkState.lastOrder = ORDER_WRITE_PARAMETERS;
    parameterTransfer.transferTarget = TARGET_RAM;
    liveData.acquisitionRunning = 0;
    liveData.sendRequested = 0;
    liveData.getRequested = 0;

    // The array follows PAGE_COMM to PAGE_OFFSET, indices 0 to 5, so tab page i fills the handle
    // of that page; every later step that touches a page control needs these handles.
    int* pages[PAGE_COUNT] = {&panels.commPage,     &panels.paraPage1, &panels.paraPage2,
                              &panels.recorderPage, &panels.scopePage, &panels.offsetPage};
    for (int i = 0; i < PAGE_COUNT; ++i)
        GetPanelHandleFromTabPage(panels.mainPanel, TAB_MAIN, i, pages[i]);

    GetProjectDir(panels.projectDir);
    ProgramDirPath(panels.panelSettingsPath, SETTINGS_FILE_NAME);
    SetUpLinkVariant();
    // Digits that a word cannot carry are cut from an entry at once: the field shows what is sent.
    SetCtrlEntryRule(panels.paraPage1, PARA1_HOLD, HoldAsSent);
    SetCtrlEntryRule(panels.offsetPage, OFFSET_PAGE_SETTING_TIME_FACTOR, SettingTimeFactorAsSent);

    PasswordCtrl_ConvertFromString(panels.passwordPanel, PASSWORDP_CODE);
    PasswordCtrl_SetAttribute(panels.passwordPanel, PASSWORDP_CODE, ATTR_PASSWORD_MAX_LENGTH,
                              ACCESS_CODE_MAX_LENGTH);
    PasswordCtrl_SetAttribute(panels.passwordPanel, PASSWORDP_CODE, ATTR_PASSWORD_MASK_CHARACTER,
                              ACCESS_CODE_MASK);
    LoadLogo();
    ReadParameterControls();
    Combo_NewComboBox(panels.commPage, COMM_SERVER);
    Combo_SetComboAttribute(panels.commPage, COMM_SERVER, ATTR_FRAME_COLOR, SERVER_FIELD_FRAME_COLOR);
    LoadPanelSettings();
    SetActiveTabPage(panels.mainPanel, TAB_MAIN, PAGE_PARA1);
    SetTabPageAttribute(panels.mainPanel, TAB_MAIN, PAGE_OFFSET, ATTR_VISIBLE, 0);
    DisplayPanel(panels.dataPanel);
    DisplayPanel(panels.mainPanel);
    LoadComSettings();
    ShowProtocolControls();
    // ConnectSensor runs between one dim and one enable, a single hold on commandHolds, so an
    // operation started inside its waits cannot enable the buttons early.
    SetButtonsDimmed(0, 1);
    ConnectSensor();
    SetButtonsDimmed(0, 0);
}

void SetButtonsDimmed(int goRunning, int dim)
{
    // An operation started inside another's wait (BREAK SCAN inside a scan) leaves
    // the buttons dimmed for the one still running.
    if (dim)
        ++panels.commandHolds;
    else if (panels.commandHolds > 0 && --panels.commandHolds > 0) {
        ProcessSystemEvents();
        return;
    }
    const int m = panels.mainPanel;
    // A non-zero goRunning leaves GET, SEND and the three target selectors as they are; GO and the
    // other controls follow dim.
    if (goRunning == 0)
        for (int c : {MAINP_GET, MAINP_SEND, MAINP_RAM, MAINP_EEPROM, MAINP_FILE})
            SetCtrlAttribute(m, c, ATTR_DIMMED, dim);
    SetCtrlAttribute(m, MAINP_GO, ATTR_DIMMED, dim);
    SetCtrlAttribute(panels.commPage, COMM_TRY_TO_CONNECT, ATTR_DIMMED, dim);
    SetCtrlAttribute(panels.commPage, COMM_BAUDRATE, ATTR_DIMMED, dim);
    // Only a good identification enables the link-dependent buttons again.
    if (dim == 1) {
        SetCtrlAttribute(panels.commPage, COMM_CHANGE_BAUDRATE, ATTR_DIMMED, dim);
        SetCtrlAttribute(panels.commPage, COMM_HW_INFO_FILE, ATTR_DIMMED, dim);
    }
    for (int c : {RECORDER_SELECT_FILE, RECORDER_MODE, RECORDER_START_RECORD, RECORDER_START_TRIG_REC})
        SetCtrlAttribute(panels.recorderPage, c, ATTR_DIMMED, dim);
    for (int c : {OFFSET_PAGE_CALCULATE, OFFSET_PAGE_SEND, OFFSET_PAGE_GET, OFFSET_PAGE_SEND_FACTOR})
        SetCtrlAttribute(panels.offsetPage, c, ATTR_DIMMED, dim);
    // PRINT too: its modal dialog, opened inside a wait, would hold that wait until it closes.
    for (int c : {SCOPE_GET_CYCLE_TIME, SCOPE_SCAN, SCOPE_PRINT, SCOPE_BREAK_SCAN})
        SetCtrlAttribute(panels.scopePage, c, ATTR_DIMMED, dim);
    ProcessSystemEvents();
}

void ShowChildPanel(int panel)
{
    // The requested panel is displayed before the others are hidden; a handle other than the three
    // children is shown and all three children are hidden.
    DisplayPanel(panel);
    for (int child : {panels.dataPanel, panels.graphPanel, panels.scopePanel})
        if (child != panel)
            HidePanel(child);
}

PANEL_CALLBACK(CBF_MAINP)
{
    switch (event) {
    case EVENT_RIGHT_DOUBLE_CLICK:
        SetPanelSize(panels.mainPanel, MAINP_DEFAULT_HEIGHT, MAINP_DEFAULT_WIDTH);
        SetPanelPos(panels.mainPanel, VAL_AUTO_CENTER, VAL_AUTO_CENTER);
        break;
    case EVENT_CLOSE:
        // The loops end on the cleared flag; the waits without a limit (the scan's, the
        // triggered frames') end on the quit itself.
        liveData.acquisitionRunning = 0;
        // The settings are saved before the event loop is told to quit.
        SavePanelSettings(SettingsSave::AtEnd);
        QuitUserInterface(0);
        break;
    default:
        break;
    }
    return 0;
}

PANEL_CALLBACK(CBF_DATAP)
{
    return 0;
}

PANEL_CALLBACK(CBF_GRAPHP)
{
    return 0;
}

PANEL_CALLBACK(CBF_SCOPEP)
{
    return 0;
}

CTRL_CALLBACK(CBF_TabMain1)
{
    // Help events end here; of the rest, only a change of active tab is handled.
    if (HandleHelp(event, __func__) || event != EVENT_ACTIVE_TAB_CHANGE)
        return 0;
    int index = 0;
    int page = 0;
    // The active index is turned into a page handle and compared with the handles kept in panels;
    // pages other than these three change nothing.
    GetActiveTabPage(panel, control, &index);
    GetPanelHandleFromTabPage(panel, control, index, &page);
    if (page == panels.recorderPage) {
        ShowRecordModeControls();
        int mode = 0;
        GetCtrlVal(panels.recorderPage, RECORDER_MODE, &mode);
        // The record time is refreshed only in counted recording mode.
        if (mode == RECORD_COUNTED)
            UpdateRecordTime();
    } else if (page == panels.commPage) {
        // Leaving for the comm or scope page clears acquisitionRunning, which ends the live loop,
        // before the other controls change.
        liveData.acquisitionRunning = 0;
        DimLinkDependentButtons();
    } else if (page == panels.scopePage) {
        liveData.acquisitionRunning = 0;
        ShowChildPanel(panels.scopePanel);
    }
    return 0;
}

CTRL_CALLBACK(CBF_ButtonShowGraph)
{
    if (!HandleHelp(event, __func__) && event == EVENT_COMMIT)
        ShowChildPanel(panels.graphPanel);
    return 0;
}

CTRL_CALLBACK(CBF_ButtonCloseGP)
{
    // Both close buttons, on GRAPHP and on SCOPEP, return to DATAP.
    if (!HandleHelp(event, __func__) && event == EVENT_COMMIT)
        ShowChildPanel(panels.dataPanel);
    return 0;
}

CTRL_CALLBACK(CBF_ButtonCloseSP)
{
    if (!HandleHelp(event, __func__) && event == EVENT_COMMIT)
        ShowChildPanel(panels.dataPanel);
    return 0;
}

void ResetScopeProgram()
{
    // Each module's global is assigned a default-constructed value: panel handles and commandHolds
    // become 0 without any panel being discarded, and the link is reset through its own functions.
    panels = ScopePanels{};
    panelSettings = PanelSettings{};
    currentParameters = SensorParameters{};
    parameterTransfer = ParameterTransfer{};
    liveData = LiveData{};
    scopeScan = ScopeScan{};
    dataRecorder = DataRecorder{};
    signalGraph = SignalGraph{};
    ResetLinkState();
    ResetLinkVariant();
}
