// Test hooks of the report library: answer the print dialog without showing it,
// make report creation or printing fail, and read back what was printed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace report_test {

// The next SelectPrinterDialog answers 1 with this name (for example
// "PDF:/tmp/out.pdf") without showing a dialog.
void AnswerNextPrintDialog(const std::string& printerName);
// The next SelectPrinterDialog answers 0 (cancelled) without showing a dialog.
void CancelNextPrintDialog();
// The next NIReport_New answers a negative code, as when printing cannot work.
void FailNextReportNew();
// The next NIReport_Print answers a negative code without printing, as when the
// printer's driver reports an error (which is its reason).
void FailNextPrint();
// Forgets pending answers and failures and the record of printed reports.
void Reset();

struct ReportLine {
    std::string text;     // empty for an empty line
    std::string typeface; // as set; the face drawn may be a fallback
    double pointSize = 0.0;
    bool bold = false;
    uint32_t color = 0;   // 0xRRGGBB
    bool isImage = false; // an image item: text is its caption, imagePath its file
    std::string imagePath;
};

struct PrintedReport {
    std::string printerName;
    int copies = 0;
    int result = 0; // what NIReport_Print answered
    std::string error; // why the print failed, as NIReport_LastPrintError ("" when printed)
    std::string headerLeft, headerCenter, headerRight; // the codes as set
    std::vector<ReportLine> items; // in order: lines, empty lines, images
};

// Every NIReport_Print since the last Reset, successful or not, oldest first.
std::vector<PrintedReport> PrintedReports();
// The items of the last printed report (empty when nothing was printed).
std::vector<ReportLine> LastReportLines();
// The name SelectPrinterDialog answered last ("" when cancelled), since Reset.
std::string LastDialogAnswer();

} // namespace report_test
