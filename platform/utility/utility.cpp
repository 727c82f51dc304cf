/*
 * Process-wide helpers: a monotonic clock that tests can replace with a stepped one, date and time
 * strings, the running executable's directory, path splitting, and the file operations the
 * programs use. OpenFile builds on OpenPlainFileAt, then makes the descriptor blocking again and
 * applies write-bit and truncation rules. State is file-local: the project-directory override and
 * the virtual clock, set by their setters and read by GetProjectDir and Timer.
 */
#include "platform/utility/utility.h"
#include "platform/utility/read_file.h"
#include "platform/utility/write_rights.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// When projectDirOverridden is true, GetProjectDir answers this path instead of the executable's
// directory, even when it is empty.
std::string projectDirOverride;
bool projectDirOverridden = false;

// Copies at most MAX_PATHNAME_LEN - 1 characters and always terminates.
void CopyPathPart(char* out, const char* begin, size_t length)
{
    if (out == nullptr) {
        return;
    }
    if (length > static_cast<size_t>(MAX_PATHNAME_LEN - 1)) {
        length = MAX_PATHNAME_LEN - 1;
    }
    std::memcpy(out, begin, length);
    out[length] = '\0';
}

}  // namespace

namespace {

// While virtualTimeOn is set, Timer answers virtualNow, which only AdvanceVirtualTime moves.
// Turning it off and on again keeps the value reached.
bool virtualTimeOn = false;
double virtualNow = 0.0;

}  // namespace

void UseVirtualTime(bool on)
{
    virtualTimeOn = on;
}

bool VirtualTimeOn()
{
    return virtualTimeOn;
}

void AdvanceVirtualTime(double seconds)
{
    // Zero, negative and NaN steps fail this test, so virtual time never goes back.
    if (seconds > 0.0)
        virtualNow += seconds;
}

double Timer()
{
    if (virtualTimeOn)
        return virtualNow;
    timespec now{};
    // The monotonic clock ignores changes to the wall clock, so only differences between Timer
    // values carry meaning.
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

const char* DateStr()
{
    // Each call rewrites this static buffer, so a pointer kept from an earlier call shows the
    // newest text. The order is month, day, then four-digit year.
    static char text[32];
    time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    snprintf(text, sizeof text, "%02d-%02d-%04d", local.tm_mon + 1, local.tm_mday,
             local.tm_year + 1900);
    return text;
}

const char* TimeStr()
{
    static char text[32];
    time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    snprintf(text, sizeof text, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

int GetProjectDir(char dir[MAX_PATHNAME_LEN])
{
    if (dir == nullptr) {
        return -1;
    }
    std::string path;
    if (projectDirOverridden) {
        path = projectDirOverride;
    } else {
        char exe[4096];
        // readlink does not terminate its output, so the answered length is used to build the
        // string.
        ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
        if (length <= 0) {
            dir[0] = '\0';
            return -1;
        }
        path.assign(exe, static_cast<size_t>(length));
        size_t slash = path.rfind('/');
        if (slash == std::string::npos) {
            dir[0] = '\0';
            return -1;
        }
        // Cutting at the last slash leaves the directory, so /opt/app/bin/run gives /opt/app/bin.
        path.resize(slash);
    }
    // Trailing slashes are dropped but a lone "/" stays: an override of "/srv/x//" gives "/srv/x".
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    // -2 separates a path too long for the buffer from -1, a directory that could not be found.
    if (path.size() >= static_cast<size_t>(MAX_PATHNAME_LEN)) {
        dir[0] = '\0';
        return -2;
    }
    std::memcpy(dir, path.c_str(), path.size() + 1);
    return 0;
}

void SetProjectDirOverride(const char* dir)
{
    projectDirOverridden = dir != nullptr;
    projectDirOverride = dir != nullptr ? dir : "";
}

int SplitPath(const char* path, char drive[MAX_PATHNAME_LEN], char dir[MAX_PATHNAME_LEN],
              char file[MAX_PATHNAME_LEN])
{
    if (path == nullptr) {
        path = "";
    }
    size_t length = std::strlen(path);
    // Only the last separator counts. With '/' as separator, "a/b/c.txt" gives dir "a/b/"
    // (separator kept) and file "c.txt". Without one, dir is empty, and drive is always emptied.
    const char* slash = std::strrchr(path, PATH_SEPARATOR);
    size_t dirLength = slash != nullptr ? static_cast<size_t>(slash - path) + 1 : 0;
    CopyPathPart(drive, path, 0);
    CopyPathPart(dir, path, dirLength);
    CopyPathPart(file, path + dirLength, length - dirLength);
    return 0;
}

int GetFileInfo(const char* path, long* size)
{
    if (size != nullptr) {
        *size = 0;
    }
    if (path == nullptr || path[0] == '\0') {
        return 0;
    }
    struct stat info{};
    if (stat(path, &info) != 0) {
        // Answers 0 for no file: missing, or reached through a non-directory. Any other stat
        // failure, such as EACCES, answers -1.
        return (errno == ENOENT || errno == ENOTDIR) ? 0 : -1;
    }
    // A directory is not a file the programs could read or write.
    if (S_ISDIR(info.st_mode)) {
        return 0;
    }
    if (size != nullptr) {
        *size = static_cast<long>(info.st_size);
    }
    return 1;
}

const char* FileErrorText(int error)
{
    if (error == ERROR_NOT_PLAIN_FILE)
        return "not a regular file";
    if (error == ERROR_DANGLING_LINK)
        return "a symbolic link to a missing file";
    return std::strerror(error);
}

bool RightsAllowWriting(const struct stat& info)
{
    // Any one of the three write bits is enough. The caller's identity does not enter, so even
    // root is refused a file with none.
    return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

namespace {

// A descriptor opened without waiting becomes an ordinary one.
bool Blocking(int fd)
{
    const int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

int Refuse(int fd, int error)
{
    if (fd >= 0)
        close(fd);
    errno = error;
    return -1;
}

bool IsDanglingLink(const char* path)
{
    struct stat info{};
    // lstat sees the link itself and stat its target. Only ENOENT from the second counts as
    // dangling; a loop, for instance, does not.
    return lstat(path, &info) == 0 && S_ISLNK(info.st_mode) && stat(path, &info) != 0 && errno == ENOENT;
}

}  // namespace

int OpenFile(const char* path, int readWriteMode, int action, int /*fileType*/)
{
    if (path == nullptr) {
        errno = EINVAL;
        return -1;
    }
    int flags = 0;
    switch (readWriteMode) {
    case VAL_READ_WRITE: flags |= O_RDWR; break;
    case VAL_READ_ONLY: flags |= O_RDONLY; break;
    case VAL_WRITE_ONLY: flags |= O_WRONLY; break;
    default: errno = EINVAL; return -1;
    }
    // For read-only opens the action is never examined, so any value passes.
    const bool writing = readWriteMode != VAL_READ_ONLY;
    bool truncate = false;
    if (writing) {
        switch (action) {
        case VAL_TRUNCATE: truncate = true; break;
        case VAL_APPEND: flags |= O_APPEND; break;
        case VAL_OPEN_AS_IS: break;
        default: errno = EINVAL; return -1;
        }
    }
    // The open asks the system whether the file may be written, never waiting (a FIFO
    // without a reader would stop the program); an existing file is then looked at
    // through the descriptor before anything of it changes. A missing one is made new,
    // so a file that appears meanwhile is opened as an existing one.
    for (int attempt = 0; attempt < 100; ++attempt) {
        struct stat info{};
        int fd = OpenPlainFileAt(AT_FDCWD, path, flags, &info);
        if (fd >= 0) {
            // The system's own permission check already ran in the open. This adds the rule that a
            // file with no write bit is refused even to root, before anything is truncated.
            if (writing && !RightsAllowWriting(info)) {
                return Refuse(fd, EACCES);
            }
            if (!Blocking(fd) || (truncate && ftruncate(fd, 0) != 0)) {
                return Refuse(fd, errno);
            }
            return fd;
        }
        if (errno != ENOENT || !writing) {
            return -1;
        }
        // Made with 0644 less the umask. O_EXCL fails with EEXIST if something appeared since the
        // open above, and the loop then treats it as existing, up to 100 rounds.
        fd = open(path, flags | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
        if (fd >= 0) {
            return Blocking(fd) ? fd : Refuse(fd, errno);
        }
        // O_EXCL never follows a link: one that leads nowhere is told, its far end not made.
        const int createError = errno;
        if (createError == EEXIST && IsDanglingLink(path)) {
            return Refuse(-1, ERROR_DANGLING_LINK);
        }
        // EEXIST and EINTR go round again and any other reason ends the loop. After 100 rounds
        // errno is whatever the last step left.
        if (createError != EEXIST && createError != EINTR) {
            return Refuse(-1, createError);
        }
    }
    return -1;
}

int CloseFile(int handle)
{
    if (handle < 0) {
        errno = EBADF;
        return -1;
    }
    return close(handle) == 0 ? 0 : -1;
}

int WriteFile(int handle, const char* buffer, size_t count)
{
    // The bound keeps the byte count representable in the int result.
    if (handle < 0 || (buffer == nullptr && count > 0) || count > 0x7fffffff) {
        errno = EINVAL;
        return -1;
    }
    size_t done = 0;
    // A short write is continued from where it stopped until all count bytes are written.
    while (done < count) {
        ssize_t written = write(handle, buffer + done, count - done);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        done += static_cast<size_t>(written);
    }
    return static_cast<int>(done);
}

int AppendToFile(int handle, const char* buffer, size_t count)
{
    struct stat info{};
    // The size before writing is what a failed append is cut back to, so no partial record
    // remains. Only a regular file is truncated.
    if (handle < 0 || fstat(handle, &info) != 0) {
        errno = EBADF;
        return -1;
    }
    const int written = WriteFile(handle, buffer, count);
    if (written < 0) {
        const int error = errno;
        if (S_ISREG(info.st_mode)) {
            while (ftruncate(handle, info.st_size) != 0 && errno == EINTR) {
            }
        }
        errno = error;
    }
    return written;
}

int DeleteFile(const char* path)
{
    if (path == nullptr) {
        errno = EINVAL;
        return -1;
    }
    struct stat info{};
    // A symbolic link skips these checks and is itself removed, whatever it points to. A missing
    // path goes on to unlink, which answers ENOENT.
    if (lstat(path, &info) == 0 && !S_ISLNK(info.st_mode)) {
        if (!S_ISREG(info.st_mode)) {
            errno = ERROR_NOT_PLAIN_FILE;
            return -1;
        }
        if (!RightsAllowWriting(info)) {
            errno = EACCES;
            return -1;
        }
    }
    return unlink(path) == 0 ? 0 : -1;
}

namespace {

// The directory part ("." when there is none) and the name of path.
bool SplitDirAndName(const std::string& path, std::string* dir, std::string* name)
{
    const size_t slash = path.rfind('/');
    *dir = slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
    *name = slash == std::string::npos ? path : path.substr(slash + 1);
    return !name->empty();
}

bool SameNode(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

int SameFile(const char* path, const char* other)
{
    if (path == nullptr || other == nullptr || path[0] == '\0' || other[0] == '\0') {
        return 0;
    }
    struct stat a{};
    struct stat b{};
    // stat follows links, so a link and its target count as the same file.
    const bool aExists = stat(path, &a) == 0;
    const bool bExists = stat(other, &b) == 0;
    if (aExists && bExists) {
        return SameNode(a, b) ? 1 : 0;
    }
    if (aExists || bExists) {
        return 0;
    }
    // When neither path exists, both name the same future file if their last components match and
    // their directories are one node: "./a/f" and "a/f" give 1.
    std::string dirA, nameA, dirB, nameB;
    if (!SplitDirAndName(path, &dirA, &nameA) || !SplitDirAndName(other, &dirB, &nameB) || nameA != nameB) {
        return 0;
    }
    return stat(dirA.c_str(), &a) == 0 && stat(dirB.c_str(), &b) == 0 && SameNode(a, b) ? 1 : 0;
}
