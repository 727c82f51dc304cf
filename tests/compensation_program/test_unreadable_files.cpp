// Files the program reads that are no plain files: a FIFO or a device in place of the
// settings file, a data file or an equation file is not read, nothing waits on it, and
// each is told as that file's failure to be read is told.
#include "tests/compensation_program/kelvar_fixture.h"

#include <cerrno>
#include <cstring>
#include <ostream>

#include <sys/stat.h>
#include <unistd.h>

#include "compensation_program/data_file.h"
#include "compensation_program/panel_settings.h"
#include "compensation_program/sensor_types.h"
#include "tests/file_nodes.h"
#include "tests/read_guard.h"

namespace comp_test {
namespace {

// Far beyond a start or a load, which take well under a second here.
constexpr int kBoundSeconds = 10;

// What the start leaves on the screen that the settings file would change.
struct StartState {
    bool shown = false;
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<double> potency;
    double protocol = -1;
    std::string server, portNumber;

    bool operator==(const StartState&) const = default;
};

std::ostream& operator<<(std::ostream& out, const StartState& s)
{
    out << (s.shown ? "shown" : "not shown") << " at " << s.left << "," << s.top << " " << s.width << "x"
        << s.height << ", protocol " << s.protocol << ", server \"" << s.server << "\":" << s.portNumber
        << ", POTENCY";
    for (double p : s.potency)
        out << " " << p;
    return out;
}

class UnreadableFiles : public KelvarTest {
protected:
    StartState Shown() const
    {
        StartState s;
        const ui_test::PanelState main = ui_test::PanelInfo(Main());
        s.shown = main.displayed;
        s.left = main.left;
        s.top = main.top;
        s.width = main.width;
        s.height = main.height;
        for (int ch = 0; ch < CHANNEL_COUNT_MAX; ++ch)
            s.potency.push_back(Value(panels.dataPages[ch], PAGE_POTENCY));
        s.protocol = Value(Iface(), INTERFACEP_PROTOCOL);
        s.server = Text(Iface(), INTERFACEP_SERVER);
        s.portNumber = Text(Iface(), INTERFACEP_PORT_NUMBER);
        return s;
    }
    // Runs act with a guard on path; fails the test where act waited on it.
    void Guarded(const std::string& path, const std::function<void()>& act)
    {
        ReadGuard guard(path, kBoundSeconds);
        act();
        guard.Stop();
        EXPECT_FALSE(guard.Fired()) << "the program waited until the test's bound of " << kBoundSeconds
                                    << " s let it out of " << path;
    }
};

} // namespace

// The program starts, shows its main panel with the defaults it has without a settings
// file, and says in one line on standard error which file it could not read and why.
TEST_F(UnreadableFiles, ASettingsFileThatIsNoPlainFileGivesTheDefaultsAndIsTold)
{
    ASSERT_EQ(std::remove(SettingsPath().c_str()), 0);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(Start());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    const StartState defaults = Shown();
    ASSERT_TRUE(defaults.shown);
    Stop();
    for (NodeKind n : {NodeKind::Fifo, NodeKind::Device, NodeKind::Directory}) {
        SCOPED_TRACE(NodeName(n));
        std::filesystem::remove_all(SettingsPath());
        ASSERT_EQ(MakeNode(n, SettingsPath()), "");
        testing::internal::CaptureStderr();
        Guarded(SettingsPath(), [&] { ASSERT_TRUE(Start()); });
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  SettingsPath() + " could not be read: not a regular file; the program starts with its default "
                                   "settings\n");
        EXPECT_EQ(Shown(), defaults);
        EXPECT_STREQ(paths.dataFilePath, dir.Path().c_str());
        Stop();
    }
}

// A FIFO or a device chosen as the data file cannot be opened: silent, with the graphs
// cleared and no rows; as the equation file, it is read as a file that cannot be read.
TEST_F(UnreadableFiles, DataAndEquationFilesThatAreNoPlainFilesAreNotRead)
{
    ASSERT_TRUE(Start());
    ASSERT_EQ(ui_test::SetValueAndCommit(Main(), MAINP_SENSOR_TYPE, SENSOR_TYPE_LUMORA3), 0);
    const std::string good = dir.File("run.dat");
    WriteThreeChannelFile(good, 20, false);
    for (NodeKind n : {NodeKind::Fifo, NodeKind::Device}) {
        SCOPED_TRACE(NodeName(n));
        LoadDataFile(good);
        ASSERT_EQ(measuredData.rowCount, 20);
        ASSERT_FALSE(GraphPlots(panels.dataPages[PAGES_PER_SET - 1], PAGE_GRAPH).empty());
        const std::string data = dir.File(std::string("node") + std::to_string(static_cast<int>(n)) + ".dat");
        ASSERT_EQ(MakeNode(n, data), "");
        ui_test::ClearPopups();
        Guarded(data, [&] { LoadDataFile(data); });
        EXPECT_EQ(measuredData.rowCount, 0);
        EXPECT_TRUE(GraphPlots(panels.dataPages[PAGES_PER_SET - 1], PAGE_GRAPH).empty());
        EXPECT_TRUE(Messages().empty());

        const std::string equation = dir.File(std::string("node") + std::to_string(static_cast<int>(n)) + ".equ");
        ASSERT_EQ(MakeNode(n, equation), "");
        SetCtrlVal(Main(), MAINP_COEFF_FIRST, 123.0);
        ui_test::ClearPopups();
        ui_test::AnswerFile(VAL_EXISTING_FILE_SELECTED, equation);
        ui_test::AnswerConfirm(0);
        Guarded(equation, [&] { ASSERT_EQ(ui_test::Commit(Main(), MAINP_GET_EQUATION), 0); });
        ASSERT_EQ(ui_test::Popups().size(), 2u);
        EXPECT_EQ(ui_test::Popups()[1].text, "Selected file is not a equation file! \nDo you want to proceed anyway?");
        EXPECT_EQ(Value(Main(), MAINP_COEFF_FIRST), 123.0);
    }
}

} // namespace comp_test
