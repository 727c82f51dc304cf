/*
 * Loads and saves the program's settings file and keeps the program paths. SetProgramPaths must
 * run first, because load and save both use panelSettingsPath. LoadPanelSettings first sets the
 * data and equation paths to the project directory. It overwrites them, together with window
 * state, server history and POTENCY, only when the file reads and its FILE TYPE matches.
 * SavePanelSettings always builds a fresh file from the current controls and paths.
 */
#include "compensation_program/panel_settings.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "compensation_program/compensation.h"
#include "compensation_program/interface_panel.h"
#include "compensation_program/startup.h"
#include "platform/ini/ini.h"
#include "platform/rs232/rs232.h"
#include "sensor_link/link.h"
#include "program_common/shared_settings.h"

ProgramPaths paths;

const char* const OWN_SETTINGS_FILES[] = {SETTINGS_FILE_NAME, SERIAL_PORTS_FILE_NAME};
// The count is derived from the array, so adding a name to OWN_SETTINGS_FILES also updates it.
const int OWN_SETTINGS_FILE_COUNT = static_cast<int>(sizeof OWN_SETTINGS_FILES / sizeof OWN_SETTINGS_FILES[0]);

namespace {

constexpr const char* GENERAL_SECTION = "GENERAL INFO";
constexpr const char* FILE_TYPE_TAG = "FILE TYPE";
constexpr const char* DIRECTORIES_SECTION = "DIRECTORIES";

constexpr int ITEM_BUFFER = 1024;

// The six POTENCY tags carry one trailing blank; the library stores and compares them trimmed.
const char* PotencyTag(int channel)
{
    static const char* const tags[CHANNEL_COUNT_MAX] = {"CH0 ", "CH1 ", "CH2 ",
                                                        "CH3 ", "CH4 ", "CH5 "};
    return tags[channel];
}

int GetIntOr(IniText ini, const char* section, const char* tag, int fallback)
{
    int value = fallback;
    // Only an answer of 1 (tag found and read) returns the read value; any other answer returns
    // the fallback, not whatever the call left in value.
    return Ini_GetInt(ini, section, tag, &value) == 1 ? value : fallback;
}

void ReadPath(IniText ini, const char* tag, char target[MAX_PATHNAME_LEN])
{
    char buffer[MAX_PATHNAME_LEN] = {};
    // A missing DATA FILE or EQUATION FILE tag falls back to the project directory.
    if (Ini_GetStringIntoBuffer(ini, DIRECTORIES_SECTION, tag, buffer, sizeof buffer) == 1)
        SetPath(target, buffer);
    else
        SetPath(target, paths.projectDir);
}

void ReadPotency(IniText ini)
{
    for (int ch = 0; ch < CHANNEL_COUNT_MAX; ++ch) {
        // A missing tag gives POTENCY_DEFAULT; a stored order above MAX_POLY_ORDER is cut to
        // MAX_POLY_ORDER, and a negative one to 0.
        int order = GetIntOr(ini, POTENCY_SECTION, PotencyTag(ch), POTENCY_DEFAULT);
        // Each channel has five coefficient slots: an order outside 0..4 must not reach the fit.
        order = std::clamp(order, 0, MAX_POLY_ORDER);
        SetCtrlVal(panels.dataPages[ch], PAGE_POTENCY, order);
    }
}

} // namespace

void SetPath(char target[MAX_PATHNAME_LEN], const char* path)
{
    // A path of MAX_PATHNAME_LEN characters or more leaves no room for the terminator and is
    // refused as a whole, never cut short.
    const size_t n = path ? std::strlen(path) : 0;
    if (n >= MAX_PATHNAME_LEN) {
        target[0] = '\0';
        return;
    }
    std::memcpy(target, path, n);
    target[n] = '\0';
}

void SetProgramPaths()
{
    // If the lookup fails, projectDir stays empty, and the settings path becomes the separator
    // followed by the file name.
    if (GetProjectDir(paths.projectDir) < 0)
        paths.projectDir[0] = '\0';
    // Twice the path length, so directory plus separator plus name fits here; SetPath then refuses
    // a result that is too long, leaving panelSettingsPath empty.
    char path[2 * MAX_PATHNAME_LEN];
    std::snprintf(path, sizeof path, "%s%c%s", paths.projectDir, PATH_SEPARATOR,
                  SETTINGS_FILE_NAME);
    SetPath(paths.panelSettingsPath, path);
}

void ResetProgramPaths() { paths = ProgramPaths{}; }

void LoadPanelSettings()
{
    SetPath(paths.dataFilePath, paths.projectDir);
    SetPath(paths.equationFilePath, paths.projectDir);
    IniText ini = NewSettingsIni();
    // An unreadable file leaves the data and equation paths at the project directory and leaves
    // the controls as they were.
    if (!ReadSettingsFile(ini, paths.panelSettingsPath)) {
        Ini_Dispose(ini);
        return;
    }
    char fileType[ITEM_BUFFER] = {};
    Ini_GetStringIntoBuffer(ini, GENERAL_SECTION, FILE_TYPE_TAG, fileType, sizeof fileType);
    // A file of another type is read but ignored, so none of its values reach the panels.
    if (std::strcmp(fileType, SETTINGS_FILE_TYPE) == 0) {
        LoadWindowState(ini, panels.mainPanel);
        ReadPath(ini, "DATA FILE", paths.dataFilePath);
        ReadPath(ini, "EQUATION FILE", paths.equationFilePath);
        LoadServerHistory(ini, panels.interfacePanel, INTERFACEP_SERVER);
        ReadPotency(ini);
    }
    Ini_Dispose(ini);
}

void SavePanelSettings(SettingsSave when)
{
    const int main = panels.mainPanel;
    const int iface = panels.interfacePanel;
    // The file is built from nothing, so tags that were in the old file but are not written here
    // are dropped on save.
    IniText ini = Ini_New(0);
    Ini_PutString(ini, GENERAL_SECTION, FILE_TYPE_TAG, SETTINGS_FILE_TYPE);

    PutWindowState(ini, main);

    Ini_PutString(ini, DIRECTORIES_SECTION, "DATA FILE", paths.dataFilePath);
    Ini_PutString(ini, DIRECTORIES_SECTION, "EQUATION FILE", paths.equationFilePath);

    PutServerHistory(ini, iface, INTERFACEP_SERVER);

    // The communication controls are read into the shared settings first, so the file gets what
    // INTERFACEP shows now.
    ReadComSettingsControls();
    PutComSettingsToIni(ini);

    // Every channel's POTENCY is written under its tag, whether or not it came from the file.
    for (int ch = 0; ch < CHANNEL_COUNT_MAX; ++ch) {
        int order = POTENCY_DEFAULT;
        GetCtrlVal(panels.dataPages[ch], PAGE_POTENCY, &order);
        Ini_PutInt(ini, POTENCY_SECTION, PotencyTag(ch), order);
    }

    // errno is passed straight after the failing write, before Ini_Dispose runs.
    if (Ini_WriteToFile(ini, paths.panelSettingsPath) < 0)
        ReportSettingsNotSaved(paths.panelSettingsPath, errno, when);
    Ini_Dispose(ini);
}
