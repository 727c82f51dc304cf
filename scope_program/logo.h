// The logo picture and the info texts of the main panel: "Logo.bmp" and
// "LogoSettings.ini" in the program directory, read once at start, never written.
#pragma once

// Controls of MAINP.
constexpr int MAINP_LOGO = 10;
constexpr int MAINP_LOGO_FRAME = 11;

constexpr const char* LOGO_FILE_NAME = "Logo.bmp";
constexpr const char* LOGO_SETTINGS_FILE_NAME = "LogoSettings.ini";

// Where the logo goes when the settings file names no place.
constexpr int LOGO_DEFAULT_TOP = 5;
constexpr int LOGO_DEFAULT_LEFT = 10;

// Sections "SHOW INFO TEXT 1" to "SHOW INFO TEXT 5"; a TEXT keeps at most 99 bytes.
constexpr int INFO_TEXT_SECTIONS = 5;
constexpr int INFO_TEXT_SIZE = 100;
// The one info text shown when there is no settings file.
constexpr int INFO_TEXT_DEFAULT_LEFT = 286;
constexpr int INFO_TEXT_DEFAULT_TOP = 20;
constexpr int INFO_TEXT_DEFAULT_SIZE = 22;
// Not a real family: the user-interface layer shows its default dialog face for it.
constexpr const char* INFO_TEXT_FONT = "NIDialog";

// Positions the logo and its frame, shows "Logo.bmp" and adds the info texts.
void LoadLogo();
// A text message without label on the main panel at (top, left), point size `size`,
// colours 0xRRGGBB. The new control's id is not kept.
void AddInfoText(const char* text, int left, int top, int size, int bgColor, int textColor);
