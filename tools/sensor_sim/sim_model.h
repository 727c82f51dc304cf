// What the simulated sensor knows and how it answers one request; no I/O, no clock.
// SimSensor (sim_sensor.h) feeds it requests and sends what it returns.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sensor_link/frame.h"
#include "tools/sensor_sim/sensor_parameters.h"

namespace sensor_sim {

constexpr uint16_t kDefaultGuard = 0x4857;
constexpr const char* kDefaultIdentification = "LUMORA1 V2.0 SIM";
constexpr int kDataFrameWords = 16;
constexpr int kScanSamples = 128;
constexpr int kScanFrameWords = kScanSamples + 1;  // the samples and the trigger index
constexpr int kHardwareWords = 256;
constexpr int kBaudIndexCount = 5;
constexpr int kBaudRates[kBaudIndexCount] = {9600, 19200, 38400, 57600, 115200};

using Frame = std::vector<uint8_t>;
using DataFrameWords = std::array<uint16_t, kDataFrameWords>;

// Header and data with both CRCs, built by WriteFrameHeader.
Frame MakeFrame(uint8_t order, uint16_t argument, const std::vector<uint16_t>& words = {});
Frame MakeFrameBytes(uint8_t order, uint16_t argument, const uint8_t* data, size_t length);
Frame MakeErrorReply(uint16_t code);

struct ScanSettings {
    uint16_t triggerMode = 0;  // 0 single shot, 1 rising edge, 2 falling edge
    uint16_t preTrigger = 0;
    uint16_t triggerLevel = 0;
    uint16_t scanRate = 1;
};

// Correction-table layout of the model, chosen by the identification text.
struct SensorModelInfo {
    int channelCount = 1;
    uint16_t writeStartAddress = 0x1400;
    std::vector<uint16_t> blockAddresses{0x1400};
};
SensorModelInfo ModelFromIdentification(const std::string& identification);

// Side effects of a request that concern the transport, not the sensor's memory.
struct RequestEffect {
    bool startTriggered = false;
    bool stopTriggered = false;
    bool startScan = false;
    bool breakScan = false;
    bool baudChanged = false;
};

struct SensorState {
    std::string identification = kDefaultIdentification;
    uint16_t guard = kDefaultGuard;
    ParameterWords ram = DefaultParameters();
    ParameterWords eeprom = DefaultParameters();
    uint16_t offset = 37;
    uint16_t factor10 = 10;          // setting-time factor x 10
    uint16_t calculatedOffset = 42;  // what OFFSET_CALCULATE finds
    int32_t cycleCount = 160000;     // cycle-time reply: count A ...
    int32_t cycleTime = 80000;       // ... over time B in 100 us: 20000 Hz
    int baudIndex = 4;
    std::array<uint16_t, kHardwareWords> hardware{};
    std::vector<uint16_t> writeStarts;                  // arguments of ORDER_WRITE_START, in order
    std::map<uint16_t, std::vector<uint16_t>> blocks;   // ORDER_WRITE_BLOCK words by block address
    bool triggered = false;                             // streaming triggered frames
    bool scanPending = false;
    ScanSettings scan;
    int scanCount = 0;
    // Fixed data for tests; unset means the simulated signal.
    std::optional<DataFrameWords> frameWords;
    std::optional<std::array<uint16_t, kScanSamples>> scanSamples;
    std::optional<uint16_t> scanTriggerIndex;
};

class SensorModel {
public:
    SensorModel();

    SensorState& State() { return state_; }
    const SensorState& State() const { return state_; }

    // Answers one well-formed request (header checked, data CRC checked).
    Frame Handle(const FrameHeader& header, const uint8_t* data, RequestEffect& effect, double t);

    // Unrequested frames: a triggered data frame and the finished scan (clears scanPending).
    Frame TriggeredFrame(double t);
    Frame ScanFrame(double t);

    // The data frame at time t seconds: RAW, outBits, REF, TEMP, inBits, MAX, MIN, then zeros.
    DataFrameWords MakeDataFrame(double t);
    // 128 samples and the trigger index of a scan with the present settings.
    std::vector<uint16_t> MakeScanWords(double t);

private:
    uint16_t Raw(double t);

    SensorState state_;
    uint32_t noise_ = 12345;
    bool in0_ = false;
    uint16_t max_ = 0;
    uint16_t min_ = 4095;
};

} // namespace sensor_sim
