// The logo picture and the info texts of the main panel.
#pragma once

// Controls of MAINP.
constexpr int MAINP_LOGO = 10;
constexpr int MAINP_LOGO_FRAME = 11;

void LoadLogo();
void AddInfoText(const char* text, int left, int top, int size, int bgColor, int textColor);
