/*
 * Talks to the simulated sensor the way a test would, over a loopback TCP socket or a raw pty
 * slave, through one descriptor that a Client owns and closes. Request lays out a frame, and Send
 * writes it whole. ReadFrame reads the header, then as much data as the header announces, and
 * checks it; Exchange chains the two. Every read waits per piece, so a peer that stops sending
 * ends a read short instead of hanging it, and Reply shows how far it got.
 */
#include "tests/sensor_sim/sim_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace sim_test {

// Each word goes low byte first, so 0x1234 becomes 0x34, 0x12. The header is written last, over a
// buffer that already holds the data, with the data length in bytes.
Bytes Request(uint8_t order, uint16_t argument, const std::vector<uint16_t>& words)
{
    Bytes f(FRAME_HEADER_SIZE + 2 * words.size());
    for (size_t i = 0; i < words.size(); ++i) {
        f[FRAME_HEADER_SIZE + 2 * i] = static_cast<uint8_t>(words[i] & 0xFF);
        f[FRAME_HEADER_SIZE + 2 * i + 1] = static_cast<uint8_t>(words[i] >> 8);
    }
    WriteFrameHeader(f.data(), order, argument, static_cast<uint16_t>(2 * words.size()));
    return f;
}

std::vector<uint16_t> Reply::Words() const
{
    std::vector<uint16_t> w;
    // Pairs the data bytes from the end of the header on; an odd last byte is left out.
    for (size_t i = FRAME_HEADER_SIZE; i + 1 < bytes.size(); i += 2)
        w.push_back(static_cast<uint16_t>(bytes[i] | (bytes[i + 1] << 8)));
    return w;
}

std::string Reply::Text() const
{
    std::string t;
    for (size_t i = FRAME_HEADER_SIZE; i < bytes.size() && bytes[i] != 0; ++i)
        t += static_cast<char>(bytes[i]);
    return t;
}

Client Client::Tcp(int port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A failed connect closes the socket. Either failure gives a Client whose Ok() is false.
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0) {
        ::close(fd);
        fd = -1;
    }
    return Client(fd);
}

Client Client::Pty(const std::string& path, int baud)
{
    Client c(::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (c.Ok()) {
        // Raw mode keeps every byte as it is, with none held back for a line. The flush drops
        // whatever was queued before the test begins.
        termios t{};
        ::tcgetattr(c.fd_, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(c.fd_, TCSANOW, &t);
        c.SetBaud(baud);
        ::tcflush(c.fd_, TCIOFLUSH);
    }
    return c;
}

Client::Client(Client&& o) noexcept : fd_(o.fd_)
{
    o.fd_ = -1;
}

Client& Client::operator=(Client&& o) noexcept
{
    if (this != &o) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = o.fd_;
        o.fd_ = -1;
    }
    return *this;
}

Client::~Client()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void Client::SetBaud(int baud)
{
    // Any rate not listed, 4800 for one, falls back to 115200.
    const speed_t code = baud == 9600 ? B9600 : baud == 19200 ? B19200 : baud == 38400 ? B38400
                       : baud == 57600 ? B57600 : B115200;
    termios t{};
    ::tcgetattr(fd_, &t);
    ::cfsetspeed(&t, code);
    ::tcsetattr(fd_, TCSANOW, &t);
}

bool Client::Send(const Bytes& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL keeps a peer that has closed from raising SIGPIPE. On a pty, send fails
        // with ENOTSOCK and write takes over. A partial write loops for the rest; 0 or an error
        // ends with false.
        ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == ENOTSOCK)
            n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool Client::Available(int timeoutMs)
{
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, timeoutMs) > 0 && (p.revents & POLLIN);
}

Bytes Client::Read(size_t n, int timeoutMs)
{
    Bytes b;
    while (b.size() < n) {
        pollfd p{fd_, POLLIN, 0};
        // The time-out counts per piece, so a slow but steady peer is read to the end. At most the
        // missing count is read, so bytes of a following frame stay queued.
        if (::poll(&p, 1, timeoutMs) <= 0)
            break;
        uint8_t buf[2048];
        const ssize_t k = ::read(fd_, buf, std::min(sizeof buf, n - b.size()));
        if (k < 0 && errno == EINTR)
            continue;
        if (k <= 0)
            break;
        b.insert(b.end(), buf, buf + k);
    }
    return b;
}

Reply Client::ReadFrame(int timeoutMs, size_t maxData)
{
    Reply r;
    r.bytes = Read(FRAME_HEADER_SIZE, timeoutMs);
    if (r.bytes.size() < static_cast<size_t>(FRAME_HEADER_SIZE))
        return r;
    r.header = DecodeFrameHeader(r.bytes.data());
    r.headerValid = FrameHeaderIsValid(r.bytes.data());
    // A frame cut at maxData is read only in part and never counts as data-valid.
    const size_t want = std::min<size_t>(r.header.length, maxData);
    const Bytes data = Read(want, timeoutMs);
    r.bytes.insert(r.bytes.end(), data.begin(), data.end());
    r.complete = data.size() == want;
    r.dataValid = r.complete && r.header.length == want &&
                  (want == 0 || CalcCrc8(r.bytes.data(), FRAME_HEADER_SIZE, want, crc8Table) == r.header.dataCrc);
    return r;
}

Reply Client::Exchange(const Bytes& request, int timeoutMs)
{
    Send(request);
    return ReadFrame(timeoutMs);
}

bool Client::WaitClosed(int timeoutMs)
{
    for (;;) {
        pollfd p{fd_, POLLIN, 0};
        // A time-out answers false. Anything the peer still sends is read and dropped until it
        // closes.
        if (::poll(&p, 1, timeoutMs) <= 0)
            return false;
        if (p.revents & (POLLHUP | POLLERR))
            return true;
        uint8_t buf[256];
        const ssize_t k = ::read(fd_, buf, sizeof buf);
        if (k <= 0)
            return !(k < 0 && errno == EINTR);
    }
}

} // namespace sim_test
