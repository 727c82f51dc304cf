#include "platform/utility/utility.h"
#include "tests/small_fs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class UtilityFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/lumora_utility_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override
    {
        SetProjectDirOverride(nullptr);
        fs::remove_all(dir);
    }
    std::string Path(const char* name) const { return (dir / name).string(); }
    static std::string Contents(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    fs::path dir;
};

std::string LocalText(const char* format)
{
    time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    char text[32];
    strftime(text, sizeof text, format, &local);
    return text;
}

}  // namespace

TEST(UtilityTimer, IsMonotonicSeconds)
{
    double first = Timer();
    double second = Timer();
    EXPECT_GE(second, first);
    EXPECT_GT(first, 0.0);
}

TEST(UtilityDateTime, DateAndTimeAreSingleLocalTokens)
{
    // Retry once in case the clock crossed a second between the two reads.
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::string date = DateStr();
        std::string time = TimeStr();
        EXPECT_TRUE(std::regex_match(date, std::regex(R"(\d\d-\d\d-\d\d\d\d)"))) << date;
        EXPECT_TRUE(std::regex_match(time, std::regex(R"(\d\d:\d\d:\d\d)"))) << time;
        if (date == LocalText("%m-%d-%Y") && time == LocalText("%H:%M:%S")) {
            return;
        }
    }
    ADD_FAILURE() << "date or time text differs from the local clock";
}

TEST(UtilityProjectDir, IsTheDirectoryOfTheRunningProgram)
{
    char dir[MAX_PATHNAME_LEN];
    ASSERT_EQ(GetProjectDir(dir), 0);
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    exe[n] = '\0';
    EXPECT_EQ(std::string(dir), fs::path(exe).parent_path().string());
    EXPECT_NE(dir[std::strlen(dir) - 1], '/');
}

TEST(UtilityProjectDir, OverrideAndRestore)
{
    char real[MAX_PATHNAME_LEN];
    ASSERT_EQ(GetProjectDir(real), 0);
    char dir[MAX_PATHNAME_LEN];
    SetProjectDirOverride("/tmp/somewhere/");
    ASSERT_EQ(GetProjectDir(dir), 0);
    EXPECT_STREQ(dir, "/tmp/somewhere");
    SetProjectDirOverride(std::string(400, 'a').c_str());
    EXPECT_LT(GetProjectDir(dir), 0);
    SetProjectDirOverride(nullptr);
    ASSERT_EQ(GetProjectDir(dir), 0);
    EXPECT_STREQ(dir, real);
}

TEST(UtilitySplitPath, Table)
{
    struct Case {
        const char* path;
        const char* dir;
        const char* file;
    } cases[] = {
        {"/home/user/Parameter.ini", "/home/user/", "Parameter.ini"},
        {"Parameter.ini", "", "Parameter.ini"},
        {"/home/user/", "/home/user/", ""},
        {"/file", "/", "file"},
        {"", "", ""},
        {"rel/dir/a.b.c", "rel/dir/", "a.b.c"},
    };
    for (const Case& c : cases) {
        char drive[MAX_PATHNAME_LEN] = "x";
        char dir[MAX_PATHNAME_LEN];
        char file[MAX_PATHNAME_LEN];
        EXPECT_EQ(SplitPath(c.path, drive, dir, file), 0);
        EXPECT_STREQ(drive, "") << c.path;
        EXPECT_STREQ(dir, c.dir) << c.path;
        EXPECT_STREQ(file, c.file) << c.path;
        // drive + dir + file gives the path back.
        EXPECT_EQ(std::string(drive) + dir + file, c.path);
    }
}

TEST(UtilitySplitPath, NullOutputsAndOverlongPathsAreSafe)
{
    char file[MAX_PATHNAME_LEN];
    EXPECT_EQ(SplitPath("/a/b", nullptr, nullptr, file), 0);
    EXPECT_STREQ(file, "b");
    std::string longPath = "/" + std::string(500, 'd') + "/" + std::string(500, 'f');
    char dir[MAX_PATHNAME_LEN];
    EXPECT_EQ(SplitPath(longPath.c_str(), nullptr, dir, file), 0);
    EXPECT_EQ(std::strlen(dir), static_cast<size_t>(MAX_PATHNAME_LEN - 1));
    EXPECT_EQ(std::strlen(file), static_cast<size_t>(MAX_PATHNAME_LEN - 1));
}

TEST_F(UtilityFiles, GetFileInfoReportsExistenceAndSize)
{
    long size = -5;
    EXPECT_EQ(GetFileInfo(Path("missing").c_str(), &size), 0);
    EXPECT_EQ(GetFileInfo(Path("missing/below").c_str(), nullptr), 0);
    std::ofstream(Path("f"), std::ios::binary) << "12345";
    EXPECT_EQ(GetFileInfo(Path("f").c_str(), &size), 1);
    EXPECT_EQ(size, 5);
    EXPECT_EQ(GetFileInfo(Path("f").c_str(), nullptr), 1);
    EXPECT_EQ(GetFileInfo(dir.c_str(), &size), 0);
}

TEST_F(UtilityFiles, AppendModeWritesEveryLineAtTheEnd)
{
    std::string path = Path("RecordFile.dat");
    for (const char* line : {"first\n", "second\r\n"}) {
        int handle = OpenFile(path.c_str(), VAL_READ_WRITE, VAL_APPEND, VAL_ASCII);
        ASSERT_GE(handle, 0);
        EXPECT_EQ(WriteFile(handle, line, std::strlen(line)), static_cast<int>(std::strlen(line)));
        EXPECT_EQ(CloseFile(handle), 0);
    }
    EXPECT_EQ(Contents(path), "first\nsecond\r\n");  // no line-end translation
    struct stat info{};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(info.st_mode & 0777, 0644u & ~mask);
}

TEST_F(UtilityFiles, TruncateAndReadOnlyModes)
{
    std::string path = Path("f");
    std::ofstream(path, std::ios::binary) << "old contents";
    int handle = OpenFile(path.c_str(), VAL_WRITE_ONLY, VAL_TRUNCATE, VAL_BINARY);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(WriteFile(handle, "new", 3), 3);
    CloseFile(handle);
    EXPECT_EQ(Contents(path), "new");

    EXPECT_EQ(OpenFile(Path("absent").c_str(), VAL_READ_ONLY, VAL_OPEN_AS_IS, VAL_BINARY), -1);
    EXPECT_EQ(GetFileInfo(Path("absent").c_str(), nullptr), 0);
    handle = OpenFile(path.c_str(), VAL_READ_ONLY, VAL_TRUNCATE, VAL_BINARY);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(WriteFile(handle, "x", 1), -1);
    CloseFile(handle);
    EXPECT_EQ(Contents(path), "new");  // read-only never truncates
}

TEST_F(UtilityFiles, FailuresAnswerMinusOne)
{
    EXPECT_EQ(OpenFile(Path("no/such/dir/f").c_str(), VAL_READ_WRITE, VAL_APPEND, VAL_ASCII), -1);
    EXPECT_EQ(WriteFile(-1, "x", 1), -1);
    EXPECT_EQ(CloseFile(-1), -1);
    EXPECT_LT(DeleteFile(Path("missing").c_str()), 0);
    std::ofstream(Path("gone")) << "x";
    EXPECT_EQ(DeleteFile(Path("gone").c_str()), 0);
    EXPECT_EQ(GetFileInfo(Path("gone").c_str(), nullptr), 0);
}

// Whether a file may be written is decided by its permission bits for the class the
// user falls in, also for the superuser: what the user made read-only is opened for
// reading only, never truncated and never deleted.
TEST_F(UtilityFiles, AFileTheUserMayNotWriteIsKept)
{
    // Neither the test's user nor root; its group is not the test's.
    const uid_t other = geteuid() == 65534 ? 65533 : 65534;
    struct Row {
        const char* name;
        mode_t mode;
        bool ownedByOther;  // another user's file (needs root to arrange)
        bool ourGroup;      // with the test's group (else a group the test is not in)
        bool writable;
    } rows[] = {
        {"own 0644", 0644, false, true, true},
        {"own 0200", 0200, false, true, true},
        {"own 0444", 0444, false, true, false},
        {"own 0400", 0400, false, true, false},
        {"own 0066", 0066, false, true, false},  // only others may write it
        {"another user's 0644", 0644, true, false, false},
        {"another user's 0646", 0646, true, false, true},
        {"another user's 0664 of our group", 0664, true, true, true},
        {"another user's 0646 of our group", 0646, true, true, false},
    };
    const gid_t notOurs = getegid() == 65534 ? 65533 : 65534;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = Path("RecordFile.dat");
        std::ofstream(path, std::ios::binary) << "old contents";
        if (row.ownedByOther && chown(path.c_str(), other, row.ourGroup ? getegid() : notOurs) != 0) {
            EXPECT_EQ(errno, EPERM);  // giving a file away needs root
            fs::remove(path);
            continue;
        }
        ASSERT_EQ(chmod(path.c_str(), row.mode), 0);
        const struct {
            int mode, action;
        } opens[] = {{VAL_READ_WRITE, VAL_APPEND}, {VAL_WRITE_ONLY, VAL_TRUNCATE}, {VAL_READ_WRITE, VAL_OPEN_AS_IS}};
        for (const auto& o : opens) {
            errno = 0;
            const int handle = OpenFile(path.c_str(), o.mode, o.action, VAL_ASCII);
            if (row.writable) {
                EXPECT_GE(handle, 0);
            } else {
                EXPECT_EQ(handle, -1);
                EXPECT_EQ(errno, EACCES);
            }
            if (handle >= 0)
                CloseFile(handle);
            if (!row.writable) {
                EXPECT_EQ(Contents(path), "old contents");
            }
        }
        if (!row.writable) {
            errno = 0;
            EXPECT_LT(DeleteFile(path.c_str()), 0);
            EXPECT_EQ(errno, EACCES);
            EXPECT_EQ(GetFileInfo(path.c_str(), nullptr), 1);
            struct stat info{};
            ASSERT_EQ(stat(path.c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 07777, row.mode);
            // Reading stays possible where the bits allow it.
            if (row.mode & 0444) {
                const int handle = OpenFile(path.c_str(), VAL_READ_ONLY, VAL_OPEN_AS_IS, VAL_ASCII);
                EXPECT_GE(handle, 0);
                CloseFile(handle);
            }
        } else {
            EXPECT_EQ(DeleteFile(path.c_str()), 0);
        }
        fs::remove(path);
    }
    // A link may go whatever it leads to; what it leads to stays.
    const std::string target = Path("kept.dat");
    std::ofstream(target, std::ios::binary) << "kept";
    ASSERT_EQ(chmod(target.c_str(), 0444), 0);
    ASSERT_EQ(symlink(target.c_str(), Path("link.dat").c_str()), 0);
    EXPECT_EQ(OpenFile(Path("link.dat").c_str(), VAL_READ_WRITE, VAL_APPEND, VAL_ASCII), -1);
    EXPECT_EQ(DeleteFile(Path("link.dat").c_str()), 0);
    EXPECT_EQ(Contents(target), "kept");
}

// On a disk that fills, an append is all or nothing: the bytes a write got out before
// the disk was full is cut off again, so the next append does not continue it.
TEST_F(UtilityFiles, AppendOnAFullDiskIsWholeOrNothing)
{
    SmallFilesystem small(64 * 1024);
    if (!small.Mounted())
        GTEST_SKIP() << small.WhyNot();
    const std::string path = small.Path("RecordFile.dat");
    // The file holds most of one page, so the next write gets part of its bytes out.
    const std::string old(4000, 'o');
    int handle = OpenFile(path.c_str(), VAL_READ_WRITE, VAL_APPEND, VAL_ASCII);
    ASSERT_GE(handle, 0);
    ASSERT_EQ(AppendToFile(handle, old.data(), old.size()), static_cast<int>(old.size()));
    ASSERT_EQ(CloseFile(handle), 0);
    ASSERT_TRUE(small.Fill(0));

    const std::string line = std::string(198, 'n') + "\r\n";
    handle = OpenFile(path.c_str(), VAL_READ_WRITE, VAL_APPEND, VAL_ASCII);
    ASSERT_GE(handle, 0);
    errno = 0;
    EXPECT_EQ(AppendToFile(handle, line.data(), line.size()), -1);
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_EQ(CloseFile(handle), 0);
    EXPECT_EQ(Contents(path), old);

    small.Release();
    handle = OpenFile(path.c_str(), VAL_READ_WRITE, VAL_APPEND, VAL_ASCII);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(AppendToFile(handle, line.data(), line.size()), static_cast<int>(line.size()));
    EXPECT_EQ(CloseFile(handle), 0);
    EXPECT_EQ(Contents(path), old + line);
}

TEST_F(UtilityFiles, SameFileComparesTheFileNotItsName)
{
    const std::string file = Path("AccessCodes.ini");
    std::ofstream(file) << "x";
    std::ofstream(Path("other.ini")) << "x";
    fs::create_directory(dir / "sub");
    ASSERT_EQ(link(file.c_str(), Path("hard.ini").c_str()), 0);
    ASSERT_EQ(symlink(file.c_str(), Path("soft.ini").c_str()), 0);
    ASSERT_EQ(symlink(dir.c_str(), Path("dirlink").c_str()), 0);
    const struct {
        std::string path;
        std::string other;
        int same;
    } rows[] = {
        {file, file, 1},
        {dir.string() + "/./AccessCodes.ini", file, 1},
        {dir.string() + "/sub/../AccessCodes.ini", file, 1},
        {Path("dirlink") + "/AccessCodes.ini", file, 1},
        {Path("hard.ini"), file, 1},
        {Path("soft.ini"), file, 1},
        {Path("other.ini"), file, 0},
        {Path("sub/AccessCodes.ini"), file, 0},
        // Neither exists yet: the same name in the same directory.
        {Path("dirlink") + "/LogoSettings.ini", Path("LogoSettings.ini"), 1},
        {Path("sub/LogoSettings.ini"), Path("LogoSettings.ini"), 0},
        {Path("Logosettings.ini"), Path("LogoSettings.ini"), 0},
        {Path("LogoSettings.ini"), file, 0},
        {"", file, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(SameFile(row.path.c_str(), row.other.c_str()), row.same);
        EXPECT_EQ(SameFile(row.other.c_str(), row.path.c_str()), row.same);
    }
}
