// The demo scripts point the settings a program saved at the simulated sensor's new
// port, keeping the rest (scripts/demo-settings-port.sh).
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Reads the whole file with its bytes as stored, so line ends compare exactly.
std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int SetPort(const std::string& file, const std::string& typeTag, const std::string& port)
{
    // DEMO_SETTINGS_SCRIPT is a string literal joined at compile time. Each argument is put in
    // single quotes for the shell.
    const std::string cmd = "sh '" DEMO_SETTINGS_SCRIPT "' '" + file + "' '" + typeTag + "' '" + port + "'";
    const int status = std::system(cmd.c_str());
    // Answers -1 when the shell did not exit normally, so a killed script never matches an
    // expected status.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// As the scope program saves it on closing: the user chose another server and port.
const std::string kSaved =
    "[GENERAL INFO]\r\nFILE TYPE: = \"Panel Settings\"\r\nSCOPE VERSION: = \"LUMORA1-Scope V2.0\"\r\n"
    "PANEL ID: = \"DEMO\"\r\n\r\n"
    "[PANEL POSITION]\r\nMAINPANEL FULLSCREEN = 0\r\nMAINPANEL LEFT = 140\r\nMAINPANEL TOP = 90\r\n"
    "MAINPANEL WIDTH = 900\r\nMAINPANEL HEIGHT = 600\r\n\r\n"
    "[DIRECTORIES]\r\nPARAMETER FILE = \"/home/u/params\"\r\n\r\n"
    "[SERVER HISTORY]\r\nSERVER 1 = \"sensor.lan\"\r\nSERVER 2 = \"127.0.0.1\"\r\n\r\n"
    "[COMMUNICATION SETTINGS]\r\nCOMPROTOCOL = 1\r\nCOMPORT = 2\r\nBAUDRATE = 3\r\n"
    "IP ADRESS = \"sensor.lan\"\r\nPORT NUMBER = \"10001\"\r\n\r\n";

std::string Replace(std::string s, const std::string& from, const std::string& to)
{
    // Replaces the first occurrence only.
    s.replace(s.find(from), from.size(), to);
    return s;
}

TEST(DemoSettings, OnlyThePortChangesAndMissingItemsAreAdded)
{
    const std::string comm = "[COMMUNICATION SETTINGS]\r\n";
    const std::string added = "COMPROTOCOL = 1\r\nIP ADRESS = \"127.0.0.1\"\r\nPORT NUMBER = \"4711\"\r\n";
    struct Case {
        const char* what;
        std::string typeTag;
        std::string before;
        int status;
        std::string after;  // empty: as before
    };
    // An empty after means the file must stay byte for byte as before. In the second case the
    // section and key match in any case and spacing: the rewritten item comes out in upper case
    // with standard spacing, the other lines stay as they are, and every line end becomes CRLF.
    // The third and fourth cases append the missing items in the order COMPROTOCOL, IP ADRESS,
    // PORT NUMBER, either after what the section holds or in a new section at the end. A type tag
    // that does not match, another file type or an empty file gives status 1.
    const Case cases[] = {
        {"saved by the program", "FILE TYPE:", kSaved, 0,
         Replace(kSaved, "PORT NUMBER = \"10001\"", "PORT NUMBER = \"4711\"")},
        {"other case, blanks, LF line ends", "FILE TYPE",
         "[ general info ]\nfile type = \"Panel Settings\"\n\n[communication settings]\n  port number=\"1\"\n"
         "COMPROTOCOL = 0\nIP ADRESS = \"10.0.0.9\"\n",
         0,
         "[ general info ]\r\nfile type = \"Panel Settings\"\r\n\r\n[communication settings]\r\n"
         "PORT NUMBER = \"4711\"\r\nCOMPROTOCOL = 0\r\nIP ADRESS = \"10.0.0.9\"\r\n"},
        {"items missing in the section", "FILE TYPE:",
         Replace(kSaved, "COMPROTOCOL = 1\r\nCOMPORT = 2\r\nBAUDRATE = 3\r\nIP ADRESS = \"sensor.lan\"\r\n"
                         "PORT NUMBER = \"10001\"\r\n", "COMPORT = 2\r\n"),
         0, Replace(kSaved, "COMPROTOCOL = 1\r\nCOMPORT = 2\r\nBAUDRATE = 3\r\nIP ADRESS = \"sensor.lan\"\r\n"
                            "PORT NUMBER = \"10001\"\r\n", "COMPORT = 2\r\n" + added)},
        {"no communication section", "FILE TYPE:", "[GENERAL INFO]\r\nFILE TYPE: = \"Panel Settings\"\r\n\r\n", 0,
         "[GENERAL INFO]\r\nFILE TYPE: = \"Panel Settings\"\r\n\r\n" + comm + added + "\r\n"},
        {"another program's settings", "FILE TYPE", kSaved, 1, ""},
        {"not a settings file", "FILE TYPE:", Replace(kSaved, "\"Panel Settings\"", "\"Parameter File\""), 1, ""},
        {"empty file", "FILE TYPE:", "", 1, ""},
    };
    const std::string dir = ::testing::TempDir() + "demo_settings_" + std::to_string(::getpid());
    // Each case starts from a fresh directory that holds only its own file.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir);
        std::filesystem::create_directory(dir);
        const std::string file = dir + "/PanelSettings.cfg";
        std::ofstream(file, std::ios::binary) << c.before;
        // The port is given as 4711, the value the expected texts hold.
        EXPECT_EQ(c.status, SetPort(file, c.typeTag, "4711"));
        EXPECT_EQ(c.after.empty() ? c.before : c.after, Read(file));
        // One entry must be left in the directory: the settings file, with no temporary file
        // beside it.
        EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(dir), {})) << "a temporary file is left";
    }
    // No file: nothing is made.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directory(dir);
    // A missing file gives status 1, and the script creates nothing in its place.
    EXPECT_EQ(1, SetPort(dir + "/PanelSettings.cfg", "FILE TYPE:", "4711"));
    EXPECT_TRUE(std::filesystem::is_empty(dir));
    std::filesystem::remove_all(dir);
}

} // namespace
