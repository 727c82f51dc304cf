/*
 * Shows the system print dialog and turns the user's choice into the device name the report
 * printer takes: a printer's name, or PRINT_TO_PDF_PREFIX followed by an absolute file path.
 */
#include "platform/report/report_internal.h"
#include "platform/ui/ui_internal.h"

#include <QApplication>
#include <QDir>
#include <QPrintDialog>
#include <QPrinter>

namespace report_impl {

bool ShowPrintDialog(std::string* chosen)
{
    // A dialog needs the widgets application object.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
        return false;
    QPrinter printer(QPrinter::HighResolution);
    // With no printer to propose, the dialog offers a PDF file named Report.pdf in the home
    // directory.
    if (printer.outputFormat() == QPrinter::PdfFormat || printer.printerName().isEmpty())
        printer.setOutputFileName(QDir::home().filePath(QStringLiteral("Report.pdf")));
    QPrintDialog dialog(&printer);
    dialog.setWindowTitle(QStringLiteral("Print"));
    dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    // The program's quit closes it as cancelled, as it closes every other dialog.
    if (ExecModalDialog(dialog) != QDialog::Accepted)
        return false;
    if (printer.outputFormat() == QPrinter::PdfFormat) {
        const QString path = printer.outputFileName();
        if (path.isEmpty())
            return false;
        *chosen = PRINT_TO_PDF_PREFIX + QDir::cleanPath(QDir::current().absoluteFilePath(path)).toLocal8Bit().toStdString();
        return true;
    }
    *chosen = printer.printerName().toLocal8Bit().toStdString();
    // An empty printer name counts as no choice.
    return !chosen->empty();
}

} // namespace report_impl
