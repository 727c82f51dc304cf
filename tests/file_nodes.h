// What is no plain file, put where a program writes one: a FIFO, a character device (a
// copy of /dev/full, c 1 7, which needs root), a socket and a directory, with what a
// test compares before and after (the same node, still of its kind). And a guard for a
// FIFO: an open that waits for the FIFO's reader is ended after a bound by opening the
// other end, so such a wait fails the test with a message instead of hanging it.
//
//   const std::string why = MakeNode(NodeKind::Fifo, path);
//   if (!why.empty())
//       GTEST_SKIP() << why;
//   const NodeId before = IdOf(path);
//   {
//       FifoGuard guard(path);
//       ... the write ...
//       EXPECT_FALSE(guard.Released()) << "the write waited on the FIFO";
//   }
//   EXPECT_EQ(IdOf(path), before);
#pragma once

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

enum class NodeKind { Fifo, Device, Socket, Directory };

inline const char* NodeName(NodeKind kind)
{
    switch (kind) {
    case NodeKind::Fifo: return "FIFO";
    case NodeKind::Device: return "character device";
    case NodeKind::Socket: return "socket";
    case NodeKind::Directory: return "directory";
    }
    return "?";
}

// Makes the node at path (nothing may be there); "" or why it could not be made.
inline std::string MakeNode(NodeKind kind, const std::string& path)
{
    switch (kind) {
    case NodeKind::Fifo:
        return mkfifo(path.c_str(), 0666) == 0 ? "" : std::string("mkfifo: ") + std::strerror(errno);
    case NodeKind::Device:
        if (mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0)
            return "";
        return errno == EPERM ? "making a device node needs root" : std::string("mknod: ") + std::strerror(errno);
    case NodeKind::Socket: {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (path.size() >= sizeof address.sun_path)
            return "the path is too long for a socket";
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const bool bound = fd >= 0 && bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        const int error = errno;
        if (fd >= 0)
            close(fd);
        return bound ? "" : std::string("socket: ") + std::strerror(error);
    }
    case NodeKind::Directory:
        return mkdir(path.c_str(), 0777) == 0 ? "" : std::string("mkdir: ") + std::strerror(errno);
    }
    return "unknown kind";
}

// Which node a path names itself (a link is not followed).
struct NodeId {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    mode_t type = 0;
    bool operator==(const NodeId& other) const
    {
        return exists == other.exists && dev == other.dev && ino == other.ino && type == other.type;
    }
};

// How a test failure shows it.
inline void PrintTo(const NodeId& id, std::ostream* out)
{
    if (!id.exists) {
        *out << "nothing";
        return;
    }
    const char* kind = S_ISREG(id.type)    ? "plain file"
                       : S_ISFIFO(id.type) ? "FIFO"
                       : S_ISCHR(id.type)  ? "character device"
                       : S_ISSOCK(id.type) ? "socket"
                       : S_ISDIR(id.type)  ? "directory"
                       : S_ISLNK(id.type)  ? "symbolic link"
                                           : "other node";
    *out << kind << ", inode " << id.ino;
}

inline NodeId IdOf(const std::string& path)
{
    struct stat info{};
    NodeId id;
    if (lstat(path.c_str(), &info) == 0) {
        id.exists = true;
        id.dev = info.st_dev;
        id.ino = info.st_ino;
        id.type = info.st_mode & S_IFMT;
    }
    return id;
}

// While it lives, an open of the FIFO that waits for the other end is ended within
// the bound: the guard then opens that end and says so.
class FifoGuard {
public:
    explicit FifoGuard(std::string path, std::chrono::seconds bound = std::chrono::seconds(5))
        : path_(std::move(path)), thread_([this, bound] {
              std::unique_lock<std::mutex> lock(mutex_);
              if (!done_.wait_for(lock, bound, [this] { return ending_; })) {
                  released_ = true;
                  end_ = open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
              }
          })
    {
    }
    ~FifoGuard()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ending_ = true;
        }
        done_.notify_all();
        thread_.join();
        if (end_ >= 0)
            close(end_);
    }
    FifoGuard(const FifoGuard&) = delete;
    FifoGuard& operator=(const FifoGuard&) = delete;

    bool Released()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return released_;
    }

private:
    std::string path_;
    std::mutex mutex_;
    std::condition_variable done_;
    bool ending_ = false;
    bool released_ = false;
    int end_ = -1;
    std::thread thread_;
};
