// The command-line tool, run as a child process through a pipe or a pseudo-terminal.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scope_access/access_codes.h"
#include "temp_program_dir.h"
#include "tests/other_user.h"

namespace {

// Neither the test's user nor root.
uid_t OtherUser()
{
    // The same choice as kOtherUser in the library tests: 65534 unless the tests themselves run as
    // that id.
    return geteuid() == 65534 ? 65533 : 65534;
}

struct ToolRun {
    // Stays -1 when the pipes could not be made.
    int exitCode = -1;
    std::string output;  // standard output and standard error
};

// argv points into program and into each string in args, so both must outlive it. args is
// non-const because data() must give a writable char*.
std::vector<char*> Argv(const std::string& program, std::vector<std::string>& args)
{
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    return argv;
}

int WaitExit(pid_t pid)
{
    int status = 0;
    // Retried when a signal interrupts the wait. A child killed by a signal is reported as 128
    // plus the signal number, as a shell does.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs the tool with input on its standard input; as user (a child process that has
// become that user) when given: exitCode 127 then where the user cannot run it, and
// OtherUser::kNotRun where the child could not become the user.
ToolRun RunTool(std::vector<std::string> args, const std::string& input,
                const std::string& program = ACCESS_CODES_TOOL, const ::OtherUser* user = nullptr)
{
    int in[2];
    int out[2];
    if (pipe(in) != 0 || pipe(out) != 0) {
        ADD_FAILURE() << "pipe";
        return {};
    }
    std::vector<char*> argv = Argv(program, args);
    // Ignored so that writing to a pipe whose reader is gone returns an error rather than ending
    // the test process.
    signal(SIGPIPE, SIG_IGN);
    // The inputs and outputs are far below a pipe's capacity: the input is written before
    // the tool runs, and its output waits in the pipe until the tool has ended.
    if (!input.empty() && write(in[1], input.data(), input.size()) < 0) {
        ADD_FAILURE() << "write";
    }
    // Closing the write end gives the tool end of input right after the given text.
    close(in[1]);
    const auto child = [&] {
        dup2(in[0], STDIN_FILENO);
        // Standard output and standard error share one pipe, so output holds both in the order
        // they were written.
        dup2(out[1], STDOUT_FILENO);
        dup2(out[1], STDERR_FILENO);
        close(in[0]);
        close(out[0]);
        close(out[1]);
        execv(program.c_str(), argv.data());
        // execv only returns on failure, and 127 then marks that the program could not be run.
        return 127;
    };
    ToolRun run;
    pid_t pid = -1;
    if (user != nullptr) {
        // With a user, the exit code comes from user->Run, and pid stays -1, so no wait is made
        // below.
        run.exitCode = user->Run(child);
    } else if ((pid = fork()) == 0) {
        _exit(child());
    }
    // Once the parent's copies of the write ends are closed, read sees end of file when the tool
    // exits.
    close(in[0]);
    close(out[1]);
    char buffer[4096];
    ssize_t n;
    // Keeps reading through interrupted reads, and stops at end of file or on any other error.
    while ((n = read(out[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
        if (n > 0) {
            run.output.append(buffer, static_cast<size_t>(n));
        }
    }
    close(out[0]);
    if (pid > 0) {
        run.exitCode = WaitExit(pid);
    }
    return run;
}

class AccessCodesTool : public TempProgramDir {
protected:
    ToolRun Run(std::vector<std::string> args, const std::string& input = "")
    {
        // Every run is pointed at this test's directory.
        args.push_back("--dir");
        args.push_back(dir_);
        return RunTool(std::move(args), input);
    }
};

TEST_F(AccessCodesTool, PipeRoundTripSetsStatusAndClears)
{
    ToolRun first = Run({"set", "1"}, "alpha\n");
    ASSERT_EQ(first.exitCode, 0) << first.output;
    // A line ending in "\r\n" is accepted like one ending in "\n".
    ToolRun second = Run({"set", "2"}, "omega\r\n");
    ASSERT_EQ(second.exitCode, 0) << second.output;
    EXPECT_EQ(CheckAccessCode("alpha"), ACCESS_LEVEL_FIRST);
    EXPECT_EQ(CheckAccessCode("omega"), ACCESS_LEVEL_SECOND);
    EXPECT_EQ(FileText().find("alpha"), std::string::npos);
    EXPECT_EQ(FileText().find("omega"), std::string::npos);

    ToolRun status = Run({"status"});
    EXPECT_EQ(status.exitCode, 0);
    EXPECT_NE(status.output.find("First access code: configured"), std::string::npos) << status.output;
    EXPECT_NE(status.output.find("Second access code: configured"), std::string::npos);
    // With no guard set, status prints the default 18519 (0x4857).
    EXPECT_NE(status.output.find("18519 (0x4857), the default"), std::string::npos);
    // No output of any run, including set, may contain either code.
    for (const ToolRun& run : {first, second, status}) {
        EXPECT_EQ(run.output.find("alpha"), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("omega"), std::string::npos) << run.output;
    }

    ASSERT_EQ(Run({"clear", "1"}).exitCode, 0);
    EXPECT_EQ(CheckAccessCode("alpha"), ACCESS_LEVEL_NONE);
    EXPECT_EQ(CheckAccessCode("omega"), ACCESS_LEVEL_SECOND);
    status = Run({"status"});
    EXPECT_NE(status.output.find("First access code: not configured"), std::string::npos);

    // clear with no level clears both codes.
    ASSERT_EQ(Run({"clear"}).exitCode, 0);
    EXPECT_FALSE(AccessCodesConfigured());
    status = Run({"status"});
    EXPECT_NE(status.output.find("none is configured"), std::string::npos) << status.output;
}

// Status and a refused change name the file and why it is not used.
TEST_F(AccessCodesTool, StatusAndChangesNameWhyTheFileIsRefused)
{
    ASSERT_EQ(Run({"set", "1"}, "alpha\n").exitCode, 0);
    const std::string sample = FileText();
    // Each row makes one change that gets the file refused, the reason text the tool must print,
    // and a word of the remedy it must suggest. arrange returns 0 or the errno that stopped it.
    const struct {
        const char* name;
        std::function<int()> arrange;  // 0, or the errno that stops it
        std::string reason;
        const char* remedy;
    } rows[] = {
        {"writable by others", [this] { return chmod(SettingsPath().c_str(), 0666) == 0 ? 0 : errno; },
         "others than its owner can write it (rights 0666)", "chmod go-w"},
        {"another user's", [this] { return chown(SettingsPath().c_str(), OtherUser(), static_cast<gid_t>(-1)) == 0 ? 0 : errno; },
         "it belongs to another user (user id " + std::to_string(OtherUser()) + ")", "chown"},
        {"in a directory anyone can write", [this] { return chmod(dir_.c_str(), 0777) == 0 ? 0 : errno; },
         "others than its owner can write its directory (rights 0777)", "chmod go-w"},
        {"a symbolic link",
         [this] {
             const std::string real = dir_ + "/real.ini";
             return rename(SettingsPath().c_str(), real.c_str()) == 0 && symlink("real.ini", SettingsPath().c_str()) == 0
                        ? 0
                        : errno;
         },
         "it is a symbolic link", "the file itself in place of the link"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        chmod(dir_.c_str(), 0700);
        std::filesystem::remove(SettingsPath());
        std::filesystem::remove(dir_ + "/real.ini");
        WriteFileText(sample);
        chmod(SettingsPath().c_str(), 0600);
        const int error = row.arrange();
        // Only root may give a file to another user, so that row is skipped for a plain user.
        if (error == EPERM) {
            continue;  // giving a file away needs root
        }
        ASSERT_EQ(error, 0);
        // The tool prints the same path and reason line as the library does.
        const std::string reason = SettingsPath() + " is not used: " + row.reason;
        ToolRun status = Run({"status"});
        EXPECT_EQ(status.exitCode, 0);
        EXPECT_NE(status.output.find("No access code is accepted: the settings file is not used: " +
                                     std::string(row.reason) + "."),
                  std::string::npos)
            << status.output;
        EXPECT_NE(status.output.find(reason), std::string::npos) << status.output;
        EXPECT_NE(status.output.find(row.remedy), std::string::npos) << status.output;
        ToolRun set = Run({"set", "2"}, "omega\n");
        EXPECT_EQ(set.exitCode, 1);
        // A refused set exits 1 and ends its message with "; nothing was changed".
        EXPECT_NE(set.output.find(reason + "; nothing was changed"), std::string::npos) << set.output;
        EXPECT_NE(set.output.find(row.remedy), std::string::npos) << set.output;
        EXPECT_EQ(set.output.find("omega"), std::string::npos) << set.output;
        // The library check reports the refusal on stderr, which is captured only to keep the test
        // output quiet.
        testing::internal::CaptureStderr();
        EXPECT_EQ(CheckAccessCode("alpha"), ACCESS_LEVEL_NONE);
        testing::internal::GetCapturedStderr();
    }
    chmod(dir_.c_str(), 0700);
}

// A user who may not read the file (root's, 0600) is told that and why, not that the
// codes are malformed; a change refuses to replace what it could not read.
TEST_F(AccessCodesTool, AUserWhoCannotReadTheFileIsToldWhy)
{
    ASSERT_EQ(Run({"set", "1"}, "alpha\n").exitCode, 0);
    const ::OtherUser user;
    if (!user.Usable()) {
        GTEST_SKIP() << user.WhyNot();
    }
    // 0755 lets the other user enter the directory, while the 0600 file still cannot be read by
    // them.
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
    const std::string before = FileText();
    const std::string reason = "it cannot be read (Permission denied)";

    const ToolRun status = RunTool({"status", "--dir", dir_}, "", ACCESS_CODES_TOOL, &user);
    // These exit codes tell a child that never became the user apart from a user who cannot run
    // the program.
    ASSERT_NE(status.exitCode, ::OtherUser::kNotRun) << "the child did not become user " << user.Uid();
    ASSERT_NE(status.exitCode, 127) << "user " << user.Uid() << " cannot run " << ACCESS_CODES_TOOL;
    EXPECT_EQ(status.exitCode, 0) << status.output;
    for (const std::string& line :
         {std::string("First access code: unknown (the settings file cannot be read)"),
          std::string("Second access code: unknown (the settings file cannot be read)"),
          "No access code is accepted: the settings file is not used: " + reason + ".",
          std::string("Let the user who runs the program read it"),
          "lumora-access-codes: " + SettingsPath() + " is not used: " + reason + "; no access code is accepted",
          std::string("Hardware info guard: 18519 (0x4857), the default (the settings file cannot be read)")}) {
        EXPECT_NE(status.output.find(line), std::string::npos) << line << "\n" << status.output;
    }
    // The message must say why the file cannot be read, and must not call the codes malformed.
    EXPECT_EQ(status.output.find("malformed"), std::string::npos) << status.output;

    const ToolRun set = RunTool({"set", "2", "--dir", dir_}, "omega\n", ACCESS_CODES_TOOL, &user);
    EXPECT_EQ(set.exitCode, 1) << set.output;
    EXPECT_NE(set.output.find(SettingsPath() + " is not used: " + reason + "; nothing was changed"),
              std::string::npos)
        << set.output;
    EXPECT_EQ(FileText(), before);
    chmod(dir_.c_str(), 0700);
}

// A file the user made read-only keeps its codes and its rights, also as root: every
// change says that the file cannot be written and why, and changes nothing.
TEST_F(AccessCodesTool, ReadOnlyFileIsKept)
{
    ASSERT_EQ(Run({"set", "1"}, "alpha\n").exitCode, 0);
    const std::string before = FileText();
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string input;
    } rows[] = {
        {"set", {"set", "2"}, "omega\n"},
        {"clear", {"clear"}, ""},
        {"set-guard", {"set-guard", "4660"}, ""},
    };
    // For both read-only modes, each change exits 1 with the Permission denied message and leaves
    // the mode and the bytes as they were.
    for (mode_t mode : {0400, 0444}) {
        ASSERT_EQ(chmod(SettingsPath().c_str(), mode), 0);
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(row.name) + " " + std::to_string(mode));
            const ToolRun run = Run(row.args, row.input);
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_NE(run.output.find("the settings file cannot be written (" + SettingsPath() +
                                      ": Permission denied); nothing was changed"),
                      std::string::npos)
                << run.output;
            struct stat info{};
            ASSERT_EQ(stat(SettingsPath().c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 07777, mode);
            EXPECT_EQ(FileText(), before);
        }
    }
    EXPECT_EQ(CheckAccessCode("alpha"), ACCESS_LEVEL_FIRST);
}

TEST_F(AccessCodesTool, StatusTellsOfAFileOthersCanWrite)
{
    ASSERT_EQ(Run({"set", "1"}, "alpha\n").exitCode, 0);
    ASSERT_EQ(chmod(SettingsPath().c_str(), 0666), 0);
    ToolRun status = Run({"status"});
    EXPECT_NE(status.output.find("First access code: refused (the settings file is not used)"),
              std::string::npos)
        << status.output;
    EXPECT_NE(status.output.find("Second access code: not configured"), std::string::npos) << status.output;
}

TEST_F(AccessCodesTool, RefusedCodesChangeNothingAndAreNotEchoed)
{
    ASSERT_EQ(Run({"set", "1"}, "alpha\n").exitCode, 0);
    const std::string before = FileText();
    // A capital, a space, twenty-one letters, an embedded NUL byte, an empty line, no input at
    // all, and 5000 characters. Searching the output for "ecret" shows that none of the
    // secret-word inputs is echoed back.
    const std::vector<std::string> inputs = {
        "Secretword\n", "secret word\n", "abcdefghijklmnopqrstu\n",
        std::string("secret\0word\n", 12), "\n", "",
        std::string(5000, 'x') + "\n",
    };
    for (const std::string& input : inputs) {
        ToolRun run = Run({"set", "1"}, input);
        EXPECT_EQ(run.exitCode, 1) << input;
        EXPECT_EQ(run.output.find("ecret"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("nothing was changed"), std::string::npos) << run.output;
    }
    EXPECT_EQ(FileText(), before);
    EXPECT_EQ(CheckAccessCode("alpha"), ACCESS_LEVEL_FIRST);
}

TEST_F(AccessCodesTool, GuardIsSetInHexOrDecimalAndRangeChecked)
{
    ToolRun hex = Run({"set-guard", "0x1234"});
    ASSERT_EQ(hex.exitCode, 0) << hex.output;
    EXPECT_EQ(HardwareInfoGuard(), 0x1234);
    ASSERT_EQ(Run({"set-guard", "65535"}).exitCode, 0);
    EXPECT_EQ(HardwareInfoGuard(), 0xFFFF);
    // Exit 2 for a value above 65535, a negative value, a mixed number, an empty value, a bare
    // "0x" and a leading plus. The earlier value 65535 stays.
    for (const char* bad : {"65536", "-1", "12ab", "", "0x", "+5"}) {
        EXPECT_EQ(Run({"set-guard", bad}).exitCode, 2) << bad;
    }
    EXPECT_EQ(HardwareInfoGuard(), 0xFFFF);
    ToolRun status = Run({"status"});
    EXPECT_NE(status.output.find("Hardware info guard: 65535 (0xFFFF)\n"), std::string::npos)
        << status.output;
}

TEST_F(AccessCodesTool, UsageErrors)
{
    // Exit 2 for usage errors. A --dir that does not exist gives 1, and no file is written.
    EXPECT_EQ(RunTool({}, "").exitCode, 2);
    EXPECT_EQ(Run({"set"}).exitCode, 2);
    EXPECT_EQ(Run({"set", "3"}, "alpha\n").exitCode, 2);
    EXPECT_EQ(Run({"clear", "0"}).exitCode, 2);
    EXPECT_EQ(Run({"show"}).exitCode, 2);
    EXPECT_EQ(RunTool({"status", "--dir"}, "").exitCode, 2);
    EXPECT_EQ(RunTool({"status", "--dir", dir_ + "/missing"}, "").exitCode, 1);
    EXPECT_FALSE(std::filesystem::exists(SettingsPath()));
}

TEST_F(AccessCodesTool, DefaultDirectoryIsTheToolsOwn)
{
    std::string copy = dir_ + "/lumora-access-codes";
    // A copy of the tool in dir_, run without --dir, must put the settings file beside itself.
    std::filesystem::copy_file(ACCESS_CODES_TOOL, copy);
    ToolRun run = RunTool({"set", "2"}, "omega\n", copy);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(std::filesystem::exists(SettingsPath()));
    EXPECT_EQ(CheckAccessCode("omega"), ACCESS_LEVEL_SECOND);
}

// A pseudo-terminal session: prompts are answered once they appear.
class TerminalSession {
public:
    explicit TerminalSession(std::vector<std::string> args)
    {
        std::string program = ACCESS_CODES_TOOL;
        std::vector<char*> argv = Argv(program, args);
        // forkpty gives the child a terminal. master_ receives what it prints and carries what
        // Type sends. pid_ stays -1 if forkpty fails.
        pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
        if (pid_ == 0) {
            execv(program.c_str(), argv.data());
            _exit(127);
        }
    }

    ~TerminalSession()
    {
        if (master_ >= 0) {
            close(master_);
        }
        // A session that was never finished is killed and reaped, so no child outlives the test.
        if (pid_ > 0 && exitCode_ < 0) {
            kill(pid_, SIGKILL);
            WaitExit(pid_);
        }
    }

    bool Started() const { return pid_ > 0; }

    // Reads until text has appeared (or, with an empty text, until the end);
    // the deadline only keeps a broken tool from hanging the test.
    bool WaitFor(const std::string& text)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (text.empty() || output_.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            pollfd p{master_, POLLIN, 0};
            // Polls in 200 ms slices so the deadline is checked even while the tool prints
            // nothing.
            if (poll(&p, 1, 200) <= 0) {
                continue;
            }
            char buffer[1024];
            ssize_t n = read(master_, buffer, sizeof buffer);
            if (n <= 0) {
                // End of file or an error on the master means the tool's side of the terminal has
                // closed.
                return text.empty();  // the tool has closed the terminal
            }
            output_.append(buffer, static_cast<size_t>(n));
        }
        return true;
    }

    void Type(const std::string& text) { ASSERT_EQ(write(master_, text.data(), text.size()), ssize_t(text.size())); }

    int Finish()
    {
        // Reads to the end before waiting, so Output holds everything the tool printed.
        WaitFor("");
        exitCode_ = WaitExit(pid_);
        return exitCode_;
    }

    const std::string& Output() const { return output_; }

private:
    int master_ = -1;
    pid_t pid_ = -1;
    int exitCode_ = -1;
    std::string output_;
};

TEST_F(AccessCodesTool, TerminalAsksTwiceWithoutEcho)
{
    TerminalSession session({"set", "1", "--dir", dir_});
    ASSERT_TRUE(session.Started());
    ASSERT_TRUE(session.WaitFor("First access code")) << session.Output();
    session.Type("alpha\n");
    ASSERT_TRUE(session.WaitFor("again")) << session.Output();
    session.Type("alpha\n");
    EXPECT_EQ(session.Finish(), 0) << session.Output();
    // The terminal showed neither entry, so the typed code was not echoed.
    EXPECT_EQ(session.Output().find("alpha"), std::string::npos) << session.Output();
    EXPECT_EQ(CheckAccessCode("alpha"), ACCESS_LEVEL_FIRST);
}

TEST_F(AccessCodesTool, TerminalEntriesThatDifferStoreNothing)
{
    TerminalSession session({"set", "2", "--dir", dir_});
    ASSERT_TRUE(session.Started());
    ASSERT_TRUE(session.WaitFor("Second access code")) << session.Output();
    session.Type("omega\n");
    ASSERT_TRUE(session.WaitFor("again")) << session.Output();
    session.Type("omegb\n");
    EXPECT_EQ(session.Finish(), 1);
    EXPECT_NE(session.Output().find("differ"), std::string::npos) << session.Output();
    // "omeg" covers both entries, so neither was shown.
    EXPECT_EQ(session.Output().find("omeg"), std::string::npos) << session.Output();
    // When the two entries differ, no file is created.
    EXPECT_FALSE(std::filesystem::exists(SettingsPath()));
}

}  // namespace
