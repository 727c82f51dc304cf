/*
 * Runs the simulated sensor on a service thread that serves one client at a time, over either a
 * loopback TCP socket or a pseudo-terminal reached through a symlink. Bytes read from the link go
 * through ParseInput, which frames and checks them and logs each as a SimRequest. Valid requests
 * reach SensorModel::Handle, and Send splits the answer into timed chunks in out_, which
 * FlushOutput writes with per-chunk delays and optional baud-rate pacing. Per-kind fault settings
 * are matched per request by MatchFaults and become a plan that alters, delays or suppresses the
 * reply. Public methods take mu_, which Run holds except while in poll, and wake it through an
 * eventfd; start with StartTcp or StartPty and end with Stop.
 */
#include "tools/sensor_sim/sim_sensor.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pty.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace sensor_sim {

namespace {

using namespace std::chrono_literals;

// Unfinished request bytes, or a pending discard, are dropped by ServiceTimers once this long has
// passed since the last read, so a stray half frame cannot swallow later requests.
constexpr auto kPartialRequestTimeout = 2s;
constexpr size_t kMaxQueuedBytes = 256 * 1024;  // rate-driven frames wait while this much is queued
// Upper bound on the frames queued by one TriggerFrames call; n is clamped to 0..kMaxBurst.
constexpr int kMaxBurst = 100000;

struct SpeedEntry {
    speed_t code;
    int baud;
};
// Used both ways: SpeedCode turns a baud number into the termios code for the pty, and LineSpeed
// turns the pty's code back into a number.
constexpr SpeedEntry kSpeeds[] = {
    {B50, 50},         {B75, 75},         {B110, 110},       {B134, 134},         {B150, 150},
    {B200, 200},       {B300, 300},       {B600, 600},       {B1200, 1200},       {B1800, 1800},
    {B2400, 2400},     {B4800, 4800},     {B9600, 9600},     {B19200, 19200},     {B38400, 38400},
    {B57600, 57600},   {B115200, 115200}, {B230400, 230400}, {B460800, 460800},   {B500000, 500000},
    {B576000, 576000}, {B921600, 921600}, {B1000000, 1000000}, {B2000000, 2000000}, {B4000000, 4000000},
};

// A rate missing from kSpeeds falls back to B115200.
speed_t SpeedCode(int baud)
{
    for (const SpeedEntry& e : kSpeeds)
        if (e.baud == baud)
            return e.code;
    return B115200;
}

// Setting -1 lets later `>= 0` checks and repeated calls treat the descriptor as closed.
void CloseFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace

const char* FaultName(FaultKind kind)
{
    switch (kind) {
    case FaultKind::Silent: return "silent";
    case FaultKind::LateReply: return "late";
    case FaultKind::SplitReply: return "split";
    case FaultKind::BadHeaderCrc: return "bad-header-crc";
    case FaultKind::BadDataCrc: return "bad-data-crc";
    case FaultKind::ErrorReply: return "error-reply";
    case FaultKind::Disconnect: return "disconnect";
    case FaultKind::OversizeLength: return "oversize";
    }
    return "?";
}

const char* OutcomeName(RequestOutcome outcome)
{
    switch (outcome) {
    case RequestOutcome::Answered: return "ok";
    case RequestOutcome::BadHeader: return "bad-header";
    case RequestOutcome::BadData: return "bad-data";
    case RequestOutcome::WrongBaud: return "wrong-baud";
    }
    return "?";
}

// Example: time 1.5, order 3, argument 0, length 4, answered under a late-reply fault with words
// 10 and 20 gives "1.500000 order 3 arg 0 len 4 ok +late words 10 20"; snprintf truncates the head
// at 96 bytes.
std::string FormatRequest(const SimRequest& r)
{
    char head[96];
    std::snprintf(head, sizeof head, "%.6f order %u arg %u len %u %s", r.time, r.order, r.argument,
                  r.length, OutcomeName(r.outcome));
    std::string line = head;
    for (FaultKind f : r.faults)
        line += std::string(" +") + FaultName(f);
    if (!r.words.empty()) {
        line += " words";
        for (uint16_t w : r.words)
            line += " " + std::to_string(w);
    }
    return line;
}

// The baud index is clamped to 0..4. Faults from the options are switched on whatever their count,
// unlike SetFault, and a later entry of the same kind replaces an earlier one.
SimSensor::SimSensor(SimOptions options) : options_(std::move(options))
{
    SensorState& s = model_.State();
    s.identification = options_.identification;
    s.guard = options_.guard;
    s.baudIndex = std::clamp(options_.baudIndex, 0, kBaudIndexCount - 1);
    baudChecked_ = options_.checkBaud;
    for (const FaultSetting& f : options_.faults) {
        faults_[static_cast<int>(f.kind)] = f;
        faultOn_[static_cast<int>(f.kind)] = true;
    }
}

SimSensor::~SimSensor()
{
    Stop();
}

// The lock parameter shows that the caller holds mu_. On a false return the caller closes the
// descriptor it opened.
bool SimSensor::StartCommon(std::unique_lock<std::mutex>&)
{
    if (!logFile_ && !options_.logPath.empty() && !OpenLogLocked())
        return false;
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd_ < 0)
        return false;
    start_ = Clock::now();
    // Chunk due times, pacing and the partial-request timeout all count from the start.
    lastDone_ = lineFreeAt_ = lastInput_ = start_;
    running_ = true;
    stopping_ = false;
    thread_ = std::thread([this] { Run(); });
    return true;
}

// Also true when the log is already open or no log path is set.
bool SimSensor::OpenLog()
{
    std::lock_guard lock(mu_);
    return logFile_ || options_.logPath.empty() || OpenLogLocked();
}

// Appends. logFileBytes_ starts at the existing size, so the size limit covers what earlier runs
// wrote.
bool SimSensor::OpenLogLocked()
{
    logFile_ = std::fopen(options_.logPath.c_str(), "a");
    if (!logFile_)
        return false;
    struct stat st {};
    logFileBytes_ = ::fstat(::fileno(logFile_), &st) == 0 ? static_cast<size_t>(st.st_size) : 0;
    // A device, a pipe or a link is written as it is: a rotation would move and replace it.
    struct stat named {};
    logRotates_ = ::lstat(options_.logPath.c_str(), &named) == 0 && S_ISREG(named.st_mode);
    if (!logRotates_ && options_.logFileLimit > 0)
        std::fprintf(stderr, "sensor_sim: %s is no plain file: it is written without a size limit\n",
                     options_.logPath.c_str());
    return true;
}

// Port 0 lets the system pick one; getsockname reads back the bound port, which is returned. The
// socket binds to loopback only, and the result is -1 when already running or when any step fails.
int SimSensor::StartTcp(int port)
{
    std::unique_lock lock(mu_);
    if (running_ || port < 0 || port > 65535)
        return -1;
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0 || ::listen(fd, 4) < 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) < 0) {
        ::close(fd);
        return -1;
    }
    listenFd_ = fd;
    port_ = ntohs(addr.sin_port);
    pty_ = false;
    if (!StartCommon(lock)) {
        CloseFd(listenFd_);
        return -1;
    }
    return port_;
}

// Returns the slave device path, or an empty string on failure. An existing symlink at linkPath is
// replaced.
std::string SimSensor::StartPty(const std::string& linkPath)
{
    std::unique_lock lock(mu_);
    if (running_ || linkPath.empty())
        return {};
    struct stat st{};
    if (::lstat(linkPath.c_str(), &st) == 0 && !S_ISLNK(st.st_mode))
        return {};  // never replace a file that is not a link
    linkPath_ = linkPath;
    pty_ = true;
    if (!OpenPty()) {
        linkPath_.clear();
        return {};
    }
    if (!StartCommon(lock)) {
        CloseFd(linkFd_);
        CloseFd(slaveHold_);
        return {};
    }
    return slavePath_;
}

// Each pty opened counts as a connection. slaveHold_ keeps a descriptor to the slave open in this
// process until CloseLink or Stop closes it.
bool SimSensor::OpenPty()
{
    int master = -1, slave = -1;
    char name[256];
    if (::openpty(&master, &slave, name, nullptr, nullptr) < 0)
        return false;
    // On Linux the master's termios are the slave's: raw at the sensor's rate until the program sets its own.
    termios t{};
    ::tcgetattr(master, &t);
    ::cfmakeraw(&t);
    // CLOCAL ignores modem control lines and CREAD enables the receiver.
    t.c_cflag |= CLOCAL | CREAD;
    ::cfsetspeed(&t, SpeedCode(kBaudRates[model_.State().baudIndex]));
    ::tcsetattr(master, TCSANOW, &t);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);
    linkFd_ = master;
    slaveHold_ = slave;
    slavePath_ = name;
    ++connections_;
    if (!UpdateLink()) {
        CloseFd(linkFd_);
        CloseFd(slaveHold_);
        return false;
    }
    return true;
}

// The pid in the temporary name keeps two processes using the same link path apart; rename
// replaces the old link in one step.
bool SimSensor::UpdateLink()
{
    // A new link under a temporary name, renamed over the old one: the path never dangles.
    const std::string tmp = linkPath_ + ".sim" + std::to_string(::getpid());
    ::unlink(tmp.c_str());
    if (::symlink(slavePath_.c_str(), tmp.c_str()) < 0)
        return false;
    if (::rename(tmp.c_str(), linkPath_.c_str()) < 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

// mu_ is released while joining because Run must lock it to see stopping_ and leave its loop. The
// link is removed only while it still points at this pty's slave. log_ is kept, so Requests still
// works after Stop.
void SimSensor::Stop()
{
    std::unique_lock lock(mu_);
    if (!running_)
        return;
    stopping_ = true;
    Wake();
    lock.unlock();
    thread_.join();
    lock.lock();
    running_ = false;
    CloseFd(linkFd_);
    CloseFd(slaveHold_);
    CloseFd(listenFd_);
    CloseFd(wakeFd_);
    if (!linkPath_.empty()) {
        char target[256];
        // readlink adds no terminator, so the target is built from its length n.
        ssize_t n = ::readlink(linkPath_.c_str(), target, sizeof target - 1);
        if (n > 0 && std::string(target, static_cast<size_t>(n)) == slavePath_)
            ::unlink(linkPath_.c_str());
    }
    if (logFile_) {
        std::fclose(logFile_);
        logFile_ = nullptr;
    }
    out_.clear();
    outBytes_ = 0;
    input_.clear();
}

// Adds 1 to the eventfd counter; Run's poll sees POLLIN and recomputes its timeout and descriptor
// set.
void SimSensor::Wake()
{
    if (wakeFd_ >= 0) {
        uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);
    }
}

// Seconds since start: the model's time t and the time field of a SimRequest.
double SimSensor::Now() const
{
    return std::chrono::duration<double>(Clock::now() - start_).count();
}

int SimSensor::Port() const
{
    std::lock_guard lock(mu_);
    return port_;
}

std::string SimSensor::SlavePath() const
{
    std::lock_guard lock(mu_);
    return slavePath_;
}

int SimSensor::ConnectionCount() const
{
    std::lock_guard lock(mu_);
    return connections_;
}

// Only meaningful over TCP: the predicate needs !pty_, so in pty mode it waits out the timeout and
// returns false. Accepting a client and CloseLink notify it.
bool SimSensor::WaitForClient(bool connected, int timeoutMs) const
{
    std::unique_lock lock(mu_);
    return linkChanged_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                 [&] { return !pty_ && (linkFd_ >= 0) == connected; });
}

// Run checks dropClient_ at the top of its loop and calls CloseLink, which in pty mode opens a
// fresh pty.
void SimSensor::DropClient()
{
    std::lock_guard lock(mu_);
    // The service thread closes it: it may be polling the descriptor right now.
    dropClient_ = true;
    Wake();
}

// log_ may have been trimmed to logLimit/2 entries; RequestCount gives every request since the
// last ClearRequests.
std::vector<SimRequest> SimSensor::Requests() const
{
    std::lock_guard lock(mu_);
    return log_;
}

size_t SimSensor::RequestCount() const
{
    std::lock_guard lock(mu_);
    return logTotal_;
}

// Waits on logTotal_, not the trimmed log_, so trimming cannot stall the wait.
bool SimSensor::WaitForRequests(size_t n, int timeoutMs) const
{
    std::unique_lock lock(mu_);
    return logChanged_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return logTotal_ >= n; });
}

void SimSensor::ClearRequests()
{
    std::lock_guard lock(mu_);
    log_.clear();
    logTotal_ = 0;
}

// A count of 0 switches the kind off. A negative count is never counted down in MatchFaults, so
// the fault stays on until cleared.
void SimSensor::SetFault(const FaultSetting& fault)
{
    std::lock_guard lock(mu_);
    faults_[static_cast<int>(fault.kind)] = fault;
    faultOn_[static_cast<int>(fault.kind)] = fault.scope.count != 0;
}

// Only the on flag is cleared; the stored setting stays.
void SimSensor::ClearFault(FaultKind kind)
{
    std::lock_guard lock(mu_);
    faultOn_[static_cast<int>(kind)] = false;
}

void SimSensor::ClearFaults()
{
    std::lock_guard lock(mu_);
    for (bool& on : faultOn_)
        on = false;
}

bool SimSensor::FaultActive(FaultKind kind) const
{
    std::lock_guard lock(mu_);
    return faultOn_[static_cast<int>(kind)];
}

// kPaceLine follows the pty's present output speed; 0 or less turns pacing off.
void SimSensor::SetPacing(int baud)
{
    std::lock_guard lock(mu_);
    options_.paceBaud = baud;
    Wake();
}

// A negative rate becomes 0, which stops rate-driven frames. Otherwise the first frame is due one
// period from now: 50 frames per second gives 20 ms.
void SimSensor::SetTriggerRate(double framesPerSecond)
{
    std::lock_guard lock(mu_);
    options_.triggerRate = std::max(0.0, framesPerSecond);
    if (options_.triggerRate > 0)
        nextTrigger_ = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                          std::chrono::duration<double>(1.0 / options_.triggerRate));
    Wake();
}

// Takes effect at the next scan start. A negative delay sets no timer, so the scan frame goes out
// only through FinishScan.
void SimSensor::SetScanDelay(int ms)
{
    std::lock_guard lock(mu_);
    options_.scanDelayMs = ms;
}

// While held, FlushOutput sends nothing and NextWake ignores the queue. A chunk's due time is set
// only when it is flushed, so after release a held chunk whose delay has passed goes out at once.
void SimSensor::HoldOutput(bool hold)
{
    std::lock_guard lock(mu_);
    outputHeld_ = hold;
    Wake();
}

SensorState SimSensor::State() const
{
    std::lock_guard lock(mu_);
    return model_.State();
}

// change runs under mu_, which is not recursive: it must not call other SimSensor methods.
void SimSensor::Modify(const std::function<void(SensorState&)>& change)
{
    std::lock_guard lock(mu_);
    change(model_.State());
    Wake();
}

// An index outside 0..kParameterCount-1 is ignored.
void SimSensor::PresetEepromWord(int index, uint16_t value)
{
    std::lock_guard lock(mu_);
    if (index >= 0 && index < kParameterCount)
        model_.State().eeprom[index] = value;
}

SensorModelInfo SimSensor::Model() const
{
    std::lock_guard lock(mu_);
    return ModelFromIdentification(model_.State().identification);
}

// Returns 0 unless the sensor is running, a client is linked and the model streams triggered
// frames. These frames are queued whatever kMaxQueuedBytes says, with one queue time but each with
// its own model time.
int SimSensor::TriggerFrames(int n)
{
    std::lock_guard lock(mu_);
    if (!running_ || linkFd_ < 0 || !model_.State().triggered)
        return 0;
    n = std::clamp(n, 0, kMaxBurst);
    const auto now = Clock::now();
    for (int i = 0; i < n; ++i)
        QueueUnrequested(model_.TriggeredFrame(Now()), now);
    Wake();
    return n;
}

// Clearing scanDue_ keeps the timer from sending a second scan frame; ScanFrame itself clears
// scanPending.
bool SimSensor::FinishScan()
{
    std::lock_guard lock(mu_);
    if (!running_ || linkFd_ < 0 || !model_.State().scanPending)
        return false;
    scanDue_ = false;
    QueueUnrequested(model_.ScanFrame(Now()), Clock::now());
    Wake();
    return true;
}

// ---- service thread -------------------------------------------------------------------

void SimSensor::Run()
{
    // Each pass drops a client if asked, serves timers, flushes output, then polls without the
    // lock. The listening socket is polled only while no TCP client is linked, so a second client
    // waits in the backlog.
    std::unique_lock lock(mu_);
    while (!stopping_) {
        if (dropClient_) {
            dropClient_ = false;
            if (linkFd_ >= 0)
                CloseLink();
        }
        auto now = Clock::now();
        ServiceTimers(now);
        FlushOutput(now);

        pollfd fds[3];
        int nfds = 0;
        fds[nfds++] = {wakeFd_, POLLIN, 0};
        int listenSlot = -1, linkSlot = -1;
        if (!pty_ && linkFd_ < 0 && listenFd_ >= 0) {
            listenSlot = nfds;
            fds[nfds++] = {listenFd_, POLLIN, 0};
        }
        if (linkFd_ >= 0) {
            linkSlot = nfds;
            // POLLOUT is asked for only after a write would have blocked.
            fds[nfds++] = {linkFd_, static_cast<short>(POLLIN | (wantWrite_ ? POLLOUT : 0)), 0};
        }
        const auto wake = NextWake(now);
        int timeoutMs = -1;
        if (wake != Clock::time_point::max()) {
            // Rounded up, so poll never returns before the due time and spins; clamped to 0..60000
            // ms.
            auto ms = std::chrono::ceil<std::chrono::milliseconds>(wake - now).count();
            timeoutMs = static_cast<int>(std::clamp<long long>(ms, 0, 60000));
        }

        lock.unlock();
        int ready = ::poll(fds, static_cast<nfds_t>(nfds), timeoutMs);
        lock.lock();
        if (ready < 0)
            continue;  // EINTR
        now = Clock::now();
        // Draining the eventfd counter stops poll from returning at once on the next pass.
        if (fds[0].revents & POLLIN) {
            uint64_t v;
            [[maybe_unused]] ssize_t n = ::read(wakeFd_, &v, sizeof v);
        }
        if (listenSlot >= 0 && (fds[listenSlot].revents & POLLIN)) {
            int c = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (c >= 0) {
                int one = 1;
                ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                linkFd_ = c;
                ++connections_;
                // Chunk delays and pacing for the new client count from the accept.
                lastDone_ = lineFreeAt_ = now;
                linkChanged_.notify_all();
            }
        }
        if (linkSlot >= 0 && linkFd_ >= 0) {
            const short rev = fds[linkSlot].revents;
            if (rev & POLLOUT)
                wantWrite_ = false;
            // POLLHUP and POLLERR also lead to a read, whose result of 0 or error closes a TCP
            // link.
            if (rev & (POLLIN | POLLHUP | POLLERR))
                ReadInput(now);
        }
    }
}

// Earliest of: the front chunk's due time (now if not yet set, not before lineFreeAt_ when paced),
// the next triggered frame, the scan finish, the partial-request timeout and a pty retry.
// time_point::max means poll waits until woken.
SimSensor::Clock::time_point SimSensor::NextWake(Clock::time_point now) const
{
    auto wake = Clock::time_point::max();
    if (!out_.empty() && !wantWrite_ && !outputHeld_) {
        const Chunk& c = out_.front();
        auto due = c.dueSet ? c.due : now;
        if (EffectivePace() > 0)
            due = std::max(due, lineFreeAt_);
        wake = std::min(wake, due);
    }
    if (linkFd_ >= 0 && model_.State().triggered && options_.triggerRate > 0)
        wake = std::min(wake, nextTrigger_);
    if (scanDue_)
        wake = std::min(wake, scanDueAt_);
    if (!input_.empty() || discard_ > 0)
        wake = std::min(wake, lastInput_ + kPartialRequestTimeout);
    if (pty_ && linkFd_ < 0)
        wake = std::min(wake, now + 1s);  // retry the pty
    return wake;
}

// Reopens the pty if an earlier open failed. With a rate of 100 the period is 10 ms; after a late
// wake-up nextTrigger_ is reset to now plus one period, so one call queues at most one frame.
void SimSensor::ServiceTimers(Clock::time_point now)
{
    if (pty_ && linkFd_ < 0)
        OpenPty();
    if (linkFd_ < 0)
        return;
    const SensorState& s = model_.State();
    if (s.triggered && options_.triggerRate > 0 && now >= nextTrigger_) {
        // While too much is queued the due frame is skipped, not postponed; the schedule still
        // advances.
        if (outBytes_ < kMaxQueuedBytes)
            QueueUnrequested(model_.TriggeredFrame(Now()), now);
        const auto period = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(1.0 / options_.triggerRate));
        nextTrigger_ += period;
        if (nextTrigger_ < now)
            nextTrigger_ = now + period;  // fell behind: no catch-up burst
    }
    if (scanDue_ && now >= scanDueAt_) {
        scanDue_ = false;
        if (s.scanPending)
            QueueUnrequested(model_.ScanFrame(Now()), now);
    }
    if ((!input_.empty() || discard_ > 0) && now - lastInput_ >= kPartialRequestTimeout) {
        input_.clear();
        discard_ = 0;
    }
}

// Returns 0 when not in pty mode, with no link, or for a speed missing from kSpeeds.
int SimSensor::LineSpeed() const
{
    termios t{};
    if (!pty_ || linkFd_ < 0 || ::tcgetattr(linkFd_, &t) < 0)
        return 0;
    const speed_t code = ::cfgetospeed(&t);
    for (const SpeedEntry& e : kSpeeds)
        if (e.code == code)
            return e.baud;
    return 0;
}

int SimSensor::EffectivePace() const
{
    if (options_.paceBaud == kPaceLine)
        return LineSpeed();
    return std::max(0, options_.paceBaud);
}

// Example: baudIndex 2 means 38400; a line opened at 115200 mismatches, and requests are then
// logged as WrongBaud and go unanswered.
bool SimSensor::BaudMismatch() const
{
    return pty_ && baudChecked_ && LineSpeed() != kBaudRates[model_.State().baudIndex];
}

// A chunk's due time is fixed when it first reaches the front: the later of its queue time and the
// end of the previous chunk, plus its delay, so split-reply pauses fall between pieces.
void SimSensor::FlushOutput(Clock::time_point now)
{
    while (linkFd_ >= 0 && !out_.empty() && !wantWrite_ && !outputHeld_) {
        Chunk& c = out_.front();
        if (!c.dueSet) {
            c.due = std::max(c.queued, lastDone_) + std::chrono::milliseconds(c.delayMs);
            c.dueSet = true;
        }
        if (now < c.due)
            return;
        if (c.close) {
            out_.pop_front();
            CloseLink();
            return;
        }
        size_t n = c.bytes.size() - c.sent;
        const int baud = EffectivePace();
        if (baud > 0) {
            if (now < lineFreeAt_)
                return;
            // Bytes in 5 ms at 10 bits per byte: 115200 baud gives 57 bytes, 9600 gives 4, and
            // below 2000 baud the floor of 1 applies.
            n = std::min(n, std::max<size_t>(1, static_cast<size_t>(baud) / 10 / 200));  // 5 ms of line
        }
        // MSG_NOSIGNAL makes a write to a closed TCP peer fail with an error instead of raising
        // SIGPIPE.
        ssize_t w = pty_ ? ::write(linkFd_, c.bytes.data() + c.sent, n)
                         : ::send(linkFd_, c.bytes.data() + c.sent, n, MSG_NOSIGNAL);
        if (w < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                wantWrite_ = true;
            } else if (errno != EINTR) {
                // A pty link is kept on other errors and waits for POLLOUT.
                if (!pty_)
                    CloseLink();  // the client is gone
                else
                    wantWrite_ = true;
            }
            return;
        }
        c.sent += static_cast<size_t>(w);
        outBytes_ -= static_cast<size_t>(w);
        if (baud > 0) {
            // Counted on from where the line became free, so late wake-ups do not add up.
            const auto base = lineFreeAt_ + 5ms < now ? now : lineFreeAt_;
            // Example: 20 bytes at 9600 baud keep the line busy for 10 * 20 / 9600 s, about 20.8
            // ms.
            lineFreeAt_ = base + std::chrono::duration_cast<Clock::duration>(
                                     std::chrono::duration<double>(10.0 * static_cast<double>(w) / baud));
        }
        // lastDone_ sets the base of the next chunk's due time.
        if (c.sent == c.bytes.size()) {
            lastDone_ = now;
            out_.pop_front();
        }
    }
}

void SimSensor::ReadInput(Clock::time_point now)
{
    // One read per wake-up: parsing in between keeps input_ within one frame.
    uint8_t buf[4096];
    ssize_t n;
    do {
        n = ::read(linkFd_, buf, sizeof buf);
    } while (n < 0 && errno == EINTR);
    if (n > 0) {
        if (const int baud = EffectivePace(); baud > 0) {
            // The request came over the line too: the reply starts once it is in.
            const auto base = std::max(now, lineFreeAt_);
            lineFreeAt_ = base + std::chrono::duration_cast<Clock::duration>(
                                     std::chrono::duration<double>(10.0 * static_cast<double>(n) / baud));
        }
        input_.insert(input_.end(), buf, buf + n);
        lastInput_ = now;
        ParseInput(now);
    } else if (!pty_ && (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))) {
        CloseLink();  // the client left
    }
}

// Takes frames off input_ in order: drop everything if a disconnect is queued, skip bytes left to
// discard, resynchronise on a start byte, then check the header, the length limit and the data CRC
// before handling.
void SimSensor::ParseInput(Clock::time_point now)
{
    while (linkFd_ >= 0 && !input_.empty()) {
        if (closePending_) {
            input_.clear();  // the line is about to drop: nothing after that request is heard
            return;
        }
        if (discard_ > 0) {
            const size_t n = std::min(discard_, input_.size());
            input_.erase(input_.begin(), input_.begin() + static_cast<long>(n));
            discard_ -= n;
            continue;
        }
        // Bytes before a start byte are line noise.
        auto start = std::find(input_.begin(), input_.end(), FRAME_START);
        input_.erase(input_.begin(), start);
        if (input_.size() < static_cast<size_t>(FRAME_HEADER_SIZE))
            return;
        const FrameHeader h = DecodeFrameHeader(input_.data());
        const bool wrongBaud = BaudMismatch();  // per request: a baud-rate order changes it
        SimRequest r;
        r.time = Now();
        r.order = h.order;
        r.argument = h.argument;
        r.length = h.length;
        if (!FrameHeaderIsValid(input_.data())) {
            // The length cannot be trusted: drop all that came, as a sensor resets its receiver.
            input_.clear();
            r.outcome = wrongBaud ? RequestOutcome::WrongBaud : RequestOutcome::BadHeader;
            LogRequest(r);
            if (!wrongBaud)
                Send(MakeErrorReply(REPLY_ERROR_CONTROL_UNIT), {}, now);
            return;
        }
        // The header is consumed and discard_ skips the claimed data as it arrives, possibly over
        // several reads: length 5000 with 100 bytes present drops those 100 and leaves 4900 to
        // skip.
        if (h.length > FRAME_MAX_DATA) {
            input_.erase(input_.begin(), input_.begin() + FRAME_HEADER_SIZE);
            discard_ = h.length;
            r.outcome = wrongBaud ? RequestOutcome::WrongBaud : RequestOutcome::BadData;
            LogRequest(r);
            if (!wrongBaud)
                Send(MakeErrorReply(REPLY_ERROR_CONTROL_UNIT), {}, now);
            continue;
        }
        const size_t total = FRAME_HEADER_SIZE + static_cast<size_t>(h.length);
        // Waits for the whole frame; the partial-request timeout clears it if the rest never
        // comes.
        if (input_.size() < total)
            return;
        const uint8_t* data = input_.data() + FRAME_HEADER_SIZE;
        // The data CRC covers only the data bytes after the header. Words are decoded low byte
        // first, and an odd last byte is left out.
        if (h.length > 0 && CalcCrc8(input_.data(), FRAME_HEADER_SIZE, h.length, crc8Table) != h.dataCrc) {
            for (size_t i = 0; i + 1 < h.length; i += 2)
                r.words.push_back(static_cast<uint16_t>(data[i] | (data[i + 1] << 8)));
            input_.erase(input_.begin(), input_.begin() + static_cast<long>(total));
            r.outcome = wrongBaud ? RequestOutcome::WrongBaud : RequestOutcome::BadData;
            LogRequest(r);
            if (!wrongBaud)
                Send(MakeErrorReply(REPLY_ERROR_CONTROL_UNIT), {}, now);
            continue;
        }
        // The frame is copied so its data stays valid once input_ is erased.
        std::vector<uint8_t> frame(input_.begin(), input_.begin() + static_cast<long>(total));
        input_.erase(input_.begin(), input_.begin() + static_cast<long>(total));
        HandleRequest(h, frame.data() + FRAME_HEADER_SIZE, wrongBaud, now);
    }
}

// A wrong-baud request is logged but unanswered. An error-reply fault replaces the answer, and
// silent or disconnect faults skip the model entirely, so its state stays unchanged in all three
// cases.
void SimSensor::HandleRequest(const FrameHeader& h, const uint8_t* data, bool wrongBaud, Clock::time_point now)
{
    SimRequest r;
    r.time = Now();
    r.order = h.order;
    r.argument = h.argument;
    r.length = h.length;
    for (size_t i = 0; i + 1 < h.length; i += 2)
        r.words.push_back(static_cast<uint16_t>(data[i] | (data[i + 1] << 8)));
    if (wrongBaud) {
        r.outcome = RequestOutcome::WrongBaud;
        LogRequest(std::move(r));
        return;
    }
    const FaultPlan plan = MatchFaults(h.order, false);
    r.faults = plan.applied;
    LogRequest(std::move(r));

    Frame answer;
    if (plan.errorCode) {
        answer = MakeErrorReply(*plan.errorCode);
    } else if (!plan.silent && !plan.disconnect) {
        RequestEffect effect;
        answer = model_.Handle(h, data, effect, Now());
        // The 1e-6 floor avoids dividing by zero at rate 0, where ServiceTimers sends no
        // rate-driven frames anyway.
        if (effect.startTriggered)
            nextTrigger_ = now + std::chrono::duration_cast<Clock::duration>(
                                     std::chrono::duration<double>(1.0 / std::max(options_.triggerRate, 1e-6)));
        // A negative scan delay sets no timer; only FinishScan then sends the scan frame.
        if (effect.startScan) {
            scanDue_ = options_.scanDelayMs >= 0;
            scanDueAt_ = now + std::chrono::milliseconds(std::max(0, options_.scanDelayMs));
        }
        if (effect.breakScan)
            scanDue_ = false;
        if (effect.baudChanged && pty_)
            baudChecked_ = true;  // the ack below still goes out at the old rate
    }
    Send(std::move(answer), plan, now);
}

// Kinds are checked in enum order, and a setting applies when its on flag, its unrequested flag
// and its order match (a negative order matches any). A positive count is counted down and
// switches the kind off at zero. Disconnect first lets value matching requests pass, then fires
// once: with value 2 the third match disconnects, and SetFault is needed to arm it again.
SimSensor::FaultPlan SimSensor::MatchFaults(uint8_t order, bool unrequested)
{
    FaultPlan plan;
    for (int k = 0; k < kFaultKindCount; ++k) {
        FaultSetting& f = faults_[k];
        if (!faultOn_[k] || f.scope.unrequested != unrequested || (f.scope.order >= 0 && f.scope.order != order))
            continue;
        if (f.kind == FaultKind::Disconnect) {
            if (f.value > 0) {
                --f.value;
                continue;
            }
            faultOn_[k] = false;  // once: the next client is served normally
        } else if (f.scope.count > 0 && --f.scope.count == 0) {
            faultOn_[k] = false;
        }
        plan.applied.push_back(f.kind);
        switch (f.kind) {
        case FaultKind::Silent: plan.silent = true; break;
        case FaultKind::LateReply: plan.delayMs = std::max(0, f.value); break;
        case FaultKind::SplitReply:
            plan.pieceBytes = std::max(1, f.value);
            plan.pauseMs = std::max(0, f.value2);
            break;
        case FaultKind::BadHeaderCrc: plan.badHeader = true; break;
        case FaultKind::BadDataCrc: plan.badData = true; break;
        case FaultKind::ErrorReply: plan.errorCode = static_cast<uint16_t>(f.value); break;
        case FaultKind::Disconnect: plan.disconnect = true; break;
        case FaultKind::OversizeLength: plan.oversize = static_cast<uint16_t>(f.value); break;
        }
    }
    return plan;
}

// A disconnect queues only a close chunk after the delay, and closePending_ makes ParseInput
// ignore later input. An answer shorter than a header is never sent.
void SimSensor::Send(Frame frame, const FaultPlan& plan, Clock::time_point now)
{
    if (plan.disconnect) {
        Chunk c;
        c.close = true;
        c.delayMs = plan.delayMs;
        c.queued = now;
        out_.push_back(std::move(c));
        closePending_ = true;
        return;
    }
    if (plan.silent || frame.size() < static_cast<size_t>(FRAME_HEADER_SIZE))
        return;
    if (plan.oversize) {
        frame[4] = static_cast<uint8_t>(*plan.oversize & 0xFF);
        frame[5] = static_cast<uint8_t>(*plan.oversize >> 8);
    }
    if (plan.badData)
        frame[6] = static_cast<uint8_t>(frame[6] ^ 0xFF);
    // Byte 7 is recomputed over bytes 0..6 after the edits above, so the header stays consistent
    // and only the faults chosen show; bad-header then flips the fresh value.
    frame[7] = CalcCrc8(frame.data(), 0, 7, crc8Table);
    if (plan.badHeader)
        frame[7] = static_cast<uint8_t>(frame[7] ^ 0xFF);

    // Pieces of a split reply each wait their pause after the previous one is out.
    const size_t piece = plan.pieceBytes > 0 ? static_cast<size_t>(plan.pieceBytes) : frame.size();
    // Example: a 20-byte frame in pieces of 8 becomes chunks of 8, 8 and 4; the first waits
    // delayMs, the others pauseMs each.
    for (size_t pos = 0; pos < frame.size(); pos += piece) {
        Chunk c;
        c.bytes.assign(frame.begin() + static_cast<long>(pos),
                       frame.begin() + static_cast<long>(std::min(frame.size(), pos + piece)));
        c.delayMs = pos == 0 ? plan.delayMs : plan.pauseMs;
        c.queued = now;
        // outBytes_ counts unsent bytes in all chunks; FlushOutput subtracts what it writes.
        outBytes_ += c.bytes.size();
        out_.push_back(std::move(c));
    }
}

// Byte 1 of the frame is matched as the order, so the frame must hold at least two bytes.
void SimSensor::QueueUnrequested(Frame frame, Clock::time_point now)
{
    const FaultPlan plan = MatchFaults(frame[1], true);
    if (plan.errorCode)
        frame = MakeErrorReply(*plan.errorCode);
    Send(std::move(frame), plan, now);
}

void SimSensor::LogRequest(SimRequest r)
{
    if (logFile_)
        WriteLogLine(FormatRequest(r) + "\n");
    log_.push_back(std::move(r));
    ++logTotal_;
    // Example: with logLimit 1000, the 1001st entry erases 501, leaving the latest 500.
    if (options_.logLimit > 0 && log_.size() > options_.logLimit)
        log_.erase(log_.begin(), log_.begin() + static_cast<long>(log_.size() - options_.logLimit / 2));
    logChanged_.notify_all();
}

// A line goes into an empty file even if it is longer than the limit. If rotation fails the line
// is dropped.
void SimSensor::WriteLogLine(const std::string& line)
{
    // A live loop sends hundreds of requests a second: the file keeps the latest ones only.
    if (options_.logFileLimit > 0 && logRotates_ && logFileBytes_ > 0 &&
        logFileBytes_ + line.size() > options_.logFileLimit && !RotateLog())
        return;
    std::fputs(line.c_str(), logFile_);
    std::fflush(logFile_);
    logFileBytes_ += line.size();
}

// Rotation happens only while the path still names the regular file this log has open (same device
// and inode) and the ".1" name is a regular file or absent. Otherwise rotation is switched off and
// true is returned, so the line is still written.
bool SimSensor::RotateLog()
{
    const std::string& path = options_.logPath;
    const std::string older = path + ".1";
    // Only the plain file this log writes moves, and only onto a plain file or onto nothing:
    // what else stands at either name is left as it is, and the log goes on without a limit.
    struct stat own {}, named {}, old {};
    const bool ownFile = ::fstat(::fileno(logFile_), &own) == 0 && ::lstat(path.c_str(), &named) == 0 &&
                         S_ISREG(named.st_mode) && named.st_dev == own.st_dev && named.st_ino == own.st_ino;
    const bool olderFree = ::lstat(older.c_str(), &old) == 0 ? S_ISREG(old.st_mode) : errno == ENOENT;
    if (!ownFile || !olderFree) {
        logRotates_ = false;
        std::fprintf(stderr, "sensor_sim: %s is no plain file%s: the log goes on without a size limit\n",
                     ownFile ? older.c_str() : path.c_str(), ownFile ? "" : " of this log");
        return true;
    }
    std::fclose(logFile_);
    logFile_ = nullptr;
    // A failed rename leaves the old file at path, which the O_TRUNC open below empties.
    if (std::rename(path.c_str(), older.c_str()) != 0)
        std::fprintf(stderr, "sensor_sim: cannot rename %s to %s: %s; the log starts anew\n", path.c_str(),
                     older.c_str(), std::strerror(errno));
    logFileBytes_ = 0;
    // The new file is a plain one: a link or a pipe put there meanwhile is not followed or waited for.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    struct stat st {};
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        // Sets errno so the message below gives a reason.
        errno = EEXIST;
    } else if (fd >= 0 && !(logFile_ = ::fdopen(fd, "a"))) {
        ::close(fd);
    }
    // A false return leaves logFile_ null, and LogRequest then stops writing lines.
    if (!logFile_) {
        std::fprintf(stderr, "sensor_sim: cannot write %s: %s; no more requests are logged\n", path.c_str(),
                     std::strerror(errno));
        return false;
    }
    return true;
}

void SimSensor::EndConversation()
{
    // The sensor keeps its memory; what was in flight on the old line is gone.
    input_.clear();
    discard_ = 0;
    out_.clear();
    outBytes_ = 0;
    wantWrite_ = false;
    closePending_ = false;
    scanDue_ = false;
    SensorState& s = model_.State();
    s.triggered = false;
    // Streaming and a pending scan end, so a new client gets no frames meant for the old one.
    s.scanPending = false;
}

// Over TCP, waiters in WaitForClient are woken. In pty mode a fresh pty replaces the old one and
// the link is moved to it; if that fails, ServiceTimers retries about once a second.
void SimSensor::CloseLink()
{
    EndConversation();
    if (!pty_) {
        CloseFd(linkFd_);
        linkChanged_.notify_all();
        return;
    }
    // Closing the master hangs up the program's side; a new pty takes over the link.
    CloseFd(linkFd_);
    CloseFd(slaveHold_);
    OpenPty();
}

} // namespace sensor_sim
