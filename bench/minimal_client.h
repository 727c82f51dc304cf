// The least a program can do to exchange frames with the sensor: one write, one
// poll and one read per reply, no event loop. The programs' own rates are measured
// against it in the same run.
#pragma once

#include <string>

namespace minimal_client {

struct Rate {
    double exchangesPerSecond = 0.0;
    double cpuMicrosPerExchange = 0.0;  // this thread's processor time
    bool ok = false;                    // every reply came whole and in time
};

// ORDER_GET_FRAME exchanges for `seconds` over a TCP connection to host:port.
Rate OverTcp(const std::string& host, int port, double seconds);
// The same over a serial device or pseudo-terminal, opened raw at 115200 baud.
Rate OverSerial(const std::string& device, double seconds);

} // namespace minimal_client
