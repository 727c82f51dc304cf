// The help texts of the compensation program: a right click on the sensor type ring,
// on CONNECT and on the controls of INTERFACEP shows its text titled "INFO!".
#pragma once

// The text of a callback, or nullptr for a callback without one.
const char* HelpText(const char* callbackName);
// MessagePopup("INFO!", text) when the callback has a text; nothing otherwise.
void ShowHelpText(const char* callbackName);
