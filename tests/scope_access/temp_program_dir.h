// A temporary program directory for the access-code settings.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/ini/ini.h"
#include "platform/utility/utility.h"
#include "scope_access/access_codes.h"

// Gives each test a fresh directory under the system temporary directory and sets it as the
// project directory override, so the settings file the code under test uses lands there. The
// helpers read, write or rewrite that file so tests can check or disturb what was stored.
class TempProgramDir : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "access-codes-XXXXXX").string();
        // mkdtemp fills in the trailing XXXXXX in place, which is why pattern is passed as
        // writable data and then used as the directory name.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        SetProjectDirOverride(dir_.c_str());
    }

    void TearDown() override
    {
        SetProjectDirOverride(nullptr);
        // The error_code overload of remove_all reports a failure instead of throwing out of
        // TearDown.
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    std::string SettingsPath() const { return dir_ + "/" + ACCESS_CODES_FILE_NAME; }

    // Returns an empty string when the file does not exist, since the stream then yields no
    // characters.
    std::string FileText() const
    {
        std::ifstream in(SettingsPath(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    void WriteFileText(const std::string& text) const
    {
        std::ofstream out(SettingsPath(), std::ios::binary | std::ios::trunc);
        out << text;
    }

    // The stored text of one item, reassembled from its " Line" pieces.
    std::string StoredItem(const char* section, const char* tag) const
    {
        IniText ini = Ini_New(0);
        Ini_ReadFromFile(ini, SettingsPath().c_str());
        // Zeroed first, so a call that writes nothing yields an empty string. At most 511
        // characters fit.
        char text[512] = {};
        Ini_GetStringIntoBuffer(ini, section, tag, text, sizeof text);
        Ini_Dispose(ini);
        return text;
    }

    void ReplaceItem(const char* section, const char* tag, const std::string& value) const
    {
        IniText ini = Ini_New(0);
        Ini_ReadFromFile(ini, SettingsPath().c_str());
        IniText out = Ini_New(0);
        // Rebuilt item by item: a put would leave the old " Line" pieces behind.
        for (int s = 1; s <= Ini_NumberOfSections(ini); ++s) {
            const char* sectionName = nullptr;
            Ini_NthSectionName(ini, s, &sectionName);
            // Only these three item names are carried over. Any other item in the file is left out
            // of the rewritten copy.
            for (const char* item : {"FIRST ACCESS CODE HASH", "SECOND ACCESS CODE HASH",
                                     "HARDWARE INFO GUARD"}) {
                char text[512] = {};
                bool wanted = std::string(sectionName) == section && std::string(item) == tag;
                if (wanted) {
                    Ini_PutString(out, sectionName, item, value.c_str());
                } else if (Ini_GetStringIntoBuffer(ini, sectionName, item, text, sizeof text) == 1) {
                    Ini_PutString(out, sectionName, item, text);
                }
            }
        }
        Ini_WriteToFile(out, SettingsPath().c_str());
        Ini_Dispose(out);
        Ini_Dispose(ini);
    }

    std::string dir_;
};
