/*
 * Drives a SimSensor over TCP and checks its protocol behaviour: the exact reply bytes for each
 * order and its error codes, parameter plausibility and EEPROM, data frames, triggered and scan
 * frames, how requests are found in the byte stream, the request log and its rotating file, and
 * serving one client at a time. The TcpSim fixture builds a simulator and a connected client;
 * Start can be called again inside a test to replace both with other options. Expected replies are
 * built with the same Request helper as requests, since replies share that frame layout. The
 * sensor's memory is read with State and changed directly with Modify.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/sensor_sim/sim_client.h"
#include "tools/sensor_sim/sim_sensor.h"

using namespace sensor_sim;
using namespace sim_test;

namespace {

// The fixed parameter array as the word list that Request and Reply::Words use.
std::vector<uint16_t> Words(const ParameterWords& p)
{
    return {p.begin(), p.end()};
}

// Bytes of a reply as the sensor must send it.
Bytes Expected(uint8_t order, uint16_t argument, const std::vector<uint16_t>& words = {})
{
    // A header-only reply or one with words uses the request layout, so Request builds it.
    return Request(order, argument, words);
}

// Text replies carry the text and one zero byte, the length counting that zero.
Bytes ExpectedText(uint8_t order, const std::string& text)
{
    Bytes f(FRAME_HEADER_SIZE + text.size() + 1, 0);
    std::copy(text.begin(), text.end(), f.begin() + FRAME_HEADER_SIZE);
    WriteFrameHeader(f.data(), order, 0, static_cast<uint16_t>(text.size() + 1));
    return f;
}

class TcpSim : public ::testing::Test {
protected:
    // Replaces any earlier simulator, with the given options, on a port chosen by the system, and
    // connects a new client to it; the ASSERTs end the test if either fails.
    void Start(SimOptions o = {})
    {
        sim = std::make_unique<SimSensor>(std::move(o));
        port = sim->StartTcp(0);
        ASSERT_GT(port, 0);
        client = Client::Tcp(port);
        ASSERT_TRUE(client.Ok());
    }
    void SetUp() override { Start(); }

    Reply Ask(uint8_t order, uint16_t argument = 0, const std::vector<uint16_t>& words = {})
    {
        return client.Exchange(Request(order, argument, words));
    }

    std::unique_ptr<SimSensor> sim;
    int port = 0;
    Client client;
};

// ---- every order's reply -------------------------------------------------------------

TEST_F(TcpSim, EveryOrderAnswersWithTheExpectedBytes)
{
    // Default hardware info is 256 words counting up from 0xC000.
    std::vector<uint16_t> hardware(kHardwareWords);
    for (int i = 0; i < kHardwareWords; ++i)
        hardware[i] = static_cast<uint16_t>(0xC000 + i);
    // A full correction block of 80 words, the length a write block must have.
    const std::vector<uint16_t> block(80, 1024);
    struct Case {
        const char* what;
        Bytes request;
        Bytes reply;
    };
    // The cases run in order on one simulator, so later ones see earlier changes: offset 50 and
    // factor 25 are read back, and the calculated offset 42 becomes the state checked below.
    const Case cases[] = {
        {"read parameters", Request(ORDER_READ_PARAMETERS), Expected(ORDER_READ_PARAMETERS, 0, Words(DefaultParameters()))},
        {"write parameters", Request(ORDER_WRITE_PARAMETERS, 0, Words(DefaultParameters())), Expected(ORDER_WRITE_PARAMETERS, 0)},
        {"store eeprom", Request(ORDER_STORE_EEPROM), Expected(ORDER_STORE_EEPROM, 0)},
        {"load eeprom", Request(ORDER_LOAD_EEPROM), Expected(ORDER_LOAD_EEPROM, 0)},
        {"version", Request(ORDER_GET_VERSION), ExpectedText(ORDER_GET_VERSION, "LUMORA1 V2.0 SIM")},
        {"offset read", Request(ORDER_OFFSET, OFFSET_READ), Expected(ORDER_OFFSET, 0, {37, 10})},
        {"offset write", Request(ORDER_OFFSET, OFFSET_WRITE, {50}), Expected(ORDER_OFFSET, 0)},
        {"factor write", Request(ORDER_OFFSET, OFFSET_WRITE_FACTOR, {25}), Expected(ORDER_OFFSET, 0)},
        {"offset read again", Request(ORDER_OFFSET, OFFSET_READ), Expected(ORDER_OFFSET, 0, {50, 25})},
        {"offset calculate", Request(ORDER_OFFSET, OFFSET_CALCULATE), Expected(ORDER_OFFSET, 0, {42})},
        // 160000 = 0x00027100, 80000 = 0x00013880, little-endian
        {"cycle time", Request(ORDER_CYCLE_TIME), Expected(ORDER_CYCLE_TIME, 0, {0x7100, 0x0002, 0x3880, 0x0001})},
        {"scan start", Request(ORDER_SCAN, SCAN_START, {1, 20, 2000, 4}), Expected(ORDER_SCAN, 0)},
        {"scan break", Request(ORDER_SCAN, SCAN_BREAK), Expected(ORDER_SCAN, 0)},
        {"triggered start", Request(ORDER_TRIGGERED_FRAMES, 1), Expected(ORDER_TRIGGERED_FRAMES, 0)},
        {"triggered stop", Request(ORDER_TRIGGERED_FRAMES, 0), Expected(ORDER_TRIGGERED_FRAMES, 0)},
        {"write start", Request(ORDER_WRITE_START, 0x1400), Expected(ORDER_WRITE_START, 0)},
        {"write block", Request(ORDER_WRITE_BLOCK, 0x1400, block), Expected(ORDER_WRITE_BLOCK, 0)},
        {"baud rate", Request(ORDER_SET_BAUDRATE, 2), Expected(ORDER_SET_BAUDRATE, 0)},
        {"hardware info", Request(ORDER_HARDWARE_INFO, kDefaultGuard), Expected(ORDER_HARDWARE_INFO, 0, hardware)},
        {"wrong guard", Request(ORDER_HARDWARE_INFO, 0x4858), Expected(REPLY_ERROR, REPLY_ERROR_INVALID_ORDER)},
        {"unknown order", Request(99), Expected(REPLY_ERROR, REPLY_ERROR_INVALID_ORDER)},
        {"order 0", Request(0), Expected(REPLY_ERROR, REPLY_ERROR_INVALID_ORDER)},
        {"offset argument 4", Request(ORDER_OFFSET, 4), Expected(REPLY_ERROR, REPLY_ERROR_INVALID_ORDER)},
        {"baud index 5", Request(ORDER_SET_BAUDRATE, 5), Expected(REPLY_ERROR, REPLY_ERROR_INVALID_ORDER)},
        {"scan argument 2", Request(ORDER_SCAN, 2), Expected(REPLY_ERROR, REPLY_ERROR_INVALID_ORDER)},
        {"parameters short", Request(ORDER_WRITE_PARAMETERS, 0, {1, 2, 3}), Expected(REPLY_ERROR, REPLY_ERROR_CONTROL_UNIT)},
        {"block short", Request(ORDER_WRITE_BLOCK, 0x1400, {1}), Expected(REPLY_ERROR, REPLY_ERROR_CONTROL_UNIT)},
        {"offset write without data", Request(ORDER_OFFSET, OFFSET_WRITE), Expected(REPLY_ERROR, REPLY_ERROR_CONTROL_UNIT)},
        {"version with data", Request(ORDER_GET_VERSION, 0, {1}), Expected(REPLY_ERROR, REPLY_ERROR_CONTROL_UNIT)},
    };
    // Every reply, error replies included, must carry valid header and data checks.
    for (const Case& c : cases) {
        const Reply r = client.Exchange(c.request);
        EXPECT_EQ(c.reply, r.bytes) << c.what;
        EXPECT_TRUE(r.headerValid && r.dataValid) << c.what;
    }

    // Baud index 2 shows over TCP only as state; triggered frames and the scan were stopped by
    // their own orders.
    const SensorState s = sim->State();
    EXPECT_EQ(42, s.offset);
    EXPECT_EQ(25, s.factor10);
    EXPECT_EQ(2, s.baudIndex);
    EXPECT_FALSE(s.triggered);
    EXPECT_FALSE(s.scanPending);
    EXPECT_EQ((std::vector<uint16_t>{0x1400}), s.writeStarts);
    EXPECT_EQ(block, s.blocks.at(0x1400));
    // Each request is logged, the refused ones too.
    EXPECT_EQ(std::size(cases), sim->RequestCount());
}

TEST_F(TcpSim, ErrorRepliesLeaveTheStateAlone)
{
    const auto before = sim->State();
    // Each request is refused: wrong word count for parameters, factor and scan, and baud index 7
    // out of range.
    Ask(ORDER_WRITE_PARAMETERS, 0, {0, 0, 0});
    Ask(ORDER_OFFSET, OFFSET_WRITE_FACTOR, {1, 2});
    Ask(ORDER_SCAN, SCAN_START, {1, 2, 3});
    Ask(ORDER_SET_BAUDRATE, 7);
    const auto after = sim->State();
    EXPECT_EQ(before.ram, after.ram);
    EXPECT_EQ(before.factor10, after.factor10);
    EXPECT_FALSE(after.scanPending);
    EXPECT_EQ(before.baudIndex, after.baudIndex);
}

TEST_F(TcpSim, IdentificationGuardAndCycleTimeAreSettable)
{
    // The identification picks the model: with a three-channel identification the blocks sit 0x50
    // (80 words) apart from 0x1600.
    sim->Modify([](SensorState& s) {
        s.identification = "LUMORA3 ANA V1.3";
        s.guard = 0x1234;
        s.cycleCount = 4000;
        s.cycleTime = -1;
        s.hardware[255] = 0xBEEF;
    });
    EXPECT_EQ("LUMORA3 ANA V1.3", Ask(ORDER_GET_VERSION).Text());
    EXPECT_EQ(3, sim->Model().channelCount);
    EXPECT_EQ((std::vector<uint16_t>{0x1600, 0x1650, 0x16A0}), sim->Model().blockAddresses);
    // Once the guard is changed, the default guard is refused.
    EXPECT_EQ(REPLY_ERROR, Ask(ORDER_HARDWARE_INFO, kDefaultGuard).header.order);
    const Reply hw = Ask(ORDER_HARDWARE_INFO, 0x1234);
    // 512 data bytes are 256 words, so index 255 is the last one.
    ASSERT_EQ(512u, hw.bytes.size() - FRAME_HEADER_SIZE);
    EXPECT_EQ(0xBEEF, hw.Words()[255]);
    // Count and time each go out as two little-endian words; a time of -1 shows as 0xFFFF, 0xFFFF.
    EXPECT_EQ((std::vector<uint16_t>{4000, 0, 0xFFFF, 0xFFFF}), Ask(ORDER_CYCLE_TIME).Words());
}

TEST(SensorModel, ModelFollowsTheIdentification)
{
    EXPECT_EQ(1, ModelFromIdentification("LUMORA1 V2.0 SIM").channelCount);
    EXPECT_EQ(0x1400, ModelFromIdentification("LUMORA1 V2.0 SIM").writeStartAddress);
    // Each three-channel identification here gets 0x1600 whatever follows the first word.
    for (const char* id : {"LUMORA3 V1.0", "LUMORA3 QRT ANA V2", "LUMORA3 VX V9"})
        EXPECT_EQ(0x1600, ModelFromIdentification(id).writeStartAddress) << id;
}

TEST_F(TcpSim, ThreeChannelCorrectionBlocksAreKeptPerAddress)
{
    sim->Modify([](SensorState& s) { s.identification = "LUMORA3 V1.0"; });
    ASSERT_EQ(ORDER_WRITE_START, Ask(ORDER_WRITE_START, 0x1600).header.order);
    for (uint16_t ch = 0; ch < 3; ++ch) {
        std::vector<uint16_t> w(80);
        for (uint16_t t = 0; t < 80; ++t)
            w[t] = static_cast<uint16_t>(1000 + 100 * ch + t);
        // Channel ch writes its block at 0x1600 + 0x50 * ch.
        ASSERT_EQ(ORDER_WRITE_BLOCK, Ask(ORDER_WRITE_BLOCK, static_cast<uint16_t>(0x1600 + 0x50 * ch), w).header.order);
    }
    const SensorState s = sim->State();
    ASSERT_EQ(3u, s.blocks.size());
    EXPECT_EQ(1000, s.blocks.at(0x1600)[0]);
    // Channel 2, word 79: 1000 + 200 + 79 = 1279.
    EXPECT_EQ(1279, s.blocks.at(0x16A0)[79]);
}

// ---- parameters ----------------------------------------------------------------------

TEST_F(TcpSim, PlausibilityCountsTheWordsResetToDefaults)
{
    ParameterWords lows{}, highs{}, all65535{};
    // Every word above its maximum, so each one is counted.
    all65535.fill(65535);
    for (int i = 0; i < kParameterCount; ++i) {
        lows[i] = kParameterTable[i].min;
        highs[i] = kParameterTable[i].max;
    }
    struct Case {
        const char* what;
        // Pairs of word index and value, applied to base before sending.
        std::vector<std::pair<int, uint16_t>> changes;  // on top of the base
        ParameterWords base;
        int count;
    };
    const Case cases[] = {
        {"defaults", {}, DefaultParameters(), 0},
        {"every minimum", {}, lows, 0},
        {"every maximum", {}, highs, 0},
        {"POWER 1001", {{0, 1001}}, DefaultParameters(), 1},
        {"AVERAGE 0", {{6, 0}}, DefaultParameters(), 1},
        {"GAIN 8, TT UP 60001, DEAD TIME 101", {{5, 8}, {15, 60001}, {22, 101}}, highs, 3},
        {"everything 65535", {}, all65535, kParameterCount},
    };
    for (const Case& c : cases) {
        ParameterWords sent = c.base;
        for (auto [i, v] : c.changes)
            sent[i] = v;
        const Reply r = Ask(ORDER_WRITE_PARAMETERS, 0, Words(sent));
        EXPECT_EQ(ORDER_WRITE_PARAMETERS, r.header.order) << c.what;
        // The reply's argument is the number of out-of-range words reset to their defaults, 3 in
        // the gain case where each of the three words is just past its maximum.
        EXPECT_EQ(c.count, r.header.argument) << c.what;

        // Same rule as the sensor: each word outside its table range reads back as its default,
        // the rest as sent.
        ParameterWords expected = sent;
        for (int i = 0; i < kParameterCount; ++i)
            if (sent[i] < kParameterTable[i].min || sent[i] > kParameterTable[i].max)
                expected[i] = kParameterTable[i].defaultValue;
        EXPECT_EQ(Words(expected), Ask(ORDER_READ_PARAMETERS).Words()) << c.what;
    }
}

TEST_F(TcpSim, EepromStoreAndLoad)
{
    ParameterWords stored = DefaultParameters();
    // Two words changed so that the store and the load below are told apart from the defaults.
    stored[0] = 900;
    stored[18] = 1234;
    Ask(ORDER_WRITE_PARAMETERS, 0, Words(stored));
    Ask(ORDER_STORE_EEPROM);
    EXPECT_EQ(stored, sim->Eeprom());

    Ask(ORDER_WRITE_PARAMETERS, 0, Words(DefaultParameters()));
    EXPECT_EQ(DefaultParameters(), sim->Ram());
    // Argument 0: every stored word was within range.
    EXPECT_EQ(0, Ask(ORDER_LOAD_EEPROM).header.argument);
    EXPECT_EQ(stored, sim->Ram());

    // Words spoilt in the EEPROM are counted at every load, and RAM gets their defaults.
    sim->PresetEepromWord(4, 3);
    sim->PresetEepromWord(12, 20000);
    for (int load = 0; load < 2; ++load) {
        const Reply r = Ask(ORDER_LOAD_EEPROM);
        EXPECT_EQ(ORDER_LOAD_EEPROM, r.header.order);
        // The EEPROM itself is not repaired, so each load counts the same two words again.
        EXPECT_EQ(2, r.header.argument);
    }
    ParameterWords expected = stored;
    expected[4] = 0;
    // 0 and 100 are the defaults those two words reset to in RAM, while the EEPROM keeps 20000.
    expected[12] = 100;
    EXPECT_EQ(Words(expected), Ask(ORDER_READ_PARAMETERS).Words());
    EXPECT_EQ(20000, sim->Eeprom()[12]);
}

// ---- data frames ---------------------------------------------------------------------

TEST_F(TcpSim, DataFrameFollowsTheParameters)
{
    struct Case {
        const char* what;
        uint16_t outmode, thresholdMode, calc, teach, tolerance;
        uint16_t outBits;
    };
    // The simulated RAW stays within 300 .. 3800.
    const Case cases[] = {
        {"HI above every RAW, DIRECT", 1, 1, 0, 4095, 0, 1},
        {"HI above every RAW, INVERSE", 2, 1, 0, 4095, 0, 2},
        {"LOW above every RAW, DIRECT", 1, 0, 0, 4095, 0, 2},
        {"LOW under every RAW, relative", 1, 0, 1, 200, 50, 1},
        {"WIN around every RAW", 1, 2, 0, 2048, 2047, 1},
        {"digital output off", 0, 1, 0, 4095, 0, 0},
    };
    for (const Case& c : cases) {
        ParameterWords p = DefaultParameters();
        p[kParamDigitalOutmode] = c.outmode;
        p[kParamThresholdMode] = c.thresholdMode;
        p[kParamThresholdCalc] = c.calc;
        p[kParamTeachValue] = c.teach;
        p[kParamTolerance] = c.tolerance;
        ASSERT_EQ(0, Ask(ORDER_WRITE_PARAMETERS, 0, Words(p)).header.argument) << c.what;
        // Five frames each, since RAW changes from frame to frame and every one must give the same
        // output bits.
        for (int i = 0; i < 5; ++i) {
            const Reply r = Ask(ORDER_GET_FRAME);
            ASSERT_TRUE(r.headerValid && r.dataValid) << c.what;
            ASSERT_EQ(ORDER_GET_FRAME, r.header.order);
            const std::vector<uint16_t> w = r.Words();
            ASSERT_EQ(static_cast<size_t>(kDataFrameWords), w.size());
            EXPECT_LE(w[0], 4095) << c.what;
            EXPECT_EQ(c.outBits, w[1]) << c.what << " RAW " << w[0];
            // Word 2 echoes the teach value; word 4 stays within 0 .. 3, and words 7 onwards are
            // always zero.
            EXPECT_EQ(c.teach, w[2]) << c.what;
            EXPECT_LE(w[4], 3) << c.what;
            for (int k = 7; k < kDataFrameWords; ++k)
                EXPECT_EQ(0, w[k]);
        }
    }
}

TEST_F(TcpSim, FixedFrameWordsForTests)
{
    DataFrameWords fixed{};
    for (int i = 0; i < kDataFrameWords; ++i)
        fixed[i] = static_cast<uint16_t>(i + 1);
    // Fixed frame words replace the simulated ones as they are.
    sim->Modify([&](SensorState& s) { s.frameWords = fixed; });
    EXPECT_EQ(std::vector<uint16_t>(fixed.begin(), fixed.end()), Ask(ORDER_GET_FRAME).Words());
}

// ---- triggered frames and scans ------------------------------------------------------

TEST_F(TcpSim, TriggeredBurstWhileOtherRequestsAreAnswered)
{
    // TriggerFrames returns how many frames it sent, 0 while triggered mode is off.
    EXPECT_EQ(0, sim->TriggerFrames(3)) << "no frames before the start order";
    ASSERT_EQ(Expected(ORDER_TRIGGERED_FRAMES, 0), Ask(ORDER_TRIGGERED_FRAMES, 1).bytes);
    EXPECT_TRUE(sim->State().triggered);
    ASSERT_EQ(5, sim->TriggerFrames(5));
    for (int i = 0; i < 5; ++i) {
        const Reply f = client.ReadFrame();
        EXPECT_TRUE(f.headerValid && f.dataValid);
        EXPECT_EQ(ORDER_TRIGGERED_FRAMES, f.header.order);
        // The length field is in bytes, two per data frame word.
        EXPECT_EQ(2 * kDataFrameWords, f.header.length);
    }
    // Ordinary requests are still answered while triggered frames flow.
    EXPECT_EQ("LUMORA1 V2.0 SIM", Ask(ORDER_GET_VERSION).Text());
    ASSERT_EQ(1, sim->TriggerFrames(1));
    EXPECT_EQ(ORDER_TRIGGERED_FRAMES, client.ReadFrame().header.order);
    ASSERT_EQ(Expected(ORDER_TRIGGERED_FRAMES, 0), Ask(ORDER_TRIGGERED_FRAMES, 0).bytes);
    // After the stop order no frames are sent.
    EXPECT_EQ(0, sim->TriggerFrames(1));
}

TEST(SimSensorRate, TriggeredFramesFlowAtTheRate)
{
    SimOptions o;
    // At 200 frames a second the sensor sends triggered frames on its own, without TriggerFrames.
    o.triggerRate = 200;
    SimSensor sim(o);
    Client c = Client::Tcp(sim.StartTcp(0));
    ASSERT_EQ(ORDER_TRIGGERED_FRAMES, c.Exchange(Request(ORDER_TRIGGERED_FRAMES, 1)).header.order);
    for (int i = 0; i < 3; ++i) {
        const Reply f = c.ReadFrame();
        ASSERT_TRUE(f.complete && f.dataValid);
        EXPECT_EQ(ORDER_TRIGGERED_FRAMES, f.header.order);
    }
}

TEST_F(TcpSim, ScanFrameAfterStartAndOnDemand)
{
    // FinishScan returns false when no scan is pending.
    EXPECT_FALSE(sim->FinishScan());
    // Scan words here: edge 1, pre-trigger 20, level 2000, then a fourth word.
    ASSERT_EQ(Expected(ORDER_SCAN, 0), Ask(ORDER_SCAN, SCAN_START, {1, 20, 2000, 1}).bytes);
    const SensorState s = sim->State();
    EXPECT_TRUE(s.scanPending);
    EXPECT_EQ(20, s.scan.preTrigger);
    EXPECT_EQ(2000, s.scan.triggerLevel);
    ASSERT_TRUE(sim->FinishScan());
    const Reply f = client.ReadFrame();
    ASSERT_TRUE(f.headerValid && f.dataValid);
    EXPECT_EQ(ORDER_SCAN, f.header.order);
    // 258 bytes are the 128 samples plus one word for the trigger index.
    ASSERT_EQ(258, f.header.length);
    const std::vector<uint16_t> w = f.Words();
    const int ti = w[kScanSamples];
    ASSERT_LT(ti, kScanSamples);
    // Rising edge: the trigger sample is at the level or above, the one before it under the level.
    EXPECT_GE(w[ti] & 0x0FFF, 2000 - 8);
    // (ti + 127) % 128 is the sample before ti, wrapping from 0 to 127.
    EXPECT_LT(w[(ti + 127) % 128] & 0x0FFF, 2000);
    for (uint16_t v : std::vector<uint16_t>(w.begin(), w.begin() + kScanSamples))
        EXPECT_EQ(0, v & 0xC000);
    EXPECT_FALSE(sim->State().scanPending);
    // A scan frame is sent once; the scan is no longer pending after it.
    EXPECT_FALSE(sim->FinishScan());
}

TEST_F(TcpSim, FallingEdgeAndFixedScanData)
{
    // Edge 2 is falling: the trigger sample is at most 8 over the level and the one before it is
    // above it.
    Ask(ORDER_SCAN, SCAN_START, {2, 64, 1000, 2});
    ASSERT_TRUE(sim->FinishScan());
    std::vector<uint16_t> w = client.ReadFrame().Words();
    const int ti = w[kScanSamples];
    EXPECT_LE(w[ti] & 0x0FFF, 1000 + 8);
    EXPECT_GT(w[(ti + 127) % 128] & 0x0FFF, 1000);

    std::array<uint16_t, kScanSamples> samples{};
    for (int i = 0; i < kScanSamples; ++i)
        samples[i] = static_cast<uint16_t>(0x3000 | i);
    sim->Modify([&](SensorState& st) {
        st.scanSamples = samples;
        st.scanTriggerIndex = 100;
    });
    Ask(ORDER_SCAN, SCAN_START, {0, 0, 0, 1});
    ASSERT_TRUE(sim->FinishScan());
    w = client.ReadFrame().Words();
    EXPECT_EQ(std::vector<uint16_t>(samples.begin(), samples.end()), std::vector<uint16_t>(w.begin(), w.begin() + 128));
    EXPECT_EQ(100, w[128]);
}

TEST_F(TcpSim, ScanBreakCancelsAPendingScan)
{
    Ask(ORDER_SCAN, SCAN_START, {0, 0, 0, 1});
    ASSERT_TRUE(sim->State().scanPending);
    Ask(ORDER_SCAN, SCAN_BREAK);
    EXPECT_FALSE(sim->FinishScan());
}

TEST(SimSensorRate, ScanFinishesAfterItsDelay)
{
    SimOptions o;
    // With a 10 ms delay the scan finishes by itself, no FinishScan needed.
    o.scanDelayMs = 10;
    SimSensor sim(o);
    Client c = Client::Tcp(sim.StartTcp(0));
    ASSERT_EQ(ORDER_SCAN, c.Exchange(Request(ORDER_SCAN, SCAN_START, {0, 0, 0, 1})).header.order);
    const Reply f = c.ReadFrame();
    EXPECT_TRUE(f.dataValid);
    EXPECT_EQ(258, f.header.length);
}

// ---- the stream ----------------------------------------------------------------------

TEST_F(TcpSim, TwoRequestsInOneWriteAndOneInPieces)
{
    Bytes two = Request(ORDER_GET_VERSION);
    const Bytes second = Request(ORDER_OFFSET, OFFSET_READ);
    two.insert(two.end(), second.begin(), second.end());
    // Two requests in one write get two replies, in order.
    client.Send(two);
    EXPECT_EQ("LUMORA1 V2.0 SIM", client.ReadFrame().Text());
    EXPECT_EQ((std::vector<uint16_t>{37, 10}), client.ReadFrame().Words());

    // The offset write in three pieces: inside the header, between header and data, inside the data.
    const Bytes req = Request(ORDER_OFFSET, OFFSET_WRITE, {777});
    // The 10-byte offset write is sent as bytes 0-3, 3-8, 8-9 and 9-10.
    for (auto [from, to] : {std::pair{0, 3}, std::pair{3, 8}, std::pair{8, 9}, std::pair{9, 10}}) {
        client.Send(Bytes(req.begin() + from, req.begin() + to));
        // The wait serves as a pause of up to 20 ms between pieces; it ends early only once the
        // full request is in.
        sim->WaitForRequests(sim->RequestCount() + 1, 20);  // a short pause between pieces
    }
    EXPECT_EQ(Expected(ORDER_OFFSET, 0), client.ReadFrame().bytes);
    EXPECT_EQ(777, sim->State().offset);
    // Three requests: version, offset read and the pieced offset write.
    EXPECT_EQ(3u, sim->RequestCount());
}

TEST_F(TcpSim, BadRequestsGetErrorCodeTwo)
{
    const Bytes err2 = Expected(REPLY_ERROR, REPLY_ERROR_CONTROL_UNIT);

    // Noise before a start byte is skipped.
    Bytes noisy = {0x00, 0x13, 0xFF};
    const Bytes version = Request(ORDER_GET_VERSION);
    noisy.insert(noisy.end(), version.begin(), version.end());
    // Bytes before a start byte are skipped, and the version request behind them is answered.
    EXPECT_EQ("LUMORA1 V2.0 SIM", client.Exchange(noisy).Text());

    // A bad data CRC refuses that request only.
    Bytes badData = Request(ORDER_OFFSET, OFFSET_WRITE, {5});
    // Byte 8 is the first data byte, so only the data check fails.
    badData[8] ^= 0x01;
    badData.insert(badData.end(), version.begin(), version.end());
    EXPECT_EQ(err2, client.Exchange(badData).bytes);
    // The version request in the same write is still answered, and the offset keeps 37.
    EXPECT_EQ("LUMORA1 V2.0 SIM", client.ReadFrame().Text());
    EXPECT_EQ(37, sim->State().offset);

    // A bad header CRC drops all that came with it.
    Bytes badHeader = Request(ORDER_GET_VERSION);
    // Byte 7 spoils the header check; the version request sent with it in the same write is
    // dropped without a reply.
    badHeader[7] ^= 0x01;
    badHeader.insert(badHeader.end(), version.begin(), version.end());
    EXPECT_EQ(err2, client.Exchange(badHeader).bytes);
    // The only reply left to read is the offset one, so the dropped request produced nothing.
    EXPECT_EQ((std::vector<uint16_t>{37, 10}), Ask(ORDER_OFFSET, OFFSET_READ).Words()) << "the dropped request left nothing behind";

    // More data than a frame holds: refused, its data skipped.
    Bytes huge(FRAME_HEADER_SIZE + 1020, 0x55);
    WriteFrameHeader(huge.data(), ORDER_WRITE_BLOCK, 0, 1020);
    huge.insert(huge.end(), version.begin(), version.end());
    EXPECT_EQ(err2, client.Exchange(huge).bytes);
    EXPECT_EQ("LUMORA1 V2.0 SIM", client.ReadFrame().Text());

    std::vector<RequestOutcome> outcomes;
    for (const SimRequest& r : sim->Requests())
        outcomes.push_back(r.outcome);
    using O = RequestOutcome;
    // The dropped request after the bad header is not logged, and the oversize request counts as
    // BadData.
    EXPECT_EQ((std::vector<O>{O::Answered, O::BadData, O::Answered, O::BadHeader, O::Answered, O::BadData, O::Answered}),
              outcomes);
}

TEST_F(TcpSim, RequestLogAndLogFile)
{
    const std::string path = ::testing::TempDir() + "sim_log_" + std::to_string(::getpid()) + ".txt";
    std::remove(path.c_str());
    SimOptions o;
    o.logPath = path;
    // Replaces the fixture's simulator with one that logs to path.
    Start(o);
    Ask(ORDER_GET_VERSION);
    Ask(ORDER_OFFSET, OFFSET_WRITE, {50});
    ASSERT_TRUE(sim->WaitForRequests(2, 3000));
    // A zero wait returns at once; there is no third request.
    EXPECT_FALSE(sim->WaitForRequests(3, 0));
    const std::vector<SimRequest> log = sim->Requests();
    // Order 100 in the log line below is ORDER_OFFSET, argument 2 OFFSET_WRITE, and len 2 the one
    // data word.
    EXPECT_EQ(ORDER_OFFSET, log[1].order);
    EXPECT_EQ(OFFSET_WRITE, log[1].argument);
    EXPECT_EQ(std::vector<uint16_t>{50}, log[1].words);
    EXPECT_LE(log[0].time, log[1].time);
    sim->Stop();

    std::ifstream in(path);
    std::string first, second, third;
    std::getline(in, first);
    std::getline(in, second);
    EXPECT_NE(std::string::npos, first.find("order 7 arg 0 len 0 ok")) << first;
    EXPECT_NE(std::string::npos, second.find("order 100 arg 2 len 2 ok words 50")) << second;
    EXPECT_FALSE(std::getline(in, third));
    std::remove(path.c_str());
    // The in-memory log can be emptied even after Stop.
    sim->ClearRequests();
    EXPECT_EQ(0u, sim->RequestCount());
}

// Lines of a file; empty when the file cannot be opened.
std::vector<std::string> FileLines(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}

// Every request is logged in order, the newest in the file, one older file at most
// beside it: what was there before the run is the oldest part.
TEST_F(TcpSim, LogFileKeepsTheLatestRequestsWithinItsLimit)
{
    const std::string path = ::testing::TempDir() + "sim_log_limit_" + std::to_string(::getpid()) + ".txt";
    const std::string older = path + ".1";
    const int requests = 12;
    struct Case {
        size_t limit;
        bool rotates;
    };
    // Limit 0 writes without a size limit; at 150 bytes each file stays under the limit and the
    // older lines move to the .1 file.
    for (const Case& c : {Case{0, false}, Case{150, true}}) {
        SCOPED_TRACE("limit " + std::to_string(c.limit));
        std::remove(older.c_str());
        // A line left by an earlier run shows whether the log is appended to.
        std::ofstream(path) << "earlier run\n";
        SimOptions o;
        o.logPath = path;
        o.logFileLimit = c.limit;
        Start(o);
        for (int i = 0; i < requests; ++i)
            Ask(ORDER_OFFSET, OFFSET_WRITE, {static_cast<uint16_t>(i)});
        ASSERT_TRUE(sim->WaitForRequests(requests, 3000));
        sim->Stop();

        std::vector<std::string> lines = FileLines(older);
        // The .1 file exists only when rotation happened.
        EXPECT_EQ(c.rotates, !lines.empty());
        if (c.rotates) {
            for (const std::string& f : {path, older}) {
                std::error_code ec;
                EXPECT_LE(std::filesystem::file_size(f, ec), c.limit) << f;
                EXPECT_FALSE(ec) << f << ": " << ec.message();
            }
        }
        for (const std::string& l : FileLines(path))
            lines.push_back(l);
        ASSERT_FALSE(lines.empty());
        // The kept lines are the latest ones, none missing in between.
        const size_t kept = lines.size() - (lines.front() == "earlier run" ? 1 : 0);
        ASSERT_LE(kept, static_cast<size_t>(requests));
        // Without rotation all 12 request lines are kept; with it some oldest ones are lost.
        EXPECT_EQ(!c.rotates, kept == static_cast<size_t>(requests)) << kept;
        for (size_t k = 0; k < kept; ++k) {
            const std::string& l = lines[lines.size() - kept + k];
            const std::string words = "words " + std::to_string(requests - kept + k);
            // Each kept line must end in its request's words: with 4 kept these are words 8, 9, 10
            // and 11.
            EXPECT_EQ(l.size() - words.size(), l.rfind(words)) << l;
        }
    }
    std::remove(path.c_str());
    std::remove(older.c_str());
}

// Where a link points, or an empty path when it is not a link or cannot be read.
std::filesystem::path LinkTarget(const std::filesystem::path& link)
{
    std::error_code ec;
    return std::filesystem::read_symlink(link, ec);
}

// Only a plain file is rotated: a log path that names a link, a pipe or a device (a
// private one, in a temporary directory), or whose older file is no plain file, is
// written without a limit and stays what it was.
TEST_F(TcpSim, OnlyAPlainLogFileIsRotated)
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(::testing::TempDir()) / ("sim_log_targets_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    ASSERT_TRUE(fs::create_directory(dir));
    const int requests = 100;  // some 4 kB of lines: several rotations at 1 kB
    const size_t limit = 1024;
    enum class Target { PlainFile, LinkToAFile, Pipe, Device, OlderIsALink };
    struct Row {
        const char* name;
        Target target;
    };
    const Row rows[] = {
        {"plain file", Target::PlainFile},
        {"symbolic link to a plain file", Target::LinkToAFile},
        {"pipe", Target::Pipe},
        {"character device", Target::Device},
        {"plain file whose older file is a link", Target::OlderIsALink},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const fs::path path = dir / "sensor.log";
        const fs::path older = dir / "sensor.log.1";
        const fs::path linked = dir / "linked.txt";
        fs::remove(path);
        fs::remove(older);
        fs::remove(linked);
        // Read end of the pipe case, kept open so the log's lines can be read back.
        int reader = -1;
        switch (r.target) {
        case Target::PlainFile:
            break;
        case Target::LinkToAFile:
            std::ofstream(linked.string()).flush();
            fs::create_symlink(linked, path);
            break;
        case Target::Pipe:
            ASSERT_EQ(0, ::mkfifo(path.c_str(), 0600)) << std::strerror(errno);
            reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);  // the sensor's open waits for none
            ASSERT_GE(reader, 0) << std::strerror(errno);
            break;
        case Target::Device:
            // A copy of the null device, made where only this test looks.
            if (::mknod(path.c_str(), S_IFCHR | 0600, ::makedev(1, 3)) != 0) {
                std::printf("[ SKIPPED  ] %s: mknod: %s\n", r.name, std::strerror(errno));
                // Making a device node can be refused without privileges; that row is then
                // skipped.
                continue;
            }
            break;
        case Target::OlderIsALink:
            std::ofstream(linked.string()) << "kept\n";
            fs::create_symlink(linked, older);
            break;
        }
        struct stat before {};
        // Pipe and device are stat'ed before so their inode and device numbers can be compared
        // after the run.
        if (r.target == Target::Pipe || r.target == Target::Device) {
            ASSERT_EQ(0, ::lstat(path.c_str(), &before));
        }
        SimOptions o;
        o.logPath = path.string();
        o.logFileLimit = limit;
        Start(o);
        for (int i = 0; i < requests; ++i)
            Ask(ORDER_OFFSET, OFFSET_WRITE, {static_cast<uint16_t>(i)});
        ASSERT_TRUE(sim->WaitForRequests(requests, 3000));
        sim->Stop();

        struct stat after {};
        ASSERT_EQ(0, ::lstat(path.c_str(), &after)) << std::strerror(errno);
        const auto lastLine = "words " + std::to_string(requests - 1);
        switch (r.target) {
        case Target::PlainFile: {
            // A plain file is rotated: both files stay within 1 kB and the newest line is at the
            // end of the log.
            ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(older)));
            EXPECT_LE(fs::file_size(path), limit);
            EXPECT_LE(fs::file_size(older), limit);
            const std::vector<std::string> lines = FileLines(path.string());
            ASSERT_FALSE(lines.empty());
            EXPECT_NE(std::string::npos, lines.back().find(lastLine));
            break;
        }
        case Target::LinkToAFile: {
            EXPECT_TRUE(S_ISLNK(after.st_mode));
            // The link is still a link to the same file, and that file got all 100 lines.
            EXPECT_EQ(linked, LinkTarget(path));
            EXPECT_FALSE(fs::exists(fs::symlink_status(older)));
            const std::vector<std::string> lines = FileLines(linked.string());
            EXPECT_EQ(static_cast<size_t>(requests), lines.size());
            EXPECT_NE(std::string::npos, lines.empty() ? std::string::npos : lines.back().find(lastLine));
            break;
        }
        case Target::Pipe: {
            EXPECT_TRUE(S_ISFIFO(after.st_mode));
            // The same pipe, not replaced, and all 100 lines came through it.
            EXPECT_EQ(before.st_ino, after.st_ino);
            EXPECT_FALSE(fs::exists(fs::symlink_status(older)));
            std::string text;
            char buf[4096];
            for (ssize_t n; (n = ::read(reader, buf, sizeof buf)) > 0;)
                text.append(buf, static_cast<size_t>(n));
            ::close(reader);
            EXPECT_EQ(requests, std::count(text.begin(), text.end(), '\n'));
            EXPECT_NE(std::string::npos, text.find(lastLine));
            break;
        }
        case Target::Device:
            EXPECT_TRUE(S_ISCHR(after.st_mode));
            EXPECT_EQ(before.st_rdev, after.st_rdev);
            EXPECT_EQ(before.st_ino, after.st_ino);
            EXPECT_FALSE(fs::exists(fs::symlink_status(older)));
            break;
        case Target::OlderIsALink: {
            // The older link stays a link with its target's line untouched, and the log got all
            // 100 lines unrotated.
            EXPECT_TRUE(fs::is_symlink(fs::symlink_status(older)));
            EXPECT_EQ(linked, LinkTarget(older));
            EXPECT_EQ(std::vector<std::string>{"kept"}, FileLines(linked.string()));
            EXPECT_EQ(static_cast<size_t>(requests), FileLines(path.string()).size());
            break;
        }
        }
    }
    fs::remove_all(dir);
}

TEST_F(TcpSim, OneClientAtATime)
{
    // The second connection is accepted by the system but not served while the first client is
    // connected.
    Client second = Client::Tcp(port);  // waits in the backlog
    ASSERT_TRUE(second.Ok());
    second.Send(Request(ORDER_GET_VERSION));
    EXPECT_EQ("LUMORA1 V2.0 SIM", Ask(ORDER_GET_VERSION).Text());
    Ask(ORDER_TRIGGERED_FRAMES, 1);
    Ask(ORDER_SCAN, SCAN_START, {0, 0, 0, 1});
    Ask(ORDER_OFFSET, OFFSET_WRITE, {60});
    // Four requests from the first client; the second client's version request is still waiting.
    EXPECT_EQ(4u, sim->RequestCount()) << "the second client is not served yet";

    // Closing the first client lets the sensor serve the second, whose waiting request is
    // answered.
    client = Client();
    EXPECT_EQ("LUMORA1 V2.0 SIM", second.ReadFrame().Text());
    EXPECT_EQ(2, sim->ConnectionCount());
    // Streaming ends with the client; the sensor's memory stays.
    const SensorState s = sim->State();
    EXPECT_FALSE(s.triggered);
    EXPECT_FALSE(s.scanPending);
    EXPECT_EQ(60, s.offset);
}

} // namespace
