/*
 * Carries the settings both programs keep alike between an IniText and the main panel and server
 * combo box, and helps with their file dialogs and failed saves. LoadWindowState and
 * LoadServerHistory copy values from the ini into the panel; PutWindowState and PutServerHistory
 * copy the panel's current state back under the same section and tag names, so a save followed by
 * a load gives the same result. UpdateServerHistory writes the committed server text into the
 * shared linkState settings as well as into the combo box. SelectSaveFile keeps reopening its
 * dialog until the file chosen is not one of the program's own settings files.
 */
#include "program_common/shared_settings.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/ui/ui.h"
#include "platform/utility/utility.h"
#include "sensor_link/link_state.h"

namespace {

constexpr const char* PANEL_POSITION = "PANEL POSITION";
constexpr const char* IP_ADDRESSES = "IP ADDRESSES";
constexpr int DEFAULT_LEFT = 10;
constexpr int DEFAULT_TOP = 40;
constexpr int DEFAULT_WIDTH = 790;
constexpr int DEFAULT_HEIGHT = 548;
constexpr size_t ENTRY_BUFFER = 1024;
// How much of a window's top stays on the screen at least, so its title bar can be reached.
constexpr int REACHABLE_WIDTH = 100;
constexpr int REACHABLE_HEIGHT = 40;

int GetIntOr(IniText ini, const char* section, const char* tag, int fallback)
{
    int value = 0;
    // An answer of 1 means the item was found and read as a number; a missing or malformed item
    // gives the fallback.
    return Ini_GetInt(ini, section, tag, &value) == 1 ? value : fallback;
}

int Bounded(int value, int low, int high)
{
    // When high is below low, low wins: Bounded(5, 10, 3) gives 10, not 3.
    return std::max(low, std::min(value, std::max(low, high)));
}

void HistoryTag(char* tag, size_t size, int number)
{
    // Numbers start at 1, so tags run "IP ADDR 1" to "IP ADDR 10"; loading and saving both build
    // their tags here, so they always match.
    std::snprintf(tag, size, "IP ADDR %d", number);
}

} // namespace

void UpdateServerHistory(int panel, int serverControl)
{
    // The text is read straight into the shared link settings, cut to their buffer size, so the
    // next connection uses it.
    char* text = linkState.settings.ipAdress;
    GetCtrlVal(panel, serverControl, text, sizeof linkState.settings.ipAdress);
    int index = -1;
    // An older copy is removed before the insert: the history [a, b, c] with b committed becomes
    // [b, a, c].
    if (Combo_GetIndexFromValue(panel, serverControl, &index, text) >= 0 && index >= 0)
        Combo_DeleteComboItem(panel, serverControl, index, 1);
    Combo_InsertComboItem(panel, serverControl, 0, text);
    int count = 0;
    Combo_GetComboAttribute(panel, serverControl, ATTR_COMBO_ITEM_COUNT, &count);
    // After the insert the list may hold one entry too many; the entries from index
    // SERVER_HISTORY_MAX on are deleted.
    if (count > SERVER_HISTORY_MAX)
        Combo_DeleteComboItem(panel, serverControl, SERVER_HISTORY_MAX, -1);
}

void LoadWindowState(IniText ini, int mainPanel)
{
    int zoom = 0;
    if (Ini_GetInt(ini, PANEL_POSITION, "MAINPANEL FULLSCREEN", &zoom) != 1)
        return;
    // A maximised window ignores the stored position and size.
    if (zoom == VAL_MAXIMIZE) {
        SetPanelAttribute(mainPanel, ATTR_WINDOW_ZOOM, VAL_MAXIMIZE);
        return;
    }
    int left = GetIntOr(ini, PANEL_POSITION, "MAINPANEL LEFT", DEFAULT_LEFT);
    int top = GetIntOr(ini, PANEL_POSITION, "MAINPANEL TOP", DEFAULT_TOP);
    int width = GetIntOr(ini, PANEL_POSITION, "MAINPANEL WIDTH", DEFAULT_WIDTH);
    int height = GetIntOr(ini, PANEL_POSITION, "MAINPANEL HEIGHT", DEFAULT_HEIGHT);
    // The file may come from another screen, or be edited: the window gets a size that
    // fits the screen it is mostly on, and a place where its title bar can be reached.
    int areaTop = 0, areaLeft = 0, areaHeight = 0, areaWidth = 0;
    // If the screen area cannot be found, the stored size and position are used as they are.
    const bool area = GetScreenArea(top, left, height, width, &areaTop, &areaLeft, &areaHeight, &areaWidth) == 0;
    if (area) {
        width = std::min(width, areaWidth);
        height = std::min(height, areaHeight);
    }
    SetPanelSize(mainPanel, height, width);
    if (area) {
        // The size the window took (a size it refuses leaves the one it had).
        GetPanelAttribute(mainPanel, ATTR_WIDTH, &width);
        GetPanelAttribute(mainPanel, ATTR_HEIGHT, &height);
        // With a screen area at left 0 and 1920 wide and a window 790 wide, left is held between
        // -690 and 1820, so at least 100 pixels of the window stay on the screen.
        const int reachX = std::min(REACHABLE_WIDTH, std::max(width, 1));
        const int reachY = std::min(REACHABLE_HEIGHT, std::max(height, 1));
        left = Bounded(left, areaLeft - width + reachX, areaLeft + areaWidth - reachX);
        top = Bounded(top, areaTop, areaTop + areaHeight - reachY);
    }
    SetPanelPos(mainPanel, top, left);
}

void PutWindowState(IniText ini, int mainPanel)
{
    const std::pair<const char*, int> geometry[] = {{"MAINPANEL FULLSCREEN", ATTR_WINDOW_ZOOM},
                                                    {"MAINPANEL LEFT", ATTR_LEFT},
                                                    {"MAINPANEL TOP", ATTR_TOP},
                                                    {"MAINPANEL WIDTH", ATTR_WIDTH},
                                                    {"MAINPANEL HEIGHT", ATTR_HEIGHT}};
    // The panel's current attributes are stored, including those of a maximised window.
    for (const auto& [tag, attribute] : geometry) {
        int value = 0;
        GetPanelAttribute(mainPanel, attribute, &value);
        Ini_PutInt(ini, PANEL_POSITION, tag, value);
    }
}

void LoadServerHistory(IniText ini, int panel, int serverControl)
{
    int n = 0;
    if (Ini_GetInt(ini, IP_ADDRESSES, "LIST ITEMS", &n) != 1)
        return;
    // A negative count makes the loop below run zero times.
    n = std::min(n, SERVER_HISTORY_MAX);
    int next = 0;
    for (int k = 1; k <= n; ++k) {
        char tag[32];
        char entry[ENTRY_BUFFER] = {};
        HistoryTag(tag, sizeof tag, k);
        if (Ini_GetStringIntoBuffer(ini, IP_ADDRESSES, tag, entry, sizeof entry) == 1)
            Combo_InsertComboItem(panel, serverControl, next++, entry);
    }
}

void PutServerHistory(IniText ini, int panel, int serverControl)
{
    int n = 0;
    Combo_GetComboAttribute(panel, serverControl, ATTR_COMBO_ITEM_COUNT, &n);
    // The clamp also keeps a negative count out of the file.
    n = std::clamp(n, 0, SERVER_HISTORY_MAX);
    Ini_PutInt(ini, IP_ADDRESSES, "LIST ITEMS", n);
    for (int i = 0; i < n; ++i) {
        char tag[32];
        char entry[ENTRY_BUFFER] = {};
        HistoryTag(tag, sizeof tag, i + 1);
        Combo_GetValueFromIndex(panel, serverControl, i, entry, sizeof entry);
        Ini_PutString(ini, IP_ADDRESSES, tag, entry);
    }
}

void DialogStartDirectory(const char* path, char* directory, size_t size)
{
    if (size == 0)
        return;
    directory[0] = '\0';
    if (path == nullptr)
        path = "";
    int n = 0;
    struct stat st {};
    if (path[0] && stat(path, &st) == 0 && S_ISDIR(st.st_mode)) {
        const size_t length = std::strlen(path);
        // A separator is added only when the path does not already end with one: "/data" becomes
        // "/data/".
        const char separator[2] = {path[length - 1] == PATH_SEPARATOR ? '\0' : PATH_SEPARATOR, '\0'};
        n = std::snprintf(directory, size, "%s%s", path, separator);
    } else {
        char drive[MAX_PATHNAME_LEN] = {};
        char dir[MAX_PATHNAME_LEN] = {};
        // A file, a missing path or an empty path gives its directory part instead.
        SplitPath(path, drive, dir, nullptr);
        n = std::snprintf(directory, size, "%s%s", drive, dir);
    }
    // A cut directory would name another place.
    if (n < 0 || static_cast<size_t>(n) >= size)
        directory[0] = '\0';
}

namespace {

// The own settings file that path names, or nullptr.
const char* OwnSettingsFile(const char* path, const char* projectDir, const char* const ownFiles[], int count)
{
    for (int i = 0; i < count; ++i) {
        // Comparing with SameFile lets another spelling of an own file, or a link to it, be caught
        // as well.
        const std::string own = std::string(projectDir) + PATH_SEPARATOR + ownFiles[i];
        if (SameFile(path, own.c_str()) == 1)
            return ownFiles[i];
    }
    return nullptr;
}

} // namespace

int SelectSaveFile(const char* directory, const char* defaultName, const char* filter, const char* title,
                   int buttonLabel, char* path, const char* projectDir, const char* const ownFiles[], int count)
{
    for (;;) {
        char chosen[MAX_PATHNAME_LEN] = {};
        const int answer =
            FileSelectPopup(directory, defaultName, filter, title, buttonLabel, 0, 0, 1, 1, chosen);
        // If the dialog is cancelled or fails, its answer is returned and path is left as it was.
        if (answer <= 0) {
            return answer;
        }
        if (OwnSettingsFile(chosen, projectDir, ownFiles, count) == nullptr) {
            // The whole MAX_PATHNAME_LEN buffer is copied, so path must hold that many bytes.
            std::memcpy(path, chosen, sizeof chosen);
            return answer;
        }
        const std::string message = std::string("The file \n") + chosen +
                                    "\nis one of this program's own settings files and is not replaced."
                                    "\nPlease choose another name.";
        MessagePopup("ATTENTION!", message.c_str());
    }
}

bool ReadSettingsFile(IniText ini, const char* path)
{
    if (Ini_ReadFromFile(ini, path) == 0)
        return true;
    // errno is saved straight after the read, before any other call can change it.
    const int error = errno;
    // ENOENT is a first start and is not reported.
    if (error != ENOENT)
        std::fprintf(stderr, "%s could not be read: %s; the program starts with its default settings\n", path,
                     FileErrorText(error));
    return false;
}

void ReportSettingsNotSaved(const char* path, int error, SettingsSave when)
{
    // At the program's end no window is left, so the report goes to standard error.
    if (when == SettingsSave::AtEnd) {
        std::fprintf(stderr, "%s could not be written: %s; the settings were not saved\n", path, FileErrorText(error));
        return;
    }
    const std::string text = FileNotWrittenText("The settings file", path, error) +
                             "\nThe settings are in use, but they were not saved.";
    MessagePopup("ATTENTION!", text.c_str());
}

std::string FileNotWrittenText(const char* what, const char* path, int error)
{
    return std::string(what) + " \n" + path + "\ncould not be written: " + FileErrorText(error) + ".";
}
