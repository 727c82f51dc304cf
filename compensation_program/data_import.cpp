/*
 * Connects the data file to the panels. The load callback lets the user pick a file, empties the
 * three graph sets and calls ReadDataFile. ReadDataFile sets up the sensor type, scans the header,
 * reads the rows into measuredData, plots them and fits the curves. Everything the import could
 * not use (skipped lines, lines past the row limit, an unknown sensor type and unmade fits) goes
 * into one message. The equation and curve code also calls the Clear functions.
 */
#include "compensation_program/data_import.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "compensation_program/data_file.h"
#include "compensation_program/fit_curves.h"
#include "compensation_program/panel_settings.h"
#include "compensation_program/sensor_types.h"
#include "compensation_program/startup.h"
#include "compensation_program/visible_text.h"
#include "platform/utility/read_file.h"

namespace {

// The X axis of each of the PAGES_PER_SET graphs is set to manual 0..GRAPH_X_MAX, so later plots
// do not rescale it.
void ClearGraphSet(const int pages[PAGES_PER_SET])
{
    for (int i = 0; i < PAGES_PER_SET; ++i) {
        DeleteGraphPlot(pages[i], PAGE_GRAPH, -1, VAL_DELAYED_DRAW);
        SetAxisScalingMode(pages[i], PAGE_GRAPH, VAL_XAXIS, VAL_MANUAL, 0.0, GRAPH_X_MAX);
    }
}

// unique_ptr deleter that closes the data file on every return from ReadDataFile, the early ones
// included.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Plots the raw int32 columns: temperature on X and the channel's column on Y, rowCount solid dots
// in the channel's colour.
void PlotChannelData(int page, int ch)
{
    const SensorTypeConfig& c = sensorTypeConfig;
    PlotXY(page, PAGE_GRAPH, measuredData.rawColumns[c.temperatureColumn],
           measuredData.rawColumns[c.channelColumn[ch]], measuredData.rowCount, VAL_INTEGER,
           VAL_INTEGER, VAL_SCATTER, VAL_SOLID_CIRCLE, VAL_SOLID, 1, channelColours[ch]);
}

// Together they give "1 line was" or "3 lines were".
std::string CountOfLines(int64_t n) { return std::to_string(n) + (n == 1 ? " line" : " lines"); }
const char* WasOrWere(int64_t n) { return n == 1 ? " was" : " were"; }

// One message for every line the import did not use: the lines skipped, with the first
// of them, and those after the last row the table holds; without a sensor type, why;
// then the channels whose fit could not be made.
void TellLinesNotRead(const SkippedLines& skipped, int columns, int rows, bool typeKnown,
                      const std::string& unmadeFits)
{
    // The explanation of a row is shared by the skipped-lines sentence and the closing one.
    const std::string why =
        typeKnown ? "a row of the sensor type chosen is two text fields, " + std::to_string(columns) +
                        " whole numbers and one more text field on one line."
                  : "no sensor type is known, so no row can be read.";
    std::string text;
    if (skipped.count > 0) {
        // The first skipped line is passed with its length because it may hold NULs. "..." marks
        // that it was cut.
        std::string line = VisibleText(std::string_view(skipped.firstText, skipped.firstLength));
        if (skipped.firstCut)
            line += "...";
        text += CountOfLines(skipped.count) + " of the data file" + WasOrWere(skipped.count) + " skipped: " + why +
                "\n" + (skipped.count == 1 ? "Line " : "The first, line ") + std::to_string(skipped.firstLine) +
                ": \"" + line + "\"\n";
    } else if (!typeKnown) {
        // Without skipped lines, an unknown type still gets its own short sentence.
        text += "No sensor type is known, so the data file cannot be used.\n";
    }
    // For afterLimit 3, this reads "3 lines after row N (on line L) were not read".
    if (skipped.afterLimit > 0)
        text += CountOfLines(skipped.afterLimit) + " after row " + std::to_string(MAX_DATA_ROWS) + " (on line " +
                std::to_string(skipped.limitLine) + ")" + WasOrWere(skipped.afterLimit) + " not read: at most " +
                std::to_string(MAX_DATA_ROWS) + " rows of a data file are read.\n";
    text += typeKnown ? "The curves are fitted to the " + std::to_string(rows) + " whole rows."
                      : "Nothing is plotted or fitted (the coefficients are now 0): choose the sensor type and "
                        "load the data file again.";
    if (!unmadeFits.empty())
        text += "\n" + unmadeFits;
    MessagePopup("ATTENTION!", text.c_str());
}

} // namespace

void ClearDataGraphs() { ClearGraphSet(panels.dataPages); }
void ClearCurveGraphs() { ClearGraphSet(panels.curvePages); }
void ClearCorrectionGraphs() { ClearGraphSet(panels.correctionPages); }

void PlotMeasuredData()
{
    const SensorTypeConfig& c = sensorTypeConfig;
    const int rows = measuredData.rowCount;
    // Capping at CHANNEL_COUNT_MAX keeps channelColumn and channelColours in range. The
    // temperatureColumn test keeps rawColumns in range.
    const int channels = std::min<int>(c.channelCount, CHANNEL_COUNT_MAX);
    if (rows > 0 && c.temperatureColumn < MAX_DATA_COLUMNS) {
        for (int ch = 0; ch < channels; ++ch)
            PlotChannelData(panels.dataPages[ch], ch);
        for (int ch = 0; ch < channels; ++ch)
            PlotChannelData(panels.dataPages[PAGE_SET_ALL], ch);
    }
    // The second-to-last row, not the last.
    if (rows > 2 && c.temperatureColumn < MAX_DATA_COLUMNS)
        SetCtrlVal(panels.mainPanel, MAINP_REF_TEMPERATURE,
                   static_cast<int>(measuredData.rawColumns[c.temperatureColumn][rows - 2]));
}

void ReadDataFile()
{
    // Emptying the table first means an early return leaves nothing for later plots and fits.
    measuredData.rowCount = 0;
    // Runs before the header scan, so a marker found there can then switch the layout through
    // ConfigureMonitoringFileLayout.
    ConfigureSensorType();

    std::unique_ptr<std::FILE, FileCloser> file(OpenPlainFileStream(paths.dataFilePath));
    if (!file)
        return;
    // The reader carries a 65536-byte buffer and is made on the heap.
    auto reader = std::make_unique<DataFileReader>(file.get());
    const HeaderScan header = ScanDataHeader(*reader);
    if (header.markerFound)
        ConfigureMonitoringFileLayout();
    // A missing DATE line ends the import after any marker layout was applied: nothing is read,
    // plotted or fitted.
    if (!header.dateFound) {
        MessagePopup("ATTENTION!", "Can not find string DATE. \nCheck data file and try again!");
        return;
    }
    SkippedLines skipped;
    ReadDataRows(*reader, sensorTypeConfig.columnCount, measuredData, &skipped);
    PlotMeasuredData();
    // The fit runs even with zero rows, and its failures become message text.
    const std::string unmade = UnmadeFitsText(FitCompensationCurves());
    const bool typeKnown = SensorTypeKnown(sensorTypeConfig);
    if (skipped.count > 0 || skipped.afterLimit > 0 || !typeKnown)
        TellLinesNotRead(skipped, std::clamp<int>(sensorTypeConfig.columnCount, 0, MAX_DATA_COLUMNS),
                         measuredData.rowCount, typeKnown, unmade);
    else if (!unmade.empty())
        MessagePopup("ATTENTION!", unmade.c_str());
}

int CBF_LoadDataFile(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    char directory[MAX_PATHNAME_LEN] = {};
    DialogStartDirectory(paths.dataFilePath, directory, MAX_PATHNAME_LEN);
    char path[MAX_PATHNAME_LEN] = {};
    const int answer = FileSelectPopup(directory, DATA_FILE_SPEC, DATA_FILE_SPEC, "Data File",
                                       VAL_OK_BUTTON, 0, 0, 1, 1, path);
    // Any positive answer remembers the path for the next dialog; only an existing file is loaded.
    if (answer > 0)
        SetPath(paths.dataFilePath, path);
    if (answer != VAL_EXISTING_FILE_SELECTED)
        return 0;
    // The graphs are emptied before the read, so a failed import leaves them empty.
    ClearDataGraphs();
    ClearCurveGraphs();
    ClearCorrectionGraphs();
    SetActiveTabPage(panels.mainPanel, TAB_DATA_CURVES, PAGE_DATA_ALL);
    ReadDataFile();
    return 0;
}
