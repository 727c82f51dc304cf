// Printed reports, the print dialog and panel screen shots.
#pragma once

#include <cstddef>

struct Rect {
    int top;
    int left;
    int height;
    int width;
};
// -1 for height or width: up to the panel's edge.
Rect MakeRect(int top, int left, int height, int width);

constexpr int VAL_VISIBLE_AREA = 0;
constexpr int VAL_FULL_PANEL = 1;
// Saves the panel (with its child panels) as a Windows bitmap; -1 for maxHeight or
// maxWidth keeps the panel's size. Answers 0, or a negative code.
int SavePanelDisplayToFile(int panel, int scope, Rect area, int maxHeight, int maxWidth,
                           const char* path);

// Report attributes: the three page-margin text fields.
constexpr int NIReport_ATTR_HEADER_LEFT = 11;
constexpr int NIReport_ATTR_HEADER_CENTER = 12;
constexpr int NIReport_ATTR_HEADER_RIGHT = 13;
// Text attributes: apply to the text appended after them.
constexpr int NIReport_TEXT_ATTR_TYPEFACE = 100;
constexpr int NIReport_TEXT_ATTR_POINT_SIZE = 101;
constexpr int NIReport_TEXT_ATTR_BOLD = 102;
constexpr int NIReport_TEXT_ATTR_COLOR = 108;

// Answers 0 with *report set, or a negative code when no report can be created.
int NIReport_New(int* report);
int NIReport_SetReportAttribute(int report, int attribute, const char* value);
int NIReport_SetTextAttribute(int report, int attribute, int value);
int NIReport_SetTextAttribute(int report, int attribute, double value);
int NIReport_SetTextAttribute(int report, int attribute, const char* value);
int NIReport_AppendLine(int report, const char* text);
int NIReport_NewLine(int report);
int NIReport_AppendImageFile(int report, const char* path, const char* text);
// Answers 0 when printed on the named printer.
int NIReport_Print(int report, const char* printerName, int copies);
// Why the last NIReport_Print that did not answer 0 failed: for a PDF file the
// system's reason (FileErrorText), for a printer the print system's message; ""
// after one that printed.
const char* NIReport_LastPrintError();
int NIReport_Discard(int report);

// The printer name that prints to a PDF file: this prefix and the file's path.
constexpr const char* PRINT_TO_PDF_PREFIX = "PDF:";

// The system print dialog: answers 1 with the chosen printer's name in
// deviceName (PRINT_TO_PDF_PREFIX and the path for a PDF file), or 0 when it
// was cancelled or failed, or when the name does not fit in size - 1 bytes
// (a name cut short would name another printer or file); deviceName is then
// left as it was.
int SelectPrinterDialog(char* deviceName, size_t size);
