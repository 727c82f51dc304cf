#include "platform/utility/replace_file.h"
#include "platform/utility/write_rights.h"

#include <cerrno>
#include <cstring>
#include <ctime>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t kNameKept = 64;  // keeps the temporary name within the file-name limit
constexpr size_t kRandomLength = 6;
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

bool IsRandomPart(const char* text)
{
    size_t n = 0;
    for (; text[n] != '\0'; ++n) {
        if (n == kRandomLength || std::strchr(kAlphabet, text[n]) == nullptr)
            return false;
    }
    return n == kRandomLength;
}

// A leftover is ours for this target, a plain file of this user, not written for a
// minute and not locked: its writer is gone. The lock is what tells a live writer;
// the age covers the moment between a writer's creating the file and locking it.
void RemoveStaleTemporaryFiles(const std::string& dir, const std::string& prefix)
{
    DIR* d = opendir(dir.c_str());
    if (d == nullptr)
        return;
    const int dirFd = dirfd(d);
    const time_t now = time(nullptr);
    while (const dirent* entry = readdir(d)) {
        const char* name = entry->d_name;
        if (std::strncmp(name, prefix.c_str(), prefix.size()) != 0 || !IsRandomPart(name + prefix.size()))
            continue;
        int fd = openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat held {};
        struct stat named {};
        if (fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == geteuid() &&
            now - held.st_mtime > REPLACEMENT_STALE_SECONDS && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            fstatat(dirFd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == held.st_dev &&
            named.st_ino == held.st_ino) {
            unlinkat(dirFd, name, 0);
        }
        close(fd);
    }
    closedir(d);
}

// Creates a new file of the pattern with the given rights (less the umask), like mkstemp.
int CreateTemporaryFile(const std::string& prefixPath, mode_t mode, std::string* path)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char bytes[kRandomLength];
        if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes))
            return -1;
        std::string name = prefixPath;
        for (unsigned char b : bytes)
            name += kAlphabet[b % (sizeof kAlphabet - 1)];
        int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            *path = std::move(name);
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

// Closes a duplicate of fd: the file stays open (and locked) through fd.
bool ClosedWhole(int fd)
{
    const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    return copy >= 0 && close(copy) == 0;
}

} // namespace

std::string ReplacementPrefix(const std::string& targetName)
{
    return "." + targetName.substr(0, kNameKept) + ".tmp-";
}

bool BeginFileReplacement(const char* target, FileReplacement* r, int rights)
{
    if (target == nullptr || r == nullptr || target[0] == '\0')
        return false;
    *r = FileReplacement{};
    r->target = target;
    const size_t slash = r->target.rfind('/');
    r->dir = slash == std::string::npos ? std::string("./") : r->target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? r->target : r->target.substr(slash + 1);
    if (base.empty())
        return false;
    const std::string prefix = ReplacementPrefix(base);
    RemoveStaleTemporaryFiles(r->dir, prefix);

    // A new file is made as any program makes one (0666 less the umask). An existing
    // target's rights are given only once the file is ours alone, so a narrower file
    // is never readable by others while it is written.
    // Rights asked for are set on the descriptor: the file never has wider ones.
    // A target that nobody may write is kept; a link in its place, when the old file
    // is not looked at, is replaced whatever it leads to. All else is the directory's
    // to decide, through the creation and the rename.
    struct stat old {};
    const bool fixed = rights >= 0;
    const bool found = (fixed ? lstat(target, &old) : stat(target, &old)) == 0;
    if (found && !S_ISLNK(old.st_mode) && !RightsAllowWriting(old)) {
        errno = EACCES;
        return false;
    }
    const bool exists = !fixed && found;
    const mode_t wanted = fixed ? static_cast<mode_t>(rights) & 07777 : old.st_mode & 07777;
    r->fd = CreateTemporaryFile(r->dir + prefix, fixed ? (wanted & 0600) : exists ? 0600 : 0666, &r->tempPath);
    if (r->fd < 0)
        return false;
    if (flock(r->fd, LOCK_EX) != 0 || ((fixed || exists) && fchmod(r->fd, wanted) != 0)) {
        AbandonFileReplacement(r);
        return false;
    }
    return true;
}

bool CommitFileReplacement(FileReplacement* r)
{
    if (r == nullptr || r->fd < 0)
        return false;
    // The file stays open, and so locked, until it has its final name. Some filesystems
    // tell a failed write only on closing: a duplicate is closed to hear it.
    bool ok = fsync(r->fd) == 0 && ClosedWhole(r->fd) && rename(r->tempPath.c_str(), r->target.c_str()) == 0;
    if (!ok) {
        AbandonFileReplacement(r);
        return false;
    }
    close(r->fd);
    r->fd = -1;
    // The rename itself reaches the disk with the directory.
    int dirFd = open(r->dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        fsync(dirFd);
        close(dirFd);
    }
    return true;
}

void AbandonFileReplacement(FileReplacement* r)
{
    if (r == nullptr)
        return;
    // The failure's reason stays for the caller.
    const int error = errno;
    if (r->fd >= 0) {
        unlink(r->tempPath.c_str());
        close(r->fd);
    }
    r->fd = -1;
    errno = error;
}

bool ReplaceFileContents(const char* target, const std::string& contents, int rights)
{
    FileReplacement r;
    if (!BeginFileReplacement(target, &r, rights))
        return false;
    size_t done = 0;
    while (done < contents.size()) {
        const ssize_t n = write(r.fd, contents.data() + done, contents.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            AbandonFileReplacement(&r);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return CommitFileReplacement(&r);
}
