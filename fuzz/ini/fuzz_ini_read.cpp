// Reads arbitrary bytes as an INI file with both line limits, calls every getter on the
// names found, and checks that writing and reading again keeps every value.
#include "platform/ini/ini.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

void Check(bool condition, const char* what)
{
    if (!condition) {
        fprintf(stderr, "INI fuzz check failed: %s\n", what);
        abort();
    }
}

// Tags such as "X Line0002" take part in joining, so their values may legitimately
// combine with others after a write; sections holding one are not compared.
bool LooksLikeContinuation(const std::string& tag)
{
    size_t at = tag.size() >= 9 ? tag.size() - 9 : std::string::npos;
    if (at == std::string::npos) {
        return false;
    }
    std::string tail = tag.substr(at, 5);
    for (char& c : tail) {
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return tail == " line";
}

std::string GetText(IniText ini, const char* section, const char* tag)
{
    std::vector<char> buffer(1 << 16);
    Check(Ini_GetStringIntoBuffer(ini, section, tag, buffer.data(), buffer.size()) == 1, "item found");
    return buffer.data();
}

// strict: the input holds no NUL byte, so every name the enumeration gives can be
// looked up again (a name with a NUL in it cannot be passed through the C interface).
void CallEveryGetter(IniText ini, bool strict, bool* comparable)
{
    *comparable = strict;
    char small[2];
    char medium[17];
    for (int s = 1; s <= Ini_NumberOfSections(ini); ++s) {
        const char* section = nullptr;
        Check(Ini_NthSectionName(ini, s, &section) == 1, "section name");
        Check(Ini_SectionExists(ini, section) == 1 || !strict, "section exists");
        for (int i = 1; i <= Ini_NumberOfItems(ini, section); ++i) {
            const char* tag = nullptr;
            Check(Ini_NthItemName(ini, section, i, &tag) == 1, "item name");
            if (LooksLikeContinuation(tag)) {
                *comparable = false;
            }
            int found = Ini_GetStringIntoBuffer(ini, section, tag, small, sizeof small);
            Check(found == 1 || (!strict && found == 0), "small buffer");
            Check(std::strlen(small) < sizeof small, "small buffer cut");
            Ini_GetStringIntoBuffer(ini, section, tag, medium, sizeof medium);
            int integer = 0;
            double real = 0.0;
            int intResult = Ini_GetInt(ini, section, tag, &integer);
            int doubleResult = Ini_GetDouble(ini, section, tag, &real);
            Check(intResult == 1 || intResult == 0 || intResult == INI_ERROR_BAD_NUMBER, "int answer");
            Check(doubleResult == 1 || doubleResult == 0 || doubleResult == INI_ERROR_BAD_NUMBER, "double answer");
            Check(intResult != 1 || doubleResult == 1, "an integer is also a double");
        }
    }
}

// Every value of a comparable object survives a write and a read without line limit.
void CheckRoundTrip(IniText ini, bool ignoreEmpty)
{
    std::string text;
    Check(Ini_WriteToString(ini, &text) == 0, "write");
    IniText back = Ini_New(0);
    Ini_SetMaxLineLength(back, 1 << 30);
    Ini_SetIgnoreEmptyValues(back, ignoreEmpty);
    Check(Ini_ReadFromMemory(back, text.data(), text.size()) == 0, "read back");
    Check(Ini_NumberOfSections(back) == Ini_NumberOfSections(ini), "section count");
    for (int s = 1; s <= Ini_NumberOfSections(ini); ++s) {
        const char* section = nullptr;
        Ini_NthSectionName(ini, s, &section);
        for (int i = 1; i <= Ini_NumberOfItems(ini, section); ++i) {
            const char* tag = nullptr;
            Ini_NthItemName(ini, section, i, &tag);
            Check(GetText(ini, section, tag) == GetText(back, section, tag), "value kept");
        }
    }
    std::string again;
    Ini_WriteToString(back, &again);
    Check(again == text, "a second write gives the same bytes");
    Ini_Dispose(back);
}

std::string TempPath()
{
    static std::string path = [] {
        char dir[] = "/tmp/lumora_fuzz_ini_XXXXXX";
        if (mkdtemp(dir) == nullptr) {
            abort();
        }
        return std::string(dir) + "/fuzz.ini";
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* bytes = reinterpret_cast<const char*>(data);
    bool ignoreEmpty = size > 0 && (data[0] & 1) != 0;
    for (int limit : {255, 1024}) {
        IniText ini = Ini_New(0);
        Ini_SetMaxLineLength(ini, limit);
        Ini_SetIgnoreEmptyValues(ini, ignoreEmpty);
        Check(Ini_ReadFromMemory(ini, bytes, size) == 0, "read");
        bool comparable = false;
        CallEveryGetter(ini, size == 0 || std::memchr(bytes, '\0', size) == nullptr, &comparable);
        if (comparable) {
            CheckRoundTrip(ini, ignoreEmpty);
            // Puts of the input's own bytes as values, then the same round trip.
            const char* section = nullptr;
            const char* tag = nullptr;
            if (Ini_NthSectionName(ini, 1, &section) == 1 && Ini_NthItemName(ini, section, 1, &tag) == 1) {
                std::string s(section);
                std::string t(tag);
                std::string value(bytes, size < 300 ? size : 300);
                value = value.c_str();
                if (Ini_PutString(ini, s.c_str(), t.c_str(), value.c_str()) == 0) {
                    Check(GetText(ini, s.c_str(), t.c_str()) == value, "put value read back");
                    CheckRoundTrip(ini, ignoreEmpty);
                }
            }
        }
        // A real file now and then: the atomic save path and the file reader.
        if (size % 61 == 0) {
            std::string path = TempPath();
            std::string expected;
            Ini_WriteToString(ini, &expected);
            Check(Ini_WriteToFile(ini, path.c_str()) == 0, "file write");
            IniText back = Ini_New(0);
            Ini_SetMaxLineLength(back, 1 << 30);
            Check(Ini_ReadFromFile(back, path.c_str()) == 0, "file read");
            Ini_Dispose(back);
            FILE* file = fopen(path.c_str(), "rb");
            std::string onDisk;
            char chunk[4096];
            size_t n;
            while (file != nullptr && (n = fread(chunk, 1, sizeof chunk, file)) > 0) {
                onDisk.append(chunk, n);
            }
            if (file != nullptr) {
                fclose(file);
            }
            Check(onDisk == expected, "file holds the written bytes");
        }
        Ini_Dispose(ini);
    }
    return 0;
}
