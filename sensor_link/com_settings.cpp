// The communication settings: the section "COMMUNICATION SETTINGS" of the
// program's settings file and the controls of the chosen protocol.
#include <cstring>

#include "platform/ui/ui.h"
#include "platform/utility/utility.h"
#include "sensor_link/link.h"
#include "sensor_link/variant_controls.h"

using namespace link_ui;

namespace {

// Every function here reads or writes this one record, linkState.settings.
ComSettings& S = linkState.settings;

// A found integer item replaces its field by its low 16 bits; anything else keeps it.
void GetU16Item(IniText ini, const char* tag, uint16_t* field)
{
    // Ini_GetInt answering 1 means the item was found; the cast keeps the value modulo 65536, so
    // 65537 becomes 1 and -1 becomes 65535.
    int value = 0;
    if (Ini_GetInt(ini, COM_SETTINGS_SECTION, tag, &value) == 1)
        *field = static_cast<uint16_t>(value);
}

} // namespace

IniText NewSettingsIni()
{
    // When Ini_New yields no handle, the variant's line limit and empty-value rule are skipped and
    // that null handle is returned.
    IniText ini = Ini_New(0);
    if (ini) {
        Ini_SetMaxLineLength(ini, linkVariant.iniLineLimit);
        Ini_SetIgnoreEmptyValues(ini, linkVariant.iniIgnoreEmptyValues);
    }
    return ini;
}

void LoadComSettings()
{
    // Defaults come first: a missing path, a missing file, a wrong file type or missing items all
    // leave the default values in S.
    S = ComSettings{};
    const char* path = linkVariant.settingsPath;
    if (path && GetFileInfo(path, nullptr) >= 1) {
        IniText ini = NewSettingsIni();
        Ini_ReadFromFile(ini, path);
        char fileType[1024] = {};
        Ini_GetStringIntoBuffer(ini, "GENERAL INFO", linkVariant.fileTypeKey, fileType, sizeof fileType);
        // Items are read only when GENERAL INFO names exactly SETTINGS_FILE_TYPE under the
        // variant's key; any other file contributes nothing.
        if (std::strcmp(fileType, SETTINGS_FILE_TYPE) == 0) {
            GetU16Item(ini, "COMPROTOCOL", &S.comProtocol);
            GetU16Item(ini, "COMPORT", &S.comPort);
            GetU16Item(ini, "BAUDRATE", &S.baudrateIndex);
            // A missing server empties the buffer; a missing port number takes the default.
            Ini_GetStringIntoBuffer(ini, COM_SETTINGS_SECTION, "IP ADRESS", S.ipAdress, sizeof S.ipAdress);
            if (Ini_GetStringIntoBuffer(ini, COM_SETTINGS_SECTION, "PORT NUMBER", S.portNumberText,
                                        sizeof S.portNumberText) != 1)
                CopyText(S.portNumberText, sizeof S.portNumberText, DEFAULT_PORT_NUMBER_TEXT);
        }
        Ini_Dispose(ini);
    }
    // The controls are filled from S in every case, so they show the defaults when nothing was
    // read.
    const LinkVariant& v = linkVariant;
    SetInt(v.protocolRing, S.comProtocol);
    SetInt(v.comPortRing, S.comPort);
    SetInt(v.baudrateRing, S.baudrateIndex);
    SetText(v.serverField, S.ipAdress);
    SetText(v.portNumberField, S.portNumberText);
}

void ShowProtocolControls()
{
    const LinkVariant& v = linkVariant;
    // The protocol ring is read into S first; a protocol that is neither RS-232 nor TCP/IP leaves
    // every control's visibility unchanged.
    GetU16(v.protocolRing, &S.comProtocol);
    int serial;
    if (S.comProtocol == PROTOCOL_RS232)
        serial = 1;
    else if (S.comProtocol == PROTOCOL_TCPIP)
        serial = 0;
    else
        return;
    // RS-232 shows the port, the baud rate and CHANGE BAUDRATE; TCP/IP shows the server field and
    // the port number instead.
    SetVisible(v.comPortRing, serial);
    SetVisible(v.baudrateRing, serial);
    SetVisible(v.changeBaudrateButton, serial);
    SetVisible(v.serverField, !serial);
    if (v.serverField.panel) // the drop-down part too
        Combo_SetComboAttribute(v.serverField.panel, v.serverField.control, ATTR_VISIBLE, !serial);
    SetVisible(v.portNumberField, !serial);
}

void ReadComSettingsControls()
{
    const LinkVariant& v = linkVariant;
    // This copies the controls into S, the counterpart of LoadComSettings. PutComSettingsToIni
    // writes S as it stands, so edits reach the file only after this runs.
    GetU16(v.protocolRing, &S.comProtocol);
    GetU16(v.comPortRing, &S.comPort);
    GetU16(v.baudrateRing, &S.baudrateIndex);
    GetText(v.serverField, S.ipAdress, sizeof S.ipAdress);
    GetText(v.portNumberField, S.portNumberText, sizeof S.portNumberText);
}

void PutComSettingsToIni(IniText ini)
{
    // Only the five communication items are written; the file type under GENERAL INFO is not put
    // here.
    Ini_PutInt(ini, COM_SETTINGS_SECTION, "COMPROTOCOL", S.comProtocol);
    Ini_PutInt(ini, COM_SETTINGS_SECTION, "COMPORT", S.comPort);
    Ini_PutInt(ini, COM_SETTINGS_SECTION, "BAUDRATE", S.baudrateIndex);
    Ini_PutString(ini, COM_SETTINGS_SECTION, "IP ADRESS", S.ipAdress);
    Ini_PutString(ini, COM_SETTINGS_SECTION, "PORT NUMBER", S.portNumberText);
}
