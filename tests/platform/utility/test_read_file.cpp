// Reading a file: only a plain file is read, and nothing in place of one (a FIFO without
// a writer, a device that never ends) makes the reader wait.
#include "platform/utility/read_file.h"
#include "platform/utility/utility.h"
#include "tests/read_guard.h"
#include "tests/other_user.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int kBoundSeconds = 10;

class ReadFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/lumora_read_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override
    {
        for (int fd : open_)
            close(fd);
        fs::remove_all(dir);
    }
    std::string Path(const std::string& name) const { return dir + "/" + name; }
    void Store(const std::string& name, const std::string& text) const
    {
        std::ofstream(Path(name), std::ios::binary) << text;
    }

    std::string dir;
    std::vector<int> open_;
};

// A listening socket at path, or why there is none.
std::string MakeSocket(const std::string& path, std::vector<int>* open)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (fd < 0 || path.size() >= sizeof address.sun_path)
        return "no socket";
    open->push_back(fd);
    path.copy(address.sun_path, path.size());
    return bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(fd, 1) == 0 ? ""
                                                                                                    : "bind failed";
}

}  // namespace

// Each kind of node in place of a file, through every way in: the descriptor, the stream
// and the whole contents. Only the plain file (also behind a link) is read.
TEST_F(ReadFile, OnlyAPlainFileIsRead)
{
    Store("plain", "contents\r\n");
    ASSERT_EQ(symlink("plain", Path("link").c_str()), 0);
    ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
    ASSERT_EQ(symlink("fifo", Path("link-to-fifo").c_str()), 0);
    // A copy of /dev/full: reading it never ends.
    const bool device = mknod(Path("full").c_str(), S_IFCHR | 0600, makedev(1, 7)) == 0;
    ASSERT_EQ(MakeSocket(Path("socket"), &open_), "");
    fs::create_directory(Path("directory"));
    const struct {
        const char* name;
        int error;  // 0: read
    } rows[] = {
        {"plain", 0},
        {"link", 0},
        {"missing", ENOENT},
        {"plain/below", ENOTDIR},
        {"fifo", ERROR_NOT_PLAIN_FILE},
        {"link-to-fifo", ERROR_NOT_PLAIN_FILE},
        {"full", ERROR_NOT_PLAIN_FILE},
        {"socket", ERROR_NOT_PLAIN_FILE},
        {"directory", ERROR_NOT_PLAIN_FILE},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (std::string(row.name) == "full" && !device) {
            ADD_FAILURE() << "mknod of a character device failed: " << std::strerror(errno);
            continue;
        }
        const std::string path = Path(row.name);
        ReadGuard guard(path, kBoundSeconds);
        errno = 0;
        std::string data = "left over";
        const int read = ReadPlainFile(path.c_str(), &data, 1 << 20);
        const int readError = errno;
        errno = 0;
        struct stat info{};
        info.st_mode = 0;
        const int fd = OpenPlainFileForReading(path.c_str(), &info);
        const int openError = errno;
        if (fd >= 0)
            close(fd);
        errno = 0;
        std::FILE* stream = OpenPlainFileStream(path.c_str());
        const int streamError = errno;
        if (stream != nullptr)
            std::fclose(stream);
        guard.Stop();
        EXPECT_FALSE(guard.Fired()) << "the reading waited on the FIFO until the bound of " << kBoundSeconds
                                    << " s let it out";
        if (row.error == 0) {
            EXPECT_EQ(read, 0) << FileErrorText(readError);
            EXPECT_EQ(data, "contents\r\n");
            EXPECT_GE(fd, 0) << FileErrorText(openError);
            EXPECT_TRUE(S_ISREG(info.st_mode));
            EXPECT_NE(stream, nullptr) << FileErrorText(streamError);
            continue;
        }
        EXPECT_EQ(read, -1);
        EXPECT_EQ(readError, row.error) << FileErrorText(readError);
        EXPECT_EQ(data, "");
        EXPECT_EQ(fd, -1);
        EXPECT_EQ(openError, row.error) << FileErrorText(openError);
        EXPECT_EQ(stream, nullptr);
        EXPECT_EQ(streamError, row.error) << FileErrorText(streamError);
        // What a refused node is, for a caller that tells it.
        if (row.error == ERROR_NOT_PLAIN_FILE) {
            EXPECT_NE(info.st_mode & S_IFMT, 0u);
        }
    }
    EXPECT_STREQ(FileErrorText(ERROR_NOT_PLAIN_FILE), "not a regular file");
}

// In a directory, a link is followed or refused as the caller asks.
TEST_F(ReadFile, InADirectoryALinkIsRefusedWhenAsked)
{
    Store("plain", "x");
    ASSERT_EQ(symlink("plain", Path("link").c_str()), 0);
    ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
    const int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dirFd, 0);
    open_.push_back(dirFd);
    int fd = OpenPlainFileForReadingAt(dirFd, "link", 0);
    EXPECT_GE(fd, 0);
    close(fd);
    errno = 0;
    EXPECT_EQ(OpenPlainFileForReadingAt(dirFd, "link", O_NOFOLLOW), -1);
    EXPECT_EQ(errno, ELOOP);
    ReadGuard guard(Path("fifo"), kBoundSeconds);
    struct stat info{};
    EXPECT_EQ(OpenPlainFileForReadingAt(dirFd, "fifo", O_NOFOLLOW, &info), -1);
    EXPECT_EQ(errno, ERROR_NOT_PLAIN_FILE);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    guard.Stop();
    EXPECT_FALSE(guard.Fired()) << "the open waited on the FIFO";
}

// A file larger than the reader takes is not read at all; one of that size is.
TEST_F(ReadFile, TheSizeLimitHolds)
{
    Store("f", std::string(100000, 'a'));
    std::string data;
    EXPECT_EQ(ReadPlainFile(Path("f").c_str(), &data, 100000), 0);
    EXPECT_EQ(data.size(), 100000u);
    errno = 0;
    EXPECT_EQ(ReadPlainFile(Path("f").c_str(), &data, 99999), -1);
    EXPECT_EQ(errno, EFBIG);
    EXPECT_EQ(data, "");
}

// Whether a file may be read is the system's answer: another user is refused a 0600 file.
TEST_F(ReadFile, AnotherUserGetsTheSystemsReason)
{
    const OtherUser user;
    if (!user.Usable())
        GTEST_SKIP() << user.WhyNot();
    Store("private", "secret");
    ASSERT_EQ(chmod(Path("private").c_str(), 0600), 0);
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    const int error = user.Run([&] {
        std::string data;
        return ReadPlainFile(Path("private").c_str(), &data, 1 << 20) == 0 ? 0 : errno;
    });
    ASSERT_NE(error, OtherUser::kNotRun);
    EXPECT_EQ(error, EACCES) << FileErrorText(error);
}
