/*
 * Implements the fixture that runs the compensation program in-process for each test. SetUp gives
 * it a temporary program directory with a copy of the resource file, initialises the run-time and
 * the test driver, and writes a serial-port file and settings that make any connection attempt
 * fail at once. A test that needs a sensor calls StartSensor, which rewrites the settings for the
 * simulator's port, before Start. Stop ends a started program and resets the driver and program
 * state, so Start can run again in the same directory; TearDown does this, then drops the
 * directory override and the simulator.
 */
#include "tests/compensation_program/kelvar_fixture.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>

#include "platform/utility/utility.h"

namespace comp_test {

std::vector<PlotInfo> GraphPlots(int panel, int control)
{
    std::vector<PlotInfo> plots;
    for (const ui_test::GraphPlot& g : ui_test::Graph(panel, control).plots)
        plots.push_back({g.x, g.y, static_cast<uint32_t>(g.color)});
    return plots;
}

std::string TcpSettings(int port, const std::string& more)
{
    return "[GENERAL INFO]\r\nFILE TYPE = \"Panel Settings\"\r\n\r\n"
           "[COMMUNICATION SETTINGS]\r\nCOMPROTOCOL = 1\r\nCOMPORT = 1\r\nBAUDRATE = 4\r\n"
           "IP ADRESS = \"127.0.0.1\"\r\nPORT NUMBER = \"" +
           std::to_string(port) + "\"\r\n\r\n" + more;
}

// Binding to port 0 lets the system pick a free loopback port; the socket is closed without
// listening, so nothing listens there afterwards. Returns 0 when bind or getsockname fails.
int ClosedPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

void KelvarTest::SetUp()
{
    ASSERT_FALSE(dir.Path().empty());
    std::filesystem::copy_file(KELVAR_UIR_SOURCE, dir.File(RESOURCE_FILE));
    SetProjectDirOverride(dir.Path().c_str());
    ResetProgramState();
    // The run-time exists before the program starts, so tests can schedule actions first.
    char name[] = "KelvarV54";
    char* argv[] = {name, nullptr};
    ASSERT_EQ(InitRunTime(1, argv, KelvarCallbackTable()), 1);
    ui_test::Enable();
    // RS-232 (the default of a file that is not used) fails at once: COM1 names no device.
    WriteFile(dir.File("SerialPorts.ini"), "[PORTS]\r\nCOM1 = \"" + dir.File("no-such-port") + "\"\r\n");
    // Without a sensor the start-up attempt fails at once: nobody listens there.
    WriteSettings(TcpSettings(ClosedPort()));
}

void KelvarTest::Stop()
{
    if (started)
        EndProgram();
    started = false;
    ui_test::Reset();
    ResetProgramState();
}

void KelvarTest::TearDown()
{
    Stop();
    SetProjectDirOverride(nullptr);
    sim.reset();
}

void KelvarTest::StartSensor(const std::string& identification)
{
    sensor_sim::SimOptions options;
    options.identification = identification;
    sim = std::make_unique<sensor_sim::SimSensor>(options);
    const int port = sim->StartTcp(0);
    ASSERT_GT(port, 0);
    WriteSettings(TcpSettings(port));
}

bool KelvarTest::Start()
{
    char name[] = "KelvarV54";
    char* argv[] = {name, nullptr};
    // StartProgram returns 0 when the program ran; started keeps that, so Stop calls EndProgram
    // only for a program that is running.
    started = StartProgram(1, argv) == 0;
    return started;
}

void KelvarTest::WriteSettings(const std::string& text) { WriteFile(SettingsPath(), text); }

std::vector<ui_test::Popup> KelvarTest::Messages()
{
    std::vector<ui_test::Popup> messages;
    for (const ui_test::Popup& p : ui_test::Popups())
        if (p.kind == ui_test::PopupKind::Message)
            messages.push_back(p);
    return messages;
}

void KelvarTest::LoadDataFile(const std::string& path)
{
    ui_test::AnswerFile(VAL_EXISTING_FILE_SELECTED, path);
    ASSERT_EQ(ui_test::Commit(Main(), MAINP_LOAD_DATA), 0);
}

} // namespace comp_test
