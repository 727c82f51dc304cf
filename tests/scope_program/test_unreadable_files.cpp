// Files the program reads that are no plain files: a FIFO or a device in place of the
// settings file, a parameter file or the logo is not read, nothing waits on it, and each
// is told as that file's failure to be read is told.
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/ui/ui.h"
#include "scope_program/comm_page.h"
#include "scope_program/logo.h"
#include "scope_program/panel_settings.h"
#include "scope_program/parameters.h"
#include "scope_program/recorder.h"
#include "scope_program/startup.h"
#include "scope_program/transfer.h"
#include "tests/file_nodes.h"
#include "tests/read_guard.h"
#include "tests/scope_program/scope_fixture.h"

namespace {

// Far beyond a start, which takes well under a second here.
constexpr int kBoundSeconds = 10;

// What the start leaves on the screen that the settings file would change.
struct StartState {
    bool shown = false;
    int left = 0, top = 0, width = 0, height = 0;
    std::string recordFile, sensorId, server, portNumber;
    double protocol = -1, comPort = -1, baudrate = -1;

    bool operator==(const StartState&) const = default;
};

std::ostream& operator<<(std::ostream& out, const StartState& s)
{
    return out << (s.shown ? "shown" : "not shown") << " at " << s.left << "," << s.top << " " << s.width << "x"
               << s.height << ", record file " << s.recordFile << ", sensor ID \"" << s.sensorId << "\", protocol "
               << s.protocol << ", COM" << s.comPort << ", baud rate " << s.baudrate << ", server \"" << s.server
               << "\":" << s.portNumber;
}

StartState ShownState()
{
    StartState s;
    const ui_test::PanelState main = ui_test::PanelInfo(panels.mainPanel);
    s.shown = main.displayed;
    s.left = main.left;
    s.top = main.top;
    s.width = main.width;
    s.height = main.height;
    s.recordFile = ui_test::Ctrl(panels.recorderPage, RECORDER_FILE_PATH).text;
    s.sensorId = ui_test::Ctrl(panels.commPage, COMM_SENSOR_ID).text;
    s.server = ui_test::Ctrl(panels.commPage, COMM_SERVER).text;
    s.portNumber = ui_test::Ctrl(panels.commPage, COMM_PORT_NUMBER).text;
    s.protocol = ui_test::Ctrl(panels.commPage, COMM_PROTOCOL).value;
    s.comPort = ui_test::Ctrl(panels.commPage, COMM_COM_PORT).value;
    s.baudrate = ui_test::Ctrl(panels.commPage, COMM_BAUDRATE).value;
    return s;
}

class UnreadableFiles : public ScopeTest {
protected:
    // Starts the program with a guard on path; fails the test where the start waited on it.
    void StartGuarded(const std::string& path)
    {
        ReadGuard guard(path, kBoundSeconds);
        ASSERT_EQ(StartProgram(), 0);
        guard.Stop();
        ASSERT_FALSE(guard.Fired()) << "the start waited until the test's bound of " << kBoundSeconds
                                    << " s let it out of " << path;
    }
};

} // namespace

// The program starts, shows its main panel with the defaults it has without a settings
// file, and says in one line on standard error which file it could not read and why.
TEST_F(UnreadableFiles, ASettingsFileThatIsNoPlainFileGivesTheDefaultsAndIsTold)
{
    // What a start without a settings file shows.
    std::remove(Path("PanelSettings.cfg").c_str());
    testing::internal::CaptureStderr();
    ASSERT_EQ(StartProgram(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    const StartState defaults = ShownState();
    ASSERT_TRUE(defaults.shown);
    for (NodeKind n : {NodeKind::Fifo, NodeKind::Device, NodeKind::Directory}) {
        SCOPED_TRACE(NodeName(n));
        TearDown();
        SetUp();
        // A settings file that the program would take, were it a file.
        StartSensor(Transport::Tcp);
        const std::string path = Path("PanelSettings.cfg");
        ASSERT_EQ(std::remove(path.c_str()), 0);
        const std::string made = MakeNode(n, path);
        ASSERT_EQ(made, "");
        testing::internal::CaptureStderr();
        StartGuarded(path);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(said, path + " could not be read: not a regular file; the program starts with its default settings\n");
        StartState shown = ShownState();
        // The program directory differs from run to run.
        EXPECT_EQ(shown.recordFile, Path("RecordFile.dat"));
        shown.recordFile = defaults.recordFile;
        EXPECT_EQ(shown, defaults);
        EXPECT_TRUE(sim_->Requests().empty()) << "the sensor of the settings file was reached";
        EXPECT_TRUE(ui_test::Popups().empty());
    }
}

// GET from a FIFO or a device chosen as the parameter file: read as a file that cannot
// be read, with its questions; nothing waits.
TEST_F(UnreadableFiles, AParameterFileThatIsNoPlainFileIsAFileThatCannotBeRead)
{
    for (NodeKind n : {NodeKind::Fifo, NodeKind::Device}) {
        SCOPED_TRACE(NodeName(n));
        ASSERT_EQ(StartProgram(), 0);
        ASSERT_EQ(ui_test::Toggle(panels.mainPanel, MAINP_FILE), 0);
        const std::string file = Path("Parameter.ini");
        ASSERT_EQ(MakeNode(n, file), "");
        ui_test::ClearPopups();
        ui_test::AnswerFile(VAL_EXISTING_FILE_SELECTED, file);
        ui_test::AnswerConfirm(0);
        const uint16_t power = currentParameters.power;
        ReadGuard guard(file, kBoundSeconds);
        ASSERT_EQ(ui_test::Commit(panels.mainPanel, MAINP_GET), 0);
        guard.Stop();
        EXPECT_FALSE(guard.Fired()) << "GET waited on the parameter file until the test's bound let it out";
        const auto& shown = ui_test::Popups();
        ASSERT_EQ(shown.size(), 3u);
        EXPECT_EQ(shown[1].text, "Selected file is not a parameter file! \nDo you want to proceed anyway?");
        EXPECT_EQ(shown[2].text, "No parameter where read!");
        EXPECT_EQ(currentParameters.power, power);
        struct stat st{};
        ASSERT_EQ(lstat(file.c_str(), &st), 0);
        EXPECT_FALSE(S_ISREG(st.st_mode));
        TearDown();
        SetUp();
    }
}

// A FIFO or a device as the logo's settings file acts like a file without items, and as
// the picture leaves it empty; the start goes on.
TEST_F(UnreadableFiles, LogoFilesThatAreNoPlainFilesAreNotRead)
{
    for (const char* name : {LOGO_SETTINGS_FILE_NAME, LOGO_FILE_NAME}) {
        for (NodeKind n : {NodeKind::Fifo, NodeKind::Device}) {
            SCOPED_TRACE(std::string(NodeName(n)) + " as " + name);
            const bool settings = std::string(name) == LOGO_SETTINGS_FILE_NAME;
            ASSERT_EQ(MakeNode(n, Path(name)), "");
            StartGuarded(Path(name));
            const int m = panels.mainPanel;
            int frame = -1, top = -1, infoTexts = 0;
            GetCtrlAttribute(m, MAINP_LOGO_FRAME, ATTR_FRAME_COLOR, &frame);
            GetCtrlAttribute(m, MAINP_LOGO, ATTR_TOP, &top);
            for (int id = 1; id < 1000; ++id)
                infoTexts += ui_test::Ctrl(m, id).text == SCOPE_VERSION ? 1 : 0;
            if (settings) {
                // A file without items: white frame, the logo at its default place, no text.
                EXPECT_EQ(frame, 0xFFFFFF);
                EXPECT_EQ(top, LOGO_DEFAULT_TOP);
                EXPECT_EQ(infoTexts, 0);
            } else {
                EXPECT_EQ(infoTexts, 1);  // the default text, as without a settings file
            }
            EXPECT_TRUE(ui_test::PanelInfo(m).displayed);
            EXPECT_TRUE(ui_test::Popups().empty());
            TearDown();
            SetUp();
        }
    }
}
