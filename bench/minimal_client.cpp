/*
 * Measures ORDER_GET_FRAME request/reply exchanges over a bare file descriptor, with no event
 * loop. OverTcp resolves the host and connects a socket with Nagle's delay turned off, and
 * OverSerial opens a device raw at 115200 baud. Both pass the descriptor to Run, which writes one
 * request and then waits in ReadReply until the header and its data are in, repeating until the
 * time is up. Run stops at the first write or read failure and leaves ok false. It reports the
 * exchange rate and this thread's processor time per exchange.
 */
#include "bench/minimal_client.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>

#include "bench/thread_cpu.h"
#include "sensor_link/frame.h"

namespace minimal_client {

namespace {

using Clock = std::chrono::steady_clock;

// One reply: poll, then read what is there, until the header and its data are in.
bool ReadReply(int fd)
{
    // The buffer is local, so each reply starts empty. Reading stops once header plus decoded
    // length are in, and any bytes past that are not kept.
    uint8_t rx[FRAME_BUFFER_SIZE];
    int have = 0;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        // Each wait for input may last up to 3 s. A time-out, poll error, read error or end of
        // file ends the reply as a failure.
        if (poll(&p, 1, 3000) <= 0)
            return false;
        const ssize_t n = read(fd, rx + have, sizeof rx - static_cast<size_t>(have));
        if (n <= 0)
            return false;
        have += static_cast<int>(n);
        if (have >= FRAME_HEADER_SIZE && have >= FRAME_HEADER_SIZE + DecodeFrameHeader(rx).length)
            return true;
    }
}

Rate Run(int fd, double seconds)
{
    Rate r;
    uint8_t request[FRAME_HEADER_SIZE];
    WriteFrameHeader(request, ORDER_GET_FRAME, 0, 0);
    const double cpu0 = ThreadCpuSeconds();
    const auto t0 = Clock::now();
    // The deadline is fixed before the first exchange, so an exchange begun just before it still
    // runs to completion.
    const auto end = t0 + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    long count = 0;
    r.ok = true;
    while (Clock::now() < end) {
        if (write(fd, request, sizeof request) != static_cast<ssize_t>(sizeof request) || !ReadReply(fd)) {
            r.ok = false;
            break;
        }
        ++count;
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
    // The rate divides by the measured elapsed time, not by `seconds`, because the last exchange
    // can overrun the deadline.
    r.exchangesPerSecond = count / elapsed;
    // With no exchanges, the CPU figure is 0 instead of a division by zero.
    r.cpuMicrosPerExchange = count > 0 ? (ThreadCpuSeconds() - cpu0) / count * 1e6 : 0.0;
    return r;
}

} // namespace

Rate OverTcp(const std::string& host, int port, double seconds)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    // On any failure the result is a default Rate, so ok is false and both figures are 0.
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list) != 0)
        return {};
    // Only the first resolved address is tried.
    int fd = socket(list->ai_family, list->ai_socktype | SOCK_CLOEXEC, list->ai_protocol);
    const bool connected = fd >= 0 && connect(fd, list->ai_addr, list->ai_addrlen) == 0;
    freeaddrinfo(list);
    if (!connected) {
        if (fd >= 0)
            close(fd);
        return {};
    }
    int one = 1;
    // TCP_NODELAY sends each 8-byte request at once instead of holding it for coalescing.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    Rate r = Run(fd, seconds);
    close(fd);
    return r;
}

Rate OverSerial(const std::string& device, double seconds)
{
    int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return {};
    termios t{};
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    cfsetispeed(&t, B115200);
    cfsetospeed(&t, B115200);
    tcsetattr(fd, TCSANOW, &t);
    // Any bytes already queued in either direction are discarded, so the first reply read belongs
    // to the first request.
    tcflush(fd, TCIOFLUSH);
    Rate r = Run(fd, seconds);
    close(fd);
    return r;
}

} // namespace minimal_client
