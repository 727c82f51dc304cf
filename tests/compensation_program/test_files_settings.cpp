// Equation files through SAVE EQUATION and GET EQUATION, and "PanelSettings.cfg".
#include "tests/compensation_program/kelvar_fixture.h"

#include <filesystem>
#include <memory>
#include <optional>

#include <sys/stat.h>

#include "compensation_program/compensation_model.h"
#include "compensation_program/data_file.h"
#include "compensation_program/panel_settings.h"
#include "compensation_program/sensor_types.h"
#include "sensor_link/link_state.h"
#include "tests/file_nodes.h"
#include "tests/small_fs.h"

namespace comp_test {
namespace {

using ui_test::Ctrl;
using ui_test::PanelInfo;

// Fixture for the equation-file cases: each starts the program with the LUMORA3 sensor type. Its
// helpers queue the answer to the file dialog before committing the button that opens it. The
// cases here place coefficient control j at channel j / 5 and power 4 - j % 5: channel 0 X^0 is j
// = 4 and channel 2 X^0 is j = 14.
class EquationTest : public KelvarTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up first so that Start() finds its state. A fatal ASSERT here
        // keeps gtest from running the test body.
        KelvarTest::SetUp();
        ASSERT_TRUE(Start());
        ASSERT_EQ(ui_test::SetValueAndCommit(Main(), MAINP_SENSOR_TYPE, SENSOR_TYPE_LUMORA3), 0);
        // Popups from start-up and the sensor change are cleared, so later counts and the
        // last-popup lookups see only the test's own dialogs.
        ui_test::ClearPopups();
    }
    void Save(const std::string& path)
    {
        // The dialog answer is queued before the commit, because the commit opens the dialog and
        // takes the queued answer.
        ui_test::AnswerFile(VAL_NEW_FILE_SELECTED, path);
        ASSERT_EQ(ui_test::Commit(Main(), MAINP_SAVE_EQUATION), 0);
    }
    void Get(const std::string& path, int answer = VAL_EXISTING_FILE_SELECTED)
    {
        // The answer defaults to picking an existing file; the missing-file case passes
        // VAL_NEW_FILE_SELECTED instead.
        ui_test::AnswerFile(answer, path);
        ASSERT_EQ(ui_test::Commit(Main(), MAINP_GET_EQUATION), 0);
    }
    void SetAllCoefficients(double base)
    {
        // Gives all 30 controls distinct values base + j; for example, base 100 sets channel 2 X^0
        // (j = 14) to 114.
        for (int j = 0; j < 30; ++j)
            SetCtrlVal(Main(), MAINP_COEFF_FIRST + j, base + j);
    }
    // Sums the plots on the graph of each page in one set of PAGES_PER_SET tab pages; a result of
    // 0 means every graph of the set is empty.
    size_t Plots(const int pages[PAGES_PER_SET]) const
    {
        size_t n = 0;
        for (int i = 0; i < PAGES_PER_SET; ++i)
            n += GraphPlots(pages[i], PAGE_GRAPH).size();
        return n;
    }
};

TEST_F(EquationTest, SavingTheResetValuesWritesTheFileByteForByte)
{
    // Reset is committed first so that the saved file has known contents: every channel gets
    // X^4..X^1 = 0 and X^0 = 1000.
    ASSERT_EQ(ui_test::Commit(Main(), MAINP_RESET_COEFF), 0);
    const std::string path = dir.File("reset.equ");
    Save(path);
    // The expected bytes use CRLF line ends, one blank line after each section, and powers from
    // X^4 down to X^0 for each of the CHANNEL_COUNT_MAX channels.
    std::string expected = "[GENERAL INFO]\r\nFILE TYPE = \"Equation File\"\r\n\r\n";
    for (int ch = 0; ch < CHANNEL_COUNT_MAX; ++ch)
        expected += "[EQUATION CH" + std::to_string(ch) +
                    "]\r\nX^4 = 0\r\nX^3 = 0\r\nX^2 = 0\r\nX^1 = 0\r\nX^0 = 1000\r\n\r\n";
    EXPECT_EQ(ReadFile(path), expected);
    // A successful save also records the chosen path as the current equation file.
    EXPECT_STREQ(paths.equationFilePath, path.c_str());
    const ui_test::Popup& dialog = ui_test::Popups().back();
    EXPECT_EQ(dialog.kind, ui_test::PopupKind::File);
    EXPECT_EQ(dialog.title, "equation");
    // The program directory is offered with a trailing slash.
    EXPECT_EQ(dialog.directory, dir.Path() + "/");  // the program directory at first

    // A cancelled save writes nothing.
    std::filesystem::remove(path);
    ui_test::AnswerFile(VAL_NO_FILE_SELECTED);
    // Unlike GET EQUATION, a cancelled SAVE EQUATION shows no message; the check below this proves
    // it.
    ASSERT_EQ(ui_test::Commit(Main(), MAINP_SAVE_EQUATION), 0);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(Messages().empty());
}

TEST_F(EquationTest, LoadingFillsTheControlsRedrawsTheCurvesAndClearsTheOtherGraphs)
{
    const std::string data = dir.File("run.dat");
    // Measured data are loaded and a correction is calculated first, so that later checks can
    // prove the equation load left them alone.
    WriteThreeChannelFile(data, 40, false);
    LoadDataFile(data);
    ASSERT_EQ(ui_test::Commit(Main(), MAINP_CALC_CORRECTION), 0);
    const double refValue = Value(Main(), MAINP_REF_VALUE_FIRST);
    // Correction factor of channel 0 at index 10, kept to compare after the load.
    const uint16_t factor = compensationModel.correctionTable[0][10];
    SetCtrlVal(panels.dataPages[1], PAGE_POTENCY, 2);

    SetAllCoefficients(0.5);
    const std::string path = dir.File("all.equ");
    Save(path);
    // The controls are overwritten after the save, so only a real load can bring back 0.5 + j.
    SetAllCoefficients(-9.0);
    Get(path);

    for (int j = 0; j < 30; ++j)
        EXPECT_EQ(Value(Main(), MAINP_COEFF_FIRST + j), 0.5 + j) << j;
    int page = -1;
    GetActiveTabPage(Main(), TAB_DATA_CURVES, &page);
    // The load switches the tab to the all-curves page.
    EXPECT_EQ(page, PAGE_CURVE_ALL);
    EXPECT_EQ(Plots(panels.dataPages), 0u);
    EXPECT_EQ(Plots(panels.correctionPages), 0u);
    // Only the curve pages keep plots after the load: 6 + 3 in all, counted over the set. For
    // channel 0 at t = 2 the check below works out to 8 + 12 + 10 + 7 + 4.5 = 41.5.
    EXPECT_EQ(Plots(panels.curvePages), 6u + 3u);
    // Channel 0 at t = 2: a4 16 + a3 8 + a2 4 + a1 2 + a0 with a4..a0 = 0.5 .. 4.5.
    EXPECT_EQ(compensationModel.compCurves[0][2], (((0.5 * 16 + 1.5 * 8) + 2.5 * 4) + 3.5 * 2) + 4.5);
    // Neither fitted nor corrected again; the measured data stay in memory.
    EXPECT_EQ(Value(Main(), MAINP_REF_VALUE_FIRST), refValue);
    EXPECT_EQ(compensationModel.correctionTable[0][10], factor);
    EXPECT_EQ(Value(panels.dataPages[1], PAGE_POTENCY), 2);
    // The 40 rows written to run.dat are still held.
    EXPECT_EQ(measuredData.rowCount, 40);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(EquationTest, LoadCases)
{
    const std::string noChannel3 = dir.File("no3.equ");
    // Section and key names are matched in any case and with a leading space. A non-number reads
    // as 0. The empty CH3 section and the absent CH2 and CH4 sections give zeros.
    WriteFile(noChannel3,
              "[GENERAL INFO]\r\nFILE TYPE = \"Equation File\"\r\n\r\n"
              "[equation ch0]\r\n x^0 = 11\r\n\r\n[EQUATION CH1]\r\nX^1 = 2\r\nX^2 = oops\r\n\r\n"
              "[EQUATION CH3]\r\n\r\n[EQUATION CH5]\r\nX^4 = 1e-7\r\n\r\n");
    const std::string foreign = dir.File("foreign.equ");
    // The type value differs from "Equation File" only in letter case, which is enough to be
    // treated as a foreign file.
    WriteFile(foreign, "[GENERAL INFO]\r\nFILE TYPE = \"equation file\"\r\n\r\n"
                       "[EQUATION CH2]\r\nX^0 = 42\r\n\r\n");

    // A base of 100 makes any coefficient the load leaves untouched stand out from the zeros it
    // writes.
    SetAllCoefficients(100.0);
    Get(noChannel3);
    EXPECT_EQ(Coefficient(0, 0), 11.0);
    EXPECT_EQ(Coefficient(1, 1), 2.0);
    EXPECT_EQ(Coefficient(1, 2), 0.0);  // not a number
    EXPECT_EQ(Coefficient(5, 4), 1e-7);
    for (int k = 0; k <= MAX_POLY_ORDER; ++k)
        EXPECT_EQ(Coefficient(3, k), 0.0);

    // Not an equation file: No leaves everything, Yes reads it all the same.
    SetAllCoefficients(100.0);
    ui_test::ClearPopups();
    // The confirm is answered 0 (No), which leaves every control as it was: channel 2 X^0 stays
    // 100 + 14.
    ui_test::AnswerConfirm(0);
    Get(foreign);
    // Two popups are shown: the file dialog, then the confirm.
    ASSERT_EQ(ui_test::Popups().size(), 2u);
    EXPECT_EQ(ui_test::Popups()[1].kind, ui_test::PopupKind::Confirm);
    EXPECT_EQ(ui_test::Popups()[1].title, "ATTENTION!");
    EXPECT_EQ(ui_test::Popups()[1].text,
              "Selected file is not a equation file! \nDo you want to proceed anyway?");
    EXPECT_EQ(Coefficient(2, 0), 100.0 + 14);
    // Yes reads the file anyway. Powers the file lacks become 0, so channel 0 X^4 drops from 100
    // to 0.
    ui_test::AnswerConfirm(1);
    Get(foreign);
    EXPECT_EQ(Coefficient(2, 0), 42.0);
    EXPECT_EQ(Coefficient(0, 4), 0.0);

    // A name that does not exist: the question, then zeros.
    SetAllCoefficients(100.0);
    // A name that does not exist is asked about first. Answering 1 to that question zeroes all 30
    // controls.
    ui_test::AnswerConfirm(1);
    Get(dir.File("missing.equ"), VAL_NEW_FILE_SELECTED);
    for (int j = 0; j < 30; ++j)
        EXPECT_EQ(Value(Main(), MAINP_COEFF_FIRST + j), 0.0);

    // Cancelled: the message, nothing changed.
    SetAllCoefficients(100.0);
    ui_test::ClearPopups();
    // Cancelling GET EQUATION shows a message, unlike a cancelled save.
    ui_test::AnswerFile(VAL_NO_FILE_SELECTED);
    ASSERT_EQ(ui_test::Commit(Main(), MAINP_GET_EQUATION), 0);
    const std::vector<ui_test::Popup> messages = Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].title, "ATTENTION!");
    EXPECT_EQ(messages[0].text, "No file was selected!");
    // Channel 0 X^0 is control j = 4, so 104 shows the cancel changed nothing.
    EXPECT_EQ(Coefficient(0, 0), 104.0);
}

TEST_F(EquationTest, ValuesThatAreNoFiniteNumbersLoadAsZeroAndAreListed)
{
    struct Item {
        int ch;
        int k;
        std::string text;
        double value;
        // Each item is one coefficient line: its channel, power, raw text, the value expected
        // after the load, and its listing.
        const char* shown;  // as the message lists it; nullptr: not listed
    };
    // 63 characters long, so it is listed cut to its first 40 characters followed by "...".
    const std::string longText = "-6," + std::string(60, '2');
    // Text that is not a finite double loads as 0 and is listed: NaN and infinity in any spelling,
    // and 1e309 or -1e400, which overflow a double. 1e308 and -2.5e-7 load as written. A comma
    // decimal is listed. Control bytes and an embedded NUL are listed as \x escapes.
    const Item items[] = {
        {0, 0, "nan", 0.0, "nan"},       {0, 1, "inf", 0.0, "inf"},        {0, 2, "-inf", 0.0, "-inf"},
        {0, 3, "1e309", 0.0, "1e309"},   {0, 4, "NaN", 0.0, "NaN"},        {1, 0, "infinity", 0.0, "infinity"},
        {1, 1, "-nan", 0.0, "-nan"},     {1, 2, "-1e400", 0.0, "-1e400"},  {1, 3, "INF", 0.0, "INF"},
        {2, 0, "1e308", 1e308, nullptr}, {2, 1, "-2.5e-7", -2.5e-7, nullptr}, {3, 0, "1234.5", 1234.5, nullptr},
        // Written by hand where the comma is the decimal sign; a blank value is no item.
        {2, 2, "-6,214496939684841", 0.0, "-6,214496939684841"}, {2, 3, "", 0.0, nullptr},
        {4, 0, "oops", 0.0, "oops"},     {4, 1, "7\x1a", 0.0, "7\\x1a"},
        {4, 2, std::string("8\0" "9", 3), 0.0, "8\\x009"},
        {4, 3, longText, 0.0, nullptr},  // listed cut, below
        // A line separator would break the quoted line, an override turn it round.
        {4, 4, "5\xe2\x80\xa8" "6", 0.0, "5\\u20286"}, {3, 1, "\xe2\x80\xae" "21", 0.0, "\\u202e21"},
    };
    // Each channel section receives its items in array order; a channel without items gets an
    // empty section.
    std::string text = "[GENERAL INFO]\r\nFILE TYPE = \"Equation File\"\r\n\r\n";
    for (int ch = 0; ch < CHANNEL_COUNT_MAX; ++ch) {
        text += "[EQUATION CH" + std::to_string(ch) + "]\r\n";
        for (const Item& i : items)
            if (i.ch == ch)
                text += "X^" + std::to_string(i.k) + " = " + i.text + "\r\n";
        text += "\r\n";
    }
    const std::string path = dir.File("odd.equ");
    WriteFile(path, text);
    // Channel 3 ends up with only X^0 = 1234.5, because its X^1 is unreadable and the other powers
    // are absent. Its curve is therefore flat at 1234.5 once drawn.
    SetAllCoefficients(100.0);
    // The message comes once the load has ended: the curves stand by then.
    auto curvesAtMessage = std::make_shared<double>(-1.0);
    // The value is taken when the message appears. If the curves were computed only after the
    // message, it would still be -1 or a stale value.
    ui_test::OnPopup([curvesAtMessage](const ui_test::Popup& p) {
        if (p.kind == ui_test::PopupKind::Message)
            *curvesAtMessage = compensationModel.compCurves[3][50];
    });
    Get(path);
    // The callback is removed so that popups in later code do not write through it.
    ui_test::OnPopup(nullptr);
    for (const Item& i : items)
        EXPECT_EQ(Coefficient(i.ch, i.k), i.value) << i.text;
    // Channels 0 and 1 hold zeros only: flat zero curves, drawn.
    for (int t = 0; t < CURVE_POINTS; ++t) {
        EXPECT_EQ(compensationModel.compCurves[0][t], 0.0) << t;
        EXPECT_EQ(compensationModel.compCurves[1][t], 0.0) << t;
    }
    // An all-zero channel is still plotted: one plot with the full CURVE_POINTS values.
    const std::vector<PlotInfo> curve = GraphPlots(panels.curvePages[0], PAGE_GRAPH);
    ASSERT_EQ(curve.size(), 1u);
    EXPECT_EQ(curve[0].y.size(), static_cast<size_t>(CURVE_POINTS));

    // One message, in the order of the file's channels and powers.
    std::string expected = "Following coefficients could not be read \nand were set to 0:\n\n";
    // The expected list runs by channel ascending and, within each channel, from MAX_POLY_ORDER
    // down to X^0. Finite values and the blank value are left out; the long text appears cut to 40
    // characters.
    for (int ch = 0; ch < CHANNEL_COUNT_MAX; ++ch)
        for (int k = MAX_POLY_ORDER; k >= 0; --k)
            for (const Item& i : items)
                if (i.ch == ch && i.k == k && (i.shown || i.text == longText))
                    expected += "CH" + std::to_string(ch) + " X^" + std::to_string(k) + ": \"" +
                                (i.shown ? i.shown : longText.substr(0, 40) + "...") + "\"\n";
    const std::vector<ui_test::Popup> messages = Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].title, "ATTENTION!");
    EXPECT_EQ(messages[0].text, expected);
    // 1234.5 shows the curves were computed before the message came up.
    EXPECT_EQ(*curvesAtMessage, 1234.5);
}

// SAVE EQUATION refuses the program's own settings files with a message that names the
// file and opens its dialog again; the file chosen then is saved, the own file is kept.
TEST_F(EquationTest, SaveKeepsTheProgramsOwnFiles)
{
    // Both settings files are snapshotted so the end of the test can prove them byte for byte
    // unchanged.
    const std::string settings = ReadFile(SettingsPath());
    const std::string ports = ReadFile(dir.File("SerialPorts.ini"));
    std::error_code ec;
    // "here" links back to the program directory. The second name reaches SerialPorts.ini through
    // a different spelling and must still be refused. The error code keeps a link failure from
    // throwing.
    std::filesystem::create_directory_symlink(dir.Path(), dir.File("here"), ec);
    const std::string chosen[] = {SettingsPath(), dir.File("here/SerialPorts.ini")};
    for (const std::string& own : chosen) {
        SCOPED_TRACE(own);
        ui_test::ClearPopups();
        const std::string other = dir.File("saved.equ");
        std::filesystem::remove(other);
        // Two answers are queued: the refused own file for the first dialog, then saved.equ for
        // the reopened one.
        ui_test::AnswerFile(VAL_EXISTING_FILE_SELECTED, own);
        ui_test::AnswerFile(VAL_NEW_FILE_SELECTED, other);
        ASSERT_EQ(ui_test::Commit(Main(), MAINP_SAVE_EQUATION), 0);
        const auto& shown = ui_test::Popups();
        // Three popups in order: the first dialog, the refusal message, the second dialog.
        ASSERT_EQ(shown.size(), 3u);
        EXPECT_EQ(shown[0].kind, ui_test::PopupKind::File);
        EXPECT_EQ(shown[1].title, "ATTENTION!");
        // The message shows the path as it was chosen, so the "here/" spelling appears unchanged.
        EXPECT_EQ(shown[1].text, "The file \n" + own +
                                     "\nis one of this program's own settings files and is not replaced."
                                     "\nPlease choose another name.");
        EXPECT_EQ(shown[2].kind, ui_test::PopupKind::File);
        // rfind at position 0 tests for a prefix: the saved file starts with the equation header.
        EXPECT_EQ(ReadFile(other).rfind("[GENERAL INFO]\r\nFILE TYPE = \"Equation File\"", 0), 0u);
        EXPECT_STREQ(paths.equationFilePath, other.c_str());
    }
    // Refused, then cancelled: nothing written, no further message.
    ui_test::ClearPopups();
    // Only the refused answer is queued. The three popups with a single message show that the
    // reopened dialog ends the save without another message.
    ui_test::AnswerFile(VAL_EXISTING_FILE_SELECTED, SettingsPath());
    ASSERT_EQ(ui_test::Commit(Main(), MAINP_SAVE_EQUATION), 0);
    EXPECT_EQ(ui_test::Popups().size(), 3u);
    EXPECT_EQ(Messages().size(), 1u);
    // Neither own file was touched by any refused save.
    EXPECT_EQ(ReadFile(SettingsPath()), settings);
    EXPECT_EQ(ReadFile(dir.File("SerialPorts.ini")), ports);
    // Loading one of them is no harm: it is only asked whether to go on.
    ui_test::ClearPopups();
    ui_test::AnswerConfirm(0);
    // Loading a settings file brings up only the not-an-equation-file confirm, answered 0 here,
    // after the dialog.
    Get(SettingsPath());
    ASSERT_EQ(ui_test::Popups().size(), 2u);
    EXPECT_EQ(ui_test::Popups()[1].kind, ui_test::PopupKind::Confirm);
}

// An equation file that cannot be written is told with its path and the reason; the
// old file stays as it was: a full filesystem, a file made read-only (kept also as root),
// and what is no plain file in its place (a FIFO, a device).
TEST_F(EquationTest, SaveThatCannotBeWrittenIsTold)
{
    // A 64 KiB filesystem gives a place that can be filled. Where it cannot be mounted, the test
    // is skipped with the reason.
    SmallFilesystem small(64 * 1024);
    if (!small.Mounted())
        GTEST_SKIP() << small.WhyNot();
    const std::string old = "[GENERAL INFO]\r\nFILE TYPE = \"Equation File\"\r\n\r\n";
    const struct {
        const char* name;
        std::string path;
        std::string reason;
        // Set for rows whose path is made a special node rather than a regular file holding the
        // old contents.
        std::optional<NodeKind> node = std::nullopt;
    } rows[] = {
        {"full filesystem", small.Path("equation.equ"), "No space left on device"},
        {"read-only file", dir.File("readonly.equ"), "Permission denied"},
        {"FIFO", dir.File("fifo.equ"), "not a regular file", NodeKind::Fifo},
        {"character device", dir.File("device.equ"), "not a regular file", NodeKind::Device},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.node) {
            // MakeNode returns an empty string on success.
            ASSERT_EQ(MakeNode(*row.node, row.path), "");
        } else {
            WriteFile(row.path, old);
            // The row on the small filesystem is filled to zero free bytes; the other file rows
            // are made read-only with mode 0444.
            if (row.path.rfind(small.Dir(), 0) == 0) {
                ASSERT_TRUE(small.Fill(0));
            } else {
                ASSERT_EQ(chmod(row.path.c_str(), 0444), 0);
            }
        }
        // The node's identity is kept to prove the failed save did not put a new file in place,
        // for example by renaming over it.
        const NodeId before = IdOf(row.path);
        ui_test::ClearPopups();
        // The dialog takes what is no file for a new name.
        ui_test::AnswerFile(row.node ? VAL_NEW_FILE_SELECTED : VAL_EXISTING_FILE_SELECTED, row.path);
        ASSERT_EQ(ui_test::Commit(Main(), MAINP_SAVE_EQUATION), 0);
        const auto messages = Messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].title, "ATTENTION!");
        // The text gives the path, the reason and a closing period, then states that the old file
        // is left as it was.
        EXPECT_EQ(messages[0].text, "The equation file \n" + row.path + "\ncould not be written: " + row.reason +
                                        ".\nAn existing file of that name is left as it was.");
        EXPECT_EQ(IdOf(row.path), before);
        if (!row.node) {
            // Only regular files hold the old text; FIFO and device rows are not read back, since
            // reading a FIFO could block.
            EXPECT_EQ(ReadFile(row.path), old);
        }
        // Called at the end of each row, before the next row builds its own file.
        small.Release();
    }
}

class SettingsTest : public KelvarTest {
protected:
    // Wraps the items in a POTENCY section ending with a blank line, to be passed on to
    // TcpSettings.
    static std::string Potency(const std::string& items)
    {
        return "[POTENCY]\r\n" + items + "\r\n";
    }
};

TEST_F(SettingsTest, TheFileIsWrittenInItsOrderWithEverySetting)
{
    // The sensor is started first so that CONNECT can reach it; its port is expected later as PORT
    // NUMBER.
    StartSensor("LUMORA3 V1.3");
    const int port = sim->Port();
    ASSERT_TRUE(Start());
    // Channel 2 gets potency 1; the other channels keep 4, as the expected POTENCY section shows.
    SetCtrlVal(panels.dataPages[2], PAGE_POTENCY, 1);
    ASSERT_EQ(ui_test::Commit(Main(), MAINP_CONNECT), 0);
    ASSERT_EQ(ui_test::SetValueAndCommit(Iface(), INTERFACEP_SERVER, "localhost"), 0);
    ASSERT_EQ(ui_test::SetValueAndCommit(Iface(), INTERFACEP_SERVER, "127.0.0.1"), 0);
    // The 90-character directory name makes the data path longer than 80 characters.
    const std::string longDir = dir.File(std::string(90, 'd'));
    std::filesystem::create_directory(longDir);
    SetPath(paths.dataFilePath, (longDir + "/run.dat").c_str());
    // Closing the main panel writes the settings file.
    ASSERT_EQ(ui_test::ClosePanel(Main()), 0);

    // The expected position comes from the panel as it stands; FULLSCREEN holds its zoom value.
    const ui_test::PanelState w = PanelInfo(Main());
    std::string expected =
        "[GENERAL INFO]\r\nFILE TYPE = \"Panel Settings\"\r\n\r\n"
        "[PANEL POSITION]\r\nMAINPANEL FULLSCREEN = " + std::to_string(w.zoom) +
        "\r\nMAINPANEL LEFT = " + std::to_string(w.left) +
        "\r\nMAINPANEL TOP = " + std::to_string(w.top) +
        "\r\nMAINPANEL WIDTH = " + std::to_string(w.width) +
        "\r\nMAINPANEL HEIGHT = " + std::to_string(w.height) + "\r\n\r\n";
    const std::string dataPath = longDir + "/run.dat";
    // The data path is split into 80-character lines numbered Line0001, Line0002. The equation
    // entry holds only the directory, with no trailing slash.
    expected += "[DIRECTORIES]\r\nDATA FILE Line0001 = \"" + dataPath.substr(0, 80) +
                "\"\r\nDATA FILE Line0002 = \"" + dataPath.substr(80) + "\"\r\n" +
                "EQUATION FILE = \"" + dir.Path() + "\"\r\n\r\n";
    expected += "[IP ADDRESSES]\r\nLIST ITEMS = 2\r\nIP ADDR 1 = \"127.0.0.1\"\r\n"
                "IP ADDR 2 = \"localhost\"\r\n\r\n";
    expected += "[COMMUNICATION SETTINGS]\r\nCOMPROTOCOL = 1\r\nCOMPORT = 1\r\nBAUDRATE = 4\r\n"
                "IP ADRESS = \"127.0.0.1\"\r\nPORT NUMBER = \"" + std::to_string(port) + "\"\r\n\r\n";
    expected += "[POTENCY]\r\nCH0 = 4\r\nCH1 = 4\r\nCH2 = 1\r\nCH3 = 4\r\nCH4 = 4\r\nCH5 = 4\r\n\r\n";
    EXPECT_EQ(ReadFile(SettingsPath()), expected);

    // Read back at the next start: the long path, the history and the orders.
    Stop();
    // Restarting reads the file back: the long path is joined again and the order of the history
    // is kept.
    ASSERT_TRUE(Start());
    EXPECT_STREQ(paths.dataFilePath, dataPath.c_str());
    EXPECT_EQ(Value(panels.dataPages[2], PAGE_POTENCY), 1);
    char entry[64];
    Combo_GetValueFromIndex(Iface(), INTERFACEP_SERVER, 1, entry, sizeof entry);
    EXPECT_STREQ(entry, "localhost");
}

// A settings file that cannot be written (made read-only: kept also as root, or what is
// no plain file in its place: a FIFO, a device) is told on ACCEPT in a message, and on
// standard error, with no popup, when the window closes; it stays as it was.
TEST_F(SettingsTest, AFileThatCannotBeWrittenIsToldWhereTheUserLooks)
{
    StartSensor("LUMORA3 V1.3");
    ASSERT_TRUE(Start());
    const std::string path = SettingsPath();
    // The contents are kept so that the read-only rows can be rebuilt from them and compared
    // afterwards.
    const std::string before = ReadFile(path);
    struct Row {
        const char* name;
        std::string reason;
        std::optional<NodeKind> node;  // else the file made read-only
    };
    const Row rows[] = {
        {"read-only file", "Permission denied", std::nullopt},
        {"FIFO", "not a regular file", NodeKind::Fifo},
        {"character device", "not a regular file", NodeKind::Device},
    };
    // ACCEPT for every row first: closing ends the program.
    for (const bool onAccept : {true, false}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (onAccept ? ", ACCEPT" : ", closing"));
            // Whatever the previous row left at the path (a file, FIFO or device) is removed so
            // that each row starts from nothing.
            std::remove(path.c_str());
            if (row.node) {
                ASSERT_EQ(MakeNode(*row.node, path), "");
            } else {
                WriteFile(path, before);
                ASSERT_EQ(chmod(path.c_str(), 0444), 0);
            }
            // Identity of the node as built, compared after the write attempt.
            const NodeId node = IdOf(path);
            if (onAccept) {
                // The interface panel is opened and connected so that ACCEPT is enabled. ACCEPT
                // saves the settings.
                ASSERT_EQ(ui_test::Commit(Main(), MAINP_CONNECT), 0);
                ASSERT_EQ(ui_test::Commit(Iface(), INTERFACEP_TRY_TO_CONNECT), 0);
                ASSERT_FALSE(ui_test::Ctrl(Iface(), INTERFACEP_ACCEPT).dimmed);
                ui_test::ClearPopups();
                // stderr is captured to prove that the ACCEPT failure is reported only in the
                // message.
                testing::internal::CaptureStderr();
                ASSERT_EQ(ui_test::Commit(Iface(), INTERFACEP_ACCEPT), 0);
                EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
                ASSERT_EQ(Messages().size(), 1u);
                EXPECT_EQ(Messages()[0].title, "ATTENTION!");
                EXPECT_EQ(Messages()[0].text, "The settings file \n" + path + "\ncould not be written: " + row.reason +
                                                  ".\nThe settings are in use, but they were not saved.");
                // ACCEPT still closes the interface panel despite the failed write.
                EXPECT_FALSE(PanelInfo(Iface()).displayed);
            } else {
                // Searched for within stderr rather than compared whole, since closing may print
                // more.
                const std::string said = path + " could not be written: " + row.reason + "; the settings were not saved\n";
                ui_test::ClearPopups();
                testing::internal::CaptureStderr();
                ASSERT_EQ(ui_test::ClosePanel(Main()), 0);
                EXPECT_NE(testing::internal::GetCapturedStderr().find(said), std::string::npos);
                EXPECT_TRUE(Messages().empty());
            }
            // The file was not replaced or recreated, and for the read-only row its mode is still
            // 0444.
            EXPECT_EQ(IdOf(path), node);
            if (!row.node) {
                EXPECT_EQ(ReadFile(path), before);
                struct stat info{};
                ASSERT_EQ(stat(path.c_str(), &info), 0);
                EXPECT_EQ(info.st_mode & 07777, 0444u);
            }
        }
    }
}

TEST_F(SettingsTest, PotencyIsReadBackWithinZeroToFour)
{
    // Each value is clamped to 0..4: -3 gives 0 and 9 gives 4. A non-number gives 4, the
    // lower-case key is found, and the missing CH5 stays 4.
    WriteSettings(TcpSettings(ClosedPort(), Potency("CH0 = 2\r\nCH1 = -3\r\nCH2 = 9\r\n"
                                                    "CH3 = abc\r\nch4 = 1\r\n")));
    ASSERT_TRUE(Start());
    const int expected[CHANNEL_COUNT_MAX] = {2, 0, 4, 4, 1, 4};
    for (int ch = 0; ch < CHANNEL_COUNT_MAX; ++ch)
        EXPECT_EQ(Value(panels.dataPages[ch], PAGE_POTENCY), expected[ch]) << ch;
}

TEST_F(SettingsTest, WindowStateItems)
{
    struct Case {
        const char* name;
        std::string items;
        // A case with width -1 expects the resource file's 790 x 548 size, or no size check when
        // maximised.
        int left, top, width, height;  // -1: the resource file's
        int zoom;
    };
    const std::vector<Case> cases = {
        {"FULLSCREEN missing", "MAINPANEL LEFT = 50\r\nMAINPANEL TOP = 60\r\n"
                               "MAINPANEL WIDTH = 900\r\nMAINPANEL HEIGHT = 600\r\n",
         -1, -1, -1, -1, VAL_NO_ZOOM},
        {"WIDTH missing", "MAINPANEL FULLSCREEN = 0\r\nMAINPANEL LEFT = 50\r\nMAINPANEL TOP = 60\r\n"
                          "MAINPANEL HEIGHT = 600\r\n",
         50, 60, 790, 600, VAL_NO_ZOOM},
        {"maximised", "MAINPANEL FULLSCREEN = 2\r\n", -1, -1, -1, -1, VAL_MAXIMIZE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case writes its own file and starts anew; Stop at the end of the loop lets the next
        // Start read it.
        WriteSettings(TcpSettings(ClosedPort(), "[PANEL POSITION]\r\n" + c.items + "\r\n"));
        ASSERT_TRUE(Start());
        const ui_test::PanelState w = PanelInfo(Main());
        EXPECT_EQ(w.zoom, c.zoom);
        // Only "WIDTH missing" has a size: the missing width falls back to 790 while left, top and
        // height still come from the file. A missing FULLSCREEN ignores the whole position.
        if (c.width > 0) {
            EXPECT_EQ(w.width, c.width);
            EXPECT_EQ(w.height, c.height);
            EXPECT_EQ(w.left, c.left);
            EXPECT_EQ(w.top, c.top);
        } else if (c.zoom != VAL_MAXIMIZE) {
            EXPECT_EQ(w.width, 790);
            EXPECT_EQ(w.height, 548);
        }
        Stop();
    }
}

// The settings are shared with the scope program, whose tests hold the table of cases.
TEST_F(SettingsTest, WindowFromTheFileFitsTheScreen)
{
    // Huge sizes and far-off positions test the fitting. A size of 2000000000 must not overflow
    // when combined with the position.
    WriteSettings(TcpSettings(ClosedPort(), "[PANEL POSITION]\r\nMAINPANEL FULLSCREEN = 0\r\n"
                                            "MAINPANEL LEFT = -50000\r\nMAINPANEL TOP = 90000\r\n"
                                            "MAINPANEL WIDTH = 2000000000\r\nMAINPANEL HEIGHT = 2000000000\r\n\r\n"));
    ASSERT_TRUE(Start());
    int top = 0, left = 0, height = 0, width = 0;
    // The screen area around point (0, 0) is the reference for the fitted window.
    ASSERT_EQ(GetScreenArea(0, 0, 1, 1, &top, &left, &height, &width), 0);
    const ui_test::PanelState w = PanelInfo(Main());
    EXPECT_EQ(w.width, width);
    EXPECT_EQ(w.height, height);
    // At least 100 pixels stay on screen sideways, and the top edge lies within the screen with at
    // least 40 pixels below it.
    EXPECT_LE(w.left, left + width - 100);
    EXPECT_GE(w.left + w.width, left + 100);
    EXPECT_GE(w.top, top);
    EXPECT_LE(w.top, top + height - 40);
    Stop();
}

TEST_F(SettingsTest, ServerHistoryItems)
{
    // LIST ITEMS claims 15, but 12 entries exist; the combo keeps 10 of them.
    std::string twelve = "LIST ITEMS = 15\r\n";
    for (int k = 1; k <= 12; ++k)
        twelve += "IP ADDR " + std::to_string(k) + " = \"host" + std::to_string(k) + "\"\r\n";
    WriteSettings(TcpSettings(ClosedPort(), "[IP ADDRESSES]\r\n" + twelve + "\r\n"));
    ASSERT_TRUE(Start());
    int count = 0;
    Combo_GetComboAttribute(Iface(), INTERFACEP_SERVER, ATTR_COMBO_ITEM_COUNT, &count);
    EXPECT_EQ(count, 10);
    Stop();

    // Entry 2 is missing. The gap is skipped rather than filled, so only two items load and "c" is
    // at index 1.
    WriteSettings(TcpSettings(ClosedPort(), "[IP ADDRESSES]\r\nLIST ITEMS = 3\r\nIP ADDR 1 = \"a\"\r\n"
                                            "IP ADDR 3 = \"c\"\r\n\r\n"));
    ASSERT_TRUE(Start());
    Combo_GetComboAttribute(Iface(), INTERFACEP_SERVER, ATTR_COMBO_ITEM_COUNT, &count);
    ASSERT_EQ(count, 2);
    char entry[16];
    Combo_GetValueFromIndex(Iface(), INTERFACEP_SERVER, 1, entry, sizeof entry);
    EXPECT_STREQ(entry, "c");
}

TEST_F(SettingsTest, AFileOfAnotherTypeIsIgnoredAndReplaced)
{
    // The scope program's file: its type tag has a colon.
    WriteSettings("[GENERAL INFO]\r\nFILE TYPE: = \"Panel Settings\"\r\n\r\n"
                  "[POTENCY]\r\nCH0 = 1\r\n\r\n"
                  "[COMMUNICATION SETTINGS]\r\nCOMPROTOCOL = 1\r\nIP ADRESS = \"elsewhere\"\r\n\r\n");
    ASSERT_TRUE(Start());
    // The defaults apply: potency 4, RS232, and the program directory as the data path.
    EXPECT_EQ(Value(panels.dataPages[0], PAGE_POTENCY), 4);
    EXPECT_EQ(linkState.settings.comProtocol, PROTOCOL_RS232);
    EXPECT_STREQ(paths.dataFilePath, dir.Path().c_str());
    ASSERT_EQ(ui_test::ClosePanel(Main()), 0);
    // Closing replaces the foreign file with one carrying this program's own header.
    EXPECT_EQ(ReadFile(SettingsPath()).rfind("[GENERAL INFO]\r\nFILE TYPE = \"Panel Settings\"", 0), 0u);

    // The type in other letters: ignored too; the tag in small letters is found.
    Stop();
    // The tag is matched in any case, but the type value must match its case exactly; so this file
    // is ignored and the next one is read.
    WriteSettings("[general info]\r\nfile type = \"panel settings\"\r\n\r\n[POTENCY]\r\nCH0 = 1\r\n\r\n");
    ASSERT_TRUE(Start());
    EXPECT_EQ(Value(panels.dataPages[0], PAGE_POTENCY), 4);
    Stop();
    WriteSettings("[general info]\r\nfile type = \"Panel Settings\"\r\n\r\n[POTENCY]\r\nCH0 = 1\r\n\r\n");
    ASSERT_TRUE(Start());
    EXPECT_EQ(Value(panels.dataPages[0], PAGE_POTENCY), 1);
}

} // namespace
} // namespace comp_test
