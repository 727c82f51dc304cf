#include "platform/utility/utility.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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
    if (seconds > 0.0)
        virtualNow += seconds;
}

double Timer()
{
    if (virtualTimeOn)
        return virtualNow;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

const char* DateStr()
{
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
        path.resize(slash);
    }
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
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

int OpenFile(const char* path, int readWriteMode, int action, int /*fileType*/)
{
    if (path == nullptr) {
        return -1;
    }
    int flags = O_CLOEXEC;
    switch (readWriteMode) {
    case VAL_READ_WRITE: flags |= O_RDWR | O_CREAT; break;
    case VAL_READ_ONLY: flags |= O_RDONLY; break;
    case VAL_WRITE_ONLY: flags |= O_WRONLY | O_CREAT; break;
    default: return -1;
    }
    if (readWriteMode != VAL_READ_ONLY) {
        switch (action) {
        case VAL_TRUNCATE: flags |= O_TRUNC; break;
        case VAL_APPEND: flags |= O_APPEND; break;
        case VAL_OPEN_AS_IS: break;
        default: return -1;
        }
    }
    int fd;
    do {
        fd = open(path, flags, 0644);
    } while (fd < 0 && errno == EINTR);
    return fd >= 0 ? fd : -1;
}

int CloseFile(int handle)
{
    if (handle < 0) {
        return -1;
    }
    return close(handle) == 0 ? 0 : -1;
}

int WriteFile(int handle, const char* buffer, size_t count)
{
    if (handle < 0 || (buffer == nullptr && count > 0) || count > 0x7fffffff) {
        return -1;
    }
    size_t done = 0;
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

int DeleteFile(const char* path)
{
    if (path == nullptr) {
        return -1;
    }
    return unlink(path) == 0 ? 0 : -1;
}
