/*
 * Opens only regular files and reads descriptors into strings under a size cap. FIFOs, devices,
 * sockets and directories are refused with ERROR_NOT_PLAIN_FILE. OpenPlainFileAt does all the
 * checking, and the reading and stream openers pass their flags through OpenPlainFileForReadingAt.
 * ReadPlainFile chains that open with ReadToEnd and closes the descriptor either way.
 */
#include "platform/utility/read_file.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/utility/utility.h"

int OpenPlainFileAt(int dirFd, const char* name, int flags, struct stat* info)
{
    // A null name answers EINVAL and an empty one ENOENT, the reason openat itself gives for an
    // empty path.
    if (name == nullptr || name[0] == '\0') {
        errno = name == nullptr ? EINVAL : ENOENT;
        return -1;
    }
    struct stat st{};
    // Looked at before the open, so a device is not opened at all (opening a serial line
    // raises its control lines); the open's own status below is what counts.
    const int statFlags = (flags & O_NOFOLLOW) != 0 ? AT_SYMLINK_NOFOLLOW : 0;
    // With O_NOFOLLOW a link passes this check so the open itself fails with ELOOP. A failing
    // fstatat is ignored because the open reports the same cause.
    if (fstatat(dirFd, name, &st, statFlags) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
        if (info != nullptr) {
            *info = st;
        }
        errno = ERROR_NOT_PLAIN_FILE;
        return -1;
    }
    int fd;
    do {
        // O_NOCTTY keeps a terminal opened here from becoming the process's controlling terminal.
        fd = openat(dirFd, name, O_NONBLOCK | O_NOCTTY | O_CLOEXEC | flags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // A FIFO without a reader, or a socket, that took the file's place meanwhile.
        if (errno == ENXIO && fstatat(dirFd, name, &st, statFlags) == 0 && !S_ISREG(st.st_mode)) {
            errno = ERROR_NOT_PLAIN_FILE;
        }
        return -1;
    }
    // The descriptor's own status decides, since the node at name may have changed after the
    // fstatat above.
    if (fstat(fd, &st) != 0) {
        // close can overwrite errno, so fstat's reason is saved and put back.
        const int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    if (info != nullptr) {
        *info = st;
    }
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        errno = ERROR_NOT_PLAIN_FILE;
        return -1;
    }
    return fd;
}

int OpenPlainFileForReadingAt(int dirFd, const char* name, int flags, struct stat* info)
{
    return OpenPlainFileAt(dirFd, name, O_RDONLY | flags, info);
}

int OpenPlainFileForReading(const char* path, struct stat* info)
{
    return OpenPlainFileForReadingAt(AT_FDCWD, path, 0, info);
}

std::FILE* OpenPlainFileStream(const char* path)
{
    const int fd = OpenPlainFileForReading(path);
    if (fd < 0) {
        return nullptr;
    }
    std::FILE* stream = fdopen(fd, "rb");
    if (stream == nullptr) {
        const int error = errno;
        close(fd);
        errno = error;
    }
    return stream;
}

int ReadToEnd(int fd, std::string* data, size_t maxSize)
{
    if (fd < 0 || data == nullptr) {
        errno = EINVAL;
        return -1;
    }
    char chunk[65536];
    for (;;) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        if (n == 0) {
            return 0;
        }
        // Written as two comparisons so no sum can overflow: with maxSize 10, 8 bytes held and a
        // read of 4, 8 > 10 - 4 gives EFBIG. Exactly maxSize bytes is accepted, and bytes already
        // appended stay in data.
        if (static_cast<size_t>(n) > maxSize || data->size() > maxSize - static_cast<size_t>(n)) {
            errno = EFBIG;
            return -1;
        }
        data->append(chunk, static_cast<size_t>(n));
    }
}

int ReadPlainFile(const char* path, std::string* data, size_t maxSize)
{
    if (data == nullptr) {
        errno = EINVAL;
        return -1;
    }
    data->clear();
    const int fd = OpenPlainFileForReading(path);
    if (fd < 0) {
        return -1;
    }
    const int result = ReadToEnd(fd, data, maxSize);
    // Saved before close so the read's reason survives the close.
    const int error = errno;
    close(fd);
    if (result != 0) {
        data->clear();
        errno = error;
    }
    return result;
}
