// Importing data files through the LOAD DATA FILE button, the plots, the fit and the
// compensation curves, run in-process.
#include "tests/compensation_program/kelvar_fixture.h"

#include <cmath>
#include <memory>
#include <numeric>

#include "compensation_program/compensation_model.h"
#include "compensation_program/data_file.h"
#include "compensation_program/sensor_types.h"

namespace comp_test {
namespace {

using ui_test::Ctrl;

// Starts the program before each test and clears the popups, so a test sees only the popups its
// own steps cause. The helpers choose a sensor type through the ring and count the plots on the
// graphs of one page set.
class ImportTest : public KelvarTest {
protected:
    // The base SetUp runs first because Start and the popup list rely on it. A failed Start stops
    // SetUp, and the test body then does not run. The popups are cleared last, so anything the
    // start showed is not counted.
    void SetUp() override
    {
        KelvarTest::SetUp();
        ASSERT_TRUE(Start());
        ui_test::ClearPopups();
    }
    // Sets the type ring and commits it, so the program handles the choice as it would a user's,
    // before any data file is loaded.
    void ChooseType(uint16_t type)
    {
        ASSERT_EQ(ui_test::SetValueAndCommit(Main(), MAINP_SENSOR_TYPE, type), 0);
    }
    // `pages` holds the PAGES_PER_SET page panels of one tab set, such as panels.dataPages. `page`
    // indexes it, with PAGE_SET_ALL for the "all" page. The count is that of the plots on the
    // page's PAGE_GRAPH.
    size_t PlotCount(const int pages[PAGES_PER_SET], int page) const
    {
        return GraphPlots(pages[page], PAGE_GRAPH).size();
    }
    // Sums over every page of the set, the "all" page included. A result of 0 therefore means no
    // graph of the set holds a plot.
    size_t PlotsOfSet(const int pages[PAGES_PER_SET]) const
    {
        size_t n = 0;
        for (int i = 0; i < PAGES_PER_SET; ++i)
            n += PlotCount(pages, i);
        return n;
    }
};

// Passing true to WriteThreeChannelFile gives the monitoring layout, as the checks below show: 16
// columns with the temperature in column 10. The 61 rows make the expected reference temperature
// that of row 59.
TEST_F(ImportTest, ThreeChannelMonitoringFilePlotsEveryChannelWithItsFit)
{
    ChooseType(SENSOR_TYPE_LUMORA3);
    const int rows = 61;
    const std::string path = dir.File("run.dat");
    WriteThreeChannelFile(path, rows, true);
    LoadDataFile(path);

    // A data file of the three-channel type fixes the layout at 16 columns, with column 10 holding
    // the temperature.
    EXPECT_EQ(measuredData.rowCount, rows);
    EXPECT_EQ(sensorTypeConfig.columnCount, 16);
    EXPECT_EQ(sensorTypeConfig.temperatureColumn, 10);
    // Starts at -1, so a call that fails to set the page shows up as a mismatch.
    int page = -1;
    GetActiveTabPage(Main(), TAB_DATA_CURVES, &page);
    EXPECT_EQ(page, PAGE_DATA_ALL);
    // With 61 rows, the second-to-last row is index rows - 2 = 59.
    EXPECT_EQ(Value(Main(), MAINP_REF_TEMPERATURE), SampleTemperature(rows - 2, rows));

    // Each channel's data page holds two plots: the data in the channel colour, then the black
    // fit. Indexes 7 and 42 are sample points.
    for (int ch = 0; ch < 3; ++ch) {
        SCOPED_TRACE(ch);
        const std::vector<PlotInfo> plots = GraphPlots(panels.dataPages[ch], PAGE_GRAPH);
        ASSERT_EQ(plots.size(), 2u);  // the data and the fitted curve over them
        EXPECT_EQ(plots[0].colour, static_cast<uint32_t>(channelColours[ch]));
        // One x value per row of the file.
        ASSERT_EQ(plots[0].x.size(), static_cast<size_t>(rows));
        EXPECT_EQ(plots[0].x[7], SampleTemperature(7, rows));
        EXPECT_EQ(plots[0].y[7], SampleChannel(ch, 7, rows));
        EXPECT_EQ(plots[1].colour, static_cast<uint32_t>(FIT_COLOUR_BLACK));
        ASSERT_EQ(plots[1].y.size(), static_cast<size_t>(CURVE_POINTS));
        // The black fit plot draws the stored compensation curve, so the comparison is exact.
        EXPECT_EQ(plots[1].y[42], compensationModel.compCurves[ch][42]);

        // Each channel's curve page shows that channel's curve alone, in the channel colour.
        const std::vector<PlotInfo> curve = GraphPlots(panels.curvePages[ch], PAGE_GRAPH);
        ASSERT_EQ(curve.size(), 1u);
        EXPECT_EQ(curve[0].colour, static_cast<uint32_t>(channelColours[ch]));
    }
    // The "all" data page: three data plots in the channel colours, three orange fits.
    const std::vector<PlotInfo> all = GraphPlots(panels.dataPages[PAGE_SET_ALL], PAGE_GRAPH);
    // The data plots come first at indexes 0 to 2, and the three fits follow at 3 to 5.
    ASSERT_EQ(all.size(), 6u);
    for (int ch = 0; ch < 3; ++ch) {
        EXPECT_EQ(all[ch].colour, static_cast<uint32_t>(channelColours[ch]));
        EXPECT_EQ(all[3 + ch].colour, static_cast<uint32_t>(FIT_COLOUR_ORANGE));
    }
    // Curves: all six channel pages (zero curves beyond the type), three on the "all" page.
    for (int ch = 3; ch < CHANNEL_COUNT_MAX; ++ch) {
        // Channels beyond the type still get one plot each, and it is a curve of zeros. Index 50
        // is a sample point.
        const std::vector<PlotInfo> curve = GraphPlots(panels.curvePages[ch], PAGE_GRAPH);
        ASSERT_EQ(curve.size(), 1u);
        EXPECT_EQ(curve[0].y[50], 0.0);
    }
    // The "all" curve page holds only the three channels of the type.
    EXPECT_EQ(PlotCount(panels.curvePages, PAGE_SET_ALL), 3u);
    // Nothing has committed CALC_CORRECTION yet, so no correction graph holds a plot.
    EXPECT_EQ(PlotsOfSet(panels.correctionPages), 0u);
    // Data page 3 belongs to no channel of a three-channel type, so it stays empty.
    EXPECT_EQ(PlotCount(panels.dataPages, 3), 0u);

}

// A plain layout: the DATE line has no marker. For the one-channel type, column 0 holds the value
// and column 1 the temperature. Each row reads "text text value temperature text".
TEST_F(ImportTest, PlainOneChannelFileHasTheTemperatureInColumnOne)
{
    ChooseType(SENSOR_TYPE_LUMORA1);
    const std::string path = dir.File("one.dat");
    // The "Temperature run" line before the DATE line is passed over. The lines end in CR LF.
    WriteFile(path,
              "Temperature run\r\nDATE TIME VALUE TEMP\r\n"
              "d t 1000 20 x\r\nd t 1010 30 x\r\nd t 1020 40 x\r\nd t 1030 50 x\r\n"
              "d t 1040 60 x\r\nd t 1050 70 x\r\n");
    LoadDataFile(path);
    ASSERT_EQ(measuredData.rowCount, 6);
    // These are the value and the temperature of the third row: 1020 and 40.
    EXPECT_EQ(measuredData.rawColumns[0][2], 1020);
    EXPECT_EQ(measuredData.rawColumns[1][2], 40);
    EXPECT_EQ(Value(Main(), MAINP_REF_TEMPERATURE), 60);  // second-to-last row
    // The one channel's data page holds the data and the fit. Page 1 holds nothing.
    EXPECT_EQ(PlotCount(panels.dataPages, 0), 2u);
    EXPECT_EQ(PlotCount(panels.dataPages, 1), 0u);
    EXPECT_EQ(PlotCount(panels.curvePages, PAGE_SET_ALL), 1u);
    // A straight line through the points: the fit of order 4 finds it.
    EXPECT_NEAR(Coefficient(0, 0), 980.0, 1e-6);
    EXPECT_NEAR(Coefficient(0, 1), 1.0, 1e-8);
}

// For the one-channel type, the marker on the DATE line selects 16 columns with the temperature in
// column 3, where the three-channel type used column 10.
TEST_F(ImportTest, AMarkerOnTheDateLineSelectsTheMonitoringLayoutOneBelowDoesNot)
{
    ChooseType(SENSOR_TYPE_LUMORA1);
    // Builds three rows of 16 numbers after "d t". Column 0 holds 2000 + r, column 3 holds 30 + r,
    // and every other column holds 0. A trailing "x" ends each row.
    std::string monitoringRows;
    for (int r = 0; r < 3; ++r) {
        monitoringRows += "d t " + std::to_string(2000 + r);
        for (int i = 1; i < 16; ++i)
            monitoringRows += " " + std::to_string(i == 3 ? 30 + r : 0);
        monitoringRows += " x\n";
    }
    const std::string marked = dir.File("marked.dat");
    WriteFile(marked, "QoMonitoringScope DATE TIME\n" + monitoringRows);
    LoadDataFile(marked);
    EXPECT_EQ(sensorTypeConfig.columnCount, 16);
    EXPECT_EQ(sensorTypeConfig.temperatureColumn, 3);
    EXPECT_EQ(measuredData.rowCount, 3);
    // The temperature of row 1. With three rows, row 1 is also the second-to-last row, so the
    // reference is 31 as well.
    EXPECT_EQ(measuredData.rawColumns[3][1], 31);
    EXPECT_EQ(Value(Main(), MAINP_REF_TEMPERATURE), 31);

    // The next import configures the plain layout again; a marker after DATE changes nothing.
    const std::string below = dir.File("below.dat");
    // The marker stands on a line after the DATE line, so the plain layout of 2 columns with the
    // temperature in column 1 applies.
    WriteFile(below, "DATE TIME\nQoMonitoringScope here\nd t 1 40 x\n");
    LoadDataFile(below);
    // The layout comes from each new file. The 16 columns of the previous import are not kept.
    EXPECT_EQ(sensorTypeConfig.columnCount, 2);
    EXPECT_EQ(sensorTypeConfig.temperatureColumn, 1);
}

// The reference temperature is taken only from a file of more than two rows. With two rows, the
// value already shown stays.
TEST_F(ImportTest, TheReferenceTemperatureFollowsTheSecondToLastOfMoreThanTwoRows)
{
    ChooseType(SENSOR_TYPE_LUMORA1);
    // SetCtrlVal only writes the control, so a value of 33 afterwards shows that the import left
    // it alone.
    SetCtrlVal(Main(), MAINP_REF_TEMPERATURE, 33);
    const std::string two = dir.File("two.dat");
    WriteFile(two, "DATE\nd t 100 21 x\nd t 100 22 x\n");
    LoadDataFile(two);
    EXPECT_EQ(measuredData.rowCount, 2);
    EXPECT_EQ(Value(Main(), MAINP_REF_TEMPERATURE), 33);

    const std::string three = dir.File("three.dat");
    WriteFile(three, "DATE\nd t 100 21 x\nd t 100 22 x\nd t 100 23 x\n");
    LoadDataFile(three);
    EXPECT_EQ(Value(Main(), MAINP_REF_TEMPERATURE), 22);
}

// A good import comes first, so the test can show what a failed one clears and what it keeps.
TEST_F(ImportTest, WithoutDateTheMessageShowsAndTheGraphsStayEmpty)
{
    ChooseType(SENSOR_TYPE_LUMORA3);
    const std::string good = dir.File("good.dat");
    WriteThreeChannelFile(good, 20, false);
    LoadDataFile(good);
    ASSERT_GT(PlotsOfSet(panels.dataPages), 0u);
    // Channel 1's constant term from the good import. It is compared after the failed import.
    const double coefficient = Coefficient(1, 0);

    std::string header;
    for (int i = 1; i <= 30; ++i)
        header += "line " + std::to_string(i) + "\n";
    const std::string bad = dir.File("bad.dat");
    WriteFile(bad, header + "DATE TIME\nd t 1 2 3 4 5 6 7 8 9 10 11 x\n");
    LoadDataFile(bad);
    const std::vector<ui_test::Popup> messages = Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].title, "ATTENTION!");
    EXPECT_EQ(messages[0].text, "Can not find string DATE. \nCheck data file and try again!");
    // The failed import empties the rows and every data and curve graph, but it leaves the fitted
    // coefficients alone.
    EXPECT_EQ(measuredData.rowCount, 0);
    EXPECT_EQ(PlotsOfSet(panels.dataPages), 0u);
    EXPECT_EQ(PlotsOfSet(panels.curvePages), 0u);
    EXPECT_EQ(Coefficient(1, 0), coefficient);  // curves and coefficients are still held
}

// Neither a cancelled file dialog nor a name of a file that does not exist changes the loaded
// data.
TEST_F(ImportTest, ACancelledDialogOrANewNameChangesNothing)
{
    ChooseType(SENSOR_TYPE_LUMORA3);
    const std::string good = dir.File("good.dat");
    WriteThreeChannelFile(good, 20, false);
    LoadDataFile(good);
    const size_t plots = PlotsOfSet(panels.dataPages);

    // The answer is queued before the commit, and the next file dialog takes it.
    ui_test::AnswerFile(VAL_NO_FILE_SELECTED);
    ASSERT_EQ(ui_test::Commit(Main(), MAINP_LOAD_DATA), 0);
    ui_test::AnswerFile(VAL_NEW_FILE_SELECTED, dir.File("missing.dat"));
    ASSERT_EQ(ui_test::Commit(Main(), MAINP_LOAD_DATA), 0);
    EXPECT_EQ(PlotsOfSet(panels.dataPages), plots);
    EXPECT_EQ(measuredData.rowCount, 20);
    // LoadDataFile's own dialog is popup 0. Popup 1 is the first dialog opened through LOAD DATA
    // FILE, and it shows the dialog's title, filter and start directory.
    ASSERT_EQ(ui_test::Popups().size(), 3u);  // three file dialogs, no message
    EXPECT_EQ(ui_test::Popups()[1].title, "Data File");
    EXPECT_EQ(ui_test::Popups()[1].text, "*.dat");
    EXPECT_EQ(ui_test::Popups()[1].directory, dir.Path() + "/");
}

// The sensor type is never chosen here, so the program runs with its start configuration.
TEST_F(ImportTest, WithoutSensorTypeRowsAreCountedAndNothingIsFitted)
{
    const std::string told =
        "Nothing is plotted or fitted (the coefficients are now 0): choose the sensor type and load the data file "
        "again.";
    // At start nothing is configured: a row is three text tokens.
    SetCtrlVal(Main(), CoefficientControl(2, 0), 555.0);
    const std::string path = dir.File("none.dat");
    WriteFile(path, "DATE\na b c\nd e f\n");
    LoadDataFile(path);
    // Both three-token lines count as rows, but nothing is plotted. Each channel's curve page
    // still gets a single plot, and the "all" page gets none.
    EXPECT_EQ(measuredData.rowCount, 2);
    EXPECT_EQ(PlotsOfSet(panels.dataPages), 0u);
    EXPECT_EQ(PlotCount(panels.curvePages, PAGE_SET_ALL), 0u);
    for (int ch = 0; ch < CHANNEL_COUNT_MAX; ++ch) {
        EXPECT_EQ(PlotCount(panels.curvePages, ch), 1u);
        for (int k = 0; k <= MAX_POLY_ORDER; ++k)
            EXPECT_EQ(Coefficient(ch, k), 0.0);
    }
    std::vector<ui_test::Popup> messages = Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].title, "ATTENTION!");
    EXPECT_EQ(messages[0].text, "No sensor type is known, so the data file cannot be used.\n" + told);

    // A file of a sensor: every row has more fields than such a row, and the message says why.
    ui_test::ClearPopups();
    const std::string run = dir.File("run.dat");
    WriteFile(run, "DATE TIME VALUE TEMP\r\nd t 1100 10 x\r\nd t 1110 11 x\r\n");
    LoadDataFile(run);
    EXPECT_EQ(measuredData.rowCount, 0);
    messages = Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "2 lines of the data file were skipped: no sensor type is known, so no row can be "
                                "read.\nThe first, line 2: \"d t 1100 10 x\"\n" + told);
}

// A linear run of a one-channel sensor, value = 1000 + 10 T for T = 10 .. 69, one row
// per line after two header lines, with broken lines put in after row `after` (all
// rows: at the end, without a final line end).
struct BrokenLines {
    // The case name, used for the test name and for printing.
    const char* name;
    // The broken lines, put in one after another.
    std::vector<std::string> lines;
    // The index of the row they precede. A value of 60 puts them after every row instead.
    int after;
    const char* shown = nullptr;  // the first line as the message quotes it, when not as it stands
    size_t count = 0;             // the lines skipped, when not one per line given
};

// The cases hold control and raw bytes, so gtest prints only the name.
void PrintTo(const BrokenLines& b, std::ostream* os) { *os << b.name; }

// Builds 60 rows with T = 10 to 69 and value 1000 + 10 T. Row r stands on line r + 3, after the
// two header lines. The broken lines go in before the row whose index equals `after`.
std::string LinearRun(const BrokenLines& b)
{
    std::string text = "Temperature run\r\nDATE TIME VALUE TEMP\r\n";
    auto broken = [&] {
        for (size_t i = 0; i < b.lines.size(); ++i)
            text += b.lines[i] + (b.after == 60 && i + 1 == b.lines.size() ? "" : "\r\n");
    };
    for (int r = 0; r < 60; ++r) {
        if (r == b.after)
            broken();
        const int t = 10 + r;
        // The minutes 10 + r % 50 run from 10 to 59, so every time field has two digits.
        text += "04.03.2025 09:" + std::to_string(10 + r % 50) + ":00 " + std::to_string(1000 + 10 * t) +
                " " + std::to_string(t) + " OK\r\n";
    }
    if (b.after == 60)
        broken();
    return text;
}

class BrokenLineTest : public ImportTest, public ::testing::WithParamInterface<BrokenLines> {};

TEST_P(BrokenLineTest, IsSkippedToldOnceAndTheFitUsesTheWholeRows)
{
    const BrokenLines& b = GetParam();
    ChooseType(SENSOR_TYPE_LUMORA1);
    const std::string path = dir.File("run.dat");
    WriteFile(path, LinearRun(b));
    // The message comes once the import has ended: the fit stands by then.
    auto fittedAtMessage = std::make_shared<double>(0.0);
    // Reads the slope control when the message pops up. A value of 10 at that moment proves the
    // fit was done before the message. The handler is removed right after the import.
    ui_test::OnPopup([fittedAtMessage](const ui_test::Popup& p) {
        if (p.kind == ui_test::PopupKind::Message)
            *fittedAtMessage = ui_test::Ctrl(panels.mainPanel, CoefficientControl(0, 1)).value;
    });
    LoadDataFile(path);
    ui_test::OnPopup(nullptr);

    // None of the broken lines shifts or corrupts a whole row: each row keeps its own value and
    // temperature.
    ASSERT_EQ(measuredData.rowCount, 60);
    for (int r = 0; r < 60; ++r) {
        ASSERT_EQ(measuredData.rawColumns[1][r], 10 + r) << "row " << r;
        ASSERT_EQ(measuredData.rawColumns[0][r], 1000 + 10 * (10 + r)) << "row " << r;
    }
    // The 60 whole rows lie on 1000 + 10 T exactly, so c0 is 1000, c1 is 10 and every higher
    // coefficient is close to 0.
    EXPECT_NEAR(Coefficient(0, 0), 1000.0, 1e-6);
    EXPECT_NEAR(Coefficient(0, 1), 10.0, 1e-7);
    for (int k = 2; k <= MAX_POLY_ORDER; ++k)
        EXPECT_NEAR(Coefficient(0, k), 0.0, 1e-8) << k;
    // The rows run from T = 10 to 69, so the second-to-last is T = 68.
    EXPECT_EQ(Value(Main(), MAINP_REF_TEMPERATURE), 68);  // the second-to-last whole row
    const std::vector<PlotInfo> plots = GraphPlots(panels.dataPages[0], PAGE_GRAPH);
    ASSERT_EQ(plots.size(), 2u);
    EXPECT_EQ(plots[0].x.size(), 60u);

    const std::vector<ui_test::Popup> messages = Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].title, "ATTENTION!");
    const int firstLine = 3 + b.after;  // two header lines, then the rows before
    // By default, one skipped line is counted for each line given. The TabsAndALoneCarriageReturn
    // case sets 2.
    const size_t n = b.count ? b.count : b.lines.size();
    // One skipped line gives the singular wording and "Line N". More than one gives the plural
    // wording and "The first, line N".
    const std::string expected =
        std::to_string(n) + (n == 1 ? " line of the data file was" : " lines of the data file were") +
        " skipped: a row of the sensor type chosen is two text fields, 2 whole numbers and one more text field on one line.\n" +
        (n == 1 ? "Line " : "The first, line ") + std::to_string(firstLine) + ": \"" + (b.shown ? b.shown : b.lines[0]) +
        "\"\nThe curves are fitted to the 60 whole rows.";
    EXPECT_EQ(messages[0].text, expected);
    EXPECT_NEAR(*fittedAtMessage, 10.0, 1e-7);
}

// Each case breaks the whole-number row format of the one-channel type in a different way. Where
// the message escapes bytes, the `shown` field gives the quoted form.
INSTANTIATE_TEST_SUITE_P(
    Kinds, BrokenLineTest,
    ::testing::Values(BrokenLines{"RecordingCutInItsLastLine", {"04.03.2025 09:59:59 2020"}, 60},
                      BrokenLines{"Footer", {"End of recording"}, 60},
                      BrokenLines{"DecimalTemperature", {"04.03.2025 09:30:30 1405 40.5 OK"}, 30},
                      BrokenLines{"CommaValue", {"04.03.2025 09:30:30 1000,5 40 OK"}, 30},
                      BrokenLines{"AColumnMore", {"04.03.2025 09:30:30 1400 40 40 OK"}, 30},
                      BrokenLines{"AColumnLess", {"04.03.2025 09:30:30 1400 OK"}, 30},
                      BrokenLines{"NoTrailingText", {"04.03.2025 09:30:30 1400 40"}, 30},
                      BrokenLines{"CtrlZAtTheEnd", {"\x1A"}, 60, "\\x1a"},
                      BrokenLines{"NulPadding", {std::string(4, '\0')}, 60, "\\x00\\x00\\x00\\x00"},
                      // A lone CR ends a line: the line is two broken ones.
                      BrokenLines{"TabsAndALoneCarriageReturn", {"04.03.2025\t09:30:30\t1000,5\r40\tOK"}, 30,
                                  "04.03.2025\\t09:30:30\\t1000,5", 2},
                      BrokenLines{"ARowOverTwoLines", {"04.03.2025 09:30:30", "1400 40 OK"}, 30},
                      // A line separator in a number, an override and bytes that are no UTF-8
                      // are escaped; accented and CJK letters stand.
                      BrokenLines{"InvisibleCharacters",
                                  {"04.03.2025 09:30:30 14\xe2\x80\xa8" "00 40 \xe2\x80\xaeOK \xc0\xaf Temp\xc3\xa9rature "
                                   "\xe6\xb8\xa9"},
                                  30,
                                  "04.03.2025 09:30:30 14\\u202800 40 \\u202eOK \\xc0\\xaf Temp\xc3\xa9rature "
                                  "\xe6\xb8\xa9"},
                      BrokenLines{"FirstLineAfterDate", {"------------------------"}, 0}),
    [](const ::testing::TestParamInfo<BrokenLines>& info) { return std::string(info.param.name); });

// A one-channel run of `rows` rows after the DATE line, with `extra` put in before row
// `at` (all rows: at the end, as it stands).
struct RowLimit {
    // The number of whole rows written.
    const char* name;
    // The index of the row before which `extra` goes. A value of -1 puts it nowhere.
    int rows;
    int at;
    // Inserted exactly as given, line ends included.
    std::string extra;
    std::string told;  // the message before "The curves are fitted to ..."; "" for none
};

// Prints the case by its name. The full text of the cases is long.
void PrintTo(const RowLimit& c, std::ostream* os) { *os << c.name; }

class RowLimitTest : public ImportTest, public ::testing::WithParamInterface<RowLimit> {};

// The rows cycle through temperatures 0 to 59 with value 1000 + 10 T, so a slope of 10 holds
// across the limit. The loop runs to r == rows so that `extra` can go after the last row.
TEST_P(RowLimitTest, ReadsUpToTheLimitAndTellsTheLinesAfterIt)
{
    const RowLimit& c = GetParam();
    ChooseType(SENSOR_TYPE_LUMORA1);
    std::string text = "DATE TIME VALUE TEMP\n";
    for (int r = 0; r <= c.rows; ++r) {
        if (r == c.at)
            text += c.extra;
        if (r < c.rows)
            text += "d t " + std::to_string(1000 + 10 * (r % 60)) + " " + std::to_string(r % 60) + " x\n";
    }
    const std::string path = dir.File("long.dat");
    WriteFile(path, text);
    LoadDataFile(path);

    // The messages show the limit is 32767 rows, and every case reads exactly that many.
    ASSERT_EQ(measuredData.rowCount, MAX_DATA_ROWS);
    const std::vector<PlotInfo> plots = GraphPlots(panels.dataPages[0], PAGE_GRAPH);
    ASSERT_EQ(plots.size(), 2u);
    EXPECT_EQ(plots[0].x.size(), static_cast<size_t>(MAX_DATA_ROWS));
    EXPECT_NEAR(Coefficient(0, 1), 10.0, 1e-6);
    // The limit is 32767 rows, so the second-to-last row read is index 32765, with temperature
    // 32765 % 60 = 5.
    EXPECT_EQ(Value(Main(), MAINP_REF_TEMPERATURE), (MAX_DATA_ROWS - 2) % 60);  // row 32766 of those read
    const std::vector<ui_test::Popup> messages = Messages();
    if (c.told.empty()) {
        EXPECT_TRUE(messages.empty());
        return;
    }
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].title, "ATTENTION!");
    EXPECT_EQ(messages[0].text, c.told + "The curves are fitted to the 32767 whole rows.");
}

INSTANTIATE_TEST_SUITE_P(
    Files, RowLimitTest,
    ::testing::Values(
        // Row 32767 stands on line 32768.
        RowLimit{"RowsAfterTheLimit", 40000, -1, "",
                 "7233 lines after row 32767 (on line 32768) were not read: at most 32767 rows of a data file are "
                 "read.\n"},
        RowLimit{"OneLineWithoutLineEnd", MAX_DATA_ROWS, MAX_DATA_ROWS, "End of recording",
                 "1 line after row 32767 (on line 32768) was not read: at most 32767 rows of a data file are read.\n"},
        RowLimit{"ASkippedLineBeforeAndARowAfter", MAX_DATA_ROWS + 1, 5, "broken\n",
                 "1 line of the data file was skipped: a row of the sensor type chosen is two text fields, 2 whole "
                 "numbers and one more text field on one line.\nLine 7: \"broken\"\n1 line after row 32767 (on line "
                 "32769) was not read: at most 32767 rows of a data file are read.\n"},
        RowLimit{"OnlyBlankLinesAfterTheLimit", MAX_DATA_ROWS, MAX_DATA_ROWS, "\r\n \t\r\n\n", ""}),
    [](const ::testing::TestParamInfo<RowLimit>& info) { return std::string(info.param.name); });

// The file is in the monitoring layout, and one line is missing a number. That line must be
// skipped whole, so that none of its numbers moves into the rows that follow.
TEST_F(ImportTest, AThreeChannelLineWithAColumnLessShiftsNoLaterRow)
{
    ChooseType(SENSOR_TYPE_LUMORA3);
    const int rows = 41;
    const std::string whole = dir.File("whole.dat");
    WriteThreeChannelFile(whole, rows, true);
    // The same file with a 15-column line after row 20 and a tab-separated blank line.
    std::string text = ReadFile(whole);
    size_t at = 0;
    for (int line = 0; line < 3 + 20; ++line)
        at = text.find('\n', at) + 1;
    // Fifteen numbers follow the date and time, one fewer than the 16 of a row.
    const std::string cut = "03-04-2025 00:00:20 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 OK";
    // A line of a tab and a blank follows the short line. Only one line is quoted with "Line", so
    // that blank line is not counted as skipped.
    text.insert(at, cut + "\r\n\t \r\n");
    const std::string broken = dir.File("broken.dat");
    WriteFile(broken, text);

    // The unbroken file gives the reference coefficient. It must cause no message.
    LoadDataFile(whole);
    const double c0 = Coefficient(1, 2);
    ASSERT_TRUE(Messages().empty());
    LoadDataFile(broken);
    ASSERT_EQ(measuredData.rowCount, rows);
    for (int r = 0; r < rows; ++r) {
        // Column 10 holds the temperature and column 2 a channel. They match the unbroken file row
        // for row.
        ASSERT_EQ(measuredData.rawColumns[10][r], SampleTemperature(r, rows)) << r;
        ASSERT_EQ(measuredData.rawColumns[2][r], SampleChannel(2, r, rows)) << r;
    }
    // The same whole rows give the same fit, bit for bit.
    EXPECT_EQ(Coefficient(1, 2), c0);
    const std::vector<ui_test::Popup> messages = Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].text.find("16 whole numbers"), std::string::npos) << messages[0].text;
    EXPECT_NE(messages[0].text.find("Line 24: \"" + cut + "\""), std::string::npos) << messages[0].text;
}

// A data file whose rows cannot give a fit of the order in force (4, the default): the
// import tells each such channel with its rows and order, in the one message it shows.
struct UnmadeCase {
    // The case name, used for the test name.
    const char* name;
    uint16_t type;
    // An empty string makes the test write a three-row file with WriteThreeChannelFile instead.
    std::string file;
    std::vector<std::string> told;  // lines of the message, in order; none for a good fit
};

void PrintTo(const UnmadeCase& c, std::ostream* os) { *os << c.name; }

// Rows "d t <1000 + 10 t> <t> x" of a one-channel sensor, for the temperatures given.
std::string OneChannelRows(const std::vector<long long>& temperatures)
{
    std::string text = "Temperature run\r\nDATE TIME VALUE TEMP\r\n";
    for (long long t : temperatures)
        text += "d t " + std::to_string(1000 + 10 * (t % 1000)) + " " + std::to_string(t) + " x\r\n";
    return text;
}

// Gives `count` consecutive temperatures starting at `first`. For example, 40 from 2000000000
// gives 2000000000 to 2000000039.
std::vector<long long> Temperatures(int count, long long first)
{
    std::vector<long long> t;
    for (int i = 0; i < count; ++i)
        t.push_back(first + i);
    return t;
}

// 20, 30, 40, 50, 20, 30, ...
std::vector<long long> FourTemperatures(int count)
{
    std::vector<long long> t;
    for (int i = 0; i < count; ++i)
        t.push_back(20 + 10 * (i % 4));
    return t;
}

class UnmadeFitTest : public ImportTest, public ::testing::WithParamInterface<UnmadeCase> {};

// Every coefficient is preset to 500, so any channel set to 0 shows. An empty `told` expects no
// message and a fitted constant term. Otherwise each expected piece must be found after the
// previous one, which checks their order.
TEST_P(UnmadeFitTest, IsToldAtTheImportWithItsRowsAndOrder)
{
    const UnmadeCase& c = GetParam();
    ChooseType(c.type);
    for (int ch = 0; ch < CHANNEL_COUNT_MAX; ++ch)
        SetCtrlVal(Main(), CoefficientControl(ch, 0), 500.0);
    const std::string path = dir.File("run.dat");
    if (c.file.empty())
        WriteThreeChannelFile(path, 3, false);
    else
        WriteFile(path, c.file);
    LoadDataFile(path);
    const std::vector<ui_test::Popup> messages = Messages();
    if (c.told.empty()) {
        EXPECT_TRUE(messages.empty()) << messages.front().text;
        EXPECT_NE(Coefficient(0, 0), 0.0);
        return;
    }
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].title, "ATTENTION!");
    size_t at = 0;
    for (const std::string& line : c.told) {
        const size_t found = messages[0].text.find(line, at);
        ASSERT_NE(found, std::string::npos) << "\"" << line << "\" in\n" << messages[0].text;
        at = found + line.size();
    }
    // Of the types these cases use, LUMORA1 has one channel and LUMORA3 has three.
    const int channels = c.type == SENSOR_TYPE_LUMORA1 ? 1 : 3;
    for (int ch = 0; ch < channels; ++ch)
        for (int k = 0; k <= MAX_POLY_ORDER; ++k)
            EXPECT_EQ(Coefficient(ch, k), 0.0) << ch << " " << k;
}

// At the default order 4, a fit needs 5 rows at 5 distinct temperatures. With fewer, the
// coefficients become 0 and the message says why for each channel. In the last case, the skipped
// "End" line joins its own message ahead of the fit message.
INSTANTIATE_TEST_SUITE_P(
    Files, UnmadeFitTest,
    ::testing::Values(
        UnmadeCase{"DateLineAndNoRow", SENSOR_TYPE_LUMORA1, "Temperature run\r\nDATE TIME VALUE TEMP\r\n",
                   {"No curve could be fitted for CH0: its coefficients are now 0.\n",
                    "CH0: 0 whole rows, order 4: there is no row to fit.\n",
                    "Choose a lower POTENCY for this channel, or load a data file with more whole rows at more "
                    "temperatures."}},
        UnmadeCase{"OneRow", SENSOR_TYPE_LUMORA1, OneChannelRows({20}),
                   {"CH0: 1 whole row, order 4: a fit of order 4 needs 5 rows or more.\n"}},
        UnmadeCase{"TwoRows", SENSOR_TYPE_LUMORA1, OneChannelRows({20, 30}),
                   {"CH0: 2 whole rows, order 4: a fit of order 4 needs 5 rows or more.\n"}},
        UnmadeCase{"FourRows", SENSOR_TYPE_LUMORA1, OneChannelRows({20, 30, 40, 50}),
                   {"CH0: 4 whole rows, order 4: a fit of order 4 needs 5 rows or more.\n"}},
        UnmadeCase{"FiveRowsAreFitted", SENSOR_TYPE_LUMORA1, OneChannelRows({20, 30, 40, 50, 60}), {}},
        UnmadeCase{"OneTemperature", SENSOR_TYPE_LUMORA1, OneChannelRows(std::vector<long long>(40, 25)),
                   {"CH0: 40 whole rows, order 4, all at one temperature (25): a fit of order 4 needs rows at 5 "
                    "temperatures or more.\n"}},
        UnmadeCase{"FourTemperatures", SENSOR_TYPE_LUMORA1, OneChannelRows(FourTemperatures(40)),
                   {"CH0: 40 whole rows, order 4, at only 4 temperatures: a fit of order 4 needs rows at 5 "
                    "temperatures or more.\n"}},
        UnmadeCase{"TemperaturesNear2e9", SENSOR_TYPE_LUMORA1, OneChannelRows(Temperatures(40, 2000000000)),
                   {"CH0: 40 whole rows, order 4: the fit cannot be solved for the temperatures 2000000000 to "
                    "2000000039.\n"}},
        UnmadeCase{"ThreeChannelsOfThreeRows", SENSOR_TYPE_LUMORA3, "",  // written by WriteThreeChannelFile
                   {"No curve could be fitted for CH0, CH1, CH2: their coefficients are now 0.\n",
                    "CH0: 3 whole rows, order 4", "CH1: 3 whole rows, order 4", "CH2: 3 whole rows, order 4",
                    "Choose a lower POTENCY for these channels"}},
        // Joined to the message on skipped lines.
        UnmadeCase{"ThreeRowsAndASkippedLine", SENSOR_TYPE_LUMORA1, OneChannelRows({20, 30, 40}) + "End\r\n",
                   {"1 line of the data file was skipped: ", "\nThe curves are fitted to the 3 whole rows.\n"
                    "No curve could be fitted for CH0: its coefficients are now 0.\nCH0: 3 whole rows, order 4: "}}),
    [](const ::testing::TestParamInfo<UnmadeCase>& info) { return std::string(info.param.name); });

// The same file with its line ends replaced: "\r\n" by `end`.
std::string WithLineEnds(std::string text, const std::string& end)
{
    // Copies each line without its CR LF and appends `end` in its place. Any text after the last
    // CR LF is copied as it stands. For example, "a\r\nb" with "\n" gives "a\nb".
    std::string out;
    // Moving to next + 2 steps over both bytes of the CR LF just replaced.
    for (size_t at = 0, next; at < text.size(); at = next + 2) {
        next = text.find("\r\n", at);
        if (next == std::string::npos) {
            out += text.substr(at);
            break;
        }
        out += text.substr(at, next - at) + end;
    }
    return out;
}

// The CR LF file is loaded first. Its coefficients and its message about the row limit become the
// reference for the other line ends.
TEST_F(ImportTest, LinesEndingInALoneCrAreReadAsLines)
{
    ChooseType(SENSOR_TYPE_LUMORA3);
    const std::string crlf = dir.File("crlf.dat");
    WriteThreeChannelFile(crlf, 40000, true);
    LoadDataFile(crlf);
    ASSERT_EQ(measuredData.rowCount, MAX_DATA_ROWS);
    std::vector<double> coefficients;
    for (int ch = 0; ch < 3; ++ch)
        for (int k = 0; k <= MAX_POLY_ORDER; ++k)
            coefficients.push_back(Coefficient(ch, k));
    ASSERT_NE(coefficients[0], 0.0);
    const std::vector<ui_test::Popup> told = Messages();
    ASSERT_EQ(told.size(), 1u);  // the rows after the limit
    EXPECT_NE(told[0].text.find("7233 lines after row 32767 (on line 32770)"), std::string::npos) << told[0].text;

    // A lone CR, a lone LF and CR CR LF must each give the same rows and the same coefficients.
    for (const std::string end : {"\r", "\n", "\r\r\n"}) {
        SCOPED_TRACE(::testing::PrintToString(end));
        ui_test::ClearPopups();
        const std::string other = dir.File("other.dat");
        WriteFile(other, WithLineEnds(ReadFile(crlf), end));
        LoadDataFile(other);
        EXPECT_EQ(measuredData.rowCount, MAX_DATA_ROWS);
        EXPECT_EQ(sensorTypeConfig.columnCount, 16);  // the monitoring header was found
        for (int ch = 0; ch < 3; ++ch)
            for (int k = 0; k <= MAX_POLY_ORDER; ++k)
                EXPECT_EQ(Coefficient(ch, k), coefficients[5 * ch + k]) << ch << " " << k;
        const std::vector<ui_test::Popup> messages = Messages();
        ASSERT_EQ(messages.size(), 1u);
        // CR CR LF adds an empty line after each line, which changes the line numbers in the
        // message, so only the message count is checked.
        if (end != "\r\r\n") {  // an empty line after each: other line numbers
            EXPECT_EQ(messages[0].text, told[0].text);
        }
    }
}

// Before every test, a 121-row three-channel run is loaded and fitted. SetOrder commits a new
// POTENCY on one channel's data page, which refits.
class FitTest : public ImportTest {
protected:
    void SetUp() override
    {
        ImportTest::SetUp();
        ChooseType(SENSOR_TYPE_LUMORA3);
        path = dir.File("run.dat");
        WriteThreeChannelFile(path, rows, false);
        LoadDataFile(path);
        ASSERT_EQ(measuredData.rowCount, rows);
    }
    void SetOrder(int ch, int order)
    {
        ASSERT_EQ(ui_test::SetValueAndCommit(panels.dataPages[ch], PAGE_POTENCY, order), 0);
    }
    // Set before SetUp runs, which writes and checks this many rows.
    const int rows = 121;
    std::string path;
};

// At order 0 the least-squares fit is the mean, and the curve is flat at that value. At order 1 it
// must match the closed-form line.
TEST_F(FitTest, OrderZeroIsTheMeanOrderOneTheLeastSquaresLine)
{
    SetOrder(0, 0);
    SetOrder(1, 1);
    double sum = 0;
    for (int r = 0; r < rows; ++r)
        sum += SampleChannel(0, r, rows);
    EXPECT_NEAR(Coefficient(0, 0), sum / rows, 1e-9);
    for (int k = 1; k <= MAX_POLY_ORDER; ++k)
        EXPECT_EQ(Coefficient(0, k), 0.0);
    for (int t : {0, 50, 99})
        EXPECT_EQ(compensationModel.compCurves[0][t], Coefficient(0, 0));

    double st = 0, sy = 0, stt = 0, sty = 0;
    for (int r = 0; r < rows; ++r) {
        const double t = SampleTemperature(r, rows), y = SampleChannel(1, r, rows);
        st += t;
        sy += y;
        stt += t * t;
        sty += t * y;
    }
    // The least-squares line: slope = (n Σty - Σt Σy) / (n Σt² - (Σt)²), and intercept = (Σy -
    // slope Σt) / n.
    const double slope = (rows * sty - st * sy) / (rows * stt - st * st);
    const double intercept = (sy - slope * st) / rows;
    EXPECT_NEAR(Coefficient(1, 1), slope, 1e-9);
    EXPECT_NEAR(Coefficient(1, 0), intercept, 1e-7);
    EXPECT_EQ(Coefficient(1, 2), 0.0);
}

// Changing the order of any one channel refits every channel and clears the correction graphs.
TEST_F(FitTest, AnOrderChangeRefitsEveryChannelAndEmptiesTheCorrectionGraphs)
{
    ASSERT_EQ(ui_test::Commit(Main(), MAINP_CALC_CORRECTION), 0);
    ASSERT_GT(PlotsOfSet(panels.correctionPages), 0u);
    const double fitted = Coefficient(0, 2);
    // SetCtrlVal changes only the control, so the refit below must replace the 77.
    SetCtrlVal(Main(), CoefficientControl(0, 2), 77.0);

    SetOrder(2, 2);
    // Channel 0 is refitted as well, so its control shows the fitted value again instead of the 77
    // typed in.
    EXPECT_EQ(Coefficient(0, 2), fitted);  // channel 0 was fitted again
    // Channel 2 is now at order 2, so its coefficient of order 3 is 0.
    EXPECT_EQ(Coefficient(2, 3), 0.0);
    EXPECT_EQ(PlotsOfSet(panels.correctionPages), 0u);
    EXPECT_EQ(PlotCount(panels.dataPages, 2), 2u);
    // The correction table itself keeps its values.
    EXPECT_NE(compensationModel.correctionTable[0][10], 0);
}

// RESET sets c0 to 1000 and every other coefficient to 0. The curves are recomputed only when
// CALC_CURVES is committed.
TEST_F(FitTest, ResetAndTypedCoefficientsShowOnlyAfterCalcCurves)
{
    const double before = compensationModel.compCurves[0][30];
    ASSERT_EQ(ui_test::Commit(Main(), MAINP_RESET_COEFF), 0);
    for (int ch = 0; ch < CHANNEL_COUNT_MAX; ++ch) {
        EXPECT_EQ(Coefficient(ch, 0), 1000.0);
        for (int k = 1; k <= MAX_POLY_ORDER; ++k)
            EXPECT_EQ(Coefficient(ch, k), 0.0);
    }
    // The curve value from before the reset remains.
    EXPECT_EQ(compensationModel.compCurves[0][30], before);

    ASSERT_EQ(ui_test::Commit(Main(), MAINP_CALC_CURVES), 0);
    for (int ch = 0; ch < CHANNEL_COUNT_MAX; ++ch) {
        const std::vector<PlotInfo> curve = GraphPlots(panels.curvePages[ch], PAGE_GRAPH);
        ASSERT_EQ(curve.size(), 1u);
        for (double v : curve[0].y)
            EXPECT_EQ(v, 1000.0);
    }
    // A committed coefficient does not redraw the curve on its own.
    ASSERT_EQ(ui_test::SetValueAndCommit(Main(), CoefficientControl(1, 1), 2.5), 0);
    EXPECT_EQ(compensationModel.compCurves[1][10], 1000.0);
    ASSERT_EQ(ui_test::Commit(Main(), MAINP_CALC_CURVES), 0);
    // Point 10 comes out as 1000 + 2.5 * 10 = 1025.
    EXPECT_EQ(compensationModel.compCurves[1][10], 1025.0);
}

// A one-channel import leaves channel 0 fitted and sets every coefficient of channels 1 and up to
// 0.
TEST_F(FitTest, AOneChannelImportZeroesTheOtherChannels)
{
    ChooseType(SENSOR_TYPE_LUMORA1);
    const std::string one = dir.File("one.dat");
    WriteFile(one, "DATE\nd t 1000 20 x\nd t 1010 30 x\nd t 1020 40 x\n");
    LoadDataFile(one);
    for (int ch = 1; ch < CHANNEL_COUNT_MAX; ++ch)
        for (int k = 0; k <= MAX_POLY_ORDER; ++k)
            EXPECT_EQ(Coefficient(ch, k), 0.0) << ch << " " << k;
}

// On 121 rows, any order change fits cleanly. On a three-row file, each order change reports again
// the channels that still cannot be fitted.
TEST_F(FitTest, AnOrderChangeTellsTheChannelsItCouldNotFit)
{
    // The run of 121 rows: an order change fits every channel and says nothing.
    ui_test::ClearPopups();
    SetOrder(1, 3);
    EXPECT_TRUE(Messages().empty());

    const std::string small = dir.File("small.dat");
    WriteThreeChannelFile(small, 3, false);
    LoadDataFile(small);
    ASSERT_EQ(Messages().size(), 1u);  // told at the import: all three at order 3 or 4
    ui_test::ClearPopups();
    // Channel 0 at order 2 is fitted; the two others, refitted with it, are told again.
    SetOrder(0, 2);
    EXPECT_NE(Coefficient(0, 0), 0.0);
    std::vector<ui_test::Popup> messages = Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].title, "ATTENTION!");
    EXPECT_EQ(messages[0].text,
              "No curve could be fitted for CH1, CH2: their coefficients are now 0.\n"
              "CH1: 3 whole rows, order 3: a fit of order 3 needs 4 rows or more.\n"
              "CH2: 3 whole rows, order 4: a fit of order 4 needs 5 rows or more.\n"
              "Choose a lower POTENCY for these channels, or load a data file with more whole rows at more "
              "temperatures.");
    ui_test::ClearPopups();
    // After the first change only channel 2 fails. After the second, every channel fits and no
    // further message comes.
    SetOrder(1, 2);
    SetOrder(2, 0);
    messages = Messages();
    ASSERT_EQ(messages.size(), 1u);  // after the first of the two, channel 2 alone
    EXPECT_EQ(messages[0].text.rfind("No curve could be fitted for CH2: its coefficients are now 0.\n", 0), 0u)
        << messages[0].text;
}

// At order 4, three rows give 0 on every coefficient. At order 2 the same three rows are enough.
TEST_F(FitTest, FewerRowsThanTheOrderNeedsGiveZeroCoefficients)
{
    const std::string small = dir.File("small.dat");
    WriteThreeChannelFile(small, 3, false);
    LoadDataFile(small);  // order 4 needs five rows
    for (int ch = 0; ch < 3; ++ch)
        for (int k = 0; k <= MAX_POLY_ORDER; ++k)
            EXPECT_EQ(Coefficient(ch, k), 0.0);
    SetOrder(0, 2);
    EXPECT_NE(Coefficient(0, 0), 0.0);
}

} // namespace
} // namespace comp_test
