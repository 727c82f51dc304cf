// The hardware information file: the sensor's RAM parameters, its offset and its
// hardware data, collected in three exchanges and written as one INI file.
#include "scope_program/hardware_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/ini/ini.h"
#include "platform/ui/ui.h"
#include "platform/utility/utility.h"
#include "scope_access/access_codes.h"
#include "scope_program/comm_page.h"
#include "scope_program/offset.h"
#include "scope_program/panel_settings.h"
#include "scope_program/parameter_file.h"
#include "scope_program/parameters.h"
#include "scope_program/startup.h"
#include "scope_program/transfer.h"
#include "sensor_link/link.h"

namespace {

constexpr const char* GENERAL_INFO = "GENERAL INFO";

LinkState& L = linkState;

// Every link error clears the flag; the sequence goes on only while it stays set
// and the program is not quitting.
bool StillConnected()
{
    return L.sensorConnected == 1 && !UserInterfaceQuitting();
}

void AppendMessage(const char* text)
{
    SetCtrlVal(panels.commPage, COMM_MESSAGES, text);
}

// The RAM parameters whatever target is selected: no EEPROM load, no parameter file.
void GetRamParameters()
{
    const uint16_t selected = parameterTransfer.transferTarget;
    parameterTransfer.transferTarget = TARGET_RAM;
    GetParameters();
    parameterTransfer.transferTarget = selected;
}

// Answers whether the sensor sent its hardware data. An error reply brings none: the
// words in rxWords would be those of an earlier reply, so no file is written from them.
bool RequestHardwareData()
{
    L.lastOrder = ORDER_HARDWARE_INFO;
    BuildRequestFrame(L.lastOrder, 0, HardwareInfoGuard(), 0);
    return SendRequest(8) == 1 && L.replyOrder != REPLY_ERROR;
}

// The remembered path changes only when a file was chosen, so a cancel keeps it.
// The program's own settings files, which the filter lists beside it, are refused.
int SelectHardwareFile()
{
    char start[2 * MAX_PATHNAME_LEN] = {};
    DialogStartDirectory(panelSettings.hardwareFilePath, start, sizeof start);
    char chosen[MAX_PATHNAME_LEN] = {};
    const int result =
        SelectScopeSaveFile(start, "HardwareInitialFile.ini", "*.ini", "HardwareInitialFile", VAL_OK_BUTTON, chosen);
    if (result > 0)
        CopyText(panelSettings.hardwareFilePath, sizeof panelSettings.hardwareFilePath, chosen);
    return result;
}

int WriteHardwareFile(const char* hardwareText, unsigned short rawOffset)
{
    IniText ini = Ini_New(0);
    if (ini == nullptr) {
        errno = ENOMEM;
        return INI_ERROR_WRITE;
    }
    Ini_PutString(ini, GENERAL_INFO, "FILE TYPE:", HARDWARE_FILE_TYPE);
    Ini_PutString(ini, GENERAL_INFO, "SCOPE VERSION:", SCOPE_VERSION);
    Ini_PutString(ini, GENERAL_INFO, "FIRMWARE VERSION:", L.firmwareVersion);
    Ini_PutString(ini, "HARDWARE INFO", "DATA", hardwareText);
    PutParametersToIni(ini);
    Ini_PutInt(ini, "OFFSET", "RAW OFFSET", rawOffset);
    const int result = Ini_WriteToFile(ini, panelSettings.hardwareFilePath);
    const int error = errno;
    Ini_Dispose(ini);
    errno = error;
    return result;
}

} // namespace

void FormatHardwareText(const uint16_t* words, char text[HARDWARE_TEXT_LENGTH + 1])
{
    static const char digits[] = "0123456789ABCDEF";
    for (int i = 0; i < HARDWARE_WORDS; ++i)
        for (int d = 0; d < 4; ++d)
            text[4 * i + d] = digits[(words[i] >> (12 - 4 * d)) & 0xF];
    text[HARDWARE_TEXT_LENGTH] = '\0';
}

void GenHwInfoFile()
{
    L.sensorConnected = 1;
    GetRamParameters();
    if (!StillConnected())
        return;
    GetOffset();
    if (!StillConnected())
        return;
    const bool answered = RequestHardwareData();
    if (!StillConnected())
        return;
    // Error codes 1 and 2 have been reported by the link; any other code is reported here.
    if (!answered) {
        AppendMessage("ATTENTION!   THE SENSOR SENT NO HARDWARE DATA!\n\n");
        return;
    }
    // A reply of fewer than 256 words leaves the rest as earlier replies left them.
    CopyReplyToRxWords();
    char hardwareText[HARDWARE_TEXT_LENGTH + 1];
    FormatHardwareText(L.rxWords, hardwareText);

    if (SelectHardwareFile() < 1) {
        AppendMessage("ATTENTION!   NO FILE WAS SELECTED!\n\n");
        return;
    }
    ReadParameterControls();
    unsigned short rawOffset = 0;
    GetCtrlVal(panels.offsetPage, OFFSET_PAGE_RAW, &rawOffset);
    if (WriteHardwareFile(hardwareText, rawOffset) < 0) {
        const int error = errno;
        AppendMessage("ATTENTION!   HARDWARE INI FILE COULD NOT BE WRITTEN:\n");
        AppendMessage(panelSettings.hardwareFilePath);
        AppendMessage("\n");
        AppendMessage(FileErrorText(error));
        AppendMessage("\n\n");
        return;
    }
    AppendMessage("HARDWARE INI FILE HAS BEEN SAVED TO:\n");
    AppendMessage(panelSettings.hardwareFilePath);
    AppendMessage("\n\n");
}
