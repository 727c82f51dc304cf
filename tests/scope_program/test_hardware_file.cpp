// The hardware information file: the three exchanges, the dialog, the file and the messages.
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/ui.h"
#include "scope_access/access_codes.h"
#include "scope_program/comm_page.h"
#include "scope_program/hardware_file.h"
#include "scope_program/offset.h"
#include "scope_program/panel_settings.h"
#include "scope_program/parameters.h"
#include "scope_program/startup.h"
#include "scope_program/transfer.h"
#include "sensor_link/link.h"
#include "tests/scope_program/scope_fixture.h"

using namespace sensor_sim;

namespace {

const char* const kParameterKeys[23] = {
    "POWER",          "POWER MODE",        "DYNWIN LO",   "DYNWIN HI",       "LED MODE",
    "GAIN",           "AVERAGE",           "INTEGRAL",    "ANALOG OUTMODE",  "ANALOG RANGE",
    "ANALOG OUT",     "DIGITAL OUTMODE",   "HOLD",        "THRESHOLD MODE",  "THRESHOLD TRACING",
    "TT UP",          "TT DOWN",           "THRESHOLD CALC", "TEACH VALUE",  "TOLERANCE",
    "HYSTERESIS",     "EXTERN TEACH",      "DEAD TIME"};

// The file as the INI conventions lay it out, written out by hand.
std::string ExpectedFile(const std::string& hex, const ParameterWords& ram, unsigned rawOffset)
{
    std::string s = "[GENERAL INFO]\r\n"
                    "FILE TYPE: = \"Hardware Initial File\"\r\n"
                    "SCOPE VERSION: = \"LUMORA1-Scope V2.0\"\r\n"
                    "FIRMWARE VERSION: = \"LUMORA1 V2.0 SIM\"\r\n"
                    "\r\n"
                    "[HARDWARE INFO]\r\n";
    // Thirteen lines of 80 characters each cover up to 1040 characters. The hex text is 1024
    // characters, so Line0001 to Line0012 take 80 each (960), and Line0013 gets the remaining 64
    // through substr's clamping.
    for (int i = 0; i < 13; ++i) {
        char tag[32];
        std::snprintf(tag, sizeof tag, "DATA Line%04d", i + 1);
        s += std::string(tag) + " = \"" + hex.substr(80 * i, 80) + "\"\r\n";
    }
    s += "\r\n[PARAMETER]\r\n";
    // One line per RAM word, in the order of kParameterKeys, so ram[i] is written under the i-th
    // key.
    for (int i = 0; i < 23; ++i)
        s += std::string(kParameterKeys[i]) + " = " + std::to_string(ram[i]) + "\r\n";
    // The file ends with the raw offset followed by one empty line, so the byte-for-byte
    // comparison also checks the closing CRLFs.
    s += "\r\n[OFFSET]\r\nRAW OFFSET = " + std::to_string(rawOffset) + "\r\n\r\n";
    return s;
}

// Reads the dimmed attribute of a communication-page control straight from the test UI, without
// going through the program.
bool Dimmed(int control)
{
    return ui_test::Ctrl(panels.commPage, control).dimmed;
}

class HardwareFileTest : public ScopeTest {
protected:
    // Clears the requests and popups left by the startup identification, so that each test sees
    // only what its own steps cause.
    void Start(Transport t = Transport::Tcp)
    {
        StartSensor(t);
        ASSERT_EQ(StartProgram(), 0);
        sim_->ClearRequests();
        ui_test::ClearPopups();
    }
    // The button waits for a good identification after every use: connect, then start clean.
    void Reconnect()
    {
        // A connect attempt is the identification that enables the hardware-file button again; the
        // assertion stops the test if it stays dimmed.
        ASSERT_EQ(ui_test::Commit(panels.commPage, COMM_TRY_TO_CONNECT), 0);
        ASSERT_FALSE(ui_test::Ctrl(panels.commPage, COMM_HW_INFO_FILE).dimmed);
        sim_->ClearRequests();
        ui_test::ClearPopups();
        // Empties the message box so that Log() afterwards holds only the messages of the next
        // press.
        ResetTextBox(panels.commPage, COMM_MESSAGES, "");
    }
    int Press() { return ui_test::Commit(panels.commPage, COMM_HW_INFO_FILE); }
};

// Runs the same cases once for each transport given to INSTANTIATE_TEST_SUITE_P below.
class HardwareFileTransportTest : public HardwareFileTest, public ::testing::WithParamInterface<Transport> {};

} // namespace

TEST(HardwareText, FourUpperCaseDigitsAWordWithoutSeparators)
{
    // Words 4 to 254 are zero-initialised by the aggregate, so only the first four words and the
    // last word carry non-zero text.
    uint16_t words[HARDWARE_WORDS] = {1, 2, 0x0A3F, 0xFFFF};
    words[255] = 0xBEEF;
    char text[HARDWARE_TEXT_LENGTH + 1];
    // Fills the buffer with 'x' first, so that any character the formatter leaves unwritten, or a
    // missing terminator, shows up in the string comparison.
    std::memset(text, 'x', sizeof text);
    FormatHardwareText(words, text);
    // 256 words at four characters each give 1024 characters: 16 for the first four words, 251 × 4
    // = 1004 zeros, and 4 for word 255.
    EXPECT_EQ(std::string(text), "000100020A3FFFFF" + std::string(1004, '0') + "BEEF");
}

// The RAM parameters, the offset and the hardware data, byte for byte in the file.
TEST_P(HardwareFileTransportTest, WritesTheSensorsDataByteForByte)
{
    Start(GetParam());
    struct Row {
        const char* what;
        std::function<void(SensorState&)> sensor;
        std::string hex;
        unsigned rawOffset;
    };
    // The rows run on one simulated sensor, so the second row starts from the all-zero hardware
    // words left by the first and changes only what it sets.
    const std::vector<Row> rows = {
        {"all-zero hardware words", [](SensorState& s) { s.hardware.fill(0); }, std::string(1024, '0'), 37},
        {"words 1 and 2, a last word with letters, RAW OFFSET 65535",
         [](SensorState& s) {
             s.hardware[0] = 1;
             s.hardware[1] = 2;
             s.hardware[255] = 0x0A3F;
             // 65535 is the largest 16-bit value, so the file must print it in full without
             // truncation or sign.
             s.offset = 65535;
             s.ram[0] = 777;
             s.ram[5] = 3;
         },
         "00010002" + std::string(1012, '0') + "0A3F", 65535},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        sim_->Modify(r.sensor);
        // The previous press left the button dimmed, so each row needs a fresh identification
        // before it can press again.
        Reconnect();
        const std::string path = Path("hardware.ini");
        ui_test::AnswerFile(VAL_NEW_FILE_SELECTED, path);
        ASSERT_EQ(Press(), 0);

        // The expected RAM part is built from the simulator's own RAM, so this compares exactly
        // the values the sensor held.
        EXPECT_EQ(ReadFileBytes(path), ExpectedFile(r.hex, sim_->Ram(), r.rawOffset));
        EXPECT_EQ(Log(), "HARDWARE INI FILE HAS BEEN SAVED TO:\n" + path + "\n\n");
        const auto requests = sim_->Requests();
        // Exactly three exchanges: parameters, then the offset read, then the hardware info with
        // the default guard and no data.
        ASSERT_EQ(requests.size(), 3u);
        EXPECT_EQ(requests[0].order, ORDER_READ_PARAMETERS);
        EXPECT_EQ(requests[1].order, ORDER_OFFSET);
        EXPECT_EQ(requests[1].argument, OFFSET_READ);
        EXPECT_EQ(requests[2].order, ORDER_HARDWARE_INFO);
        EXPECT_EQ(requests[2].argument, DEFAULT_HARDWARE_INFO_GUARD);
        EXPECT_EQ(requests[2].length, 0);

        ASSERT_EQ(ui_test::Popups().size(), 1u);
        const auto& dialog = ui_test::Popups()[0];
        EXPECT_EQ(dialog.kind, ui_test::PopupKind::File);
        EXPECT_EQ(dialog.title, "HardwareInitialFile");
        EXPECT_EQ(dialog.text, "HardwareInitialFile.ini");
        EXPECT_EQ(dialog.directory, dir_ + "/");
        // The chosen path is stored in the panel settings, so the next dialog can start from it.
        EXPECT_STREQ(panelSettings.hardwareFilePath, path.c_str());
        // The sensor's values stay in the controls and the offset page.
        EXPECT_EQ(ui_test::Ctrl(panels.paraPage1, PARA1_POWER).value, sim_->Ram()[0]);
        EXPECT_EQ(ui_test::Ctrl(panels.offsetPage, OFFSET_PAGE_RAW).value, r.rawOffset);
        // Only a good identification enables the link-dependent buttons again.
        EXPECT_FALSE(Dimmed(COMM_ACCEPT));
        // After the file is written, the hardware-file and baud-rate buttons stay dimmed until the
        // next good identification, while ACCEPT stays usable.
        EXPECT_TRUE(Dimmed(COMM_HW_INFO_FILE));
        EXPECT_TRUE(Dimmed(COMM_CHANGE_BAUDRATE));
        EXPECT_EQ(linkState.sensorConnected, 1);
    }
}

// The name generator turns each transport into its TransportName, so each instance is reported
// under a readable name.
INSTANTIATE_TEST_SUITE_P(Transports, HardwareFileTransportTest,
                         ::testing::Values(Transport::Tcp, Transport::Pty),
                         [](const auto& info) { return std::string(TransportName(info.param)); });

// EEPROM or FILE selected: the RAM is read all the same, no EEPROM load, no parameter
// dialog, and the selection is as it was.
TEST_F(HardwareFileTest, TheSelectedTargetIsLeftAlone)
{
    Start();
    // Each pair holds the main-panel selector and the transfer target that toggling it must set.
    const std::pair<int, uint16_t> targets[] = {{MAINP_EEPROM, TARGET_EEPROM}, {MAINP_FILE, TARGET_FILE}};
    for (const auto& [selector, target] : targets) {
        SCOPED_TRACE(target);
        ASSERT_EQ(ui_test::Toggle(panels.mainPanel, selector), 0);
        ASSERT_EQ(parameterTransfer.transferTarget, target);
        Reconnect();
        // RAM and EEPROM differ: an EEPROM load would show in the file.
        const uint16_t power = static_cast<uint16_t>(900 + target);
        sim_->Modify([power](SensorState& s) { s.ram[0] = power; s.eeprom[0] = 222; });
        const std::string path = Path("hw-" + std::to_string(target) + ".ini");
        ui_test::AnswerFile(VAL_NEW_FILE_SELECTED, path);
        ASSERT_EQ(Press(), 0);
        ASSERT_EQ(ui_test::Popups().size(), 1u);
        EXPECT_EQ(ui_test::Popups()[0].title, "HardwareInitialFile");
        // The same three orders as with RAM selected; an EEPROM load or a parameter dialog would
        // add an order or a popup.
        EXPECT_EQ(Orders(), (std::vector<int>{ORDER_READ_PARAMETERS, ORDER_OFFSET, ORDER_HARDWARE_INFO}));
        EXPECT_EQ(parameterTransfer.transferTarget, target);
        // The selector is still on, and RAM is still off, after the press.
        EXPECT_EQ(ui_test::Ctrl(panels.mainPanel, selector).value, 1);
        EXPECT_EQ(ui_test::Ctrl(panels.mainPanel, MAINP_RAM).value, 0);
        EXPECT_NE(ReadFileBytes(path).find("\r\nPOWER = " + std::to_string(power) + "\r\n"), std::string::npos);
    }
}

// The first step that finds the link failed ends the operation: no further request,
// no dialog, no file; the link has reported why.
TEST_F(HardwareFileTest, ALinkErrorStopsTheSequenceBeforeTheDialog)
{
    Start();
    struct Row {
        const char* what;
        std::function<void()> fault;
        std::vector<int> orders;
        std::string message;
    };
    // Each row puts a fault at a later step, so the recorded orders end at the step that failed.
    const std::vector<Row> rows = {
        {"parameter read", [this] { sim_->SetBadHeaderCrc({ORDER_READ_PARAMETERS, 1}); },
         {ORDER_READ_PARAMETERS}, "ATTENTION! \nRECEIVED HEADER FRAME IS INCORRECT!\n\n"},
        {"offset read", [this] { sim_->SetBadDataCrc({ORDER_OFFSET, 1}); }, {ORDER_READ_PARAMETERS, ORDER_OFFSET},
         "ATTENTION! \nRECEIVED DATA FRAME IS INCORRECT!\n\n"},
        // A guard in the settings that the sensor does not expect: its error reply 1.
        {"guard refused", [] { ASSERT_EQ(SetHardwareInfoGuard(0x1234), 0); },
         {ORDER_READ_PARAMETERS, ORDER_OFFSET, ORDER_HARDWARE_INFO},
         "INVALIDE ORDER NUMBER!\nVERIFY PC AND SENSOR SOFTWARE!\n\n"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Reconnect();
        // The fault is set after Reconnect, so the identification itself still succeeds.
        r.fault();
        ui_test::AnswerFile(VAL_NEW_FILE_SELECTED, Path("never.ini"));
        ASSERT_EQ(Press(), 0);
        EXPECT_EQ(Orders(), r.orders);
        EXPECT_TRUE(ui_test::Popups().empty());
        EXPECT_EQ(Log(), r.message);
        // A failed step leaves the status at TIMEOUT and marks the sensor as disconnected, which
        // is why each row reconnects first.
        EXPECT_EQ(Status(), "TIMEOUT!");
        EXPECT_EQ(linkState.sensorConnected, 0);
        EXPECT_EQ(ReadFileBytes(Path("never.ini")), "");
    }
    // The guard set in the last row stays in the settings and was sent as the argument of the
    // final hardware-info request.
    EXPECT_EQ(sim_->Requests().back().argument, 0x1234);
}

// An error reply with a code the link does not report brings no hardware data: no file
// from the words of earlier replies, and the page says why.
TEST_F(HardwareFileTest, AnErrorReplyOfAnotherCodeWritesNoFile)
{
    Start();
    Reconnect();
    // Code 7 is an error reply the link does not report itself, so the message comes from the
    // hardware-file code instead.
    sim_->SetErrorReply(7, {ORDER_HARDWARE_INFO, 1});
    ui_test::AnswerFile(VAL_NEW_FILE_SELECTED, Path("never.ini"));
    ASSERT_EQ(Press(), 0);
    EXPECT_EQ(Orders(), (std::vector<int>{ORDER_READ_PARAMETERS, ORDER_OFFSET, ORDER_HARDWARE_INFO}));
    EXPECT_TRUE(ui_test::Popups().empty());
    EXPECT_EQ(Log(), "ATTENTION!   THE SENSOR SENT NO HARDWARE DATA!\n\n");
    EXPECT_EQ(ReadFileBytes(Path("never.ini")), "");
}

// No file chosen, or a file that cannot be written: no file; only the first is reported.
TEST_F(HardwareFileTest, CancelledDialogAndUnwritableFile)
{
    Start();
    const std::string kept = Path("earlier.ini");
    // Seeds a remembered path, so the cancelled case can show it is kept and the unwritable case
    // can show it is replaced.
    CopyText(panelSettings.hardwareFilePath, MAX_PATHNAME_LEN, kept.c_str());
    struct Row {
        const char* what;
        int answer;
        std::string path;
        std::string log;
        std::string remembered;
    };
    const std::string unwritable = Path("no-such-dir/hardware.ini");
    const std::vector<Row> rows = {
        {"cancelled", VAL_NO_FILE_SELECTED, "", "ATTENTION!   NO FILE WAS SELECTED!\n\n", kept},
        {"unwritable", VAL_NEW_FILE_SELECTED, unwritable,
         "ATTENTION!   HARDWARE INI FILE COULD NOT BE WRITTEN:\n" + unwritable + "\nNo such file or directory\n\n",
         unwritable},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Reconnect();
        ui_test::AnswerFile(r.answer, r.path);
        ASSERT_EQ(Press(), 0);
        ASSERT_EQ(ui_test::Popups().size(), 1u);
        // The dialog opens in the test directory in both cases.
        EXPECT_EQ(ui_test::Popups()[0].directory, dir_ + "/");
        EXPECT_EQ(Log(), r.log);
        // Neither row writes to the seeded path; a missing file reads as empty here.
        EXPECT_EQ(ReadFileBytes(kept), "");
        EXPECT_STREQ(panelSettings.hardwareFilePath, r.remembered.c_str());
    }
}
