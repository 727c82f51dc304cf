#include "scope_access/access_codes.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/ini/ini.h"

namespace {

constexpr const char* kCodesSection = "ACCESS CODES";
constexpr const char* kHashTags[3] = {nullptr, "FIRST ACCESS CODE HASH",
                                      "SECOND ACCESS CODE HASH"};
constexpr const char* kGuardSection = "HARDWARE INFO";
constexpr const char* kGuardTag = "HARDWARE INFO GUARD";

// Verification must stay well under a second on a slow machine.
constexpr unsigned long long kOpsLimit = crypto_pwhash_OPSLIMIT_INTERACTIVE;
constexpr size_t kMemLimit = crypto_pwhash_MEMLIMIT_INTERACTIVE;

// Unsafe: others than its owner can write it, so its hashes may not be the owner's.
enum class FileState { Missing, Read, Unreadable, Unsafe };
enum class GuardState { Missing, Valid, Malformed };

struct Settings {
    FileState file = FileState::Missing;
    unsigned mode = 0;  // the file's rights
    bool present[3] = {false, false, false};
    std::string hash[3];
    GuardState guardState = GuardState::Missing;
    uint16_t guard = DEFAULT_HARDWARE_INFO_GUARD;
    std::string guardText;  // kept as written when malformed, so a rewrite loses nothing
};

bool SodiumReady()
{
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Only hashes with exactly our algorithm and limits are used: a file edited to ask
// for gigabytes or hours of work is refused, not obeyed.
bool UsableHash(const std::string& hash)
{
    if (hash.empty() || hash.size() >= crypto_pwhash_STRBYTES ||
        hash.compare(0, std::strlen(crypto_pwhash_argon2id_STRPREFIX),
                     crypto_pwhash_argon2id_STRPREFIX) != 0) {
        return false;
    }
    return crypto_pwhash_argon2id_str_needs_rehash(hash.c_str(), kOpsLimit, kMemLimit) == 0;
}

bool HashesUsable(const Settings& s)
{
    if (s.file == FileState::Unreadable || s.file == FileState::Unsafe) {
        return false;
    }
    for (int level = 1; level <= 2; ++level) {
        if (s.present[level] && !UsableHash(s.hash[level])) {
            return false;
        }
    }
    return true;
}

bool Verify(const std::string& hash, const char* typed, size_t length)
{
    char stored[crypto_pwhash_STRBYTES] = {};
    std::memcpy(stored, hash.c_str(), hash.size() + 1);  // UsableHash checked the length
    return crypto_pwhash_str_verify(stored, typed, length) == 0;
}

int LoadSettings(Settings* s)
{
    char path[MAX_PATHNAME_LEN];
    if (AccessCodesFilePath(path) != 0) {
        return ACCESS_ERROR_PATH;
    }
    *s = Settings{};
    long size = 0;
    int exists = GetFileInfo(path, &size);
    if (exists == 0) {
        return 0;
    }
    IniText ini = exists > 0 ? Ini_New(0) : nullptr;
    if (ini == nullptr || Ini_ReadFromFile(ini, path) < 0) {
        Ini_Dispose(ini);
        s->file = FileState::Unreadable;
        return 0;
    }
    struct stat st{};
    s->file = stat(path, &st) == 0 && (st.st_mode & (S_IWGRP | S_IWOTH)) != 0 ? FileState::Unsafe
                                                                           : FileState::Read;
    s->mode = static_cast<unsigned>(st.st_mode & 07777);
    // Larger than any hash we write, so an over-long value stays recognisably too long.
    char text[2 * crypto_pwhash_STRBYTES];
    for (int level = 1; level <= 2; ++level) {
        if (Ini_GetStringIntoBuffer(ini, kCodesSection, kHashTags[level], text, sizeof text) == 1) {
            s->present[level] = true;
            s->hash[level] = text;
        }
    }
    int guard = 0;
    int found = Ini_GetInt(ini, kGuardSection, kGuardTag, &guard);
    if (found == 1 && guard >= 0 && guard <= 0xFFFF) {
        s->guardState = GuardState::Valid;
        s->guard = static_cast<uint16_t>(guard);
    } else if (found != 0) {
        s->guardState = GuardState::Malformed;
        Ini_GetStringIntoBuffer(ini, kGuardSection, kGuardTag, text, sizeof text);
        s->guardText = text;
    }
    Ini_Dispose(ini);
    return 0;
}

// Loading for a change: a file that exists but cannot be read is not overwritten, and
// one that others can write is not made private with hashes in it that may be theirs.
int LoadForChange(Settings* s)
{
    int result = LoadSettings(s);
    if (result == 0 && s->file == FileState::Unreadable) {
        return ACCESS_ERROR_READ;
    }
    if (result == 0 && s->file == FileState::Unsafe) {
        return ACCESS_ERROR_UNSAFE;
    }
    return result;
}

void ReportUnsafe(const Settings& s)
{
    char path[MAX_PATHNAME_LEN];
    if (s.file == FileState::Unsafe && AccessCodesFilePath(path) == 0) {
        std::fprintf(stderr,
                     "%s: others can write this file (rights %04o); no access code is accepted "
                     "until only its owner can (chmod go-w)\n",
                     path, s.mode);
    }
}

int SaveSettings(const Settings& s)
{
    char path[MAX_PATHNAME_LEN];
    if (AccessCodesFilePath(path) != 0) {
        return ACCESS_ERROR_PATH;
    }
    IniText ini = Ini_New(0);
    if (ini == nullptr) {
        return ACCESS_ERROR_WRITE;
    }
    bool ok = true;
    for (int level = 1; level <= 2; ++level) {
        if (s.present[level]) {
            ok = ok && Ini_PutString(ini, kCodesSection, kHashTags[level], s.hash[level].c_str()) == 0;
        }
    }
    if (s.guardState == GuardState::Valid) {
        ok = ok && Ini_PutInt(ini, kGuardSection, kGuardTag, s.guard) == 0;
    } else if (s.guardState == GuardState::Malformed) {
        ok = ok && Ini_PutString(ini, kGuardSection, kGuardTag, s.guardText.c_str()) == 0;
    }
    if (!ok) {
        Ini_Dispose(ini);
        return ACCESS_ERROR_WRITE;
    }
    // The library's atomic save keeps the rights of the file it replaces, so the
    // file gets 0600 before the first byte of the new contents is written.
    bool created = false;
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        created = true;
        close(fd);
    } else if (struct stat st{}; errno != EEXIST || stat(path, &st) != 0 ||
               !S_ISREG(st.st_mode) || chmod(path, 0600) != 0) {
        Ini_Dispose(ini);
        return ACCESS_ERROR_WRITE;
    }
    int written = Ini_WriteToFile(ini, path);
    Ini_Dispose(ini);
    if (written < 0) {
        if (created) {
            unlink(path);
        }
        return ACCESS_ERROR_WRITE;
    }
    return chmod(path, 0600) == 0 ? 0 : ACCESS_ERROR_WRITE;
}

}  // namespace

bool IsValidAccessCode(const char* code)
{
    if (code == nullptr) {
        return false;
    }
    size_t length = strnlen(code, ACCESS_CODE_MAX_LENGTH + 1);
    if (length == 0 || length > static_cast<size_t>(ACCESS_CODE_MAX_LENGTH)) {
        return false;
    }
    for (size_t i = 0; i < length; ++i) {
        if (code[i] < 'a' || code[i] > 'z') {
            return false;
        }
    }
    return true;
}

void WipeAccessCode(void* buffer, size_t size)
{
    if (buffer != nullptr && size > 0) {
        sodium_memzero(buffer, size);
    }
}

int AccessCodesFilePath(char path[MAX_PATHNAME_LEN])
{
    if (path == nullptr) {
        return ACCESS_ERROR_PATH;
    }
    char dir[MAX_PATHNAME_LEN];
    if (GetProjectDir(dir) != 0 || dir[0] == '\0') {
        path[0] = '\0';
        return ACCESS_ERROR_PATH;
    }
    const char* separator = dir[std::strlen(dir) - 1] == PATH_SEPARATOR ? "" : "/";
    int length = snprintf(path, MAX_PATHNAME_LEN, "%s%s%s", dir, separator, ACCESS_CODES_FILE_NAME);
    if (length < 0 || length >= MAX_PATHNAME_LEN) {
        path[0] = '\0';
        return ACCESS_ERROR_PATH;
    }
    return 0;
}

int CheckAccessCode(const char* typed)
{
    Settings s;
    if (LoadSettings(&s) != 0 || !HashesUsable(s)) {
        ReportUnsafe(s);
        return ACCESS_LEVEL_NONE;
    }
    // Stored codes are such words, so anything else cannot match.
    if (!IsValidAccessCode(typed) || !SodiumReady()) {
        return ACCESS_LEVEL_NONE;
    }
    size_t length = std::strlen(typed);
    // The second code first: it wins when both codes are alike.
    if (s.present[2] && Verify(s.hash[2], typed, length)) {
        return ACCESS_LEVEL_SECOND;
    }
    if (s.present[1] && Verify(s.hash[1], typed, length)) {
        return ACCESS_LEVEL_FIRST;
    }
    return ACCESS_LEVEL_NONE;
}

int SetAccessCode(int level, const char* code)
{
    if (level != ACCESS_LEVEL_FIRST && level != ACCESS_LEVEL_SECOND) {
        return ACCESS_ERROR_LEVEL;
    }
    if (!IsValidAccessCode(code)) {
        return ACCESS_ERROR_CODE;
    }
    if (!SodiumReady()) {
        return ACCESS_ERROR_CRYPTO;
    }
    Settings s;
    int result = LoadForChange(&s);
    if (result != 0) {
        return result;
    }
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(hash, code, std::strlen(code), kOpsLimit, kMemLimit) != 0) {
        return ACCESS_ERROR_CRYPTO;
    }
    s.present[level] = true;
    s.hash[level] = hash;
    return SaveSettings(s);
}

int ClearAccessCode(int level)
{
    if (level < 0 || level > ACCESS_LEVEL_SECOND) {
        return ACCESS_ERROR_LEVEL;
    }
    Settings s;
    int result = LoadForChange(&s);
    // Removing both codes leaves nothing of anyone else's to accept.
    if (result == ACCESS_ERROR_UNSAFE && level == 0) {
        result = 0;
    }
    if (result != 0 || s.file == FileState::Missing) {
        return result;
    }
    for (int l = 1; l <= 2; ++l) {
        if (level == 0 || level == l) {
            s.present[l] = false;
            s.hash[l].clear();
        }
    }
    return SaveSettings(s);
}

bool AccessCodesConfigured()
{
    Settings s;
    return LoadSettings(&s) == 0 && HashesUsable(s) && (s.present[1] || s.present[2]);
}

int AccessCodeState(int level)
{
    if (level != ACCESS_LEVEL_FIRST && level != ACCESS_LEVEL_SECOND) {
        return ACCESS_CODE_NOT_SET;
    }
    Settings s;
    if (LoadSettings(&s) != 0 || s.file == FileState::Unreadable) {
        return ACCESS_CODE_UNUSABLE;
    }
    if (!s.present[level]) {
        return ACCESS_CODE_NOT_SET;
    }
    return UsableHash(s.hash[level]) && s.file != FileState::Unsafe ? ACCESS_CODE_SET : ACCESS_CODE_UNUSABLE;
}

bool AccessCodesFileWritableByOthers(unsigned* mode)
{
    Settings s;
    const bool unsafe = LoadSettings(&s) == 0 && s.file == FileState::Unsafe;
    if (mode != nullptr) {
        *mode = unsafe ? s.mode : 0;
    }
    return unsafe;
}

const char* AccessCodesErrorText(int error)
{
    switch (error) {
    case 0: return "no error";
    case ACCESS_ERROR_LEVEL: return "the access level must be 1 or 2";
    case ACCESS_ERROR_CODE: return "an access code is a word of 1 to 20 lower-case letters a to z";
    case ACCESS_ERROR_PATH: return "the program directory cannot be found or its path is too long";
    case ACCESS_ERROR_READ: return "the settings file exists but cannot be read";
    case ACCESS_ERROR_WRITE: return "the settings file cannot be written";
    case ACCESS_ERROR_CRYPTO: return "the hashing library failed (not enough memory?)";
    case ACCESS_ERROR_GUARD: return "the stored guard value is not a number from 0 to 65535";
    case ACCESS_ERROR_UNSAFE:
        return "others can write the settings file; make it writable by its owner only (chmod go-w) "
               "and check its codes, or clear both codes";
    default: return "unknown error";
    }
}

int ReadHardwareInfoGuard(uint16_t* value)
{
    Settings s;
    int result = LoadSettings(&s);
    uint16_t guard = DEFAULT_HARDWARE_INFO_GUARD;
    if (result == 0 && s.file == FileState::Unreadable) {
        result = ACCESS_ERROR_READ;
    } else if (result == 0 && s.guardState == GuardState::Malformed) {
        result = ACCESS_ERROR_GUARD;
    } else if (result == 0 && s.guardState == GuardState::Valid) {
        guard = s.guard;
        result = 1;
    }
    if (value != nullptr) {
        *value = guard;
    }
    return result;
}

uint16_t HardwareInfoGuard()
{
    uint16_t guard = DEFAULT_HARDWARE_INFO_GUARD;
    ReadHardwareInfoGuard(&guard);
    return guard;
}

int SetHardwareInfoGuard(uint16_t value)
{
    Settings s;
    int result = LoadForChange(&s);
    if (result != 0) {
        return result;
    }
    s.guardState = GuardState::Valid;
    s.guard = value;
    s.guardText.clear();
    return SaveSettings(s);
}
