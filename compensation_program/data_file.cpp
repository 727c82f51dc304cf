#include "compensation_program/data_file.h"

#include <algorithm>
#include <climits>
#include <string_view>

MeasuredData measuredData;

namespace {

bool IsSpace(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool Contains(const char* line, size_t length, std::string_view what)
{
    return std::string_view(line, length).find(what) != std::string_view::npos;
}

} // namespace

int DataFileReader::Peek()
{
    if (pos_ == end_) {
        end_ = file_ ? std::fread(buffer_, 1, sizeof buffer_, file_) : 0;
        pos_ = 0;
        if (end_ == 0)
            return EOF;
    }
    return buffer_[pos_];
}

int DataFileReader::Next()
{
    const int c = Peek();
    if (c != EOF)
        ++pos_;
    return c;
}

bool DataFileReader::ReadLine(char* line, size_t size, size_t* length)
{
    size_t n = 0;
    int c = Next();
    if (c == EOF) {
        if (size > 0)
            line[0] = '\0';
        *length = 0;
        return false;
    }
    for (; c != EOF && c != '\n'; c = Next())
        if (n + 1 < size)
            line[n++] = static_cast<char>(c);
    // A CR of a CR LF line end is no part of the text.
    if (n > 0 && line[n - 1] == '\r')
        --n;
    if (size > 0)
        line[n] = '\0';
    *length = n;
    return true;
}

bool DataFileReader::SkipSpace()
{
    int c = Peek();
    while (c != EOF && IsSpace(c)) {
        ++pos_;
        c = Peek();
    }
    return c != EOF;
}

bool DataFileReader::SkipToken()
{
    if (!SkipSpace())
        return false;
    for (int c = Peek(); c != EOF && !IsSpace(c); c = Peek())
        ++pos_;
    return true;
}

DataFileReader::Integer DataFileReader::ReadInteger(int32_t* value)
{
    if (!SkipSpace())
        return Integer::End;
    bool negative = false;
    int c = Peek();
    if (c == '+' || c == '-') {
        negative = c == '-';
        ++pos_;
        c = Peek();
    }
    bool valid = c != EOF && !IsSpace(c);
    int64_t magnitude = 0;
    for (; c != EOF && !IsSpace(c); c = Peek()) {
        ++pos_;
        if (!valid)
            continue;
        if (c < '0' || c > '9') {
            valid = false;
            continue;
        }
        magnitude = magnitude * 10 + (c - '0');
        if (magnitude > static_cast<int64_t>(INT32_MAX) + 1)
            valid = false;
    }
    const int64_t v = negative ? -magnitude : magnitude;
    if (!valid || v > INT32_MAX || v < INT32_MIN)
        return Integer::NotInteger;
    *value = static_cast<int32_t>(v);
    return Integer::Valid;
}

bool HasMonitoringMarker(const char* line, size_t length)
{
    return Contains(line, length, "QoMonitoringScope") ||
           Contains(line, length, "Data Monitoring Results");
}

bool HasDateMarker(const char* line, size_t length)
{
    return Contains(line, length, "DATE");
}

HeaderScan ScanDataHeader(DataFileReader& reader)
{
    HeaderScan scan;
    char line[HEADER_LINE_CHARS + 1];
    size_t length = 0;
    for (int i = 0; i < HEADER_SEARCH_LINES; ++i) {
        if (!reader.ReadLine(line, sizeof line, &length))
            break;
        // The marker test comes first, so a marker on the DATE line counts.
        if (HasMonitoringMarker(line, length))
            scan.markerFound = true;
        if (HasDateMarker(line, length)) {
            scan.dateFound = true;
            break;
        }
    }
    return scan;
}

int ReadDataRows(DataFileReader& reader, int columnCount, MeasuredData& data)
{
    const int columns = std::clamp(columnCount, 0, MAX_DATA_COLUMNS);
    data.rowCount = 0;
    for (int r = 0; r < MAX_DATA_ROWS; ++r) {
        if (!reader.SkipToken())
            break;
        reader.SkipToken();
        for (int i = 0; i < columns; ++i) {
            int32_t v = 0;
            if (reader.ReadInteger(&v) != DataFileReader::Integer::Valid)
                v = 0;
            data.rawColumns[i][r] = v;
            data.columnValues[i][r] = static_cast<double>(v);
        }
        reader.SkipToken();
        ++data.rowCount;
    }
    return data.rowCount;
}
