// Printing the scope screen: a title, the sensor ID, the scope comment and a screen
// shot of the main window on one page.
#pragma once

#include "scope_program/callbacks.h"

// Control of scopePage.
constexpr int SCOPE_PRINT = 14;

constexpr const char* SCREENSHOT_FILE_NAME = "ScopeScreenshot.bmp";
constexpr int PRINTER_NAME_SIZE = 512;
constexpr int SCOPE_COMMENT_SIZE = 1024;

struct ScopePrint {
    int reportHandle = 0;
};
extern ScopePrint scopePrint;

// Builds the report and prints it on the printer the user chooses.
void PrintScopeGraph();
// The print dialog: the chosen printer's name into printerName (PRINTER_NAME_SIZE
// bytes); left as it was when the dialog is cancelled or fails.
void SelectPrinter(char* printerName);

CTRL_CALLBACK(CBF_ButtonPrintScopeGraph);
