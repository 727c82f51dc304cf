// The FILE target: saving a parameter file byte for byte, and the load's questions,
// defaults and "Attention!" list.
#include <algorithm>
#include <cstdio>

#include "platform/ui/ui.h"
#include "scope_program/panel_settings.h"
#include "scope_program/parameters.h"
#include "scope_program/startup.h"
#include "scope_program/transfer.h"
#include "tests/scope_program/scope_fixture.h"

namespace {

// Key names in word order; ParameterSection, Items and the expected "Attention!" lists index them
// with the same word index as DEFAULTS and ParameterWord.
const char* const KEYS[PARAMETER_COUNT] = {
    "POWER", "POWER MODE", "DYNWIN LO", "DYNWIN HI", "LED MODE", "GAIN", "AVERAGE", "INTEGRAL",
    "ANALOG OUTMODE", "ANALOG RANGE", "ANALOG OUT", "DIGITAL OUTMODE", "HOLD", "THRESHOLD MODE",
    "THRESHOLD TRACING", "TT UP", "TT DOWN", "THRESHOLD CALC", "TEACH VALUE", "TOLERANCE", "HYSTERESIS",
    "EXTERN TEACH", "DEAD TIME"};
// The record's words after a start. The save test expects exactly these in the file, and a load
// that reads nothing leaves POWER at 500 and GAIN at 5.
const int DEFAULTS[PARAMETER_COUNT] = {500, 0,   3200, 3300, 0, 5, 1,  1,  0,    0, 0, 1,
                                       100, 0,   0,    100,  100, 1, 2000, 20, 10, 0, 0};

// Builds the [PARAMETER] section the save writes: CRLF line ends, " = " between key and value, and
// one blank line after the last item. words needs at least PARAMETER_COUNT entries.
std::string ParameterSection(const std::vector<int>& words)
{
    std::string s = "[PARAMETER]\r\n";
    for (int i = 0; i < PARAMETER_COUNT; ++i)
        s += std::string(KEYS[i]) + " = " + std::to_string(words[i]) + "\r\n";
    return s + "\r\n";
}

// Item lines "KEY = 7" of the words first..22 but the ones left out.
std::string Items(int first, std::vector<int> leftOut = {})
{
    std::string s;
    // For example, Items(2, {5}) writes no line for POWER, POWER MODE or GAIN, leaving 20 lines
    // that each hold 7.
    for (int i = first; i < PARAMETER_COUNT; ++i)
        if (std::find(leftOut.begin(), leftOut.end(), i) == leftOut.end())
            s += std::string(KEYS[i]) + " = 7\r\n";
    return s;
}

// The GENERAL INFO section that a saved file starts with. LoadCases drops or changes it to raise
// the type and version questions.
const std::string HEADER =
    "[GENERAL INFO]\r\nFILE TYPE: = \"Parameter File\"\r\nSCOPE VERSION: = \"LUMORA1-Scope V2.0\"\r\n\r\n";

} // namespace

class ParameterFileTest : public ScopeTest {
protected:
    // With MAINP_FILE toggled, SEND and GET go through a parameter file. Clearing the popups means
    // the tests count only what follows.
    void Start()
    {
        ASSERT_EQ(StartProgram(), 0);
        ASSERT_EQ(ui_test::Toggle(panels.mainPanel, MAINP_FILE), 0);
        ui_test::ClearPopups();
    }
    // Popups as title and text pairs, in the order shown, so whole sequences can be compared with
    // a row.
    std::vector<std::pair<std::string, std::string>> Shown()
    {
        std::vector<std::pair<std::string, std::string>> v;
        for (const auto& p : ui_test::Popups())
            v.emplace_back(p.title, p.text);
        return v;
    }
};

TEST_F(ParameterFileTest, SaveWritesTheControlsAndLoadReadsThemBack)
{
    Start();
    const std::string file = Path("Parameter.ini");
    // The dialog's answer is queued before the commit because the file dialog takes it when SEND
    // opens it.
    ui_test::AnswerFile(VAL_NEW_FILE_SELECTED, file);
    ASSERT_EQ(ui_test::Commit(panels.mainPanel, MAINP_SEND), 0);
    const std::vector<int> defaults(DEFAULTS, DEFAULTS + PARAMETER_COUNT);
    // Byte for byte: the header, then every default in key order.
    EXPECT_EQ(ReadFileBytes(file), HEADER + ParameterSection(defaults));
    ASSERT_EQ(ui_test::Popups().size(), 1u);
    EXPECT_EQ(ui_test::Popups()[0].kind, ui_test::PopupKind::File);
    EXPECT_EQ(ui_test::Popups()[0].text, "Parameter.ini");
    EXPECT_EQ(ui_test::Popups()[0].title, "Parameter");
    EXPECT_EQ(ui_test::Popups()[0].directory, dir_ + "/");
    EXPECT_EQ(panelSettings.parameterFilePath, file);

    // GAIN is changed to 1 after the save, so reading 5 back proves the load rewrote the controls
    // from the file.
    SetCtrlVal(panels.paraPage1, PARA1_GAIN, 1);
    ui_test::ClearPopups();
    ui_test::AnswerFile(VAL_EXISTING_FILE_SELECTED, file);
    ASSERT_EQ(ui_test::Commit(panels.mainPanel, MAINP_GET), 0);
    EXPECT_EQ(ui_test::Popups().size(), 1u);  // the dialog, no message
    for (int i = 0; i < PARAMETER_COUNT; ++i)
        EXPECT_EQ(ParameterWord(currentParameters, i), DEFAULTS[i]) << KEYS[i];
    EXPECT_EQ(ui_test::Ctrl(panels.paraPage1, PARA1_GAIN).value, 5);
}

TEST_F(ParameterFileTest, NoFileSelected)
{
    Start();
    struct Row {
        int button;
        int dialogAnswer;
    };
    // Cancelling the save, cancelling the load, and a load whose dialog returns a new (not
    // existing) file all count as "no file".
    for (const Row& r : {Row{MAINP_SEND, VAL_NO_FILE_SELECTED}, Row{MAINP_GET, VAL_NO_FILE_SELECTED},
                         Row{MAINP_GET, VAL_NEW_FILE_SELECTED}}) {
        ui_test::ClearPopups();
        const std::string pathBefore = panelSettings.parameterFilePath;
        SetCtrlVal(panels.paraPage1, PARA1_GAIN, 3);
        // A file name is given only with a non-zero answer; a cancel returns an empty one.
        ui_test::AnswerFile(r.dialogAnswer, r.dialogAnswer ? Path("new.ini") : "");
        ASSERT_EQ(ui_test::Commit(panels.mainPanel, r.button), 0);
        // back() skips the dialog itself; the message is the last popup.
        EXPECT_EQ(Shown().back(), std::make_pair(std::string("ATTENTION!"), std::string("No file was selected!")));
        EXPECT_EQ(ui_test::Ctrl(panels.paraPage1, PARA1_GAIN).value, 3);  // the controls are not touched
        if (r.dialogAnswer == VAL_NO_FILE_SELECTED) {
            EXPECT_EQ(panelSettings.parameterFilePath, pathBefore);  // a cancel keeps the remembered path
        }
    }
    // new.ini does not exist afterwards: a load that was handed a new file creates nothing.
    EXPECT_EQ(GetFileInfo(Path("new.ini").c_str(), nullptr), 0);
}

// Each row loads one file with the given answers to the questions.
TEST_F(ParameterFileTest, LoadCases)
{
    // Every word is 7, so a read value differs from each default used below.
    const std::string allKeys = ParameterSection(std::vector<int>(PARAMETER_COUNT, 7));
    // The texts must match the program's messages character for character, spaces before "\n"
    // included.
    const std::string heading = "Following parameter could not be read \nand where set to default value:\n\n";
    std::string listWithoutPower = heading;
    for (int i = 1; i < PARAMETER_COUNT; ++i)
        listWithoutPower += std::string(KEYS[i]) + "\n";
    // All keys, POWER first, as listed when nothing could be read.
    const std::string listAll = heading + "POWER\n" + listWithoutPower.substr(heading.size());
    const std::string typeQuestion = "Selected file is not a parameter file! \nDo you want to proceed anyway?";
    const std::string versionQuestion = "Selected file and scope version do not match! \nDo you want to proceed anyway?";
    using Shown = std::vector<std::pair<std::string, std::string>>;
    struct Row {
        const char* name;
        std::string file;
        std::vector<int> answers;
        Shown popups;        // after the file dialog
        int power, gain;     // the record's words afterwards
    };
    // Rows. A hardware file has a matching version, so only the type question comes. A file
    // without GENERAL INFO asks both questions. A declined question reads nothing and keeps 500/5.
    // In "low 16 bits", POWER 70000 is stored as 70000 - 65536 = 4464. gain = -1 becomes 65535,
    // and the lower-case section and key still match. Items(2, {5}) supplies the rest, so only
    // POWER MODE is listed. "12abc" is not read, so POWER is listed and gets 500.
    const std::vector<Row> rows = {
        {"a hardware information file",
         "[GENERAL INFO]\r\nFILE TYPE: = \"Hardware Initial File\"\r\nSCOPE VERSION: = \"LUMORA1-Scope V2.0\"\r\n"
         "FIRMWARE VERSION: = \"X\"\r\n\r\n" + allKeys,
         {1}, {{"ATTENTION!", typeQuestion}}, 7, 7},
        {"no GENERAL INFO, yes twice", allKeys, {1, 1}, {{"ATTENTION!", typeQuestion}, {"ATTENTION!", versionQuestion}},
         7, 7},
        {"type declined", allKeys, {0}, {{"ATTENTION!", typeQuestion}, {"ATTENTION!", "No parameter where read!"}},
         500, 5},
        {"version declined", "[GENERAL INFO]\r\nFILE TYPE: = \"Parameter File\"\r\n\r\n" + allKeys, {0},
         {{"ATTENTION!", versionQuestion}, {"ATTENTION!", "No parameter where read!"}}, 500, 5},
        {"only POWER", HEADER + "[PARAMETER]\r\nPOWER = 800\r\n", {}, {{"Attention!", listWithoutPower}}, 800, 5},
        {"low 16 bits and a bad number",
         HEADER + "[Parameter]\r\nPOWER = 70000\r\ngain = -1\r\n" + Items(2, {5}), {},
         {{"Attention!", "Following parameter could not be read \nand where set to default value:\n\nPOWER MODE\n"}},
         4464, 65535},
        {"a number with letters", HEADER + "[PARAMETER]\r\nPOWER = 12abc\r\n" + Items(1),
         {}, {{"Attention!", "Following parameter could not be read \nand where set to default value:\n\nPOWER\n"}}, 500, 7},
        {"an unreadable file", "", {1, 1},
         {{"ATTENTION!", typeQuestion}, {"ATTENTION!", versionQuestion}, {"Attention!", listAll}}, 500, 5},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Start();
        const std::string file = Path("load.ini");
        // An empty file text means no file on disk. Both questions are answered yes, and every key
        // falls back to its default.
        if (r.file.empty())
            std::remove(file.c_str());
        else
            WriteFileBytes(file, r.file);
        // A file that cannot be read is chosen as existing all the same (it vanished meanwhile).
        ui_test::AnswerFile(VAL_EXISTING_FILE_SELECTED, file);
        // One queued answer for each confirm popup, taken in order.
        for (int a : r.answers)
            ui_test::AnswerConfirm(a);
        // A gain of 5 rather than 2 after a declined load shows the controls were rewritten from
        // the record.
        SetCtrlVal(panels.paraPage1, PARA1_GAIN, 2);  // an edit not yet in the record
        ASSERT_EQ(ui_test::Commit(panels.mainPanel, MAINP_GET), 0);
        Shown shown = this->Shown();
        ASSERT_FALSE(shown.empty());
        // Drops the file dialog, which every row shows first.
        shown.erase(shown.begin());
        EXPECT_EQ(shown, r.popups);
        EXPECT_EQ(currentParameters.power, r.power);
        EXPECT_EQ(currentParameters.gain, r.gain);
        // The controls are rewritten from the record in every case (GAIN's ring has no item 65535).
        if (r.gain != 65535) {
            EXPECT_EQ(ui_test::Ctrl(panels.paraPage1, PARA1_GAIN).value, r.gain);
        }
        // Each row runs on a freshly set-up fixture and program.
        TearDown();
        SetUp();
    }
}
