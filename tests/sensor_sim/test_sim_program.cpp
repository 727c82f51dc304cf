// The sensor_sim executable: its options, its start line and its end on SIGTERM.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/sensor_sim/sim_client.h"

using namespace sim_test;

namespace {

// A started sensor_sim process and the read end of the pipe on its output.
struct Child {
    pid_t pid = -1;
    int out = -1;  // the program's stdout

    // Reads one line byte by byte, waiting up to timeoutMs for each byte; it returns what it has
    // on timeout, end of file, a read error or newline, without the newline.
    std::string Line(int timeoutMs = 5000)
    {
        std::string line;
        char c;
        while (true) {
            pollfd p{out, POLLIN, 0};
            if (::poll(&p, 1, timeoutMs) <= 0 || ::read(out, &c, 1) != 1 || c == '\n')
                return line;
            line += c;
        }
    }
    // Reads everything until end of file, which comes once the child and every copy of the pipe's
    // write end are closed.
    std::string All()
    {
        std::string text;
        char buf[512];
        ssize_t n;
        while ((n = ::read(out, buf, sizeof buf)) > 0)
            text.append(buf, static_cast<size_t>(n));
        return text;
    }
    // Reaps the child and closes the pipe; a signal death is returned as 128 plus the signal
    // number, as shells report it.
    int Wait()
    {
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::close(out);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
};

// out reads the program's stdout, and its stderr too when withStderr.
Child Start(std::vector<std::string> args, bool withStderr = false)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    Child r;
    // The child points stdout, and stderr when asked, at the pipe's write end and drops both
    // original descriptors before exec.
    r.pid = ::fork();
    if (r.pid == 0) {
        ::dup2(fds[1], 1);
        if (withStderr)
            ::dup2(fds[1], 2);
        ::close(fds[0]);
        ::close(fds[1]);
        // argv[0] is the program path itself; args is taken by value, so the pointers from
        // a.data() stay valid until execv.
        std::vector<char*> argv{const_cast<char*>(SENSOR_SIM_PATH)};
        for (std::string& a : args)
            argv.push_back(a.data());
        // execv needs the list ended by a null pointer.
        argv.push_back(nullptr);
        ::execv(SENSOR_SIM_PATH, argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    r.out = fds[0];
    return r;
}

TEST(SensorSimProgram, ServesTcpUntilSigterm)
{
    const std::string log = ::testing::TempDir() + "sensor_sim_prog_" + std::to_string(::getpid()) + ".log";
    std::remove(log.c_str());
    // The error-reply option answers one request of order 8 with error code 2; the log option
    // writes one line per request.
    Child run = Start({"--tcp", "0", "--id", "LUMORA3 V1.1", "--log", log, "--error-reply", "2,order=8,count=1"});
    const std::string line = run.Line();
    const std::string prefix = "sensor_sim: listening on 127.0.0.1:";
    // rfind from position 0 tests that the line starts with the prefix; the rest of the line is
    // the port the system picked for port 0.
    ASSERT_EQ(0u, line.rfind(prefix, 0)) << line;
    const int port = std::stoi(line.substr(prefix.size()));

    Client c = Client::Tcp(port);
    EXPECT_EQ("LUMORA3 V1.1", c.Exchange(Request(ORDER_GET_VERSION)).Text());
    // Order 8 is ORDER_GET_FRAME: its first request gets the error and the second is served, since
    // count was 1.
    EXPECT_EQ(Request(REPLY_ERROR, 2), c.Exchange(Request(ORDER_GET_FRAME)).bytes);
    EXPECT_EQ(ORDER_GET_FRAME, c.Exchange(Request(ORDER_GET_FRAME)).header.order);

    ::kill(run.pid, SIGTERM);
    // SIGTERM ends the program with exit status 0.
    EXPECT_EQ(0, run.Wait());
    std::ifstream in(log);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    // Three lines, one per request; the second names the error-reply fault it carried.
    ASSERT_EQ(3u, lines.size());
    EXPECT_NE(std::string::npos, lines[1].find("order 8 arg 0 len 0 ok +error-reply")) << lines[1];
    std::remove(log.c_str());
}

TEST(SensorSimProgram, ServesAPty)
{
    const std::string link = ::testing::TempDir() + "sensor_sim_prog_pty_" + std::to_string(::getpid());
    std::remove(link.c_str());
    // The data-check fault hits one reply of order 7 (version); the guard option sets the value
    // hardware info must be asked with.
    Child run = Start({"--pty", link, "--bad-data-crc=order=7,count=1", "--guard", "0x1234"});
    const std::string line = run.Line();
    EXPECT_NE(std::string::npos, line.find("linked at " + link)) << line;

    Client c = Client::Pty(link);
    ASSERT_TRUE(c.Ok());
    // The first version reply carries the bad data check and the second is intact, since count was
    // 1.
    EXPECT_FALSE(c.Exchange(Request(ORDER_GET_VERSION)).dataValid);
    EXPECT_TRUE(c.Exchange(Request(ORDER_GET_VERSION)).dataValid);
    // Hardware info answers 512 data bytes to the configured guard.
    EXPECT_EQ(512, c.Exchange(Request(ORDER_HARDWARE_INFO, 0x1234)).header.length);

    ::kill(run.pid, SIGINT);
    // SIGINT ends it with status 0 as well, and the link is gone afterwards.
    EXPECT_EQ(0, run.Wait());
    EXPECT_NE(0, ::access(link.c_str(), F_OK)) << "the link is removed at the end";
}

TEST(SensorSimProgram, HelpAndBadOptions)
{
    Child help = Start({"--help"});
    // All drains the help text to end of file before Wait reaps the child.
    const std::string text = help.All();
    EXPECT_EQ(0, help.Wait());
    for (const char* option : {"--tcp", "--pty", "--id", "--guard", "--baud", "--log", "--log-limit", "--pace",
                               "--trigger-rate", "--scan-delay", "--cycle-time", "--silent", "--late", "--split",
                               "--bad-header-crc", "--bad-data-crc", "--error-reply", "--disconnect-after",
                               "--oversize"})
        EXPECT_NE(std::string::npos, text.find(option)) << option;

    // Each set is refused with exit status 2: no options, both transports at once, a port over
    // 65535, missing or incomplete values, a non-numeric order, an unknown option, baud index 5,
    // and a log limit of 1G or -1.
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"--tcp", "0", "--pty", "/tmp/x"},
        {"--tcp", "70000"},
        {"--tcp", "0", "--late"},
        {"--tcp", "0", "--split", "3"},
        {"--tcp", "0", "--silent=order=x"},
        {"--tcp", "0", "--frobnicate"},
        {"--tcp", "0", "--baud", "5"},
        {"--tcp", "0", "--log-limit", "1G"},
        {"--tcp", "0", "--log-limit", "-1"},
    };
    for (const auto& args : bad) {
        Child r = Start(args);
        // The output is drained before Wait.
        r.All();
        EXPECT_EQ(2, r.Wait()) << (args.empty() ? "" : args.back());
    }
}

// A log that cannot be written stops the start with a message that names it; one that
// is no plain file is written without a limit, and the start says so.
TEST(SensorSimProgram, LogThatIsNoPlainFile)
{
    const std::string dir = ::testing::TempDir() + "sensor_sim_log_dir_" + std::to_string(::getpid());
    ::rmdir(dir.c_str());
    ASSERT_EQ(0, ::mkdir(dir.c_str(), 0700));
    // Stderr goes into the pipe too, because the refusal is printed there; the message ends with
    // the system's error text for a directory.
    Child refused = Start({"--tcp", "0", "--log", dir}, true);
    EXPECT_EQ(refused.Line(), "sensor_sim: cannot write the log " + dir + ": Is a directory");
    ::kill(refused.pid, SIGTERM);  // had it started after all
    // Exit status 1 for a log that cannot be written, unlike the 2 for bad options.
    EXPECT_EQ(1, refused.Wait());

    const std::string link = dir + "/sensor.log";
    const std::string target = dir + "/target.txt";
    // The flush leaves an empty target file for the link to point at.
    std::ofstream(target).flush();
    ASSERT_EQ(0, ::symlink(target.c_str(), link.c_str()));
    // A 1k limit is asked for, but the path is a link, so the first line warns that the limit is
    // not applied and the program still runs.
    Child linked = Start({"--tcp", "0", "--log", link, "--log-limit", "1k"}, true);
    const std::string first = linked.Line();
    EXPECT_EQ(first, "sensor_sim: " + link + " is no plain file: it is written without a size limit");
    EXPECT_EQ(0, ::kill(linked.pid, SIGTERM));
    // Draining before Wait lets the program's remaining output reach end of file.
    linked.All();
    EXPECT_EQ(0, linked.Wait());
    ::unlink(link.c_str());
    ::unlink(target.c_str());
    ::rmdir(dir.c_str());
}

} // namespace
