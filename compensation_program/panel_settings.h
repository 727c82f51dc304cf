// "PanelSettings.cfg" of the compensation program: window state, the last data and
// equation files, the server history, the communication settings and the POTENCY
// (polynomial order) of each channel.
#pragma once

#include "program_common/shared_settings.h"

#include "platform/utility/utility.h"

constexpr const char* POTENCY_SECTION = "POTENCY";

struct ProgramPaths {
    char projectDir[MAX_PATHNAME_LEN] = {};
    char panelSettingsPath[MAX_PATHNAME_LEN] = {};  // projectDir + "PanelSettings.cfg"
    char dataFilePath[MAX_PATHNAME_LEN] = {};       // last data file chosen
    char equationFilePath[MAX_PATHNAME_LEN] = {};   // last equation file chosen
};

extern ProgramPaths paths;

// projectDir and panelSettingsPath from the program directory.
void SetProgramPaths();
void ResetProgramPaths();

void LoadPanelSettings();
// A file that cannot be written is told as ReportSettingsNotSaved tells it.
void SavePanelSettings(SettingsSave when);

// The program's own settings files in its directory: no save dialog replaces them.
extern const char* const OWN_SETTINGS_FILES[];
extern const int OWN_SETTINGS_FILE_COUNT;


// Copies a path into a buffer of MAX_PATHNAME_LEN; a path that does not fit leaves
// the buffer empty rather than naming another file.
void SetPath(char target[MAX_PATHNAME_LEN], const char* path);
