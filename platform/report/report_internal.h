// Internal to the report library and its tests.
#pragma once

#include "platform/report/report.h"

#include <QString>

#include <string>

class QWidget;

namespace report_impl {

// The screen shot of SavePanelDisplayToFile for any widget: its contents with
// its children, cut to area, shrunk to fit maxHeight x maxWidth (-1: no
// limit), written as a 24-bit Windows bitmap through a temporary file.
int SaveWidgetToBitmap(QWidget* widget, int scope, Rect area, int maxHeight, int maxWidth,
                       const char* path);

// The page-margin codes replaced: "<shortdate>", "<time>", "<pagenofm>".
QString ExpandMarginCodes(const QString& text, const QString& date, const QString& time, int page,
                          int pageCount);

// The date and time texts printed for "<shortdate>" and "<time>" at that moment.
QString ShortDateText();
QString TimeText();

// The print dialog with the installed printers and printing to a PDF file;
// true with the printer's name or "PDF:" and the file's path.
bool ShowPrintDialog(std::string* chosen);

} // namespace report_impl
