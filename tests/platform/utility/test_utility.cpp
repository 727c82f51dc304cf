#include "platform/utility/replace_file.h"
#include "platform/utility/utility.h"
#include "tests/file_nodes.h"
#include "tests/other_user.h"
#include "tests/run_command.h"
#include "tests/small_fs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <iostream>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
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

// Who may write a file is the system's answer: for a write in place the open's (the
// rights of the user's class, ACLs, the superuser's rights), for a replacement and a
// deletion the directory's. The one rule of our own: a file that nobody may write is
// kept, also for the superuser. A file written stays what it was: its owner and group
// (as far as the writer may give them), its rights and its ACL. Each row is tried by
// the test itself (root where it runs as root) or by another user, in a plain
// directory and on a small filesystem.
namespace rights {

enum class Writer { Test, Other };

struct Place {
    std::string dir;
    std::string file;
};

// Owner, group and rights of a path; "" or why it could not be arranged.
std::string Give(const std::string& path, uid_t uid, gid_t gid, mode_t mode)
{
    if (chown(path.c_str(), uid, gid) != 0)
        return errno == EPERM ? "giving a file away needs root" : std::string("chown: ") + std::strerror(errno);
    return chmod(path.c_str(), mode) == 0 ? "" : std::string("chmod: ") + std::strerror(errno);
}

std::string Acl(const std::string& entry, const std::string& path)
{
    const int code = RunCommand({"setfacl", "-m", entry, path});
    if (code == 127)
        return "setfacl is missing (Debian package acl)";
    return code == 0 ? "" : "this filesystem takes no ACL (setfacl failed)";
}

using Arrange = std::function<std::string(const Place&, const OtherUser&)>;

// The directory and the file by owner and rights; acl entries for the other user after.
Arrange Layout(bool dirOther, mode_t dirMode, bool fileOther, mode_t fileMode, const char* fileAcl = nullptr,
               const char* dirAcl = nullptr)
{
    return [=](const Place& p, const OtherUser& user) {
        if ((dirOther || fileOther) && !user.Usable())
            return user.WhyNot();
        std::string why = Give(p.file, fileOther ? user.Uid() : geteuid(), fileOther ? user.Gid() : getegid(), fileMode);
        if (why.empty())
            why = Give(p.dir, dirOther ? user.Uid() : geteuid(), dirOther ? user.Gid() : getegid(), dirMode);
        const std::string who = "u:" + std::to_string(user.Uid()) + ":";
        // An entry with its own qualifier is for someone else than the other user.
        if (why.empty() && fileAcl != nullptr)
            why = Acl(std::strchr(fileAcl, ':') != nullptr ? fileAcl : who + fileAcl, p.file);
        if (why.empty() && dirAcl != nullptr)
            why = Acl(std::strchr(dirAcl, ':') != nullptr ? dirAcl : who + dirAcl, p.dir);
        return why;
    };
}

// A file of the test's own whose group is the other user's.
Arrange GroupFile(bool dirOther, mode_t dirMode, mode_t fileMode)
{
    return [=](const Place& p, const OtherUser& user) {
        if (!user.Usable())
            return user.WhyNot();
        std::string why = Give(p.file, geteuid(), user.Gid(), fileMode);
        if (why.empty())
            why = Give(p.dir, dirOther ? user.Uid() : geteuid(), dirOther ? user.Gid() : getegid(), dirMode);
        return why;
    };
}

struct Row {
    const char* name;
    Writer writer;
    Arrange arrange;
    int inPlace;  // 0, or the errno of the open for appending and for truncating
    int replace;  // of the replacement through a temporary file
    int remove;   // of the deletion
};

const char kOld[] = "old contents";

std::vector<Row> Rows()
{
    return {
        {"test over another user's 0644", Writer::Test, Layout(false, 0755, true, 0644), 0, 0, 0},
        {"test over another user's 0600 in that user's 0700 directory", Writer::Test, Layout(true, 0700, true, 0600),
         0, 0, 0},
        {"test over its own 0600", Writer::Test, Layout(false, 0755, false, 0600), 0, 0, 0},
        {"test over its own 0444", Writer::Test, Layout(false, 0755, false, 0444), EACCES, EACCES, EACCES},
        {"test over another user's 0400", Writer::Test, Layout(false, 0755, true, 0400), EACCES, EACCES, EACCES},
        {"user over the test's 0644 in the user's own directory", Writer::Other, Layout(true, 0755, false, 0644),
         EACCES, 0, 0},
        {"user over the test's 0646 in the test's directory", Writer::Other, Layout(false, 0755, false, 0646), 0,
         EACCES, EACCES},
        {"user over the test's 0666 in a sticky directory", Writer::Other, Layout(false, 01777, false, 0666), 0,
         EPERM, EPERM},
        {"user over its own 0444 in its own directory", Writer::Other, Layout(true, 0755, true, 0444), EACCES,
         EACCES, EACCES},
        {"user over the test's 0644 in the test's directory, both opened by ACLs", Writer::Other,
         Layout(false, 0755, false, 0644, "rw", "rwx"), 0, 0, 0},
        {"user over the test's 0666 that an ACL gives only to read, in the user's directory", Writer::Other,
         Layout(true, 0755, false, 0666, "r"), EACCES, 0, 0},
        // Only the group's or the others' write bit.
        {"test over its own 0060", Writer::Test, Layout(false, 0755, false, 0060), 0, 0, 0},
        {"test over another user's 0006 in that user's 0700 directory", Writer::Test, Layout(true, 0700, true, 0006),
         0, 0, 0},
        {"user over the test's 0006 in the test's directory", Writer::Other, Layout(false, 0755, false, 0006), 0,
         EACCES, EACCES},
        {"user over the test's 0060 of the user's group in the test's directory", Writer::Other,
         GroupFile(false, 0755, 0060), 0, EACCES, EACCES},
        {"user over the test's 0060 of the user's group in the user's directory", Writer::Other,
         GroupFile(true, 0755, 0060), 0, 0, 0},
        {"user over its own 0644 in the test's directory", Writer::Other, Layout(false, 0755, true, 0644), 0, EACCES,
         EACCES},
        {"user over its own 0060 in its own directory", Writer::Other, Layout(true, 0755, true, 0060), EACCES, 0,
         0},
        // What a replacement gives back: an ACL for someone else, set-id bits a change of
        // owner clears.
        {"test over another user's 0640 shared with a third user by an ACL", Writer::Test,
         Layout(false, 0755, true, 0640, "u:61234:rw"), 0, 0, 0},
        {"test over its own 0640 without an ACL, in a directory with a default ACL", Writer::Test,
         Layout(false, 0755, false, 0640, nullptr, "d:u:61234:rw"), 0, 0, 0},
        {"test over another user's 06750 in that user's directory", Writer::Test, Layout(true, 0755, true, 06750), 0,
         0, 0},
    };
}

int AppendLine(const std::string& path)
{
    const int handle = OpenFile(path.c_str(), VAL_READ_WRITE, VAL_APPEND, VAL_ASCII);
    if (handle < 0)
        return errno;
    const int written = WriteFile(handle, "+new", 4);
    const int error = errno;
    CloseFile(handle);
    return written == 4 ? 0 : error;
}

int Truncate(const std::string& path)
{
    const int handle = OpenFile(path.c_str(), VAL_WRITE_ONLY, VAL_TRUNCATE, VAL_BINARY);
    if (handle < 0)
        return errno;
    CloseFile(handle);
    return 0;
}

int Replace(const std::string& path)
{
    return ReplaceFileContents(path.c_str(), "new") ? 0 : errno;
}

int Remove(const std::string& path)
{
    return DeleteFile(path.c_str()) == 0 ? 0 : errno;
}

struct Operation {
    const char* name;
    int (*run)(const std::string&);
    int Row::*expected;
    const char* written;  // the file's contents after it succeeded; nullptr: gone
    bool anew = false;    // a new file takes the old one's place
};

const Operation kOperations[] = {
    {"append", AppendLine, &Row::inPlace, "old contents+new"},
    {"truncate", Truncate, &Row::inPlace, ""},
    {"replace", Replace, &Row::replace, "new", true},
    {"delete", Remove, &Row::remove, nullptr},
};

std::string Contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The access ACL as the filesystem keeps it ("" for none).
std::string AccessAcl(const std::string& path)
{
    char acl[4096];
    const ssize_t n = lgetxattr(path.c_str(), "system.posix_acl_access", acl, sizeof acl);
    return n > 0 ? std::string(acl, static_cast<size_t>(n)) : std::string();
}

size_t Entries(const std::string& dir)
{
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

// Every row and operation in a fresh directory below base (which others may pass).
void CheckRows(const std::string& base)
{
    const OtherUser user;
    ASSERT_EQ(chmod(base.c_str(), 0755), 0);
    int tried = 0;
    for (const Row& row : Rows()) {
        for (const Operation& op : kOperations) {
            SCOPED_TRACE(std::string(row.name) + ", " + op.name);
            const Place p{base + "/row", base + "/row/RecordFile.dat"};
            fs::remove_all(p.dir);
            ASSERT_EQ(mkdir(p.dir.c_str(), 0755), 0);
            std::ofstream(p.file, std::ios::binary) << kOld;
            if (row.writer == Writer::Other && !user.Usable()) {
                std::cout << "[ skipped  ] " << row.name << ": " << user.WhyNot() << "\n";
                break;
            }
            const std::string why = row.arrange(p, user);
            if (!why.empty()) {
                std::cout << "[ skipped  ] " << row.name << ": " << why << "\n";
                break;
            }
            struct stat before{};
            ASSERT_EQ(stat(p.file.c_str(), &before), 0);
            const std::string acl = AccessAcl(p.file);
            const int result = row.writer == Writer::Test ? op.run(p.file) : user.Run([&] { return op.run(p.file); });
            ASSERT_NE(result, OtherUser::kNotRun);
            EXPECT_EQ(result, row.*op.expected) << std::strerror(result);
            ++tried;
            struct stat after{};
            const bool there = stat(p.file.c_str(), &after) == 0;
            if (result != 0) {
                ASSERT_TRUE(there);
                EXPECT_EQ(Contents(p.file), kOld);
                EXPECT_EQ(after.st_ino, before.st_ino);
                EXPECT_EQ(after.st_mode, before.st_mode);
                EXPECT_EQ(after.st_uid, before.st_uid);
            } else if (op.written != nullptr) {
                EXPECT_EQ(Contents(p.file), op.written);
                // The file stays what it was. A user cannot give a file away, and gives
                // it only a group the user is in.
                const bool root = row.writer == Writer::Test || !op.anew;
                EXPECT_EQ(after.st_uid, root ? before.st_uid : user.Uid());
                EXPECT_EQ(after.st_gid, root || before.st_gid == user.Gid() ? before.st_gid : user.Gid());
                EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
                EXPECT_EQ(AccessAcl(p.file), acl);
            } else {
                EXPECT_FALSE(there);
            }
            EXPECT_EQ(Entries(p.dir), there ? 1u : 0u);  // no temporary file stays
        }
    }
    fs::remove_all(base + "/row");
    EXPECT_GT(tried, 0);
}

}  // namespace rights

TEST_F(UtilityFiles, WhoMayWriteIsTheSystemsAnswer)
{
    rights::CheckRows(dir.string());
}

TEST_F(UtilityFiles, WhoMayWriteIsTheSystemsAnswerOnASmallFilesystem)
{
    SmallFilesystem small(256 * 1024);
    if (!small.Mounted())
        GTEST_SKIP() << small.WhyNot();
    rights::CheckRows(small.Dir());
    // Read-only, the filesystem keeps every file, also from the superuser.
    const std::string path = small.Path("RecordFile.dat");
    std::ofstream(path, std::ios::binary) << rights::kOld;
    ASSERT_TRUE(small.ReadOnly(true));
    for (const rights::Operation& op : rights::kOperations) {
        SCOPED_TRACE(op.name);
        EXPECT_EQ(op.run(path), EROFS);
        EXPECT_EQ(rights::Contents(path), rights::kOld);
    }
}

// Only a plain file is written, replaced or deleted, and nothing waits on a FIFO: what is
// no plain file in its place is refused and stays what it was, also through a link to
// it, where the file is written in place. A link in the file's place is replaced or
// deleted itself, never followed; one that leads nowhere is told as such, and its far
// end is not made.
TEST_F(UtilityFiles, OnlyAPlainFileIsWritten)
{
    struct Row {
        const char* name;
        NodeKind kind;
        bool throughLink;  // the path is a link to the node
    };
    const Row rows[] = {
        {"FIFO", NodeKind::Fifo, false},         {"character device", NodeKind::Device, false},
        {"socket", NodeKind::Socket, false},     {"directory", NodeKind::Directory, false},
        {"link to a FIFO", NodeKind::Fifo, true}, {"link to a character device", NodeKind::Device, true},
    };
    const auto read = [](const std::string& path) {
        const int handle = OpenFile(path.c_str(), VAL_READ_ONLY, VAL_OPEN_AS_IS, VAL_BINARY);
        if (handle < 0)
            return errno;
        CloseFile(handle);
        return 0;
    };
    const std::string path = Path("RecordFile.dat");
    const std::string node = Path("node");
    for (const Row& row : rows) {
        for (const rights::Operation& op : rights::kOperations) {
            SCOPED_TRACE(std::string(row.name) + ", " + op.name);
            fs::remove_all(node);
            fs::remove_all(path);
            const std::string why = MakeNode(row.kind, row.throughLink ? node : path);
            if (!why.empty()) {
                std::cout << "[ skipped  ] " << row.name << ": " << why << "\n";
                break;
            }
            if (row.throughLink) {
                ASSERT_EQ(symlink(node.c_str(), path.c_str()), 0);
            }
            const NodeId before = IdOf(path);
            const NodeId nodeBefore = IdOf(node);
            int result = -1;
            // A reading open is tried beside the append.
            const bool reading = op.run == rights::AppendLine;
            int readResult = ERROR_NOT_PLAIN_FILE;
            if (row.kind == NodeKind::Fifo) {
                {
                    FifoGuard guard(row.throughLink ? node : path);
                    result = op.run(path);
                    EXPECT_FALSE(guard.Released()) << "the write waited for the FIFO's reader";
                }
                if (reading) {
                    FifoGuard guard(row.throughLink ? node : path);
                    readResult = read(path);
                    EXPECT_FALSE(guard.Released()) << "the read waited for the FIFO's writer";
                }
            } else {
                result = op.run(path);
                if (reading)
                    readResult = read(path);
            }
            if (row.throughLink && op.anew) {
                // The link is replaced by the file; the node stays as it was.
                EXPECT_EQ(result, 0) << FileErrorText(result);
                EXPECT_EQ(Contents(path), "new");
                EXPECT_TRUE(S_ISREG(IdOf(path).type));
                EXPECT_EQ(IdOf(node), nodeBefore);
            } else if (row.throughLink && op.written == nullptr) {
                EXPECT_EQ(result, 0) << FileErrorText(result);
                EXPECT_FALSE(IdOf(path).exists);
                EXPECT_EQ(IdOf(node), nodeBefore);
            } else {
                EXPECT_EQ(result, ERROR_NOT_PLAIN_FILE) << FileErrorText(result);
                EXPECT_EQ(IdOf(path), before);
                EXPECT_EQ(IdOf(node), nodeBefore);
            }
            if (reading) {
                EXPECT_EQ(readResult, ERROR_NOT_PLAIN_FILE) << FileErrorText(readResult);
                EXPECT_EQ(IdOf(path), before);
            }
            // No temporary file stays.
            EXPECT_EQ(rights::Entries(dir.string()), (row.throughLink ? 1u : 0u) + (IdOf(path).exists ? 1u : 0u));
        }
    }
    EXPECT_STREQ(FileErrorText(ERROR_NOT_PLAIN_FILE), "not a regular file");

    // A link to nothing: written in place, it is told and its far end is not made; it is
    // replaced and deleted itself.
    const std::string nowhere = Path("nowhere.dat");
    for (const rights::Operation& op : rights::kOperations) {
        SCOPED_TRACE(std::string("link to nothing, ") + op.name);
        fs::remove_all(path);
        ASSERT_EQ(symlink(nowhere.c_str(), path.c_str()), 0);
        const int result = op.run(path);
        EXPECT_FALSE(IdOf(nowhere).exists);
        if (op.anew) {
            EXPECT_EQ(result, 0) << FileErrorText(result);
            EXPECT_EQ(Contents(path), "new");
            EXPECT_TRUE(S_ISREG(IdOf(path).type));
        } else if (op.written == nullptr) {
            EXPECT_EQ(result, 0) << FileErrorText(result);
            EXPECT_FALSE(IdOf(path).exists);
        } else {
            EXPECT_EQ(result, ERROR_DANGLING_LINK) << FileErrorText(result);
            EXPECT_TRUE(S_ISLNK(IdOf(path).type));
        }
    }
    EXPECT_STREQ(FileErrorText(ERROR_DANGLING_LINK), "a symbolic link to a missing file");
}

// A file that nobody may write stays readable; a link to it may go, what it leads to stays.
TEST_F(UtilityFiles, AFileNobodyMayWriteIsReadAndItsLinkRemoved)
{
    const std::string target = Path("kept.dat");
    std::ofstream(target, std::ios::binary) << "kept";
    ASSERT_EQ(chmod(target.c_str(), 0444), 0);
    const int handle = OpenFile(target.c_str(), VAL_READ_ONLY, VAL_OPEN_AS_IS, VAL_ASCII);
    EXPECT_GE(handle, 0);
    CloseFile(handle);
    ASSERT_EQ(symlink(target.c_str(), Path("link.dat").c_str()), 0);
    errno = 0;
    EXPECT_EQ(OpenFile(Path("link.dat").c_str(), VAL_READ_WRITE, VAL_APPEND, VAL_ASCII), -1);
    EXPECT_EQ(errno, EACCES);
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
