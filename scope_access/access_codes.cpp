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
#include "platform/utility/read_file.h"
#include "platform/utility/replace_file.h"

namespace {

constexpr const char* kCodesSection = "ACCESS CODES";
constexpr const char* kHashTags[3] = {nullptr, "FIRST ACCESS CODE HASH",
                                      "SECOND ACCESS CODE HASH"};
constexpr const char* kGuardSection = "HARDWARE INFO";
constexpr const char* kGuardTag = "HARDWARE INFO GUARD";

// Verification must stay well under a second on a slow machine.
constexpr unsigned long long kOpsLimit = crypto_pwhash_OPSLIMIT_INTERACTIVE;
constexpr size_t kMemLimit = crypto_pwhash_MEMLIMIT_INTERACTIVE;

// Refused: not one this user alone (or root) could have written, so its hashes may
// not be the owner's.
enum class FileState { Missing, Read, Unreadable, Refused };
enum class GuardState { Missing, Valid, Malformed };

struct Settings {
    FileState file = FileState::Missing;
    int readError = 0;              // why, when Unreadable: an errno value or ERROR_NOT_PLAIN_FILE
    AccessCodesRefusal refusal;     // why, when Refused
    AccessCodesRefusal dirRefusal;  // the directory's, also when the file is missing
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
    if (s.file == FileState::Unreadable || s.file == FileState::Refused) {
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

// Far larger than any file we write; a bigger one is not ours.
constexpr size_t kMaxFileSize = 64 * 1024;

bool OwnedByUs(const struct stat& st)
{
    return st.st_uid == geteuid() || st.st_uid == 0;
}

AccessCodesRefusal Refusal(int reason, const struct stat& st)
{
    AccessCodesRefusal r;
    r.reason = reason;
    r.mode = static_cast<unsigned>(st.st_mode & 07777);
    r.owner = static_cast<unsigned>(st.st_uid);
    return r;
}

// A sticky bit is not taken as enough: it keeps others from replacing our file, but the
// program directory is no shared place, and one plain rule leaves nothing to get wrong.
// (With an access-control list, the group bits show its mask, so they cover it too.)
AccessCodesRefusal DirectoryRefusal(const struct stat& st)
{
    if (!OwnedByUs(st)) {
        return Refusal(ACCESS_DIR_OTHER_OWNER, st);
    }
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return Refusal(ACCESS_DIR_WRITABLE_BY_OTHERS, st);
    }
    return {};
}

AccessCodesRefusal FileRefusal(const struct stat& st)
{
    if (!S_ISREG(st.st_mode)) {
        return Refusal(ACCESS_FILE_NOT_PLAIN, st);
    }
    if (!OwnedByUs(st)) {
        return Refusal(ACCESS_FILE_OTHER_OWNER, st);
    }
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return Refusal(ACCESS_FILE_WRITABLE_BY_OTHERS, st);
    }
    return {};
}

// The program directory's descriptor and its refusal; -1 with errno when it cannot be opened.
int OpenProgramDir(AccessCodesRefusal* refusal)
{
    char dir[MAX_PATHNAME_LEN];
    if (GetProjectDir(dir) != 0 || dir[0] == '\0') {
        errno = ENAMETOOLONG;
        return -1;
    }
    // The directory's own path may well be a link (an installed program's); what counts
    // is the directory it leads to, checked through this descriptor.
    int dirFd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st{};
    if (dirFd >= 0 && fstat(dirFd, &st) != 0) {
        const int error = errno;
        close(dirFd);
        errno = error;
        return -1;
    }
    if (dirFd >= 0) {
        *refusal = DirectoryRefusal(st);
    }
    return dirFd;
}

void Parse(IniText ini, Settings* s)
{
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
}

// The directory and the file are opened once, and checked and read through those
// descriptors: what is checked is what is read. A refused file is still read (its
// guard value is no secret); its hashes are not used.
int LoadSettings(Settings* s)
{
    char path[MAX_PATHNAME_LEN];
    if (AccessCodesFilePath(path) != 0) {
        return ACCESS_ERROR_PATH;
    }
    *s = Settings{};
    const int dirFd = OpenProgramDir(&s->dirRefusal);
    if (dirFd < 0) {
        s->readError = errno;
        s->file = errno == ENOENT ? FileState::Missing : FileState::Unreadable;
        return 0;
    }
    struct stat st{};
    const int fd = OpenPlainFileForReadingAt(dirFd, ACCESS_CODES_FILE_NAME, O_NOFOLLOW, &st);
    const int openError = errno;
    struct stat link{};
    const bool isLink = fd < 0 && openError == ELOOP &&
                        fstatat(dirFd, ACCESS_CODES_FILE_NAME, &link, AT_SYMLINK_NOFOLLOW) == 0 &&
                        S_ISLNK(link.st_mode);
    close(dirFd);
    const AccessCodesRefusal& dirRefusal = s->dirRefusal;
    if (fd < 0) {
        if (openError == ENOENT) {
            return 0;
        }
        if (isLink || openError == ERROR_NOT_PLAIN_FILE) {
            s->file = FileState::Refused;
            s->refusal = dirRefusal.reason != ACCESS_FILE_USABLE ? dirRefusal
                         : isLink                                ? Refusal(ACCESS_FILE_SYMLINK, link)
                                                                 : FileRefusal(st);
            return 0;
        }
        s->file = FileState::Unreadable;
        s->readError = openError;
        return 0;
    }
    s->refusal = dirRefusal.reason != ACCESS_FILE_USABLE ? dirRefusal : FileRefusal(st);
    s->file = s->refusal.reason == ACCESS_FILE_USABLE ? FileState::Read : FileState::Refused;
    std::string data;
    const bool read = ReadToEnd(fd, &data, kMaxFileSize) == 0;
    const int readError = errno;
    close(fd);
    IniText ini = read ? Ini_New(0) : nullptr;
    if (ini == nullptr || Ini_ReadFromMemory(ini, data.data(), data.size()) < 0) {
        Ini_Dispose(ini);
        sodium_memzero(data.data(), data.size());
        if (s->file != FileState::Refused) {
            s->file = FileState::Unreadable;
            s->readError = read ? ENOMEM : readError;
        }
        return 0;
    }
    sodium_memzero(data.data(), data.size());
    Parse(ini, s);
    Ini_Dispose(ini);
    return 0;
}

// Loading for a change: a file that exists but cannot be read is not overwritten, and
// a refused one is not made private with hashes in it that may be someone else's.
int LoadForChange(Settings* s)
{
    int result = LoadSettings(s);
    if (result == 0 && s->file == FileState::Unreadable) {
        return ACCESS_ERROR_READ;
    }
    if (result == 0 && (s->file == FileState::Refused || s->dirRefusal.reason != ACCESS_FILE_USABLE)) {
        return ACCESS_ERROR_UNSAFE;
    }
    return result;
}

AccessCodesRefusal Unreadable(int error)
{
    AccessCodesRefusal r;
    r.reason = ACCESS_FILE_UNREADABLE;
    r.error = error;
    return r;
}

// Why the file accepts no code at all, if it does not.
AccessCodesRefusal FileProblem(const Settings& s)
{
    if (s.file == FileState::Refused) {
        return s.refusal;
    }
    if (s.file == FileState::Unreadable) {
        return Unreadable(s.readError);
    }
    for (int level = 1; level <= 2; ++level) {
        if (s.present[level] && !UsableHash(s.hash[level])) {
            AccessCodesRefusal r;
            r.reason = ACCESS_FILE_MALFORMED;
            r.level = level;
            return r;
        }
    }
    return {};
}

void ReportRefusal(const Settings& s)
{
    char path[MAX_PATHNAME_LEN];
    const AccessCodesRefusal problem = FileProblem(s);
    if (problem.reason != ACCESS_FILE_USABLE && AccessCodesFilePath(path) == 0) {
        std::fprintf(stderr, "%s is not used: %s. No access code is accepted; %s.\n", path,
                     AccessCodesRefusalText(problem).c_str(), AccessCodesRefusalRemedy(problem).c_str());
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
    std::string text;
    Ini_WriteToString(ini, &text);
    Ini_Dispose(ini);
    // Nothing is written into a directory others could change under us.
    AccessCodesRefusal dirRefusal;
    const int dirFd = OpenProgramDir(&dirRefusal);
    if (dirFd < 0) {
        return ACCESS_ERROR_WRITE;
    }
    close(dirFd);
    if (dirRefusal.reason != ACCESS_FILE_USABLE) {
        return ACCESS_ERROR_UNSAFE;
    }
    // A new file with only the owner's rights from the start, renamed over whatever is
    // there (a link is replaced, never followed).
    return ReplaceFileContents(path, text, 0600) ? 0 : ACCESS_ERROR_WRITE;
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

int CheckAccessCode(const char* typed, AccessCodesRefusal* refusal)
{
    Settings s;
    const int loaded = LoadSettings(&s);
    if (refusal != nullptr) {
        *refusal = FileProblem(s);
    }
    if (loaded != 0 || !HashesUsable(s)) {
        ReportRefusal(s);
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
    return UsableHash(s.hash[level]) && s.file != FileState::Refused ? ACCESS_CODE_SET : ACCESS_CODE_UNUSABLE;
}

AccessCodesRefusal AccessCodesFileRefusal()
{
    Settings s;
    if (LoadSettings(&s) != 0) {
        return {};
    }
    if (s.file == FileState::Unreadable) {
        return Unreadable(s.readError);
    }
    return s.file == FileState::Refused ? s.refusal : s.dirRefusal;
}

std::string AccessCodesRefusalText(const AccessCodesRefusal& r)
{
    char text[160];
    switch (r.reason) {
    case ACCESS_FILE_SYMLINK: return "it is a symbolic link";
    case ACCESS_FILE_NOT_PLAIN: return "it is not a plain file";
    case ACCESS_FILE_OTHER_OWNER:
        std::snprintf(text, sizeof text, "it belongs to another user (user id %u)", r.owner);
        return text;
    case ACCESS_FILE_WRITABLE_BY_OTHERS:
        std::snprintf(text, sizeof text, "others than its owner can write it (rights %04o)", r.mode);
        return text;
    case ACCESS_DIR_OTHER_OWNER:
        std::snprintf(text, sizeof text, "its directory belongs to another user (user id %u)", r.owner);
        return text;
    case ACCESS_DIR_WRITABLE_BY_OTHERS:
        std::snprintf(text, sizeof text, "others than its owner can write its directory (rights %04o)",
                      r.mode);
        return text;
    case ACCESS_FILE_UNREADABLE: return std::string("it cannot be read (") + FileErrorText(r.error) + ")";
    case ACCESS_FILE_MALFORMED:
        return std::string("its ") + (r.level == ACCESS_LEVEL_SECOND ? "second" : "first") +
               " access code is malformed (not a hash this program stores)";
    default: return "";
    }
}

std::string AccessCodesRefusalRemedy(const AccessCodesRefusal& r)
{
    switch (r.reason) {
    case ACCESS_FILE_SYMLINK: return "put the file itself in place of the link, or clear both codes";
    case ACCESS_FILE_NOT_PLAIN: return "remove it and set the codes again";
    case ACCESS_FILE_OTHER_OWNER:
        return "give it to the user who runs the program (chown) and check its codes, or remove it and set the "
               "codes again";
    case ACCESS_FILE_WRITABLE_BY_OTHERS:
        return "make it writable by its owner only (chmod go-w) and check its codes, or clear both codes";
    case ACCESS_DIR_OTHER_OWNER: return "give the directory to the user who runs the program (chown)";
    case ACCESS_DIR_WRITABLE_BY_OTHERS: return "make the directory writable by its owner only (chmod go-w)";
    case ACCESS_FILE_UNREADABLE:
        return "let the user who runs the program read it (chmod, chown), or remove it and set the codes again";
    case ACCESS_FILE_MALFORMED: return "set that code again, or clear it";
    default: return "";
    }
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
        return "the settings file is refused: it must be a plain file of this user (or root) that only its "
               "owner can write, in a directory likewise";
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
