/*
 * Answers protocol requests and synthesises the simulated sensor's signal. Handle checks each
 * request's order, argument and data length and changes the SensorState held in state_. It reports
 * side effects (triggered frames, scans, baud change) through RequestEffect for the caller to
 * carry out, and returns one reply frame. Wrong lengths get a control-unit error; unknown orders
 * or arguments get an invalid-order error. MakeDataFrame and MakeScanWords build samples from time
 * t, unless fixed words were set in the state, and TriggeredFrame and ScanFrame wrap them as
 * unrequested frames. One linear congruential generator in noise_ serves both signal paths, so the
 * noise depends on the order of calls.
 */
#include "tools/sensor_sim/sim_model.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace sensor_sim {

namespace {

constexpr int kMaxIdentificationBytes = FRAME_MAX_DATA - 1;  // room for the NUL

// Bytes are read as little-endian pairs, so {0x34, 0x12} gives 0x1234. An odd trailing byte is
// dropped because length / 2 rounds down.
std::vector<uint16_t> WordsOf(const uint8_t* data, size_t length)
{
    std::vector<uint16_t> w(length / 2);
    for (size_t i = 0; i < w.size(); ++i)
        w[i] = static_cast<uint16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    return w;
}

// Clamps to the 12-bit range, then truncates: 4100.5 gives 4095, -3 gives 0 and 2047.8 gives 2047.
uint16_t Clamp12(double v)
{
    return static_cast<uint16_t>(std::clamp(v, 0.0, 4095.0));
}

} // namespace

Frame MakeFrameBytes(uint8_t order, uint16_t argument, const uint8_t* data, size_t length)
{
    // Data beyond FRAME_MAX_DATA is cut, so the length written in the header always matches the
    // bytes carried.
    length = std::min<size_t>(length, FRAME_MAX_DATA);
    Frame f(FRAME_HEADER_SIZE + length);
    if (length > 0)
        std::memcpy(f.data() + FRAME_HEADER_SIZE, data, length);
    WriteFrameHeader(f.data(), order, argument, static_cast<uint16_t>(length));
    return f;
}

Frame MakeFrame(uint8_t order, uint16_t argument, const std::vector<uint16_t>& words)
{
    // Each word is written low byte first, so 0x1234 becomes 0x34, 0x12. This is the inverse of
    // WordsOf.
    std::vector<uint8_t> bytes(words.size() * 2);
    for (size_t i = 0; i < words.size(); ++i) {
        bytes[2 * i] = static_cast<uint8_t>(words[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<uint8_t>(words[i] >> 8);
    }
    return MakeFrameBytes(order, argument, bytes.data(), bytes.size());
}

Frame MakeErrorReply(uint16_t code)
{
    // An error reply carries its code in the argument field and has no data.
    return MakeFrame(REPLY_ERROR, code);
}

SensorModelInfo ModelFromIdentification(const std::string& identification)
{
    // Every three-channel model text begins with "LUMORA3 " ("LUMORA3 V", "LUMORA3 ANA V", ...).
    if (identification.find("LUMORA3 ") != std::string::npos)
        return {3, 0x1600, {0x1600, 0x1650, 0x16A0}};
    return {};
}

SensorModel::SensorModel()
{
    // A pattern a reader recognises in the hardware text: C000 C001 ... C0FF.
    for (int i = 0; i < kHardwareWords; ++i)
        state_.hardware[i] = static_cast<uint16_t>(0xC000 + i);
}

// ack replies with the request's order, an optional argument and no data. Every rejected request
// returns before any state or effect is changed.
Frame SensorModel::Handle(const FrameHeader& h, const uint8_t* data, RequestEffect& effect, double t)
{
    SensorState& s = state_;
    const uint16_t len = h.length;
    const auto ack = [&](uint16_t argument = 0) { return MakeFrame(h.order, argument); };
    // Each order takes exactly the data it needs; anything else is a garbled request.
    const auto wrongLength = [&](uint16_t expected) { return len != expected; };

    switch (h.order) {
    case ORDER_WRITE_PARAMETERS: {
        if (wrongLength(2 * kParameterCount))
            return MakeErrorReply(REPLY_ERROR_CONTROL_UNIT);
        // The 46 bytes become 23 words. Implausible words are replaced by their defaults, and the
        // number replaced goes back as the ack argument. For example, POWER 2000 (max 1000) gives
        // argument 1 and leaves POWER 500 in RAM.
        const std::vector<uint16_t> w = WordsOf(data, len);
        ParameterWords p{};
        std::copy(w.begin(), w.end(), p.begin());
        const int reset = CheckPlausibility(p);
        s.ram = p;
        return ack(static_cast<uint16_t>(reset));
    }
    case ORDER_READ_PARAMETERS:
        if (wrongLength(0))
            return MakeErrorReply(REPLY_ERROR_CONTROL_UNIT);
        return MakeFrame(h.order, 0, std::vector<uint16_t>(s.ram.begin(), s.ram.end()));
    case ORDER_STORE_EEPROM:
        if (wrongLength(0))
            return MakeErrorReply(REPLY_ERROR_CONTROL_UNIT);
        // RAM has already passed the plausibility check, so a store writes only plausible words.
        s.eeprom = s.ram;
        return ack();
    case ORDER_LOAD_EEPROM: {
        if (wrongLength(0))
            return MakeErrorReply(REPLY_ERROR_CONTROL_UNIT);
        // The EEPROM keeps its bad words: the count recurs at every load until a store.
        ParameterWords p = s.eeprom;
        const int reset = CheckPlausibility(p);
        s.ram = p;
        return ack(static_cast<uint16_t>(reset));
    }
    case ORDER_GET_VERSION: {
        if (wrongLength(0))
            return MakeErrorReply(REPLY_ERROR_CONTROL_UNIT);
        // The default "LUMORA1 V2.0 SIM" (16 characters) is sent as 17 bytes, the NUL included.
        std::string text = s.identification.substr(0, kMaxIdentificationBytes);
        return MakeFrameBytes(h.order, 0, reinterpret_cast<const uint8_t*>(text.c_str()), text.size() + 1);
    }
    case ORDER_GET_FRAME: {
        if (wrongLength(0))
            return MakeErrorReply(REPLY_ERROR_CONTROL_UNIT);
        // Polling uses the same synthesiser as triggered frames, so each poll also advances the
        // noise and the min/max tracking.
        const DataFrameWords w = MakeDataFrame(t);
        return MakeFrame(h.order, 0, std::vector<uint16_t>(w.begin(), w.end()));
    }
    case ORDER_TRIGGERED_FRAMES:
        if (wrongLength(0))
            return MakeErrorReply(REPLY_ERROR_CONTROL_UNIT);
        // Argument 0 stops triggered frames and 1 starts them. The effect flag tells the transport
        // to start or stop sending them.
        if (h.argument > 1)
            return MakeErrorReply(REPLY_ERROR_INVALID_ORDER);
        s.triggered = h.argument == 1;
        (s.triggered ? effect.startTriggered : effect.stopTriggered) = true;
        return ack();
    case ORDER_OFFSET:
        // The required data length depends on the sub-order, so each case checks its own.
        switch (h.argument) {
        case OFFSET_READ:
            if (wrongLength(0))
                return MakeErrorReply(REPLY_ERROR_CONTROL_UNIT);
            return MakeFrame(h.order, 0, {s.offset, s.factor10});
        case OFFSET_CALCULATE:
            if (wrongLength(0))
                return MakeErrorReply(REPLY_ERROR_CONTROL_UNIT);
            s.offset = s.calculatedOffset;
            return MakeFrame(h.order, 0, {s.offset});
        case OFFSET_WRITE:
        case OFFSET_WRITE_FACTOR:
            if (wrongLength(2))
                return MakeErrorReply(REPLY_ERROR_CONTROL_UNIT);
            (h.argument == OFFSET_WRITE ? s.offset : s.factor10) = WordsOf(data, len)[0];
            return ack();
        default:
            return MakeErrorReply(REPLY_ERROR_INVALID_ORDER);
        }
    case ORDER_CYCLE_TIME: {
        if (wrongLength(0))
            return MakeErrorReply(REPLY_ERROR_CONTROL_UNIT);
        uint8_t b[8];
        // Two 32-bit little-endian values follow each other, count then time. A negative int goes
        // out as its two's complement, and 160000 (0x00027100) is sent as 00 71 02 00.
        const uint32_t a = static_cast<uint32_t>(s.cycleCount);
        const uint32_t bt = static_cast<uint32_t>(s.cycleTime);
        for (int i = 0; i < 4; ++i) {
            b[i] = static_cast<uint8_t>(a >> (8 * i));
            b[4 + i] = static_cast<uint8_t>(bt >> (8 * i));
        }
        return MakeFrameBytes(h.order, 0, b, sizeof b);
    }
    case ORDER_SCAN:
        if (h.argument == SCAN_START) {
            if (wrongLength(8))
                return MakeErrorReply(REPLY_ERROR_CONTROL_UNIT);
            const std::vector<uint16_t> w = WordsOf(data, len);
            // The four words are stored in the order received. scanPending stays set until
            // ScanFrame or a break clears it.
            s.scan = {w[0], w[1], w[2], w[3]};
            s.scanPending = true;
            effect.startScan = true;
            return ack();
        }
        if (h.argument == SCAN_BREAK) {
            if (wrongLength(0))
                return MakeErrorReply(REPLY_ERROR_CONTROL_UNIT);
            s.scanPending = false;
            effect.breakScan = true;
            return ack();
        }
        return MakeErrorReply(REPLY_ERROR_INVALID_ORDER);
    case ORDER_WRITE_START:
        if (wrongLength(0))
            return MakeErrorReply(REPLY_ERROR_CONTROL_UNIT);
        // Every write-start argument is kept, in order. A block is 160 bytes (80 words) keyed by
        // its argument, and a repeated argument replaces the earlier block.
        s.writeStarts.push_back(h.argument);
        return ack();
    case ORDER_WRITE_BLOCK:
        if (wrongLength(160))
            return MakeErrorReply(REPLY_ERROR_CONTROL_UNIT);
        s.blocks[h.argument] = WordsOf(data, len);
        return ack();
    case ORDER_SET_BAUDRATE:
        if (wrongLength(0))
            return MakeErrorReply(REPLY_ERROR_CONTROL_UNIT);
        if (h.argument >= kBaudIndexCount)
            return MakeErrorReply(REPLY_ERROR_INVALID_ORDER);
        s.baudIndex = h.argument;
        effect.baudChanged = true;
        // The accepted baud index range is 0 to kBaudIndexCount - 1.
        return ack();  // the transport sends it at the old rate
    case ORDER_HARDWARE_INFO:
        if (wrongLength(0))
            return MakeErrorReply(REPLY_ERROR_CONTROL_UNIT);
        // Only the matching guard value unlocks the hardware words. Any other argument gets the
        // same error as an unknown order.
        if (h.argument != s.guard)
            return MakeErrorReply(REPLY_ERROR_INVALID_ORDER);
        return MakeFrame(h.order, 0, std::vector<uint16_t>(s.hardware.begin(), s.hardware.end()));
    default:
        return MakeErrorReply(REPLY_ERROR_INVALID_ORDER);
    }
}

uint16_t SensorModel::Raw(double t)
{
    constexpr double twoPi = 2.0 * std::numbers::pi;
    // (noise_ >> 16) % 31 - 15 gives -15..15. The signal 2048 + 1400 sin (4 s period) + 300 sin
    // (0.7 s period) plus noise spans 333..3763, so the clamp does not cut it.
    noise_ = noise_ * 1103515245u + 12345u;
    const double noise = static_cast<double>((noise_ >> 16) % 31) - 15.0;
    return Clamp12(2048.0 + 1400.0 * std::sin(twoPi * t / 4.0) + 300.0 * std::sin(twoPi * t / 0.7) + noise);
}

DataFrameWords SensorModel::MakeDataFrame(double t)
{
    // Fixed frame words win, and in that case neither the noise nor the min/max tracking advances.
    if (state_.frameWords)
        return *state_.frameWords;
    const ParameterWords& p = state_.ram;
    const uint16_t raw = Raw(t);
    const int ref = p[kParamTeachValue];
    int tol = p[kParamTolerance];
    // A relative calculation makes the tolerance a percentage of the teach value. With the
    // defaults (teach 2000, tolerance 20) the tolerance is 400 and the band 1600..2400.
    if (p[kParamThresholdCalc] == 1)
        tol = tol * ref / 100;
    bool within;
    // Mode 0 needs raw >= 1600 with the defaults, mode 1 needs raw <= 2400, and 2 or any other
    // value needs both.
    switch (p[kParamThresholdMode]) {
    case 0: within = raw >= ref - tol; break;   // LOW
    case 1: within = raw <= ref + tol; break;   // HI
    default: within = raw >= ref - tol && raw <= ref + tol; break;  // WIN
    }
    uint16_t outBits = 0;
    // Mode 0 (off) leaves both output bits clear, 1 passes the result through and 2 inverts it.
    if (p[kParamDigitalOutmode] != 0) {
        const bool out = p[kParamDigitalOutmode] == 2 ? !within : within;
        outBits = out ? 1 : 2;  // output 1 is the complement of output 0
    }
    // in0 is high for the first 2 s of every 6 s; in1 is high for the last 3 s of every 10 s.
    const bool in0 = std::fmod(t, 6.0) < 2.0;
    const bool in1 = std::fmod(t, 10.0) >= 7.0;
    // On each rising edge of in0 the extremes restart at the current sample. They are tracked only
    // while in0 is high and are held while it is low.
    if (in0 && !in0_) {
        max_ = raw;
        min_ = raw;
    }
    in0_ = in0;
    if (in0) {
        max_ = std::max(max_, raw);
        min_ = std::min(min_, raw);
    }
    // The temperature is 512 ± 40 with a 120 s period, plus a drift of 1 per minute of t.
    const uint16_t temp = static_cast<uint16_t>(512.0 + 40.0 * std::sin(2.0 * std::numbers::pi * t / 120.0) + t / 60.0);
    DataFrameWords w{};
    w[0] = raw;
    w[1] = outBits;
    w[2] = static_cast<uint16_t>(ref);
    w[3] = temp;
    w[4] = static_cast<uint16_t>((in0 ? 1 : 0) | (in1 ? 2 : 0));
    w[5] = max_;
    w[6] = min_;
    return w;
}

std::vector<uint16_t> SensorModel::MakeScanWords(double t)
{
    constexpr double twoPi = 2.0 * std::numbers::pi;
    const ScanSettings& sc = state_.scan;
    std::vector<uint16_t> w(kScanFrameWords);
    // With fixed samples the trigger index is the fixed one, or 0 when none is set.
    if (state_.scanSamples) {
        std::copy(state_.scanSamples->begin(), state_.scanSamples->end(), w.begin());
        w[kScanSamples] = state_.scanTriggerIndex.value_or(0);
        return w;
    }
    // A sample every scanRate scans: a 256-scan period shows as 256 / rate samples.
    const double period = std::max(8.0, 256.0 / std::max<uint16_t>(sc.scanRate, 1));
    const double phase = std::fmod(t, 1.0) * twoPi;
    const int pre = sc.preTrigger % kScanSamples;
    // Without a fixed index the trigger position moves with every scan: (scanCount * 37 + 19) mod
    // kScanSamples.
    const uint16_t triggerIndex = state_.scanTriggerIndex.value_or(
        static_cast<uint16_t>((state_.scanCount * 37 + 19) % kScanSamples));
    for (int k = 0; k < kScanSamples; ++k) {
        double v;
        int pos;
        if (sc.triggerMode == 1 || sc.triggerMode == 2) {
            // The signal passes the trigger level at sample k == pre, rising or falling.
            const double sine = std::sin(twoPi * (k - pre) / period);
            v = sc.triggerLevel + (sc.triggerMode == 1 ? 1200.0 : -1200.0) * sine;
            // Sample pre is placed at triggerIndex and the rest follow around the ring. Since k
            // covers every value once, every position is written exactly once.
            pos = (triggerIndex + kScanSamples - pre + k) % kScanSamples;
        } else {
            v = 2048.0 + 1200.0 * std::sin(twoPi * k / period + phase);
            pos = k;
        }
        noise_ = noise_ * 1103515245u + 12345u;
        const uint16_t raw = Clamp12(v + static_cast<double>((noise_ >> 16) % 9) - 4.0);
        // The sample is at most 4095, so bit 12 (above the trigger level) and bit 13 (toggling
        // every 32 samples) never overlap it.
        const uint16_t bit12 = raw > sc.triggerLevel ? 0x1000 : 0;
        const uint16_t bit13 = (k / 32) % 2 ? 0x2000 : 0;
        w[pos] = static_cast<uint16_t>(raw | bit12 | bit13);
    }
    // The word after the samples carries the trigger index.
    w[kScanSamples] = triggerIndex;
    return w;
}

Frame SensorModel::TriggeredFrame(double t)
{
    const DataFrameWords w = MakeDataFrame(t);
    return MakeFrame(ORDER_TRIGGERED_FRAMES, 0, std::vector<uint16_t>(w.begin(), w.end()));
}

Frame SensorModel::ScanFrame(double t)
{
    std::vector<uint16_t> w = MakeScanWords(t);
    // Sending the frame ends the pending scan, and the higher scanCount moves the next scan's
    // trigger index.
    state_.scanPending = false;
    ++state_.scanCount;
    return MakeFrame(ORDER_SCAN, 0, w);
}

} // namespace sensor_sim
