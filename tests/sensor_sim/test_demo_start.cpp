// A demo started while one runs from the same directory says so and leaves the running
// one as it is (scripts/run-scope-demo.sh, scripts/run-compensation-demo.sh). The
// scripts run on a build directory of stubs: a program that runs until its standard
// input ends, a sensor that announces a port, and cmake and dpkg-query that find
// everything built and installed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kBoundSeconds = 30;

std::string Read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void Write(const fs::path& path, const std::string& text, bool executable = false)
{
    std::ofstream(path, std::ios::binary) << text;
    if (executable)
        fs::permissions(path, fs::perms::owner_all, fs::perm_options::add);
}

// Every file of a directory with its content.
std::map<std::string, std::string> Files(const fs::path& dir)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.is_regular_file())
            files[entry.path().filename().string()] = Read(entry.path());
    return files;
}

// A descriptor that can be read once the child pid has ended.
int PidFd(pid_t pid)
{
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

// Sleeps until one of fds can be read (or has hung up), at most the bound; answers the
// index of the first such one, or -1 when none came within the bound.
int FirstReady(std::initializer_list<int> fds)
{
    std::vector<pollfd> polled;
    for (int fd : fds)
        polled.push_back({fd, POLLIN, 0});
    int n;
    while ((n = poll(polled.data(), polled.size(), kBoundSeconds * 1000)) < 0 && errno == EINTR) {
    }
    for (size_t i = 0; n > 0 && i < polled.size(); ++i)
        if (polled[i].revents != 0)
            return static_cast<int>(i);
    return -1;
}

struct Demo {
    const char* name;    // the script's, and its messages' prefix
    const char* program;
    const char* dir;     // under the build directory
    bool buildDirAsArgument;
};

void PrintTo(const Demo& d, std::ostream* os) { *os << d.name; }

class DemoStartTest : public ::testing::TestWithParam<Demo> {
protected:
    void SetUp() override
    {
        const Demo& d = GetParam();
        build = fs::path(::testing::TempDir()) / ("demo_start_" + std::to_string(::getpid()) + "_" + d.name);
        fs::remove_all(build);
        fs::create_directories(build / "bin");
        fs::create_directories(build / "stubs");
        Write(build / "CMakeCache.txt", "");
        Write(build / "stubs" / "cmake", "#!/bin/sh\nexit 0\n", true);
        Write(build / "stubs" / "dpkg-query", "#!/bin/sh\nprintf 'install ok installed'\n", true);
        // The program tells its start (and its process id) on descriptor 8, when the test
        // gave it one.
        Write(build / "bin" / d.program,
              "#!/bin/sh\necho run >>\"$(dirname \"$0\")/program.runs\"\n{ echo \"started $$\" >&8; } 2>/dev/null\n"
              "cat >/dev/null\n",
              true);
        Write(build / "bin" / (std::string(d.program) + ".uir"), "{}\n");
        Write(build / "bin" / "sensor_sim",
              "#!/bin/sh\n"
              "while [ $# -gt 0 ]; do\n"
              "    if [ \"$1\" = --log ]; then echo \"requests of $$\" >\"$2\"; fi\n"
              "    shift\n"
              "done\n"
              "echo 'sensor_sim: listening on 127.0.0.1:4711'\n"
              "exec sleep 300\n",
              true);
        demo = build / d.dir;
    }

    void TearDown() override
    {
        for (pid_t pid : started)
            kill(-pid, SIGKILL);
        for (pid_t pid : started)
            waitpid(pid, nullptr, 0);
        fs::remove_all(build);
    }

    // Starts the demo script in a process group of its own, with stdin as its input
    // and its output in <tag>.out and <tag>.err of the build directory; its program
    // writes a line to startedFd once it runs.
    pid_t Start(int stdinFd, const std::string& tag, int startedFd = -1)
    {
        const Demo& d = GetParam();
        const std::string script = std::string(DEMO_SCRIPTS_DIR "/") + d.name + ".sh";
        const std::string path = (build / "stubs").string() + ":" + std::getenv("PATH");
        const std::string out = (build / (tag + ".out")).string();
        const std::string err = (build / (tag + ".err")).string();
        const pid_t pid = fork();
        if (pid == 0) {
            setpgid(0, 0);
            dup2(stdinFd, 0);
            if (startedFd >= 0)
                dup2(startedFd, 8);
            dup2(open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
            dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
            setenv("PATH", path.c_str(), 1);
            if (d.buildDirAsArgument) {
                unsetenv("BUILD_DIR");
                execl("/bin/bash", "bash", script.c_str(), build.c_str(), nullptr);
            } else {
                setenv("BUILD_DIR", build.c_str(), 1);
                execl("/bin/bash", "bash", script.c_str(), nullptr);
            }
            _exit(127);
        }
        started.push_back(pid);
        return pid;
    }

    // The exit status, or -1 when the script has not ended within the bound.
    static int ExitStatus(pid_t pid)
    {
        const int ended = PidFd(pid);
        const bool came = ended >= 0 && FirstReady({ended}) == 0;
        if (ended >= 0)
            close(ended);
        int status = 0;
        if (!came || waitpid(pid, &status, 0) != pid)
            return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // Starts the first demo with stdin as its input and waits for its program to run.
    // Answers the script's process id (the program's in *program), or -1 with the test
    // failed when the program did not start within the bound.
    pid_t StartFirst(int stdinFd, pid_t* program = nullptr)
    {
        int startedPipe[2];
        if (pipe2(startedPipe, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "pipe";
            return -1;
        }
        const pid_t first = Start(stdinFd, "first", startedPipe[1]);
        close(startedPipe[1]);
        // The program's start, or the script's end without it.
        const int firstEnd = PidFd(first);
        const int ready = firstEnd >= 0 ? FirstReady({startedPipe[0], firstEnd}) : -1;
        if (firstEnd >= 0)
            close(firstEnd);
        char line[64] = {};
        const ssize_t n = ready == 0 ? read(startedPipe[0], line, sizeof line - 1) : 0;
        close(startedPipe[0]);
        if (ready != 0 || n <= 0) {
            ADD_FAILURE() << "the first demo's program did not start within " << kBoundSeconds << " s:\n"
                          << Read(build / "first.err");
            return -1;
        }
        if (program != nullptr && std::sscanf(line, "started %d", program) != 1)
            ADD_FAILURE() << "the program told no process id: " << line;
        return first;
    }

    int Runs() const
    {
        const std::string runs = Read(demo / "program.runs");
        return static_cast<int>(std::count(runs.begin(), runs.end(), '\n'));
    }

    fs::path build;
    fs::path demo;
    std::vector<pid_t> started;
};

TEST_P(DemoStartTest, ASecondStartSaysSoAndLeavesTheRunningDemo)
{
    const Demo& d = GetParam();
    int input[2];
    ASSERT_EQ(pipe2(input, O_CLOEXEC), 0);
    const pid_t first = StartFirst(input[0]);
    close(input[0]);
    ASSERT_GT(first, 0);
    const auto files = Files(demo);
    ASSERT_TRUE(files.count("PanelSettings.cfg") && files.count("sensor.log")) << "the demo is not set up";

    const int none = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int second = ExitStatus(Start(none, "second"));
    ASSERT_NE(second, -1) << "the second start did not end within " << kBoundSeconds << " s";
    EXPECT_NE(second, 0);
    EXPECT_EQ(Read(build / "second.err"), std::string(d.name) + ": a demo already runs from " + demo.string() +
                                              "; close it first\n");
    EXPECT_EQ(Read(build / "second.out"), "");
    EXPECT_EQ(Files(demo), files);
    EXPECT_EQ(waitpid(first, nullptr, WNOHANG), 0) << "the running demo ended";

    // Once its program has ended, the next start runs.
    close(input[1]);
    EXPECT_EQ(ExitStatus(first), 0) << Read(build / "first.err");
    EXPECT_EQ(ExitStatus(Start(none, "third")), 0) << Read(build / "third.err");
    EXPECT_EQ(Runs(), 2);
    close(none);
}

// The script killed outright (its trap does not run, so its simulated sensor stays),
// then its program ended: the demo lock went with them, the sensor holds none of it, and
// the next start runs.
TEST_P(DemoStartTest, AfterTheScriptIsKilledAndItsProgramEndsTheNextStartRuns)
{
    int input[2];
    ASSERT_EQ(pipe2(input, O_CLOEXEC), 0);
    pid_t program = 0;
    const pid_t first = StartFirst(input[0], &program);
    close(input[0]);
    ASSERT_GT(first, 0);
    ASSERT_GT(program, 0);
    pid_t sensor = 0;
    ASSERT_EQ(std::sscanf(Read(demo / "sensor.log").c_str(), "requests of %d", &sensor), 1);

    ASSERT_EQ(kill(first, SIGKILL), 0);
    EXPECT_EQ(ExitStatus(first), 128 + SIGKILL);
    // Its program ends when its input does.
    const int programEnd = PidFd(program);
    ASSERT_GE(programEnd, 0);
    close(input[1]);
    const bool ended = FirstReady({programEnd}) == 0;
    close(programEnd);
    ASSERT_TRUE(ended) << "the program did not end within " << kBoundSeconds << " s";
    ASSERT_EQ(kill(sensor, 0), 0) << "the first demo's sensor did not stay";

    const int none = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int next = ExitStatus(Start(none, "next"));
    close(none);
    ASSERT_NE(next, -1) << "the next start did not end within " << kBoundSeconds << " s";
    EXPECT_EQ(next, 0) << Read(build / "next.err");
    EXPECT_EQ(Read(build / "next.err"), "");
    EXPECT_EQ(Runs(), 2);
}

INSTANTIATE_TEST_SUITE_P(Demos, DemoStartTest,
                         ::testing::Values(Demo{"run-scope-demo", "Lumora1V20", "scope-demo", false},
                                           Demo{"run-compensation-demo", "KelvarV54", "compensation-demo", true}),
                         [](const auto& info) { return std::string(info.param.program); });

} // namespace
