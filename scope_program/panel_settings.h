// The settings file "PanelSettings.cfg": window, paths, server history, sensor ID
// and the communication settings.
#pragma once

#include <cstddef>

#include "platform/utility/utility.h"

constexpr const char* SETTINGS_FILE_TYPE_KEY = "FILE TYPE:";
constexpr int SENSOR_ID_SIZE = 100;
constexpr int SERVER_HISTORY_MAX = 10;

struct PanelSettings {
    char parameterFilePath[MAX_PATHNAME_LEN] = {};
    char recordFilePath[MAX_PATHNAME_LEN] = {};
    char hardwareFilePath[MAX_PATHNAME_LEN] = {};
    char sensorId[SENSOR_ID_SIZE] = {};
};
extern PanelSettings panelSettings;

// The start directory of a file dialog for a remembered path: the path itself when it
// names a directory (the program directory at first), else its drive and directory.
void DialogStartDirectory(const char* path, char* directory, size_t size);

void LoadPanelSettings();
void SavePanelSettings();
