// The communication page's callbacks, the server history and the program's side
// of the link: its error display and what follows a good identification.
#include "scope_program/comm_page.h"

#include <cstring>

#include "platform/ui/ui.h"
#include "scope_program/hardware_file.h"
#include "scope_program/help.h"
#include "scope_program/live_data.h"
#include "scope_program/panel_settings.h"
#include "scope_program/recorder.h"
#include "scope_program/scan.h"
#include "scope_program/startup.h"
#include "scope_program/transfer.h"
#include "sensor_link/link.h"

namespace {

// SetUpLinkVariant installs this as the link's error display, so a link error brings the
// communication page to the front.
void ShowCommPage()
{
    SetActiveTabPage(panels.mainPanel, TAB_MAIN, PAGE_COMM);
}

// EnableLinkDependentButtons undoes DimLinkDependentButtons. It covers the same three buttons that
// the link variant lists in errorDimmedButtons.
void EnableLinkDependentButtons()
{
    for (int c : {COMM_ACCEPT, COMM_CHANGE_BAUDRATE, COMM_HW_INFO_FILE})
        SetCtrlAttribute(panels.commPage, c, ATTR_DIMMED, 0);
}

// After a good identification: the parameters from the selected source, and the
// link-dependent buttons only when that read reported nothing.
void ContinueAfterIdentification()
{
    // The flag is set before the read so that a link error during GetParameters can clear it. The
    // check after the read then keeps the three buttons dimmed.
    linkState.sensorConnected = 1;
    GetParameters();
    if (linkState.sensorConnected == 1)
        EnableLinkDependentButtons();
}

} // namespace

// SetUpLinkVariant reads the panel handles at the moment it is called, so it has to run after the
// panels are loaded.
void SetUpLinkVariant()
{
    LinkVariant& v = linkVariant;
    // The variant is reset first, so any field not assigned below holds its default rather than a
    // value from an earlier call.
    v = LinkVariant{};
    const int c = panels.commPage;
    v.protocolRing = {c, COMM_PROTOCOL};
    v.comPortRing = {c, COMM_COM_PORT};
    v.baudrateRing = {c, COMM_BAUDRATE};
    v.serverField = {c, COMM_SERVER};
    v.portNumberField = {c, COMM_PORT_NUMBER};
    v.changeBaudrateButton = {c, COMM_CHANGE_BAUDRATE};
    v.comPortDisplay = {panels.dataPanel, DATAP_COM_PORT};
    v.serverDisplay = {panels.dataPanel, DATAP_SERVER};
    v.statusFields[0] = {panels.dataPanel, DATAP_STATUS};
    v.messageLog = {c, COMM_MESSAGES};
    v.errorDimmedButtons[0] = {c, COMM_ACCEPT};
    v.errorDimmedButtons[1] = {c, COMM_CHANGE_BAUDRATE};
    v.errorDimmedButtons[2] = {c, COMM_HW_INFO_FILE};
    v.connectStatusText = "TRY TO CONNECT!";
    v.errorStatusText = "TIMEOUT!";
    v.exchangeWritesMessages = true;
    v.reportAllErrorReplies = false;
    v.firmwareVersionLength = 71;
    v.continueAfterIdentification = ContinueAfterIdentification;
    v.fallbackBaudrate = 115200;
    // These fields are pointers to the program's own flags, not copies of them, so the link sees
    // and changes the live acquisition and scan state.
    v.stopOnOpen = &liveData.acquisitionRunning;
    v.stopOnError[0] = &liveData.acquisitionRunning;
    v.stopOnError[1] = &scopeScan.scanRunning;
    v.showErrorDisplay = ShowCommPage;
    v.settingsPath = panels.panelSettingsPath;
    v.fileTypeKey = SETTINGS_FILE_TYPE_KEY;
    v.iniLineLimit = 255;
    v.iniIgnoreEmptyValues = false;
}

void DimLinkDependentButtons()
{
    for (int c : {COMM_ACCEPT, COMM_CHANGE_BAUDRATE, COMM_HW_INFO_FILE})
        SetCtrlAttribute(panels.commPage, c, ATTR_DIMMED, 1);
}

CTRL_CALLBACK(CBF_ButtonTryToConnect)
{
    // A right click shows the help text, and HandleHelp answers true, which ends the callback.
    // Events other than a commit are ignored. Because CTRL_CALLBACK names the function itself,
    // __func__ is the callback's own name, for example "CBF_ButtonTryToConnect", which is the key
    // of its help text.
    if (HandleHelp(event, __func__) || event != EVENT_COMMIT)
        return 0;
    // The buttons are dimmed for the whole attempt and undimmed afterwards, whatever the outcome.
    // Re-enabling ACCEPT and the other two buttons is left to ContinueAfterIdentification.
    SetButtonsDimmed(0, 1);
    ConnectSensor();
    SetButtonsDimmed(0, 0);
    return 0;
}

CTRL_CALLBACK(CBF_ButtonAccept)
{
    if (HandleHelp(event, __func__) || event != EVENT_COMMIT)
        return 0;
    // The settings are saved before the switch to the first parameter page.
    SavePanelSettings(SettingsSave::OnAccept);
    SetActiveTabPage(panels.mainPanel, TAB_MAIN, PAGE_PARA1);
    return 0;
}

CTRL_CALLBACK(CBF_ButtonChangeBaudrate)
{
    if (HandleHelp(event, __func__) || event != EVENT_COMMIT)
        return 0;
    SetButtonsDimmed(0, 1);
    // The three buttons are dimmed before the change, and nothing in this callback undims them.
    DimLinkDependentButtons();
    ChangeBaudrate();
    SetButtonsDimmed(0, 0);
    return 0;
}

CTRL_CALLBACK(CBF_ButtonGenHwInfoFile)
{
    if (HandleHelp(event, __func__) || event != EVENT_COMMIT)
        return 0;
    SetButtonsDimmed(0, 1);
    GenHwInfoFile();
    SetButtonsDimmed(0, 0);
    return 0;
}

CTRL_CALLBACK(CBF_EditCommunicationProtocol)
{
    if (HandleHelp(event, __func__) || event != EVENT_COMMIT)
        return 0;
    ShowProtocolControls();
    DimLinkDependentButtons();
    return 0;
}

CTRL_CALLBACK(CBF_EditSelectComPort)
{
    // A new COM port dims all three link-dependent buttons.
    if (!HandleHelp(event, __func__) && event == EVENT_COMMIT)
        DimLinkDependentButtons();
    return 0;
}

CTRL_CALLBACK(CBF_EditSelectBaudrate)
{
    if (!HandleHelp(event, __func__) && event == EVENT_COMMIT)
        SetCtrlAttribute(panels.commPage, COMM_ACCEPT, ATTR_DIMMED, 1);
    return 0;
}

CTRL_CALLBACK(CBF_StringIpAdress)
{
    if (HandleHelp(event, __func__) || event != EVENT_COMMIT)
        return 0;
    SetCtrlAttribute(panels.commPage, COMM_ACCEPT, ATTR_DIMMED, 1);
    // The server history is updated after ACCEPT is dimmed, from the text now in the server field.
    UpdateServerHistory(panels.commPage, COMM_SERVER);
    return 0;
}

CTRL_CALLBACK(CBF_StringPortNumber)
{
    if (!HandleHelp(event, __func__) && event == EVENT_COMMIT)
        SetCtrlAttribute(panels.commPage, COMM_ACCEPT, ATTR_DIMMED, 1);
    return 0;
}

CTRL_CALLBACK(CBF_EditID)
{
    if (HandleHelp(event, __func__) || event != EVENT_COMMIT)
        return 0;
    // The copy is bounded by the size of the sensorId buffer. The recorder page then shows the
    // same ID.
    GetCtrlVal(panels.commPage, COMM_SENSOR_ID, panelSettings.sensorId, sizeof panelSettings.sensorId);
    SetCtrlVal(panels.recorderPage, RECORDER_SENSOR_ID, panelSettings.sensorId);
    return 0;
}

// The message log: a right double-click empties it; it has no help text.
CTRL_CALLBACK(CBF_DispStatus)
{
    if (event == EVENT_RIGHT_DOUBLE_CLICK)
        ResetTextBox(panels.commPage, COMM_MESSAGES, "");
    return 0;
}
