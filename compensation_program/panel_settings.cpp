#include "compensation_program/panel_settings.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "compensation_program/compensation.h"
#include "compensation_program/interface_panel.h"
#include "compensation_program/startup.h"
#include "platform/ini/ini.h"
#include "sensor_link/link.h"

ProgramPaths paths;

namespace {

constexpr const char* GENERAL_SECTION = "GENERAL INFO";
constexpr const char* FILE_TYPE_TAG = "FILE TYPE";
constexpr const char* POSITION_SECTION = "PANEL POSITION";
constexpr const char* DIRECTORIES_SECTION = "DIRECTORIES";
constexpr const char* ADDRESSES_SECTION = "IP ADDRESSES";

constexpr int DEFAULT_LEFT = 10;
constexpr int DEFAULT_TOP = 40;
constexpr int DEFAULT_WIDTH = 790;
constexpr int DEFAULT_HEIGHT = 548;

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
    return Ini_GetInt(ini, section, tag, &value) == 1 ? value : fallback;
}

void ReadPath(IniText ini, const char* tag, char target[MAX_PATHNAME_LEN])
{
    char buffer[MAX_PATHNAME_LEN] = {};
    if (Ini_GetStringIntoBuffer(ini, DIRECTORIES_SECTION, tag, buffer, sizeof buffer) == 1)
        SetPath(target, buffer);
    else
        SetPath(target, paths.projectDir);
}

void ApplyWindowState(IniText ini)
{
    const int main = panels.mainPanel;
    int zoom = 0;
    if (Ini_GetInt(ini, POSITION_SECTION, "MAINPANEL FULLSCREEN", &zoom) != 1)
        return;
    if (zoom == VAL_MAXIMIZE) {
        SetPanelAttribute(main, ATTR_WINDOW_ZOOM, VAL_MAXIMIZE);
        return;
    }
    const int left = GetIntOr(ini, POSITION_SECTION, "MAINPANEL LEFT", DEFAULT_LEFT);
    const int top = GetIntOr(ini, POSITION_SECTION, "MAINPANEL TOP", DEFAULT_TOP);
    const int width = GetIntOr(ini, POSITION_SECTION, "MAINPANEL WIDTH", DEFAULT_WIDTH);
    const int height = GetIntOr(ini, POSITION_SECTION, "MAINPANEL HEIGHT", DEFAULT_HEIGHT);
    SetPanelPos(main, top, left);
    SetPanelSize(main, height, width);
}

void ReadServerHistory(IniText ini)
{
    int n = 0;
    if (Ini_GetInt(ini, ADDRESSES_SECTION, "LIST ITEMS", &n) != 1)
        return;
    n = std::min(n, SERVER_HISTORY_MAX);
    int next = 0;
    for (int k = 1; k <= n; ++k) {
        char tag[32];
        std::snprintf(tag, sizeof tag, "IP ADDR %d", k);
        char entry[ITEM_BUFFER] = {};
        if (Ini_GetStringIntoBuffer(ini, ADDRESSES_SECTION, tag, entry, sizeof entry) == 1)
            Combo_InsertComboItem(panels.interfacePanel, INTERFACEP_SERVER, next++, entry);
    }
}

void ReadPotency(IniText ini)
{
    for (int ch = 0; ch < CHANNEL_COUNT_MAX; ++ch) {
        int order = GetIntOr(ini, POTENCY_SECTION, PotencyTag(ch), POTENCY_DEFAULT);
        // Each channel has five coefficient slots: an order outside 0..4 must not reach the fit.
        order = std::clamp(order, 0, MAX_POLY_ORDER);
        SetCtrlVal(panels.dataPages[ch], PAGE_POTENCY, order);
    }
}

} // namespace

void SetPath(char target[MAX_PATHNAME_LEN], const char* path)
{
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
    if (GetProjectDir(paths.projectDir) < 0)
        paths.projectDir[0] = '\0';
    char path[2 * MAX_PATHNAME_LEN];
    std::snprintf(path, sizeof path, "%s%c%s", paths.projectDir, PATH_SEPARATOR,
                  SETTINGS_FILE_NAME);
    SetPath(paths.panelSettingsPath, path);
}

void ResetProgramPaths() { paths = ProgramPaths{}; }

void DialogDirectory(const char* path, char directory[MAX_PATHNAME_LEN])
{
    std::error_code error;
    if (path && path[0] && std::filesystem::is_directory(path, error)) {
        char withSeparator[2 * MAX_PATHNAME_LEN];
        const size_t n = std::strlen(path);
        const char separator[2] = {PATH_SEPARATOR, '\0'};
        std::snprintf(withSeparator, sizeof withSeparator, "%s%s", path,
                      path[n - 1] == PATH_SEPARATOR ? "" : separator);
        SetPath(directory, withSeparator);
        return;
    }
    char drive[MAX_PATHNAME_LEN] = {};
    char dir[MAX_PATHNAME_LEN] = {};
    SplitPath(path ? path : "", drive, dir, nullptr);
    char joined[2 * MAX_PATHNAME_LEN];
    std::snprintf(joined, sizeof joined, "%s%s", drive, dir);
    SetPath(directory, joined);
}

void LoadPanelSettings()
{
    SetPath(paths.dataFilePath, paths.projectDir);
    SetPath(paths.equationFilePath, paths.projectDir);
    if (GetFileInfo(paths.panelSettingsPath, nullptr) != 1)
        return;

    IniText ini = NewSettingsIni();
    Ini_ReadFromFile(ini, paths.panelSettingsPath);
    char fileType[ITEM_BUFFER] = {};
    Ini_GetStringIntoBuffer(ini, GENERAL_SECTION, FILE_TYPE_TAG, fileType, sizeof fileType);
    if (std::strcmp(fileType, SETTINGS_FILE_TYPE) == 0) {
        ApplyWindowState(ini);
        ReadPath(ini, "DATA FILE", paths.dataFilePath);
        ReadPath(ini, "EQUATION FILE", paths.equationFilePath);
        ReadServerHistory(ini);
        ReadPotency(ini);
    }
    Ini_Dispose(ini);
}

void SavePanelSettings()
{
    const int main = panels.mainPanel;
    const int iface = panels.interfacePanel;
    IniText ini = Ini_New(0);
    Ini_PutString(ini, GENERAL_SECTION, FILE_TYPE_TAG, SETTINGS_FILE_TYPE);

    int zoom = 0, left = 0, top = 0, width = 0, height = 0;
    GetPanelAttribute(main, ATTR_WINDOW_ZOOM, &zoom);
    GetPanelAttribute(main, ATTR_LEFT, &left);
    GetPanelAttribute(main, ATTR_TOP, &top);
    GetPanelAttribute(main, ATTR_WIDTH, &width);
    GetPanelAttribute(main, ATTR_HEIGHT, &height);
    Ini_PutInt(ini, POSITION_SECTION, "MAINPANEL FULLSCREEN", zoom);
    Ini_PutInt(ini, POSITION_SECTION, "MAINPANEL LEFT", left);
    Ini_PutInt(ini, POSITION_SECTION, "MAINPANEL TOP", top);
    Ini_PutInt(ini, POSITION_SECTION, "MAINPANEL WIDTH", width);
    Ini_PutInt(ini, POSITION_SECTION, "MAINPANEL HEIGHT", height);

    Ini_PutString(ini, DIRECTORIES_SECTION, "DATA FILE", paths.dataFilePath);
    Ini_PutString(ini, DIRECTORIES_SECTION, "EQUATION FILE", paths.equationFilePath);

    int count = 0;
    Combo_GetComboAttribute(iface, INTERFACEP_SERVER, ATTR_COMBO_ITEM_COUNT, &count);
    count = std::clamp(count, 0, SERVER_HISTORY_MAX);
    Ini_PutInt(ini, ADDRESSES_SECTION, "LIST ITEMS", count);
    for (int i = 0; i < count; ++i) {
        char tag[32];
        std::snprintf(tag, sizeof tag, "IP ADDR %d", i + 1);
        char entry[ITEM_BUFFER] = {};
        Combo_GetValueFromIndex(iface, INTERFACEP_SERVER, i, entry, sizeof entry);
        Ini_PutString(ini, ADDRESSES_SECTION, tag, entry);
    }

    ReadComSettingsControls();
    PutComSettingsToIni(ini);

    for (int ch = 0; ch < CHANNEL_COUNT_MAX; ++ch) {
        int order = POTENCY_DEFAULT;
        GetCtrlVal(panels.dataPages[ch], PAGE_POTENCY, &order);
        Ini_PutInt(ini, POTENCY_SECTION, PotencyTag(ch), order);
    }

    Ini_WriteToFile(ini, paths.panelSettingsPath);
    Ini_Dispose(ini);
}
