// The link's waits on the real event dispatcher, over a pty and over TCP: a peer of
// our own sends exactly the bytes a case needs, in one piece, so a wait that sleeps
// with its bytes already there, or that lets a nested exchange move its clock, shows.
// Nothing here polls: the only other wake-up of the loop is each case's bound, and a
// case that needs it has failed.
#include <gtest/gtest.h>

#include <QTimer>

#include <atomic>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/rs232/rs232.h"
#include "platform/tcp/tcp.h"
#include "platform/ui/test_driver.h"
#include "platform/ui/ui.h"
#include "platform/utility/utility.h"
#include "sensor_link/link.h"
#include "tests/sensor_link/frames.h"

namespace {

enum class Transport { Tcp, Pty };

std::vector<std::string> reports;

void RecordReport()
{
    reports.emplace_back(linkState.comMessage);
}

double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

// Answers each request, by its order, with scripted bytes written in one piece (none:
// no answer). Runs in a thread of its own, as a sensor would.
class Peer {
public:
    ~Peer() { Stop(); }

    void Answer(uint8_t order, std::string bytes)
    {
        std::lock_guard lock(mu_);
        script_[order] = std::move(bytes);
    }

    // TCP: listens on loopback; answers the port.
    int ListenTcp()
    {
        listen_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listen_, 1) != 0)
            return -1;
        socklen_t n = sizeof a;
        getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &n);
        thread_ = std::thread([this] {
            pollfd p{listen_, POLLIN, 0};
            while (!stop_ && poll(&p, 1, 50) >= 0)
                if (p.revents & POLLIN) {
                    fd_ = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
                    break;
                }
            Serve();
        });
        return ntohs(a.sin_port);
    }

    // A pty: answers the path of its terminal side.
    std::string OpenPty()
    {
        int master = -1, slave = -1;
        char name[256] = {};
        if (openpty(&master, &slave, name, nullptr, nullptr) != 0)
            return "";
        close(slave);  // the link opens it by name
        fd_ = master;
        thread_ = std::thread([this] { Serve(); });
        return name;
    }

    void Stop()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (fd_ >= 0)
            close(fd_);
        if (listen_ >= 0)
            close(listen_);
        fd_ = listen_ = -1;
    }

private:
    void Serve()
    {
        std::string in;
        char buffer[512];
        pollfd p{fd_, POLLIN, 0};
        while (!stop_ && fd_ >= 0) {
            if (poll(&p, 1, 50) <= 0)
                continue;
            const ssize_t n = read(fd_, buffer, sizeof buffer);
            if (n <= 0) {
                if (n < 0 && (errno == EAGAIN || errno == EINTR || errno == EIO))
                    continue;  // a pty without its terminal side open reads EIO
                return;
            }
            in.append(buffer, static_cast<size_t>(n));
            while (in.size() >= FRAME_HEADER_SIZE) {
                const FrameHeader h = DecodeFrameHeader(reinterpret_cast<const uint8_t*>(in.data()));
                const size_t whole = FRAME_HEADER_SIZE + h.length;
                if (in.size() < whole)
                    break;
                in.erase(0, whole);
                std::string answer;
                {
                    std::lock_guard lock(mu_);
                    auto it = script_.find(h.order);
                    if (it != script_.end())
                        answer = it->second;
                }
                if (!answer.empty() && write(fd_, answer.data(), answer.size()) != static_cast<ssize_t>(answer.size()))
                    ADD_FAILURE() << "the peer could not write its answer in one piece";
            }
        }
    }

    std::mutex mu_;
    std::map<uint8_t, std::string> script_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    int fd_ = -1;
    int listen_ = -1;
};

// A wait that is still waiting when the bound passes has missed its bytes: the bound
// ends it through its flag and the case fails.
class Bound {
public:
    Bound(int ms, uint16_t& running)
    {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, [this, &running] {
            passed = true;
            running = 0;
        });
        timer_.start(ms);
    }
    bool passed = false;

private:
    QTimer timer_;
};

class WaitTest : public ::testing::TestWithParam<Transport> {
protected:
    void SetUp() override
    {
        ASSERT_EQ(InitRunTime(0, nullptr, CallbackTable{}), 1);
        char pattern[] = "/tmp/link-waits-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        SetProjectDirOverride(dir_.c_str());
        ResetLinkState();
        ResetLinkVariant();
        linkVariant.showErrorDisplay = RecordReport;
        reports.clear();
    }

    void TearDown() override
    {
        if (linkState.tcpConnected)
            DisconnectFromTCPServer(linkState.tcpHandle);
        CloseCom(linkState.settings.comPort);
        peer_.Stop();
        SetProjectDirOverride(nullptr);
        std::filesystem::remove_all(dir_);
    }

    void Open()
    {
        ComSettings& s = linkState.settings;
        if (GetParam() == Transport::Tcp) {
            const int port = peer_.ListenTcp();
            ASSERT_GT(port, 0);
            s.comProtocol = PROTOCOL_TCPIP;
            std::strcpy(s.ipAdress, "127.0.0.1");
            linkState.tcpPort = port;
            ConnectTcpServer();
        } else {
            const std::string tty = peer_.OpenPty();
            ASSERT_FALSE(tty.empty());
            std::ofstream(dir_ + "/SerialPorts.ini") << "[PORTS]\r\nCOM1 = \"" << tty << "\"\r\n";
            s.comProtocol = PROTOCOL_RS232;
            s.comPort = 1;
            OpenComPort();
        }
        ASSERT_GE(linkState.comStatus, 0);
    }

    static int Request(uint8_t order, uint16_t argument = 0)
    {
        linkState.lastOrder = order;
        BuildRequestFrame(order, 0, argument, 0);
        return SendRequest(FRAME_HEADER_SIZE);
    }

    std::string dir_;
    Peer peer_;
};

std::string Name(const ::testing::TestParamInfo<Transport>& info)
{
    return info.param == Transport::Tcp ? "Tcp" : "Pty";
}

} // namespace

// The acknowledgement and two triggered frames in one piece: by the time the frame
// waits begin, the bytes are in the serial queue (or in rxFrame), and no descriptor
// will wake the loop again.
TEST_P(WaitTest, FramesThatCameWithTheAcknowledgementEndTheirWaitsAtOnce)
{
    Open();
    const std::string first = Frame(ORDER_TRIGGERED_FRAMES, 0, Words(7, 100));
    const std::string second = Frame(ORDER_TRIGGERED_FRAMES, 0, Words(7, 200));
    peer_.Answer(ORDER_TRIGGERED_FRAMES, Frame(ORDER_TRIGGERED_FRAMES, 1, {}) + first + second);
    ASSERT_EQ(Request(ORDER_TRIGGERED_FRAMES, 1), 1);

    uint16_t running = 1;
    Bound bound(3000, running);
    KeepBytesBeyondFrame();
    std::vector<uint16_t> firstWords;
    for (int frame = 0; frame < 2; ++frame) {
        ASSERT_EQ(WaitForStreamedHeader(running), 1) << "frame " << frame << ": the wait ended without it";
        ASSERT_EQ(CheckReplyHeader(), 1);
        ASSERT_EQ(ReceiveReplyData(), 1);
        CopyReplyToRxWords();
        firstWords.push_back(linkState.rxWords[0]);
        KeepBytesBeyondFrame();
    }
    EXPECT_FALSE(bound.passed) << "a frame wait slept with its bytes already there";
    EXPECT_EQ(firstWords, (std::vector<uint16_t>{100, 200}));
    EXPECT_TRUE(reports.empty());
}

// The scan frame that comes with the acknowledgement of its start.
TEST_P(WaitTest, AScanFrameThatCameWithItsAcknowledgementEndsTheWaitAtOnce)
{
    Open();
    std::vector<uint8_t> ring = Words(128, 1000);
    ring.push_back(5);
    ring.push_back(0);
    peer_.Answer(ORDER_SCAN, Frame(ORDER_SCAN, SCAN_START, {}) + Frame(ORDER_SCAN, 0, ring));
    ASSERT_EQ(Request(ORDER_SCAN, SCAN_START), 1);

    uint16_t running = 1;
    Bound bound(3000, running);
    ASSERT_EQ(WaitForScanFrame(running), 1) << "the scan wait ended without its frame";
    ASSERT_EQ(CheckReplyHeader(), 1);
    ASSERT_EQ(linkState.replyLength, SCAN_FRAME_DATA_BYTES);
    ASSERT_EQ(ReceiveReplyData(), 1);
    CopyReplyToRxWords();
    EXPECT_FALSE(bound.passed) << "the scan wait slept with its frame already there";
    EXPECT_EQ(linkState.rxWords[0], 1000);
    EXPECT_EQ(linkState.rxWords[128], 5);
    EXPECT_TRUE(reports.empty());
}

// An exchange nested in a reply wait (as BREAK SCAN during the scan frame's data) does
// not move the outer wait's clock: the outer one times out at its own limit, and it
// sleeps meanwhile instead of spinning.
TEST_P(WaitTest, ANestedExchangeLeavesTheOuterWaitItsOwnLimit)
{
    Open();
    // A header that announces data that never come.
    peer_.Answer(ORDER_GET_FRAME, Frame(ORDER_GET_FRAME, 0, Words(7, 0)).substr(0, FRAME_HEADER_SIZE));
    peer_.Answer(ORDER_SCAN, Frame(ORDER_SCAN, SCAN_BREAK, {}));

    int nested = 0;
    QTimer inner;
    inner.setSingleShot(true);
    QObject::connect(&inner, &QTimer::timeout, [&] { nested = Request(ORDER_SCAN, SCAN_BREAK); });
    inner.start(1500);

    const double cpuBefore = ThreadCpuSeconds();
    const double start = Timer();
    const int answer = Request(ORDER_GET_FRAME);
    const double took = Timer() - start;
    const double cpu = ThreadCpuSeconds() - cpuBefore;

    EXPECT_EQ(nested, 1);
    EXPECT_EQ(answer, -1);
    EXPECT_EQ(reports, std::vector<std::string>{TEXT_TIMEOUT});
    // The limit counts from the header; with the nested exchange's clock it would end
    // 1.5 s later. The serial read after the time-out waits out the port's own time-out.
    const double end = REPLY_TIMEOUT + (GetParam() == Transport::Pty ? PORT_TIMEOUT : 0.0);
    EXPECT_GE(took, end);
    EXPECT_LT(took, end + 0.9) << "the outer wait ran past its own limit";
    EXPECT_LT(cpu, 0.5) << "the outer wait spun for " << cpu << " s of CPU";
}

// From the quit on, a wait without a limit ends at once, also one whose running flag
// was set after the quit (a start whose acknowledgement came late); a reply wait runs
// as before, so an exchange that has begun (a stop, a write) still gets its reply.
TEST_P(WaitTest, AQuitEndsTheWaitsWithoutALimitOnly)
{
    Open();
    peer_.Answer(ORDER_SCAN, Frame(ORDER_SCAN, SCAN_BREAK, {}));
    uint16_t running = 0;
    int scan = -1, streamed = -1, reply = -1;
    bool boundPassed = true;
    ui_test::After(0, [&] {
        QuitUserInterface(0);
        running = 1;
        Bound bound(3000, running);
        scan = WaitForScanFrame(running);
        streamed = WaitForStreamedHeader(running);
        reply = Request(ORDER_SCAN, SCAN_BREAK);
        boundPassed = bound.passed;
    });
    EXPECT_EQ(RunUserInterface(), 0);
    EXPECT_FALSE(boundPassed) << "a wait without a limit outlived the quit";
    EXPECT_EQ(scan, 0);
    EXPECT_EQ(streamed, 0);
    EXPECT_EQ(running, 1);
    EXPECT_EQ(reply, 1) << "the reply wait ended on the quit";
    EXPECT_TRUE(reports.empty());
}

INSTANTIATE_TEST_SUITE_P(Transports, WaitTest, ::testing::Values(Transport::Tcp, Transport::Pty), Name);
