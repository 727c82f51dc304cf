// Timer, date and time texts, program directory, paths and plain files.
#pragma once

#include <cstddef>

constexpr int MAX_PATHNAME_LEN = 260;
constexpr char PATH_SEPARATOR = '/';

// Seconds on a monotonic clock, as a double.
double Timer();

// Tests and fuzz targets without a user interface: a clock that stands still until
// a wait sleeps (AdvanceVirtualTime), so time-outs pass at once. Off by default.
void UseVirtualTime(bool on);
bool VirtualTimeOn();
void AdvanceVirtualTime(double seconds);

// The current local date "MM-DD-YYYY" and time "HH:MM:SS" (static buffers).
const char* DateStr();
const char* TimeStr();

// The directory of the running program, without a trailing separator.
// Returns 0, or a negative code when it cannot be found.
int GetProjectDir(char dir[MAX_PATHNAME_LEN]);
// Tests point the program directory elsewhere; nullptr restores the real one.
void SetProjectDirOverride(const char* dir);

// Splits a path into drive (always empty here), directory (with its trailing
// separator) and file name. Any output may be nullptr. Returns 0.
int SplitPath(const char* path, char drive[MAX_PATHNAME_LEN], char dir[MAX_PATHNAME_LEN],
              char file[MAX_PATHNAME_LEN]);

// 1 when the file exists (its size in *size when size is not nullptr), 0 when not
// (a directory counts as no file),
// negative on an error.
int GetFileInfo(const char* path, long* size);

// Plain files.
constexpr int VAL_READ_WRITE = 0;
constexpr int VAL_READ_ONLY = 1;
constexpr int VAL_WRITE_ONLY = 2;
constexpr int VAL_TRUNCATE = 0;
constexpr int VAL_APPEND = 1;
constexpr int VAL_OPEN_AS_IS = 2;
constexpr int VAL_BINARY = 0;
constexpr int VAL_ASCII = 1;

// Whether a file may be written is the system's answer: the open's for a file written
// in place, the directory's for one deleted. A file that nobody may write (no write bit
// at all, as after chmod a-w) is kept, also for the superuser. Every failure below
// leaves errno telling why (EACCES for such a file).

// A reason of our own beside the system's errno values: the path names something that
// is no plain file (a FIFO, a device, a socket, a directory), which is neither written
// nor read.
constexpr int ERROR_NOT_PLAIN_FILE = 0x10000;
// Another: the path is a symbolic link to nothing, whose far end is not made.
constexpr int ERROR_DANGLING_LINK = 0x10001;
// The text of a failure's reason: the system's for an errno value, "not a regular
// file" for ERROR_NOT_PLAIN_FILE, "a symbolic link to a missing file" for
// ERROR_DANGLING_LINK.
const char* FileErrorText(int error);

// Opens (creating when missing, except read-only) and answers a handle >= 0, or -1.
// Only a plain file is opened, and never waited on: anything else (a FIFO, a device,
// a socket, a directory) is refused with ERROR_NOT_PLAIN_FILE and not even opened
// where that can be seen before, a link to nothing with ERROR_DANGLING_LINK. A link
// to a plain file is followed. An existing file the system does not let the user
// write, or that nobody may write, is not opened for writing.
int OpenFile(const char* path, int readWriteMode, int action, int fileType);
// Answers 0, or -1 when the system reports a failed write on closing.
int CloseFile(int handle);
// Answers the number of bytes written, or -1.
int WriteFile(int handle, const char* buffer, size_t count);
// Appends all count bytes or none: a write that stops part-way (a full disk) is cut
// back to where the file ended, so what comes next never continues a cut line.
// Answers count, or -1.
int AppendToFile(int handle, const char* buffer, size_t count);
// Answers 0, or a negative code when the file could not be deleted (also when nobody
// may write it, and with ERROR_NOT_PLAIN_FILE for what is neither a plain file nor a
// symbolic link, which is left alone; a link is deleted, not what it leads to).
int DeleteFile(const char* path);
// 1 when both paths name the same file (the same file of the filesystem, or, for
// one that does not exist yet, the same name in the same directory), else 0.
int SameFile(const char* path, const char* other);
