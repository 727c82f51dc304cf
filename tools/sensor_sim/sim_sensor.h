// A simulated LUMORA sensor on this machine: TCP on 127.0.0.1 or a pseudo-terminal.
//
// It answers every order like the real sensor (sim_model.h), logs each request and
// injects faults on demand. One service thread per SimSensor does all I/O; every public
// member is thread-safe, so a test runs the sensor in-process and drives it as a client.
//
// Conventions of the simulation (a real sensor leaves them open):
// - Triggered frames echo ORDER_TRIGGERED_FRAMES (30) in their order byte; the scan frame
//   echoes ORDER_SCAN (110). Both have argument 0.
// - A request whose header CRC is bad: error reply REPLY_ERROR_CONTROL_UNIT (2), and the
//   sensor drops everything it has received so far. A bad data CRC, a data length that does
//   not fit the order, or more data than a frame holds: error reply 2, that request dropped.
//   An argument the order does not know (offset 4, baud index 5, ...) or a wrong guard
//   value: error reply REPLY_ERROR_INVALID_ORDER (1). Error replies leave the state alone.
// - A request that stays incomplete for 2 s is dropped.
// - When the client leaves (or a disconnect fault drops the line) streaming and a pending
//   scan end and queued output is lost; parameters, EEPROM, offset and the rest stay.
//   Nothing that arrived after the request that dropped the line is heard.
// - Faults change what is sent, in arrival order: a late reply also holds back what follows.
//   The disconnect fault fires once; the others last for their count (or until cleared).
// - Over a pty the sensor checks the line speed once a baud-rate order has been answered
//   (or from the start with SimOptions::checkBaud) and ignores requests while the speed the
//   program set differs from its own.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tools/sensor_sim/sim_model.h"

namespace sensor_sim {

enum class FaultKind {
    Silent,          // no reply; the request is not carried out
    LateReply,       // value: delay in ms before the reply
    SplitReply,      // value: bytes per piece, value2: pause in ms between pieces
    BadHeaderCrc,    // header CRC byte inverted
    BadDataCrc,      // data CRC byte wrong, header CRC right (shows only in replies with data)
    ErrorReply,      // value: the error code; the request is not carried out
    Disconnect,      // value: frames answered first; then, at the next one, TCP close / pty hang-up
    OversizeLength,  // value: data length the header announces (the data sent are the real ones)
};
constexpr int kFaultKindCount = 8;
const char* FaultName(FaultKind kind);

struct FaultScope {
    int order = -1;            // only frames of this order; -1 any
    int count = -1;            // only the next count matching frames; -1 without limit
    bool unrequested = false;  // the streamed frames (triggered, scan) instead of the replies
};

struct FaultSetting {
    FaultKind kind = FaultKind::Silent;
    int value = 0;
    int value2 = 0;
    FaultScope scope;
};

constexpr int kPaceLine = -1;  // pacing at the pty's line speed

struct SimOptions {
    std::string identification = kDefaultIdentification;
    uint16_t guard = kDefaultGuard;
    int paceBaud = 0;           // requests and replies take this line's time (10 bits a byte); 0 off; kPaceLine
    double triggerRate = 0.0;   // triggered frames per second; 0: only TriggerFrames()
    int scanDelayMs = -1;       // a started scan finishes after this; -1: only FinishScan()
    int baudIndex = 4;          // the sensor's rate (0..4: 9600 .. 115200)
    bool checkBaud = false;     // pty: check the line speed from the start
    std::string logPath;        // one line per request, appended
    size_t logFileLimit = 0;    // past this many bytes a plain logPath starts anew, the older lines in logPath.1; 0 no limit
    size_t logLimit = 0;        // keep at most this many requests in memory (the latest); 0 all
    std::vector<FaultSetting> faults;
};

enum class RequestOutcome {
    Answered,   // carried out or answered by a fault
    BadHeader,  // header CRC or start byte wrong: error reply 2
    BadData,    // data CRC wrong or too much data: error reply 2
    WrongBaud,  // ignored: the line runs at another speed than the sensor
};
const char* OutcomeName(RequestOutcome outcome);

struct SimRequest {
    double time = 0.0;  // seconds since Start
    uint8_t order = 0;
    uint16_t argument = 0;
    uint16_t length = 0;
    std::vector<uint16_t> words;
    RequestOutcome outcome = RequestOutcome::Answered;
    std::vector<FaultKind> faults;  // faults that changed the reply
};

// "12.345678 order 8 arg 0 len 0 ok" (words and faults follow when there are any).
std::string FormatRequest(const SimRequest& r);

class SimSensor {
public:
    explicit SimSensor(SimOptions options = {});
    ~SimSensor();
    SimSensor(const SimSensor&) = delete;
    SimSensor& operator=(const SimSensor&) = delete;

    // Serves one client at a time on 127.0.0.1; port 0 picks a free one. Answers the port, -1 on failure.
    int StartTcp(int port);
    // openpty, raw mode, a symbolic link linkPath to the slave (an existing link is replaced,
    // any other file is not). Answers the slave path, empty on failure.
    std::string StartPty(const std::string& linkPath);
    // Opens the log file of the options (Start does when it is not open yet): false, with
    // errno, when it cannot be written. Only a plain file is rotated at its limit; any other
    // (a device, a pipe, a symbolic link) is written without one.
    bool OpenLog();
    // Ends the service, closes everything, removes the link. Also done by the destructor.
    void Stop();

    int Port() const;                 // TCP port, 0 before StartTcp
    std::string SlavePath() const;    // the pty slave now behind the link (a hang-up makes a new one)
    int ConnectionCount() const;      // TCP clients accepted, pty (re)creations
    // True when a TCP client is connected (connected true) or none is (false) within
    // timeoutMs; the sensor notices a client's close as soon as it arrives.
    bool WaitForClient(bool connected, int timeoutMs) const;
    // Ends the TCP client's connection from the sensor's side (a pty: hangs up), as a
    // server or converter that drops it; nothing when no client is connected.
    void DropClient();

    // Request log: every request the sensor took in, good or bad, in arrival order.
    std::vector<SimRequest> Requests() const;  // those kept (see SimOptions::logLimit)
    size_t RequestCount() const;               // all since Start or ClearRequests
    bool WaitForRequests(size_t n, int timeoutMs) const;  // true when at least n were logged
    void ClearRequests();

    // Faults: one setting per kind, replaced by the next SetFault of that kind.
    void SetFault(const FaultSetting& fault);
    void ClearFault(FaultKind kind);
    void ClearFaults();
    bool FaultActive(FaultKind kind) const;
    void SetSilent(FaultScope s = {}) { SetFault({FaultKind::Silent, 0, 0, s}); }
    void SetLateReply(int delayMs, FaultScope s = {}) { SetFault({FaultKind::LateReply, delayMs, 0, s}); }
    void SetSplitReply(int pieceBytes, int pauseMs, FaultScope s = {}) { SetFault({FaultKind::SplitReply, pieceBytes, pauseMs, s}); }
    void SetBadHeaderCrc(FaultScope s = {}) { SetFault({FaultKind::BadHeaderCrc, 0, 0, s}); }
    void SetBadDataCrc(FaultScope s = {}) { SetFault({FaultKind::BadDataCrc, 0, 0, s}); }
    void SetErrorReply(uint16_t code, FaultScope s = {}) { SetFault({FaultKind::ErrorReply, code, 0, s}); }
    void SetDisconnectAfter(int frames, FaultScope s = {}) { SetFault({FaultKind::Disconnect, frames, 0, s}); }
    void SetOversizeLength(uint16_t length, FaultScope s = {}) { SetFault({FaultKind::OversizeLength, length, 0, s}); }
    void SetPacing(int baud);  // 0 off, kPaceLine the pty's line speed
    void SetTriggerRate(double framesPerSecond);
    void SetScanDelay(int ms);
    // While held, nothing is sent: replies and frames wait, in order, until released.
    void HoldOutput(bool hold);

    // Sensor state: a copy, and a change made under the sensor's lock.
    SensorState State() const;
    void Modify(const std::function<void(SensorState&)>& change);
    ParameterWords Ram() const { return State().ram; }
    ParameterWords Eeprom() const { return State().eeprom; }
    // Test hook: an EEPROM word without the plausibility check (so a load counts it).
    void PresetEepromWord(int index, uint16_t value);
    SensorModelInfo Model() const;  // from the identification text

    // Sends n triggered frames back to back; answers how many (0 unless streaming).
    int TriggerFrames(int n);
    // Sends the scan frame now; false when no scan is pending.
    bool FinishScan();

private:
    using Clock = std::chrono::steady_clock;
    struct Chunk {
        Frame bytes;
        size_t sent = 0;
        int delayMs = 0;     // after the previous chunk is out (or after queuing)
        bool close = false;  // hang up here instead of sending
        Clock::time_point queued;
        bool dueSet = false;
        Clock::time_point due;
    };

    bool StartCommon(std::unique_lock<std::mutex>& lock);
    void Run();
    void Wake();
    double Now() const;
    void ServiceTimers(Clock::time_point now);
    void FlushOutput(Clock::time_point now);
    void ReadInput(Clock::time_point now);
    void ParseInput(Clock::time_point now);
    struct FaultPlan {
        std::vector<FaultKind> applied;
        bool silent = false;
        bool disconnect = false;
        bool badHeader = false;
        bool badData = false;
        std::optional<uint16_t> errorCode;
        std::optional<uint16_t> oversize;
        int delayMs = 0;
        int pieceBytes = 0;
        int pauseMs = 0;
    };

    void HandleRequest(const FrameHeader& h, const uint8_t* data, bool wrongBaud, Clock::time_point now);
    void LogRequest(SimRequest r);
    void WriteLogLine(const std::string& line);
    bool OpenLogLocked();
    // Moves the log to its ".1" file and starts a new one; false when no more can be logged.
    bool RotateLog();
    // The faults that match this frame, their counts consumed.
    FaultPlan MatchFaults(uint8_t order, bool unrequested);
    void Send(Frame frame, const FaultPlan& plan, Clock::time_point now);
    void QueueUnrequested(Frame frame, Clock::time_point now);
    void CloseLink();
    void EndConversation();
    bool OpenPty();
    bool UpdateLink();
    int LineSpeed() const;
    int EffectivePace() const;
    bool BaudMismatch() const;
    Clock::time_point NextWake(Clock::time_point now) const;

    mutable std::mutex mu_;
    mutable std::condition_variable logChanged_;
    mutable std::condition_variable linkChanged_;  // a client came or left
    bool dropClient_ = false;
    SimOptions options_;
    SensorModel model_;
    FaultSetting faults_[kFaultKindCount];
    bool faultOn_[kFaultKindCount] = {};
    std::vector<SimRequest> log_;
    size_t logTotal_ = 0;
    FILE* logFile_ = nullptr;
    size_t logFileBytes_ = 0;
    bool logRotates_ = false;  // the log path names a plain file

    std::thread thread_;
    bool running_ = false;
    bool stopping_ = false;
    int wakeFd_ = -1;
    int listenFd_ = -1;
    int linkFd_ = -1;       // the client socket or the pty master
    int slaveHold_ = -1;    // keeps the pty alive while the program has closed its side
    bool pty_ = false;
    int port_ = 0;
    std::string linkPath_;
    std::string slavePath_;
    int connections_ = 0;
    bool baudChecked_ = false;

    Clock::time_point start_;
    std::vector<uint8_t> input_;
    size_t discard_ = 0;  // data bytes of a refused oversize request still to skip
    Clock::time_point lastInput_;
    std::deque<Chunk> out_;
    size_t outBytes_ = 0;
    Clock::time_point lastDone_;
    Clock::time_point lineFreeAt_;
    bool wantWrite_ = false;
    bool closePending_ = false;  // a disconnect is queued
    bool outputHeld_ = false;
    Clock::time_point nextTrigger_;
    bool scanDue_ = false;
    Clock::time_point scanDueAt_;
};

} // namespace sensor_sim
