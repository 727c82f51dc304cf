// The minimal request/reply client on its own, against any sensor:
//   minimal_client --tcp HOST:PORT [SECONDS]    or    minimal_client --serial DEVICE [SECONDS]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/minimal_client.h"

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s --tcp HOST:PORT | --serial DEVICE [SECONDS]\n", argv[0]);
        return 2;
    }
    const std::string mode = argv[1], where = argv[2];
    // The default duration is 3 s. A non-numeric value reads as 0.
    const double seconds = argc > 3 ? std::atof(argv[3]) : 3.0;
    minimal_client::Rate r;
    if (mode == "--tcp") {
        // The last colon splits host from port, so a host containing colons keeps them.
        const size_t colon = where.rfind(':');
        if (colon == std::string::npos)
            return 2;
        r = minimal_client::OverTcp(where.substr(0, colon), std::atoi(where.c_str() + colon + 1), seconds);
    } else if (mode == "--serial") {
        r = minimal_client::OverSerial(where, seconds);
    } else {
        return 2;
    }
    std::printf("exchanges_per_s %.1f cpu_us_per_exchange %.2f %s\n", r.exchangesPerSecond,
                r.cpuMicrosPerExchange, r.ok ? "ok" : "FAILED");
    // The exit status is 0 when every reply came whole, 1 when the run failed, and 2 for bad
    // arguments.
    return r.ok ? 0 : 1;
}
