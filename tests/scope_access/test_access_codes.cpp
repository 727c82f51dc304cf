/*
 * Tests for the access-code functions. Two levels of code can be set, checked, cleared and wiped,
 * and a hardware info guard number is kept in the same settings file. Every test runs in a
 * TempProgramDir, so all calls in one test read and write one file in a fresh directory. Between
 * calls the tests change that file's bytes, rights, owner or kind (symbolic link, directory,
 * pipe), then check what CheckAccessCode, the state and refusal queries and the change calls
 * return. Table tests use gtest value parameters, with PrintTo and a name lambda so each row is
 * reported by its name, and some checks run as another user through OtherUser.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "scope_access/access_codes.h"
#include "temp_program_dir.h"
#include "tests/other_user.h"

namespace {

// Section and item names as stored in the file; kSecondHash is one of the three items that
// ReplaceItem copies.
constexpr const char* kCodes = "ACCESS CODES";
constexpr const char* kSecondHash = "SECOND ACCESS CODE HASH";

// Twenty lower-case letters. The TwentyCharacters row accepts it and refuses one letter more or
// one fewer, and the refusal list refuses twenty-one, so twenty is the longest code these tests
// see accepted.
const std::string kTwenty = "abcdefghijklmnopqrst";

// One table row: which codes to set for levels 1 and 2, and for each typed text the level
// CheckAccessCode must return, as the plain numbers 0 (none), 1 or 2.
struct LevelCase {
    const char* name;
    const char* first;   // nullptr: not configured
    const char* second;
    std::vector<std::pair<std::string, int>> typed;  // text and the level it gives
};

// Lets gtest print a failing row by its name rather than as raw bytes.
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
    // Configured as soon as either level holds a code, not only when both do.
    EXPECT_EQ(AccessCodesConfigured(), c.first != nullptr || c.second != nullptr);
    for (const auto& [text, level] : c.typed) {
        EXPECT_EQ(CheckAccessCode(text.c_str()), level) << "typed \"" << text << "\"";
    }
    // A null text is checked on every row and must give no level, whatever is configured.
    EXPECT_EQ(CheckAccessCode(nullptr), ACCESS_LEVEL_NONE);
}

// The rows check exact matching. A changed case, a leading or trailing space, or one letter more
// or fewer all give 0. When both levels hold the same word ("same"), that word gives level 2. The
// lambda names each instance after its row.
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

// Setting level 1 a second time replaces only level 1: the old code "alpha" stops working, "beta"
// takes its place, and level 2 keeps "omega".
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
    // The file bytes are kept so the end of the test can show that no refused call wrote anything.
    const std::string before = FileText();
    // Each of these must give ACCESS_ERROR_CODE: an empty code, a capital, a digit, a space, a
    // newline, bytes outside a to z, a null pointer, and twenty-one letters.
    const std::vector<std::pair<int, const char*>> refused = {
        {ACCESS_ERROR_CODE, ""},          {ACCESS_ERROR_CODE, "Alpha"},
        {ACCESS_ERROR_CODE, "abc1"},      {ACCESS_ERROR_CODE, "ab cd"},
        {ACCESS_ERROR_CODE, "abc\n"},     {ACCESS_ERROR_CODE, "caf\xc3\xa9"},
        {ACCESS_ERROR_CODE, nullptr},     {ACCESS_ERROR_CODE, "abcdefghijklmnopqrstu"},
    };
    for (const auto& [error, code] : refused) {
        EXPECT_EQ(SetAccessCode(2, code), error) << (code != nullptr ? code : "(null)");
    }
    // Levels 0 and 3 fall outside 1 and 2 and give ACCESS_ERROR_LEVEL even though "omega" is a
    // valid code.
    EXPECT_EQ(SetAccessCode(0, "omega"), ACCESS_ERROR_LEVEL);
    EXPECT_EQ(SetAccessCode(3, "omega"), ACCESS_ERROR_LEVEL);
    EXPECT_EQ(FileText(), before);
    EXPECT_EQ(CheckAccessCode("alpha"), 1);
    // After all the refusals, level 2 still reads as never set.
    EXPECT_EQ(AccessCodeState(2), ACCESS_CODE_NOT_SET);
}

TEST_F(AccessCodes, FileHoldsSaltedHashesOnlyWithOwnerRights)
{
    ASSERT_EQ(SetAccessCode(1, "lumoracode"), 0);
    ASSERT_EQ(SetAccessCode(2, "lumoracode"), 0);
    // The plain code must not appear anywhere in the file, while an argon2id hash string must.
    std::string text = FileText();
    EXPECT_EQ(text.find("lumoracode"), std::string::npos);
    EXPECT_NE(text.find("$argon2id$"), std::string::npos);
    // The same code twice gives two different hashes.
    EXPECT_NE(StoredItem(kCodes, "FIRST ACCESS CODE HASH"), StoredItem(kCodes, kSecondHash));
    // Only the permission bits are compared: the new file must be 0600, read and write for its
    // owner only.
    struct stat st{};
    ASSERT_EQ(stat(SettingsPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(AccessCodes, ExistingFileGetsOwnerRightsOnSave)
{
    // An existing 0644 file that holds only a guard item (4660 decimal, which is 0x1234). Saving a
    // code must tighten it to 0600 and keep the guard.
    WriteFileText("[HARDWARE INFO]\r\nHARDWARE INFO GUARD = 4660\r\n\r\n");
    ASSERT_EQ(chmod(SettingsPath().c_str(), 0644), 0);
    ASSERT_EQ(SetAccessCode(1, "alpha"), 0);
    struct stat st{};
    ASSERT_EQ(stat(SettingsPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(HardwareInfoGuard(), 0x1234);
}

// One change made to the stored second-level hash text before the checks run.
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
    // Read back through the INI reader so that a hash stored in several pieces comes back whole.
    std::string hash = StoredItem(kCodes, kSecondHash);
    ASSERT_FALSE(hash.empty());
    // ReplaceItem rewrites the whole file with only the known items, with the second hash swapped
    // for the changed text.
    ReplaceItem(kCodes, kSecondHash, GetParam().change(hash));

    // In every row the changed hash no longer accepts "omega".
    EXPECT_EQ(CheckAccessCode("omega"), ACCESS_LEVEL_NONE);
    if (GetParam().detectable) {
        EXPECT_EQ(CheckAccessCode("alpha"), ACCESS_LEVEL_NONE);
        EXPECT_FALSE(AccessCodesConfigured());
        EXPECT_EQ(AccessCodeState(2), ACCESS_CODE_UNUSABLE);
    } else {
        // A changed digest still looks like a hash; it just matches nothing.
        EXPECT_EQ(CheckAccessCode("alpha"), ACCESS_LEVEL_FIRST);
    }
    // The first-level item keeps the state SET even when the tampered second item makes the whole
    // file accept nothing.
    EXPECT_EQ(AccessCodeState(1), ACCESS_CODE_SET);

    // Setting level 2 again overwrites the bad item, and both codes work once more.
    ASSERT_EQ(SetAccessCode(2, "omega"), 0);
    EXPECT_EQ(CheckAccessCode("omega"), ACCESS_LEVEL_SECOND);
    EXPECT_EQ(CheckAccessCode("alpha"), ACCESS_LEVEL_FIRST);
}

// Replaces the first occurrence of from. If from is absent, it records a test failure and returns
// the text unchanged, so a row cannot pass without its change having been made.
std::string ReplaceOnce(std::string text, const std::string& from, const std::string& to)
{
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// Every row except DigestChanged is marked detectable: a memory or pass parameter that differs
// from the stored one, another algorithm name, a digest too short or too long, or text that is not
// a hash at all.
INSTANTIATE_TEST_SUITE_P(
    Table, TamperedHash,
    ::testing::Values(
        TamperCase{"DigestChanged",
                   [](std::string h) {
                       // The tenth character from the end falls in the digest at the end of the
                       // string. Swapping it between 'A' and 'B' changes it whatever it was.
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
    // The length 24 is given explicitly because the text starts with a NUL byte, where the char*
    // constructor would stop. 5000 bytes of 0x01 are then appended.
    std::string junk("\x00\xff[ACCESS CODES\r\n=\"\"\"\\x\n[\n", 24);
    junk += std::string(5000, '\x01');
    WriteFileText(junk);
    EXPECT_EQ(CheckAccessCode("alpha"), ACCESS_LEVEL_NONE);
    EXPECT_FALSE(AccessCodesConfigured());
    // A file that cannot be parsed also leaves the guard at its default.
    EXPECT_EQ(HardwareInfoGuard(), DEFAULT_HARDWARE_INFO_GUARD);
    // Setting a code still succeeds over the junk, and the new code is then accepted.
    ASSERT_EQ(SetAccessCode(1, "alpha"), 0);
    EXPECT_EQ(CheckAccessCode("alpha"), ACCESS_LEVEL_FIRST);
}

TEST_F(AccessCodes, DirectoryInPlaceOfFileAcceptsNothingAndIsNotChanged)
{
    // A directory takes the place of the settings file.
    ASSERT_TRUE(std::filesystem::create_directory(SettingsPath()));
    AccessCodesRefusal refusal;
    // The refusal is reported on stderr (the FileRefusal test checks the text). It is captured
    // here only to keep the test output quiet.
    testing::internal::CaptureStderr();
    EXPECT_EQ(CheckAccessCode("alpha", &refusal), ACCESS_LEVEL_NONE);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(refusal.reason, ACCESS_FILE_NOT_PLAIN);
    EXPECT_EQ(SetAccessCode(1, "alpha"), ACCESS_ERROR_UNSAFE);
    EXPECT_EQ(SetHardwareInfoGuard(7), ACCESS_ERROR_UNSAFE);
    EXPECT_EQ(ClearAccessCode(0), ACCESS_ERROR_WRITE);  // a file cannot replace a directory
    EXPECT_TRUE(std::filesystem::is_directory(SettingsPath()));
    EXPECT_EQ(HardwareInfoGuard(), DEFAULT_HARDWARE_INFO_GUARD);
}

// The bytes of a file holding the codes "alpha" and "omega" and the guard 0x1234,
// hashed once for all the rows below.
const std::string& SampleFile()
{
    // Built once in its own temporary directory. The override is pointed there, the three values
    // are set, the bytes are copied out, then the override is cleared and the directory removed.
    // An empty result means some step failed, and every caller asserts it is not empty. Because
    // this clears the override, callers set it back to their own dir_ afterwards.
    static const std::string text = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "access-sample-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            return std::string();
        }
        SetProjectDirOverride(pattern.c_str());
        std::string bytes;
        if (SetAccessCode(1, "alpha") == 0 && SetAccessCode(2, "omega") == 0 && SetHardwareInfoGuard(0x1234) == 0) {
            std::ifstream in(pattern + "/" + ACCESS_CODES_FILE_NAME, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        SetProjectDirOverride(nullptr);
        std::filesystem::remove_all(pattern);
        return bytes;
    }();
    return text;
}

// "nobody", or another id when the tests run as nobody: neither the test's user nor root.
const uid_t kOtherUser = geteuid() == 65534 ? 65533 : 65534;

// Makes the sample file, then changes it or its directory. Empty, or why the row cannot be
// arranged by this user (only a change of owner needs rights a plain user lacks).
using Arrange = std::function<std::string(const std::string& dir, const std::string& file)>;

// Sets the rights of the file and of its directory. A chmod failure returns "chmod failed", which
// the test turns into a failure rather than a skip.
Arrange Rights(mode_t file, mode_t dir = 0700)
{
    return [file, dir](const std::string& d, const std::string& f) {
        return chmod(f.c_str(), file) == 0 && chmod(d.c_str(), dir) == 0 ? "" : "chmod failed";
    };
}

// Gives the file or its directory to kOtherUser and leaves the group unchanged (-1). EPERM means
// this user may not give files away, so it returns a skip reason. Any other error contains
// "failed" and fails the row.
Arrange Owner(bool ofDirectory)
{
    return [ofDirectory](const std::string& d, const std::string& f) -> std::string {
        const std::string& target = ofDirectory ? d : f;
        if (chown(target.c_str(), kOtherUser, static_cast<gid_t>(-1)) == 0) {
            return "";
        }
        return errno == EPERM ? "giving a file to another user needs root here" : "chown failed";
    };
}

struct RefusalCase {
    const char* name;
    Arrange arrange;
    int reason;        // ACCESS_FILE_USABLE: the file is used
    // Zero means the test does not compare the mode.
    unsigned mode;     // the rights the refusal names (file's or directory's)
    bool readable;     // the refused file is still read for its guard value
    const char* said;  // part of what the refusal says
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

// Some rows leave the directory 0777, 0770 or 01777. It is set back to 0700 before the base
// TearDown removes it.
class FileRefusal : public TempProgramDir, public ::testing::WithParamInterface<RefusalCase> {
protected:
    void TearDown() override
    {
        chmod(dir_.c_str(), 0700);
        TempProgramDir::TearDown();
    }
};

// Only a plain file that no one but this user (or root) could have written, in a directory
// likewise, is used; anything else accepts no code, says why, and refuses every change.
TEST_P(FileRefusal, OnlyAFileNoOneElseCouldHaveWrittenIsUsed)
{
    const RefusalCase& c = GetParam();
    ASSERT_FALSE(SampleFile().empty());
    SetProjectDirOverride(dir_.c_str());  // made elsewhere the first time
    WriteFileText(SampleFile());
    // The file starts at 0600, so each row's arrange step makes the only change.
    ASSERT_EQ(chmod(SettingsPath().c_str(), 0600), 0);
    const std::string skip = c.arrange(dir_, SettingsPath());
    if (!skip.empty()) {
        // A reason containing "failed" means the row could not be arranged, and the test fails.
        // Any other reason is a skip.
        ASSERT_EQ(skip.find("failed"), std::string::npos) << skip;
        GTEST_SKIP() << skip;
    }
    const std::string before = FileText();

    testing::internal::CaptureStderr();
    AccessCodesRefusal refusal;
    // Preset to -1 so that a call that never fills in the reason cannot pass as ACCESS_FILE_USABLE
    // (a possible expected value).
    refusal.reason = -1;
    // Only the first check gets the refusal out-parameter. The second shows that level 2 is
    // refused the same way without it.
    const int first = CheckAccessCode("alpha", &refusal);
    const int second = CheckAccessCode("omega");
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(refusal.reason, c.reason);
    // The last refusal is also kept where AccessCodesFileRefusal can return it after the check.
    EXPECT_EQ(AccessCodesFileRefusal().reason, c.reason);
    if (c.reason == ACCESS_FILE_USABLE) {
        EXPECT_EQ(first, ACCESS_LEVEL_FIRST);
        EXPECT_EQ(second, ACCESS_LEVEL_SECOND);
        // A usable file writes nothing to stderr.
        EXPECT_EQ(said, "");
        EXPECT_TRUE(AccessCodesConfigured());
        EXPECT_EQ(HardwareInfoGuard(), 0x1234);
        return;
    }
    EXPECT_EQ(first, ACCESS_LEVEL_NONE);
    EXPECT_EQ(second, ACCESS_LEVEL_NONE);
    if (c.mode != 0) {
        EXPECT_EQ(refusal.mode, c.mode);
    }
    // An owner refusal carries the owner's uid, and the text names it as "(user id N)".
    if (c.reason == ACCESS_FILE_OTHER_OWNER || c.reason == ACCESS_DIR_OTHER_OWNER) {
        EXPECT_EQ(refusal.owner, kOtherUser);
        EXPECT_NE(AccessCodesRefusalText(refusal).find("(user id " + std::to_string(kOtherUser) + ")"),
                  std::string::npos);
    }
    const std::string text = AccessCodesRefusalText(refusal);
    EXPECT_NE(text.find(c.said), std::string::npos) << text;
    // The stderr line is the path, then " is not used: ", then the same text that
    // AccessCodesRefusalText builds.
    EXPECT_NE(said.find(SettingsPath() + " is not used: " + text), std::string::npos) << said;
    EXPECT_FALSE(AccessCodesRefusalRemedy(refusal).empty());
    EXPECT_FALSE(AccessCodesConfigured());
    // Compared with NE because a refused file may show a level as NOT_SET or as UNUSABLE.
    EXPECT_NE(AccessCodeState(1), ACCESS_CODE_SET);
    EXPECT_NE(AccessCodeState(2), ACCESS_CODE_SET);
    // Every kind of change is refused with ACCESS_ERROR_UNSAFE, and the bytes must stay exactly as
    // they were.
    EXPECT_EQ(SetAccessCode(1, "beta"), ACCESS_ERROR_UNSAFE);
    EXPECT_EQ(ClearAccessCode(2), ACCESS_ERROR_UNSAFE);
    EXPECT_EQ(SetHardwareInfoGuard(7), ACCESS_ERROR_UNSAFE);
    EXPECT_EQ(FileText(), before);
    EXPECT_EQ(AccessCodesFileRefusal().reason, c.reason);
    // The guard is no secret: still used where the file can be read.
    EXPECT_EQ(HardwareInfoGuard(), c.readable ? 0x1234 : DEFAULT_HARDWARE_INFO_GUARD);
}

// Moves the sample file to real.ini and puts a relative symbolic link in its place, so the path
// still leads to the same bytes.
Arrange Symlink()
{
    return [](const std::string& d, const std::string& f) {
        const std::string real = d + "/real.ini";
        return rename(f.c_str(), real.c_str()) == 0 && symlink("real.ini", f.c_str()) == 0 ? "" : "symlink failed";
    };
}

// The owner's own files at 0600, 0644, 0640 and 0400 are used even where group or others may read
// them. Any write right for group or others, on the file or its directory, is refused, including
// the sticky 01777 directory. SymbolicLink is the one row whose guard is not read.
INSTANTIATE_TEST_SUITE_P(
    Table, FileRefusal,
    ::testing::Values(
        RefusalCase{"Own0600", Rights(0600), ACCESS_FILE_USABLE, 0, true, ""},
        RefusalCase{"Own0644", Rights(0644, 0755), ACCESS_FILE_USABLE, 0, true, ""},
        RefusalCase{"Own0640", Rights(0640), ACCESS_FILE_USABLE, 0, true, ""},
        RefusalCase{"Own0400", Rights(0400), ACCESS_FILE_USABLE, 0, true, ""},
        RefusalCase{"GroupWritable0620", Rights(0620), ACCESS_FILE_WRITABLE_BY_OTHERS, 0620, true,
                    "others than its owner can write it (rights 0620)"},
        RefusalCase{"GroupWritable0660", Rights(0660), ACCESS_FILE_WRITABLE_BY_OTHERS, 0660, true, "0660"},
        RefusalCase{"OthersWritable0602", Rights(0602), ACCESS_FILE_WRITABLE_BY_OTHERS, 0602, true, "0602"},
        RefusalCase{"OthersWritable0666", Rights(0666), ACCESS_FILE_WRITABLE_BY_OTHERS, 0666, true, "0666"},
        // Refused also when the program runs as root, who could read and write it anyway.
        RefusalCase{"AnotherUsersFile", Owner(false), ACCESS_FILE_OTHER_OWNER, 0600, true,
                    "it belongs to another user (user id "},
        RefusalCase{"OwnFileInDirectoryAnyoneCanWrite", Rights(0600, 0777), ACCESS_DIR_WRITABLE_BY_OTHERS, 0777,
                    true, "others than its owner can write its directory (rights 0777)"},
        RefusalCase{"OwnFileInGroupWritableDirectory", Rights(0600, 0770), ACCESS_DIR_WRITABLE_BY_OTHERS, 0770,
                    true, "0770"},
        RefusalCase{"OwnFileInStickySharedDirectory", Rights(0600, 01777), ACCESS_DIR_WRITABLE_BY_OTHERS, 01777,
                    true, "1777"},
        RefusalCase{"OwnFileInAnotherUsersDirectory", Owner(true), ACCESS_DIR_OTHER_OWNER, 0, true,
                    "its directory belongs to another user (user id "},
        RefusalCase{"SymbolicLink", Symlink(), ACCESS_FILE_SYMLINK, 0, false, "it is a symbolic link"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

// A file that is there but cannot be read accepts no code and names why: not "no such
// code". As the user who runs the program, with the system's reason (another user's
// 0600 file), and for a file too large to be ours; such a file is not changed either.
TEST_F(AccessCodes, AFileThatCannotBeReadNamesItsReason)
{
    ASSERT_FALSE(SampleFile().empty());
    SetProjectDirOverride(dir_.c_str());  // made elsewhere the first time
    WriteFileText(SampleFile());
    ASSERT_EQ(chmod(SettingsPath().c_str(), 0600), 0);
    const std::string before = FileText();

    // What a user who cannot read the file gets, checked where that user runs.
    const OtherUser user;
    // The directory is opened to 0755 so the other user can reach the file, while the file's 0600
    // keeps them from reading it.
    if (user.Usable()) {
        ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
        int report[2];
        // The check runs in another process, so its results come back through this pipe as
        // newline-separated fields.
        ASSERT_EQ(pipe(report), 0);
        const int ran = user.Run([&] {
            close(report[0]);
            testing::internal::CaptureStderr();
            AccessCodesRefusal refusal;
            const int level = CheckAccessCode("alpha", &refusal);
            const std::string said = testing::internal::GetCapturedStderr();
            const std::string text = std::to_string(level) + "\n" + std::to_string(refusal.reason) + "\n" +
                                     std::to_string(refusal.error) + "\n" + AccessCodesRefusalText(refusal) + "\n" +
                                     std::to_string(AccessCodesFileRefusal().reason) + "\n" +
                                     std::to_string(AccessCodeState(1)) + "\n" +
                                     std::to_string(SetAccessCode(1, "beta")) + "\n" +
                                     std::to_string(ClearAccessCode(0)) + "\n" + said;
            // Exit status 0 only if the whole report went out in one write.
            return write(report[1], text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? 0 : 1;
        });
        // The parent closes its write end so the read loop below ends once the child's copy is
        // gone too.
        close(report[1]);
        std::string got;
        char buffer[4096];
        for (ssize_t n; (n = read(report[0], buffer, sizeof buffer)) > 0;)
            got.append(buffer, static_cast<size_t>(n));
        close(report[0]);
        ASSERT_EQ(ran, 0) << "the check as user " << user.Uid() << " did not run";
        const std::string reason = "it cannot be read (Permission denied)";
        AccessCodesRefusal unreadable;
        unreadable.reason = ACCESS_FILE_UNREADABLE;
        unreadable.error = EACCES;
        // Expected: no level, reason UNREADABLE with EACCES, the refusal text, the same reason
        // from AccessCodesFileRefusal, state UNUSABLE, ACCESS_ERROR_READ from both change calls,
        // and a stderr line that ends with the remedy for an unreadable file.
        EXPECT_EQ(got, std::to_string(ACCESS_LEVEL_NONE) + "\n" + std::to_string(ACCESS_FILE_UNREADABLE) + "\n" +
                           std::to_string(EACCES) + "\n" + reason + "\n" + std::to_string(ACCESS_FILE_UNREADABLE) +
                           "\n" + std::to_string(ACCESS_CODE_UNUSABLE) + "\n" + std::to_string(ACCESS_ERROR_READ) +
                           "\n" + std::to_string(ACCESS_ERROR_READ) + "\n" + SettingsPath() + " is not used: " +
                           reason + ". No access code is accepted; " +
                           AccessCodesRefusalRemedy(unreadable) + ".\n");
        chmod(dir_.c_str(), 0700);
    }

    // Larger than any file we write: not read at all, by anyone.
    ASSERT_EQ(truncate(SettingsPath().c_str(), 65 * 1024), 0);
    const std::string large = FileText();
    testing::internal::CaptureStderr();
    AccessCodesRefusal refusal;
    EXPECT_EQ(CheckAccessCode("alpha", &refusal), ACCESS_LEVEL_NONE);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(refusal.reason, ACCESS_FILE_UNREADABLE);
    EXPECT_EQ(refusal.error, EFBIG);
    EXPECT_EQ(AccessCodesRefusalText(refusal), "it cannot be read (File too large)");
    EXPECT_NE(said.find(SettingsPath() + " is not used: it cannot be read (File too large)"), std::string::npos)
        << said;
    EXPECT_EQ(SetAccessCode(1, "beta"), ACCESS_ERROR_READ);
    EXPECT_EQ(FileText(), large);
    // Reported last so that the large-file part above still runs when the other user is not
    // available.
    if (!user.Usable())
        GTEST_SKIP() << "the check as a user who cannot read the file: " << user.WhyNot();
}

// A pipe in place of the file is refused without waiting for a writer.
TEST_F(AccessCodes, PipeInPlaceOfFileIsRefused)
{
    // A named pipe in place of the settings file.
    ASSERT_EQ(mkfifo(SettingsPath().c_str(), 0600), 0);
    // Held open for writing, so that even a blocking open or read would come back.
    const int writer = open(SettingsPath().c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    AccessCodesRefusal refusal;
    testing::internal::CaptureStderr();
    EXPECT_EQ(CheckAccessCode("alpha", &refusal), ACCESS_LEVEL_NONE);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(refusal.reason, ACCESS_FILE_NOT_PLAIN);
    EXPECT_EQ(AccessCodesRefusalText(refusal), "it is not a plain file");
    EXPECT_EQ(SetAccessCode(1, "alpha"), ACCESS_ERROR_UNSAFE);
    close(writer);
}

// Clearing both codes leaves nothing of anyone else's to accept: it replaces a refused file
// by a plain private one of this user, through a new file renamed over it (a link in its
// place is replaced, what it leads to is untouched), where the directory lets the user
// replace it: also one of another user. Not in a refused directory, and not a file that
// nobody may write (one made read-only), also as root.
TEST_F(AccessCodes, ClearingBothReplacesARefusedFile)
{
    ASSERT_FALSE(SampleFile().empty());
    SetProjectDirOverride(dir_.c_str());  // made elsewhere the first time
    // The new file's rights must not depend on the umask; restored however the test ends.
    struct UmaskGuard {
        // umask(0) returns the mask that was in force, which the destructor restores.
        mode_t before = umask(0);
        ~UmaskGuard() { umask(before); }
    } umaskGuard;
    // Each row gives the expected result of ClearAccessCode(0) and whether the 0x1234 guard
    // survives. After a link is replaced, the guard falls back to the default.
    const struct {
        const char* name;
        Arrange arrange;
        int result;
        bool guardKept;
    } rows[] = {
        {"writable by others", Rights(0666), 0, true},
        {"another user's", Owner(false), 0, true},
        {"read-only 0400", Rights(0400), ACCESS_ERROR_WRITE, true},
        {"read-only 0444", Rights(0444), ACCESS_ERROR_WRITE, true},
        {"symbolic link", Symlink(), 0, false},
        {"directory anyone can write", Rights(0600, 0777), ACCESS_ERROR_UNSAFE, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts from a 0700 directory and a fresh 0600 sample file. A real.ini left
        // behind by the link row is removed first.
        chmod(dir_.c_str(), 0700);
        std::filesystem::remove(SettingsPath());
        std::filesystem::remove(dir_ + "/real.ini");
        WriteFileText(SampleFile());
        chmod(SettingsPath().c_str(), 0600);
        const std::string skip = row.arrange(dir_, SettingsPath());
        if (!skip.empty()) {
            EXPECT_EQ(skip.find("failed"), std::string::npos) << skip;
            // Rows this user cannot arrange are skipped. A "failed" reason has already recorded a
            // failure above.
            continue;
        }
        struct stat before{};
        // lstat, so that a link is compared as the link itself rather than as the file it leads
        // to.
        ASSERT_EQ(lstat(SettingsPath().c_str(), &before), 0);
        const std::string text = FileText();
        ASSERT_EQ(ClearAccessCode(0), row.result);
        struct stat after{};
        ASSERT_EQ(lstat(SettingsPath().c_str(), &after), 0);
        if (row.result != 0) {
            // On refusal the inode, mode, owner and bytes are all unchanged, so the file was
            // neither replaced nor rewritten.
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(after.st_mode, before.st_mode);
            EXPECT_EQ(after.st_uid, before.st_uid);
            EXPECT_EQ(FileText(), text);
            continue;
        }
        // On success the path holds a regular 0600 file owned by the effective user. It is usable
        // and configures no code.
        EXPECT_TRUE(S_ISREG(after.st_mode));
        EXPECT_EQ(after.st_mode & 07777, 0600u);
        EXPECT_EQ(after.st_uid, geteuid());
        EXPECT_EQ(AccessCodesFileRefusal().reason, ACCESS_FILE_USABLE);
        EXPECT_FALSE(AccessCodesConfigured());
        EXPECT_EQ(HardwareInfoGuard(), row.guardKept ? 0x1234 : DEFAULT_HARDWARE_INFO_GUARD);
        // Replacing the link must leave the file it led to with the sample bytes.
        if (S_ISLNK(before.st_mode)) {
            std::ifstream in(dir_ + "/real.ini", std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
                      SampleFile());
        }
    }
    chmod(dir_.c_str(), 0700);
    // No temporary file stays behind.
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
    }
}

// Nothing is written into a directory others can write, not even a first file.
TEST_F(AccessCodes, NoFileIsMadeInADirectoryOthersCanWrite)
{
    // With the directory open to everyone, neither a check nor any change creates a file.
    ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);
    EXPECT_EQ(CheckAccessCode("alpha"), ACCESS_LEVEL_NONE);
    EXPECT_EQ(AccessCodesFileRefusal().reason, ACCESS_DIR_WRITABLE_BY_OTHERS);
    EXPECT_EQ(SetAccessCode(1, "alpha"), ACCESS_ERROR_UNSAFE);
    EXPECT_EQ(SetHardwareInfoGuard(7), ACCESS_ERROR_UNSAFE);
    EXPECT_EQ(ClearAccessCode(0), 0);  // nothing there to clear
    EXPECT_FALSE(std::filesystem::exists(SettingsPath()));
    chmod(dir_.c_str(), 0700);
}

TEST_F(AccessCodes, ClearRemovesOneOrBothAndKeepsTheGuard)
{
    EXPECT_EQ(ClearAccessCode(0), 0);
    EXPECT_FALSE(std::filesystem::exists(SettingsPath()));  // nothing to clear, nothing written

    ASSERT_EQ(SetAccessCode(1, "alpha"), 0);
    ASSERT_EQ(SetAccessCode(2, "omega"), 0);
    ASSERT_EQ(SetHardwareInfoGuard(0x1234), 0);
    ASSERT_EQ(ClearAccessCode(1), 0);
    // Clearing level 1 leaves level 2 working and the guard in place.
    EXPECT_EQ(CheckAccessCode("alpha"), ACCESS_LEVEL_NONE);
    EXPECT_EQ(CheckAccessCode("omega"), ACCESS_LEVEL_SECOND);
    EXPECT_EQ(AccessCodeState(1), ACCESS_CODE_NOT_SET);

    ASSERT_EQ(ClearAccessCode(0), 0);
    EXPECT_EQ(CheckAccessCode("omega"), ACCESS_LEVEL_NONE);
    EXPECT_FALSE(AccessCodesConfigured());
    EXPECT_EQ(HardwareInfoGuard(), 0x1234);
    // 0 clears both levels, and 3 is outside the range.
    EXPECT_EQ(ClearAccessCode(3), ACCESS_ERROR_LEVEL);
}

TEST_F(AccessCodes, WipeClearsTheBuffer)
{
    char buffer[32] = "secretword";
    WipeAccessCode(buffer, sizeof buffer);
    // All 32 bytes must be zero, not only the ten letters and their terminator.
    EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(sizeof buffer, '\0'));
}

using HardwareGuard = TempProgramDir;

TEST_F(HardwareGuard, DefaultWithoutFileOrItem)
{
    uint16_t value = 0;
    // ReadHardwareInfoGuard returns 0 when it gives the default, 1 when it read an item, and
    // ACCESS_ERROR_GUARD when the item is malformed. In each case it writes a value.
    EXPECT_EQ(ReadHardwareInfoGuard(&value), 0);
    EXPECT_EQ(value, DEFAULT_HARDWARE_INFO_GUARD);
    // 0x4857 is the value of DEFAULT_HARDWARE_INFO_GUARD, 18519 in decimal as the tool's status
    // prints it.
    EXPECT_EQ(HardwareInfoGuard(), 0x4857);
    ASSERT_EQ(SetAccessCode(1, "alpha"), 0);
    // Saving a code writes no guard item, so the default stays.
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
    // Stored in decimal: 0xBEEF is written as 48879.
    EXPECT_NE(FileText().find("HARDWARE INFO GUARD = 48879"), std::string::npos);
    EXPECT_EQ(CheckAccessCode("alpha"), ACCESS_LEVEL_FIRST);
    ASSERT_EQ(SetHardwareInfoGuard(0), 0);
    // 0 is kept as a real guard value and does not fall back to the default.
    EXPECT_EQ(HardwareInfoGuard(), 0);
}

TEST_F(HardwareGuard, MalformedValueFallsBackToDefaultAndIsKeptOnRewrite)
{
    // Text that is not a number, anything above 65535, a negative value and the 0x form give
    // ACCESS_ERROR_GUARD and the default. An empty value counts as no item (0, default). 65535 is
    // the largest value read back.
    const std::vector<std::pair<const char*, int>> values = {
        {"abc", ACCESS_ERROR_GUARD}, {"70000", ACCESS_ERROR_GUARD}, {"65536", ACCESS_ERROR_GUARD},
        {"-1", ACCESS_ERROR_GUARD},  {"0x4857", ACCESS_ERROR_GUARD}, {"", 0},
        {"65535", 1},
    };
    for (const auto& [text, result] : values) {
        WriteFileText(std::string("[HARDWARE INFO]\r\nHARDWARE INFO GUARD = ") + text + "\r\n\r\n");
        // Preset to 1 so each call must be seen to write a value.
        uint16_t value = 1;
        EXPECT_EQ(ReadHardwareInfoGuard(&value), result) << text;
        EXPECT_EQ(value, result == 1 ? 65535 : DEFAULT_HARDWARE_INFO_GUARD) << text;
    }
    WriteFileText("[HARDWARE INFO]\r\nHARDWARE INFO GUARD = abc\r\n\r\n");
    ASSERT_EQ(SetAccessCode(1, "alpha"), 0);
    // A rewrite copies the malformed text unchanged while the guard still reads as the default.
    EXPECT_EQ(StoredItem("HARDWARE INFO", "HARDWARE INFO GUARD"), "abc");
    EXPECT_EQ(HardwareInfoGuard(), DEFAULT_HARDWARE_INFO_GUARD);
}

}  // namespace
