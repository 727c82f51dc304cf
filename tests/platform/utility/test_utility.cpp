#include "platform/utility/utility.h"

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
