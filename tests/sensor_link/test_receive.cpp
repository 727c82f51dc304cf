// The link's receivers fed from memory: the request exchange, the scan frame and the
// triggered frames, over a queue (as the serial port) and a stream (as the TCP
// connection). No user interface runs here, so time is virtual: a time-out passes as
// soon as the wait would sleep.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <sys/timerfd.h>
#include <unistd.h>

#include "platform/events/fd_watch.h"
#include "platform/utility/utility.h"
#include "sensor_link/link.h"
#include "tests/sensor_link/frames.h"
#include "sensor_link/memory_source.h"

namespace {

std::vector<std::string> reports;

void RecordReport()
{
    reports.emplace_back(linkState.comMessage);
}

// The waits without a time limit end only by their flag: a fault that keeps one
// waiting fails the test after two seconds instead of hanging it.
class Bound {
public:
    explicit Bound(uint16_t& running) : running_(running)
    {
        fd_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
        itimerspec two{};
        two.it_value.tv_sec = 2;
        timerfd_settime(fd_, 0, &two, nullptr);
        watch_ = fdwatch::AddReadWatch(fd_, [this] {
            passed_ = true;
            running_ = 0;
        });
    }
    ~Bound()
    {
        fdwatch::RemoveWatch(watch_);
        close(fd_);
        EXPECT_FALSE(passed_) << "the wait did not end by itself within two seconds";
    }

private:
    uint16_t& running_;
    int fd_ = -1;
    int watch_ = 0;
    bool passed_ = false;
};

int Request(uint8_t order)
{
    linkState.lastOrder = order;
    BuildRequestFrame(order, 0, 0, 0);
    return SendRequest(FRAME_HEADER_SIZE);
}

class ReceiveTest : public ::testing::TestWithParam<MemorySource::Kind> {
protected:
    void SetUp() override
    {
        UseVirtualTime(true);
        ResetLinkState();
        ResetLinkVariant();
        linkVariant.showErrorDisplay = RecordReport;
        reports.clear();
        SetLinkSource(&source_);
    }
    void TearDown() override
    {
        SetLinkSource(nullptr);
        UseVirtualTime(false);
    }
    bool Stream() const { return GetParam() == MemorySource::Kind::Stream; }
    // The sensor's answer to the next request.
    void Answer(const std::string& bytes, int pieceSize = 0)
    {
        source_.SetPieceSize(pieceSize);
        source_.onWrite = [this, bytes](const uint8_t*, int) { source_.Feed(bytes); };
    }

    MemorySource source_{GetParam()};
};

std::string KindName(const ::testing::TestParamInfo<MemorySource::Kind>& info)
{
    return info.param == MemorySource::Kind::Stream ? "Stream" : "Queue";
}

TEST_P(ReceiveTest, ExchangeTakesTheReplyWholeOrInPieces)
{
    const std::string reply = Frame(ORDER_GET_FRAME, 7, Words(16, 1000));
    for (int piece : {0, 1, 3, 8, 9}) {
        SCOPED_TRACE("pieces of " + std::to_string(piece));
        Answer(reply, piece);
        EXPECT_EQ(Request(ORDER_GET_FRAME), 1);
        EXPECT_EQ(linkState.replyArg, 7);
        EXPECT_EQ(linkState.replyLength, 32);
        CopyReplyToRxWords();
        EXPECT_EQ(linkState.rxWords[0], 1000);
        EXPECT_EQ(linkState.rxWords[15], 1015);
    }
    EXPECT_TRUE(reports.empty());
    // Each request went out as built: 55 08 00 00 00 00 AA, then its CRC.
    ASSERT_EQ(source_.Written().size(), 5u * FRAME_HEADER_SIZE);
    EXPECT_EQ(source_.Written()[1], ORDER_GET_FRAME);
}

// What the link refuses never lands past rxFrame, however the bytes come.
TEST_P(ReceiveTest, FailuresAreReportedOnce)
{
    const std::string good = Frame(ORDER_GET_FRAME, 0, Words(16, 1));
    std::string badHeader = good;
    badHeader[7] ^= 0x01;
    std::string badData = good;
    badData[20] ^= 0x01;
    // A header announcing one byte more than rxFrame holds, and as much as it does hold.
    std::vector<uint8_t> oversize(FRAME_HEADER_SIZE + FRAME_MAX_DATA + 1);
    WriteFrameHeader(oversize.data(), ORDER_GET_FRAME, 0, FRAME_MAX_DATA + 1);
    struct Row {
        const char* name;
        std::string reply;
        int answer;
        std::string report;
    } rows[] = {
        {"nothing", "", -1, TEXT_TIMEOUT},
        {"half a header", good.substr(0, 5), -1, TEXT_TIMEOUT},
        {"header without all its data", good.substr(0, 20), -1, TEXT_TIMEOUT},
        {"bad header", badHeader, -1, TEXT_BAD_HEADER},
        {"bad data", badData, -1, TEXT_BAD_DATA},
        {"more data than rxFrame holds", std::string(oversize.begin(), oversize.begin() + FRAME_BUFFER_SIZE), -1,
         TEXT_BAD_HEADER},
        {"error reply 1", Frame(REPLY_ERROR, 1, {}), 1, TEXT_INVALID_ORDER},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        reports.clear();
        Answer(r.reply);
        const double t0 = Timer();
        EXPECT_EQ(Request(ORDER_GET_FRAME), r.answer);
        EXPECT_EQ(reports, std::vector<std::string>{r.report});
        if (r.report == TEXT_TIMEOUT) {
            EXPECT_GT(Timer() - t0, REPLY_TIMEOUT);
        }
        EXPECT_LE(linkState.rxCount, FRAME_BUFFER_SIZE);
    }
}

TEST_P(ReceiveTest, ScanFrameStandsAtTheFrontOfRxFrame)
{
    uint16_t running = 1;
    Bound bound(running);
    const std::string ack = Frame(ORDER_SCAN, 0, {});
    const std::string scan = Frame(ORDER_SCAN, 0, Words(SCAN_FRAME_DATA_BYTES / 2, 100));
    Answer(ack + scan.substr(0, 100), 7);
    BuildRequestFrame(ORDER_SCAN, 0, SCAN_START, 0);
    ASSERT_EQ(SendRequest(FRAME_HEADER_SIZE), 1);
    source_.onWrite = nullptr;
    source_.Feed(scan.substr(100));
    ASSERT_EQ(WaitForScanFrame(running), 1);
    ASSERT_EQ(CheckReplyHeader(), 1);
    EXPECT_EQ(linkState.replyLength, SCAN_FRAME_DATA_BYTES);
    ASSERT_EQ(ReceiveReplyData(), 1);
    CopyReplyToRxWords();
    EXPECT_EQ(linkState.rxWords[0], 100);
    EXPECT_EQ(linkState.rxWords[128], 228);
    if (Stream()) {
        EXPECT_EQ(linkState.rxCount, static_cast<int>(scan.size()));
    }
    EXPECT_TRUE(reports.empty());
}

TEST_P(ReceiveTest, TriggeredFramesThatComeTogetherAreTakenInTurn)
{
    uint16_t running = 1;
    Bound bound(running);
    std::string burst = Frame(ORDER_TRIGGERED_FRAMES, 0, {});
    for (uint16_t i = 0; i < 40; ++i)
        burst += Frame(ORDER_GET_FRAME, 0, Words(16, static_cast<uint16_t>(i * 10)));
    // 40 frames are more than rxFrame holds at once: the stream pauses and resumes.
    Answer(burst);
    BuildRequestFrame(ORDER_TRIGGERED_FRAMES, 0, 1, 0);
    ASSERT_EQ(SendRequest(FRAME_HEADER_SIZE), 1);
    KeepBytesBeyondFrame();
    for (uint16_t i = 0; i < 40; ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        ASSERT_EQ(WaitForStreamedHeader(running), 1);
        ASSERT_EQ(CheckReplyHeader(), 1);
        ASSERT_EQ(ReceiveReplyData(), 1);
        CopyReplyToRxWords();
        EXPECT_EQ(linkState.rxWords[0], i * 10);
        KeepBytesBeyondFrame();
    }
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(source_.Unread(), 0u);
}

// The end of the line ends a wait that has no time limit, with its report.
TEST_P(ReceiveTest, EndOfTheLineEndsTheUnlimitedWaits)
{
    uint16_t running = 1;
    Bound bound(running);
    linkVariant.stopOnError[0] = &running;
    source_.End();
    EXPECT_EQ(WaitForStreamedHeader(running), 0);
    EXPECT_EQ(running, 0);
    EXPECT_EQ(reports, std::vector<std::string>{Stream() ? TEXT_SERVER_CLOSED : TEXT_PORT_ERROR});
}

// A stream the peer closed while the acknowledgement came in can bring no frame: the
// wait that follows ends at once instead of waiting for ever.
TEST_P(ReceiveTest, StreamClosedBeforeTheWaitEndsIt)
{
    if (!Stream())
        GTEST_SKIP() << "a serial line has no peer to close it";
    uint16_t running = 1;
    Bound bound(running);
    source_.onWrite = [this](const uint8_t*, int) {
        source_.Feed(Frame(ORDER_SCAN, 0, {}) + "Un");
        source_.End();
    };
    BuildRequestFrame(ORDER_SCAN, 0, SCAN_START, 0);
    ASSERT_EQ(SendRequest(FRAME_HEADER_SIZE), 1);
    running = 1;
    EXPECT_EQ(WaitForScanFrame(running), 0);
    EXPECT_EQ(reports, std::vector<std::string>{TEXT_SERVER_CLOSED});
}

TEST_P(ReceiveTest, ClearedFlagEndsTheWaitAtOnce)
{
    uint16_t running = 0;
    EXPECT_EQ(WaitForScanFrame(running), 0);
    EXPECT_EQ(WaitForStreamedHeader(running), 0);
    EXPECT_TRUE(reports.empty());
}

INSTANTIATE_TEST_SUITE_P(Sources, ReceiveTest,
                         ::testing::Values(MemorySource::Kind::Queue, MemorySource::Kind::Stream), KindName);

} // namespace
