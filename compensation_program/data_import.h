// Importing a data file into MeasuredData, plotting it, and emptying the graph sets.
#pragma once

constexpr const char* DATA_FILE_SPEC = "*.dat";

// Imports the file named by dataFilePath, plots it and fits the curves.
void ReadDataFile();
// Draws MeasuredData on the data pages and presets the reference temperature.
void PlotMeasuredData();

// Each empties one graph set (seven graphs) and sets their X axes to 0..100.
void ClearDataGraphs();
void ClearCurveGraphs();
void ClearCorrectionGraphs();

int CBF_LoadDataFile(int panel, int control, int event, void* callbackData, int eventData1,
                     int eventData2);
