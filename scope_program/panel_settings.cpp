// "PanelSettings.cfg": read once at start, written on ACCEPT and on closing.
#include "scope_program/panel_settings.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/rs232/rs232.h"
#include "platform/ui/ui.h"
#include "scope_access/access_codes.h"
#include "scope_program/comm_page.h"
#include "scope_program/logo.h"
#include "scope_program/recorder.h"
#include "scope_program/startup.h"
#include "sensor_link/link.h"
#include "program_common/shared_settings.h"

// The one shared record of paths and sensor ID: LoadPanelSettings fills it, SavePanelSettings
// writes its three paths, and the print report reads its sensorId.
PanelSettings panelSettings;

const char* const OWN_SETTINGS_FILES[] = {SETTINGS_FILE_NAME, ACCESS_CODES_FILE_NAME, SERIAL_PORTS_FILE_NAME,
                                          LOGO_SETTINGS_FILE_NAME};
// The count is taken from the array's size, so a name added to the list is counted without another
// change.
const int OWN_SETTINGS_FILE_COUNT = static_cast<int>(sizeof OWN_SETTINGS_FILES / sizeof OWN_SETTINGS_FILES[0]);

int SelectScopeSaveFile(const char* directory, const char* defaultName, const char* filter, const char* title,
                        int buttonLabel, char* path)
{
    // The project directory and the list of the program's own files go to SelectSaveFile with
    // every call, so no save made through this wrapper can land on one of them.
    return SelectSaveFile(directory, defaultName, filter, title, buttonLabel, path, panels.projectDir,
                          OWN_SETTINGS_FILES, OWN_SETTINGS_FILE_COUNT);
}

namespace {

constexpr const char* GENERAL_INFO = "GENERAL INFO";
constexpr const char* DIRECTORIES = "DIRECTORIES";
constexpr const char* RECORD_FILE_NAME = "RecordFile.dat";

struct PathItem {
    const char* tag;
    char* path;
};

// The values in force when the settings file is missing, unreadable, of another type, or lacks a
// key: both INI paths start at the project directory, the record file is RecordFile.dat in the
// program directory, and the sensor ID is empty.
void SetDefaultPaths()
{
    PanelSettings& s = panelSettings;
    CopyText(s.parameterFilePath, sizeof s.parameterFilePath, panels.projectDir);
    CopyText(s.hardwareFilePath, sizeof s.hardwareFilePath, panels.projectDir);
    ProgramDirPath(s.recordFilePath, RECORD_FILE_NAME);
    s.sensorId[0] = '\0';
}

} // namespace

void LoadPanelSettings()
{
    SetDefaultPaths();
    PanelSettings& s = panelSettings;
    IniText ini = NewSettingsIni();
    if (ReadSettingsFile(ini, panels.panelSettingsPath)) {
        char fileType[1024] = {};
        Ini_GetStringIntoBuffer(ini, GENERAL_INFO, SETTINGS_FILE_TYPE_KEY, fileType, sizeof fileType);
        // A file whose FILE TYPE text differs leaves every default in place, including the window
        // state and the server history.
        if (std::strcmp(fileType, SETTINGS_FILE_TYPE) == 0) {
            Ini_GetStringIntoBuffer(ini, GENERAL_INFO, "PANEL ID:", s.sensorId, sizeof s.sensorId);
            LoadWindowState(ini, panels.mainPanel);
            const PathItem paths[] = {{"PARAMETER FILE", s.parameterFilePath},
                                      {"RECORDER FILE", s.recordFilePath},
                                      {"HARDWARE INI FILE", s.hardwareFilePath}};
            for (const PathItem& item : paths) {
                char value[MAX_PATHNAME_LEN] = {};
                // Only a key that was found (return value 1) replaces its default; each path field
                // is MAX_PATHNAME_LEN long, the same limit passed to CopyText.
                if (Ini_GetStringIntoBuffer(ini, DIRECTORIES, item.tag, value, sizeof value) == 1)
                    CopyText(item.path, MAX_PATHNAME_LEN, value);
            }
            LoadServerHistory(ini, panels.commPage, COMM_SERVER);
        }
    }
    Ini_Dispose(ini);
    // This runs whether or not the file was read, so the controls show the defaults when nothing
    // was loaded.
    SetCtrlVal(panels.recorderPage, RECORDER_FILE_PATH, s.recordFilePath);
    SetCtrlVal(panels.commPage, COMM_SENSOR_ID, s.sensorId);
    SetCtrlVal(panels.recorderPage, RECORDER_SENSOR_ID, s.sensorId);
}

void SavePanelSettings(SettingsSave when)
{
    const PanelSettings& s = panelSettings;
    const int m = panels.mainPanel;
    // The sensor ID is taken from the comm page's control, not from panelSettings.sensorId, so the
    // file holds what is typed now; this function does not update the record.
    char sensorIdText[SENSOR_ID_SIZE] = {};
    GetCtrlVal(panels.commPage, COMM_SENSOR_ID, sensorIdText, sizeof sensorIdText);

    IniText ini = NewSettingsIni();
    Ini_PutString(ini, GENERAL_INFO, SETTINGS_FILE_TYPE_KEY, SETTINGS_FILE_TYPE);
    Ini_PutString(ini, GENERAL_INFO, "SCOPE VERSION:", SCOPE_VERSION);
    Ini_PutString(ini, GENERAL_INFO, "PANEL ID:", sensorIdText);

    PutWindowState(ini, m);

    Ini_PutString(ini, DIRECTORIES, "PARAMETER FILE", s.parameterFilePath);
    Ini_PutString(ini, DIRECTORIES, "RECORDER FILE", s.recordFilePath);
    Ini_PutString(ini, DIRECTORIES, "HARDWARE INI FILE", s.hardwareFilePath);

    PutServerHistory(ini, panels.commPage, COMM_SERVER);

    ReadComSettingsControls();
    PutComSettingsToIni(ini);
    // A negative result is reported together with errno and the caller's SettingsSave value; the
    // INI object is disposed on both paths.
    if (Ini_WriteToFile(ini, panels.panelSettingsPath) < 0)
        ReportSettingsNotSaved(panels.panelSettingsPath, errno, when);
    Ini_Dispose(ini);
}
