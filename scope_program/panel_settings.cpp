// "PanelSettings.cfg": read once at start, written on ACCEPT and on closing.
#include "scope_program/panel_settings.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include <sys/stat.h>

#include "platform/ui/ui.h"
#include "scope_program/comm_page.h"
#include "scope_program/recorder.h"
#include "scope_program/startup.h"
#include "sensor_link/link.h"

PanelSettings panelSettings;

namespace {

constexpr const char* GENERAL_INFO = "GENERAL INFO";
constexpr const char* PANEL_POSITION = "PANEL POSITION";
constexpr const char* DIRECTORIES = "DIRECTORIES";
constexpr const char* IP_ADDRESSES = "IP ADDRESSES";
constexpr const char* RECORD_FILE_NAME = "RecordFile.dat";

// Window geometry for items that are missing or not a number.
constexpr int DEFAULT_LEFT = 10;
constexpr int DEFAULT_TOP = 40;

struct PathItem {
    const char* tag;
    char* path;
};

void SetDefaultPaths()
{
    PanelSettings& s = panelSettings;
    CopyText(s.parameterFilePath, sizeof s.parameterFilePath, panels.projectDir);
    CopyText(s.hardwareFilePath, sizeof s.hardwareFilePath, panels.projectDir);
    ProgramDirPath(s.recordFilePath, RECORD_FILE_NAME);
    s.sensorId[0] = '\0';
}

int GetIntOr(IniText ini, const char* section, const char* tag, int fallback)
{
    int value = 0;
    return Ini_GetInt(ini, section, tag, &value) == 1 ? value : fallback;
}

void LoadWindow(IniText ini)
{
    int zoom = 0;
    if (Ini_GetInt(ini, PANEL_POSITION, "MAINPANEL FULLSCREEN", &zoom) != 1)
        return;
    const int m = panels.mainPanel;
    if (zoom == VAL_MAXIMIZE) {
        SetPanelAttribute(m, ATTR_WINDOW_ZOOM, VAL_MAXIMIZE);
        return;
    }
    const int left = GetIntOr(ini, PANEL_POSITION, "MAINPANEL LEFT", DEFAULT_LEFT);
    const int top = GetIntOr(ini, PANEL_POSITION, "MAINPANEL TOP", DEFAULT_TOP);
    const int width = GetIntOr(ini, PANEL_POSITION, "MAINPANEL WIDTH", MAINP_DEFAULT_WIDTH);
    const int height = GetIntOr(ini, PANEL_POSITION, "MAINPANEL HEIGHT", MAINP_DEFAULT_HEIGHT);
    SetPanelPos(m, top, left);
    SetPanelSize(m, height, width);
}

void LoadServerHistory(IniText ini)
{
    int n = 0;
    if (Ini_GetInt(ini, IP_ADDRESSES, "LIST ITEMS", &n) != 1)
        return;
    if (n > SERVER_HISTORY_MAX)
        n = SERVER_HISTORY_MAX;
    int next = 0;
    for (int k = 1; k <= n; ++k) {
        char tag[32];
        char entry[1024];
        std::snprintf(tag, sizeof tag, "IP ADDR %d", k);
        if (Ini_GetStringIntoBuffer(ini, IP_ADDRESSES, tag, entry, sizeof entry) == 1)
            Combo_InsertComboItem(panels.commPage, COMM_SERVER, next++, entry);
    }
}

} // namespace

void DialogStartDirectory(const char* path, char* directory, size_t size)
{
    struct stat st {};
    if (stat(path, &st) == 0 && S_ISDIR(st.st_mode)) {
        std::snprintf(directory, size, "%s%c", path, PATH_SEPARATOR);
        return;
    }
    char drive[MAX_PATHNAME_LEN] = {};
    char dir[MAX_PATHNAME_LEN] = {};
    SplitPath(path, drive, dir, nullptr);
    std::snprintf(directory, size, "%s%s", drive, dir);
}

void LoadPanelSettings()
{
    SetDefaultPaths();
    PanelSettings& s = panelSettings;
    if (GetFileInfo(panels.panelSettingsPath, nullptr) >= 1) {
        IniText ini = NewSettingsIni();
        Ini_ReadFromFile(ini, panels.panelSettingsPath);
        char fileType[1024] = {};
        Ini_GetStringIntoBuffer(ini, GENERAL_INFO, SETTINGS_FILE_TYPE_KEY, fileType, sizeof fileType);
        if (std::strcmp(fileType, SETTINGS_FILE_TYPE) == 0) {
            Ini_GetStringIntoBuffer(ini, GENERAL_INFO, "PANEL ID:", s.sensorId, sizeof s.sensorId);
            LoadWindow(ini);
            const PathItem paths[] = {{"PARAMETER FILE", s.parameterFilePath},
                                      {"RECORDER FILE", s.recordFilePath},
                                      {"HARDWARE INI FILE", s.hardwareFilePath}};
            for (const PathItem& item : paths) {
                char value[MAX_PATHNAME_LEN] = {};
                if (Ini_GetStringIntoBuffer(ini, DIRECTORIES, item.tag, value, sizeof value) == 1)
                    CopyText(item.path, MAX_PATHNAME_LEN, value);
            }
            LoadServerHistory(ini);
        }
        Ini_Dispose(ini);
    }
    SetCtrlVal(panels.recorderPage, RECORDER_FILE_PATH, s.recordFilePath);
    SetCtrlVal(panels.commPage, COMM_SENSOR_ID, s.sensorId);
    SetCtrlVal(panels.recorderPage, RECORDER_SENSOR_ID, s.sensorId);
}

void SavePanelSettings()
{
    const PanelSettings& s = panelSettings;
    const int m = panels.mainPanel;
    char sensorIdText[SENSOR_ID_SIZE] = {};
    GetCtrlVal(panels.commPage, COMM_SENSOR_ID, sensorIdText, sizeof sensorIdText);

    IniText ini = NewSettingsIni();
    Ini_PutString(ini, GENERAL_INFO, SETTINGS_FILE_TYPE_KEY, SETTINGS_FILE_TYPE);
    Ini_PutString(ini, GENERAL_INFO, "SCOPE VERSION:", SCOPE_VERSION);
    Ini_PutString(ini, GENERAL_INFO, "PANEL ID:", sensorIdText);

    const std::pair<const char*, int> geometry[] = {{"MAINPANEL FULLSCREEN", ATTR_WINDOW_ZOOM},
                                                    {"MAINPANEL LEFT", ATTR_LEFT},
                                                    {"MAINPANEL TOP", ATTR_TOP},
                                                    {"MAINPANEL WIDTH", ATTR_WIDTH},
                                                    {"MAINPANEL HEIGHT", ATTR_HEIGHT}};
    for (const auto& [tag, attribute] : geometry) {
        int value = 0;
        GetPanelAttribute(m, attribute, &value);
        Ini_PutInt(ini, PANEL_POSITION, tag, value);
    }

    Ini_PutString(ini, DIRECTORIES, "PARAMETER FILE", s.parameterFilePath);
    Ini_PutString(ini, DIRECTORIES, "RECORDER FILE", s.recordFilePath);
    Ini_PutString(ini, DIRECTORIES, "HARDWARE INI FILE", s.hardwareFilePath);

    int n = 0;
    Combo_GetComboAttribute(panels.commPage, COMM_SERVER, ATTR_COMBO_ITEM_COUNT, &n);
    if (n > SERVER_HISTORY_MAX)
        n = SERVER_HISTORY_MAX;
    if (n < 0)
        n = 0;
    Ini_PutInt(ini, IP_ADDRESSES, "LIST ITEMS", n);
    for (int i = 0; i < n; ++i) {
        char tag[32];
        char entry[1024] = {};
        std::snprintf(tag, sizeof tag, "IP ADDR %d", i + 1);
        Combo_GetValueFromIndex(panels.commPage, COMM_SERVER, i, entry, sizeof entry);
        Ini_PutString(ini, IP_ADDRESSES, tag, entry);
    }

    ReadComSettingsControls();
    PutComSettingsToIni(ini);
    Ini_WriteToFile(ini, panels.panelSettingsPath);
    Ini_Dispose(ini);
}
