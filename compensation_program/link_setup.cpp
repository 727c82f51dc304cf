// How the link behaves in this program: the error display writes "TIMEOUT" into the
// sensor text and the status of INTERFACEP and brings INTERFACEP up, with no message
// text; every error reply is reported; the whole identification text is kept and
// followed by the sensor-type detection; an unknown baud index opens at 19200 baud;
// the settings file is read with 1024-character lines, empty values ignored.
#include "compensation_program/link_setup.h"

#include "compensation_program/panel_settings.h"
#include "compensation_program/sensor_types.h"
#include "compensation_program/startup.h"
#include "sensor_link/link.h"

namespace {

void ContinueAfterIdentification()
{
    SetCtrlAttribute(panels.interfacePanel, INTERFACEP_ACCEPT, ATTR_DIMMED, 0);
    DetectSensorType();
}

void ShowInterfacePanel() { DisplayPanel(panels.interfacePanel); }

} // namespace

void SetUpLinkVariant()
{
    const int main = panels.mainPanel;
    const int iface = panels.interfacePanel;
    LinkVariant& v = linkVariant;
    v = LinkVariant{};

    v.protocolRing = {iface, INTERFACEP_PROTOCOL};
    v.comPortRing = {iface, INTERFACEP_COMPORT};
    v.baudrateRing = {iface, INTERFACEP_BAUDRATE};
    v.serverField = {iface, INTERFACEP_SERVER};
    v.portNumberField = {iface, INTERFACEP_PORT_NUMBER};

    v.comPortDisplay = {main, MAINP_COMPORT};
    v.serverDisplay = {main, MAINP_SERVER};
    v.statusFields[0] = {main, MAINP_SENSOR_TEXT};
    v.statusFields[1] = {iface, INTERFACEP_STATUS};

    v.connectStatusText = "TRY";
    v.errorStatusText = "TIMEOUT";
    v.exchangeWritesMessages = false;
    v.reportAllErrorReplies = true;

    v.firmwareVersionLength = FIRMWARE_VERSION_CAPACITY - 1;
    v.continueAfterIdentification = ContinueAfterIdentification;

    v.fallbackBaudrate = 19200;
    v.showErrorDisplay = ShowInterfacePanel;

    v.settingsPath = paths.panelSettingsPath;
    v.fileTypeKey = "FILE TYPE";
    v.iniLineLimit = 1024;
    v.iniIgnoreEmptyValues = true;
}
