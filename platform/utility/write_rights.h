// The rule by which an existing file may be written or replaced (utility.h).
#pragma once

#include <sys/stat.h>

// Whether the system's answer may stand for a file that exists: false for a file that
// nobody may write (no write bit at all), which is kept also for the superuser. For
// every other file the system decides, at the step itself: the open for an in-place
// write, the directory for a replacement (the temporary file's creation, the rename)
// and for a deletion. Its rights, ACLs and the superuser's rights all count there.
bool RightsAllowWriting(const struct stat& info);
