// The scope program's two access codes and the guard value of the hardware
// information order, kept as settings in "AccessCodes.ini" in the program directory.
//
// A code is a word of 1 to 20 lower-case letters a to z. Only a salted Argon2id
// hash of each code is stored (never the code itself); the file is written
// atomically and with the rights 0600. File layout:
//
//   [ACCESS CODES]
//   FIRST ACCESS CODE HASH = "$argon2id$..."    (split into " Line" items, over 80 characters)
//   SECOND ACCESS CODE HASH = "$argon2id$..."
//
//   [HARDWARE INFO]
//   HARDWARE INFO GUARD = 18519                 (decimal, 0..65535; not secret)
//
// A stored hash that is not one of ours (malformed, other parameters, other
// algorithm) makes every code fail until the codes are set or cleared again; a file
// that exists but cannot be read (no right to it, say) makes every code fail and is
// not changed. The file is used only when it is a plain file (not
// a symbolic link) owned by the user running the program or by root, that no one
// else can write, in a directory owned likewise that no one else can write. A file
// refused so makes every code fail, says why, and is not changed except by clearing
// both codes (not even that when its directory is refused).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/utility/utility.h"

constexpr const char* ACCESS_CODES_FILE_NAME = "AccessCodes.ini";
constexpr int ACCESS_CODE_MAX_LENGTH = 20;
// The value the sensor expects unless configured otherwise.
constexpr uint16_t DEFAULT_HARDWARE_INFO_GUARD = 0x4857;

constexpr int ACCESS_LEVEL_NONE = 0;
constexpr int ACCESS_LEVEL_FIRST = 1;
constexpr int ACCESS_LEVEL_SECOND = 2;

// Negative results of the setters.
constexpr int ACCESS_ERROR_LEVEL = -1;   // not level 1 or 2 (or 0 where "both" is allowed)
constexpr int ACCESS_ERROR_CODE = -2;    // not a word of 1 to 20 lower-case letters
constexpr int ACCESS_ERROR_PATH = -3;    // the program directory cannot be found or is too long
constexpr int ACCESS_ERROR_READ = -4;    // the settings file exists but cannot be read
constexpr int ACCESS_ERROR_WRITE = -5;   // the settings file cannot be written
constexpr int ACCESS_ERROR_CRYPTO = -6;  // the hashing library failed (out of memory)
constexpr int ACCESS_ERROR_GUARD = -7;   // the stored guard value is malformed or out of range
constexpr int ACCESS_ERROR_UNSAFE = -8;  // the settings file or its directory is refused

// Why the settings file is not used (AccessCodesRefusal::reason).
constexpr int ACCESS_FILE_USABLE = 0;
constexpr int ACCESS_FILE_SYMLINK = 1;            // a symbolic link in place of the file
constexpr int ACCESS_FILE_NOT_PLAIN = 2;          // a directory, pipe or device in its place
constexpr int ACCESS_FILE_OTHER_OWNER = 3;        // owned by neither this program's user nor root
constexpr int ACCESS_FILE_WRITABLE_BY_OTHERS = 4; // group or others have the write right
constexpr int ACCESS_DIR_OTHER_OWNER = 5;         // the same two for the program directory
constexpr int ACCESS_DIR_WRITABLE_BY_OTHERS = 6;
constexpr int ACCESS_FILE_UNREADABLE = 7;         // it exists but cannot be read (error tells why)
constexpr int ACCESS_FILE_MALFORMED = 8;          // a stored code is no hash of ours (level tells which)

struct AccessCodesRefusal {
    int reason = ACCESS_FILE_USABLE;
    unsigned mode = 0;   // the rights of the file or directory refused
    unsigned owner = 0;  // its owner's user id
    int error = 0;       // why it cannot be read: an errno value or ERROR_NOT_PLAIN_FILE
    int level = 0;       // the access level whose stored code is malformed
};

// The access level a typed text gives: ACCESS_LEVEL_SECOND when it equals the
// second code (also when both codes are alike), ACCESS_LEVEL_FIRST when it
// equals the first, else ACCESS_LEVEL_NONE. Exact, case-sensitive comparison
// through the hash library's constant-time verification. Nothing configured,
// a null text or an unusable file: ACCESS_LEVEL_NONE. A file that accepts no code at all
// (refused, unreadable, or with a malformed code) also says why on standard error and in
// *refusal (when given; its reason is ACCESS_FILE_USABLE otherwise, also when there is no
// file). The text is not copied; the caller wipes its buffer afterwards (WipeAccessCode).
int CheckAccessCode(const char* typed, AccessCodesRefusal* refusal = nullptr);

// Stores the hash of code for level 1 or 2, keeping the other level and the guard.
// 0 or a negative ACCESS_ERROR_ code; on an error the file is as it was.
int SetAccessCode(int level, const char* code);

// Removes the code of level 1 or 2, or both with level 0. 0 or a negative code.
int ClearAccessCode(int level);

// Why the settings file is refused or cannot be read, or why a new one would be refused
// (a refused directory, also when there is no file yet). ACCESS_FILE_USABLE otherwise,
// also for a file with a malformed code (AccessCodeState tells that).
AccessCodesRefusal AccessCodesFileRefusal();

// What a refusal is, e.g. "others than its owner can write it (rights 0666)", and what
// mends it, e.g. "make it writable by its owner only (chmod go-w), ...". Empty texts for
// ACCESS_FILE_USABLE.
std::string AccessCodesRefusalText(const AccessCodesRefusal& refusal);
std::string AccessCodesRefusalRemedy(const AccessCodesRefusal& refusal);

// True when at least one code is stored and the file is usable.
bool AccessCodesConfigured();

// What is stored for level 1 or 2.
constexpr int ACCESS_CODE_UNUSABLE = -1;   // a malformed hash, or a refused or unreadable file
constexpr int ACCESS_CODE_NOT_SET = 0;
constexpr int ACCESS_CODE_SET = 1;
int AccessCodeState(int level);

// True for a word of 1 to 20 lower-case letters a to z.
bool IsValidAccessCode(const char* code);

// Overwrites a buffer that held a typed code (not optimised away).
void WipeAccessCode(void* buffer, size_t size);

// The full path of the settings file. 0 or ACCESS_ERROR_PATH.
int AccessCodesFilePath(char path[MAX_PATHNAME_LEN]);

// A short English text for an ACCESS_ERROR_ code.
const char* AccessCodesErrorText(int error);

// The guard value sent with the hardware information order: the configured
// value, or DEFAULT_HARDWARE_INFO_GUARD when none is configured or it is malformed.
uint16_t HardwareInfoGuard();

// 1 when the file configures a valid guard (put into *value), 0 when none is
// configured, ACCESS_ERROR_READ when the file cannot be read and ACCESS_ERROR_GUARD
// when the item is malformed or out of range; *value is the default in the last three cases.
int ReadHardwareInfoGuard(uint16_t* value);

// Stores the guard value, keeping the codes. 0 or a negative ACCESS_ERROR_ code.
int SetHardwareInfoGuard(uint16_t value);
