// The settings file "PanelSettings.cfg": window, paths, server history, sensor ID
// and the communication settings.
#pragma once

#include <cstddef>

#include "platform/utility/utility.h"
#include "program_common/shared_settings.h"

constexpr const char* SETTINGS_FILE_TYPE_KEY = "FILE TYPE:";
constexpr int SENSOR_ID_SIZE = 100;

struct PanelSettings {
    char parameterFilePath[MAX_PATHNAME_LEN] = {};
    char recordFilePath[MAX_PATHNAME_LEN] = {};
    char hardwareFilePath[MAX_PATHNAME_LEN] = {};
    char sensorId[SENSOR_ID_SIZE] = {};
};
extern PanelSettings panelSettings;

void LoadPanelSettings();
// A file that cannot be written is told as ReportSettingsNotSaved tells it.
void SavePanelSettings(SettingsSave when);

// The program's own settings files in its directory: no save dialog replaces them.
extern const char* const OWN_SETTINGS_FILES[];
extern const int OWN_SETTINGS_FILE_COUNT;
// SelectSaveFile with them.
int SelectScopeSaveFile(const char* directory, const char* defaultName, const char* filter, const char* title,
                        int buttonLabel, char* path);
