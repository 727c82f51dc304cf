/*
 * Runs a private cupsd as a child of the test process, listening on a Unix socket inside a
 * per-process directory under /tmp, with one cups-pdf queue whose PDFs land in that directory.
 * Start checks for root, the tools and a writable backend configuration directory. It then clears
 * leftovers of dead test processes, writes the configuration, points libcups at the socket through
 * CUPS_SERVER, forks cupsd, waits until it answers and creates the queue with lpadmin. Tests then
 * read output PDFs, kept spool documents, job counts and the error log. Stop ends the server and
 * deletes its files, while RestoreClient separately puts CUPS_SERVER back.
 */
#include "tests/platform/report/private_cups.h"

#include <cups/cups.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

constexpr const char* kCupsd = "/usr/sbin/cupsd";
constexpr const char* kLpadmin = "/usr/sbin/lpadmin";
constexpr const char* kCupsReject = "/usr/sbin/cupsreject";
constexpr const char* kBackend = "/usr/lib/cups/backend/cups-pdf";
constexpr const char* kPpd = "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd";
// The backend reads "cups-pdf-<queue>.conf" for a queue whose device is
// "cups-pdf:/<queue>", and only from here.
constexpr const char* kBackendConfigDir = "/etc/cups";
constexpr const char* kQueuePrefix = "lumora_test_";
constexpr const char* kDirParent = "/tmp";
constexpr const char* kDirPrefix = "lumora-cups-"; // then the test process's id
// The start bound is how long cupsd has to answer on its socket; the stop bound is how long it has
// between SIGTERM and SIGKILL.
constexpr int kStartBoundMs = 30000;
constexpr int kStopBoundMs = 10000;

// Creates or truncates the file; success is the stream state after flushing, so a path that cannot
// be opened gives false.
bool WriteText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::trunc);
    out << text;
    return static_cast<bool>(out.flush());
}

// A file that cannot be read gives empty text.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs a tool (bounded by timeout(1)); answers its exit status, its output in *output.
int RunTool(const std::vector<std::string>& args, std::string* output)
{
    // One pipe takes both stdout and stderr of the child, so *output holds both streams
    // interleaved.
    int fds[2];
    if (::pipe(fds) != 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return -1;
    }
    if (pid == 0) {
        ::dup2(fds[1], 1);
        ::dup2(fds[1], 2);
        ::close(fds[0]);
        ::close(fds[1]);
        // For example {lpadmin, -p, q} becomes timeout 30 lpadmin -p q, and execvp finds timeout
        // on PATH.
        std::vector<std::string> all{"timeout", "30"};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execvp("timeout", argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    char buffer[1024];
    ssize_t n;
    // The pipe is drained to end of file before waiting, so a tool with much output cannot block
    // on a full pipe; EINTR retries the read.
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            output->append(buffer, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Answers -1 when the pipe or fork fails and 127 when exec fails; a tool killed by a signal
    // gives 128 plus its number, e.g. SIGKILL gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// True once a connect to the socket succeeds, meaning cupsd is listening; a path longer than
// sun_path is cut to fit.
bool Answers(const std::string& socketPath)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

bool ProcessGone(const std::string& digits)
{
    const long pid = std::strtol(digits.c_str(), nullptr, 10);
    // strtol stops at the first non-digit, so "4321_1.conf" and "4321-ab12cd" both read as 4321;
    // only ESRCH counts as gone, so a live process under another user (EPERM) keeps its files.
    return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// What a test process that was killed before its end left: the backend
// configuration of its queue and its directory.
void RemoveLeftovers()
{
    std::error_code ec;
    // Matches names like cups-pdf-lumora_test_4321_1.conf, leaving the owner's process id at the
    // front of the remainder.
    const std::string configPrefix = std::string("cups-pdf-") + kQueuePrefix;
    for (const auto& entry : fs::directory_iterator(kBackendConfigDir, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(configPrefix, 0) == 0 && ProcessGone(name.substr(configPrefix.size())))
            fs::remove(entry.path(), ec);
    }
    for (const auto& entry : fs::directory_iterator(kDirParent, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(kDirPrefix, 0) == 0 && ProcessGone(name.substr(std::strlen(kDirPrefix))))
            fs::remove_all(entry.path(), ec);
    }
}

// Counts the queue's jobs in every state, or only completed ones; -1 when the server cannot be
// queried.
int JobsOf(const std::string& queue, bool completedOnly)
{
    cups_job_t* jobs = nullptr;
    const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.c_str(), 0, CUPS_WHICHJOBS_ALL);
    if (n < 0)
        return -1;
    int count = 0;
    for (int i = 0; i < n; ++i)
        if (!completedOnly || jobs[i].state == IPP_JSTATE_COMPLETED)
            ++count;
    cupsFreeJobs(n, jobs);
    return count;
}

} // namespace

// Checks the condition about every 5 ms until it holds or the bound passes; the condition is
// checked at least once, even with a bound of zero.
bool WaitFor(const std::function<bool()>& condition, int boundMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    for (;;) {
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        ::poll(nullptr, 0, 5);
    }
}

bool PrivateCups::Start(std::string* why)
{
    if (::geteuid() != 0) {
        *why = "the CUPS-PDF backend writes files only under a print server running as root";
        return false;
    }
    for (const char* needed : {kCupsd, kLpadmin, kCupsReject, kBackend, kPpd}) {
        if (::access(needed, F_OK) != 0) {
            *why = std::string(needed) + " is missing (scripts/install-deps.sh installs cups and printer-driver-cups-pdf)";
            return false;
        }
    }
    if (::access(kBackendConfigDir, W_OK) != 0) {
        *why = std::string(kBackendConfigDir) + " cannot be written: the CUPS-PDF backend reads its queue's configuration only there";
        return false;
    }
    // Runs before this process makes its own directory and configuration file, so only those of
    // dead processes are removed.
    RemoveLeftovers();

    // The process id in the name, e.g. /tmp/lumora-cups-4321-Ab3xYz, lets a later run tell whether
    // the owner still lives.
    std::string pattern = std::string(kDirParent) + "/" + kDirPrefix + std::to_string(::getpid()) + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        *why = std::string("no temporary directory: ") + std::strerror(errno);
        return false;
    }
    dir_ = pattern;
    // The server's filters run as user lp and must reach the spool files.
    ::chmod(dir_.c_str(), 0755);
    for (const char* sub : {"etc", "etc/ppd", "spool", "spool/tmp", "cache", "state", "log", "out", "backend"})
        fs::create_directories(dir_ + "/" + sub);
    socket_ = dir_ + "/cups.sock";
    // Each Start in one process gets a new queue name, e.g. lumora_test_4321_1 then
    // lumora_test_4321_2, and with it a separate backend configuration file.
    static int serial = 0;
    queue_ = kQueuePrefix + std::to_string(::getpid()) + "_" + std::to_string(++serial);
    backendConfig_ = std::string(kBackendConfigDir) + "/cups-pdf-" + queue_ + ".conf";

    // Every server path points into dir_; the server listens only on the socket, and
    // PreserveJobFiles keeps job documents for JobDocuments; the backend configuration sends PDFs
    // to dir_/out.
    const bool written =
        WriteText(dir_ + "/etc/cups-files.conf",
                  "ServerRoot " + dir_ + "/etc\n"
                  "RequestRoot " + dir_ + "/spool\n"
                  "TempDir " + dir_ + "/spool/tmp\n"
                  "CacheDir " + dir_ + "/cache\n"
                  "StateDir " + dir_ + "/state\n"
                  "AccessLog " + dir_ + "/log/access_log\n"
                  "ErrorLog " + dir_ + "/log/error_log\n"
                  "PageLog " + dir_ + "/log/page_log\n"
                  "Printcap " + dir_ + "/state/printcap\n"
                  "SystemGroup root\n"
                  "FileDevice No\n") &&
        WriteText(dir_ + "/etc/cupsd.conf",
                  "Listen " + socket_ + "\n"
                  "Browsing No\n"
                  "BrowseLocalProtocols none\n"
                  "DefaultAuthType None\n"
                  "WebInterface No\n"
                  "PreserveJobFiles Yes\n"
                  "LogLevel info\n"
                  "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                  "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n") &&
        WriteText(backendConfig_,
                  "Out " + dir_ + "/out\n"
                  "AnonDirName " + dir_ + "/out\n"
                  "Spool " + dir_ + "/backend\n"
                  "Log " + dir_ + "/log\n");
    // Stop here only removes files, since no server runs yet.
    if (!written) {
        *why = "the server's configuration could not be written";
        Stop();
        return false;
    }

    // The previous value is kept for RestoreClient; Stop leaves the environment as it is.
    const char* old = std::getenv("CUPS_SERVER");
    hadServer_ = old != nullptr;
    oldServer_ = old ? old : "";
    ::setenv("CUPS_SERVER", socket_.c_str(), 1);
    // libcups keeps the server it read first; this makes it read CUPS_SERVER again.
    cupsSetServer(nullptr);
    serverSet_ = true;

    // Taken before fork so the child can tell whether its parent has already gone.
    const pid_t parent = ::getpid();
    const std::string out = dir_ + "/log/cupsd.out";
    pid_ = ::fork();
    if (pid_ < 0) {
        *why = std::string("fork: ") + std::strerror(errno);
        pid_ = -1;
        Stop();
        return false;
    }
    if (pid_ == 0) {
        // Ends with the test process, however that ends.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the test process ended before prctl took effect, no death signal would ever come, so
        // the child leaves at once.
        if (::getppid() != parent)
            ::_exit(1);
        // cupsd's own output goes to log/cupsd.out, which Start quotes when the server fails.
        const int null = ::open("/dev/null", O_RDONLY);
        const int log = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(null, 0);
        ::dup2(log, 1);
        ::dup2(log, 2);
        // -f keeps cupsd in the foreground, so pid_ is the server itself and waitpid and kill
        // reach it; -c and -s name the two files written above.
        const std::string conf = dir_ + "/etc/cupsd.conf";
        const std::string files = dir_ + "/etc/cups-files.conf";
        ::execl(kCupsd, kCupsd, "-f", "-c", conf.c_str(), "-s", files.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }

    // The check reaps a cupsd that ended early, so a failed start is reported at once instead of
    // after 30 s; exited tells that case from a timeout.
    bool exited = false;
    const bool up = WaitFor(
        [&] {
            int status;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                exited = true;
                return true;
            }
            return Answers(socket_);
        },
        kStartBoundMs);
    if (exited || !up) {
        // The child is already reaped, so Stop must not signal or wait for it.
        if (exited)
            pid_ = -1;
        *why = std::string("cupsd ") + (exited ? "ended at its start" : "did not answer within 30 s") + ": " +
               ReadText(out) + ErrorLog();
        Stop();
        return false;
    }
    std::string output;
    // -E enables the queue and lets it accept jobs; the device cups-pdf:/<queue> makes the backend
    // read the configuration file named for this queue.
    if (RunTool({kLpadmin, "-p", queue_, "-E", "-v", "cups-pdf:/" + queue_, "-P", kPpd}, &output) != 0) {
        *why = "lpadmin could not make the queue: " + output + ErrorLog();
        Stop();
        return false;
    }
    return true;
}

void PrivateCups::Stop()
{
    // Sends SIGTERM, waits up to 10 s, then SIGKILL with a blocking wait; fields are cleared, so a
    // second call does nothing more.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status;
        if (!WaitFor([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, kStopBoundMs)) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
        }
        pid_ = -1;
    }
    std::error_code ec;
    if (!backendConfig_.empty())
        fs::remove(backendConfig_, ec);
    backendConfig_.clear();
    if (!dir_.empty())
        fs::remove_all(dir_, ec);
    dir_.clear();
}

// Does nothing unless Start set CUPS_SERVER; otherwise restores or unsets it and makes libcups
// read it again.
void PrivateCups::RestoreClient()
{
    if (!serverSet_)
        return;
    if (hadServer_)
        ::setenv("CUPS_SERVER", oldServer_.c_str(), 1);
    else
        ::unsetenv("CUPS_SERVER");
    cupsSetServer(nullptr);
    serverSet_ = false;
}

// Sorted full paths of the PDFs the backend wrote; empty before Start or after Stop.
std::vector<std::string> PrivateCups::PdfFiles() const
{
    std::vector<std::string> files;
    std::error_code ec;
    if (!dir_.empty())
        for (const auto& entry : fs::directory_iterator(dir_ + "/out", ec))
            if (entry.path().extension() == ".pdf")
                files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

// Sorted paths of regular spool files whose names start with "d"; they remain after jobs end
// because the server keeps job files.
std::vector<std::string> PrivateCups::JobDocuments() const
{
    std::vector<std::string> files;
    std::error_code ec;
    if (!dir_.empty())
        for (const auto& entry : fs::directory_iterator(dir_ + "/spool", ec))
            if (entry.is_regular_file() && entry.path().filename().string().rfind("d", 0) == 0)
                files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

int PrivateCups::JobCount() const
{
    return JobsOf(queue_, false);
}

int PrivateCups::CompletedJobCount() const
{
    return JobsOf(queue_, true);
}

bool PrivateCups::RejectJobs(std::string* why)
{
    std::string output;
    // cupsreject makes the queue refuse new jobs; on failure *why gets the tool's combined output.
    if (RunTool({kCupsReject, queue_}, &output) == 0)
        return true;
    *why = output;
    return false;
}

std::string PrivateCups::ErrorLog() const
{
    // Empty when no server directory exists.
    return dir_.empty() ? std::string() : ReadText(dir_ + "/log/error_log");
}
