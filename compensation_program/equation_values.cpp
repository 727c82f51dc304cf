// The equation file's contents, apart from the panels.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "compensation_program/equation_file.h"

namespace {

constexpr const char* GENERAL_SECTION = "GENERAL INFO";
constexpr const char* FILE_TYPE_TAG = "FILE TYPE";

void SectionName(int ch, char (&name)[32]) { std::snprintf(name, sizeof name, "EQUATION CH%d", ch); }
void TagName(int k, char (&name)[16]) { std::snprintf(name, sizeof name, "X^%d", k); }
int ValueIndex(int ch, int k) { return COEFFICIENT_COUNT * ch + (MAX_POLY_ORDER - k); }

// The item's value as the file gives it, NULs included: the getter copies what fits and
// one NUL, and the fill behind it stays, so the last NUL ends the value.
UnreadCoefficient UnreadItem(IniText ini, const char* section, const char* tag, int ch, int k)
{
    char buffer[UNREAD_TEXT_CHARS + 2];
    std::memset(buffer, 1, sizeof buffer);
    Ini_GetStringIntoBuffer(ini, section, tag, buffer, sizeof buffer);
    size_t length = sizeof buffer - 1;
    while (length > 0 && buffer[length] != '\0')
        --length;
    const bool cut = length > UNREAD_TEXT_CHARS;
    return {ch, k, std::string(buffer, cut ? UNREAD_TEXT_CHARS : length), cut};
}

} // namespace

int WriteEquationFile(const char* path, const double values[EQUATION_VALUES])
{
    IniText ini = Ini_New(0);
    Ini_PutString(ini, GENERAL_SECTION, FILE_TYPE_TAG, EQUATION_FILE_TYPE);
    for (int ch = 0; ch < CHANNEL_COUNT_MAX; ++ch) {
        char section[32];
        SectionName(ch, section);
        for (int k = MAX_POLY_ORDER; k >= 0; --k) {
            char tag[16];
            TagName(k, tag);
            Ini_PutDouble(ini, section, tag, values[ValueIndex(ch, k)]);
        }
    }
    const int result = Ini_WriteToFile(ini, path);
    const int error = errno;
    Ini_Dispose(ini);
    errno = error;
    return result;
}

bool IsEquationFile(IniText ini)
{
    char fileType[1024] = {};
    Ini_GetStringIntoBuffer(ini, GENERAL_SECTION, FILE_TYPE_TAG, fileType, sizeof fileType);
    return std::strcmp(fileType, EQUATION_FILE_TYPE) == 0;
}

std::vector<UnreadCoefficient> ReadEquationValues(IniText ini, double values[EQUATION_VALUES])
{
    std::vector<UnreadCoefficient> unread;
    for (int ch = 0; ch < CHANNEL_COUNT_MAX; ++ch) {
        char section[32];
        SectionName(ch, section);
        for (int k = MAX_POLY_ORDER; k >= 0; --k) {
            char tag[16];
            TagName(k, tag);
            double v = 0.0;
            const int found = Ini_GetDouble(ini, section, tag, &v);
            // nan and inf read as numbers, but no curve can be drawn or sent from them.
            if (found != 1 || !std::isfinite(v)) {
                if (found != 0)
                    unread.push_back(UnreadItem(ini, section, tag, ch, k));
                v = 0.0;
            }
            values[ValueIndex(ch, k)] = v;
        }
    }
    return unread;
}
