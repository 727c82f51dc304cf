// The measured-data table and the reading of a monitoring data file, apart from
// the panels: the header search and the rows, one per line.
//
// A data file: header lines up to and including the first line that holds "DATE"
// (anywhere, exact case, within the first 30 lines; "QoMonitoringScope" or
// "Data Monitoring Results" on a header line marks the monitoring program's
// 16-column layout), then one row per line, tokens separated by blanks or tabs (a line
// ends in LF, CR LF or a lone CR):
//   text  text  integer x columnCount  text
// A line that is not such a row (cut short, a footer, a decimal or comma value, a
// column more or less) is skipped and counted; blank lines are passed over. At most
// MAX_DATA_ROWS rows are read; the lines after them are counted, not read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "compensation_program/compensation.h"

constexpr int HEADER_SEARCH_LINES = 30;
constexpr int HEADER_LINE_CHARS = 255;  // a header line is examined this far
constexpr int SKIPPED_LINE_CHARS = 255; // of the first skipped line, kept for the message

struct MeasuredData {
    uint16_t rowCount = 0;
    // Column-major, cell (column, row); sized once for the largest file.
    int32_t rawColumns[MAX_DATA_COLUMNS][MAX_DATA_ROWS] = {};
    double columnValues[MAX_DATA_COLUMNS][MAX_DATA_ROWS] = {};
};

extern MeasuredData measuredData;

// Reads a data file through one fixed buffer: header lines, then rows.
class DataFileReader {
public:
    explicit DataFileReader(std::FILE* file) : file_(file) {}
    DataFileReader(const DataFileReader&) = delete;
    DataFileReader& operator=(const DataFileReader&) = delete;

    // The next line without its line end, cut to size - 1 characters (the rest of
    // the line is skipped). False at the end of the file when nothing was left.
    bool ReadLine(char* line, size_t size, size_t* length);

    enum class Row { End, Blank, Whole, Broken };
    // The next line as a row: two text tokens, columns signed 32-bit decimal integers
    // ([+-]digits) into values, one text token, nothing more. Whole: all of values is
    // set; Broken: some of it may be; Blank: white space only; End: the file has ended.
    // With text given, the line's first textSize - 1 characters go there (without its
    // line end; NULs included, *length tells how many) and *cut tells whether the line
    // was longer.
    Row ReadRow(int columns, int32_t* values, char* text = nullptr, size_t textSize = 0,
                bool* cut = nullptr, size_t* length = nullptr);

    // Reads on to the end of the file; answers the number of lines that were not blank.
    int64_t CountLinesToEnd();

    // The number of the line read last, the first line of the file 1.
    int64_t LineNumber() const { return lines_; }

private:
    int Peek();
    int Next();
    bool EndsLine(int c);

    std::FILE* file_;
    int64_t lines_ = 0;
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

// Lines after the DATE line that held no whole row, and the lines after the last row
// the table holds. Blank lines count in neither.
struct SkippedLines {
    int64_t count = 0;
    int64_t firstLine = 0;  // the line number of the first, 0 when there was none
    char firstText[SKIPPED_LINE_CHARS + 1] = {};
    size_t firstLength = 0;  // of firstText, which may hold NULs
    bool firstCut = false;  // its text was longer than firstText holds
    int64_t afterLimit = 0;  // lines after row MAX_DATA_ROWS, rows or not: none of them read
    int64_t limitLine = 0;   // the line number of row MAX_DATA_ROWS, 0 when the file ended before
};

// Reads the whole rows of columnCount integers (at most MAX_DATA_COLUMNS are kept) into
// data, from row 0, until the file ends or MAX_DATA_ROWS were read. Answers the row
// count, also left in data.rowCount. A line that is no whole row is not counted, leaves
// no cell changed and, with skipped given, is counted there; so are, once the table is
// full, the lines that follow.
int ReadDataRows(DataFileReader& reader, int columnCount, MeasuredData& data,
                 SkippedLines* skipped = nullptr);
