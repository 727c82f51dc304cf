#include "platform/rs232/rs232.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/events/fd_watch.h"
#include "platform/rs232/serial_devices.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMaxPort = 255;
constexpr int kDefaultQueueSize = 1024;
constexpr double kDefaultTimeout = 5.0;

struct Port {
    int fd = -1;
    int watchId = 0;
    bool watchEnabled = true;
    std::string device;
    // Input queue: a ring of the size given at opening.
    std::vector<char> ring;
    size_t head = 0;
    size_t length = 0;
    double timeout = kDefaultTimeout;
    int errorBits = 0;  // gathered since the last GetComStat
    bool gone = false;  // hung up or vanished: nothing more will come
    bool haveCounters = false;
    serial_icounter_struct counters{};
};

std::array<std::unique_ptr<Port>, kMaxPort + 1> ports;
std::string deviceNameText;

Port* OpenPort(int port)
{
    if (port < 1 || port > kMaxPort)
        return nullptr;
    return ports[static_cast<size_t>(port)].get();
}

// The error for a port that is not open: a bad number is told apart.
int NotOpen(int port)
{
    return port < 1 || port > kMaxPort ? RS232_INVALID_PORT_NUMBER : RS232_PORT_NOT_OPEN;
}

Clock::time_point DeadlineAfter(double seconds)
{
    if (!(seconds > 0.0))
        return Clock::now();
    seconds = std::min(seconds, 1.0e6);
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(
                              std::chrono::duration<double>(seconds));
}

// Milliseconds left, rounded up so a poll does not wake just short of the deadline.
int RemainingMs(Clock::time_point deadline)
{
    auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero())
        return 0;
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

// The watch runs while there is room in the queue and something may still come;
// a full queue leaves further bytes in the driver instead of waking the loop for nothing.
void UpdateWatch(Port& p)
{
    bool want = !p.gone && p.length < p.ring.size();
    if (p.watchId != 0 && want != p.watchEnabled) {
        p.watchEnabled = want;
        fdwatch::SetWatchEnabled(p.watchId, want);
    }
}

bool IsGoneErrno(int err)
{
    return err == EIO || err == ENXIO || err == ENODEV || err == EBADF;
}

// Moves what the descriptor holds into the queue, as far as it has room.
void Pull(Port& p)
{
    while (!p.gone && p.length < p.ring.size()) {
        size_t tail = (p.head + p.length) % p.ring.size();
        size_t room = std::min(p.ring.size() - p.length, p.ring.size() - tail);
        ssize_t n = read(p.fd, p.ring.data() + tail, room);
        if (n > 0) {
            p.length += static_cast<size_t>(n);
            continue;
        }
        if (n == 0) {
            // With VMIN 1 a read of 0 only comes from a hung-up line.
            p.gone = true;
        } else if (errno == EINTR) {
            continue;
        } else if (IsGoneErrno(errno)) {
            p.gone = true;
        } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
            p.errorBits |= COM_STAT_INPUT_LOST;
        }
        break;
    }
    UpdateWatch(p);
}

size_t Take(Port& p, char* out, size_t count)
{
    size_t taken = 0;
    while (taken < count && p.length > 0) {
        size_t chunk = std::min({count - taken, p.length, p.ring.size() - p.head});
        if (out != nullptr)
            std::memcpy(out + taken, p.ring.data() + p.head, chunk);
        p.head = (p.head + chunk) % p.ring.size();
        p.length -= chunk;
        taken += chunk;
    }
    UpdateWatch(p);
    return taken;
}

// Waits for the descriptor within the deadline; false when the time is up.
// A hang-up that leaves nothing to read marks the port gone.
bool WaitReadable(Port& p, Clock::time_point deadline)
{
    for (;;) {
        pollfd pf{p.fd, POLLIN, 0};
        int n = poll(&pf, 1, RemainingMs(deadline));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        if (pf.revents & (POLLHUP | POLLERR | POLLNVAL)) {
            Pull(p);
            if (p.length == 0)
                p.gone = true;
            UpdateWatch(p);
        }
        return true;
    }
}

void ReadLineCounters(Port& p)
{
    serial_icounter_struct now{};
    if (ioctl(p.fd, TIOCGICOUNT, &now) != 0)
        return;  // the driver keeps none (pseudo-terminals, some adapters)
    if (p.haveCounters) {
        if (now.parity != p.counters.parity)
            p.errorBits |= COM_STAT_PARITY;
        if (now.overrun != p.counters.overrun)
            p.errorBits |= COM_STAT_OVERRUN;
        if (now.frame != p.counters.frame)
            p.errorBits |= COM_STAT_FRAMING;
        if (now.brk != p.counters.brk)
            p.errorBits |= COM_STAT_BREAK;
        // The driver's buffer overflowed while the queue was full or unread.
        if (now.buf_overrun != p.counters.buf_overrun)
            p.errorBits |= COM_STAT_INPUT_LOST;
    }
    p.counters = now;
    p.haveCounters = true;
}

speed_t BaudConstant(long baudRate)
{
    switch (baudRate) {
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    default:
        return B0;
    }
}

int OpenErrorCode(int err)
{
    switch (err) {
    case EACCES:
    case EPERM:
    case EBUSY:
    case EWOULDBLOCK:
        return RS232_CANNOT_OPEN_PORT;
    case ENOENT:
    case ENODEV:
    case ENXIO:
    case ENOTDIR:
    case ENOTTY:
        return RS232_NO_SERIAL_PORT_FOUND;
    default:
        return RS232_UNKNOWN_IO_ERROR;
    }
}

// Opens and configures the device; the descriptor, or a negative code.
int OpenDevice(const std::string& device, speed_t speed)
{
    int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return OpenErrorCode(errno);
    termios tio{};
    if (!isatty(fd) || tcgetattr(fd, &tio) != 0) {
        close(fd);
        return RS232_NO_SERIAL_PORT_FOUND;
    }
    // The lock keeps out every other opener, root included; TIOCEXCL the non-root ones
    // that do not take the lock.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int err = errno;
        close(fd);
        return err == EWOULDBLOCK ? RS232_CANNOT_OPEN_PORT : RS232_UNKNOWN_IO_ERROR;
    }
    ioctl(fd, TIOCEXCL);

    cfmakeraw(&tio);
    tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    // VMIN 1: a read of 0 then means a hang-up, never "no data yet" (O_NONBLOCK answers EAGAIN).
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    if (cfsetispeed(&tio, speed) != 0 || cfsetospeed(&tio, speed) != 0 ||
        tcsetattr(fd, TCSANOW, &tio) != 0) {
        close(fd);
        return RS232_UNKNOWN_IO_ERROR;
    }
    return fd;
}

} // namespace

int OpenComConfig(int port, const char* deviceName, long baudRate, int parity, int dataBits,
                  int stopBits, int inputQueueSize, int outputQueueSize)
{
    (void)outputQueueSize;  // output goes to the driver's buffer; writes wait for room
    if (port < 1 || port > kMaxPort)
        return RS232_INVALID_PORT_NUMBER;
    speed_t speed = BaudConstant(baudRate);
    if (speed == B0)
        return RS232_INVALID_BAUDRATE;
    if (parity != 0 || dataBits != 8 || stopBits != 1)
        return RS232_UNKNOWN_SYSTEM_ERROR;  // only 8N1 is offered
    CloseCom(port);

    std::string device =
        deviceName != nullptr && deviceName[0] != '\0' ? deviceName : rs232::PortDevice(port);
    if (device.empty())
        return RS232_NO_SERIAL_PORT_FOUND;
    int fd = OpenDevice(device, speed);
    if (fd < 0)
        return fd;

    auto p = std::make_unique<Port>();
    p->fd = fd;
    p->device = device;
    p->ring.resize(static_cast<size_t>(inputQueueSize > 0 ? inputQueueSize : kDefaultQueueSize));
    ReadLineCounters(*p);
    p->errorBits = 0;
    p->watchId = fdwatch::AddReadWatch(fd, [port] {
        if (Port* open = OpenPort(port))
            Pull(*open);
    });
    ports[static_cast<size_t>(port)] = std::move(p);
    return 0;
}

int CloseCom(int port)
{
    Port* p = OpenPort(port);
    if (p == nullptr)
        return port < 1 || port > kMaxPort ? RS232_INVALID_PORT_NUMBER : 0;
    if (p->watchId != 0)
        fdwatch::RemoveWatch(p->watchId);
    ioctl(p->fd, TIOCNXCL);
    close(p->fd);
    ports[static_cast<size_t>(port)].reset();
    return 0;
}

int SetComTime(int port, double timeoutSeconds)
{
    Port* p = OpenPort(port);
    if (p == nullptr)
        return NotOpen(port);
    p->timeout = std::isfinite(timeoutSeconds) && timeoutSeconds > 0.0 ? timeoutSeconds : 0.0;
    return 0;
}

int SetCTSMode(int port, int mode)
{
    Port* p = OpenPort(port);
    if (p == nullptr)
        return NotOpen(port);
    termios tio{};
    if (tcgetattr(p->fd, &tio) != 0)
        return RS232_UNKNOWN_IO_ERROR;
    if (mode != 0)
        tio.c_cflag |= CRTSCTS;
    else
        tio.c_cflag &= ~CRTSCTS;
    return tcsetattr(p->fd, TCSANOW, &tio) == 0 ? 0 : RS232_UNKNOWN_IO_ERROR;
}

int FlushInQ(int port)
{
    Port* p = OpenPort(port);
    if (p == nullptr)
        return NotOpen(port);
    tcflush(p->fd, TCIFLUSH);
    // What the driver still hands over counts as received before the flush; bounded,
    // so a line that keeps sending cannot hold the caller here.
    for (int i = 0; i < 16 && !p->gone; ++i) {
        Pull(*p);
        if (p->length == 0)
            break;
        Take(*p, nullptr, p->length);
    }
    Take(*p, nullptr, p->length);
    return 0;
}

int FlushOutQ(int port)
{
    Port* p = OpenPort(port);
    if (p == nullptr)
        return NotOpen(port);
    tcflush(p->fd, TCOFLUSH);
    return 0;
}

int ComWrt(int port, const char* buffer, int count)
{
    Port* p = OpenPort(port);
    if (p == nullptr)
        return NotOpen(port);
    if (count < 0 || (buffer == nullptr && count > 0))
        return RS232_UNKNOWN_SYSTEM_ERROR;
    auto deadline = DeadlineAfter(p->timeout);
    int written = 0;
    while (written < count) {
        ssize_t n = write(p->fd, buffer + written, static_cast<size_t>(count - written));
        if (n > 0) {
            written += static_cast<int>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd pf{p->fd, POLLOUT, 0};
            int r = poll(&pf, 1, RemainingMs(deadline));
            if (r < 0 && errno == EINTR)
                continue;
            if (r > 0 && !(pf.revents & (POLLHUP | POLLERR | POLLNVAL)))
                continue;
            if (r == 0)
                return written > 0 ? written : RS232_TIMEOUT;
            // A failed poll tells nothing about the line: a hang-up seen before stays.
            if (r > 0)
                p->gone = true;
        } else if (n < 0 && IsGoneErrno(errno)) {
            p->gone = true;
        }
        UpdateWatch(*p);
        return written > 0 ? written : RS232_UNKNOWN_IO_ERROR;
    }
    return written;
}

int GetInQLen(int port)
{
    Port* p = OpenPort(port);
    if (p == nullptr)
        return NotOpen(port);
    Pull(*p);
    return static_cast<int>(p->length);
}

int GetComStat(int port)
{
    Port* p = OpenPort(port);
    if (p == nullptr)
        return NotOpen(port);
    Pull(*p);
    if (!p->gone && p->length == p->ring.size()) {
        // The queue is full, so no read could tell a hang-up: ask poll.
        pollfd pf{p->fd, 0, 0};
        if (poll(&pf, 1, 0) > 0 && (pf.revents & (POLLHUP | POLLERR | POLLNVAL)))
            p->gone = true;
        UpdateWatch(*p);
    }
    ReadLineCounters(*p);
    int bits = p->errorBits | (p->gone ? COM_STAT_DEVICE_GONE : 0);
    p->errorBits = 0;
    return bits;
}

int ComRd(int port, char* buffer, int count)
{
    Port* p = OpenPort(port);
    if (p == nullptr)
        return NotOpen(port);
    if (count < 0 || (buffer == nullptr && count > 0))
        return RS232_UNKNOWN_SYSTEM_ERROR;
    auto deadline = DeadlineAfter(p->timeout);
    size_t want = static_cast<size_t>(count);
    size_t got = 0;
    for (;;) {
        got += Take(*p, buffer + got, want - got);
        if (got == want)
            break;
        Pull(*p);
        if (p->length > 0)
            continue;
        if (p->gone || !WaitReadable(*p, deadline))
            break;
    }
    return static_cast<int>(got);
}

const char* ComPortDeviceName(int port)
{
    if (port < 1 || port > kMaxPort) {
        deviceNameText.clear();
    } else if (Port* p = OpenPort(port)) {
        deviceNameText = p->device;
    } else {
        deviceNameText = rs232::PortDevice(port);
    }
    return deviceNameText.c_str();
}
