/*
 * Reads a data file through one refilled buffer. Peek and Next hand out its bytes, EndsLine folds
 * the three line-end forms into one, and ReadLine, ReadRow and CountLinesToEnd all advance the
 * same line counter, so LineNumber stays right whichever of them ran last. ScanDataHeader reads
 * lines with ReadLine up to the DATE line. ReadDataRows then calls ReadRow once per line, and
 * RowToken parses each integer token one character at a time. Whole rows go into the column table
 * as int32 and as double, broken lines are counted into SkippedLines, and once the table is full
 * the rest of the file is only counted.
 */
#include "compensation_program/data_file.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string_view>

// The one table that the import fills and that the plots and fits read.
MeasuredData measuredData;

namespace {

// Separates the tokens of a row; a line end ends the row.
bool IsSpace(int c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

bool Contains(const char* line, size_t length, std::string_view what)
{
    // The view is bounded by length, not by a NUL, so a NUL inside the kept line does not hide a
    // marker that comes after it.
    return std::string_view(line, length).find(what) != std::string_view::npos;
}

} // namespace

int DataFileReader::Peek()
{
    // Refills only when every buffered byte has been handed out. A null file_ reads as an empty
    // file, and a zero-byte read answers EOF while leaving pos_ == end_, so the next call tries to
    // read again.
    if (pos_ == end_) {
        end_ = file_ ? std::fread(buffer_, 1, sizeof buffer_, file_) : 0;
        pos_ = 0;
        if (end_ == 0)
            return EOF;
    }
    // buffer_ holds unsigned char, so the byte comes back as 0..255 and can never equal the
    // negative EOF.
    return buffer_[pos_];
}

int DataFileReader::Next()
{
    const int c = Peek();
    // At EOF the position stays put, so further calls keep answering EOF.
    if (c != EOF)
        ++pos_;
    return c;
}

// A line ends in LF, CR LF or a lone CR: c is the character just read; a CR takes the LF
// after it along.
bool DataFileReader::EndsLine(int c)
{
    if (c == '\n')
        return true;
    if (c != '\r')
        return false;
    // This peek may refill the buffer, so a CR LF pair split across two reads is still one line
    // end.
    if (Peek() == '\n')
        Next();
    return true;
}

bool DataFileReader::ReadLine(char* line, size_t size, size_t* length)
{
    size_t n = 0;
    int c = Next();
    // Only a file with nothing left gives false. A last line without a line end is still read and
    // counted.
    if (c == EOF) {
        if (size > 0)
            line[0] = '\0';
        *length = 0;
        return false;
    }
    ++lines_;
    // Characters beyond size - 1 are consumed but dropped, so the next call starts on the
    // following line. With size 4, "ABCDEF" gives "ABC" and length 3.
    for (; c != EOF && !EndsLine(c); c = Next())
        if (n + 1 < size)
            line[n++] = static_cast<char>(c);
    if (size > 0)
        line[n] = '\0';
    *length = n;
    return true;
}

namespace {

// One token of a row, taken a character at a time: an integer where the layout wants
// one, else text whose content does not matter.
class RowToken {
public:
    // Resets every field, so one RowToken serves each token of a row. A text token (integer false)
    // ignores everything passed to Take.
    void Begin(bool integer)
    {
        integer_ = integer;
        first_ = true;
        digits_ = false;
        valid_ = true;
        negative_ = false;
        magnitude_ = 0;
    }
    void Take(int c)
    {
        if (!integer_ || !valid_)
            return;
        // A sign counts only as the first character: "-5" is read, while "5-" and "--5" make the
        // token invalid.
        if (first_ && (c == '+' || c == '-')) {
            negative_ = c == '-';
        } else if (c >= '0' && c <= '9') {
            digits_ = true;
            magnitude_ = magnitude_ * 10 + (c - '0');
            // The limit is INT32_MAX + 1 so that "-2147483648" still fits. Once the token is
            // invalid, Take returns early, so the magnitude stops growing and cannot overflow
            // int64.
            if (magnitude_ > static_cast<int64_t>(INT32_MAX) + 1)
                valid_ = false;
        } else {
            valid_ = false;
        }
        first_ = false;
    }
    // The integer of the token; false when it is none or does not fit.
    bool Integer(int32_t* value) const
    {
        const int64_t v = negative_ ? -magnitude_ : magnitude_;
        // A lone sign has no digits and fails here. "2147483648" passes the per-digit limit but
        // fails as a positive value.
        if (!valid_ || !digits_ || v > INT32_MAX || v < INT32_MIN)
            return false;
        *value = static_cast<int32_t>(v);
        return true;
    }

private:
    bool integer_ = false;
    bool first_ = true;
    bool digits_ = false;
    bool valid_ = true;
    bool negative_ = false;
    int64_t magnitude_ = 0;
};

} // namespace

DataFileReader::Row DataFileReader::ReadRow(int columns, int32_t* values, char* text,
                                            size_t textSize, bool* cut, size_t* length)
{
    if (text && textSize > 0)
        text[0] = '\0';
    if (cut)
        *cut = false;
    if (length)
        *length = 0;
    int c = Next();
    if (c == EOF)
        return Row::End;
    ++lines_;
    // Token 0 and 1 are text, 2 .. columns + 1 the integers, columns + 2 the last text.
    const int64_t lastInteger = static_cast<int64_t>(columns) + 1;
    // With columns 16, the integers are tokens 2..17 (lastInteger 17), and a whole row has exactly
    // 19 tokens.
    int64_t tokens = 0;
    bool whole = true;
    bool inToken = false;
    RowToken token;
    size_t kept = 0;
    bool longer = false;
    // tokens already counts the finished token, hence index = tokens - 1. A failed integer leaves
    // its values slot unwritten and marks the row broken, but the loop reads on so the whole line
    // is consumed.
    auto endToken = [&] {
        const int64_t index = tokens - 1;
        if (index >= 2 && index <= lastInteger && !token.Integer(&values[index - 2]))
            whole = false;
        inToken = false;
    };
    for (; c != EOF && !EndsLine(c); c = Next()) {
        // Characters are copied before the blank test, so the kept text shows spaces and tabs just
        // as the file has them.
        if (text) {
            if (kept + 1 < textSize)
                text[kept++] = static_cast<char>(c);
            else
                longer = true;
        }
        if (IsSpace(c)) {
            if (inToken)
                endToken();
            continue;
        }
        if (!inToken) {
            inToken = true;
            ++tokens;
            token.Begin(tokens - 1 >= 2 && tokens - 1 <= lastInteger);
        }
        token.Take(c);
    }
    if (inToken)
        endToken();
    // kept never exceeds textSize - 1, so the terminator fits. *length is set only when text is
    // kept.
    if (text && textSize > 0) {
        text[kept] = '\0';
        if (length)
            *length = kept;
    }
    if (cut)
        *cut = longer;
    if (tokens == 0)
        return Row::Blank;
    // For columns 16: 19 tokens with all 16 integers valid give Whole. 18 or 20 tokens, or one bad
    // integer, give Broken.
    return whole && tokens == lastInteger + 2 ? Row::Whole : Row::Broken;
}

int64_t DataFileReader::CountLinesToEnd()
{
    int64_t counted = 0;
    bool inLine = false;
    bool content = false;
    // lines_ rises at the first character of every line, blank ones included, so LineNumber ends
    // on the file's last line.
    for (int c = Next(); c != EOF; c = Next()) {
        if (!inLine) {
            inLine = true;
            content = false;
            ++lines_;
        }
        if (EndsLine(c)) {
            // The bool adds 1 only for a line that held a character other than a blank.
            counted += content;
            inLine = false;
        } else if (!IsSpace(c)) {
            content = true;
        }
    }
    // Counts a last line that has no line end.
    return counted + (inLine && content);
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
    // A header line is examined only as far as its first HEADER_LINE_CHARS characters. If the file
    // ends first, dateFound stays false.
    for (int i = 0; i < HEADER_SEARCH_LINES; ++i) {
        if (!reader.ReadLine(line, sizeof line, &length))
            break;
        // The marker test comes first, so a marker on the DATE line counts.
        if (HasMonitoringMarker(line, length))
            scan.markerFound = true;
        if (HasDateMarker(line, length)) {
            scan.dateFound = true;
            // Stopping right after the DATE line leaves the reader at the first row.
            break;
        }
    }
    return scan;
}

int ReadDataRows(DataFileReader& reader, int columnCount, MeasuredData& data,
                 SkippedLines* skipped)
{
    // A negative count becomes 0, and then a whole row is exactly three text tokens.
    const int columns = std::clamp(columnCount, 0, MAX_DATA_COLUMNS);
    data.rowCount = 0;
    int32_t values[MAX_DATA_COLUMNS] = {};
    char text[SKIPPED_LINE_CHARS + 1];
    while (data.rowCount < MAX_DATA_ROWS) {
        // Only the first skipped line's text is kept.
        const bool keepText = skipped && skipped->count == 0;
        bool cut = false;
        size_t length = 0;
        const DataFileReader::Row row =
            reader.ReadRow(columns, values, keepText ? text : nullptr, sizeof text, &cut, &length);
        if (row == DataFileReader::Row::End)
            break;
        if (row == DataFileReader::Row::Blank)
            continue;
        if (row == DataFileReader::Row::Broken) {
            if (skipped) {
                if (skipped->count == 0) {
                    // ReadRow has already counted the broken line, so this is that line's own
                    // number.
                    skipped->firstLine = reader.LineNumber();
                    // firstText has the same size as text, and ReadRow has terminated it.
                    std::memcpy(skipped->firstText, text, sizeof text);
                    skipped->firstLength = length;
                    skipped->firstCut = cut;
                }
                ++skipped->count;
            }
            continue;
        }
        const int r = data.rowCount;
        for (int i = 0; i < columns; ++i) {
            // Column-major: each cell is stored as int32 for plotting and as double for fitting.
            data.rawColumns[i][r] = values[i];
            data.columnValues[i][r] = static_cast<double>(values[i]);
        }
        ++data.rowCount;
    }
    // The table is full: what follows is only counted, so the import can tell it.
    if (skipped && data.rowCount == MAX_DATA_ROWS) {
        // The loop stopped right after the last stored row, so this is that row's line.
        skipped->limitLine = reader.LineNumber();
        skipped->afterLimit = reader.CountLinesToEnd();
    }
    return data.rowCount;
}
