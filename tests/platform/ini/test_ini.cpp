/*
 * Tests the INI library through its C interface. Objects are built with puts or parsed from bytes,
 * then written to strings or files, and the getters' answers are compared with expected values.
 * Table rows (WriteCases, ReadCases, NumberCase) pair inputs with exact bytes or results, and each
 * loop runs its rows under SCOPED_TRACE so a failure names its row. Written and Parsed work
 * together to check that written bytes read back to the same values, and rewrite to the same
 * bytes, at line limits 255 and 1024. The IniFile fixture gives each file test a fresh temporary
 * directory and checks that saves replace files whole, set or keep rights as expected, and leave
 * no temporary file behind.
 */
#include "platform/ini/ini.h"
#include "platform/utility/replace_file.h"
#include "platform/utility/utility.h"
#include "tests/read_guard.h"
#include "tests/run_command.h"
#include "tests/small_fs.h"

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Lets unique_ptr call Ini_Dispose when an Ini leaves scope, so a test that stops early at a
// failed ASSERT still frees its object.
struct IniDeleter {
    void operator()(IniObject* ini) const { Ini_Dispose(ini); }
};
using Ini = std::unique_ptr<IniObject, IniDeleter>;

// Creates an object with argument 0, which writes in insertion order (the sorted test passes 1).
// Defaults: 255 characters per line, and empty values kept.
Ini NewIni(int limit = 255, bool ignoreEmpty = false)
{
    Ini ini(Ini_New(0));
    Ini_SetMaxLineLength(ini.get(), limit);
    Ini_SetIgnoreEmptyValues(ini.get(), ignoreEmpty);
    return ini;
}

// EXPECT rather than ASSERT, so a writer failure is reported but the test still goes on to compare
// whatever text came back.
std::string Written(IniText ini)
{
    std::string text;
    EXPECT_EQ(Ini_WriteToString(ini, &text), 0);
    return text;
}

// Passes the size along with the data, so embedded NUL bytes such as those in Junk reach the
// parser instead of ending the input.
Ini Parsed(const std::string& bytes, int limit = 255, bool ignoreEmpty = false)
{
    Ini ini = NewIni(limit, ignoreEmpty);
    EXPECT_EQ(Ini_ReadFromMemory(ini.get(), bytes.data(), bytes.size()), 0);
    return ini;
}

// The string getter's answer and text, with a buffer large enough for any case here.
struct Got {
    // 1 when the item was found, 0 when missing, negative error codes otherwise, as the cases
    // below expect.
    int result;
    std::string text;
};

Got GetString(IniText ini, const char* section, const char* tag)
{
    // Filled with 'z' rather than zeros, so the text only comes out right if the getter writes its
    // own terminator.
    std::vector<char> buffer(4096, 'z');
    int result = Ini_GetStringIntoBuffer(ini, section, tag, buffer.data(), buffer.size());
    // Building the string from data() stops at the first NUL, which is the getter's terminator.
    return {result, buffer.data()};
}

// For example, Repeat("0A3F", 256) gives the 1024-character value used for the 13-item case.
std::string Repeat(const std::string& piece, size_t count)
{
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        out += piece;
    }
    return out;
}

// 'A' + i % 26, so that pieces of a split value differ from each other.
std::string Alphabet(size_t length)
{
    std::string out;
    for (size_t i = 0; i < length; ++i) {
        out += static_cast<char>('A' + i % 26);
    }
    return out;
}

// Builds the expected form of a split value: one "TAG LineNNNN = \"piece\"" line per 80-character
// piece, numbered from 1 with four digits and ended by CRLF. For 1024 characters the pieces start
// at 0, 80, …, 960, so there are 13 lines and the last holds 64 characters.
std::string ContinuationLines(const std::string& tag, const std::string& value)
{
    std::string out;
    // " Line0001" is 9 characters, so 16 bytes leave room for the terminator and for counters of
    // more digits.
    char counter[16];
    for (size_t offset = 0, n = 1; offset < value.size(); offset += 80, ++n) {
        snprintf(counter, sizeof counter, " Line%04zu", n);
        out += tag + counter + " = \"" + value.substr(offset, 80) + "\"\r\n";
    }
    return out;
}

// --- Writing: puts give exact bytes, and reading those bytes gives the values back. ---

struct Put {
    // kind selects which of text, integer or real is passed, and through it which put function the
    // test calls.
    enum Kind { STRING, INT, DOUBLE } kind;
    const char* section;
    const char* tag;
    std::string text;
    long integer = 0;
    double real = 0.0;
};

// Aggregate initialisation leaves integer and real at their defaults, and those fields are not
// read for strings.
Put S(const char* section, const char* tag, std::string value)
{
    return {Put::STRING, section, tag, std::move(value)};
}
Put I(const char* section, const char* tag, long value)
{
    return {Put::INT, section, tag, "", value};
}
Put D(const char* section, const char* tag, double value)
{
    return {Put::DOUBLE, section, tag, "", 0, value};
}

struct ReadBack {
    const char* section;
    const char* tag;
    std::string text;  // what the string getter gives
};

// bytes is the exact output of Ini_WriteToString after the puts. reads are then checked against an
// object parsed from those bytes.
struct WriteCase {
    const char* name;
    std::vector<Put> puts;
    std::string bytes;
    std::vector<ReadBack> reads;
};

// Expected layout: "[SECTION]\r\n", then "TAG = value\r\n" per item, then a blank line after each
// section. Strings are quoted and escaped; numbers are bare. A value longer than 80 characters
// once escaped becomes continuation items. For example, 81 backslashes escape to 162 characters,
// split as 80 + 80 + 2 with no piece ending inside a pair. 21 bytes of 0x01 escape to 84
// characters, split as 80 (20 escapes) + 4. The "data line0013" read shows that each piece can be
// fetched on its own, case-insensitively.
std::vector<WriteCase> WriteCases()
{
    // v80 and v81 sit on either side of the 80-character split point.
    const std::string v80 = Alphabet(80);
    const std::string v81 = Alphabet(81);
    const std::string v1024 = Repeat("0A3F", 256);
    // In the replace cases " s " and "a " match S and A after trimming and case folding. The value
    // changes in place, but the name keeps its first spelling. The LONG_MIN row expects the text
    // of a 64-bit long.
    return {
        {"parameter file layout",
         {S("GENERAL INFO", "FILE TYPE:", "Parameter File"), S("GENERAL INFO", "SCOPE VERSION:", "LUMORA1-Scope V2.0"),
          I("PARAMETER", "POWER", 500), I("PARAMETER", "DEAD TIME", 65535)},
         "[GENERAL INFO]\r\nFILE TYPE: = \"Parameter File\"\r\nSCOPE VERSION: = \"LUMORA1-Scope V2.0\"\r\n\r\n"
         "[PARAMETER]\r\nPOWER = 500\r\nDEAD TIME = 65535\r\n\r\n",
         {{"GENERAL INFO", "FILE TYPE:", "Parameter File"}, {"PARAMETER", "POWER", "500"},
          {"PARAMETER", "DEAD TIME", "65535"}}},
        {"escapes",
         {S("S", "T", "a\tb\nc\rd\"e\\f")},
         "[S]\r\nT = \"a\\tb\\nc\\rd\\\"e\\\\f\"\r\n\r\n",
         {{"S", "T", "a\tb\nc\rd\"e\\f"}}},
        {"other control characters as lowercase hex",
         {S("S", "T", "\x01-\x1b-\x1f-\x7f-\xe4")},
         "[S]\r\nT = \"\\x01-\\x1b-\\x1f-\\x7f-\xe4\"\r\n\r\n",
         {{"S", "T", "\x01-\x1b-\x1f-\x7f-\xe4"}}},
        {"windows path with doubled backslashes",
         {S("DIRECTORIES", "DATA FILE", "C:\\Data\\x.dat")},
         "[DIRECTORIES]\r\nDATA FILE = \"C:\\\\Data\\\\x.dat\"\r\n\r\n",
         {{"DIRECTORIES", "DATA FILE", "C:\\Data\\x.dat"}}},
        {"empty string",
         {S("COMMUNICATION SETTINGS", "IP ADRESS", "")},
         "[COMMUNICATION SETTINGS]\r\nIP ADRESS = \"\"\r\n\r\n",
         {{"COMMUNICATION SETTINGS", "IP ADRESS", ""}}},
        {"value of exactly 80 characters stays one item",
         {S("S", "T", v80)},
         "[S]\r\nT = \"" + v80 + "\"\r\n\r\n",
         {{"S", "T", v80}}},
        {"value of 81 characters becomes two items",
         {S("S", "T", v81)},
         "[S]\r\nT Line0001 = \"" + v80 + "\"\r\nT Line0002 = \"" + v81.substr(80) + "\"\r\n\r\n",
         {{"S", "T", v81}}},
        {"1024 characters become 13 items",
         {S("HARDWARE INFO", "DATA", v1024)},
         "[HARDWARE INFO]\r\n" + ContinuationLines("DATA", v1024) + "\r\n",
         {{"HARDWARE INFO", "DATA", v1024}, {"HARDWARE INFO", "data line0013", v1024.substr(960)}}},
        {"long value split after escaping, never inside an escape",
         {S("S", "P", Repeat("\\", 81))},
         "[S]\r\nP Line0001 = \"" + Repeat("\\\\", 40) + "\"\r\nP Line0002 = \"" + Repeat("\\\\", 40) +
             "\"\r\nP Line0003 = \"\\\\\"\r\n\r\n",
         {{"S", "P", Repeat("\\", 81)}}},
        {"short value whose escapes pass 80 characters is split",
         {S("S", "Q", Repeat("\x01", 21))},
         "[S]\r\nQ Line0001 = \"" + Repeat("\\x01", 20) + "\"\r\nQ Line0002 = \"\\x01\"\r\n\r\n",
         {{"S", "Q", Repeat("\x01", 21)}}},
        {"replace in place keeps order and first spelling",
         {I("S", "A", 1), I("S", "B", 2), I(" s ", "a ", 3), S("S", "B", "two")},
         "[S]\r\nA = 3\r\nB = \"two\"\r\n\r\n",
         {{"S", "A", "3"}, {"S", "B", "two"}}},
        {"tags are stored trimmed",
         {I("POTENCY", "CH0 ", 4), I("POTENCY", "CH1 ", 2), I("POTENCY", "ch0", 3)},
         "[POTENCY]\r\nCH0 = 3\r\nCH1 = 2\r\n\r\n",
         {{"POTENCY", "CH0 ", "3"}, {"POTENCY", "ch1", "2"}}},
        {"sections in first-write order",
         {I("B", "X", 1), I("A", "X", 2), I("b", "Y", 3)},
         "[B]\r\nX = 1\r\nY = 3\r\n\r\n[A]\r\nX = 2\r\n\r\n",
         {{"B", "Y", "3"}, {"A", "X", "2"}}},
        {"doubles as %.16g",
         {D("EQUATION CH0", "X^4", 1000.0), D("EQUATION CH0", "X^3", 0.1), D("EQUATION CH0", "X^2", 1.0 / 3.0),
          D("EQUATION CH0", "X^1", -2.5e-7), D("EQUATION CH0", "X^0", 1e300), D("EQUATION CH0", "Z", -0.0),
          D("EQUATION CH0", "N", 123456789012345678.0)},
         "[EQUATION CH0]\r\nX^4 = 1000\r\nX^3 = 0.1\r\nX^2 = 0.3333333333333333\r\nX^1 = -2.5e-07\r\n"
         "X^0 = 1e+300\r\nZ = -0\r\nN = 1.234567890123457e+17\r\n\r\n",
         {{"EQUATION CH0", "X^4", "1000"}, {"EQUATION CH0", "X^1", "-2.5e-07"}}},
        {"integers as %ld",
         {I("S", "A", -1), I("S", "B", 0), I("S", "C", LONG_MIN), I("S", "D", 16777215)},
         "[S]\r\nA = -1\r\nB = 0\r\nC = -9223372036854775808\r\nD = 16777215\r\n\r\n",
         {{"S", "A", "-1"}, {"S", "C", "-9223372036854775808"}}},
        {"nothing put writes nothing", {}, "", {}},
    };
}

TEST(IniWrite, PutsGiveExactBytesAndReadBack)
{
    for (const WriteCase& c : WriteCases()) {
        SCOPED_TRACE(c.name);
        Ini ini = NewIni();
        for (const Put& put : c.puts) {
            // Picks the put function for the row's kind. Every put in these rows is expected to
            // succeed.
            int result = put.kind == Put::STRING ? Ini_PutString(ini.get(), put.section, put.tag, put.text.c_str())
                         : put.kind == Put::INT  ? Ini_PutInt(ini.get(), put.section, put.tag, put.integer)
                                                 : Ini_PutDouble(ini.get(), put.section, put.tag, put.real);
            EXPECT_EQ(result, 0);
        }
        std::string bytes = Written(ini.get());
        EXPECT_EQ(bytes, c.bytes);
        // Both limits must give the same values, because no written line goes past 255 characters.
        for (int limit : {255, 1024}) {
            Ini back = Parsed(bytes, limit);
            for (const ReadBack& r : c.reads) {
                Got got = GetString(back.get(), r.section, r.tag);
                EXPECT_EQ(got.result, 1) << r.section << " / " << r.tag;
                EXPECT_EQ(got.text, r.text) << r.section << " / " << r.tag;
            }
            // Parsing and rewriting must reproduce the exact bytes, including the order of items
            // and of continuation lines.
            EXPECT_EQ(Written(back.get()), bytes) << "a read file writes back the same bytes";
        }
    }
}

// Values whose escapes make them longer as written than as read: every line stays
// within the shorter read limit and the value reads back whole at both.
TEST(IniWrite, LongValuesOfEscapedCharactersReadBackWhole)
{
    // Each value grows when escaped, or carries multi-byte UTF-8, so the escaped text crosses the
    // 80-character piece limit in ways a plain value would not.
    const std::pair<const char*, std::string> values[] = {
        {"control characters", Repeat("\x01\x1f\x7f", 100)},
        {"line ends and tabs", Repeat("\r\n\t", 100)},
        {"quotes", Repeat("\"", 300)},
        {"backslashes", Repeat("\\", 300)},
        {"mixed", Repeat("a\x02\"\\\tb", 60)},
        {"one escape over the piece", Repeat("a", 79) + "\x01" + Repeat("b", 100)},
        {"UTF-8 across a piece end", "a" + Repeat("\xc3\xa4", 100)},
        {"1024 control characters", Repeat("\x05", 1024)},
    };
    for (const auto& [name, value] : values) {
        SCOPED_TRACE(name);
        Ini ini = NewIni();
        ASSERT_EQ(Ini_PutString(ini.get(), "HARDWARE INFO", "DATA", value.c_str()), 0);
        const std::string bytes = Written(ini.get());
        // Walks the output one CRLF-ended line at a time. find returns npos after the last line,
        // which ends the loop.
        for (size_t start = 0, end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2) {
            const std::string line = bytes.substr(start, end - start);
            EXPECT_LE(line.size(), 255u) << line;
            // Header and blank lines have no `= "` and are skipped by the check below.
            const size_t quote = line.find("= \"");
            if (quote != std::string::npos && quote + 3 < line.size()) {
                // The content starts at quote + 3. Subtracting those 3 characters and the closing
                // quote gives the piece length, which must be at most 80.
                EXPECT_LE(line.size() - quote - 4, 80u) << line;
                // A byte of the form 10xxxxxx continues a UTF-8 character, so a piece starting
                // with one means the split fell inside a character.
                EXPECT_NE(static_cast<unsigned char>(line[quote + 3]) & 0xC0, 0x80u) << "a cut UTF-8 character";
            }
        }
        for (int limit : {255, 1024}) {
            Ini back = Parsed(bytes, limit);
            Got got = GetString(back.get(), "HARDWARE INFO", "DATA");
            EXPECT_EQ(got.result, 1) << limit;
            EXPECT_EQ(got.text, value) << limit;
        }
    }
}

TEST(IniWrite, NumbersReadBackExactly)
{
    Ini ini = NewIni();
    const double values[] = {0.1, 1.0 / 3.0, -2.5e-7, 1e300, 4.9e-324, 123456.7890123456, -1e-5};
    for (double v : values) {
        // Every value goes to the same tag, so each write and parse sees only the latest value.
        Ini_PutDouble(ini.get(), "S", "X", v);
        Ini back = Parsed(Written(ini.get()));
        double read = 0.0;
        ASSERT_EQ(Ini_GetDouble(back.get(), "S", "X", &read), 1);
        char expected[64];
        snprintf(expected, sizeof expected, "%.16g", v);
        // Compared with strtod of the %.16g text rather than with v, because 16 significant digits
        // need not reproduce every double exactly.
        EXPECT_EQ(read, strtod(expected, nullptr)) << expected;
    }
    // The lowest int, written through the long put, must come back through the int getter without
    // overflow.
    Ini_PutInt(ini.get(), "S", "I", -2147483648L);
    Ini back = Parsed(Written(ini.get()));
    int read = 0;
    EXPECT_EQ(Ini_GetInt(back.get(), "S", "I", &read), 1);
    EXPECT_EQ(read, INT_MIN);
}

TEST(IniWrite, DoublesIgnoreTheProcessLocale)
{
    // The string setlocale returns can be overwritten by a later call, so it is copied before the
    // locale changes.
    const char* previous = setlocale(LC_NUMERIC, nullptr);
    std::string saved = previous != nullptr ? previous : "C";
    // The test needs a locale whose decimal separator is a comma. If neither is installed, the
    // test is skipped.
    if (setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr && setlocale(LC_NUMERIC, "fr_FR.UTF-8") == nullptr) {
        GTEST_SKIP() << "no locale with a decimal comma installed";
    }
    Ini ini = NewIni();
    Ini_PutDouble(ini.get(), "S", "X", 0.5);
    std::string bytes = Written(ini.get());
    Ini back = Parsed(bytes);
    double read = 0.0;
    EXPECT_EQ(Ini_GetDouble(back.get(), "S", "X", &read), 1);
    // The locale is restored before the expectations, so the process locale is back to normal
    // whatever they find.
    setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(bytes, "[S]\r\nX = 0.5\r\n\r\n");
    EXPECT_EQ(read, 0.5);
}

// Refused names: an equals sign or all blanks in a tag; a leading ';' or '[', which would read
// back as a comment or a header; a line break in either name; a ']' in a section. A null value or
// a null object is refused too.
TEST(IniWrite, NamesTheFormatCannotHoldAreRefused)
{
    Ini ini = NewIni();
    EXPECT_LT(Ini_PutInt(ini.get(), "S", "A=B", 1), 0);
    EXPECT_LT(Ini_PutInt(ini.get(), "S", "  ", 1), 0);
    EXPECT_LT(Ini_PutInt(ini.get(), "S", ";x", 1), 0);
    EXPECT_LT(Ini_PutInt(ini.get(), "S", "[x", 1), 0);
    EXPECT_LT(Ini_PutInt(ini.get(), "S", "a\nb", 1), 0);
    EXPECT_LT(Ini_PutInt(ini.get(), "a]b", "T", 1), 0);
    EXPECT_LT(Ini_PutInt(ini.get(), "a\rb", "T", 1), 0);
    EXPECT_LT(Ini_PutString(ini.get(), "S", "T", nullptr), 0);
    EXPECT_LT(Ini_PutString(nullptr, "S", "T", "v"), 0);
    // None of the refused puts stored anything, so the object writes nothing.
    EXPECT_EQ(Written(ini.get()), "");
}

// With Ini_New(1), sections and tags come out sorted whatever the order of the puts.
TEST(IniWrite, SortedObjectSortsSectionsAndTags)
{
    Ini ini(Ini_New(1));
    Ini_PutInt(ini.get(), "b", "z", 1);
    Ini_PutInt(ini.get(), "b", "Y", 2);
    Ini_PutInt(ini.get(), "A", "x", 3);
    EXPECT_EQ(Written(ini.get()), "[A]\r\nx = 3\r\n\r\n[b]\r\nY = 2\r\nz = 1\r\n\r\n");
}

// The two continuation items read as the single value "abcd". A put replaces both with one item at
// the first item's position, leaving A before it and B after it.
TEST(IniWrite, PutOverContinuationItemsReplacesThem)
{
    Ini ini = Parsed("[S]\r\nA = 1\r\nT Line0001 = \"ab\"\r\nT Line0002 = \"cd\"\r\nB = 2\r\n");
    EXPECT_EQ(GetString(ini.get(), "S", "T").text, "abcd");
    Ini_PutString(ini.get(), "S", "T", "new");
    EXPECT_EQ(Written(ini.get()), "[S]\r\nA = 1\r\nT = \"new\"\r\nB = 2\r\n\r\n");
}

// --- Reading: file bytes and what the getters answer. ---

struct StringExpect {
    // A std::string, because some section names are built from pieces of longer strings.
    std::string section;
    const char* tag;
    int result;
    std::string text;
};

struct ReadCase {
    const char* name;
    std::string bytes;
    int limit;
    bool ignoreEmpty;
    std::vector<StringExpect> expects;
};

// sizeof − 1 keeps every embedded NUL and drops only the array's own terminator. The parser must
// get through these bytes and still find the readable items.
std::string Junk()
{
    static const char bytes[] =
        "\0\xff\n[S]\0 tail\n\x01\x02=\x03\nA = \"x\\x00y\"\nB = 1\0 2\n\xff\xfe\n[\0]\nC=\"\"\"\n\0";
    return std::string(bytes, sizeof bytes - 1);
}

// Line limits, traced: at 255, `T = "` takes 5 characters, so 250 x's remain, and the cut-off
// closing quote leaves the rest as text. At 1024, "L = " takes 4, leaving 1020 y's. A header cut
// at 255 keeps "[" plus 254 x's as the section name. 300 leading blanks push "T = 1" past the
// limit, so no T is stored. Continuation items join only while the numbers run on: Line0004 after
// a missing Line0003 is not added. With the ignore option, unquoted empty values are dropped but a
// quoted "" is kept.
std::vector<ReadCase> ReadCases()
{
    const std::string x300 = Repeat("x", 300);
    const std::string y1100 = Repeat("y", 1100);
    return {
        {"comments, items before the first section, empty tags",
         "A = before\r\n; [S]\r\n  ;T = 1\r\n[S]\r\n;T = 2\r\n = 3\r\n  =\r\nT = 4\r\nno equals sign\r\n", 255, false,
         {{"S", "T", 1, "4"}, {"S", "A", 0, ""}, {"S", "", 0, ""}, {"S", ";T", 0, ""}}},
        {"names compare without case and surrounding blanks",
         "[  general Info ]\r\n  file type:   =   \"Panel Settings\"  \r\n", 255, false,
         {{"GENERAL INFO", "FILE TYPE:", 1, "Panel Settings"}, {" General info", "File Type: ", 1, "Panel Settings"},
          {"GENERAL INFO", "FILE TYPE", 0, ""}}},
        {"value splits at the first equals sign",
         "[S]\nT = a = b\nU==\n", 255, false, {{"S", "T", 1, "a = b"}, {"S", "U", 1, "="}}},
        {"quotes removed, blanks inside kept, text after the closing quote dropped",
         "[S]\nA = \"  x  \"\nB = \"q\" ; note\nC = unquoted \"text\"\nD = \"unterminated\nE = \"\\q\\x4g\\x41\\\"\n", 255,
         false,
         {{"S", "A", 1, "  x  "}, {"S", "B", 1, "q"}, {"S", "C", 1, "unquoted \"text\""}, {"S", "D", 1, "unterminated"},
          {"S", "E", 1, "\\q\\x4gA\""}}},
        {"lone CR and lone LF end lines", "[S]\rA = 1\nB = 2\r\n\r\nC = 3\n\r[T]\rD = 4", 255, false,
         {{"S", "A", 1, "1"}, {"S", "B", 1, "2"}, {"S", "C", 1, "3"}, {"T", "D", 1, "4"}}},
        {"a repeated section merges, a repeated tag takes the later value",
         "[S]\nA = 1\n[T]\nX = 0\n[s]\nB = 2\nA = 3\n", 255, false,
         {{"S", "A", 1, "3"}, {"S", "B", 1, "2"}, {"T", "X", 1, "0"}}},
        {"empty values kept", "[S]\nA =\nB = \"\"\nC =   \n", 255, false,
         {{"S", "A", 1, ""}, {"S", "B", 1, ""}, {"S", "C", 1, ""}}},
        {"empty values ignored by the option", "[S]\nA =\nB = \"\"\nC =   \nD = 1\n", 1024, true,
         {{"S", "A", 0, ""}, {"S", "B", 1, ""}, {"S", "C", 0, ""}, {"S", "D", 1, "1"}}},
        {"255 characters per line", "[S]\nT = \"" + x300 + "\"\nU = 1\n", 255, false,
         {{"S", "T", 1, x300.substr(0, 255 - 5)}, {"S", "U", 1, "1"}}},
        {"1024 characters per line", "[S]\nT = \"" + x300 + "\"\nL = " + y1100 + "\n", 1024, false,
         {{"S", "T", 1, x300}, {"S", "L", 1, y1100.substr(0, 1024 - 4)}}},
        {"a tag beyond the limit is not seen", "[S]\n" + Repeat(" ", 300) + "T = 1\n", 255, false, {{"S", "T", 0, ""}}},
        {"a header cut by the limit still opens its section", "[A]\nX = 1\n[" + x300 + "]\nY = 2\n", 255, false,
         {{"A", "Y", 0, ""}, {x300.substr(0, 254), "Y", 1, "2"}}},
        {"continuation items joined", "[H]\nDATA Line0001 = \"ab\"\nDATA Line0002 = \"cd\"\nDATA Line0004 = \"xx\"\n", 255,
         false, {{"H", "DATA", 1, "abcd"}, {"H", "data line0002", 1, "cd"}}},
        {"NUL bytes and binary junk",
         Junk(), 255, false,
         {{"S", "B", 1, "1"}, {"S", "A", 1, "x"}, {"S", "\x01\x02", 1, "\x03"}, {"\xff", "B", 0, ""}}},
    };
}

TEST(IniRead, BytesGiveTheseValues)
{
    for (const ReadCase& c : ReadCases()) {
        SCOPED_TRACE(c.name);
        Ini ini = Parsed(c.bytes, c.limit, c.ignoreEmpty);
        for (const StringExpect& e : c.expects) {
            Got got = GetString(ini.get(), e.section.c_str(), e.tag);
            EXPECT_EQ(got.result, e.result) << e.tag;
            EXPECT_EQ(got.text, e.text) << e.tag;
        }
    }
}

// Each row is one value placed after "T = ". Both getters run on it, so the same text is checked
// for int and double parsing.
struct NumberCase {
    const char* value;  // as it stands after "T = "
    int intResult;
    int intValue;        // the value after the getter; 77 = untouched
    int doubleResult;
    double doubleValue;  // 77.0 = untouched
};

TEST(IniRead, NumberGetters)
{
    const int BAD = INI_ERROR_BAD_NUMBER;
    // Ints accept only an optional sign and decimal digits within int range. Doubles also accept
    // fractions and exponents, but not hex, a comma, embedded blanks or overflow such as 1e999.
    // Quotes are removed and surrounding blanks trimmed first. An empty value, quoted or not,
    // counts as missing (0). For example, 2147483648 overflows int but parses as a double.
    const NumberCase cases[] = {
        {"42", 1, 42, 1, 42.0},
        {"  -17  ", 1, -17, 1, -17.0},
        {"+7", 1, 7, 1, 7.0},
        {"\" 5 \"", 1, 5, 1, 5.0},
        {"2147483647", 1, INT_MAX, 1, 2147483647.0},
        {"-2147483648", 1, INT_MIN, 1, -2147483648.0},
        {"2147483648", BAD, 77, 1, 2147483648.0},
        {"99999999999999999999999", BAD, 77, 1, 1e23},
        {"12abc", BAD, 77, BAD, 77.0},
        {"0x10", BAD, 77, BAD, 77.0},
        {"0xFF0000", BAD, 77, BAD, 77.0},
        {"1.5", BAD, 77, 1, 1.5},
        {"1e3", BAD, 77, 1, 1000.0},
        {"-2.5e-07", BAD, 77, 1, -2.5e-7},
        {".5", BAD, 77, 1, 0.5},
        {"1,5", BAD, 77, BAD, 77.0},
        {"1 2", BAD, 77, BAD, 77.0},
        {"-", BAD, 77, BAD, 77.0},
        {"+-1", BAD, 77, BAD, 77.0},
        {"--1", BAD, 77, BAD, 77.0},
        {"abc", BAD, 77, BAD, 77.0},
        {"1e999", BAD, 77, BAD, 77.0},
        {"", 0, 77, 0, 77.0},
        {"\"\"", 0, 77, 0, 77.0},
        {"\"   \"", 0, 77, 0, 77.0},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.value);
        Ini ini = Parsed(std::string("[S]\r\nT = ") + c.value + "\r\n");
        // The 77 sentinels show whether a getter wrote its output; rows expecting 77 require the
        // output untouched.
        int i = 77;
        double d = 77.0;
        EXPECT_EQ(Ini_GetInt(ini.get(), "S", "T", &i), c.intResult);
        EXPECT_EQ(i, c.intValue);
        EXPECT_EQ(Ini_GetDouble(ini.get(), "S", "T", &d), c.doubleResult);
        EXPECT_EQ(d, c.doubleValue);
    }
}

TEST(IniRead, MissingItemsAndBuffers)
{
    Ini ini = Parsed("[S]\nT = \"abcdef\"\n");
    int i = 5;
    double d = 5.0;
    // A missing tag or section gives 0 and leaves the numeric outputs as they were.
    EXPECT_EQ(Ini_GetInt(ini.get(), "S", "missing", &i), 0);
    EXPECT_EQ(Ini_GetDouble(ini.get(), "missing", "T", &d), 0);
    EXPECT_EQ(i, 5);
    EXPECT_EQ(d, 5.0);

    char buffer[4] = "old";
    EXPECT_EQ(Ini_GetStringIntoBuffer(ini.get(), "S", "missing", buffer, sizeof buffer), 0);
    // A missing string still writes an empty string into the buffer.
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(Ini_GetStringIntoBuffer(ini.get(), "S", "T", buffer, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "abc");  // cut to bufferSize - 1
    char guard[3] = {'x', 'y', 'z'};
    // With size 1 only the terminator is written. guard[1] still holding 'y' shows nothing was
    // written past the given size.
    EXPECT_EQ(Ini_GetStringIntoBuffer(ini.get(), "S", "T", guard, 1), 1);
    EXPECT_EQ(guard[0], '\0');
    EXPECT_EQ(guard[1], 'y');
    // A null buffer of size 0 still reports the item as found, with nothing copied.
    EXPECT_EQ(Ini_GetStringIntoBuffer(ini.get(), "S", "T", nullptr, 0), 1);

    // Section lookup trims blanks and ignores case. "T" is a tag, not a section.
    EXPECT_EQ(Ini_SectionExists(ini.get(), " s "), 1);
    EXPECT_EQ(Ini_SectionExists(ini.get(), "T"), 0);
}

TEST(IniRead, EnumerationInFileOrder)
{
    Ini ini = Parsed("[B]\nY = 1\nX = 2\n[A]\n");
    const char* name = nullptr;
    // Sections and items are numbered from 1 in file order, so indexes 0 and 3 give 0.
    ASSERT_EQ(Ini_NumberOfSections(ini.get()), 2);
    ASSERT_EQ(Ini_NthSectionName(ini.get(), 1, &name), 1);
    EXPECT_STREQ(name, "B");
    EXPECT_EQ(Ini_NthSectionName(ini.get(), 3, &name), 0);
    EXPECT_EQ(Ini_NthSectionName(ini.get(), 0, &name), 0);
    ASSERT_EQ(Ini_NumberOfItems(ini.get(), "b"), 2);
    ASSERT_EQ(Ini_NthItemName(ini.get(), "b", 2, &name), 1);
    EXPECT_STREQ(name, "X");
    EXPECT_EQ(Ini_NumberOfItems(ini.get(), "A"), 0);
    // Section A has no items but is still written, as a header followed by a blank line.
    EXPECT_EQ(Written(ini.get()), "[B]\r\nY = 1\r\nX = 2\r\n\r\n[A]\r\n\r\n");
}

// --- Files. ---

class IniFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp fills in the XXXXXX in place, so the pattern must be a writable array.
        char pattern[] = "/tmp/lumora_ini_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override
    {
        // Some tests take away the directory's write right. Restoring owner rights first lets
        // remove_all delete its entries.
        fs::permissions(dir, fs::perms::owner_all);
        fs::remove_all(dir);
    }
    std::string Path(const char* name) const { return (dir / name).string(); }
    // Reads the whole file in binary. A missing file gives an empty string.
    static std::string Contents(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void Store(const std::string& path, const std::string& bytes)
    {
        // The temporary stream writes and closes at the end of the statement, so the file is
        // complete before the next step.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // Counts entries in the directory, so a test can show that no temporary file was left.
    size_t EntryCount() const
    {
        return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
    }
    // The 1024-character value makes the file span continuation lines and exceed the 100-byte size
    // limit set in the full-disk test.
    static Ini Sample()
    {
        Ini ini = NewIni();
        Ini_PutString(ini.get(), "GENERAL INFO", "FILE TYPE", "Equation File");
        Ini_PutDouble(ini.get(), "EQUATION CH0", "X^0", 1000.0);
        Ini_PutString(ini.get(), "HARDWARE INFO", "DATA", Repeat("0", 1024).c_str());
        return ini;
    }
    fs::path dir;
};

// The target already exists, so the save replaces it. A count of 1 afterwards shows the temporary
// file was renamed or removed.
TEST_F(IniFile, WriteThenReadGivesTheSameBytesAndNoTemporaryFileStays)
{
    Ini ini = Sample();
    std::string path = Path("equation.equ");
    Store(path, "old contents");
    ASSERT_EQ(Ini_WriteToFile(ini.get(), path.c_str()), 0);
    EXPECT_EQ(Contents(path), Written(ini.get()));
    EXPECT_EQ(EntryCount(), 1u);
    Ini back = NewIni();
    ASSERT_EQ(Ini_ReadFromFile(back.get(), path.c_str()), 0);
    EXPECT_EQ(GetString(back.get(), "HARDWARE INFO", "DATA").text, Repeat("0", 1024));
    EXPECT_EQ(Written(back.get()), Contents(path));
}

TEST_F(IniFile, NewFilesFollowTheUmaskAndReplacedFilesKeepTheirRights)
{
    struct Row {
        mode_t umask;
        mode_t fresh;  // the rights of a new file
    } rows[] = {{022, 0644}, {077, 0600}, {002, 0664}, {027, 0640}};
    Ini ini = Sample();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.umask);
        // umask returns the previous mask, which is restored right after the two saves so later
        // rows and tests are not affected.
        const mode_t previous = umask(row.umask);
        std::string kept = Path("kept.cfg");
        Store(kept, "x");
        chmod(kept.c_str(), 0604);
        EXPECT_EQ(Ini_WriteToFile(ini.get(), kept.c_str()), 0);
        std::string fresh = Path("new.cfg");
        EXPECT_EQ(Ini_WriteToFile(ini.get(), fresh.c_str()), 0);
        umask(previous);
        struct stat info{};
        ASSERT_EQ(stat(kept.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0604u);
        ASSERT_EQ(stat(fresh.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, row.fresh);
        fs::remove(kept);
        fs::remove(fresh);
    }
}

// Rights asked for are the new file's whatever the umask and whatever was there: a link in
// the target's place is replaced, and what it leads to is left alone. The new file is the
// saver's, with no ACL: not the old file's, nor one the directory would give.
TEST_F(IniFile, ReplacementWithGivenRightsIgnoresUmaskAndOldFileAndFollowsNoLink)
{
    // Each row sets the umask in force, the rights passed to BeginFileReplacement, and what sits
    // at the target beforehand.
    struct Row {
        mode_t umask;
        int rights;
        bool link;    // the target is a link to another file (else a plain 0666 file)
        bool shared;  // the old file is someone else's with an ACL, the directory has a default ACL
    } rows[] = {{0, 0600, false, false},
                {0, 0600, true, false},
                {077, 0640, false, false},
                {022, 0600, true, false},
                {022, 0600, false, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.umask) + " " + std::to_string(row.rights) + (row.link ? " link" : "") +
                     (row.shared ? " shared" : ""));
        const std::string target = Path("codes.ini");
        const std::string other = Path("elsewhere.ini");
        Store(other, "theirs");
        chmod(other.c_str(), 0666);
        if (row.link) {
            ASSERT_EQ(symlink(other.c_str(), target.c_str()), 0);
        } else {
            Store(target, "old");
            chmod(target.c_str(), 0666);
        }
        if (row.shared) {
            // Giving the old file to another owner needs root. Otherwise the row is skipped and
            // its files removed, so the next row starts clean.
            if (geteuid() != 0) {
                std::cout << "[ skipped  ] giving a file away needs root\n";
                fs::remove(target);
                fs::remove(other);
                continue;
            }
            ASSERT_EQ(chown(target.c_str(), 61234, 61234), 0);
            // Sets an access ACL on the old file and a default ACL on the directory. If either
            // step fails, the row is skipped.
            if (RunCommand({"setfacl", "-m", "u:61235:rw", target}) != 0 ||
                RunCommand({"setfacl", "-d", "-m", "u:61235:rw", dir.string()}) != 0) {
                std::cout << "[ skipped  ] no ACL here (setfacl, Debian package acl)\n";
                fs::remove(target);
                fs::remove(other);
                continue;
            }
        }
        // The umask is changed only around BeginFileReplacement, where the new file is created.
        const mode_t previous = umask(row.umask);
        FileReplacement replacement;
        const bool begun = BeginFileReplacement(target.c_str(), &replacement, row.rights);
        umask(previous);
        ASSERT_TRUE(begun);
        struct stat info{};
        ASSERT_EQ(fstat(replacement.fd, &info), 0);
        EXPECT_EQ(info.st_mode & 07777, static_cast<mode_t>(row.rights));  // before any byte is written
        ASSERT_EQ(write(replacement.fd, "new", 3), 3);
        ASSERT_TRUE(CommitFileReplacement(&replacement));
        // lstat looks at the entry itself, so a symlink still in place would show here as not a
        // regular file.
        ASSERT_EQ(lstat(target.c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_mode & 07777, static_cast<mode_t>(row.rights));
        EXPECT_EQ(info.st_uid, geteuid());
        // lgetxattr gives −1 or 0 when no access ACL is present, so anything below 1 means the new
        // file carries none.
        EXPECT_LT(lgetxattr(target.c_str(), "system.posix_acl_access", nullptr, 0), 1) << "an ACL";
        EXPECT_EQ(Contents(target), "new");
        // The file the link pointed to keeps its contents and rights; only the link was replaced.
        EXPECT_EQ(Contents(other), "theirs");
        ASSERT_EQ(stat(other.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0666u);
        // Only the target and the other file remain, so no temporary file is left.
        EXPECT_EQ(EntryCount(), 2u);
        fs::remove(target);
        fs::remove(other);
        // Removes the directory's default ACL so later rows create files without it.
        if (row.shared)
            RunCommand({"setfacl", "-k", dir.string()});
    }
}

// What a save killed half-way leaves: the next save of that file removes it, and only
// it, not a file another save is writing at that moment, nor anything of another name.
TEST_F(IniFile, NextSaveRemovesTemporaryFilesLeftByAKilledSave)
{
    struct Row {
        const char* name;
        bool old;     // last written long before the save
        bool locked;  // a writer holds it
        bool removed;
    } rows[] = {
        {".PanelSettings.cfg.tmp-Ab3xZ9", true, false, true},
        {".PanelSettings.cfg.tmp-000000", true, false, true},
        {".PanelSettings.cfg.tmp-Ab3xZ8", false, false, false},  // just made, not yet locked
        {".PanelSettings.cfg.tmp-Ab3xZ7", true, true, false},    // a slow writer
        {".Parameter.ini.tmp-Ab3xZ9", true, false, false},       // another file's
        {".PanelSettings.cfg.tmp-Ab3xZ", true, false, false},
        {".PanelSettings.cfg.tmp-Ab3xZ99", true, false, false},
        {".PanelSettings.cfg.tmp-Ab3x.9", true, false, false},
        {"PanelSettings.cfg.tmp-Ab3xZ9", true, false, false},
        {".PanelSettings.cfg.bak", true, false, false},
    };
    std::vector<int> held;
    for (const Row& row : rows) {
        Store(Path(row.name), "half a file");
        if (row.old) {
            // UTIME_OMIT leaves the access time alone; the modification time is set an hour back,
            // marking the file as old.
            const timespec times[2] = {{0, UTIME_OMIT}, {time(nullptr) - 3600, 0}};
            ASSERT_EQ(utimensat(AT_FDCWD, Path(row.name).c_str(), times, 0), 0);
        }
        if (row.locked) {
            // The exclusive flock is held through the save, as a writer would hold its own
            // temporary file.
            held.push_back(open(Path(row.name).c_str(), O_RDONLY | O_CLOEXEC));
            ASSERT_EQ(flock(held.back(), LOCK_EX), 0);
        }
    }
    Ini ini = Sample();
    ASSERT_EQ(Ini_WriteToFile(ini.get(), Path("PanelSettings.cfg").c_str()), 0);
    for (const Row& row : rows)
        EXPECT_EQ(fs::exists(Path(row.name)), !row.removed) << row.name;
    // Every row's file plus the saved file, minus the two rows expected to be removed.
    EXPECT_EQ(EntryCount(), 1 + std::size(rows) - 2);
    for (int fd : held)
        close(fd);
}

TEST_F(IniFile, RelativePathWritesInTheWorkingDirectory)
{
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    // A relative path must resolve against the working directory, so the test moves into the
    // fixture directory.
    ASSERT_EQ(chdir(dir.c_str()), 0);
    Ini ini = Sample();
    int result = Ini_WriteToFile(ini.get(), "PanelSettings.cfg");
    // The working directory is restored before the expectations, so other tests run where they
    // started.
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Contents(Path("PanelSettings.cfg")), Written(ini.get()));
}

TEST_F(IniFile, FailedWritesLeaveTheTargetAndNoTemporaryFile)
{
    Ini ini = Sample();
    // A directory where the file should be.
    fs::create_directory(Path("target"));
    // A directory at the target path makes the save fail, and the directory must survive it.
    EXPECT_LT(Ini_WriteToFile(ini.get(), Path("target").c_str()), 0);
    EXPECT_TRUE(fs::is_directory(Path("target")));
    // A directory that does not exist, and one no one can write (even with all rights).
    EXPECT_LT(Ini_WriteToFile(ini.get(), Path("missing/f.ini").c_str()), 0);
    EXPECT_LT(Ini_WriteToFile(ini.get(), "/proc/lumora_test.ini"), 0);
    // A path ending in "/" names a directory, so the save must fail.
    EXPECT_LT(Ini_WriteToFile(ini.get(), (dir.string() + "/").c_str()), 0);
    // Only the "target" directory remains: none of the failed saves left a temporary file.
    EXPECT_EQ(EntryCount(), 1u);
}

TEST_F(IniFile, UnwritableDirectoryLeavesTheOldFile)
{
    // Root is not bound by directory rights, so the save could succeed there.
    if (geteuid() == 0) {
        GTEST_SKIP() << "directory rights do not bind the superuser";
    }
    std::string path = Path("PanelSettings.cfg");
    Store(path, "old contents");
    // Read and search only: the temporary file cannot be created beside the target.
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
    Ini ini = Sample();
    EXPECT_LT(Ini_WriteToFile(ini.get(), path.c_str()), 0);
    fs::permissions(dir, fs::perms::owner_all);
    EXPECT_EQ(Contents(path), "old contents");
    EXPECT_EQ(EntryCount(), 1u);
}

TEST_F(IniFile, FullDiskLeavesTheOldFile)
{
    // A file-size limit makes the write of the temporary file fail as a full disk would.
    std::string path = Path("Parameter.ini");
    Store(path, "old contents");
    // Forks so the file-size limit applies only to the child, not to the test process.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Ignoring SIGXFSZ makes a write past the limit return an error instead of killing the
        // child.
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{100, 100};
        setrlimit(RLIMIT_FSIZE, &limit);
        Ini ini = Sample();
        // _exit skips the parent's exit handlers in the child. Exit code 0 means the save failed,
        // as expected.
        _exit(Ini_WriteToFile(ini.get(), path.c_str()) < 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the write should have failed";
    EXPECT_EQ(Contents(path), "old contents");
    EXPECT_EQ(EntryCount(), 1u);
}

// A target that nobody may write (no write bit at all: kept, also as root)
// stays as it was, rights included, and the write tells why; so does one reached
// through a link. The temporary file is not even made.
TEST_F(IniFile, ReadOnlyTargetIsKeptAndTheWriteSaysWhy)
{
    Ini ini = Sample();
    // None of these modes has a write bit. The save must fail with INI_ERROR_WRITE and errno
    // EACCES.
    for (mode_t mode : {0444, 0400, 0555}) {
        SCOPED_TRACE(mode);
        const std::string path = Path("Parameter.ini");
        Store(path, "old contents");
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
        errno = 0;
        EXPECT_EQ(Ini_WriteToFile(ini.get(), path.c_str()), INI_ERROR_WRITE);
        EXPECT_EQ(errno, EACCES);
        // The same file reached through a symlink must be refused too, and the link left in place.
        ASSERT_EQ(symlink(path.c_str(), Path("link.ini").c_str()), 0);
        EXPECT_EQ(Ini_WriteToFile(ini.get(), Path("link.ini").c_str()), INI_ERROR_WRITE);
        EXPECT_EQ(Contents(path), "old contents");
        struct stat info{};
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, mode);
        // The file and the link, with no temporary file beside them.
        EXPECT_EQ(EntryCount(), 2u);
        fs::remove(Path("link.ini"));
        fs::remove(path);
    }
}

// On a full filesystem the old file stays whole and the write says so.
TEST_F(IniFile, FullFilesystemKeepsTheOldFileAndSaysWhy)
{
    // If the small filesystem cannot be mounted, the test is skipped with the reason given.
    SmallFilesystem small(64 * 1024);
    if (!small.Mounted())
        GTEST_SKIP() << small.WhyNot();
    const std::string path = small.Path("PanelSettings.cfg");
    Store(path, "old contents");
    // After filling, the temporary file cannot be written, so the save must fail with ENOSPC.
    ASSERT_TRUE(small.Fill(0));
    Ini ini = Sample();
    errno = 0;
    EXPECT_EQ(Ini_WriteToFile(ini.get(), path.c_str()), INI_ERROR_WRITE);
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_EQ(Contents(path), "old contents");
    EXPECT_EQ(std::distance(fs::directory_iterator(small.Dir()), fs::directory_iterator()), 2);  // and the filler
    // A read-only filesystem: the same.
    small.Release();
    ASSERT_TRUE(small.ReadOnly(true));
    errno = 0;
    EXPECT_EQ(Ini_WriteToFile(ini.get(), path.c_str()), INI_ERROR_WRITE);
    EXPECT_EQ(errno, EROFS);
    EXPECT_EQ(Contents(path), "old contents");
    ASSERT_TRUE(small.ReadOnly(false));
    // Once the filesystem is writable again, the same save must succeed and produce the full
    // bytes.
    EXPECT_EQ(Ini_WriteToFile(ini.get(), path.c_str()), 0);
    EXPECT_EQ(Contents(path), Written(ini.get()));
}

TEST_F(IniFile, ReadFailuresLeaveTheObjectAsItWas)
{
    Ini ini = NewIni();
    Ini_PutInt(ini.get(), "S", "A", 1);
    // A missing file, a directory and a null path must all fail without touching what the object
    // already holds.
    EXPECT_LT(Ini_ReadFromFile(ini.get(), Path("missing.ini").c_str()), 0);
    EXPECT_LT(Ini_ReadFromFile(ini.get(), dir.c_str()), 0);
    EXPECT_LT(Ini_ReadFromFile(ini.get(), nullptr), 0);
    EXPECT_EQ(Written(ini.get()), "[S]\r\nA = 1\r\n\r\n");
}

// Only a plain file is read: a FIFO without a writer and a device in its place answer at
// once that they cannot be read, and why.
TEST_F(IniFile, ANodeThatIsNoPlainFileIsNotRead)
{
    // Opening a FIFO with no writer for reading would block, so the reader must refuse it before
    // waiting. The second node is a character device.
    ASSERT_EQ(mkfifo(Path("fifo.ini").c_str(), 0600), 0);
    ASSERT_EQ(mknod(Path("full.ini").c_str(), S_IFCHR | 0600, makedev(1, 7)), 0) << std::strerror(errno);
    for (const char* name : {"fifo.ini", "full.ini"}) {
        SCOPED_TRACE(name);
        // The guard bounds how long the read may take. The test then checks after the read that it
        // did not fire.
        ReadGuard guard(Path(name), 10);
        Ini ini = NewIni();
        Ini_PutInt(ini.get(), "S", "A", 1);
        errno = 0;
        EXPECT_EQ(Ini_ReadFromFile(ini.get(), Path(name).c_str()), INI_ERROR_READ);
        // errno must carry the library's reason, not just any failure code.
        EXPECT_EQ(errno, ERROR_NOT_PLAIN_FILE);
        guard.Stop();
        EXPECT_FALSE(guard.Fired()) << "the reading waited on the FIFO until the test's bound let it out";
        EXPECT_EQ(Written(ini.get()), "[S]\r\nA = 1\r\n\r\n");
    }
}

TEST_F(IniFile, ReadingMergesIntoWhatTheObjectHolds)
{
    std::string path = Path("f.ini");
    // Reading merges into the object: A takes the file's 9 but stays first, B is added after it,
    // and section T is added.
    Store(path, "[S]\r\nB = 2\r\nA = 9\r\n[T]\r\nC = 3\r\n");
    Ini ini = NewIni();
    Ini_PutInt(ini.get(), "S", "A", 1);
    ASSERT_EQ(Ini_ReadFromFile(ini.get(), path.c_str()), 0);
    EXPECT_EQ(Written(ini.get()), "[S]\r\nA = 9\r\nB = 2\r\n\r\n[T]\r\nC = 3\r\n\r\n");
}

}  // namespace
