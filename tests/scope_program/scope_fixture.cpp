/*
 * Sets up and tears down each scope-program test. SetUp makes a fresh temporary directory with a
 * copy of the resource file and a placeholder COM1 map, then initialises the runtime and the UI
 * test driver. StartSensor launches the simulated sensor over TCP or a pty and writes the settings
 * file that points the program at it. StartProgram records whether the start succeeded, so
 * TearDown ends the program only in that case before it removes the directory. The other helpers
 * read the log, the status field and the sensor's order numbers, or edit a control range in the
 * copied resource file.
 */
#include "tests/scope_program/scope_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/ui/ui.h"
#include "platform/utility/utility.h"
#include "scope_program/callbacks.h"
#include "scope_program/comm_page.h"
#include "scope_program/live_data.h"
#include "scope_program/startup.h"
#include "sensor_link/link.h"

namespace fs = std::filesystem;

const char* TransportName(Transport t)
{
    return t == Transport::Tcp ? "Tcp" : "Pty";
}

std::string ReadFileBytes(const std::string& path)
{
    // When the file cannot be opened, inserting its buffer copies nothing and sets failbit on the
    // string stream, so str() returns an empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes)
{
    // trunc drops earlier contents, so StartSensor's rewrite of SerialPorts.ini fully replaces the
    // placeholder map written in SetUp.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

void ScopeTest::SetUp()
{
    char pattern[] = "/tmp/scope-test-XXXXXX";
    // mkdtemp fills in the six X's in place, so pattern holds the created name afterwards; on
    // failure the ASSERT leaves dir_ empty.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    fs::copy_file(fs::path(LUMORA_PANELS_DIR) / "Lumora1V20.uir", fs::path(dir_) / "Lumora1V20.uir");
    SetProjectDirOverride(dir_.c_str());
    // COM1 stays away from the machine's own ports unless a test maps it to its pty.
    WriteFileBytes(Path("SerialPorts.ini"), "[PORTS]\r\nCOM1 = \"" + Path("no-such-port") + "\"\r\n\r\n");
    ASSERT_EQ(InitRunTime(0, nullptr, ScopeCallbackTable()), 1);
    ui_test::Enable();
    ui_test::Reset();
    ResetScopeProgram();
}

void ScopeTest::TearDown()
{
    if (started_)
        ScopeEnd();
    ui_test::Reset();
    ResetScopeProgram();
    sim_.reset();
    SetProjectDirOverride(nullptr);
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of TearDown.
    fs::remove_all(dir_, ec);
}

void ScopeTest::StartSensor(Transport t, sensor_sim::SimOptions options)
{
    transport_ = t;
    sim_ = std::make_unique<sensor_sim::SimSensor>(options);
    if (t == Transport::Tcp) {
        // Port 0 lets the simulator choose a free port; its answer goes into the settings file,
        // and a non-positive answer fails the test.
        int port = sim_->StartTcp(0);
        ASSERT_GT(port, 0);
        WriteComSettings(PROTOCOL_TCPIP, 1, 4, "127.0.0.1", std::to_string(port));
    } else {
        const std::string link = Path("sensor-pty");
        ASSERT_FALSE(sim_->StartPty(link).empty());
        WriteFileBytes(Path("SerialPorts.ini"), "[PORTS]\r\nCOM1 = \"" + link + "\"\r\n\r\n");
        // options.baudIndex is written as BAUDRATE, so the settings file holds the same index the
        // simulator was built with.
        WriteComSettings(PROTOCOL_RS232, 1, options.baudIndex, "", "10001");
    }
}

void ScopeTest::WriteComSettings(int protocol, int comPort, int baudIndex, const std::string& server,
                                 const std::string& port)
{
    std::ostringstream s;
    s << "[GENERAL INFO]\r\nFILE TYPE: = \"Panel Settings\"\r\n\r\n"
      << "[COMMUNICATION SETTINGS]\r\nCOMPROTOCOL = " << protocol << "\r\nCOMPORT = " << comPort
      << "\r\nBAUDRATE = " << baudIndex << "\r\nIP ADRESS = \"" << server << "\"\r\nPORT NUMBER = \"" << port
      << "\"\r\n\r\n";
    WriteFileBytes(Path("PanelSettings.cfg"), s.str());
}

int ScopeTest::StartProgram()
{
    int r = ScopeStart(0, nullptr);
    // Only a return of 0 counts as started; any other value leaves started_ false, and TearDown
    // then skips ScopeEnd.
    started_ = r == 0;
    return r;
}

std::string ScopeTest::Path(const std::string& name) const
{
    return dir_ + "/" + name;
}

std::string ScopeTest::Log() const
{
    return ui_test::Ctrl(panels.commPage, COMM_MESSAGES).text;
}

std::string ScopeTest::Status() const
{
    return ui_test::Ctrl(panels.dataPanel, DATAP_STATUS).text;
}

std::vector<int> ScopeTest::Orders() const
{
    std::vector<int> orders;
    for (const auto& r : sim_->Requests())
        orders.push_back(r.order);
    return orders;
}

namespace {

// Searches depth-first through a control list and through the page control lists of any control
// that has pages. The first control whose constant matches gets the new min and max, and the true
// return stops the search at every level. A control without a constant compares as empty.
bool SetRange(nlohmann::json& controls, const std::string& constant, double min, double max)
{
    for (auto& c : controls) {
        if (c.value("constant", "") == constant) {
            c["min"] = min;
            c["max"] = max;
            return true;
        }
        if (c.contains("pages"))
            for (auto& page : c["pages"])
                if (SetRange(page["controls"], constant, min, max))
                    return true;
    }
    return false;
}

} // namespace

void ScopeTest::SetResourceRange(const std::string& constant, double min, double max)
{
    // Reads the copy in dir_, so this has to run before StartProgram loads the resource; a file
    // that is not valid JSON throws here.
    auto root = nlohmann::json::parse(ReadFileBytes(Path("Lumora1V20.uir")));
    bool found = false;
    for (auto& panel : root["panels"])
        found = found || SetRange(panel["controls"], constant, min, max);
    ASSERT_TRUE(found) << constant;
    WriteFileBytes(Path("Lumora1V20.uir"), root.dump(1));
}
