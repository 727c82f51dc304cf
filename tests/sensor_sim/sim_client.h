// A plain client of the simulated sensor: a socket to 127.0.0.1 or a pty slave opened raw.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sensor_link/frame.h"

namespace sim_test {

using Bytes = std::vector<uint8_t>;

// A request built with WriteFrameHeader: header, then the words low byte first.
Bytes Request(uint8_t order, uint16_t argument = 0, const std::vector<uint16_t>& words = {});

struct Reply {
    bool complete = false;  // header and all announced data arrived
    Bytes bytes;            // as received
    FrameHeader header;
    bool headerValid = false;
    bool dataValid = false;  // CRC of the data matches the header
    std::vector<uint16_t> Words() const;
    std::string Text() const;  // data up to the first NUL
};

class Client {
public:
    static Client Tcp(int port);
    static Client Pty(const std::string& path, int baud = 115200);
    Client() = default;
    Client(Client&& o) noexcept;
    Client& operator=(Client&& o) noexcept;
    ~Client();

    bool Ok() const { return fd_ >= 0; }
    int Fd() const { return fd_; }
    void SetBaud(int baud);
    bool Send(const Bytes& bytes);
    // Up to n bytes, waiting at most timeoutMs for each next piece; fewer on time-out or close.
    Bytes Read(size_t n, int timeoutMs = 3000);
    // One frame: 8 header bytes, then the data the header announces (at most maxData).
    Reply ReadFrame(int timeoutMs = 3000, size_t maxData = FRAME_MAX_DATA);
    Reply Exchange(const Bytes& request, int timeoutMs = 3000);
    // True when the peer closed or hung up (read gives 0 or an error) within timeoutMs.
    bool WaitClosed(int timeoutMs = 3000);
    bool Available(int timeoutMs);  // bytes to read within timeoutMs

private:
    explicit Client(int fd) : fd_(fd) {}
    int fd_ = -1;
};

} // namespace sim_test
