/*
 * Handles the two equation buttons. Save collects the 30 coefficient controls and writes them with
 * WriteEquationFile. Get reads an INI file, asks before using one of another type, puts the values
 * into the controls and recomputes the curves. Both go through SelectEquationFile, which keeps the
 * chosen path in equationFilePath. Items that were present but gave no number are reported in one
 * message after the controls are set.
 */
#include "compensation_program/equation_file.h"

#include <cerrno>
#include <string>
#include <vector>

#include "compensation_program/data_import.h"
#include "compensation_program/fit_curves.h"
#include "compensation_program/panel_settings.h"
#include "compensation_program/startup.h"
#include "compensation_program/visible_text.h"
#include "sensor_link/link.h"

namespace {

constexpr const char* EQUATION_FILE_SPEC = "*.equ";

// The dialog of both buttons; answers its result and, above 0, the path in equationFilePath.
// A save is never made onto one of the program's own settings files.
int SelectEquationFile(bool saving)
{
    char directory[MAX_PATHNAME_LEN] = {};
    DialogStartDirectory(paths.equationFilePath, directory, MAX_PATHNAME_LEN);
    char path[MAX_PATHNAME_LEN] = {};
    const int answer =
        saving ? SelectSaveFile(directory, EQUATION_DEFAULT_NAME, EQUATION_FILE_SPEC, "equation", VAL_OK_BUTTON,
                                path, paths.projectDir, OWN_SETTINGS_FILES, OWN_SETTINGS_FILE_COUNT)
               : FileSelectPopup(directory, EQUATION_DEFAULT_NAME, EQUATION_FILE_SPEC, "equation", VAL_OK_BUTTON, 0,
                                 0, 1, 1, path);
    if (answer > 0)
        SetPath(paths.equationFilePath, path);
    return answer;
}

// One message for every coefficient that was in the file but no number.
void TellUnreadCoefficients(const std::vector<UnreadCoefficient>& unread)
{
    // Lists each unread item as "CHc X^k" with its text, and "..." where that text was cut.
    std::string message = "Following coefficients could not be read \nand were set to 0:\n\n";
    for (const UnreadCoefficient& u : unread)
        message += "CH" + std::to_string(u.channel) + " X^" + std::to_string(u.power) + ": \"" +
                   VisibleText(u.text) + (u.cut ? "...\"\n" : "\"\n");
    MessagePopup("ATTENTION!", message.c_str());
}

} // namespace

int CBF_ButtonSaveEquation(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    if (SelectEquationFile(true) <= 0)
        return 0;
    double values[EQUATION_VALUES] = {};
    // Controls are read in values order: channel j / 5, power 4 - j % 5, the order
    // WriteEquationFile writes.
    for (int j = 0; j < EQUATION_VALUES; ++j)
        GetCtrlVal(panels.mainPanel, MAINP_COEFF_FIRST + j, &values[j]);
    if (WriteEquationFile(paths.equationFilePath, values) < 0) {
        // WriteEquationFile keeps errno from the failed write across its own cleanup, so this text
        // names the write's cause.
        const std::string text = FileNotWrittenText("The equation file", paths.equationFilePath, errno) +
                                 "\nAn existing file of that name is left as it was.";
        MessagePopup("ATTENTION!", text.c_str());
    }
    return 0;
}

int CBF_ButtonGetEquation(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    double values[EQUATION_VALUES] = {};
    if (SelectEquationFile(false) <= 0) {
        MessagePopup("ATTENTION!", "No file was selected!");
        return 0;
    }
    IniText ini = NewSettingsIni();
    Ini_ReadFromFile(ini, paths.equationFilePath);
    // A file of another type is read only after the user confirms. A refusal disposes the INI
    // before returning.
    if (!IsEquationFile(ini) &&
        !ConfirmPopup("ATTENTION!",
                      "Selected file is not a equation file! \nDo you want to proceed anyway?")) {
        Ini_Dispose(ini);
        return 0;
    }
    // Missing items become 0 silently; only items present but not finite are listed.
    const std::vector<UnreadCoefficient> unread = ReadEquationValues(ini, values);

    ClearDataGraphs();
    ClearCurveGraphs();
    ClearCorrectionGraphs();
    SetActiveTabPage(panels.mainPanel, TAB_DATA_CURVES, PAGE_CURVE_ALL);
    // The controls must be set before CalcCompensationCurves, which reads the coefficients back
    // from them.
    for (int j = 0; j < EQUATION_VALUES; ++j)
        SetCtrlVal(panels.mainPanel, MAINP_COEFF_FIRST + j, values[j]);
    CalcCompensationCurves();
    // Disposed only after every value has been read from it.
    Ini_Dispose(ini);
    if (!unread.empty())
        TellUnreadCoefficients(unread);
    return 0;
}
