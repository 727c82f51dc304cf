// The measured-data table and the reading of a monitoring data file, apart from
// the panels: the header search and the token stream of the rows.
//
// A data file: header lines up to and including the first line that holds "DATE"
// (anywhere, exact case, within the first 30 lines; "QoMonitoringScope" or
// "Data Monitoring Results" on a header line marks the monitoring program's
// 16-column layout), then rows as white-space separated tokens, lines not counting:
//   text  text  integer x columnCount  text
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "compensation_program/compensation.h"

constexpr int HEADER_SEARCH_LINES = 30;
constexpr int HEADER_LINE_CHARS = 255;  // a header line is examined this far

struct MeasuredData {
    uint16_t rowCount = 0;
    // Column-major, cell (column, row); sized once for the largest file.
    int32_t rawColumns[MAX_DATA_COLUMNS][MAX_DATA_ROWS] = {};
    double columnValues[MAX_DATA_COLUMNS][MAX_DATA_ROWS] = {};
};

extern MeasuredData measuredData;

// Reads a data file through one fixed buffer: header lines, then tokens.
class DataFileReader {
public:
    explicit DataFileReader(std::FILE* file) : file_(file) {}
    DataFileReader(const DataFileReader&) = delete;
    DataFileReader& operator=(const DataFileReader&) = delete;

    // The next line without its line end, cut to size - 1 characters (the rest of
    // the line is skipped). False at the end of the file when nothing was left.
    bool ReadLine(char* line, size_t size, size_t* length);

    // Skips one token; false when only white space was left (an empty token).
    bool SkipToken();

    enum class Integer { End, Valid, NotInteger };
    // One token as a signed 32-bit decimal integer ([+-]digits). A token that is
    // not one, or does not fit, answers NotInteger and is consumed all the same.
    Integer ReadInteger(int32_t* value);

private:
    int Peek();
    int Next();
    bool SkipSpace();  // false at the end of the file

    std::FILE* file_;
    unsigned char buffer_[1 << 16];
    size_t pos_ = 0;
    size_t end_ = 0;
};

struct HeaderScan {
    bool dateFound = false;    // the rows start after the DATE line
    bool markerFound = false;  // a monitoring marker stood on a line examined
};

bool HasMonitoringMarker(const char* line, size_t length);
bool HasDateMarker(const char* line, size_t length);

// Examines at most HEADER_SEARCH_LINES lines, up to the first DATE line.
HeaderScan ScanDataHeader(DataFileReader& reader);

// Reads rows of columnCount integers (at most MAX_DATA_COLUMNS are kept) into data,
// from row 0, until the first token of a row is empty or MAX_DATA_ROWS were read.
// Answers the row count, also left in data.rowCount. A token that is not an integer
// where one is due, and a row cut short by the end of the file, read as 0.
int ReadDataRows(DataFileReader& reader, int columnCount, MeasuredData& data);
