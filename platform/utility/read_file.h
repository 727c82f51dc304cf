// Opening and reading plain files: every file the programs read or write in place is
// opened here. The open never blocks (a FIFO or a device in place of a file must not
// stop the program), and only a plain file is opened; anything else (a FIFO, a device,
// a socket, a directory) is refused with the reason ERROR_NOT_PLAIN_FILE
// (platform/utility/utility.h).
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

struct stat;

// Opens a plain file with the open flags given (its access mode among them), closed on
// exec and non-blocking; what is seen to be no plain file is not opened at all (opening
// a device can act on it). Answers the descriptor, or -1 with errno as below.
int OpenPlainFileAt(int dirFd, const char* name, int flags, struct stat* info = nullptr);

// Opens a plain file for reading, closed on exec. Answers its descriptor, or -1 with
// errno telling why: the system's reason, or ERROR_NOT_PLAIN_FILE. The descriptor is
// non-blocking, which a plain file does not heed. Its status goes into *info when info is
// given, also for a node refused as no plain file (so the caller can tell what it is).
int OpenPlainFileForReading(const char* path, struct stat* info = nullptr);
// The same for name in the directory dirFd (AT_FDCWD for the working directory); flags
// are added to the open's (O_NOFOLLOW, say).
int OpenPlainFileForReadingAt(int dirFd, const char* name, int flags, struct stat* info = nullptr);

// The same as a stdio stream for reading in binary mode; nullptr with errno as above.
std::FILE* OpenPlainFileStream(const char* path);

// Everything from fd to its end, appended to *data. Answers 0, or -1 with errno telling
// why: the system's reason, EFBIG when there is more than maxSize bytes in all.
int ReadToEnd(int fd, std::string* data, size_t maxSize);

// The largest picture file read: Qt decodes no larger picture by default either.
constexpr size_t MAX_PICTURE_FILE_SIZE = size_t{256} << 20;

// The whole of a plain file in *data (emptied first). Answers 0, or -1 with errno as
// above; nothing of the file is kept on a failure.
int ReadPlainFile(const char* path, std::string* data, size_t maxSize);
