// Fault injection, the pseudo-terminal transport and output pacing.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>

#include "tests/sensor_sim/sim_client.h"
#include "tools/sensor_sim/sim_sensor.h"

using namespace sensor_sim;
using namespace sim_test;

namespace {

// The identification a default SimSensor reports; VersionReply builds the expected version frame
// from it, so any test comparing whole version replies depends on this exact text.
const std::string kId = "LUMORA1 V2.0 SIM";

// Builds the exact version reply: header, the identification text, then one zero byte, with the
// header's length counting that zero. For the 16-character default that is 17 data bytes after
// FRAME_HEADER_SIZE.
Bytes VersionReply()
{
    Bytes f(FRAME_HEADER_SIZE + kId.size() + 1, 0);
    std::copy(kId.begin(), kId.end(), f.begin() + FRAME_HEADER_SIZE);
    // The header is filled in only after the text is in place; the copy above starts at
    // FRAME_HEADER_SIZE and leaves the header bytes alone.
    WriteFrameHeader(f.data(), ORDER_GET_VERSION, 0, static_cast<uint16_t>(kId.size() + 1));
    return f;
}

// Faults recorded against the request at position index in the simulator's log, or none when fewer
// requests have been logged; the log is copied once so the size check and the lookup see the same
// list.
std::vector<FaultKind> FaultsOf(const SimSensor& sim, size_t index)
{
    const auto log = sim.Requests();
    return index < log.size() ? log[index].faults : std::vector<FaultKind>{};
}

// Wall time in seconds since a start point, on the steady clock so that clock changes cannot
// shorten or lengthen a measured delay.
double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Every test gets a fresh simulator on a port chosen by the system (port 0) and one connected
// client; the ASSERT in SetUp ends the test early if that connection fails.
class Faults : public ::testing::Test {
protected:
    void SetUp() override
    {
        port = sim.StartTcp(0);
        client = Client::Tcp(port);
        ASSERT_TRUE(client.Ok());
    }
    Reply Version() { return client.Exchange(Request(ORDER_GET_VERSION)); }

    SimSensor sim;
    int port = 0;
    Client client;
};

TEST_F(Faults, CorruptedRepliesOnlyWhereTheScopeSays)
{
    struct Case {
        const char* what;
        FaultSetting fault;
        bool headerValid, dataValid;
    };
    // Each scope is {order, count}: only version replies are hit, and only the next two of them.
    const Case cases[] = {
        {"bad header CRC", {FaultKind::BadHeaderCrc, 0, 0, {ORDER_GET_VERSION, 2}}, false, true},
        {"bad data CRC", {FaultKind::BadDataCrc, 0, 0, {ORDER_GET_VERSION, 2}}, true, false},
    };
    const Bytes good = VersionReply();
    for (const Case& c : cases) {
        sim.SetFault(c.fault);
        // An offset exchange first shows that another order is neither corrupted nor counted
        // against the two.
        EXPECT_EQ(ORDER_OFFSET, client.Exchange(Request(ORDER_OFFSET, OFFSET_READ)).header.order) << "other orders untouched";
        for (int i = 0; i < 2; ++i) {
            Reply r = Version();
            // Corruption changes bytes only, never the frame's size.
            ASSERT_EQ(good.size(), r.bytes.size()) << c.what;
            EXPECT_EQ(c.headerValid, r.headerValid) << c.what;
            EXPECT_EQ(c.dataValid, r.dataValid) << c.what;
            // Everything else is the true reply.
            EXPECT_TRUE(std::equal(good.begin() + 8, good.end(), r.bytes.begin() + 8)) << c.what;
            // Byte 6 must differ only under the data-check fault, so the header-check fault leaves
            // that byte as it was.
            EXPECT_EQ(c.fault.kind == FaultKind::BadDataCrc, r.bytes[6] != good[6]) << c.what;
        }
        // Two corrupted replies use up count 2, so the fault is gone and the third reply below is
        // the true one.
        EXPECT_FALSE(sim.FaultActive(c.fault.kind)) << c.what << ": count 2 is spent";
        EXPECT_EQ(good, Version().bytes) << c.what;
    }
}

TEST_F(Faults, SilentAndErrorRepliesDoNotCarryOutTheRequest)
{
    // The next offset request gets no reply; the write of 99 below is that request.
    sim.SetSilent({ORDER_OFFSET, 1});
    client.Send(Request(ORDER_OFFSET, OFFSET_WRITE, {99}));
    // Had the silent request been answered, its reply would come first and this comparison would
    // fail.
    EXPECT_EQ(VersionReply(), Version().bytes) << "the first bytes that come answer the second request";
    EXPECT_EQ(std::vector<FaultKind>{FaultKind::Silent}, FaultsOf(sim, 0));

    sim.SetErrorReply(7, {ORDER_WRITE_PARAMETERS, 1});
    ParameterWords p = DefaultParameters();
    p[0] = 800;
    const Reply err = client.Exchange(Request(ORDER_WRITE_PARAMETERS, 0, std::vector<uint16_t>(p.begin(), p.end())));
    // An error reply is a header-only frame with order REPLY_ERROR and the error code as argument,
    // the same bytes Request builds.
    EXPECT_EQ(Request(REPLY_ERROR, 7), err.bytes);
    const SensorState s = sim.State();
    // Offset 37 and RAM word 500 are the defaults: neither the silent write of 99 nor the refused
    // write of 800 was carried out.
    EXPECT_EQ(37, s.offset);
    EXPECT_EQ(500, s.ram[0]);
    // The error fault had count 1, so the identical request is now carried out and RAM word 0
    // becomes 800.
    EXPECT_EQ(ORDER_WRITE_PARAMETERS, client.Exchange(Request(ORDER_WRITE_PARAMETERS, 0, std::vector<uint16_t>(p.begin(), p.end()))).header.order);
    EXPECT_EQ(800, sim.Ram()[0]);
}

TEST_F(Faults, LateAndSplitRepliesArriveWhole)
{
    // The next version reply is held back 300 ms; polling for 50 ms must find nothing yet, and
    // ReadFrame then waits for the whole frame.
    sim.SetLateReply(300, {ORDER_GET_VERSION, 1});
    client.Send(Request(ORDER_GET_VERSION));
    EXPECT_FALSE(client.Available(50)) << "nothing before the delay";
    EXPECT_EQ(VersionReply(), client.ReadFrame().bytes);

    // The next version reply is sent as its first 8 bytes, a 150 ms pause, then the rest.
    sim.SetSplitReply(8, 150, {ORDER_GET_VERSION, 1});
    client.Send(Request(ORDER_GET_VERSION));
    ASSERT_TRUE(client.Available(3000));
    // Read right after the first bytes show up, well inside the 150 ms pause, so only the 8-byte
    // piece is there.
    Bytes first = client.Read(64, 0);
    EXPECT_EQ(8u, first.size()) << "the first piece alone";
    Bytes rest = client.Read(VersionReply().size() - first.size());
    first.insert(first.end(), rest.begin(), rest.end());
    EXPECT_EQ(VersionReply(), first);
    // Index 1 because the late version request above is request 0.
    EXPECT_EQ(std::vector<FaultKind>{FaultKind::SplitReply}, FaultsOf(sim, 1));
}

TEST_F(Faults, OversizeHeaderThenTheRealData)
{
    // 2000 and 65535 are both far beyond the 17 data bytes actually sent, the second being the
    // largest value a 16-bit length can hold.
    for (uint16_t announced : {uint16_t{2000}, uint16_t{65535}}) {
        sim.SetOversizeLength(announced, {ORDER_GET_VERSION, 1});
        client.Send(Request(ORDER_GET_VERSION));
        const Bytes header = client.Read(8);
        ASSERT_EQ(8u, header.size());
        // The header check still passes, so the false length cannot be spotted from the header
        // alone.
        EXPECT_TRUE(FrameHeaderIsValid(header.data()));
        EXPECT_EQ(announced, DecodeFrameHeader(header.data()).length);
        const Bytes data = client.Read(kId.size() + 1);
        // Only the real data follows the oversize header; its last byte is the zero after the
        // text.
        EXPECT_EQ(kId, std::string(data.begin(), data.end() - 1));
        // The next version reply arrives intact and in place, so no padding up to the announced
        // length was sent.
        EXPECT_EQ(VersionReply(), Version().bytes) << "and then the next reply, normal again";
    }
}

TEST_F(Faults, DisconnectAfterNThenTheNextClient)
{
    // The connection is dropped at the version request after the first one; offset requests are
    // not counted.
    sim.SetDisconnectAfter(1, {ORDER_GET_VERSION});
    EXPECT_EQ(ORDER_OFFSET, client.Exchange(Request(ORDER_OFFSET, OFFSET_READ)).header.order) << "other orders do not count";
    EXPECT_EQ(VersionReply(), Version().bytes) << "the first version request is answered";
    Bytes two = Request(ORDER_GET_VERSION);
    const Bytes after = Request(ORDER_OFFSET, OFFSET_WRITE, {1});
    // The second version request and an offset write of 1 go out in one write, so the offset write
    // is already in flight when the connection drops.
    two.insert(two.end(), after.begin(), after.end());
    client.Send(two);
    EXPECT_TRUE(client.WaitClosed());
    EXPECT_FALSE(sim.FaultActive(FaultKind::Disconnect));
    // Offset stays at its default 37: the request behind the dropping one in the same write is
    // never acted on.
    EXPECT_EQ(37, sim.State().offset) << "nothing after the dropping request is heard";

    // The same port takes a new client after the drop, and its first version request is answered
    // normally.
    Client next = Client::Tcp(port);
    EXPECT_EQ(VersionReply(), next.Exchange(Request(ORDER_GET_VERSION)).bytes);
    EXPECT_EQ(2, sim.ConnectionCount());
    // Log order: offset read (0), answered version (1), dropping version (2) which records the
    // fault.
    EXPECT_EQ(std::vector<FaultKind>{FaultKind::Disconnect}, FaultsOf(sim, 2)) << "the offset request, then two version requests";
}

TEST_F(Faults, UnrequestedFramesHaveTheirOwnScope)
{
    // The third scope field makes the fault apply to frames the sensor sends unasked, here
    // triggered frames, and not to replies; count -1 here corrupts both triggered frames.
    sim.SetBadDataCrc({ORDER_TRIGGERED_FRAMES, -1, true});
    // The reply to the start order itself keeps a valid header, since replies are outside this
    // scope.
    ASSERT_TRUE(client.Exchange(Request(ORDER_TRIGGERED_FRAMES, 1)).headerValid);
    sim.TriggerFrames(2);
    for (int i = 0; i < 2; ++i) {
        const Reply f = client.ReadFrame();
        EXPECT_TRUE(f.headerValid);
        EXPECT_FALSE(f.dataValid);
    }
    EXPECT_TRUE(Version().dataValid) << "replies untouched";

    // Only the unasked scan frame is silenced; the reply to the scan start is still sent.
    sim.SetSilent({ORDER_SCAN, 1, true});
    ASSERT_EQ(ORDER_SCAN, client.Exchange(Request(ORDER_SCAN, SCAN_START, {0, 0, 0, 1})).header.order);
    ASSERT_TRUE(sim.FinishScan());
    // The first frame read after finishing the scan is the version reply, so the scan frame never
    // went out.
    EXPECT_EQ(VersionReply(), Version().bytes) << "the scan frame was swallowed";
}

TEST_F(Faults, PacingHoldsTheLineRate)
{
    // 9600 baud paces output at 960 bytes a second, ten bits per byte.
    sim.SetPacing(9600);
    const auto t0 = std::chrono::steady_clock::now();
    const Reply r = client.Exchange(Request(ORDER_HARDWARE_INFO, kDefaultGuard));
    ASSERT_TRUE(r.dataValid);
    // 520 bytes at 960 bytes a second: over half a second.
    EXPECT_GE(Seconds(t0), 0.45);
    // Pacing 0 turns it off again.
    sim.SetPacing(0);
    EXPECT_EQ(VersionReply(), Version().bytes);
}

// ---- the pseudo-terminal -------------------------------------------------------------

class PtySim : public ::testing::Test {
protected:
    // The link path carries the process id and the test name so parallel or repeated runs never
    // share it; any leftover is removed before the test and again after it.
    void SetUp() override
    {
        link = ::testing::TempDir() + "sim_pty_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::remove(link.c_str());
    }
    void TearDown() override { std::remove(link.c_str()); }

    std::string link;
};

TEST_F(PtySim, LinkToTheSlaveAndRawExchange)
{
    // An existing link is replaced, any other file is left alone.
    ASSERT_EQ(0, ::symlink("/nonexistent", link.c_str()));
    SimSensor sim;
    // StartPty returns the slave's path, empty when it cannot start.
    const std::string slave = sim.StartPty(link);
    ASSERT_FALSE(slave.empty());
    char target[256] = {};
    // The link must point exactly at that slave; one byte is kept back so target stays
    // zero-terminated.
    ASSERT_GT(::readlink(link.c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(slave, target);

    Client c = Client::Pty(link);
    ASSERT_TRUE(c.Ok());
    EXPECT_EQ(VersionReply(), c.Exchange(Request(ORDER_GET_VERSION)).bytes);
    // Closing and reopening the port, as a connection attempt does, keeps the sensor there.
    c = Client();
    c = Client::Pty(link);
    // Offset 37 is the default, read through the reopened port.
    EXPECT_EQ(37, c.Exchange(Request(ORDER_OFFSET, OFFSET_READ)).Words().at(0));
    // Stopping removes the link it created.
    sim.Stop();
    struct stat st{};
    EXPECT_NE(0, ::lstat(link.c_str(), &st)) << "the link goes with the sensor";

    // A regular file now sits at the link path: StartPty refuses it, returns empty, and leaves the
    // file in place as a regular file.
    std::ofstream(link) << "a file";
    SimSensor other;
    EXPECT_TRUE(other.StartPty(link).empty());
    EXPECT_EQ(0, ::lstat(link.c_str(), &st));
    EXPECT_TRUE(S_ISREG(st.st_mode));
}

TEST_F(PtySim, BaudRateChangeIsHeardOnlyAtTheNewRate)
{
    SimSensor sim;
    ASSERT_FALSE(sim.StartPty(link).empty());
    Client c = Client::Pty(link, 115200);
    // Baud index 0 takes effect only after its acknowledgement, which still comes at 115200.
    EXPECT_EQ(Request(ORDER_SET_BAUDRATE, 0), c.Exchange(Request(ORDER_SET_BAUDRATE, 0)).bytes) << "ack at the old rate";
    EXPECT_EQ(0, sim.State().baudIndex);

    // Sent at the old rate of 115200, so the sensor logs it as WrongBaud and does not answer.
    c.Send(Request(ORDER_GET_VERSION));
    ASSERT_TRUE(sim.WaitForRequests(2, 3000));
    EXPECT_EQ(RequestOutcome::WrongBaud, sim.Requests()[1].outcome);

    // 9600 is the rate the client must use for index 0; the next exchange must see only the
    // version reply, so nothing was answered for the WrongBaud request.
    c.SetBaud(9600);
    EXPECT_EQ(VersionReply(), c.Exchange(Request(ORDER_GET_VERSION)).bytes) << "no stray reply before this one";
    // Index 2: the baud order, the WrongBaud request, then this one.
    EXPECT_EQ(RequestOutcome::Answered, sim.Requests()[2].outcome);
}

TEST_F(PtySim, CheckedFromTheStartAndPacedAtTheLineSpeed)
{
    SimOptions o;
    // The sensor starts at index 2 and checks the rate from the first byte, so 115200 is wrong
    // before any baud order; the client must switch to 38400 to be heard.
    o.baudIndex = 2;
    o.checkBaud = true;
    // kPaceLine paces output at the line speed the baud index sets.
    o.paceBaud = kPaceLine;
    SimSensor sim(o);
    ASSERT_FALSE(sim.StartPty(link).empty());
    Client c = Client::Pty(link, 115200);
    c.Send(Request(ORDER_GET_VERSION));
    ASSERT_TRUE(sim.WaitForRequests(1, 3000));
    EXPECT_EQ(RequestOutcome::WrongBaud, sim.Requests()[0].outcome);

    c.SetBaud(38400);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_TRUE(c.Exchange(Request(ORDER_HARDWARE_INFO, kDefaultGuard)).dataValid);
    // 520 bytes at 3840 bytes a second.
    EXPECT_GE(Seconds(t0), 0.1);
}

TEST_F(PtySim, PacedRequestsTakeTheirLineTimeToo)
{
    SimOptions o;
    // Pacing at 115200 gives 11520 bytes a second and applies to the incoming requests too.
    o.paceBaud = 115200;
    SimSensor sim(o);
    ASSERT_FALSE(sim.StartPty(link).empty());
    Client c = Client::Pty(link, 115200);
    constexpr int kExchanges = 24;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kExchanges; ++i)
        ASSERT_TRUE(c.Exchange(Request(ORDER_GET_FRAME)).dataValid);
    // Each exchange: the 8-byte request and the 40-byte reply at 11520 bytes a second,
    // so no more than 240 a second (the replies alone would allow 288); the last reply
    // reaches the client as it is written.
    EXPECT_GE(Seconds(t0), (kExchanges * 8 + (kExchanges - 1) * 40) / 11520.0);
}

TEST_F(PtySim, HangUpMakesANewPtyBehindTheLink)
{
    SimSensor sim;
    const std::string first = sim.StartPty(link);
    ASSERT_FALSE(first.empty());
    Client c = Client::Pty(link);
    // With no scope the very next request of any order drops the connection.
    sim.SetDisconnectAfter(0);
    c.Send(Request(ORDER_GET_VERSION));
    EXPECT_TRUE(c.WaitClosed());
    // After the hang-up the sensor opens a new pseudo-terminal, so its slave path differs and the
    // link is pointed at it.
    const std::string second = sim.SlavePath();
    EXPECT_NE(first, second);
    char target[256] = {};
    ASSERT_GT(::readlink(link.c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(second, target);

    Client again = Client::Pty(link);
    EXPECT_EQ(VersionReply(), again.Exchange(Request(ORDER_GET_VERSION)).bytes);
    // The reopened link reaches the new pseudo-terminal, counted as the second connection.
    EXPECT_EQ(2, sim.ConnectionCount());
}

} // namespace
