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
void SavePanelSettings();
