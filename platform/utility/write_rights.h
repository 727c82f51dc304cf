// The rule by which an existing file may be written or replaced (utility.h).
#pragma once

#include <sys/stat.h>

// Whether the permission bits of the class the user falls in allow writing.
bool RightsAllowWriting(const struct stat& info);
