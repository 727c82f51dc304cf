#include "platform/rs232/rs232.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/events/fd_watch.h"
#include "platform/rs232/serial_devices.h"
#include "platform/utility/utility.h"

// poll() of this program, so that a test can make one call answer what a dying
// line or a failing system gives; every other call goes to the system's.
namespace {
enum class FakePoll { None, HangUp, Fail };
FakePoll fakePoll = FakePoll::None;
int fakePollsAnswered = 0;
} // namespace

extern "C" int poll(pollfd* fds, nfds_t count, int timeoutMs)
{
    using PollFunction = int (*)(pollfd*, nfds_t, int);
    static const auto systemPoll = reinterpret_cast<PollFunction>(dlsym(RTLD_NEXT, "poll"));
    const short wanted = fakePoll == FakePoll::HangUp ? POLLIN : POLLOUT;
    if (fakePoll != FakePoll::None && count == 1 && (fds[0].events & wanted)) {
        const FakePoll answer = fakePoll;
        fakePoll = FakePoll::None;
        ++fakePollsAnswered;
        if (answer == FakePoll::Fail) {
            errno = ENOMEM;
            return -1;
        }
        fds[0].revents = POLLHUP;
        return 1;
    }
    return systemPoll(fds, count, timeoutMs);
}

namespace {

// A port number that no machine has a device for and no mapping names.
constexpr int kUnmappedPort = 200;

// A pseudo-terminal whose slave is COM1 and COM2 (the same device), in a program
// directory of its own; COM3 names a missing device, COM4 a plain file, COM6 a bare name.
class SerialTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char name[256];
        ASSERT_EQ(openpty(&master_, &slave_, name, nullptr, nullptr), 0);
        slaveName_ = name;
        char tmpl[] = "/tmp/lumora-rs232-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        std::ofstream(dir_ + "/plain.txt") << "not a terminal";
        std::ofstream ini(dir_ + "/SerialPorts.ini", std::ios::binary);
        ini << "[PORTS]\r\n"
            << "COM1 = \"" << slaveName_ << "\"\r\n"
            << "com2 = \"" << slaveName_ << "\"\r\n"
            << "COM3 = \"" << dir_ << "/no-such-device\"\r\n"
            << "COM4 = \"" << dir_ << "/plain.txt\"\r\n"
            << "COM6 = \"ttyNoSuchName\"\r\n";
        ini.close();
        SetProjectDirOverride(dir_.c_str());
    }

    void TearDown() override
    {
        for (int port = 1; port <= 6; ++port)
            CloseCom(port);
        SetProjectDirOverride(nullptr);
        if (master_ >= 0)
            close(master_);
        close(slave_);
        std::filesystem::remove_all(dir_);
    }

    void Open(int port = 1, int queueSize = 1024)
    {
        ASSERT_EQ(OpenComConfig(port, "", 115200, 0, 8, 1, queueSize, 1024), 0);
        ASSERT_EQ(SetComTime(port, 2.0), 0);
    }

    void MasterWrite(const std::string& bytes)
    {
        ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    std::string MasterRead(size_t count, int waitMs = 2000)
    {
        std::string out;
        while (out.size() < count) {
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, waitMs) <= 0)
                break;
            char buf[512];
            ssize_t n = read(master_, buf, std::min(sizeof buf, count - out.size()));
            if (n <= 0)
                break;
            out.append(buf, static_cast<size_t>(n));
        }
        return out;
    }

    // Bytes still in the driver, not yet taken into the port's queue.
    int DriverPending()
    {
        int n = -1;
        ioctl(slave_, FIONREAD, &n);
        return n;
    }

    // Waits until the driver holds the bytes the master wrote.
    void WaitDriverHas(int count)
    {
        for (int i = 0; i < 200 && DriverPending() < count; ++i)
            poll(nullptr, 0, 5);
    }

    int master_ = -1;
    int slave_ = -1;
    std::string slaveName_;
    std::string dir_;
};

std::string AllByteValues()
{
    std::string s;
    for (int i = 0; i < 256; ++i)
        s.push_back(static_cast<char>(i));
    return s;
}

TEST_F(SerialTest, RawBytesPassUnchangedBothWays)
{
    Open();
    EXPECT_EQ(SetCTSMode(1, 0), 0);
    EXPECT_EQ(FlushInQ(1), 0);
    EXPECT_EQ(FlushOutQ(1), 0);
    // Every value, the line-discipline specials (NUL, CR, XON, XOFF, ^C, 0xFF) among them.
    std::string bytes = AllByteValues() + std::string("\x00\x0D\x0A\x11\x13\x03\xFF", 7);

    MasterWrite(bytes);
    std::string in(bytes.size(), '\0');
    EXPECT_EQ(ComRd(1, in.data(), static_cast<int>(in.size())), static_cast<int>(bytes.size()));
    EXPECT_EQ(in, bytes);

    EXPECT_EQ(ComWrt(1, bytes.data(), static_cast<int>(bytes.size())),
              static_cast<int>(bytes.size()));
    EXPECT_EQ(MasterRead(bytes.size()), bytes);
    EXPECT_EQ(MasterRead(1, 100), "");  // nothing added (no CR before LF)
    EXPECT_EQ(GetComStat(1), 0);
}

TEST_F(SerialTest, QueueLengthAndReadsThatReachTheirCount)
{
    Open();
    EXPECT_EQ(GetInQLen(1), 0);
    MasterWrite("0123456789");
    WaitDriverHas(10);
    EXPECT_EQ(GetInQLen(1), 10);
    char buf[16] = {};
    EXPECT_EQ(ComRd(1, buf, 4), 4);
    EXPECT_EQ(std::string(buf, 4), "0123");
    EXPECT_EQ(GetInQLen(1), 6);  // the rest stays queued for the next read
    EXPECT_EQ(ComRd(1, buf, 0), 0);

    // Bytes that come in pieces while the read waits.
    std::thread writer([this] {
        for (const char* piece : {"ab", "cd", "ef"}) {
            poll(nullptr, 0, 20);
            MasterWrite(piece);
        }
    });
    EXPECT_EQ(ComRd(1, buf, 12), 12);
    writer.join();
    EXPECT_EQ(std::string(buf, 12), "456789abcdef");
}

TEST_F(SerialTest, ReadTimeOutAnswersThePartCount)
{
    Open();
    ASSERT_EQ(SetComTime(1, 0.2), 0);
    MasterWrite("abc");
    char buf[8] = {};
    EXPECT_EQ(ComRd(1, buf, 8), 3);
    EXPECT_EQ(std::string(buf, 3), "abc");
    EXPECT_EQ(ComRd(1, buf, 8), 0);
    ASSERT_EQ(SetComTime(1, 0.0), 0);
    EXPECT_EQ(ComRd(1, buf, 8), 0);
}

TEST_F(SerialTest, FlushInQDiscardsQueueAndDriver)
{
    Open();
    MasterWrite("old1");
    WaitDriverHas(4);
    EXPECT_EQ(GetInQLen(1), 4);
    MasterWrite("old2");  // still in the driver
    WaitDriverHas(4);
    EXPECT_EQ(FlushInQ(1), 0);
    EXPECT_EQ(GetInQLen(1), 0);
    MasterWrite("new");
    char buf[8] = {};
    EXPECT_EQ(ComRd(1, buf, 3), 3);
    EXPECT_EQ(std::string(buf, 3), "new");
}

TEST_F(SerialTest, FullQueueWaitsInTheDriverAndLosesNothing)
{
    Open(1, 16);
    std::string bytes;
    for (int i = 0; i < 40; ++i)
        bytes.push_back(static_cast<char>('A' + i % 26));
    MasterWrite(bytes);
    WaitDriverHas(40);
    fdwatch::PumpWatches(100);
    EXPECT_EQ(GetInQLen(1), 16);
    // A full queue pauses its watch: pumping with bytes pending runs nothing.
    EXPECT_EQ(fdwatch::PumpWatches(50), 0);
    EXPECT_EQ(GetComStat(1), 0);

    std::string in(40, '\0');
    EXPECT_EQ(ComRd(1, in.data(), 40), 40);
    EXPECT_EQ(in, bytes);
    EXPECT_EQ(GetComStat(1), 0);
}

TEST_F(SerialTest, WatchTakesUpBytesDuringEventProcessing)
{
    Open();
    EXPECT_EQ(fdwatch::PumpWatches(0), 0);
    MasterWrite("wake");
    EXPECT_GE(fdwatch::PumpWatches(2000), 1);
    // The handler moved the bytes out of the driver into the queue.
    EXPECT_EQ(DriverPending(), 0);
    EXPECT_EQ(GetInQLen(1), 4);
}

TEST_F(SerialTest, SecondOpenOfTheSameDeviceIsRefused)
{
    Open(1);
    EXPECT_EQ(OpenComConfig(2, "", 115200, 0, 8, 1, 1024, 1024), RS232_CANNOT_OPEN_PORT);
    EXPECT_EQ(OpenComConfig(5, slaveName_.c_str(), 9600, 0, 8, 1, 1024, 1024),
              RS232_CANNOT_OPEN_PORT);
    // Reopening the same port is allowed: it closes first.
    EXPECT_EQ(OpenComConfig(1, "", 9600, 0, 8, 1, 1024, 1024), 0);
    EXPECT_EQ(CloseCom(1), 0);
    EXPECT_EQ(OpenComConfig(2, "", 57600, 0, 8, 1, 1024, 1024), 0);
}

TEST_F(SerialTest, HangUpShowsAsDeviceGone)
{
    Open();
    MasterWrite("tail");
    WaitDriverHas(4);
    EXPECT_EQ(GetInQLen(1), 4);
    close(master_);
    master_ = -1;
    EXPECT_EQ(GetComStat(1) & COM_STAT_DEVICE_GONE, COM_STAT_DEVICE_GONE);
    EXPECT_EQ(GetComStat(1) & COM_STAT_DEVICE_GONE, COM_STAT_DEVICE_GONE);  // it stays gone
    // What had come is still read; the read does not wait for more from a dead line.
    char buf[8] = {};
    EXPECT_EQ(ComRd(1, buf, 8), 4);
    EXPECT_EQ(std::string(buf, 4), "tail");
    EXPECT_LT(ComWrt(1, "x", 1), 0);
    // A gone port does not keep the event loop busy.
    EXPECT_EQ(fdwatch::PumpWatches(20), 0);
    EXPECT_EQ(CloseCom(1), 0);
}

TEST_F(SerialTest, FailedWriteWaitKeepsAHangUpSeenBefore)
{
    Open();
    ASSERT_EQ(SetComTime(1, 0.5), 0);
    fakePollsAnswered = 0;
    fakePoll = FakePoll::HangUp;
    char byte = 0;
    EXPECT_EQ(ComRd(1, &byte, 1), 0);
    ASSERT_EQ(fakePollsAnswered, 1) << "the read did not wait through poll";
    ASSERT_EQ(GetComStat(1) & COM_STAT_DEVICE_GONE, COM_STAT_DEVICE_GONE);

    // More than the line takes while nobody reads: the write waits, and that wait fails.
    fakePoll = FakePoll::Fail;
    const std::string bytes(1 << 20, 'x');
    ComWrt(1, bytes.data(), static_cast<int>(bytes.size()));
    ASSERT_EQ(fakePollsAnswered, 2) << "the write did not wait through poll";
    EXPECT_EQ(GetComStat(1) & COM_STAT_DEVICE_GONE, COM_STAT_DEVICE_GONE);
}

TEST_F(SerialTest, ErrorCodes)
{
    struct Case {
        int port;
        long baud;
        int expected;
    } cases[] = {
        {0, 115200, RS232_INVALID_PORT_NUMBER},
        {-1, 115200, RS232_INVALID_PORT_NUMBER},
        {256, 115200, RS232_INVALID_PORT_NUMBER},
        {1, 4800, RS232_INVALID_BAUDRATE},
        {1, 230400, RS232_INVALID_BAUDRATE},
        {1, 0, RS232_INVALID_BAUDRATE},
        {3, 115200, RS232_NO_SERIAL_PORT_FOUND},  // mapped device missing
        {4, 115200, RS232_NO_SERIAL_PORT_FOUND},  // mapped file is no serial device
        {kUnmappedPort, 115200, RS232_NO_SERIAL_PORT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("port " + std::to_string(c.port) + " baud " + std::to_string(c.baud));
        EXPECT_EQ(OpenComConfig(c.port, "", c.baud, 0, 8, 1, 1024, 1024), c.expected);
    }

    // A port that is not open.
    char buf[4];
    EXPECT_EQ(GetInQLen(7), RS232_PORT_NOT_OPEN);
    EXPECT_EQ(GetComStat(7), RS232_PORT_NOT_OPEN);
    EXPECT_EQ(ComRd(7, buf, 4), RS232_PORT_NOT_OPEN);
    EXPECT_EQ(ComWrt(7, "x", 1), RS232_PORT_NOT_OPEN);
    EXPECT_EQ(SetComTime(7, 2.0), RS232_PORT_NOT_OPEN);
    EXPECT_EQ(SetCTSMode(7, 0), RS232_PORT_NOT_OPEN);
    EXPECT_EQ(FlushInQ(7), RS232_PORT_NOT_OPEN);
    EXPECT_EQ(FlushOutQ(7), RS232_PORT_NOT_OPEN);
    EXPECT_EQ(CloseCom(7), 0);
    EXPECT_EQ(GetInQLen(0), RS232_INVALID_PORT_NUMBER);
}

TEST_F(SerialTest, PermissionDeniedCannotOpen)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root opens any device";
    ASSERT_EQ(fchmod(slave_, 0), 0);
    EXPECT_EQ(OpenComConfig(1, "", 115200, 0, 8, 1, 1024, 1024), RS232_CANNOT_OPEN_PORT);
}

TEST_F(SerialTest, DeviceNames)
{
    EXPECT_EQ(std::string(ComPortDeviceName(1)), slaveName_);
    EXPECT_EQ(std::string(ComPortDeviceName(2)), slaveName_);  // tags are case-blind
    EXPECT_EQ(std::string(ComPortDeviceName(6)), "/dev/ttyNoSuchName");
    EXPECT_EQ(std::string(ComPortDeviceName(0)), "");
    EXPECT_EQ(std::string(ComPortDeviceName(kUnmappedPort)), "");
}

TEST(SerialDevices, DefaultNumberingIsUartsThenUsbThenAcmByNumber)
{
    std::vector<std::string> names = {"ttyUSB1", "ttyS10", "ttyACM0", "ttyS2", "console",
                                      "ttyUSB0", "tty1",   "ttyS",    "ttySx1", "ttyS1",
                                      "ttyACM10", "ttyACM2"};
    std::vector<std::string> expected = {"ttyS1",   "ttyS2",   "ttyS10",  "ttyUSB0",
                                         "ttyUSB1", "ttyACM0", "ttyACM2", "ttyACM10"};
    EXPECT_EQ(rs232::OrderSerialDevices(names), expected);
}

} // namespace
