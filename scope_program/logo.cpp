// The logo picture and the info texts of the main panel, from two optional files of
// the program directory. Nothing here is reported: a file or item that is missing or
// wrong only leaves its default.
#include "scope_program/logo.h"

#include <cstdio>
#include <cstring>

#include "platform/ini/ini.h"
#include "platform/ui/ui.h"
#include "scope_program/startup.h"

namespace {

// Drops a UTF-8 sequence that the buffer limit cut short, so the text stays valid.
void DropCutCharacter(char* text)
{
    size_t n = std::strlen(text);
    size_t start = n;
    while (start > 0 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80)
        --start;
    if (start == 0)
        return;
    const unsigned char lead = static_cast<unsigned char>(text[start - 1]);
    const size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (lead >= 0xC0 && n - (start - 1) < need)
        text[start - 1] = '\0';
}

// An integer item counts only when it is there and parses.
bool GetLogoInt(IniText ini, const char* section, const char* item, int* value)
{
    return Ini_GetInt(ini, section, item, value) == 1;
}

void ReadInfoTexts(IniText ini)
{
    for (int n = 1; n <= INFO_TEXT_SECTIONS; ++n) {
        char section[32];
        std::snprintf(section, sizeof section, "SHOW INFO TEXT %d", n);
        char text[INFO_TEXT_SIZE];
        if (Ini_GetStringIntoBuffer(ini, section, "TEXT", text, sizeof text) == 1)
            DropCutCharacter(text);
        else
            std::snprintf(text, sizeof text, "%s", SCOPE_VERSION);
        int top = 0, left = 0, size = 0, bgColor = 0, textColor = 0;
        const bool complete = GetLogoInt(ini, section, "TOP", &top) &&
                              GetLogoInt(ini, section, "LEFT", &left) &&
                              GetLogoInt(ini, section, "SIZE", &size) &&
                              GetLogoInt(ini, section, "BG_COLOR", &bgColor) &&
                              GetLogoInt(ini, section, "TEXT_COLOR", &textColor);
        if (complete)
            AddInfoText(text, left, top, size, bgColor, textColor);
    }
}

} // namespace

void LoadLogo()
{
    GetProjectDir(panels.projectDir);
    char logoPath[MAX_PATHNAME_LEN];
    char settingsPath[MAX_PATHNAME_LEN];
    ProgramDirPath(logoPath, LOGO_FILE_NAME);
    ProgramDirPath(settingsPath, LOGO_SETTINGS_FILE_NAME);
    const int m = panels.mainPanel;

    if (GetFileInfo(settingsPath, nullptr) == 1) {
        IniText iniHandle = Ini_New(0);
        // A file that cannot be read leaves the object empty: every item is absent.
        Ini_ReadFromFile(iniHandle, settingsPath);
        int frameColor = VAL_WHITE;
        if (!GetLogoInt(iniHandle, "DECORATION", "ATTR_FRAME_COLOR", &frameColor))
            frameColor = VAL_WHITE;
        SetCtrlAttribute(m, MAINP_LOGO_FRAME, ATTR_FRAME_COLOR, frameColor);
        int top = LOGO_DEFAULT_TOP, left = LOGO_DEFAULT_LEFT;
        if (!GetLogoInt(iniHandle, "LOGO FILE POSITION", "ATTR_TOP", &top))
            top = LOGO_DEFAULT_TOP;
        if (!GetLogoInt(iniHandle, "LOGO FILE POSITION", "ATTR_LEFT", &left))
            left = LOGO_DEFAULT_LEFT;
        SetCtrlAttribute(m, MAINP_LOGO, ATTR_TOP, top);
        SetCtrlAttribute(m, MAINP_LOGO, ATTR_LEFT, left);
        ReadInfoTexts(iniHandle);
        Ini_Dispose(iniHandle);
    } else {
        AddInfoText(SCOPE_VERSION, INFO_TEXT_DEFAULT_LEFT, INFO_TEXT_DEFAULT_TOP, INFO_TEXT_DEFAULT_SIZE,
                    VAL_WHITE, VAL_BLACK);
    }

    if (GetFileInfo(logoPath, nullptr) == 1) {
        DisplayImageFile(m, MAINP_LOGO, logoPath);
        SetCtrlAttribute(m, MAINP_LOGO, ATTR_VISIBLE, 1);
    }
}

void AddInfoText(const char* text, int left, int top, int size, int bgColor, int textColor)
{
    const int m = panels.mainPanel;
    const int id = NewCtrl(m, CTRL_TEXT_MSG, "", top, left);
    if (id < 0)
        return;
    SetCtrlAttribute(m, id, ATTR_TEXT_FONT, INFO_TEXT_FONT);
    SetCtrlAttribute(m, id, ATTR_TEXT_BGCOLOR, bgColor);
    SetCtrlAttribute(m, id, ATTR_TEXT_COLOR, textColor);
    SetCtrlAttribute(m, id, ATTR_TEXT_POINT_SIZE, size);
    SetCtrlVal(m, id, text);
}
