// The compensation program's arithmetic and file contents, without panels or sensor.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "compensation_program/compensation_model.h"
#include "compensation_program/data_file.h"
#include "compensation_program/equation_file.h"
#include "compensation_program/sensor_types.h"
#include "compensation_program/visible_text.h"
#include "tests/compensation_program/comp_test_files.h"

namespace {

using comp_test::TempDir;
using comp_test::WriteFile;
using comp_test::ReadFile;

// ---- Data files -----------------------------------------------------------------

struct ParsedFile {
    HeaderScan header;
    // Stays 0 when the header scan found no DATE line, because Parse then reads no rows at all.
    int rows = 0;
};

// The reading steps of an import with a given layout.
ParsedFile Parse(const std::string& path, int columnCount, MeasuredData& data)
{
    ParsedFile p;
    // The fclose deleter closes the file however the function returns; a failed fopen leaves the
    // pointer null and only records a failure through EXPECT_TRUE.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), std::fclose);
    EXPECT_TRUE(f);
    auto reader = std::make_unique<DataFileReader>(f.get());
    p.header = ScanDataHeader(*reader);
    // Rows are read only after a found DATE line, so after a failed header scan data is left as
    // the previous call filled it.
    if (p.header.dateFound)
        p.rows = ReadDataRows(*reader, columnCount, data);
    return p;
}

// None of these filler lines contains DATE, so a DATE line appended after count of them is line
// count + 1 of the file.
std::string HeaderLines(int count)
{
    std::string s;
    for (int i = 0; i < count; ++i)
        s += "header line " + std::to_string(i + 1) + "\r\n";
    return s;
}

// The scan ends at the first line that holds the upper-case text DATE anywhere, even inside a
// word, and gives up after 30 lines; markerFound reports a marker text only on or above that line,
// never below it.
TEST(DataFileHeader, EndsAtTheFirstLineHoldingDate)
{
    struct Case {
        const char* name;
        std::string text;
        bool dateFound;
        bool markerFound;
    };
    // 255 x's and a blank put DATE at characters 257 to 260, further into the line than the scan
    // looks.
    const std::string longLine = std::string(255, 'x') + " DATE\r\n";
    const std::vector<Case> cases = {
        {"word UPDATED", "File UPDATED today\r\n", true, false},
        {"DATE on line 30", HeaderLines(29) + "DATE TIME\r\n", true, false},
        {"DATE on line 31", HeaderLines(30) + "DATE TIME\r\n", false, false},
        {"small letters", "date time\r\n", false, false},
        {"DATE beyond character 255", longLine, false, false},
        {"marker on the DATE line", "QoMonitoringScope DATE\r\n", true, true},
        {"marker above", "Data Monitoring Results\r\nDATE\r\n", true, true},
        {"marker below", "DATE\r\nQoMonitoringScope\r\n", true, false},
        {"empty file", "", false, false},
    };
    TempDir dir;
    auto owned = std::make_unique<MeasuredData>();
    MeasuredData& data = *owned;
    // One MeasuredData serves every case; only the two header flags are compared, so rows left by
    // an earlier case cannot affect the result.
    for (const Case& c : cases) {
        const std::string path = dir.File("header.dat");
        WriteFile(path, c.text);
        const ParsedFile p = Parse(path, 2, data);
        EXPECT_EQ(p.header.dateFound, c.dateFound) << c.name;
        EXPECT_EQ(p.header.markerFound, c.markerFound) << c.name;
    }
}

// Expected: three rows, the values parsed with their signs (+22 as 22, -1501 as -1501), and lines
// of only blanks and tabs ignored rather than counted as skipped.
TEST(DataFileRows, OneRowPerLineFromTheLineAfterDate)
{
    TempDir dir;
    auto data = std::make_unique<MeasuredData>();
    const std::string path = dir.File("rows.dat");
    // Two text tokens, two integers (channel, temperature), one text token per line;
    // blanks and tabs between them, blank lines between rows, no line end at the end.
    WriteFile(path,
              "Recorded by a monitor\r\n"
              "DATE TIME CH0 TEMP END 99 99\r\n"
              "01-02-2024 10:00:00 1500 20 x\r\n"
              "\r\n"
              "  \t \r\n"
              "01-02-2024\t10:01:00  -1501\t21 x\r\n"
              "\t01-02-2024 10:02:00 1502 +22 x");
    SkippedLines skipped;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), std::fclose);
    auto reader = std::make_unique<DataFileReader>(f.get());
    ASSERT_TRUE(ScanDataHeader(*reader).dateFound);
    // With columnCount 2 a row is five tokens; of the lines after DATE, the three holding five
    // tokens each become rows 0 to 2.
    ASSERT_EQ(ReadDataRows(*reader, 2, *data, &skipped), 3);
    EXPECT_EQ(data->rowCount, 3);
    const int32_t expected[3][2] = {{1500, 20}, {-1501, 21}, {1502, 22}};
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(data->rawColumns[0][r], expected[r][0]) << "row " << r;
        EXPECT_EQ(data->rawColumns[1][r], expected[r][1]) << "row " << r;
    }
    // columnValues carries the same number as a double, sign included.
    EXPECT_EQ(data->columnValues[0][1], -1501.0);
    EXPECT_EQ(skipped.count, 0);  // blank lines are no rows and not skipped ones
    // firstLine 0 means no skipped line, since the reader's line numbers start at 1.
    EXPECT_EQ(skipped.firstLine, 0);
}

// A row of the two-column layout: "a b <channel> <temperature> c".
struct LineCase {
    const char* name;
    std::string line;
};

TEST(DataFileRows, ALineEndsInLfCrLfOrALoneCr)
{
    TempDir dir;
    auto data = std::make_unique<MeasuredData>();
    const std::string path = dir.File("ends.dat");
    // Line 1 the header, then rows ending in CR, CR LF, LF; a blank line of a lone CR;
    // a broken line ended by a CR; the last row without a line end.
    WriteFile(path, "DATE\ra b 10 20 c\ra b 11 21 c\r\na b 12 22 c\n\ra b 1\ra b 13 23 c");
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), std::fclose);
    auto reader = std::make_unique<DataFileReader>(f.get());
    ASSERT_TRUE(ScanDataHeader(*reader).dateFound);
    EXPECT_EQ(reader->LineNumber(), 1);
    SkippedLines skipped;
    ASSERT_EQ(ReadDataRows(*reader, 2, *data, &skipped), 4);
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(data->rawColumns[0][r], 10 + r) << "row " << r;
        EXPECT_EQ(data->rawColumns[1][r], 20 + r) << "row " << r;
    }
    EXPECT_EQ(skipped.count, 1);
    EXPECT_EQ(skipped.firstLine, 6);
    EXPECT_EQ(std::string(skipped.firstText, skipped.firstLength), "a b 1");
    EXPECT_EQ(reader->LineNumber(), 7);

    // A CR LF across the reader's 64 KiB buffer is one line end: the CR is the buffer's
    // last byte, the LF the next one's first.
    std::string text = "DATE\r\n";
    for (int r = 0; r < 20000; ++r) {
        std::string row = "a b " + std::to_string(r) + " 1 ";
        // Only the first row that would come within 40 bytes of offset 65535 is padded, its last
        // token widened with c's so the row ends right at 65535 and its line end starts there; the
        // ASSERT below confirms that row's r % 3 is nonzero, so the end is CR LF and not a lone
        // CR.
        if (text.size() < 65536 && text.size() + row.size() + 40 > 65535)
            row += std::string(65535 - text.size() - row.size(), 'c');
        else
            row += "c";
        text += row + (r % 3 ? "\r\n" : "\r");
    }
    ASSERT_EQ(text.substr(65535, 2), "\r\n");
    WriteFile(path, text);
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> g(std::fopen(path.c_str(), "rb"), std::fclose);
    auto whole = std::make_unique<DataFileReader>(g.get());
    ASSERT_TRUE(ScanDataHeader(*whole).dateFound);
    SkippedLines none;
    ASSERT_EQ(ReadDataRows(*whole, 2, *data, &none), 20000);
    EXPECT_EQ(none.count, 0);
    EXPECT_EQ(data->rawColumns[0][19999], 19999);
    EXPECT_EQ(whole->LineNumber(), 20001);
}

TEST(DataFileRows, ALineThatIsNoWholeRowIsSkippedAndShiftsNothing)
{
    // Each line fails the five-token row shape: too few or too many tokens, or an integer column
    // that is not an optionally signed run of decimal digits within 32 bits, or that holds a NUL.
    const LineCase cases[] = {
        {"cut short", "04.03.2025 09:59:59 2020"},
        {"cut before its last text", "a b 2020 31"},
        {"footer", "End of recording"},
        {"decimal temperature", "a b 2020 40.5 c"},
        {"comma value", "a b 1000,5 31 c"},
        {"a column more", "a b 2020 31 7 c"},
        {"beyond 32 bits", "a b 99999999999 31 c"},
        {"below 32 bits", "a b -2147483649 31 c"},
        {"sign alone", "a b - 31 c"},
        {"two signs", "a b +-5 31 c"},
        {"letters in the number", "a b 7 x32 c"},
        {"NUL in the number", std::string("a b 7\0""1 31 c", 12)},
    };
    TempDir dir;
    auto data = std::make_unique<MeasuredData>();
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File("broken.dat");
        // Line 1 the header, 2 and 3 rows, 4 the broken line, 5 and 6 rows.
        WriteFile(path, "DATE\na b 10 30 c\na b 11 31 c\n" + c.line + "\r\na b 12 32 c\na b 13 33 c\n");
        // Slot 2 is preset to 77; the row after the broken line must overwrite it with 12, showing
        // that the skip leaves no slot empty and shifts no row.
        data->rawColumns[0][2] = 77;
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), std::fclose);
        auto reader = std::make_unique<DataFileReader>(f.get());
        ASSERT_TRUE(ScanDataHeader(*reader).dateFound);
        SkippedLines skipped;
        ASSERT_EQ(ReadDataRows(*reader, 2, *data, &skipped), 4);
        for (int r = 0; r < 4; ++r) {
            EXPECT_EQ(data->rawColumns[0][r], 10 + r) << "row " << r;
            EXPECT_EQ(data->rawColumns[1][r], 30 + r) << "row " << r;
        }
        EXPECT_EQ(skipped.count, 1);
        EXPECT_EQ(skipped.firstLine, 4);
        // strlen stops at the first NUL, so firstText compares only up to it, while firstLength
        // still covers the whole line, the NUL and what follows included.
        EXPECT_EQ(std::string(skipped.firstText, std::strlen(skipped.firstText)),
                  c.line.substr(0, c.line.find('\0')));
        EXPECT_EQ(std::string(skipped.firstText, skipped.firstLength), c.line);
        EXPECT_FALSE(skipped.firstCut);
    }
}

// Both ends of the int32 range are accepted, +0 and -0 read as 0, leading zeros stay decimal (08
// is 8), and the fifth token is not checked.
TEST(DataFileRows, TheLimitsOfAWholeRow)
{
    TempDir dir;
    auto data = std::make_unique<MeasuredData>();
    const std::string path = dir.File("limits.dat");
    WriteFile(path,
              "DATE\n"
              "a b 2147483647 -2147483648 c\n"
              "a b +0 -0 1.5\n"       // the last text may look like anything
              "a b 007 08 c\n");
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), std::fclose);
    auto reader = std::make_unique<DataFileReader>(f.get());
    ASSERT_TRUE(ScanDataHeader(*reader).dateFound);
    SkippedLines skipped;
    ASSERT_EQ(ReadDataRows(*reader, 2, *data, &skipped), 3);
    EXPECT_EQ(data->rawColumns[0][0], INT32_MAX);
    EXPECT_EQ(data->rawColumns[1][0], INT32_MIN);
    EXPECT_EQ(data->rawColumns[0][1], 0);
    EXPECT_EQ(data->rawColumns[1][1], 0);
    EXPECT_EQ(data->rawColumns[0][2], 7);
    EXPECT_EQ(data->rawColumns[1][2], 8);
    EXPECT_EQ(skipped.count, 0);
}

TEST(DataFileRows, ARowOverTwoLinesIsTwoSkippedLines)
{
    TempDir dir;
    auto data = std::make_unique<MeasuredData>();
    const std::string path = dir.File("split.dat");
    WriteFile(path, "DATE\na b 10 20 c\na b\n  11 21 c\na b 12 22 c\n");
    const ParsedFile p = Parse(path, 2, *data);
    ASSERT_EQ(p.rows, 2);
    EXPECT_EQ(data->rawColumns[0][1], 12);
    EXPECT_EQ(data->rawColumns[1][1], 22);
}

TEST(DataFileRows, OnlyTheFirstSkippedLineIsKeptCutToItsSize)
{
    TempDir dir;
    auto data = std::make_unique<MeasuredData>();
    const std::string path = dir.File("many.dat");
    const std::string longLine = "a b 1 " + std::string(400, 'x') + " c";
    WriteFile(path, "header\r\nDATE\r\na b 10 20 c\r\n" + longLine + "\r\nEnd of recording\r\n\r\nx\r\n");
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), std::fclose);
    auto reader = std::make_unique<DataFileReader>(f.get());
    ASSERT_TRUE(ScanDataHeader(*reader).dateFound);
    SkippedLines skipped;
    ASSERT_EQ(ReadDataRows(*reader, 2, *data, &skipped), 1);
    EXPECT_EQ(skipped.count, 3);
    EXPECT_EQ(skipped.firstLine, 4);
    EXPECT_EQ(std::string(skipped.firstText), longLine.substr(0, SKIPPED_LINE_CHARS));
    // For a cut line firstLength is the kept length, SKIPPED_LINE_CHARS, not the line's 408
    // characters.
    EXPECT_EQ(skipped.firstLength, static_cast<size_t>(SKIPPED_LINE_CHARS));
    EXPECT_TRUE(skipped.firstCut);
}

// The generator runs at the full 40000-row scale, so the stored row at MAX_DATA_ROWS - 1 must
// match its values for that scale in temperature column 10 and channel column 2.
TEST(DataFileRows, StopsAtTheRowLimit)
{
    TempDir dir;
    auto data = std::make_unique<MeasuredData>();
    const std::string path = dir.File("big.dat");
    // false: no monitoring header, so each row has 11 integer columns, matching columnCount 11
    // below.
    comp_test::WriteThreeChannelFile(path, 40000, false);
    const ParsedFile p = Parse(path, 11, *data);
    EXPECT_EQ(p.rows, MAX_DATA_ROWS);
    EXPECT_EQ(data->rowCount, MAX_DATA_ROWS);
    const int last = MAX_DATA_ROWS - 1;
    EXPECT_EQ(data->rawColumns[10][last], comp_test::SampleTemperature(last, 40000));
    EXPECT_EQ(data->rawColumns[2][last], comp_test::SampleChannel(2, last, 40000));
}

// With columnCount 0 a row is just the two leading text tokens and the closing one; the nine-token
// line is skipped.
TEST(DataFileRows, WithoutIntegerColumnsARowIsALineOfThreeTextTokens)
{
    TempDir dir;
    auto data = std::make_unique<MeasuredData>();
    const std::string path = dir.File("none.dat");
    WriteFile(path, "DATE\na b c\nd e f\ng h i\na b c d e f g h i\n");
    EXPECT_EQ(Parse(path, 0, *data).rows, 3);
}

TEST(DataFileRows, AfterTheRowLimitNothingIsReadAndTheLinesAreCounted)
{
    TempDir dir;
    auto data = std::make_unique<MeasuredData>();
    const std::string path = dir.File("limit.dat");
    std::string text = "DATE\nbroken\n";
    for (int r = 0; r < MAX_DATA_ROWS; ++r)
        text += "a b " + std::to_string(r) + " 1 c\n";
    // Rows and other lines alike, blank ones not, the last without its line end.
    text += "after the limit\n\r\n \t\na b 5 5 c\r\n\nend";
    WriteFile(path, text);
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), std::fclose);
    auto reader = std::make_unique<DataFileReader>(f.get());
    ASSERT_TRUE(ScanDataHeader(*reader).dateFound);
    SkippedLines skipped;
    ASSERT_EQ(ReadDataRows(*reader, 2, *data, &skipped), MAX_DATA_ROWS);
    EXPECT_EQ(data->rawColumns[0][MAX_DATA_ROWS - 1], MAX_DATA_ROWS - 1);
    EXPECT_EQ(skipped.count, 1);
    EXPECT_EQ(skipped.firstLine, 2);
    EXPECT_EQ(skipped.limitLine, 2 + MAX_DATA_ROWS);
    // Of the six lines after the limit, the three non-blank ones count: the text line, the row 'a
    // b 5 5 c' and 'end'.
    EXPECT_EQ(skipped.afterLimit, 3);
    // The reader still walks through all six lines after the limit, the last one without a line
    // end.
    EXPECT_EQ(reader->LineNumber(), 2 + MAX_DATA_ROWS + 6);

    // A file that ends with its row limit leaves nothing to tell.
    WriteFile(path, "DATE\n" + text.substr(text.find("a b 0 "), text.find("after") - text.find("a b 0 ")));
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> g(std::fopen(path.c_str(), "rb"), std::fclose);
    auto exact = std::make_unique<DataFileReader>(g.get());
    ASSERT_TRUE(ScanDataHeader(*exact).dateFound);
    SkippedLines none;
    ASSERT_EQ(ReadDataRows(*exact, 2, *data, &none), MAX_DATA_ROWS);
    EXPECT_EQ(none.afterLimit, 0);
    EXPECT_EQ(none.limitLine, 1 + MAX_DATA_ROWS);
}

// Bytes below 0x20 and the byte 0x7f show as a backslash, x and two lower-case hex digits, except
// tab and CR, which get their letter escapes; a backslash already in the text is not doubled, so a
// typed-out \x1a and a real 0x1a byte look alike.
TEST(VisibleText, ControlCharactersShowAsTheirEscapes)
{
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {"a b 12 c", "a b 12 c"},
        {"\x1a", "\\x1a"},
        {std::string("\0\0", 2), "\\x00\\x00"},
        {"a\tb\rc", "a\\tb\\rc"},
        {"\x7f\x01\x1f", "\\x7f\\x01\\x1f"},
        {"\\x1a \"\xc3\xa4\"", "\\x1a \"\xc3\xa4\""},  // backslashes, quotes and UTF-8 as they stand
    };
    for (const auto& c : cases)
        EXPECT_EQ(VisibleText(c.text), c.shown) << c.shown;
}

// Every character that shows no glyph of its own (Unicode's control and format
// characters and line and paragraph separators) and every byte that is no part of
// well-formed UTF-8 shows as an escape; printable characters of any script stand.
TEST(VisibleText, InvisibleCharactersAndBytesThatAreNoUtf8ShowAsEscapes)
{
    // Characters take a backslash, u and four lower-case hex digits, or U and eight above U+FFFF;
    // bytes outside well-formed UTF-8 each take their own \x escape, and after a cut sequence the
    // next well-formed character still stands.
    const struct {
        const char* what;
        std::string text;
        std::string shown;
    } cases[] = {
        // Cc beyond ASCII: the C1 controls.
        {"next line U+0085", "a\xc2\x85" "b", "a\\u0085b"},
        {"C1 U+0080 and U+009F", "\xc2\x80\xc2\x9f", "\\u0080\\u009f"},
        // Cf.
        {"right-to-left override U+202E", "\xe2\x80\xae" "1.5", "\\u202e1.5"},
        {"zero width space U+200B", "1\xe2\x80\x8b" "2", "1\\u200b2"},
        {"byte order mark U+FEFF", "\xef\xbb\xbf" "DATE", "\\ufeffDATE"},
        {"soft hyphen U+00AD", "x\xc2\xad" "y", "x\\u00ady"},
        {"Arabic letter mark U+061C", "\xd8\x9c", "\\u061c"},
        {"language tag U+E0001", "\xf3\xa0\x80\x81", "\\U000e0001"},
        // Zl and Zp.
        {"line separator U+2028", "5\xe2\x80\xa8" "6", "5\\u20286"},
        {"paragraph separator U+2029", "\xe2\x80\xa9", "\\u2029"},
        // Bytes that are no UTF-8, each on its own.
        {"lone continuation byte", "a\x80" "b", "a\\x80b"},
        {"overlong NUL", "\xc0\x80", "\\xc0\\x80"},
        {"overlong slash", "\xc1\xaf", "\\xc1\\xaf"},
        {"overlong three-byte form", "\xe0\x80\xaf", "\\xe0\\x80\\xaf"},
        {"overlong four-byte form", "\xf0\x80\x80\xaf", "\\xf0\\x80\\x80\\xaf"},
        {"surrogate U+D800", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        {"bytes never in UTF-8", "\xf5\xfe\xff", "\\xf5\\xfe\\xff"},
        {"truncated at the end", "7\xe2\x80", "7\\xe2\\x80"},
        {"truncated before ASCII", "\xf0\x9f\x98" "x", "\\xf0\\x9f\\x98x"},
        {"truncated before a good sequence", "\xe2\xc3\xa9", "\\xe2\xc3\xa9"},
        {"Latin-1 text", "Temp\xe9rature", "Temp\\xe9rature"},
        // Printable characters as they stand, also the largest of each length.
        {"accented letter", "\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"},
        {"CJK", "\xe6\xb8\xa9\xe5\xba\xa6", "\xe6\xb8\xa9\xe5\xba\xa6"},
        {"emoji", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
        {"no-break space", "1\xc2\xa0" "000", "1\xc2\xa0" "000"},
        {"U+07FF, U+FFFD", "\xdf\xbf\xef\xbf\xbd", "\xdf\xbf\xef\xbf\xbd"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VisibleText(c.text), c.shown) << c.what;
}

// ---- Sensor types ---------------------------------------------------------------

TEST(SensorTypes, ModelTextsOfTheIdentification)
{
    struct Case {
        const char* identification;
        uint16_t code;
    };
    // Matching is case-sensitive: the lower-case identification, the one without a blank after the
    // model text and the empty one all give SENSOR_TYPE_NONE; the one naming two models gives the
    // code of the second.
    const Case cases[] = {
        {"LUMORA1 V2.0 SIM", SENSOR_TYPE_LUMORA1},
        {"LUMORA3 V1.3", SENSOR_TYPE_LUMORA3},
        {"LUMORA3 ANA V1.0", SENSOR_TYPE_LUMORA3_ANA},
        {"LUMORA3 QRT ANA V2.1", SENSOR_TYPE_LUMORA3_QRT_ANA},
        {"LUMORA3 VX V5", SENSOR_TYPE_LUMORA3_VX},
        {"LUMORA1 V1 / LUMORA3 V1", SENSOR_TYPE_LUMORA3},
        {"lumora3 v1.3", SENSOR_TYPE_NONE},
        {"LUMORA3V1", SENSOR_TYPE_NONE},
        {"", SENSOR_TYPE_NONE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindSensorType(c.identification), c.code) << c.identification;
}

TEST(SensorTypes, ConfigurationPerTypeKeepsWhatAnotherTypeLeft)
{
    SensorTypeConfig c;
    // One config runs through three types in turn; each call writes the fields its type defines
    // and keeps the others, so the checks below test what stays from the call before.
    ApplySensorType(c, SENSOR_TYPE_LUMORA3_VX);
    EXPECT_EQ(c.channelCount, 3);
    EXPECT_EQ(c.wordsPerBlock, 80);
    EXPECT_EQ(c.columnCount, 11);
    EXPECT_EQ(c.temperatureColumn, 10);
    EXPECT_EQ(c.writeStartCount, 1);
    EXPECT_EQ(c.writeStartAddress[0], 0x1600);
    EXPECT_EQ(c.blockAddress[0], 0x1600);
    EXPECT_EQ(c.blockAddress[1], 0x1650);
    EXPECT_EQ(c.blockAddress[2], 0x16A0);
    EXPECT_EQ(c.progressStep, 300.0);

    ApplySensorType(c, SENSOR_TYPE_LUMORA1);
    EXPECT_EQ(c.channelCount, 1);
    EXPECT_EQ(c.columnCount, 2);
    EXPECT_EQ(c.temperatureColumn, 1);
    EXPECT_EQ(c.writeStartAddress[0], 0x1400);
    EXPECT_EQ(c.blockAddress[0], 0x1400);
    EXPECT_EQ(c.blockAddress[1], 0x1650);  // left from the three-channel type
    EXPECT_EQ(c.blockAddress[2], 0x16A0);
    EXPECT_EQ(c.progressStep, 900.0);

    ApplySensorType(c, SENSOR_TYPE_LUMORA3);
    ApplySensorType(c, 250);  // not a type: like NONE
    // The unknown code 250, like NONE, clears channelCount and writeStartCount but keeps the
    // column layout and block 0 from the type applied before it, and channelColumn stays the
    // identity mapping.
    EXPECT_EQ(c.channelCount, 0);
    EXPECT_EQ(c.writeStartCount, 0);
    EXPECT_EQ(c.columnCount, 11);
    EXPECT_EQ(c.temperatureColumn, 10);
    EXPECT_EQ(c.blockAddress[0], 0x1600);
    for (int i = 0; i < CHANNEL_COUNT_MAX; ++i)
        EXPECT_EQ(c.channelColumn[i], i);
}

TEST(SensorTypes, MonitoringLayout)
{
    struct Case {
        uint16_t code;
        uint16_t columns;
        uint16_t temperature;
    };
    const Case cases[] = {{SENSOR_TYPE_LUMORA1, 16, 3},
                          {SENSOR_TYPE_LUMORA3_ANA, 16, 10},
                          {SENSOR_TYPE_NONE, 2, 1}};  // NONE leaves the plain layout of type 100
    // Each case starts from the one-channel type's two-column layout, so the NONE case shows that
    // layout left as it was, while the two typed cases get 16 columns with the temperature in
    // column 3 or 10.
    for (const Case& k : cases) {
        SensorTypeConfig c;
        ApplySensorType(c, SENSOR_TYPE_LUMORA1);
        ApplySensorType(c, k.code);
        ApplyMonitoringFileLayout(c, k.code);
        EXPECT_EQ(c.columnCount, k.columns) << k.code;
        EXPECT_EQ(c.temperatureColumn, k.temperature) << k.code;
    }
}

// ---- Curves ---------------------------------------------------------------------

TEST(CompensationCurves, EvaluationAt99IsBitExact)
{
    // Channel 1 is 0.5 + 0.25 t + 1e-6 t^4, index k holding the factor of t^k; channel 0 is all
    // zero and must give exactly 0.
    double coefficients[CHANNEL_COUNT_MAX][COEFFICIENT_COUNT] = {};
    coefficients[1][0] = 0.5;
    coefficients[1][1] = 0.25;
    coefficients[1][4] = 1.0e-6;
    double curves[CHANNEL_COUNT_MAX][CURVE_POINTS];
    EvaluateCompensationCurves(coefficients, curves);

    // Each step rounded to double, in this order.
    volatile double s = 1.0e-6 * 96059601.0;
    s = s + 0.0 * 970299.0;
    s = s + 0.0 * 9801.0;
    s = s + 0.25 * 99.0;
    s = s + 0.5;
    // memcmp compares bit patterns: the curve must equal the sum taken from t^4 down to the
    // constant, with the powers 99^4, 99^3 and 99^2 as exact integers and each product and sum
    // rounded once, as traced above.
    EXPECT_EQ(std::memcmp(&curves[1][99], const_cast<const double*>(&s), sizeof(double)), 0)
        << curves[1][99] << " vs " << s;
    EXPECT_EQ(curves[0][99], 0.0);
}

TEST(CompensationCurves, PowersAreTheExactIntegerPowers)
{
    // a4 = 1 gives t^4, a3 = 1 t^3, a2 = 1 t^2 on three channels.
    double coefficients[CHANNEL_COUNT_MAX][COEFFICIENT_COUNT] = {};
    coefficients[0][4] = 1.0;
    coefficients[1][3] = 1.0;
    coefficients[2][2] = 1.0;
    coefficients[3][0] = 1000.0;
    double curves[CHANNEL_COUNT_MAX][CURVE_POINTS];
    EvaluateCompensationCurves(coefficients, curves);
    for (int t = 0; t < CURVE_POINTS; ++t) {
        // In 64-bit integers these powers are exact, and the curves must equal them to the bit at
        // every point; channel 3, a constant, must stay 1000 everywhere.
        const int64_t tt = t;
        EXPECT_EQ(curves[0][t], static_cast<double>(tt * tt * tt * tt));
        EXPECT_EQ(curves[1][t], static_cast<double>(tt * tt * tt));
        EXPECT_EQ(curves[2][t], static_cast<double>(tt * tt));
        EXPECT_EQ(curves[3][t], 1000.0);
    }
}

// ---- Correction factors -----------------------------------------------------------

TEST(CorrectionFactors, QuotientOfTheWholeReferenceTruncated)
{
    struct Case {
        const char* name;
        uint16_t reference;
        double curve;
        uint16_t factor;
    };
    // The factor is 1024 times the 16-bit reference over the curve, truncated into 0..65535: 1024
    // * 1000 / 1000.7 = 1023.3 gives 1023, 1024 * 1024 / 16 = 65536 is held to 65535, curve 0
    // gives 65535 unless the reference is 0 too, and a negative curve gives 0.
    const Case cases[] = {
        {"equal", 1500, 1500.0, 1024},
        {"twice", 1500, 3000.0, 512},
        {"half", 1500, 750.0, 2048},
        {"1000.7 at the reference itself", 1000, 1000.7, 1023},
        {"1234 from a curve of 1234.9", 1234, 1234.9, 1023},
        {"curve 0", 1500, 0.0, 65535},
        {"curve 0 and reference 0", 0, 0.0, 0},
        {"negative curve", 1500, -10.0, 0},
        {"quotient 65536 or more", 1024, 16.0, 65535},
        {"just below 65536", 1024, 16.0001, 65535},
        {"largest reference", 65535, 65535.0, 1024},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CorrectionFactor(c.reference, c.curve), c.factor) << c.name;
}

TEST(CorrectionFactors, AFactorOutsideOneTo65535HasItsFault)
{
    struct Case {
        const char* name;
        double atReference;  // the curve at the reference temperature
        double curve;
        FactorFault fault;
    };
    const double nan = std::nan("");
    const double inf = HUGE_VAL;
    // Faults follow the unclamped quotient: 65536 or more is FactorTooLarge; below 1 is FactorZero
    // (2 * 1024 / 2048.001 is just under 1, and an infinite curve gives 0); a curve not above
    // zero, NaN included, is CurveNotAboveZero; and a reference below 1, negative or NaN is
    // ReferenceZero.
    const Case cases[] = {
        {"equal", 1500.0, 1500.0, FactorFault::None},
        {"64 times the reference: 16", 1024.0, 16.0, FactorFault::FactorTooLarge},  // 65536
        {"just above 1/64", 1024.0, 16.0001, FactorFault::None},                   // 65535.9
        {"far below", 1367.5, 1.3, FactorFault::FactorTooLarge},
        {"1024 times the reference", 2.0, 2048.0, FactorFault::None},               // 1
        {"just above 1024 times", 2.0, 2048.001, FactorFault::FactorZero},
        {"curve 0", 1500.0, 0.0, FactorFault::CurveNotAboveZero},
        {"curve negative", 1500.0, -0.001, FactorFault::CurveNotAboveZero},
        {"curve not a number", 1500.0, nan, FactorFault::CurveNotAboveZero},
        {"curve infinite", 1500.0, inf, FactorFault::FactorZero},
        {"reference below 1", 0.99, 0.5, FactorFault::ReferenceZero},
        {"reference negative", -5.0, 100.0, FactorFault::ReferenceZero},
        {"reference not a number", nan, 100.0, FactorFault::ReferenceZero},
        {"reference 65535.99", 65535.99, 65535.99, FactorFault::None},
        {"reference 65536", 65536.0, 65536.0, FactorFault::ReferenceTooLarge},
        {"reference 70000", 70000.0, 70000.0, FactorFault::ReferenceTooLarge},
        {"reference infinite", inf, 100.0, FactorFault::ReferenceTooLarge},
    };
    for (const Case& c : cases) {
        // whole comes from ToUnsigned16Bounded, so 65535.99 and 65536 both give 65535, and only
        // the unrounded atReference can separate None from ReferenceTooLarge.
        const uint16_t whole = ToUnsigned16Bounded(c.atReference);
        EXPECT_EQ(CorrectionFactorFault(c.atReference, whole, c.curve), c.fault) << c.name;
    }
}

TEST(CorrectionFactors, ValuesHeldToTheUnsigned16BitRange)
{
    // Values are truncated toward zero and then held to 0..65535; NaN gives 0.
    EXPECT_EQ(ToUnsigned16Bounded(1234.9), 1234);
    EXPECT_EQ(ToUnsigned16Bounded(0.99), 0);
    EXPECT_EQ(ToUnsigned16Bounded(-0.5), 0);
    EXPECT_EQ(ToUnsigned16Bounded(-70000.0), 0);
    EXPECT_EQ(ToUnsigned16Bounded(65535.9), 65535);
    EXPECT_EQ(ToUnsigned16Bounded(65536.0), 65535);
    EXPECT_EQ(ToUnsigned16Bounded(1e300), 65535);
    EXPECT_EQ(ToUnsigned16Bounded(std::nan("")), 0);
}

TEST(CorrectionFactors, OnlyTheRowsOfTheChannelCountAreComputed)
{
    double curves[CHANNEL_COUNT_MAX][CURVE_POINTS];
    for (auto& row : curves)
        for (double& v : row)
            v = 2000.0;
    const uint16_t reference[CHANNEL_COUNT_MAX] = {1000, 4000, 2000, 2000, 2000, 2000};
    uint16_t table[CHANNEL_COUNT_MAX][CURVE_POINTS] = {};
    table[2][5] = 7;
    // With channel count 2 only rows 0 and 1 are written: 1024 * 1000 / 2000 = 512 and 1024 * 4000
    // / 2000 = 2048; the 7 placed in row 2 must survive.
    ComputeCorrectionTable(curves, reference, 2, table);
    EXPECT_EQ(table[0][0], 512);
    EXPECT_EQ(table[1][99], 2048);
    EXPECT_EQ(table[2][5], 7);
}

// ---- Equation files ---------------------------------------------------------------

TEST(EquationFileContents, ResetValuesByteForByte)
{
    // The flat equation array holds COEFFICIENT_COUNT values per channel from X^4 down to X^0, the
    // reverse of the curve coefficients, where index k is the power.
    double values[EQUATION_VALUES] = {};
    for (int ch = 0; ch < CHANNEL_COUNT_MAX; ++ch)
        values[COEFFICIENT_COUNT * ch + MAX_POLY_ORDER] = 1000.0;  // X^0
    TempDir dir;
    const std::string path = dir.File("equation.equ");
    // 0 means the file was written; the expected text fixes every byte: section order, CR LF ends,
    // a blank line after each section including the last, and whole numbers printed without a
    // decimal point.
    ASSERT_EQ(WriteEquationFile(path.c_str(), values), 0);

    std::string expected = "[GENERAL INFO]\r\nFILE TYPE = \"Equation File\"\r\n\r\n";
    for (int ch = 0; ch < CHANNEL_COUNT_MAX; ++ch)
        expected += "[EQUATION CH" + std::to_string(ch) +
                    "]\r\nX^4 = 0\r\nX^3 = 0\r\nX^2 = 0\r\nX^1 = 0\r\nX^0 = 1000\r\n\r\n";
    EXPECT_EQ(ReadFile(path), expected);
}

TEST(EquationFileContents, SixteenDigitsAndTheirOrder)
{
    double values[EQUATION_VALUES] = {};
    values[0] = 1.0e-7;                  // channel 0, X^4
    values[3] = -0.123456789012345678;   // channel 0, X^1
    values[29] = 2345.678;               // channel 5, X^0
    TempDir dir;
    const std::string path = dir.File("e.equ");
    ASSERT_EQ(WriteEquationFile(path.c_str(), values), 0);
    const std::string text = ReadFile(path);
    // Values are printed with at most 16 significant digits and no trailing zeros: 1e-07 in
    // exponent form, and the 18-digit -0.123456789012345678 rounded to -0.1234567890123457.
    EXPECT_NE(text.find("[EQUATION CH0]\r\nX^4 = 1e-07\r\nX^3 = 0\r\nX^2 = 0\r\n"
                        "X^1 = -0.1234567890123457\r\nX^0 = 0\r\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("[EQUATION CH5]\r\nX^4 = 0\r\nX^3 = 0\r\nX^2 = 0\r\nX^1 = 0\r\n"
                        "X^0 = 2345.678\r\n\r\n"),
              std::string::npos);

    IniText ini = Ini_New(0);
    ASSERT_EQ(Ini_ReadFromFile(ini, path.c_str()), 0);
    double back[EQUATION_VALUES];
    // back[3] is compared with the 16-digit value, not the 18-digit literal, since the file held
    // only 16 digits.
    ReadEquationValues(ini, back);
    EXPECT_TRUE(IsEquationFile(ini));
    EXPECT_EQ(back[0], 1.0e-7);
    EXPECT_EQ(back[3], -0.1234567890123457);
    EXPECT_EQ(back[29], 2345.678);
    Ini_Dispose(ini);
}

TEST(EquationFileContents, ReadingFindsNamesBlindToCaseAndMissingItemsGiveZero)
{
    const char text[] =
        "[general info]\r\nfile type = \"equation file\"\r\n\r\n"
        "[ equation ch0 ]\r\n x^0 = 12.5\r\nX^1 = abc\r\n\r\n"
        "[EQUATION CH2]\r\nX^4 = 3\r\n\r\n";
    IniText ini = Ini_New(0);
    // sizeof text - 1 leaves out the array's terminating NUL.
    ASSERT_EQ(Ini_ReadFromMemory(ini, text, sizeof text - 1), 0);
    EXPECT_FALSE(IsEquationFile(ini));  // the value must match exactly, case included
    double values[EQUATION_VALUES];
    for (double& v : values)
        v = 99.0;
    // Section and item names match whatever their case and surrounding blanks, as '[ equation ch0
    // ]' and ' x^0' show; an item that is missing, or holds text that is no number, becomes 0,
    // replacing the 99 preset in every slot.
    ReadEquationValues(ini, values);
    EXPECT_EQ(values[4], 12.5);   // channel 0, X^0
    EXPECT_EQ(values[3], 0.0);    // not a number
    EXPECT_EQ(values[10], 3.0);   // channel 2, X^4
    for (int ch : {1, 3, 4, 5})
        for (int j = 0; j < COEFFICIENT_COUNT; ++j)
            EXPECT_EQ(values[COEFFICIENT_COUNT * ch + j], 0.0);
    Ini_Dispose(ini);
}

} // namespace
