#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "scope_access/access_codes.h"
#include "temp_program_dir.h"

namespace {

constexpr const char* kCodes = "ACCESS CODES";
constexpr const char* kSecondHash = "SECOND ACCESS CODE HASH";

const std::string kTwenty = "abcdefghijklmnopqrst";

struct LevelCase {
    const char* name;
    const char* first;   // nullptr: not configured
    const char* second;
    std::vector<std::pair<std::string, int>> typed;  // text and the level it gives
};

void PrintTo(const LevelCase& c, std::ostream* out) { *out << c.name; }

class AccessLevels : public TempProgramDir, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(AccessLevels, TypedTextGivesItsLevel)
{
    const LevelCase& c = GetParam();
    if (c.first != nullptr) {
        ASSERT_EQ(SetAccessCode(ACCESS_LEVEL_FIRST, c.first), 0);
    }
    if (c.second != nullptr) {
        ASSERT_EQ(SetAccessCode(ACCESS_LEVEL_SECOND, c.second), 0);
    }
    EXPECT_EQ(AccessCodesConfigured(), c.first != nullptr || c.second != nullptr);
    for (const auto& [text, level] : c.typed) {
        EXPECT_EQ(CheckAccessCode(text.c_str()), level) << "typed \"" << text << "\"";
    }
    EXPECT_EQ(CheckAccessCode(nullptr), ACCESS_LEVEL_NONE);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AccessLevels,
    ::testing::Values(
        LevelCase{"NoneConfigured", nullptr, nullptr, {{"alpha", 0}, {"", 0}, {"a", 0}}},
        LevelCase{"FirstOnly", "alpha", nullptr, {{"alpha", 1}, {"omega", 0}}},
        LevelCase{"SecondOnly", nullptr, "omega", {{"omega", 2}, {"alpha", 0}}},
        LevelCase{"Both",
                  "alpha",
                  "omega",
                  {{"alpha", 1},
                   {"omega", 2},
                   {"wrong", 0},
                   {"Alpha", 0},
                   {"omegA", 0},
                   {"alph", 0},
                   {"alphaa", 0},
                   {"alpha ", 0},
                   {" alpha", 0},
                   {"", 0}}},
        LevelCase{"BothAlike", "same", "same", {{"same", 2}, {"Same", 0}}},
        LevelCase{"TwentyCharacters",
                  kTwenty.c_str(),
                  "omega",
                  {{kTwenty, 1}, {kTwenty + "u", 0}, {kTwenty.substr(0, 19), 0}}}),
    [](const ::testing::TestParamInfo<LevelCase>& info) { return std::string(info.param.name); });

using AccessCodes = TempProgramDir;

TEST_F(AccessCodes, LaterCodeReplacesEarlierOfSameLevel)
{
    ASSERT_EQ(SetAccessCode(1, "alpha"), 0);
    ASSERT_EQ(SetAccessCode(2, "omega"), 0);
    ASSERT_EQ(SetAccessCode(1, "beta"), 0);
    EXPECT_EQ(CheckAccessCode("alpha"), 0);
    EXPECT_EQ(CheckAccessCode("beta"), 1);
    EXPECT_EQ(CheckAccessCode("omega"), 2);
}

TEST_F(AccessCodes, SettingRefusesAnythingButALowerCaseWord)
{
    ASSERT_EQ(SetAccessCode(1, "alpha"), 0);
    const std::string before = FileText();
    const std::vector<std::pair<int, const char*>> refused = {
        {ACCESS_ERROR_CODE, ""},          {ACCESS_ERROR_CODE, "Alpha"},
        {ACCESS_ERROR_CODE, "abc1"},      {ACCESS_ERROR_CODE, "ab cd"},
        {ACCESS_ERROR_CODE, "abc\n"},     {ACCESS_ERROR_CODE, "caf\xc3\xa9"},
        {ACCESS_ERROR_CODE, nullptr},     {ACCESS_ERROR_CODE, "abcdefghijklmnopqrstu"},
    };
    for (const auto& [error, code] : refused) {
        EXPECT_EQ(SetAccessCode(2, code), error) << (code != nullptr ? code : "(null)");
    }
    EXPECT_EQ(SetAccessCode(0, "omega"), ACCESS_ERROR_LEVEL);
    EXPECT_EQ(SetAccessCode(3, "omega"), ACCESS_ERROR_LEVEL);
    EXPECT_EQ(FileText(), before);
    EXPECT_EQ(CheckAccessCode("alpha"), 1);
    EXPECT_EQ(AccessCodeState(2), ACCESS_CODE_NOT_SET);
}

TEST_F(AccessCodes, FileHoldsSaltedHashesOnlyWithOwnerRights)
{
    ASSERT_EQ(SetAccessCode(1, "lumoracode"), 0);
    ASSERT_EQ(SetAccessCode(2, "lumoracode"), 0);
    std::string text = FileText();
    EXPECT_EQ(text.find("lumoracode"), std::string::npos);
    EXPECT_NE(text.find("$argon2id$"), std::string::npos);
    // The same code twice gives two different hashes.
    EXPECT_NE(StoredItem(kCodes, "FIRST ACCESS CODE HASH"), StoredItem(kCodes, kSecondHash));
    struct stat st{};
    ASSERT_EQ(stat(SettingsPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(AccessCodes, ExistingFileGetsOwnerRightsOnSave)
{
    WriteFileText("[HARDWARE INFO]\r\nHARDWARE INFO GUARD = 4660\r\n\r\n");
    ASSERT_EQ(chmod(SettingsPath().c_str(), 0644), 0);
    ASSERT_EQ(SetAccessCode(1, "alpha"), 0);
    struct stat st{};
    ASSERT_EQ(stat(SettingsPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(HardwareInfoGuard(), 0x1234);
}

struct TamperCase {
    const char* name;
    std::function<std::string(std::string)> change;
    bool detectable;  // recognisably not one of our hashes: the whole file then accepts nothing
};

void PrintTo(const TamperCase& c, std::ostream* out) { *out << c.name; }

class TamperedHash : public TempProgramDir, public ::testing::WithParamInterface<TamperCase> {};

TEST_P(TamperedHash, AcceptsNothingUntilSetAgain)
{
    ASSERT_EQ(SetAccessCode(1, "alpha"), 0);
    ASSERT_EQ(SetAccessCode(2, "omega"), 0);
    std::string hash = StoredItem(kCodes, kSecondHash);
    ASSERT_FALSE(hash.empty());
    ReplaceItem(kCodes, kSecondHash, GetParam().change(hash));

    EXPECT_EQ(CheckAccessCode("omega"), ACCESS_LEVEL_NONE);
    if (GetParam().detectable) {
        EXPECT_EQ(CheckAccessCode("alpha"), ACCESS_LEVEL_NONE);
        EXPECT_FALSE(AccessCodesConfigured());
        EXPECT_EQ(AccessCodeState(2), ACCESS_CODE_UNUSABLE);
    } else {
        // A changed digest still looks like a hash; it just matches nothing.
        EXPECT_EQ(CheckAccessCode("alpha"), ACCESS_LEVEL_FIRST);
    }
    EXPECT_EQ(AccessCodeState(1), ACCESS_CODE_SET);

    ASSERT_EQ(SetAccessCode(2, "omega"), 0);
    EXPECT_EQ(CheckAccessCode("omega"), ACCESS_LEVEL_SECOND);
    EXPECT_EQ(CheckAccessCode("alpha"), ACCESS_LEVEL_FIRST);
}

std::string ReplaceOnce(std::string text, const std::string& from, const std::string& to)
{
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) {
        text.replace(at, from.size(), to);
    }
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    Table, TamperedHash,
    ::testing::Values(
        TamperCase{"DigestChanged",
                   [](std::string h) {
                       char& c = h[h.size() - 10];
                       c = c == 'A' ? 'B' : 'A';
                       return h;
                   },
                   false},
        TamperCase{"HugeMemory", [](std::string h) { return ReplaceOnce(h, "m=65536", "m=4194304"); }, true},
        TamperCase{"FewerPasses", [](std::string h) { return ReplaceOnce(h, "t=2", "t=1"); }, true},
        TamperCase{"OtherAlgorithm", [](std::string h) { return ReplaceOnce(h, "$argon2id$", "$argon2i$"); },
                   true},
        // Cut below the shortest digest: a digest cut by a few characters can still decode
        // (when the bits its last character leaves over happen to be zero) and just match nothing.
        TamperCase{"Truncated", [](std::string h) { return h.substr(0, h.size() - 30); }, true},
        TamperCase{"OverLong", [](std::string h) { return h + std::string(300, 'A'); }, true},
        TamperCase{"Garbage", [](std::string) { return std::string("not a hash at all"); }, true},
        TamperCase{"PlainCode", [](std::string) { return std::string("omega"); }, true},
        TamperCase{"Empty", [](std::string) { return std::string(); }, true}),
    [](const ::testing::TestParamInfo<TamperCase>& info) { return std::string(info.param.name); });

TEST_F(AccessCodes, JunkFileAcceptsNothingAndIsReplacedBySetting)
{
    std::string junk("\x00\xff[ACCESS CODES\r\n=\"\"\"\\x\n[\n", 24);
    junk += std::string(5000, '\x01');
    WriteFileText(junk);
    EXPECT_EQ(CheckAccessCode("alpha"), ACCESS_LEVEL_NONE);
    EXPECT_FALSE(AccessCodesConfigured());
    EXPECT_EQ(HardwareInfoGuard(), DEFAULT_HARDWARE_INFO_GUARD);
    ASSERT_EQ(SetAccessCode(1, "alpha"), 0);
    EXPECT_EQ(CheckAccessCode("alpha"), ACCESS_LEVEL_FIRST);
}

TEST_F(AccessCodes, DirectoryInPlaceOfFileAcceptsNothingAndIsNotChanged)
{
    ASSERT_TRUE(std::filesystem::create_directory(SettingsPath()));
    EXPECT_EQ(CheckAccessCode("alpha"), ACCESS_LEVEL_NONE);
    EXPECT_EQ(SetAccessCode(1, "alpha"), ACCESS_ERROR_WRITE);
    EXPECT_EQ(SetHardwareInfoGuard(7), ACCESS_ERROR_WRITE);
    EXPECT_TRUE(std::filesystem::is_directory(SettingsPath()));
    EXPECT_EQ(HardwareInfoGuard(), DEFAULT_HARDWARE_INFO_GUARD);
}

// A file that others can write may hold their hashes: it accepts no code, says so,
// and is not changed until its rights are narrowed, except by clearing both codes.
TEST_F(AccessCodes, FileOthersCanWriteAcceptsNoCode)
{
    ASSERT_EQ(SetAccessCode(1, "alpha"), 0);
    ASSERT_EQ(SetAccessCode(2, "omega"), 0);
    ASSERT_EQ(SetHardwareInfoGuard(0x1234), 0);
    const struct {
        mode_t mode;
        bool refused;
    } rows[] = {{0600, false}, {0644, false}, {0640, false}, {0400, false},
                {0666, true},  {0602, true},  {0620, true},  {0660, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.mode);
        ASSERT_EQ(chmod(SettingsPath().c_str(), row.mode), 0);
        const std::string before = FileText();
        testing::internal::CaptureStderr();
        const int first = CheckAccessCode("alpha");
        const int second = CheckAccessCode("omega");
        const std::string said = testing::internal::GetCapturedStderr();
        unsigned mode = 0;
        EXPECT_EQ(AccessCodesFileWritableByOthers(&mode), row.refused);
        if (row.refused) {
            EXPECT_EQ(first, ACCESS_LEVEL_NONE);
            EXPECT_EQ(second, ACCESS_LEVEL_NONE);
            EXPECT_NE(said.find("others can write"), std::string::npos) << said;
            EXPECT_EQ(mode, row.mode);
            EXPECT_FALSE(AccessCodesConfigured());
            EXPECT_EQ(AccessCodeState(1), ACCESS_CODE_UNUSABLE);
            EXPECT_EQ(SetAccessCode(1, "beta"), ACCESS_ERROR_UNSAFE);
            EXPECT_EQ(ClearAccessCode(2), ACCESS_ERROR_UNSAFE);
            EXPECT_EQ(SetHardwareInfoGuard(7), ACCESS_ERROR_UNSAFE);
            EXPECT_EQ(FileText(), before);
        } else {
            EXPECT_EQ(first, ACCESS_LEVEL_FIRST);
            EXPECT_EQ(second, ACCESS_LEVEL_SECOND);
            EXPECT_EQ(said, "");
        }
        EXPECT_EQ(HardwareInfoGuard(), 0x1234);  // not secret: still used
    }
    // Clearing both leaves nothing to accept and makes the file private again.
    ASSERT_EQ(ClearAccessCode(0), 0);
    struct stat st{};
    ASSERT_EQ(stat(SettingsPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(AccessCodesFileWritableByOthers(nullptr));
    EXPECT_EQ(HardwareInfoGuard(), 0x1234);
}

TEST_F(AccessCodes, ClearRemovesOneOrBothAndKeepsTheGuard)
{
    EXPECT_EQ(ClearAccessCode(0), 0);
    EXPECT_FALSE(std::filesystem::exists(SettingsPath()));  // nothing to clear, nothing written

    ASSERT_EQ(SetAccessCode(1, "alpha"), 0);
    ASSERT_EQ(SetAccessCode(2, "omega"), 0);
    ASSERT_EQ(SetHardwareInfoGuard(0x1234), 0);
    ASSERT_EQ(ClearAccessCode(1), 0);
    EXPECT_EQ(CheckAccessCode("alpha"), ACCESS_LEVEL_NONE);
    EXPECT_EQ(CheckAccessCode("omega"), ACCESS_LEVEL_SECOND);
    EXPECT_EQ(AccessCodeState(1), ACCESS_CODE_NOT_SET);

    ASSERT_EQ(ClearAccessCode(0), 0);
    EXPECT_EQ(CheckAccessCode("omega"), ACCESS_LEVEL_NONE);
    EXPECT_FALSE(AccessCodesConfigured());
    EXPECT_EQ(HardwareInfoGuard(), 0x1234);
    EXPECT_EQ(ClearAccessCode(3), ACCESS_ERROR_LEVEL);
}

TEST_F(AccessCodes, WipeClearsTheBuffer)
{
    char buffer[32] = "secretword";
    WipeAccessCode(buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(sizeof buffer, '\0'));
}

using HardwareGuard = TempProgramDir;

TEST_F(HardwareGuard, DefaultWithoutFileOrItem)
{
    uint16_t value = 0;
    EXPECT_EQ(ReadHardwareInfoGuard(&value), 0);
    EXPECT_EQ(value, DEFAULT_HARDWARE_INFO_GUARD);
    EXPECT_EQ(HardwareInfoGuard(), 0x4857);
    ASSERT_EQ(SetAccessCode(1, "alpha"), 0);
    EXPECT_EQ(HardwareInfoGuard(), 0x4857);
}

TEST_F(HardwareGuard, OverrideIsKeptBesideTheCodes)
{
    ASSERT_EQ(SetAccessCode(1, "alpha"), 0);
    ASSERT_EQ(SetHardwareInfoGuard(0xBEEF), 0);
    ASSERT_EQ(SetAccessCode(2, "omega"), 0);
    uint16_t value = 0;
    EXPECT_EQ(ReadHardwareInfoGuard(&value), 1);
    EXPECT_EQ(value, 0xBEEF);
    EXPECT_NE(FileText().find("HARDWARE INFO GUARD = 48879"), std::string::npos);
    EXPECT_EQ(CheckAccessCode("alpha"), ACCESS_LEVEL_FIRST);
    ASSERT_EQ(SetHardwareInfoGuard(0), 0);
    EXPECT_EQ(HardwareInfoGuard(), 0);
}

TEST_F(HardwareGuard, MalformedValueFallsBackToDefaultAndIsKeptOnRewrite)
{
    const std::vector<std::pair<const char*, int>> values = {
        {"abc", ACCESS_ERROR_GUARD}, {"70000", ACCESS_ERROR_GUARD}, {"65536", ACCESS_ERROR_GUARD},
        {"-1", ACCESS_ERROR_GUARD},  {"0x4857", ACCESS_ERROR_GUARD}, {"", 0},
        {"65535", 1},
    };
    for (const auto& [text, result] : values) {
        WriteFileText(std::string("[HARDWARE INFO]\r\nHARDWARE INFO GUARD = ") + text + "\r\n\r\n");
        uint16_t value = 1;
        EXPECT_EQ(ReadHardwareInfoGuard(&value), result) << text;
        EXPECT_EQ(value, result == 1 ? 65535 : DEFAULT_HARDWARE_INFO_GUARD) << text;
    }
    WriteFileText("[HARDWARE INFO]\r\nHARDWARE INFO GUARD = abc\r\n\r\n");
    ASSERT_EQ(SetAccessCode(1, "alpha"), 0);
    EXPECT_EQ(StoredItem("HARDWARE INFO", "HARDWARE INFO GUARD"), "abc");
    EXPECT_EQ(HardwareInfoGuard(), DEFAULT_HARDWARE_INFO_GUARD);
}

}  // namespace
