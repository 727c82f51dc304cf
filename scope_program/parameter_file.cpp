// Parameter files: saving the controls' parameters and loading a file into the
// record, with the questions for a foreign type or version.
#include "scope_program/parameter_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/ui/ui.h"
#include "platform/utility/utility.h"
#include "scope_program/panel_settings.h"
#include "scope_program/parameters.h"
#include "scope_program/startup.h"

namespace {

constexpr const char* GENERAL_INFO = "GENERAL INFO";

// The dialog starts in the directory of the last file. The remembered path changes
// only when a file or a name was chosen, so a cancel keeps it. A save is never made
// onto one of the program's own settings files, which the filter lists beside it.
int SelectParameterFile(bool saving)
{
    char start[2 * MAX_PATHNAME_LEN] = {};
    DialogStartDirectory(panelSettings.parameterFilePath, start, sizeof start);
    char chosen[MAX_PATHNAME_LEN] = {};
    int result = saving ? SelectScopeSaveFile(start, "Parameter.ini", "*.ini", "Parameter", VAL_OK_BUTTON, chosen)
                        : FileSelectPopup(start, "Parameter.ini", "*.ini", "Parameter", VAL_OK_BUTTON, 0, 0, 1, 1,
                                          chosen);
    if (result > 0)
        std::snprintf(panelSettings.parameterFilePath, sizeof panelSettings.parameterFilePath, "%s", chosen);
    return result;
}

// Answers whether the "GENERAL INFO" text of tag is exactly expected, or the user goes on anyway.
bool AcceptGeneralInfo(IniText ini, const char* tag, const char* expected, const char* question)
{
    char text[1024] = {};
    if (Ini_GetStringIntoBuffer(ini, GENERAL_INFO, tag, text, sizeof text) != 1)
        text[0] = '\0';
    if (std::strcmp(text, expected) == 0)
        return true;
    if (ConfirmPopup("ATTENTION!", question) == 1)
        return true;
    MessagePopup("ATTENTION!", "No parameter where read!");
    return false;
}

} // namespace

void SaveParameterFile()
{
    if (SelectParameterFile(true) <= 0) {
        MessagePopup("ATTENTION!", "No file was selected!");
        return;
    }
    ReadParameterControls();
    IniText ini = Ini_New(0);
    Ini_PutString(ini, GENERAL_INFO, "FILE TYPE:", PARAMETER_FILE_TYPE);
    Ini_PutString(ini, GENERAL_INFO, "SCOPE VERSION:", SCOPE_VERSION);
    PutParametersToIni(ini);
    const bool written = Ini_WriteToFile(ini, panelSettings.parameterFilePath) == 0;
    const int error = errno;
    Ini_Dispose(ini);
    if (!written) {
        const std::string text = FileNotWrittenText("The parameter file", panelSettings.parameterFilePath, error) +
                                 "\nAn existing file of that name is left as it was.";
        MessagePopup("ATTENTION!", text.c_str());
    }
}

void PutParametersToIni(IniText ini)
{
    for (int i = 0; i < PARAMETER_COUNT; ++i)
        Ini_PutInt(ini, PARAMETER_SECTION, parameterTable[i].key, ParameterWord(currentParameters, i));
}

void LoadParameterFile()
{
    if (SelectParameterFile(false) != VAL_EXISTING_FILE_SELECTED) {
        MessagePopup("ATTENTION!", "No file was selected!");
        return;
    }
    IniText ini = Ini_New(0);
    Ini_ReadFromFile(ini, panelSettings.parameterFilePath);
    if (AcceptGeneralInfo(ini, "FILE TYPE:", PARAMETER_FILE_TYPE,
                          "Selected file is not a parameter file! \nDo you want to proceed anyway?") &&
        AcceptGeneralInfo(ini, "SCOPE VERSION:", SCOPE_VERSION,
                          "Selected file and scope version do not match! \nDo you want to proceed anyway?"))
        GetParametersFromIni(ini);
    Ini_Dispose(ini);
    WriteParameterControls();
    UpdateParameterControls();
}

void GetParametersFromIni(IniText ini)
{
    std::string message = "Following parameter could not be read \nand where set to default value:\n\n";
    bool allRead = true;
    for (int i = 0; i < PARAMETER_COUNT; ++i) {
        int value = 0;
        if (Ini_GetInt(ini, PARAMETER_SECTION, parameterTable[i].key, &value) == 1) {
            ParameterWord(currentParameters, i) = static_cast<uint16_t>(value);
        } else {
            ParameterWord(currentParameters, i) = parameterTable[i].fileDefault;
            allRead = false;
            message += parameterTable[i].key;
            message += "\n";
        }
    }
    if (!allRead)
        MessagePopup("Attention!", message.c_str());
}
