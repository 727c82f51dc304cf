#include "platform/utility/replace_file.h"
#include "platform/utility/utility.h"
#include "platform/utility/write_rights.h"

#include <cerrno>
#include <cstring>
#include <ctime>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

constexpr size_t kNameKept = 64;  // keeps the temporary name within the file-name limit
constexpr size_t kRandomLength = 6;
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

bool IsRandomPart(const char* text)
{
    size_t n = 0;
    for (; text[n] != '\0'; ++n) {
        if (n == kRandomLength || std::strchr(kAlphabet, text[n]) == nullptr)
            return false;
    }
    return n == kRandomLength;
}

// A leftover is ours for this target, a plain file of this user, not written for a
// minute and not locked: its writer is gone. The lock is what tells a live writer;
// the age covers the moment between a writer's creating the file and locking it.
void RemoveStaleTemporaryFiles(const std::string& dir, const std::string& prefix)
{
    DIR* d = opendir(dir.c_str());
    if (d == nullptr)
        return;
    const int dirFd = dirfd(d);
    const time_t now = time(nullptr);
    while (const dirent* entry = readdir(d)) {
        const char* name = entry->d_name;
        if (std::strncmp(name, prefix.c_str(), prefix.size()) != 0 || !IsRandomPart(name + prefix.size()))
            continue;
        int fd = openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat held {};
        struct stat named {};
        if (fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == geteuid() &&
            now - held.st_mtime > REPLACEMENT_STALE_SECONDS && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            fstatat(dirFd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == held.st_dev &&
            named.st_ino == held.st_ino) {
            unlinkat(dirFd, name, 0);
        }
        close(fd);
    }
    closedir(d);
}

// Creates a new file of the pattern with the given rights (less the umask), like mkstemp.
int CreateTemporaryFile(const std::string& prefixPath, mode_t mode, std::string* path)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char bytes[kRandomLength];
        if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes))
            return -1;
        std::string name = prefixPath;
        for (unsigned char b : bytes)
            name += kAlphabet[b % (sizeof kAlphabet - 1)];
        int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            *path = std::move(name);
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

constexpr char kAccessAcl[] = "system.posix_acl_access";

// The access ACL of a plain file, empty when it has none (or the filesystem keeps none).
std::string AccessAcl(const char* path)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        const ssize_t size = lgetxattr(path, kAccessAcl, nullptr, 0);
        if (size <= 0)
            return {};
        std::string acl(static_cast<size_t>(size), '\0');
        const ssize_t n = lgetxattr(path, kAccessAcl, acl.data(), acl.size());
        if (n >= 0) {
            acl.resize(static_cast<size_t>(n));
            return acl;
        }
        if (errno != ERANGE)
            return {};
    }
    return {};
}

// The new file gets the old one's ACL, or none: an ACL it took over from the
// directory's default is not the old file's. A filesystem that keeps none is fine.
void GiveAccessAcl(int fd, const std::string& acl)
{
    if (acl.empty())
        fremovexattr(fd, kAccessAcl);
    else
        fsetxattr(fd, kAccessAcl, acl.data(), acl.size(), 0);
}

// As root the owner and the group are given back, as a user the group where the
// user may give it; where the system refuses, the new file stays the saver's.
void GiveOwner(const FileReplacement& r)
{
    struct stat now {};
    if (fstat(r.fd, &now) != 0 || (now.st_uid == r.uid && now.st_gid == r.gid))
        return;
    const bool given = fchown(r.fd, r.uid, r.gid) == 0 ||
                       (now.st_gid != r.gid && fchown(r.fd, static_cast<uid_t>(-1), r.gid) == 0);
    // A change of owner clears the set-user-ID and set-group-ID bits.
    if (given)
        fchmod(r.fd, r.mode);
}

// Closes a duplicate of fd: the file stays open (and locked) through fd.
bool ClosedWhole(int fd)
{
    const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    return copy >= 0 && close(copy) == 0;
}

} // namespace

std::string ReplacementPrefix(const std::string& targetName)
{
    return "." + targetName.substr(0, kNameKept) + ".tmp-";
}

bool BeginFileReplacement(const char* target, FileReplacement* r, int rights)
{
    if (target == nullptr || r == nullptr || target[0] == '\0')
        return false;
    *r = FileReplacement{};
    r->target = target;
    const size_t slash = r->target.rfind('/');
    r->dir = slash == std::string::npos ? std::string("./") : r->target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? r->target : r->target.substr(slash + 1);
    if (base.empty())
        return false;
    const std::string prefix = ReplacementPrefix(base);
    RemoveStaleTemporaryFiles(r->dir, prefix);

    // A new file is made as any program makes one (0666 less the umask). An existing
    // target's rights and ACL are given only once the file is ours alone, so a narrower
    // file is never readable by others while it is written; its owner just before the
    // rename. Rights asked for are set on the descriptor: the file never has wider ones.
    // Only a plain file is replaced, and only the file itself gives its attributes: a
    // link in its place is not the file (one to a file that nobody may write keeps it,
    // as that file would be kept). All else is the directory's to decide, through the
    // creation and the rename.
    struct stat old {};
    const bool fixed = rights >= 0;
    const bool found = lstat(target, &old) == 0;
    const bool link = found && S_ISLNK(old.st_mode);
    if (found && !link && !S_ISREG(old.st_mode)) {
        errno = ERROR_NOT_PLAIN_FILE;
        return false;
    }
    struct stat behind {};
    if ((found && !link && !RightsAllowWriting(old)) ||
        (link && !fixed && stat(target, &behind) == 0 && !RightsAllowWriting(behind))) {
        errno = EACCES;
        return false;
    }
    const bool exists = !fixed && found && !link;
    const mode_t wanted = fixed ? static_cast<mode_t>(rights) & 07777 : old.st_mode & 07777;
    const std::string acl = exists ? AccessAcl(target) : std::string();
    r->fd = CreateTemporaryFile(r->dir + prefix, fixed ? (wanted & 0600) : exists ? 0600 : 0666, &r->tempPath);
    if (r->fd < 0)
        return false;
    if (flock(r->fd, LOCK_EX) != 0) {
        AbandonFileReplacement(r);
        return false;
    }
    if (fixed || exists) {
        GiveAccessAcl(r->fd, acl);
        if (fchmod(r->fd, wanted) != 0) {
            AbandonFileReplacement(r);
            return false;
        }
    }
    if (exists) {
        r->keepOwner = true;
        r->uid = old.st_uid;
        r->gid = old.st_gid;
        r->mode = wanted;
    }
    return true;
}

bool CommitFileReplacement(FileReplacement* r)
{
    if (r == nullptr || r->fd < 0)
        return false;
    if (r->keepOwner)
        GiveOwner(*r);
    // The file stays open, and so locked, until it has its final name. Some filesystems
    // tell a failed write only on closing: a duplicate is closed to hear it.
    bool ok = fsync(r->fd) == 0 && ClosedWhole(r->fd) && rename(r->tempPath.c_str(), r->target.c_str()) == 0;
    if (!ok) {
        AbandonFileReplacement(r);
        return false;
    }
    close(r->fd);
    r->fd = -1;
    // The rename itself reaches the disk with the directory.
    int dirFd = open(r->dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        fsync(dirFd);
        close(dirFd);
    }
    return true;
}

void AbandonFileReplacement(FileReplacement* r)
{
    if (r == nullptr)
        return;
    // The failure's reason stays for the caller.
    const int error = errno;
    if (r->fd >= 0) {
        unlink(r->tempPath.c_str());
        close(r->fd);
    }
    r->fd = -1;
    errno = error;
}

bool ReplaceFileContents(const char* target, const std::string& contents, int rights)
{
    FileReplacement r;
    if (!BeginFileReplacement(target, &r, rights))
        return false;
    size_t done = 0;
    while (done < contents.size()) {
        const ssize_t n = write(r.fd, contents.data() + done, contents.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            AbandonFileReplacement(&r);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return CommitFileReplacement(&r);
}
