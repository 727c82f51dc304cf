// Another user for tests of who may write: a user and group id that no account has,
// and a body run in a child process that has become that user (no other groups), so
// the system answers for that user while the test itself keeps its own rights.
//
//   const OtherUser user;
//   if (!user.Usable())
//       GTEST_SKIP() << user.WhyNot();
//   const int result = user.Run([&] { return open(path, O_WRONLY) < 0 ? errno : 0; });
#pragma once

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#include <grp.h>
#include <pwd.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

class OtherUser {
public:
    OtherUser()
    {
        if (geteuid() != 0) {
            why_ = "becoming another user needs root";
            return;
        }
        for (id_t id = 61000; id < 62000; ++id) {
            if (getpwuid(static_cast<uid_t>(id)) == nullptr && getgrgid(static_cast<gid_t>(id)) == nullptr) {
                uid_ = static_cast<uid_t>(id);
                gid_ = static_cast<gid_t>(id);
                return;
            }
        }
        why_ = "no unused user id between 61000 and 61999";
    }

    bool Usable() const { return why_.empty(); }
    const std::string& WhyNot() const { return why_; }
    uid_t Uid() const { return uid_; }
    gid_t Gid() const { return gid_; }

    // The body's answer (0 to 255, e.g. 0 or an errno), or kNotRun when the child could
    // not become the user or did not end by itself.
    static constexpr int kNotRun = -1;
    int Run(const std::function<int()>& body) const
    {
        if (!Usable())
            return kNotRun;
        const pid_t child = fork();
        if (child < 0)
            return kNotRun;
        if (child == 0) {
            if (setgroups(0, nullptr) != 0 || setresgid(gid_, gid_, gid_) != 0 || setresuid(uid_, uid_, uid_) != 0)
                _exit(255);
            _exit(body() & 0xff);
        }
        int status = 0;
        while (waitpid(child, &status, 0) < 0) {
            if (errno != EINTR)
                return kNotRun;
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) == 255)
            return kNotRun;
        return WEXITSTATUS(status);
    }

private:
    uid_t uid_ = 0;
    gid_t gid_ = 0;
    std::string why_;
};
