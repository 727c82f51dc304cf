// A small filesystem of the test's own, where writing is the question: a tmpfs of a
// given size mounted on a new directory under /tmp, which can be filled up, given
// space back, and made read-only. It is unmounted and removed when the object goes,
// however the test ends; one that a killed run left is removed by the next.
//
//   SmallFilesystem fs(64 * 1024);
//   if (!fs.Mounted())
//       GTEST_SKIP() << fs.WhyNot();
//   fs.Fill(0);     // nothing free
//   fs.Release();   // the space back
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <unistd.h>

class SmallFilesystem {
public:
    explicit SmallFilesystem(size_t bytes)
    {
        RemoveLeftovers();
        std::string pattern = Prefix() + std::to_string(getpid()) + "-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            why_ = std::string("no directory for it: ") + std::strerror(errno);
            return;
        }
        dir_ = pattern;
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
        if (mount("tmpfs", dir_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
            why_ = std::string("cannot mount a tmpfs here (") + std::strerror(errno) +
                   "): a small full filesystem needs root or CAP_SYS_ADMIN";
            rmdir(dir_.c_str());
            dir_.clear();
            return;
        }
        mounted_ = true;
    }
    ~SmallFilesystem()
    {
        if (mounted_)
            umount2(dir_.c_str(), MNT_DETACH);
        if (!dir_.empty())
            rmdir(dir_.c_str());
    }
    SmallFilesystem(const SmallFilesystem&) = delete;
    SmallFilesystem& operator=(const SmallFilesystem&) = delete;

    bool Mounted() const { return mounted_; }
    const std::string& WhyNot() const { return why_; }
    const std::string& Dir() const { return dir_; }
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    // Takes every free block with a filler file, then gives back `leaveFree` bytes
    // (whole pages). Answers false when the filler could not be made.
    bool Fill(size_t leaveFree)
    {
        const int fd = open(FillerPath().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        static const std::vector<char> block(4096, 'f');
        for (;;) {
            const ssize_t n = write(fd, block.data(), block.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
        }
        const bool full = errno == ENOSPC;
        const off_t size = lseek(fd, 0, SEEK_END);
        const off_t page = static_cast<off_t>(sysconf(_SC_PAGESIZE));
        const off_t back = static_cast<off_t>((leaveFree + page - 1) / page) * page;
        const bool cut = back == 0 || ftruncate(fd, size > back ? size - back : 0) == 0;
        close(fd);
        return full && cut;
    }
    // Removes the filler: the space is there again.
    void Release() { unlink(FillerPath().c_str()); }
    // Remounts read-only (true) or writable again.
    bool ReadOnly(bool on)
    {
        return mount(nullptr, dir_.c_str(), nullptr, MS_REMOUNT | MS_NOSUID | MS_NODEV | (on ? MS_RDONLY : 0),
                     nullptr) == 0;
    }

private:
    static std::string Prefix() { return "/tmp/lumora-smallfs-"; }
    std::string FillerPath() const { return dir_ + "/.filler"; }

    // Mounts and directories of runs whose process is gone.
    static void RemoveLeftovers()
    {
        std::ifstream mounts("/proc/self/mountinfo");
        std::string line;
        std::vector<std::string> points;
        while (std::getline(mounts, line)) {
            std::istringstream fields(line);
            std::string id, parent, device, root, point;
            fields >> id >> parent >> device >> root >> point;
            points.push_back(point);
        }
        for (const std::string& point : points)
            if (Abandoned(point))
                umount2(point.c_str(), MNT_DETACH);
        if (DIR* tmp = opendir("/tmp")) {
            while (const dirent* entry = readdir(tmp)) {
                const std::string path = std::string("/tmp/") + entry->d_name;
                if (Abandoned(path))
                    rmdir(path.c_str());
            }
            closedir(tmp);
        }
    }
    // Only names of the pattern, "/tmp/lumora-smallfs-" + a process id + "-" + six
    // characters, of a process that is gone.
    static bool Abandoned(const std::string& path)
    {
        if (path.compare(0, Prefix().size(), Prefix()) != 0)
            return false;
        const std::string rest = path.substr(Prefix().size());
        const size_t dash = rest.find('-');
        if (dash == std::string::npos || dash == 0 || rest.size() != dash + 7 ||
            rest.find_first_not_of("0123456789") != dash)
            return false;
        const pid_t pid = static_cast<pid_t>(std::atol(rest.substr(0, dash).c_str()));
        return pid != getpid() && kill(pid, 0) != 0 && errno == ESRCH;
    }

    std::string dir_;
    std::string why_;
    bool mounted_ = false;
};
