/*
 * Callbacks of the INTERFACEP pop-up and of the CONNECT button. Every control that changes a
 * communication setting dims ACCEPT, and the link setup undims it only after an answered
 * identification. A right click on any of these controls shows its help text. ACCEPT saves the
 * panel settings and hides the pop-up, while closing the pop-up only hides it.
 */
#include "compensation_program/interface_panel.h"

#include "compensation_program/help_texts.h"
#include "compensation_program/hold_off.h"
#include "compensation_program/panel_settings.h"
#include "compensation_program/startup.h"
#include "sensor_link/link.h"
#include "program_common/shared_settings.h"

namespace {

void DimAccept() { SetCtrlAttribute(panels.interfacePanel, INTERFACEP_ACCEPT, ATTR_DIMMED, 1); }

} // namespace

void ConnectSensorHeld()
{
    // The hold gives SEND and TRY TO CONNECT their previous dimmed state back when this function
    // ends, after ConnectSensor has returned.
    ControlHoldOff hold;
    HoldConnectControls(hold);
    ConnectSensor();
}

int CBF_ButtonConnect(int, int, int event, void*, int, int)
{
    if (event == EVENT_COMMIT) {
        // ACCEPT starts dimmed each time the pop-up opens, so the settings cannot be accepted
        // before a connection attempt identifies the sensor.
        DimAccept();
        DisplayPanel(panels.interfacePanel);
    } else if (event == EVENT_RIGHT_CLICK) {
        ShowHelpText("CBF_ButtonConnect");
    }
    return 0;
}

int CBF_ButtonTryToConnect(int panel, int control, int event, void*, int, int)
{
    if (event == EVENT_COMMIT) {
        // Dimmed for the whole attempt, so its waits cannot start a second one.
        SetCtrlAttribute(panel, control, ATTR_DIMMED, 1);
        ConnectSensorHeld();
        // Needed after the hold: the hold recorded this button as already dimmed and restored it
        // dimmed, so only this line makes it usable again, whatever the attempt's outcome.
        SetCtrlAttribute(panel, control, ATTR_DIMMED, 0);
    } else if (event == EVENT_RIGHT_CLICK) {
        ShowHelpText("CBF_ButtonTryToConnect");
    }
    return 0;
}

int CBF_ButtonAccept(int, int, int event, void*, int, int)
{
    if (event == EVENT_COMMIT) {
        // Saving comes before hiding; a failed write is reported with the OnAccept reason and the
        // pop-up still closes.
        SavePanelSettings(SettingsSave::OnAccept);
        HidePanel(panels.interfacePanel);
    } else if (event == EVENT_RIGHT_CLICK) {
        ShowHelpText("CBF_ButtonAccept");
    }
    return 0;
}

int CBF_EditCommunicationProtocol(int, int, int event, void*, int, int)
{
    if (event == EVENT_COMMIT) {
        ShowProtocolControls();
        DimAccept();
    } else if (event == EVENT_RIGHT_CLICK) {
        ShowHelpText("CBF_EditCommunicationProtocol");
    }
    return 0;
}

int CBF_EditSelectComPort(int, int, int event, void*, int, int)
{
    if (event == EVENT_COMMIT)
        DimAccept();
    else if (event == EVENT_RIGHT_CLICK)
        ShowHelpText("CBF_EditSelectComPort");
    return 0;
}

int CBF_EditSelectBaudrate(int, int, int event, void*, int, int)
{
    if (event == EVENT_COMMIT)
        DimAccept();
    else if (event == EVENT_RIGHT_CLICK)
        ShowHelpText("CBF_EditSelectBaudrate");
    return 0;
}

int CBF_StringIpAdress(int, int, int event, void*, int, int)
{
    if (event == EVENT_COMMIT) {
        DimAccept();
        // The committed server name goes into the combo box history, which SavePanelSettings later
        // writes to the settings file.
        UpdateServerHistory(panels.interfacePanel, INTERFACEP_SERVER);
    } else if (event == EVENT_RIGHT_CLICK) {
        ShowHelpText("CBF_StringIpAdress");
    }
    return 0;
}

int CBF_StringPortNumber(int, int, int event, void*, int, int)
{
    if (event == EVENT_COMMIT)
        DimAccept();
    else if (event == EVENT_RIGHT_CLICK)
        ShowHelpText("CBF_StringPortNumber");
    return 0;
}

int CBF_INTERFACEP(int panel, int event, void*, int, int)
{
    // Closing only hides the pop-up; the panel stays loaded and keeps its control values for the
    // next CONNECT.
    if (event == EVENT_CLOSE)
        HidePanel(panel);
    return 0;
}
