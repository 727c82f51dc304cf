// sensor_sim: the simulated sensor as a program, for the README's demo and manual tests.
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/sensor_sim/sim_sensor.h"

using namespace sensor_sim;

namespace {

// Printed unchanged to stdout by --help. The defaults it names are set in main and SimOptions and
// are not read from this text, so a changed default must be edited in both places.
const char kUsage[] =
    "usage: sensor_sim (--tcp PORT | --pty PATH) [options]\n"
    "\n"
    "A simulated LUMORA sensor that answers the request/reply protocol.\n"
    "\n"
    "  --tcp PORT            serve TCP on 127.0.0.1:PORT, one client at a time (0 picks a free port)\n"
    "  --pty PATH            create a pseudo-terminal and a symbolic link PATH to its slave\n"
    "  --id TEXT             identification text (default \"LUMORA1 V2.0 SIM\";\n"
    "                        a text with \"LUMORA3 \" is a three-channel model)\n"
    "  --guard VALUE         guard value of the hardware-information order (default 0x4857)\n"
    "  --baud INDEX          the sensor's rate, 0..4 = 9600..115200 (default 4); with --pty the\n"
    "                        line speed is checked from the start (else after a baud-rate order)\n"
    "  --cycle-time A,B      cycle-time reply: count A over time B in 100 us (default 160000,80000)\n"
    "  --log FILE            append one line per request\n"
    "  --log-limit BYTES     once FILE has BYTES (k, M: 1024, 1048576), it moves to FILE.1 and\n"
    "                        FILE starts anew (default 8M; 0 no limit); a FILE that is no plain\n"
    "                        file (a device, a pipe, a symbolic link) is written without a limit\n"
    "  --pace BAUD|line      requests and replies take the time of a BAUD line (10 bits a byte),\n"
    "                        or of the pty's line speed (the default with --pty); 0 sends at once\n"
    "  --trigger-rate N      triggered frames per second (default 10; 0 none)\n"
    "  --scan-delay MS       time a scan takes before its frame is sent (default 200)\n"
    "  --help                this text\n"
    "\n"
    "Faults. LIMITS is a comma list of order=N (only that order), count=N (only the next N\n"
    "matching frames) and unrequested (the triggered and scan frames instead of the replies):\n"
    "  --silent[=LIMITS]               no reply; the request is not carried out\n"
    "  --late MS[,LIMITS]              reply after MS milliseconds\n"
    "  --split BYTES:MS[,LIMITS]       reply in pieces of BYTES with MS pauses\n"
    "  --bad-header-crc[=LIMITS]       reply with a wrong header CRC\n"
    "  --bad-data-crc[=LIMITS]         reply with a wrong data CRC\n"
    "  --error-reply CODE[,LIMITS]     error reply with CODE; the request is not carried out\n"
    "  --disconnect-after N[,LIMITS]   answer N requests, then close the connection at the\n"
    "                                  next (pty: hang up and make a new one behind PATH)\n"
    "  --oversize LENGTH[,LIMITS]      reply header announcing LENGTH data bytes\n"
    "\n"
    "Examples:\n"
    "  sensor_sim --tcp 0\n"
    "  sensor_sim --pty /tmp/lumora-sensor --log /tmp/sensor.log\n"
    "  sensor_sim --tcp 10001 --late 4000,order=8,count=1\n"
    "\n"
    "Runs until SIGINT or SIGTERM.\n";

// Exit status 2 is for every command-line mistake, apart from status 1, which main returns when
// the log, the socket or the pty cannot be opened. It never returns, so callers need no error path
// after it.
[[noreturn]] void Usage(const std::string& problem)
{
    std::fprintf(stderr, "sensor_sim: %s\n(see sensor_sim --help)\n", problem.c_str());
    std::exit(2);
}

// Base 0 accepts "0x4857", "010" (octal, 8) and "42". errno is cleared first because strtol only
// sets it, on overflow. Empty text, trailing characters ("12ms" leaves end at 'm') and values
// outside [min, max] all end in Usage, so any value returned is in range.
long Number(const std::string& text, long min, long max, const char* what)
{
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 0);
    if (text.empty() || *end != '\0' || errno != 0 || v < min || v > max)
        Usage(std::string("bad ") + what + ": \"" + text + "\"");
    return v;
}

// Empty fields are kept: "a,,b" gives {"a", "", "b"}, and "" gives one empty part. On the last
// field next is npos, so next - pos wraps and substr takes the rest of the string. The empty parts
// reach Number, which rejects them.
std::vector<std::string> Split(const std::string& s, char sep)
{
    std::vector<std::string> parts;
    size_t pos = 0;
    for (;;) {
        const size_t next = s.find(sep, pos);
        parts.push_back(s.substr(pos, next - pos));
        if (next == std::string::npos)
            return parts;
        pos = next + 1;
    }
}

// "VALUE,order=8,count=2" (valued faults) or "order=8,unrequested" (flag faults).
FaultSetting ParseFault(FaultKind kind, const std::string& text, bool valued)
{
    // An empty text yields no parts, so a flag fault given without "=" has no limits. For valued
    // faults parts[0] is the value and the limits start at index 1. For example, --late
    // "4000,order=8,count=1" gives value 4000, scope.order 8 and scope.count 1.
    FaultSetting f;
    f.kind = kind;
    std::vector<std::string> parts = text.empty() ? std::vector<std::string>{} : Split(text, ',');
    size_t first = 0;
    if (valued) {
        if (parts.empty())
            Usage(std::string("--") + FaultName(kind) + " needs a value");
        if (kind == FaultKind::SplitReply) {
            // "16:50" gives pieces of 16 bytes (value) with 50 ms pauses (value2). A piece size of
            // 0 is refused, because it could never carry a byte.
            const std::vector<std::string> v = Split(parts[0], ':');
            if (v.size() != 2)
                Usage("--split needs BYTES:MS");
            f.value = static_cast<int>(Number(v[0], 1, 65535, "piece size"));
            f.value2 = static_cast<int>(Number(v[1], 0, 600000, "pause"));
        } else {
            // Only --late allows up to 600000 ms (ten minutes). The error code, request count and
            // announced length of the other valued faults are capped at 65535.
            f.value = static_cast<int>(Number(parts[0], 0, kind == FaultKind::LateReply ? 600000 : 65535, "value"));
        }
        first = 1;
    }
    for (size_t i = first; i < parts.size(); ++i) {
        const std::string& p = parts[i];
        // rfind(prefix, 0) == 0 is a starts-with test. A repeated limit overwrites the earlier
        // one, so "order=3,order=8" leaves 8.
        if (p.rfind("order=", 0) == 0)
            f.scope.order = static_cast<int>(Number(p.substr(6), 0, 255, "order"));
        else if (p.rfind("count=", 0) == 0)
            f.scope.count = static_cast<int>(Number(p.substr(6), 1, 1000000000, "count"));
        else if (p == "unrequested")
            f.scope.unrequested = true;
        else
            Usage("unknown fault limit \"" + p + "\"");
    }
    return f;
}

struct FaultOption {
    const char* name;
    FaultKind kind;
    bool valued;
};
// Flag faults (valued false) get their limits only after '=', because takeValue is not called for
// them. "--silent order=8" therefore fails as an unexpected argument.
constexpr FaultOption kFaultOptions[] = {
    {"silent", FaultKind::Silent, false},
    {"late", FaultKind::LateReply, true},
    {"split", FaultKind::SplitReply, true},
    {"bad-header-crc", FaultKind::BadHeaderCrc, false},
    {"bad-data-crc", FaultKind::BadDataCrc, false},
    {"error-reply", FaultKind::ErrorReply, true},
    {"disconnect-after", FaultKind::Disconnect, true},
    {"oversize", FaultKind::OversizeLength, true},
};

} // namespace

int main(int argc, char** argv)
{
    // Trigger rate 10, scan delay 200 ms and an 8 MiB log file (8u << 20 = 8388608 bytes) replace
    // whatever SimOptions starts with. The option loop may change them again.
    SimOptions options;
    options.triggerRate = 10.0;
    options.scanDelayMs = 200;
    options.logLimit = 10000;  // a live loop sends thousands of requests a second
    options.logFileLimit = 8u << 20;
    // -1 means no --tcp was given. Port 0 is a valid request for a free port, so the sentinel has
    // to be negative.
    int tcpPort = -1;
    std::string ptyPath;
    // The cycle-time values live in SensorState, not SimOptions. They are held here and written
    // into the sensor after it is constructed.
    bool cycleSet = false;
    bool paceSet = false;
    int32_t cycleA = 0, cycleB = 0;

    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg.rfind("--", 0) != 0)
            Usage("unexpected argument \"" + arg + "\"");
        // "--late=4000,order=8" splits at the first '=' into name "late" and value "4000,order=8".
        // Without '=', takeValue consumes the next argv entry.
        std::string name = arg.substr(2), value;
        bool hasValue = false;
        if (const size_t eq = name.find('='); eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            hasValue = true;
        }
        // The lambda advances i past the consumed argument, so the loop's ++i does not parse it
        // again as an option.
        const auto takeValue = [&]() -> std::string {
            if (hasValue)
                return value;
            if (i + 1 >= argc)
                Usage("--" + name + " needs a value");
            return argv[++i];
        };

        // Options after --help are never parsed. Bad options before it have already exited through
        // Usage.
        if (name == "help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        bool fault = false;
        // The loop does not break, but the names are distinct, so at most one entry matches.
        // Faults accumulate, so repeating --late adds a second setting.
        for (const FaultOption& fo : kFaultOptions) {
            if (name == fo.name) {
                options.faults.push_back(ParseFault(fo.kind, fo.valued ? takeValue() : value, fo.valued));
                fault = true;
            }
        }
        if (fault)
            continue;
        // Other options overwrite on repetition, so with two --tcp the last one wins. --tcp
        // together with --pty is caught after the loop.
        if (name == "tcp") {
            tcpPort = static_cast<int>(Number(takeValue(), 0, 65535, "port"));
        } else if (name == "pty") {
            ptyPath = takeValue();
        } else if (name == "id") {
            options.identification = takeValue();
        } else if (name == "guard") {
            options.guard = static_cast<uint16_t>(Number(takeValue(), 0, 65535, "guard value"));
        } else if (name == "baud") {
            options.baudIndex = static_cast<int>(Number(takeValue(), 0, kBaudIndexCount - 1, "baud index"));
            // Only an explicit --baud turns checkBaud on.
            options.checkBaud = true;
        } else if (name == "cycle-time") {
            const std::vector<std::string> v = Split(takeValue(), ',');
            if (v.size() != 2)
                Usage("--cycle-time needs A,B");
            // Each half must fit int32, so negative counts are accepted. The defaults
            // "160000,80000" are applied only when this option appears.
            const long a = Number(v[0], INT32_MIN, INT32_MAX, "count A");
            const long b = Number(v[1], INT32_MIN, INT32_MAX, "time B");
            cycleSet = true;
            cycleA = static_cast<int32_t>(a);
            cycleB = static_cast<int32_t>(b);
        } else if (name == "log") {
            options.logPath = takeValue();
        } else if (name == "log-limit") {
            std::string v = takeValue();
            long unit = 1;
            // Only 'k', 'K' and 'M' are suffixes. "8M" gives unit 1048576 and number 8, so the
            // limit is 8388608; "64k" gives 65536. The upper bound is divided by unit so that the
            // product stays at most 2^40 bytes.
            if (!v.empty() && (v.back() == 'k' || v.back() == 'K' || v.back() == 'M')) {
                unit = v.back() == 'M' ? 1L << 20 : 1L << 10;
                v.pop_back();
            }
            options.logFileLimit = static_cast<size_t>(Number(v, 0, (1L << 40) / unit, "log limit") * unit);
        } else if (name == "pace") {
            const std::string v = takeValue();
            // "line" selects kPaceLine. Any number from 0 (send at once) to 100000000 is taken as
            // a baud rate.
            options.paceBaud = v == "line" ? kPaceLine : static_cast<int>(Number(v, 0, 100000000, "baud rate"));
            paceSet = true;
        } else if (name == "trigger-rate") {
            options.triggerRate = static_cast<double>(Number(takeValue(), 0, 100000, "trigger rate"));
        } else if (name == "scan-delay") {
            options.scanDelayMs = static_cast<int>(Number(takeValue(), 0, 3600000, "scan delay"));
        } else {
            Usage("unknown option \"" + arg + "\"");
        }
    }
    // The two sides are equal exactly when neither transport or both were given.
    if ((tcpPort < 0) == ptyPath.empty())
        Usage("give exactly one of --tcp PORT and --pty PATH");
    if (!paceSet && !ptyPath.empty())
        options.paceBaud = kPaceLine;  // a serial line carries no more than its rate

    // The service thread inherits the mask; only sigwait below sees these signals.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // SIGPIPE is ignored so that writing to a client that has gone away fails with an error
    // instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);

    SimSensor sensor(options);
    // The cycle time is set before StartTcp or StartPty, so no request can see the default values
    // first.
    if (cycleSet)
        sensor.Modify([&](SensorState& s) {
            s.cycleCount = cycleA;
            s.cycleTime = cycleB;
        });
    if (!sensor.OpenLog()) {
        std::fprintf(stderr, "sensor_sim: cannot write the log %s: %s\n", options.logPath.c_str(),
                     std::strerror(errno));
        return 1;
    }
    if (tcpPort >= 0) {
        // With port 0 the returned value is the port actually bound, and that is what is printed.
        // A negative return means failure, with errno set.
        const int port = sensor.StartTcp(tcpPort);
        if (port < 0) {
            std::fprintf(stderr, "sensor_sim: cannot listen on 127.0.0.1:%d: %s\n", tcpPort, std::strerror(errno));
            return 1;
        }
        std::printf("sensor_sim: listening on 127.0.0.1:%d\n", port);
    } else {
        const std::string slave = sensor.StartPty(ptyPath);
        if (slave.empty()) {
            std::fprintf(stderr, "sensor_sim: cannot create a pty linked at %s: %s\n", ptyPath.c_str(),
                         std::strerror(errno));
            return 1;
        }
        std::printf("sensor_sim: pty %s linked at %s\n", slave.c_str(), ptyPath.c_str());
    }
    // The flush makes the listening or pty line visible at once to a script reading through a
    // pipe, even though the program then blocks in sigwait.
    std::fflush(stdout);

    int sig = 0;
    // Both signals are blocked, so no handler runs and neither signal kills the process. sigwait
    // returns one of them, and Stop shuts the sensor down before exit status 0.
    sigwait(&stopSignals, &sig);
    sensor.Stop();
    return 0;
}
