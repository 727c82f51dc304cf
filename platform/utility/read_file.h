// Reading files: every file the programs read is opened here. The open never blocks (a
// FIFO or a device in place of a file must not stop the program), and only a plain file
// is read; anything else (a FIFO, a device, a socket, a directory) is a file that cannot
// be read, with the reason ERROR_NOT_PLAIN_FILE (platform/utility/utility.h).
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

struct stat;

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

// The whole of a plain file in *data (emptied first). Answers 0, or -1 with errno as
// above; nothing of the file is kept on a failure.
int ReadPlainFile(const char* path, std::string* data, size_t maxSize);
