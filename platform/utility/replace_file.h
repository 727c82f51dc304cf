// Replacing a file in one step: the new contents go to a temporary file beside the
// target, "." + its name + ".tmp-" + six letters or digits, which is flushed and then
// renamed over the target, so a crash or a full disk never leaves a half-written file.
//
// A temporary file is locked while it is written. One of the same target that no one
// holds, that belongs to this user and that was last written more than a minute ago is
// left over from a save that was killed, and the next save of that target removes it.
#pragma once

#include <string>

#include <sys/types.h>

struct FileReplacement {
    int fd = -1;           // the temporary file, open for writing
    std::string tempPath;
    std::string target;
    std::string dir;       // the target's directory, with its trailing separator
    // The old file's owner, group and rights, given back to the new one before the
    // rename; keepOwner is false for a new file.
    bool keepOwner = false;
    uid_t uid = 0;
    gid_t gid = 0;
    mode_t mode = 0;
};

// Makes the temporary file for target. Only a plain file is replaced: anything else in
// its place (a FIFO, a device, a socket, a directory) is refused with the errno
// ERROR_NOT_PLAIN_FILE (utility.h) and left alone. A new target gets what any new
// file gets (0666 less the umask, or the directory's default ACL). An existing one is
// left what it was: the new file gets its rights and access ACL at once and its owner
// and group before the rename (all of them as root, the group where the system lets
// the user give it), and where the system refuses one of them the save goes on
// without it. A symbolic link in the target's place is not the file: it is replaced,
// never followed, by a new file (a link to a file that nobody may write keeps the save
// from happening, as that file would). With rights of 0 or more the file gets exactly
// those and no ACL instead, whatever the umask and the old file or link in its place,
// and belongs to the user who saves. Answers false when the file cannot be made (the
// directory's rights decide, as they decide the rename), and for a target that nobody
// may write (no write bit at all, also for the superuser: utility.h).
// Every false answer here and below leaves errno telling why.
bool BeginFileReplacement(const char* target, FileReplacement* replacement, int rights = -1);
// Flushes the temporary file to disk and renames it over the target once the flush
// and a close have succeeded. Answers false, with the temporary file removed and the
// target as it was, when that fails.
bool CommitFileReplacement(FileReplacement* replacement);
// Closes and removes the temporary file; the target stays as it was.
void AbandonFileReplacement(FileReplacement* replacement);
// The whole replacement for contents held in memory: begin (with rights as above),
// write them all, commit. Answers false, with the target as it was, when any step fails.
bool ReplaceFileContents(const char* target, const std::string& contents, int rights = -1);

// The name pattern's parts, for tests: "." + name (cut to 64 characters) + ".tmp-".
std::string ReplacementPrefix(const std::string& targetName);
constexpr int REPLACEMENT_STALE_SECONDS = 60;
