// Printing the scope screen.
#include "scope_program/printing.h"

#include <cstring>
#include <string>

#include "platform/report/report.h"
#include "platform/ui/ui.h"
#include "scope_program/help.h"
#include "scope_program/panel_settings.h"
#include "scope_program/scan.h"
#include "scope_program/startup.h"

// Holds the report handle; PrintScopeGraph creates the report in it and discards it.
ScopePrint scopePrint;

namespace {

constexpr double TITLE_POINT_SIZE = 20.0;
constexpr double TEXT_POINT_SIZE = 12.0;
constexpr const char* TYPEFACE = "Arial";

// "Print error " and what failed: the PDF file or the printer, with the reason.
std::string PrintErrorText(const char* printer)
{
    std::string reason = NIReport_LastPrintError();
    // A period is added unless the reason already ends in '.' or '!'; an empty reason stays empty.
    if (!reason.empty() && reason.back() != '.' && reason.back() != '!')
        reason += '.';
    const size_t prefix = std::strlen(PRINT_TO_PDF_PREFIX);
    // A printer name that begins with PRINT_TO_PDF_PREFIX names a PDF file, and the message shows
    // only the part after the prefix.
    if (std::strncmp(printer, PRINT_TO_PDF_PREFIX, prefix) == 0)
        return std::string("Print error \nThe file \n") + (printer + prefix) + "\ncould not be written: " + reason;
    return std::string("Print error \nThe printer \n") + printer + "\ncould not print the report: " + reason;
}

} // namespace

void SelectPrinter(char* printerName)
{
    // The buffer must hold PRINTER_NAME_SIZE characters; PrintScopeGraph treats an empty name as
    // no printer chosen.
    SelectPrinterDialog(printerName, PRINTER_NAME_SIZE);
}

void PrintScopeGraph()
{
    int& report = scopePrint.reportHandle;
    // On failure, nothing has been created, so the function returns without discarding.
    if (NIReport_New(&report) < 0) {
        MessagePopup("ERROR", "Could not initialize NI Reports...");
        return;
    }
    NIReport_SetReportAttribute(report, NIReport_ATTR_HEADER_LEFT, "<shortdate>");
    NIReport_SetReportAttribute(report, NIReport_ATTR_HEADER_CENTER, "<time>");
    NIReport_SetReportAttribute(report, NIReport_ATTR_HEADER_RIGHT, "<pagenofm>");

    NIReport_SetTextAttribute(report, NIReport_TEXT_ATTR_BOLD, 0);
    NIReport_SetTextAttribute(report, NIReport_TEXT_ATTR_COLOR, VAL_BLACK);
    NIReport_SetTextAttribute(report, NIReport_TEXT_ATTR_TYPEFACE, TYPEFACE);
    // The title uses 20 pt; every line after it uses the 12 pt size set next.
    NIReport_SetTextAttribute(report, NIReport_TEXT_ATTR_POINT_SIZE, TITLE_POINT_SIZE);
    NIReport_AppendLine(report, "Scope Screen Shot");
    NIReport_SetTextAttribute(report, NIReport_TEXT_ATTR_POINT_SIZE, TEXT_POINT_SIZE);

    // The PANEL ID line uses the loaded panelSettings.sensorId, not the comm control, and is left
    // out when that ID is empty.
    if (panelSettings.sensorId[0] != '\0')
        NIReport_AppendLine(report, (std::string("PANEL ID: ") + panelSettings.sensorId).c_str());
    NIReport_NewLine(report);

    char comment[SCOPE_COMMENT_SIZE] = {};
    GetCtrlVal(panels.scopePage, SCOPE_COMMENT, comment, sizeof comment);
    if (comment[0] != '\0') {
        NIReport_AppendLine(report, "COMMENT:");
        NIReport_AppendLine(report, comment);
        NIReport_NewLine(report);
    }

    char path[MAX_PATHNAME_LEN];
    ProgramDirPath(path, SCREENSHOT_FILE_NAME);
    // A shot that could not be taken leaves the report without one: the file of an
    // earlier print would show another scan.
    if (SavePanelDisplayToFile(panels.mainPanel, VAL_FULL_PANEL, MakeRect(0, 0, -1, -1), -1, -1, path) == 0)
        NIReport_AppendImageFile(report, path, "Panel");

    char printer[PRINTER_NAME_SIZE] = {};
    SelectPrinter(printer);
    // With no printer chosen, the report is discarded without printing or any message.
    if (printer[0] != '\0') {
        if (NIReport_Print(report, printer, 1) == 0)
            MessagePopup("Info!", "Print successful!");
        else
            MessagePopup("Info!", PrintErrorText(printer).c_str());
    }
    // Every path that created the report reaches this line, so the handle is released each time.
    NIReport_Discard(report);
}

CTRL_CALLBACK(CBF_ButtonPrintScopeGraph)
{
    if (!HandleHelp(event, __func__) && event == EVENT_COMMIT)
        PrintScopeGraph();
    return 0;
}
