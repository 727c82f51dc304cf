// Printing the scope screen: the report's lines and fonts, the screen shot, the
// printed PDF page, a cancelled dialog, a failing print, a report that cannot be made,
// and printing on a print server's queue that takes or refuses the job.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "platform/report/report_test.h"
#include "platform/ui/ui.h"
#include "scope_program/comm_page.h"
#include "scope_program/printing.h"
#include "scope_program/scan.h"
#include "scope_program/startup.h"
#include "tests/platform/report/private_cups.h"
#include "tests/file_nodes.h"
#include "tests/small_fs.h"
#include "tests/wait_step.h"
#include "tests/scope_program/scope_fixture.h"

using namespace sensor_sim;

namespace {

std::string RunCommand(const std::string& command)
{
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
            out.append(buffer, n);
        pclose(p);
    }
    return out;
}

struct BitmapSize {
    bool valid = false;
    int width = 0, height = 0;
};

BitmapSize ReadBitmapSize(const std::string& bytes)
{
    BitmapSize s;
    if (bytes.size() < 26 || bytes.compare(0, 2, "BM") != 0)
        return s;
    auto i32 = [&](size_t at) {
        return static_cast<int32_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8 |
                                    static_cast<uint8_t>(bytes[at + 2]) << 16 |
                                    static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])) << 24);
    };
    s.valid = true;
    s.width = i32(18);
    s.height = std::abs(i32(22));
    return s;
}

// The rows of "pdfimages -list" after its two heading lines: page, width, height.
struct PdfImage {
    int page = 0, width = 0, height = 0;
};
std::vector<PdfImage> PdfImages(const std::string& pdf)
{
    std::vector<PdfImage> images;
    std::istringstream lines(RunCommand("pdfimages -list '" + pdf + "' 2>/dev/null"));
    std::string line;
    for (int skip = 0; skip < 2 && std::getline(lines, line); ++skip) {
    }
    while (std::getline(lines, line)) {
        std::istringstream f(line);
        PdfImage im;
        int number;
        std::string type;
        if (f >> im.page >> number >> type >> im.width >> im.height && type == "image")
            images.push_back(im);
    }
    return images;
}

struct Line {
    std::string text;
    double pointSize;
    bool image;
};

} // namespace

class PrintTest : public ScopeTest {
protected:
    void SetUp() override
    {
        ScopeTest::SetUp();
        report_test::Reset();
    }
    void TearDown() override
    {
        report_test::Reset();
        ScopeTest::TearDown();
    }

    // The program at the scope page, with this sensor ID and comment.
    void Start(const std::string& sensorId, const std::string& comment)
    {
        StartSensor(Transport::Tcp);
        ASSERT_EQ(StartProgram(), 0);
        ASSERT_EQ(ui_test::ChangeTab(panels.mainPanel, TAB_MAIN, PAGE_COMM), 0);
        ASSERT_EQ(ui_test::SetValueAndCommit(panels.commPage, COMM_SENSOR_ID, sensorId.c_str()), 0);
        ASSERT_EQ(ui_test::ChangeTab(panels.mainPanel, TAB_MAIN, PAGE_SCOPE), 0);
        ASSERT_EQ(ui_test::SetValueAndCommit(panels.scopePage, SCOPE_COMMENT, comment.c_str()), 0);
        ui_test::ClearPopups();
    }

    int Print() { return ui_test::Commit(panels.scopePage, SCOPE_PRINT); }

    std::vector<Line> Printed() const
    {
        std::vector<Line> lines;
        for (const auto& l : report_test::LastReportLines())
            lines.push_back({l.text, l.pointSize, l.isImage});
        return lines;
    }

    std::string Shot() const { return Path(SCREENSHOT_FILE_NAME); }
};

// The page as printed: the margin codes, the lines in order with their fonts, the
// screen shot of the whole main window; the PDF holds the text and the image.
TEST_F(PrintTest, PrintsTitleIdCommentAndScreenShot)
{
    Start("LX-0042", "First line\nsecond line");
    const std::string pdf = Path("scope.pdf");
    report_test::AnswerNextPrintDialog("PDF:" + pdf);
    ASSERT_EQ(Print(), 0);

    ASSERT_EQ(ui_test::Popups().size(), 1u);
    EXPECT_EQ(ui_test::Popups()[0].title, "Info!");
    EXPECT_EQ(ui_test::Popups()[0].text, "Print successful!");

    const auto reports = report_test::PrintedReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].printerName, "PDF:" + pdf);
    EXPECT_EQ(reports[0].copies, 1);
    EXPECT_EQ(reports[0].headerLeft, "<shortdate>");
    EXPECT_EQ(reports[0].headerCenter, "<time>");
    EXPECT_EQ(reports[0].headerRight, "<pagenofm>");
    const auto items = report_test::LastReportLines();
    const std::vector<std::pair<std::string, double>> expected = {
        {"Scope Screen Shot", 20.0}, {"PANEL ID: LX-0042", 12.0}, {"", 12.0},         {"COMMENT:", 12.0},
        {"First line\nsecond line", 12.0}, {"", 12.0},           {"Panel", 12.0},
    };
    ASSERT_EQ(items.size(), expected.size());
    for (size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(items[i].text, expected[i].first);
        EXPECT_EQ(items[i].pointSize, expected[i].second);
        EXPECT_EQ(items[i].typeface, "Arial");
        EXPECT_FALSE(items[i].bold);
        EXPECT_EQ(items[i].color, 0u);
        EXPECT_EQ(items[i].isImage, i + 1 == items.size());
    }
    EXPECT_EQ(items.back().imagePath, dir_ + "/ScopeScreenshot.bmp");

    // The shot is the whole main window at its size, child panel included.
    const BitmapSize shot = ReadBitmapSize(ReadFileBytes(Shot()));
    const auto main = ui_test::PanelInfo(panels.mainPanel);
    ASSERT_TRUE(shot.valid);
    EXPECT_EQ(shot.width, main.width);
    EXPECT_EQ(shot.height, main.height);

    const std::string text = RunCommand("pdftotext -layout '" + pdf + "' - 2>/dev/null");
    size_t at = 0;
    for (const char* piece : {"Scope Screen Shot", "PANEL ID: LX-0042", "COMMENT:", "First line", "second line"}) {
        const size_t found = text.find(piece, at);
        EXPECT_NE(found, std::string::npos) << piece << " in\n" << text;
        if (found != std::string::npos)
            at = found;
    }
    EXPECT_NE(text.find("Page 1 of 1"), std::string::npos) << text;
    const auto images = PdfImages(pdf);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].page, 1);
    EXPECT_EQ(images[0].width, main.width);
    EXPECT_EQ(images[0].height, main.height);
}

// Without a sensor ID and a comment only the title, the empty line and the shot remain.
TEST_F(PrintTest, EmptyIdAndCommentAreLeftOut)
{
    Start("", "");
    report_test::AnswerNextPrintDialog("PDF:" + Path("bare.pdf"));
    ASSERT_EQ(Print(), 0);
    const auto lines = Printed();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text, "Scope Screen Shot");
    EXPECT_EQ(lines[1].text, "");
    EXPECT_FALSE(lines[1].image);
    EXPECT_TRUE(lines[2].image);
    const std::string text = RunCommand("pdftotext '" + Path("bare.pdf") + "' - 2>/dev/null");
    EXPECT_EQ(text.find("PANEL ID"), std::string::npos);
    EXPECT_EQ(text.find("COMMENT"), std::string::npos);
}

// A cancelled dialog prints nothing and says nothing; the shot is on disk all the same.
TEST_F(PrintTest, CancelPrintsNothing)
{
    Start("LX-0042", "note");
    report_test::CancelNextPrintDialog();
    ASSERT_EQ(Print(), 0);
    EXPECT_TRUE(report_test::PrintedReports().empty());
    EXPECT_TRUE(ui_test::Popups().empty());
    EXPECT_TRUE(ReadBitmapSize(ReadFileBytes(Shot())).valid);
}

// A screen shot file the user made read-only is kept (also as root): the report goes
// without an image rather than with that older one.
TEST_F(PrintTest, AReadOnlyScreenShotIsKept)
{
    Start("LX-0042", "");
    const std::string kept = "BM an older shot";
    WriteFileBytes(Shot(), kept);
    ASSERT_EQ(chmod(Shot().c_str(), 0444), 0);
    report_test::AnswerNextPrintDialog("PDF:" + Path("report.pdf"));
    ASSERT_EQ(Print(), 0);
    EXPECT_EQ(ReadFileBytes(Shot()), kept);
    for (const Line& line : Printed())
        EXPECT_FALSE(line.image) << "an image in the report";
    EXPECT_EQ(ui_test::Popups().back().text, "Print successful!");
}

// Each print takes a new shot of the window as it is then.
TEST_F(PrintTest, PrintingTwiceReplacesTheScreenShot)
{
    Start("LX-0042", "before");
    report_test::AnswerNextPrintDialog("PDF:" + Path("one.pdf"));
    ASSERT_EQ(Print(), 0);
    const std::string first = ReadFileBytes(Shot());
    ASSERT_TRUE(ReadBitmapSize(first).valid);

    // Something visible changes: a scan on the scope graph.
    sim_->SetScanDelay(10);
    ASSERT_EQ(ui_test::Commit(panels.scopePage, SCOPE_SCAN), 0);
    ASSERT_EQ(ui_test::Graph(panels.scopePanel, SCOPEP_GRAPH).plots.size(), 1u);
    report_test::AnswerNextPrintDialog("PDF:" + Path("two.pdf"));
    ASSERT_EQ(Print(), 0);
    const std::string second = ReadFileBytes(Shot());
    ASSERT_TRUE(ReadBitmapSize(second).valid);
    EXPECT_EQ(first.size(), second.size());
    EXPECT_NE(first, second);
    EXPECT_EQ(report_test::PrintedReports().size(), 2u);
    EXPECT_EQ(PdfImages(Path("two.pdf")).size(), 1u);
    for (const auto& p : ui_test::Popups())
        EXPECT_EQ(p.text, "Print successful!");
}

// The printer's driver reports an error: "Print error " with the reason, never
// "Print successful!".
TEST_F(PrintTest, FailingPrintSaysSo)
{
    Start("LX-0042", "");
    report_test::AnswerNextPrintDialog("PDF:" + Path("fail.pdf"));
    report_test::FailNextPrint();
    ASSERT_EQ(Print(), 0);
    ASSERT_EQ(ui_test::Popups().size(), 1u);
    EXPECT_EQ(ui_test::Popups()[0].title, "Info!");
    EXPECT_EQ(ui_test::Popups()[0].text, "Print error \nThe file \n" + Path("fail.pdf") +
                                             "\ncould not be written: the printer's driver reported an error.");
    EXPECT_FALSE(std::filesystem::exists(Path("fail.pdf")));
}

// A PDF file that cannot be written: after "Print error " the message names the file
// and the system's reason; the old file stays as it was.
TEST_F(PrintTest, APdfFileThatCannotBeWrittenIsNamedWithItsReason)
{
    Start("LX-0042", "a note");
    const std::string old = "%PDF-1.4\n% an older report\n%%EOF\n";
    const std::string readOnly = Path("kept.pdf");
    WriteFileBytes(readOnly, old);
    ASSERT_EQ(chmod(readOnly.c_str(), 0444), 0);
    const struct {
        const char* name;
        std::string path;
        std::string reason;
    } rows[] = {
        {"no write bit", readOnly, "Permission denied"},
        {"no such directory", Path("gone/report.pdf"), "No such file or directory"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ui_test::ClearPopups();
        report_test::AnswerNextPrintDialog("PDF:" + row.path);
        ASSERT_EQ(Print(), 0);
        ASSERT_EQ(ui_test::Popups().size(), 1u);
        EXPECT_EQ(ui_test::Popups()[0].title, "Info!");
        EXPECT_EQ(ui_test::Popups()[0].text,
                  "Print error \nThe file \n" + row.path + "\ncould not be written: " + row.reason + ".");
    }
    EXPECT_EQ(ReadFileBytes(readOnly), old);
}

// Only a report file written whole replaces the old one. Where it cannot be written
// completely (a disk with 40 KiB free, a full disk) or not at all (an old file made
// read-only, kept also as root, or what is no plain file: a FIFO, a device), the print
// is a "Print error " with the file and the reason, and the old file stays as it was,
// with no temporary file beside it.
TEST_F(PrintTest, AReportFileNotWrittenWholeIsAnErrorAndKeepsTheOldFile)
{
    SmallFilesystem small(4 * 1024 * 1024);
    if (!small.Mounted())
        GTEST_SKIP() << small.WhyNot();
    Start("LX-0042", "a note");
    const std::string target = small.Path("Report.pdf");
    report_test::AnswerNextPrintDialog("PDF:" + target);
    ASSERT_EQ(Print(), 0);
    ASSERT_EQ(ui_test::Popups().back().text, "Print successful!");
    const std::string whole = ReadFileBytes(target);
    ASSERT_EQ(whole.compare(0, 5, "%PDF-"), 0);
    ASSERT_NE(whole.find("%%EOF", whole.size() - 8), std::string::npos);
    ASSERT_GT(whole.size(), 2 * 40960u) << "the report must be larger than the space left below";

    const std::string old = "%PDF-1.4\n% an older report\n%%EOF\n";
    const struct {
        const char* name;
        std::string path;
        long leaveFree;  // -1: made read-only instead
        const char* reason;
        std::optional<NodeKind> node = std::nullopt;  // in place of the old file
    } rows[] = {
        {"40 KiB free", target, 40 * 1024, "No space left on device"},
        {"full disk", target, 0, "No space left on device"},
        {"read-only file", Path("Report.pdf"), -1, "Permission denied"},
        {"FIFO", Path("fifo.pdf"), -1, "not a regular file", NodeKind::Fifo},
        {"character device", Path("device.pdf"), -1, "not a regular file", NodeKind::Device},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.node) {
            ASSERT_EQ(MakeNode(*row.node, row.path), "");
        } else {
            WriteFileBytes(row.path, old);
            if (row.leaveFree >= 0) {
                ASSERT_TRUE(small.Fill(static_cast<size_t>(row.leaveFree)));
            } else {
                ASSERT_EQ(chmod(row.path.c_str(), 0444), 0);
            }
        }
        const NodeId before = IdOf(row.path);
        ui_test::ClearPopups();
        report_test::AnswerNextPrintDialog("PDF:" + row.path);
        ASSERT_EQ(Print(), 0);
        ASSERT_FALSE(ui_test::Popups().empty());
        EXPECT_EQ(ui_test::Popups().back().title, "Info!");
        EXPECT_EQ(ui_test::Popups().back().text, "Print error \nThe file \n" + row.path +
                                                     "\ncould not be written: " + row.reason + ".");
        EXPECT_EQ(IdOf(row.path), before);
        const std::string now = row.node ? old : ReadFileBytes(row.path);
        EXPECT_TRUE(now == old) << "the old file was replaced by " << now.size() << " bytes";
        for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(row.path).parent_path()))
            EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
        small.Release();
    }
}

// No report: the message, and neither a shot nor a dialog.
TEST_F(PrintTest, ReportThatCannotBeCreated)
{
    Start("LX-0042", "note");
    const std::string pdf = Path("later.pdf");
    report_test::AnswerNextPrintDialog("PDF:" + pdf);
    report_test::FailNextReportNew();
    ASSERT_EQ(Print(), 0);
    ASSERT_EQ(ui_test::Popups().size(), 1u);
    EXPECT_EQ(ui_test::Popups()[0].title, "ERROR");
    EXPECT_EQ(ui_test::Popups()[0].text, "Could not initialize NI Reports...");
    EXPECT_FALSE(std::filesystem::exists(Shot()));
    EXPECT_TRUE(report_test::PrintedReports().empty());
    // The dialog's answer is still queued: the next print takes it.
    ASSERT_EQ(Print(), 0);
    const auto reports = report_test::PrintedReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].printerName, "PDF:" + pdf);
}

// Printing starts no exchange and dims nothing; a right click shows the help text.
TEST_F(PrintTest, NoExchangeAndHelpText)
{
    Start("", "");
    sim_->ClearRequests();
    report_test::CancelNextPrintDialog();
    ASSERT_EQ(Print(), 0);
    EXPECT_TRUE(sim_->Requests().empty());
    EXPECT_FALSE(ui_test::Ctrl(panels.scopePage, SCOPE_SCAN).dimmed);
    ASSERT_EQ(ui_test::RightClick(panels.scopePage, SCOPE_PRINT), 0);
    ASSERT_EQ(ui_test::Popups().size(), 1u);
    EXPECT_EQ(ui_test::Popups()[0].title, "INFO!");
    EXPECT_EQ(ui_test::Popups()[0].text, "Print settings,scope graph and comment.");
    EXPECT_TRUE(report_test::PrintedReports().empty());
}

// On a print server's CUPS-PDF queue: a job the server took is "Print successful!" and
// its page arrives as a PDF file; a job it refused is "Print error " with the printer
// and the print system's reason.
class QueuePrintTest : public PrintTest {
protected:
    void TearDown() override
    {
        cups_.reset();
        PrintTest::TearDown();
    }
    std::unique_ptr<PrivateCups> cups_ = std::make_unique<PrivateCups>();
};

TEST_F(QueuePrintTest, TakenJobPrintsRefusedJobSaysPrintError)
{
    std::string why;
    if (!cups_->Start(&why))
        GTEST_SKIP() << "no print server of the test's own: " << why;
    Start("LX-0042", "on paper");
    report_test::AnswerNextPrintDialog(cups_->Queue());
    ASSERT_EQ(Print(), 0);
    ASSERT_EQ(ui_test::Popups().size(), 1u);
    EXPECT_EQ(ui_test::Popups()[0].title, "Info!");
    EXPECT_EQ(ui_test::Popups()[0].text, "Print successful!");
    ASSERT_TRUE(WaitFor([&] { return cups_->CompletedJobCount() == 1 && cups_->PdfFiles().size() == 1; },
                        wait_step::kBoundMs))
        << "no completed job with its PDF file within " << wait_step::kBoundMs << " ms; jobs "
        << cups_->JobCount() << ", files " << cups_->PdfFiles().size() << "\n" << cups_->ErrorLog();
    // The server's PDF output holds the page, its text as drawn glyphs; the text
    // itself is read from the document the server took.
    EXPECT_EQ(PdfImages(cups_->PdfFiles()[0]).size(), 1u);
    EXPECT_NE(RunCommand("pdfinfo '" + cups_->PdfFiles()[0] + "' 2>/dev/null").find("Pages:           1\n"),
              std::string::npos);
    ASSERT_EQ(cups_->JobDocuments().size(), 1u);
    const std::string text = RunCommand("pdftotext -layout '" + cups_->JobDocuments()[0] + "' - 2>/dev/null");
    for (const char* piece : {"Scope Screen Shot", "PANEL ID: LX-0042", "COMMENT:", "on paper", "Page 1 of 1"})
        EXPECT_NE(text.find(piece), std::string::npos) << piece << " in\n" << text;

    // Each refusal in turn; the last one ends the server.
    struct Refusal {
        const char* what;
        std::function<std::string()> prepare; // answers the printer name to choose
        const char* reason;                   // in the print system's answer
        std::function<void()> undo = [] {};
    };
    // A job whose page cannot be written whole (a full temporary directory) never
    // reaches the queue.
    SmallFilesystem small(64 * 1024);
    const char* const tmpdir = std::getenv("TMPDIR");
    const std::string tmpdirBefore = tmpdir != nullptr ? tmpdir : "";
    std::vector<Refusal> refusals;
    if (small.Mounted()) {
        refusals.push_back({"the page cannot be written",
                            [&] {
                                EXPECT_TRUE(small.Fill(0));
                                setenv("TMPDIR", small.Dir().c_str(), 1);
                                return cups_->Queue();
                            },
                            "the page could not be written: No space left on device",
                            [&] {
                                if (tmpdir != nullptr)
                                    setenv("TMPDIR", tmpdirBefore.c_str(), 1);
                                else
                                    unsetenv("TMPDIR");
                                small.Release();
                            }});
    } else {
        std::printf("a full temporary directory is not tried: %s\n", small.WhyNot().c_str());
    }
    refusals.insert(refusals.end(), {
        {"queue not accepting jobs",
         [&] {
             std::string error;
             EXPECT_TRUE(cups_->RejectJobs(&error)) << error;
             return cups_->Queue();
         },
         "not accepting"},
        {"unknown queue", [&] { return cups_->Queue() + "_gone"; }, "unknown"},
        {"no server",
         [&] {
             cups_->Stop();
             return cups_->Queue();
         },
         "unknown"},
    });
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.what);
        ui_test::ClearPopups();
        report_test::AnswerNextPrintDialog(refusal.prepare());
        const size_t before = report_test::PrintedReports().size();
        const int printed = Print();
        refusal.undo();
        ASSERT_EQ(printed, 0);
        ASSERT_EQ(ui_test::Popups().size(), 1u);
        EXPECT_EQ(ui_test::Popups()[0].title, "Info!");
        const auto reports = report_test::PrintedReports();
        ASSERT_EQ(reports.size(), before + 1);
        EXPECT_LT(reports.back().result, 0);
        EXPECT_NE(reports.back().error.find(refusal.reason), std::string::npos) << reports.back().error;
        // The message names the printer and the print system's reason.
        const std::string& text = ui_test::Popups()[0].text;
        const std::string head = "Print error \nThe printer \n" + reports.back().printerName +
                                 "\ncould not print the report: ";
        EXPECT_EQ(text.compare(0, head.size(), head), 0) << text;
        EXPECT_NE(text.find(reports.back().error, head.size()), std::string::npos) << text;
        if (cups_->Running()) {
            EXPECT_EQ(cups_->JobCount(), 1) << "the refused job is not queued";
            EXPECT_EQ(cups_->JobDocuments().size(), 1u);
            EXPECT_EQ(cups_->PdfFiles().size(), 1u);
        }
    }
}
