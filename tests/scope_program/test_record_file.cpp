// The record file (its selection, its header and lines byte for byte) and the
// signal graphs of GRAPHP (one segment per recorded frame, the x wrap, SIGNAL).
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "platform/ui/ui.h"
#include "platform/utility/utility.h"
#include "scope_program/comm_page.h"
#include "scope_program/live_data.h"
#include "scope_program/panel_settings.h"
#include "scope_program/record_file.h"
#include "scope_program/recorder.h"
#include "scope_program/startup.h"
#include "tests/file_nodes.h"
#include "tests/run_command.h"
#include "tests/scope_program/scope_fixture.h"

using namespace sensor_sim;

namespace {

const std::string kTitle = "\nRECORD RESULTS OF: LUMORA1-Scope V2.0\n";
const std::string kColumnHeads = "DATE\tTIME\tRAW\tTEMP\r\n";
const char* const kNoFileText = "No filename was selected! \nRecording will not be done! ";
const char* const kExistsText = "File already exist! \nDo you want to select existing file?";
const char* const kWarningText =
    " Make sure, that the file is not opened by any other program. \n Otherwise it can not be saved.";

// The plots of a graph, oldest first.
std::vector<ui_test::GraphPlot> GraphPlots(int panel, int control)
{
    return ui_test::Graph(panel, control).plots;
}

// The record lines of a file: date, time, RAW, TEMP; the header must come first.
struct RecordLine {
    std::string date, time;
    unsigned raw = 0, temp = 0;
};

std::vector<RecordLine> RecordLines(const std::string& bytes, const std::string& header)
{
    std::vector<RecordLine> lines;
    EXPECT_EQ(bytes.compare(0, header.size(), header), 0) << "the header is missing";
    static const std::regex line(R"((\d\d-\d\d-\d{4})\t(\d\d:\d\d:\d\d)\t(\d+)\t(\d+)\r\n)");
    std::string rest = bytes.substr(std::min(header.size(), bytes.size()));
    std::smatch m;
    while (std::regex_search(rest, m, line, std::regex_constants::match_continuous)) {
        lines.push_back({m[1], m[2], static_cast<unsigned>(std::stoul(m[3])), static_cast<unsigned>(std::stoul(m[4]))});
        rest = m.suffix();
    }
    EXPECT_EQ(rest, "") << "bytes that are no record line";
    return lines;
}

std::string Header(const std::string& sensorId)
{
    return kTitle + (sensorId.empty() ? "" : "PANEL ID: " + sensorId + "\n") + "\n" + kColumnHeads;
}

class RecordFileTest : public ScopeTest {
protected:
    void StartConnected()
    {
        StartSensor(Transport::Tcp);
        DataFrameWords w{};
        w[0] = 2048;
        w[3] = 512;
        sim_->Modify([w](SensorState& s) { s.frameWords = w; });
        ASSERT_EQ(StartProgram(), 0);
        ASSERT_EQ(ui_test::ChangeTab(panels.mainPanel, TAB_MAIN, PAGE_RECORDER), 0);
    }

    // The record-file button with the dialog's answer (and the answer to the question).
    void Select(int result, const std::string& path, int confirm = -1)
    {
        ui_test::ClearPopups();
        if (confirm >= 0)
            ui_test::AnswerConfirm(confirm);
        ui_test::AnswerFile(result, path);
        ASSERT_EQ(ui_test::Commit(panels.recorderPage, RECORDER_SELECT_FILE), 0);
    }

    void SetSensorId(const std::string& id)
    {
        ASSERT_EQ(ui_test::ChangeTab(panels.mainPanel, TAB_MAIN, PAGE_COMM), 0);
        ASSERT_EQ(ui_test::SetValueAndCommit(panels.commPage, COMM_SENSOR_ID, id.c_str()), 0);
        ASSERT_EQ(ui_test::ChangeTab(panels.mainPanel, TAB_MAIN, PAGE_RECORDER), 0);
    }

    // A counted run of n frames at the minimum interval.
    void RecordCounted(int n)
    {
        const int p = panels.recorderPage;
        ASSERT_EQ(ui_test::SetValueAndCommit(p, RECORDER_MODE, RECORD_COUNTED), 0);
        ASSERT_EQ(ui_test::SetValueAndCommit(p, RECORDER_INTERVAL, 0.25), 0);
        ASSERT_EQ(ui_test::SetValueAndCommit(p, RECORDER_VALUES, n), 0);
        ui_test::AnswerConfirm(1);
        ASSERT_EQ(ui_test::Commit(p, RECORDER_START_RECORD), 0);
        ASSERT_EQ(ui_test::Ctrl(p, RECORDER_RECORDED).value, n);
    }

    std::string PathText() const { return ui_test::Ctrl(panels.recorderPage, RECORDER_FILE_PATH).text; }
};

} // namespace

// A new file gets its header at once; the PANEL ID line only with a sensor ID.
TEST_F(RecordFileTest, HeaderWithAndWithoutSensorId)
{
    StartConnected();
    for (const std::string id : {"", "PANEL-7 A"}) {
        SCOPED_TRACE("sensor ID \"" + id + "\"");
        SetSensorId(id);
        const std::string path = Path("header" + std::to_string(id.size()) + ".dat");
        Select(VAL_NEW_FILE_SELECTED, path);
        EXPECT_EQ(ReadFileBytes(path), Header(id));
        EXPECT_STREQ(panelSettings.recordFilePath, path.c_str());
        EXPECT_EQ(PathText(), path);
        // A new name brings no warning and no question: the dialog was the only popup.
        ASSERT_EQ(ui_test::Popups().size(), 1u);
        EXPECT_EQ(ui_test::Popups()[0].kind, ui_test::PopupKind::File);
    }
}

// Every recorded frame is one line; a second recording goes on below the same header.
TEST_F(RecordFileTest, TwoRecordingsUnderOneHeader)
{
    StartConnected();
    const std::string path = Path("two.dat");
    Select(VAL_NEW_FILE_SELECTED, path);
    const std::string dateBefore = DateStr();
    const std::string timeBefore = TimeStr();
    RecordCounted(2);
    RecordCounted(1);
    const std::string dateAfter = DateStr();
    const std::string timeAfter = TimeStr();

    const std::vector<RecordLine> lines = RecordLines(ReadFileBytes(path), Header(""));
    ASSERT_EQ(lines.size(), 3u);
    for (const RecordLine& l : lines) {
        EXPECT_EQ(l.raw, 2048u);
        EXPECT_EQ(l.temp, 512u);
        EXPECT_TRUE(l.date == dateBefore || l.date == dateAfter) << l.date;
        if (dateBefore == dateAfter) {
            EXPECT_GE(l.time, timeBefore);
            EXPECT_LE(l.time, timeAfter);
        }
    }
}

// The file dialog and what each of its answers does to the file, the path and the text box.
TEST_F(RecordFileTest, DialogCases)
{
    StartConnected();
    const std::string first = Path("first.dat");
    Select(VAL_NEW_FILE_SELECTED, first);
    RecordCounted(1);
    const std::string firstBytes = ReadFileBytes(first);
    ASSERT_EQ(RecordLines(firstBytes, Header("")).size(), 1u);

    const std::string other = Path("other.dat");
    const std::string otherBytes = "someone else's data\r\n";
    struct Case {
        const char* name;
        int result;
        int confirm;
        std::vector<std::pair<std::string, std::string>> popups;  // title, text after the dialog
    };
    const std::vector<Case> keepCases = {
        {"cancelled", VAL_NO_FILE_SELECTED, -1, {{"ATTENTION!", kNoFileText}}},
        {"failed", UIE_BAD_VALUE, -1, {{"ATTENTION!", kNoFileText}}},
        {"existing file, No", VAL_EXISTING_FILE_SELECTED, 0, {{"ATTENTION!", kExistsText}}},
    };
    for (const Case& c : keepCases) {
        SCOPED_TRACE(c.name);
        WriteFileBytes(other, otherBytes);
        Select(c.result, other, c.confirm);
        const auto& shown = ui_test::Popups();
        ASSERT_EQ(shown.size(), 1 + c.popups.size());
        EXPECT_EQ(shown[0].title, "FILENAME!");
        EXPECT_EQ(shown[0].text, RECORD_FILE_DEFAULT_NAME);
        EXPECT_EQ(shown[0].directory, dir_ + "/");
        for (size_t i = 0; i < c.popups.size(); ++i) {
            EXPECT_EQ(shown[1 + i].title, c.popups[i].first);
            EXPECT_EQ(shown[1 + i].text, c.popups[i].second);
        }
        // Nothing changed: the earlier file stays in force and both files keep their bytes.
        EXPECT_STREQ(panelSettings.recordFilePath, first.c_str());
        EXPECT_EQ(PathText(), first);
        EXPECT_EQ(ReadFileBytes(first), firstBytes);
        EXPECT_EQ(ReadFileBytes(other), otherBytes);
    }

    // Yes for an existing file: the warning, then a file that holds only the header.
    WriteFileBytes(other, otherBytes);
    Select(VAL_EXISTING_FILE_SELECTED, other, 1);
    const auto& shown = ui_test::Popups();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[1].text, kExistsText);
    EXPECT_EQ(shown[2].title, "ATTENTION!");
    EXPECT_EQ(shown[2].text, kWarningText);
    EXPECT_EQ(ReadFileBytes(other), Header(""));
    EXPECT_STREQ(panelSettings.recordFilePath, other.c_str());
    EXPECT_EQ(PathText(), other);
    EXPECT_EQ(ReadFileBytes(first), firstBytes);
}

// A record file that cannot be opened is told, with the file and the reason: its header
// when it is chosen, and the first line of a run, which ends the run without "File has
// been saved!" and without counting that frame. So is what is no plain file (a FIFO
// would take the lines and keep none), and a link that leads nowhere, whose far end is
// not made.
TEST_F(RecordFileTest, UnwritableFileIsToldAndEndsTheRun)
{
    StartConnected();
    struct Row {
        const char* name;
        std::string path;
        std::string reason;
        std::function<void(const std::string&)> arrange;
    };
    const std::vector<Row> rows = {
        {"missing directory", Path("no-such-dir/record.dat"), "No such file or directory",
         [](const std::string&) {}},
        {"FIFO", Path("fifo.dat"), "not a regular file",
         [](const std::string& path) { ASSERT_EQ(MakeNode(NodeKind::Fifo, path), ""); }},
        {"link to nothing", Path("link.dat"), "a symbolic link to a missing file",
         [this](const std::string& path) { ASSERT_EQ(symlink(Path("gone.dat").c_str(), path.c_str()), 0); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.arrange(row.path);
        const NodeId before = IdOf(row.path);
        const std::string told = "The record file \n" + row.path + "\ncould not be written: " + row.reason + ".";
        // The dialog takes none of them for an existing file.
        Select(VAL_NEW_FILE_SELECTED, row.path);
        ASSERT_EQ(ui_test::Popups().size(), 2u);  // the dialog, the message
        EXPECT_EQ(ui_test::Popups()[1].title, "ATTENTION!");
        EXPECT_EQ(ui_test::Popups()[1].text, told);

        ui_test::ClearPopups();
        const int p = panels.recorderPage;
        ASSERT_EQ(ui_test::SetValueAndCommit(p, RECORDER_MODE, RECORD_COUNTED), 0);
        ASSERT_EQ(ui_test::SetValueAndCommit(p, RECORDER_VALUES, 2), 0);
        sim_->ClearRequests();
        ui_test::AnswerConfirm(1);
        ASSERT_EQ(ui_test::Commit(p, RECORDER_START_RECORD), 0);
        EXPECT_EQ(IdOf(row.path), before);
        EXPECT_FALSE(IdOf(Path("gone.dat")).exists);
        ASSERT_EQ(ui_test::Popups().size(), 3u);  // question, warning, the failure
        EXPECT_EQ(ui_test::Popups()[2].title, "ATTENTION!");
        EXPECT_EQ(ui_test::Popups()[2].text,
                  told + "\nThe recording was stopped; the lines recorded before are kept.");
        EXPECT_EQ(ui_test::Ctrl(p, RECORDER_RECORDED).value, 0);
        EXPECT_EQ(sim_->Requests().size(), 1u);
    }
}

// An existing file chosen and confirmed holds only the new header afterwards, never the
// old recording below it: where its directory keeps its names (append-only), it is
// emptied in place; where the file cannot be emptied either, the choice is refused and
// told, and the record file in force stays.
TEST_F(RecordFileTest, AnOldRecordingIsOverwrittenOrTheChoiceRefused)
{
    StartConnected();
    const std::string first = Path("first.dat");
    Select(VAL_NEW_FILE_SELECTED, first);
    const std::string kept = Path("kept");
    ASSERT_EQ(mkdir(kept.c_str(), 0755), 0);
    const std::string path = kept + "/RecordFile.dat";
    const std::string oldBytes = Header("") + "01-02-2026\t10:00:00\t100\t20\r\n";
    WriteFileBytes(path, oldBytes);
    struct Attribute {
        std::string path;
        ~Attribute()
        {
            if (!path.empty())
                RunCommand({"chattr", "-a", path});
        }
    };
    Attribute dirKept{kept};
    if (RunCommand({"chattr", "+a", kept}) != 0)
        GTEST_SKIP() << "no append-only directory here (chattr +a needs root and a filesystem that keeps it)";
    errno = 0;
    ASSERT_NE(DeleteFile(path.c_str()), 0) << "the directory should keep its names";
    const NodeId before = IdOf(path);

    // Emptied in place: only the new header, the same file.
    Select(VAL_EXISTING_FILE_SELECTED, path, 1);
    ASSERT_EQ(ui_test::Popups().size(), 3u);  // the dialog, the question, the warning
    EXPECT_EQ(ui_test::Popups()[2].text, kWarningText);
    EXPECT_EQ(ReadFileBytes(path), Header(""));
    EXPECT_EQ(IdOf(path), before);
    EXPECT_STREQ(panelSettings.recordFilePath, path.c_str());
    EXPECT_EQ(PathText(), path);
    RecordCounted(1);
    EXPECT_EQ(RecordLines(ReadFileBytes(path), Header("")).size(), 1u);

    // Neither deleted nor emptied (the file append-only too): refused and told.
    Select(VAL_NEW_FILE_SELECTED, first);
    WriteFileBytes(path, oldBytes);
    Attribute fileKept{path};
    ASSERT_EQ(RunCommand({"chattr", "+a", path}), 0);
    Select(VAL_EXISTING_FILE_SELECTED, path, 1);
    ASSERT_EQ(ui_test::Popups().size(), 4u);  // the dialog, the question, the warning, the refusal
    EXPECT_EQ(ui_test::Popups()[3].title, "ATTENTION!");
    EXPECT_EQ(ui_test::Popups()[3].text, "The record file \n" + path +
                                             "\ncould not be overwritten: Operation not permitted.\n"
                                             "It is left as it was and was not selected.");
    EXPECT_EQ(ReadFileBytes(path), oldBytes);
    EXPECT_STREQ(panelSettings.recordFilePath, first.c_str());
    EXPECT_EQ(PathText(), first);
}

// One two-point plot per frame and graph: zero length at x 0 after a clear, then
// joined segments; the 65537th frame after a clear runs from x 65535 back to x 0.
TEST_F(RecordFileTest, SegmentRulesAndTheWrap)
{
    StartConnected();
    DataFrame& f = liveData.currentFrame;
    f.raw = 100;
    f.temp = 10;
    ClearSignalGraph();
    const uint16_t raws[] = {200, 300, 250};
    const uint16_t temps[] = {20, 30, 25};
    for (int i = 0; i < 3; ++i) {
        f.raw = raws[i];
        f.temp = temps[i];
        PlotSignalGraph();
    }
    EXPECT_EQ(ui_test::Ctrl(panels.graphPanel, GRAPHP_RAW).value, 250);
    EXPECT_EQ(ui_test::Ctrl(panels.graphPanel, GRAPHP_TEMP).value, 25);
    struct Expected {
        int control;
        uint32_t colour;
        std::vector<std::vector<double>> y;
    };
    const Expected graphs[] = {
        {GRAPHP_RAW_GRAPH, 0x00FF00, {{200, 200}, {200, 300}, {300, 250}}},
        {GRAPHP_TEMP_GRAPH, 0x008080, {{20, 20}, {20, 30}, {30, 25}}},
    };
    const std::vector<std::vector<double>> xs = {{0, 0}, {0, 1}, {1, 2}};
    for (const Expected& g : graphs) {
        SCOPED_TRACE(g.control);
        const std::vector<ui_test::GraphPlot> plots = GraphPlots(panels.graphPanel, g.control);
        ASSERT_EQ(plots.size(), 3u);
        for (size_t i = 0; i < plots.size(); ++i) {
            EXPECT_EQ(plots[i].x, xs[i]);
            EXPECT_EQ(plots[i].y, g.y[i]);
            EXPECT_EQ(plots[i].color, g.colour);
        }
    }

    // A clear starts again at x 0 from the frame of that moment.
    ClearSignalGraph();
    EXPECT_TRUE(GraphPlots(panels.graphPanel, GRAPHP_RAW_GRAPH).empty());
    EXPECT_TRUE(GraphPlots(panels.graphPanel, GRAPHP_TEMP_GRAPH).empty());
    for (int i = 0; i < 65536; ++i) {
        f.raw = static_cast<uint16_t>(i % 4096);
        f.temp = 7;
        PlotSignalGraph();
    }
    EXPECT_EQ(signalGraph.graphFrameCount, 0);
    f.raw = 4000;
    f.temp = 9;
    PlotSignalGraph();
    const std::vector<ui_test::GraphPlot> raw = GraphPlots(panels.graphPanel, GRAPHP_RAW_GRAPH);
    ASSERT_EQ(raw.size(), 65537u);
    EXPECT_EQ(raw[65534].x, (std::vector<double>{65533, 65534}));
    EXPECT_EQ(raw[65535].x, (std::vector<double>{65534, 65535}));
    EXPECT_EQ(raw[65535].y, (std::vector<double>{65534 % 4096, 65535 % 4096}));
    EXPECT_EQ(raw.back().x, (std::vector<double>{65535, 0}));
    EXPECT_EQ(raw.back().y, (std::vector<double>{4000, 4000}));
    const std::vector<ui_test::GraphPlot> temp = GraphPlots(panels.graphPanel, GRAPHP_TEMP_GRAPH);
    ASSERT_EQ(temp.size(), 65537u);
    EXPECT_EQ(temp.back().y, (std::vector<double>{9, 9}));
    EXPECT_EQ(signalGraph.graphFrameCount, 1);
}

// SIGNAL shows one graph at a time; both keep receiving segments. The graph
// button shows GRAPHP, its close button brings DATAP back.
TEST_F(RecordFileTest, SignalRingAndGraphPanel)
{
    StartConnected();
    const ScopePanels& p = panels;
    ASSERT_EQ(ui_test::Commit(p.recorderPage, ui_test::ControlId(p.recorderPage, "SHOW_GRAPH")), 0);
    EXPECT_TRUE(ui_test::PanelInfo(p.graphPanel).displayed);
    EXPECT_FALSE(ui_test::PanelInfo(p.dataPanel).displayed);
    EXPECT_FALSE(ui_test::PanelInfo(p.scopePanel).displayed);

    ASSERT_EQ(ui_test::SetValueAndCommit(p.recorderPage, RECORDER_MODE, RECORD_MANUAL), 0);
    Select(VAL_NEW_FILE_SELECTED, Path("manual.dat"));
    for (int signal : {SIGNAL_TEMP, SIGNAL_RAW, SIGNAL_TEMP}) {
        SCOPED_TRACE(signal);
        ASSERT_EQ(ui_test::SetValueAndCommit(p.graphPanel, GRAPHP_SIGNAL, signal), 0);
        EXPECT_EQ(ui_test::Ctrl(p.graphPanel, GRAPHP_TEMP_GRAPH).visible, signal == SIGNAL_TEMP);
        EXPECT_EQ(ui_test::Ctrl(p.graphPanel, GRAPHP_RAW_GRAPH).visible, signal != SIGNAL_TEMP);
        const size_t before = GraphPlots(p.graphPanel, GRAPHP_RAW_GRAPH).size();
        ASSERT_EQ(ui_test::Commit(p.recorderPage, RECORDER_MANUAL_RECORD), 0);
        EXPECT_EQ(GraphPlots(p.graphPanel, GRAPHP_RAW_GRAPH).size(), before + 1);
        EXPECT_EQ(GraphPlots(p.graphPanel, GRAPHP_TEMP_GRAPH).size(), before + 1);
    }

    ASSERT_EQ(ui_test::Commit(p.graphPanel, ui_test::ControlId(p.graphPanel, "CLOSE_GRAPH")), 0);
    EXPECT_TRUE(ui_test::PanelInfo(p.dataPanel).displayed);
    EXPECT_FALSE(ui_test::PanelInfo(p.graphPanel).displayed);
    EXPECT_FALSE(ui_test::PanelInfo(p.scopePanel).displayed);
}
