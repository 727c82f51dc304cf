/*
 * Tests the report library end to end: reports built through the NIReport calls are printed to PDF
 * files, and those files are checked with the pdftotext, pdfimages, pdfinfo and pdffonts tools run
 * through popen. The report_test hooks script the next print dialog's answer, force the next
 * report creation or print to fail, and read back the lines and margins of what was printed; the
 * fixture clears them before and after each test. Screen shots from SaveWidgetToBitmap are checked
 * byte by byte and through QImage. Every test works in a temporary directory of its own, named
 * from the process id and the test name.
 */
#include "platform/report/report.h"
#include "platform/report/report_internal.h"
#include "platform/report/report_test.h"
#include "platform/ui/test_driver.h"
#include "platform/ui/ui.h"
#include "tests/cpu_watch.h"
#include "tests/read_guard.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QPalette>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <string>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Output of a command (pdftotext, pdfimages, pdfinfo).
std::string run(const std::string& command)
{
    // An empty string comes back when the pipe cannot be opened, so a missing tool shows up as a
    // failed search in the output. Output is read in 4096-byte chunks until fread returns 0, and
    // the command's exit status is ignored.
    std::string out;
    FILE* f = popen(command.c_str(), "r");
    if (!f)
        return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    pclose(f);
    return out;
}

std::string fileBytes(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    // The whole file is read as raw bytes; a file that cannot be opened yields an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class ReportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The hooks are cleared so a dialog answer or forced failure queued by an earlier test
        // cannot carry over into this one.
        report_test::Reset();
        // The process id and test name keep concurrent processes and different tests in separate
        // directories; remove_all first clears anything an interrupted earlier run of the same
        // test left.
        dir = fs::temp_directory_path() /
              ("lumora-report-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override
    {
        report_test::Reset();
        fs::remove_all(dir);
    }

    // A small bitmap to print: a 160 x 90 widget in two colours.
    fs::path makeScreenShot()
    {
        QWidget w;
        w.resize(160, 90);
        // Without auto-fill the palette's Window colour is not painted, and the bitmap would not
        // show the blue background.
        w.setAutoFillBackground(true);
        QPalette pal = w.palette();
        pal.setColor(QPalette::Window, QColor(0x20, 0x60, 0xC0));
        w.setPalette(pal);
        const fs::path p = dir / "shot.bmp";
        // EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions returning
        // void; with no limits the bitmap stays 160 x 90, as the pdfimages check expects.
        EXPECT_EQ(report_impl::SaveWidgetToBitmap(&w, VAL_FULL_PANEL, MakeRect(0, 0, -1, -1), -1,
                                                  -1, p.c_str()),
                  0);
        return p;
    }

    // The scope page's report: margins, title, id, comment and screen shot.
    int buildScopeReport(const fs::path& image)
    {
        // r starts at -1 so no uninitialised value is used as a handle if NIReport_New fails.
        int r = -1;
        EXPECT_EQ(NIReport_New(&r), 0);
        // The margins hold codes rather than text; they are expanded only when pages print, and
        // the stored attribute keeps the raw code, as the headerRight check later shows.
        NIReport_SetReportAttribute(r, NIReport_ATTR_HEADER_LEFT, "<shortdate>");
        NIReport_SetReportAttribute(r, NIReport_ATTR_HEADER_CENTER, "<time>");
        NIReport_SetReportAttribute(r, NIReport_ATTR_HEADER_RIGHT, "<pagenofm>");
        // Text attributes apply to the lines appended after them, so the title gets 20 points and
        // every line after the later call gets 12.
        EXPECT_EQ(NIReport_SetTextAttribute(r, NIReport_TEXT_ATTR_BOLD, 0), 0);
        EXPECT_EQ(NIReport_SetTextAttribute(r, NIReport_TEXT_ATTR_COLOR, 0), 0);
        EXPECT_EQ(NIReport_SetTextAttribute(r, NIReport_TEXT_ATTR_TYPEFACE, "Arial"), 0);
        EXPECT_EQ(NIReport_SetTextAttribute(r, NIReport_TEXT_ATTR_POINT_SIZE, 20.0), 0);
        NIReport_AppendLine(r, "Scope Screen Shot");
        NIReport_SetTextAttribute(r, NIReport_TEXT_ATTR_POINT_SIZE, 12.0);
        NIReport_AppendLine(r, "PANEL ID: LX-4711");
        NIReport_NewLine(r);
        NIReport_AppendLine(r, "COMMENT:");
        // A text with an embedded newline is recorded as one line, giving seven lines in all:
        // title, id, blank, COMMENT:, this one, blank and the image at index 6.
        NIReport_AppendLine(r, "rising edge at 20 samples\nsecond comment line");
        NIReport_NewLine(r);
        EXPECT_EQ(NIReport_AppendImageFile(r, image.c_str(), "Panel"), 0);
        return r;
    }

    fs::path dir;
};

TEST_F(ReportTest, PrintsTitleLinesMarginsAndImageToPdf)
{
    const fs::path image = makeScreenShot();
    const int r = buildScopeReport(image);
    const fs::path pdf = dir / "scope.pdf";
    // No dialog is shown: the hook makes the next SelectPrinterDialog answer with this name, in
    // the PDF:<path> form that NIReport_Print takes as a file destination.
    report_test::AnswerNextPrintDialog("PDF:" + pdf.string());
    char name[512] = "";
    ASSERT_EQ(SelectPrinterDialog(name, sizeof name), 1);
    EXPECT_EQ(std::string(name), "PDF:" + pdf.string());
    // The date is read before printing so the header's short date can be searched for in the text.
    const std::string dateBefore = report_impl::ShortDateText().toStdString();
    ASSERT_EQ(NIReport_Print(r, name, 1), 0);
    EXPECT_EQ(NIReport_Discard(r), 0);
    // A second discard of the same handle answers -1, since the first one ended it.
    EXPECT_EQ(NIReport_Discard(r), -1);

    ASSERT_TRUE(fs::exists(pdf));
    EXPECT_EQ(fileBytes(pdf).substr(0, 5), "%PDF-");
    // -layout keeps the page's placement, so the header fields and the lines' order come out as
    // printed.
    const std::string text = run("pdftotext -layout '" + pdf.string() + "' -");
    for (const char* expected : {"Scope Screen Shot", "PANEL ID: LX-4711", "COMMENT:",
                                 "rising edge at 20 samples", "second comment line", "Page 1 of 1"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    EXPECT_NE(text.find(dateBefore), std::string::npos) << text;
    // The time is matched as an hh:mm:ss pattern, not a value, because the clock moves between
    // building and printing.
    EXPECT_TRUE(std::regex_search(text, std::regex("\\b\\d\\d:\\d\\d:\\d\\d\\b"))) << text;
    // The codes themselves never reach the page; the caption is no text line.
    EXPECT_EQ(text.find("<pagenofm>"), std::string::npos);
    EXPECT_EQ(text.find("Panel"), std::string::npos);
    // The comment's second line prints below its first.
    EXPECT_LT(text.find("rising edge"), text.find("second comment line"));

    const std::string images = run("pdfimages -list '" + pdf.string() + "'");
    // pdfimages lists one row per image after its header; the pattern wants page 1, type image and
    // size 160 x 90, so the bitmap is embedded at its own pixel size.
    EXPECT_TRUE(std::regex_search(images, std::regex("\\n\\s*1\\s+\\d+\\s+image\\s+160\\s+90\\s")))
        << images;
    // Arial, where it is missing, is drawn in a sans-serif face.
    const std::string fonts = run("pdffonts '" + pdf.string() + "'");
    EXPECT_NE(fonts.find("Sans"), std::string::npos) << fonts;

    // The hooks read back what was printed, with the attributes in force.
    const auto lines = report_test::LastReportLines();
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0].text, "Scope Screen Shot");
    EXPECT_EQ(lines[0].typeface, "Arial");
    EXPECT_EQ(lines[0].pointSize, 20.0);
    EXPECT_EQ(lines[1].pointSize, 12.0);
    // The blank line from NIReport_NewLine is recorded with empty text.
    EXPECT_EQ(lines[2].text, "");
    EXPECT_TRUE(lines[6].isImage);
    EXPECT_EQ(lines[6].text, "Panel");
    EXPECT_EQ(lines[6].imagePath, image.string());
    const auto printed = report_test::PrintedReports();
    ASSERT_EQ(printed.size(), 1u);
    // The recorded header keeps the unexpanded code, while the page itself shows "Page 1 of 1".
    EXPECT_EQ(printed[0].headerRight, "<pagenofm>");
    EXPECT_EQ(printed[0].result, 0);

    // Printing again replaces the file, which others may read like any document.
    int again = -1;
    ASSERT_EQ(NIReport_New(&again), 0);
    NIReport_AppendLine(again, "second print");
    // The same name is reused, and the file is replaced rather than appended to, so the old title
    // is gone from the new text.
    ASSERT_EQ(NIReport_Print(again, name, 1), 0);
    NIReport_Discard(again);
    const std::string second = run("pdftotext '" + pdf.string() + "' -");
    EXPECT_NE(second.find("second print"), std::string::npos);
    EXPECT_EQ(second.find("Scope Screen Shot"), std::string::npos);
    EXPECT_EQ(fs::status(pdf).permissions() & fs::perms::others_read, fs::perms::others_read);
    // Exactly two entries, the PDF and the bitmap, show that the replacing save left no temporary
    // file.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2); // pdf, bmp
}

TEST_F(ReportTest, LongReportRunsOverPagesWithPageNumbers)
{
    int r = -1;
    ASSERT_EQ(NIReport_New(&r), 0);
    NIReport_SetReportAttribute(r, NIReport_ATTR_HEADER_RIGHT, "<pagenofm>");
    // A face that exists nowhere must not stop the print; another face is drawn instead.
    NIReport_SetTextAttribute(r, NIReport_TEXT_ATTR_TYPEFACE, "NoSuchFaceAnywhere");
    NIReport_SetTextAttribute(r, NIReport_TEXT_ATTR_POINT_SIZE, 14.0);
    // At 14 points, 120 lines plus the wrapped line are expected to fill at least three pages.
    for (int i = 0; i < 120; ++i)
        NIReport_AppendLine(r, ("line " + std::to_string(i)).c_str());
    // One line far wider than the page wraps instead of running off it.
    NIReport_AppendLine(r, std::string(400, 'W').c_str());
    const fs::path pdf = dir / "long.pdf";
    ASSERT_EQ(NIReport_Print(r, ("PDF:" + pdf.string()).c_str(), 1), 0);
    NIReport_Discard(r);

    const std::string info = run("pdfinfo '" + pdf.string() + "'");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(info, m, std::regex("Pages:\\s+(\\d+)"))) << info;
    // The footers are checked against pdfinfo's page count, so the test holds whatever the exact
    // number of pages is.
    const int pages = std::stoi(m[1]);
    EXPECT_GE(pages, 3);
    const std::string text = run("pdftotext '" + pdf.string() + "' -");
    EXPECT_NE(text.find("Page 1 of " + std::to_string(pages)), std::string::npos);
    EXPECT_NE(text.find("Page " + std::to_string(pages) + " of " + std::to_string(pages)),
              std::string::npos);
    EXPECT_NE(text.find("line 0"), std::string::npos);
    EXPECT_NE(text.find("line 119"), std::string::npos);
    // No other printed text contains a capital W, so a count of 400 proves the long line wrapped
    // rather than being clipped.
    std::size_t ws = 0;
    for (char c : text)
        ws += c == 'W';
    EXPECT_EQ(ws, 400u); // every character of the wrapped line printed
}

TEST_F(ReportTest, CancelledDialogLeavesTheNameAndPrintsNothing)
{
    // A cancelled dialog answers 0, leaves the buffer untouched and records an empty answer.
    report_test::CancelNextPrintDialog();
    char name[512] = "";
    EXPECT_EQ(SelectPrinterDialog(name, sizeof name), 0);
    EXPECT_STREQ(name, "");
    EXPECT_TRUE(report_test::PrintedReports().empty());
    EXPECT_EQ(report_test::LastDialogAnswer(), "");

    // A name that does not fit the buffer is refused, not cut into another name.
    report_test::AnswerNextPrintDialog("PDF:" + (dir / "a-rather-long-file-name.pdf").string());
    // The PDF: path needs far more than 16 bytes, so the call answers 0 and the buffer stays
    // empty.
    char small[16] = "";
    EXPECT_EQ(SelectPrinterDialog(small, sizeof small), 0);
    EXPECT_STREQ(small, "");
    // A null buffer is refused the same way.
    EXPECT_EQ(SelectPrinterDialog(nullptr, 10), 0);
}

// The real dialog, answered by a timer as a user would: accepted, it names a
// printer or a PDF file in the form the print call takes; rejected, nothing.
TEST_F(ReportTest, RealPrintDialogAnswersPrinterOrPdfFile)
{
    const QByteArray home = qgetenv("HOME");
    // With HOME at the test directory, the dialog's default file is dir/Report.pdf, as checked
    // below, so a file choice stays inside the test directory.
    qputenv("HOME", QByteArray::fromStdString(dir.string()));
    auto answer = [](bool accept) {
        // SelectPrinterDialog blocks until the dialog closes, so the answer comes from a timer
        // firing inside the dialog's own event loop; ASSERT_NE here only ends the lambda.
        QTimer::singleShot(50, [accept] {
            auto* d = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            accept ? d->accept() : d->reject();
        });
    };
    char name[512] = "";
    answer(false);
    EXPECT_EQ(SelectPrinterDialog(name, sizeof name), 0);
    EXPECT_STREQ(name, "");

    answer(true);
    ASSERT_EQ(SelectPrinterDialog(name, sizeof name), 1);
    const std::string chosen = name;
    // An accepted dialog names either a printer or a PDF file, depending on what the system
    // offers; the PDF branch also prints through that name to prove NIReport_Print takes it.
    if (chosen.rfind("PDF:", 0) == 0) {
        EXPECT_EQ(chosen, "PDF:" + (dir / "Report.pdf").string());
        int r = -1;
        ASSERT_EQ(NIReport_New(&r), 0);
        NIReport_AppendLine(r, "from the dialog");
        EXPECT_EQ(NIReport_Print(r, name, 1), 0);
        NIReport_Discard(r);
        EXPECT_TRUE(fs::exists(dir / "Report.pdf"));
    } else {
        EXPECT_TRUE(QPrinterInfo::availablePrinterNames().contains(QString::fromStdString(chosen)));
    }
    // HOME is restored so later tests see the original value.
    qputenv("HOME", home);
}

// The program's quit closes the print dialog as cancelled, as it closes every other
// dialog, and while the program is quitting the dialog does not open.
TEST_F(ReportTest, AQuitClosesThePrintDialogAsCancelled)
{
    static char program[] = "test_report";
    static char* argv[] = {program, nullptr};
    // The runtime must be up for RunUserInterface and QuitUserInterface.
    ASSERT_EQ(InitRunTime(1, argv, CallbackTable{}), 1);
    cpu_watch::Watch watch;
    watch.Start(30000, "return of the loop");
    int first = -1, second = -1;
    bool openedAfterQuit = false;
    // The body runs from inside the event loop that RunUserInterface starts, so the dialogs open
    // while the loop runs, as they would in the program.
    ui_test::After(0, [&] {
        // Once the print dialog is the active modal widget, the program quits with 0; if none
        // appears within 20000 ms it quits with -1, so the test ends and the exit code shows the
        // failure.
        ui_test::When([] { return qobject_cast<QPrintDialog*>(QApplication::activeModalWidget()) != nullptr; },
                      [&] {
                          watch.Measure(0.2, 5000);
                          QuitUserInterface(0);
                      },
                      20000, [] { QuitUserInterface(-1); });
        char name[512] = "";
        first = SelectPrinterDialog(name, sizeof name);
        // Armed before the second call: should that call open any modal dialog, the flag is set
        // and the dialog closed, so the test cannot hang on it.
        ui_test::When([] { return QApplication::activeModalWidget() != nullptr; },
                      [&] {
                          openedAfterQuit = true;
                          QApplication::activeModalWidget()->close();
                      },
                      20000, [] {});
        second = SelectPrinterDialog(name, sizeof name); // answers at once
    });
    // 0 is the code given to QuitUserInterface while the dialog was up.
    EXPECT_EQ(RunUserInterface(), 0);
    watch.Stop();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 0);
    EXPECT_FALSE(openedAfterQuit);
    EXPECT_EQ(report_test::LastDialogAnswer(), "");
}

TEST_F(ReportTest, FailuresAnswerNegativeAndWriteNothing)
{
    // A failed New must leave the caller's variable as it was, hence 12345, a value that is not
    // otherwise expected.
    report_test::FailNextReportNew();
    int r = 12345;
    EXPECT_LT(NIReport_New(&r), 0);
    EXPECT_EQ(r, 12345);
    ASSERT_EQ(NIReport_New(&r), 0); // only the next one fails
    NIReport_AppendLine(r, "text");

    const fs::path pdf = dir / "out.pdf";
    report_test::FailNextPrint();
    // The forced driver error must not leave the target file behind.
    EXPECT_LT(NIReport_Print(r, ("PDF:" + pdf.string()).c_str(), 1), 0);
    EXPECT_STREQ(NIReport_LastPrintError(), "the printer's driver reported an error");
    EXPECT_FALSE(fs::exists(pdf));
    // Each failure sets its own reason: a forced driver error, a name that is neither a printer
    // nor PDF:, an empty name, and a missing parent directory, where the reason is the system's
    // ENOENT text.
    EXPECT_LT(NIReport_Print(r, "no printer of this name", 1), 0);
    EXPECT_STREQ(NIReport_LastPrintError(), "unknown printer");
    EXPECT_LT(NIReport_Print(r, "", 1), 0);
    EXPECT_STREQ(NIReport_LastPrintError(), "no printer was named");
    EXPECT_LT(NIReport_Print(r, ("PDF:" + (dir / "missing" / "x.pdf").string()).c_str(), 1), 0);
    EXPECT_STREQ(NIReport_LastPrintError(), "No such file or directory");
    EXPECT_FALSE(fs::exists(dir / "missing"));
    // No temporary file is left behind by the failures.
    EXPECT_TRUE(fs::is_empty(dir));
    // Every failed print is still recorded, four here, the last with a negative result.
    ASSERT_EQ(report_test::PrintedReports().size(), 4u);
    EXPECT_LT(report_test::PrintedReports().back().result, 0);
    // A print that succeeds has no reason left over from the one before.
    EXPECT_EQ(NIReport_Print(r, ("PDF:" + pdf.string()).c_str(), 1), 0);
    EXPECT_STREQ(NIReport_LastPrintError(), "");

    EXPECT_LT(NIReport_AppendImageFile(r, (dir / "none.bmp").c_str(), "Panel"), 0);
    // A FIFO in place of the picture is no picture, and nothing waits on it.
    const std::string fifo = (dir / "fifo.bmp").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // If opening the FIFO blocks, the guard releases it once its bound passes and Fired reports
    // that, so a hang becomes a failed expectation instead of a stuck test.
    ReadGuard guard(fifo, 10);
    EXPECT_LT(NIReport_AppendImageFile(r, fifo.c_str(), "Panel"), 0);
    guard.Stop();
    EXPECT_FALSE(guard.Fired()) << "the picture's reading waited on the FIFO until the test's bound let it out";
    // r + 100 is a handle no report has.
    EXPECT_LT(NIReport_AppendLine(r + 100, "x"), 0);
    EXPECT_LT(NIReport_Print(r + 100, ("PDF:" + pdf.string()).c_str(), 1), 0);
    // 14 is no report attribute; a point size of 0, an integer typeface and a colour one above
    // 0xFFFFFF are each refused.
    EXPECT_LT(NIReport_SetReportAttribute(r, 14, "x"), 0);
    EXPECT_LT(NIReport_SetTextAttribute(r, NIReport_TEXT_ATTR_POINT_SIZE, 0.0), 0);
    EXPECT_LT(NIReport_SetTextAttribute(r, NIReport_TEXT_ATTR_TYPEFACE, 3), 0);
    EXPECT_LT(NIReport_SetTextAttribute(r, NIReport_TEXT_ATTR_COLOR, 0x1000000), 0);
    EXPECT_LT(NIReport_New(nullptr), 0);
    EXPECT_EQ(NIReport_Discard(r), 0);
}

TEST_F(ReportTest, MarginCodesExpand)
{
    struct Case {
        const char* text;
        int page, count;
        const char* expected;
    } cases[] = {
        {"<shortdate>", 1, 1, "D"},
        {"<time>", 1, 1, "T"},
        {"<pagenofm>", 2, 5, "Page 2 of 5"},
        {"Printed <shortdate> <time>", 1, 1, "Printed D T"},
        {"plain", 3, 3, "plain"},
    };
    // Date and time texts are passed in, so the short texts D and T make each expected output
    // exact; page and count only matter to <pagenofm>, as the plain case shows.
    for (const Case& c : cases)
        EXPECT_EQ(report_impl::ExpandMarginCodes(c.text, "D", "T", c.page, c.count).toStdString(),
                  c.expected);
}

// Bitmap header fields, little-endian.
uint32_t le32(const std::string& b, size_t at)
{
    // Bytes are combined least significant first; each goes through uint8_t so a byte above 0x7F
    // does not sign-extend into the high bits.
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 |
           uint32_t(uint8_t(b[at + 2])) << 16 | uint32_t(uint8_t(b[at + 3])) << 24;
}

TEST_F(ReportTest, ScreenShotIsAWindowsBitmapOfTheWidget)
{
    QWidget panel;
    panel.resize(240, 150);
    panel.setAutoFillBackground(true);
    QPalette pal = panel.palette();
    pal.setColor(QPalette::Window, Qt::white);
    panel.setPalette(pal);
    QWidget child(&panel); // a child panel shows in the shot
    child.setGeometry(100, 50, 60, 40);
    child.setAutoFillBackground(true);
    QPalette cp = child.palette();
    cp.setColor(QPalette::Window, QColor(0xFF, 0x00, 0x00));
    child.setPalette(cp);

    const fs::path bmp = dir / "ScopeScreenshot.bmp";
    ASSERT_EQ(report_impl::SaveWidgetToBitmap(&panel, VAL_FULL_PANEL, MakeRect(0, 0, -1, -1), -1, -1,
                                              bmp.c_str()),
              0);
    const std::string bytes = fileBytes(bmp);
    // 54 bytes are the 14-byte file header plus the 40-byte info header, which holds the width at
    // offset 18, the height at 22 and the bits per pixel at 28.
    ASSERT_GT(bytes.size(), 54u);
    EXPECT_EQ(bytes.substr(0, 2), "BM");
    EXPECT_EQ(le32(bytes, 18), 240u);                    // width
    EXPECT_EQ(le32(bytes, 22), 150u);                    // height
    EXPECT_EQ(uint8_t(bytes[28]) | uint8_t(bytes[29]) << 8, 24); // bits per pixel
    QImage img(QString::fromStdString(bmp.string()), "BMP");
    ASSERT_FALSE(img.isNull());
    // (130, 70) lies inside the child, which spans x 100 to 160 and y 50 to 90; (10, 10) is on the
    // white panel.
    EXPECT_EQ(img.pixelColor(130, 70), QColor(0xFF, 0x00, 0x00));
    EXPECT_EQ(img.pixelColor(10, 10), QColor(Qt::white));

    // A second shot replaces the first; a cut area and limits shrink it.
    ASSERT_EQ(report_impl::SaveWidgetToBitmap(&panel, VAL_FULL_PANEL, MakeRect(50, 100, -1, 60), 20,
                                              -1, bmp.c_str()),
              0);
    img.load(QString::fromStdString(bmp.string()), "BMP");
    EXPECT_EQ(img.size(), QSize(12, 20)); // 60 x 100 kept in proportion within height 20
    // The cut starts at the child's top-left corner (100, 50), and the child fills 40 of its 100
    // rows, 8 of the 20 scaled ones, so (6, 5) is red.
    EXPECT_EQ(img.pixelColor(6, 5), QColor(0xFF, 0x00, 0x00));

    // Refused shots leave the file of the last good one.
    const std::string good = fileBytes(bmp);
    // A cut starting at 500, beyond the 150-high panel, a height limit of 0, a null widget and a
    // missing directory are each refused without touching the earlier file.
    EXPECT_LT(report_impl::SaveWidgetToBitmap(&panel, VAL_FULL_PANEL, MakeRect(500, 0, -1, -1), -1,
                                              -1, bmp.c_str()),
              0);
    EXPECT_LT(report_impl::SaveWidgetToBitmap(&panel, VAL_FULL_PANEL, MakeRect(0, 0, -1, -1), 0, -1,
                                              bmp.c_str()),
              0);
    EXPECT_LT(report_impl::SaveWidgetToBitmap(nullptr, VAL_FULL_PANEL, MakeRect(0, 0, -1, -1), -1,
                                              -1, bmp.c_str()),
              0);
    EXPECT_LT(report_impl::SaveWidgetToBitmap(&panel, VAL_FULL_PANEL, MakeRect(0, 0, -1, -1), -1,
                                              -1, (dir / "no" / "dir.bmp").c_str()),
              0);
    EXPECT_EQ(fileBytes(bmp), good);
    // -7 is no panel handle, so the panel-level save refuses it as well.
    EXPECT_LT(SavePanelDisplayToFile(-7, VAL_FULL_PANEL, MakeRect(0, 0, -1, -1), -1, -1,
                                     bmp.c_str()),
              0);
    EXPECT_EQ(fileBytes(bmp), good);
    // Nothing but the bitmap in the directory: no temporary file left over.
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir))
        ++entries;
    // One entry, the bitmap: the refused saves left no partial or temporary file.
    EXPECT_EQ(entries, 1);
}

// A save killed half-way leaves its temporary file; the next save of the same file removes it.
TEST_F(ReportTest, SavesRemoveWhatAKilledSaveOfTheSameFileLeft)
{
    QWidget panel;
    panel.resize(40, 30);
    int r = -1;
    ASSERT_EQ(NIReport_New(&r), 0);
    NIReport_AppendLine(r, "line");
    const std::pair<std::string, std::function<int(const fs::path&)>> saves[] = {
        {"ScopeScreenshot.bmp",
         [&](const fs::path& p) {
             return report_impl::SaveWidgetToBitmap(&panel, VAL_FULL_PANEL, MakeRect(0, 0, -1, -1), -1, -1,
                                                    p.c_str());
         }},
        {"Report.pdf", [&](const fs::path& p) { return NIReport_Print(r, ("PDF:" + p.string()).c_str(), 1); }},
    };
    for (const auto& [name, save] : saves) {
        SCOPED_TRACE(name);
        // The leftover is named as a hidden temporary file of the target, a dot, the name, .tmp-
        // and a suffix, and the next save of that name must remove it.
        const fs::path leftover = dir / ("." + name + ".tmp-k1LLed");
        std::ofstream(leftover) << "half";
        // The leftover is made an hour old, so the check concerns a leftover from a save that
        // ended earlier.
        fs::last_write_time(leftover, fs::file_time_type::clock::now() - std::chrono::hours(1));
        EXPECT_EQ(save(dir / name), 0);
        EXPECT_FALSE(fs::exists(leftover));
        EXPECT_TRUE(fs::exists(dir / name));
    }
    NIReport_Discard(r);
}

} // namespace

int main(int argc, char** argv)
{
    // Test discovery runs the program without the test environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The QApplication must exist before any test creates a widget; it takes Qt's own arguments
    // from argv before gtest reads the rest.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
