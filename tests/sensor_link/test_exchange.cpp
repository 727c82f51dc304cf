// The request exchange against the simulated sensor over TCP and over a pty, with
// no program around it: the variant has no controls, and its error display records
// each report with the text it was given.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/rs232/rs232.h"
#include "platform/tcp/tcp.h"
#include "platform/ui/test_driver.h"
#include "platform/ui/ui.h"
#include "platform/utility/utility.h"
#include "sensor_link/link.h"
#include "tools/sensor_sim/sim_sensor.h"

using namespace sensor_sim;

namespace {

// The parameter of LinkTest: Tcp reaches the simulated sensor through its TCP server, Pty through
// a pseudo-terminal that a SerialPorts.ini in the test's project directory names as COM1.
enum class Transport { Tcp, Pty };

// Every text the error display was given, in order; tests clear it before the steps whose reports
// they compare.
std::vector<std::string> reports;

// Installed as linkVariant.showErrorDisplay, so each report is recorded as whatever
// linkState.comMessage holds at that moment; a variant that writes no text leaves the earlier
// message to be recorded again.
void RecordReport()
{
    reports.emplace_back(linkState.comMessage);
}

class LinkTest : public ::testing::TestWithParam<Transport> {
protected:
    // Each test starts with a fresh runtime, a new temporary project directory, and link state and
    // variant reset; the display recorder is set after ResetLinkVariant, which would otherwise
    // replace it.
    void SetUp() override
    {
        ASSERT_EQ(InitRunTime(0, nullptr, CallbackTable{}), 1);
        // mkdtemp replaces the XXXXXX in place, so pattern then names the directory it created.
        char pattern[] = "/tmp/link-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        SetProjectDirOverride(dir_.c_str());
        ResetLinkState();
        ResetLinkVariant();
        linkVariant.showErrorDisplay = RecordReport;
        reports.clear();
    }

    // Closes whichever transport is open, then drops the sensor and removes the directory;
    // IdentificationIsCutToItsBuffers calls TearDown and SetUp between its rows, so the pair must
    // be able to run again in the same test.
    void TearDown() override
    {
        if (linkState.tcpConnected)
            DisconnectFromTCPServer(linkState.tcpHandle);
        CloseCom(linkState.settings.comPort);
        sim_.reset();
        SetProjectDirOverride(nullptr);
        std::filesystem::remove_all(dir_);
    }

    // Starts the sensor and opens the link to it.
    void Open(SimOptions options = {})
    {
        // A new sensor for each Open, built from the caller's options, such as the identification
        // text it sends.
        sim_ = std::make_unique<SimSensor>(options);
        ComSettings& s = linkState.settings;
        if (GetParam() == Transport::Tcp) {
            // Port 0 lets the sensor's server pick a free port; the link is pointed at whichever
            // port comes back.
            const int port = sim_->StartTcp(0);
            ASSERT_GT(port, 0);
            s.comProtocol = PROTOCOL_TCPIP;
            std::strcpy(s.ipAdress, "127.0.0.1");
            linkState.tcpPort = port;
            ConnectTcpServer();
        } else {
            // The ini maps COM1 to the pty's link path with CRLF line ends, and comPort 1 selects
            // that entry.
            const std::string link = dir_ + "/sensor-pty";
            ASSERT_FALSE(sim_->StartPty(link).empty());
            std::ofstream(dir_ + "/SerialPorts.ini") << "[PORTS]\r\nCOM1 = \"" << link << "\"\r\n";
            s.comProtocol = PROTOCOL_RS232;
            s.comPort = 1;
            OpenComPort();
        }
        // Both transports must open without an error status and without any report, so every later
        // report comes from the exchange itself.
        ASSERT_GE(linkState.comStatus, 0);
        ASSERT_TRUE(reports.empty());
    }

    // Records the order in linkState.lastOrder, builds a header-only request and sends its 8
    // bytes; the result is SendRequest's answer, which the tests expect to be 1 or -1.
    static int Request(uint8_t order)
    {
        linkState.lastOrder = order;
        BuildRequestFrame(order, 0, 0, 0);
        return SendRequest(8);
    }

    std::string dir_;
    std::unique_ptr<SimSensor> sim_;
};

std::string Name(const ::testing::TestParamInfo<Transport>& info)
{
    return info.param == Transport::Tcp ? "Tcp" : "Pty";
}

// One exchange to provoke: the fault the sensor applies, the order sent, the expected answer, and
// the expected reports per transport, which differ where TCP also reports the server's close.
struct FailureRow {
    const char* name;
    FaultSetting fault;
    uint8_t order;
    int answer;
    std::vector<std::string> tcpReports;
    std::vector<std::string> ptyReports;
    int settleMs = 100;  // until the sensor has sent what is still due
};

// The scope is left empty here; FailureRows sets it from each row's order.
FaultSetting Fault(FaultKind kind, int value = 0, int value2 = 0)
{
    return FaultSetting{kind, value, value2, {}};
}

} // namespace

// Every way an exchange can end, once each: its answer and what the error display was given.
TEST_P(LinkTest, FailureRows)
{
    // Short names for the three texts most rows expect.
    const std::string T = TEXT_TIMEOUT, H = TEXT_BAD_HEADER, D = TEXT_BAD_DATA;
    // An error reply counts as an answer, 1: codes 1 and 2 are reported with their texts, while
    // code 7 brings no report in the default variant.
    const std::vector<FailureRow> rows = {
        {"good reply", Fault(FaultKind::LateReply, 0), ORDER_GET_FRAME, 1, {}, {}},
        {"reply in pieces, in time", Fault(FaultKind::SplitReply, 3, 40), ORDER_GET_FRAME, 1, {}, {}},
        {"no reply", Fault(FaultKind::Silent), ORDER_GET_FRAME, -1, {T}, {T}},
        // 5 header bytes at once, the other 3 after 3.5 s: late, though the serial read then gets all 8.
        {"header in time in part only", Fault(FaultKind::SplitReply, 5, 3500), ORDER_STORE_EEPROM, -1, {T}, {T}, 1000},
        {"bad header", Fault(FaultKind::BadHeaderCrc), ORDER_GET_FRAME, -1, {H}, {H}},
        {"bad data", Fault(FaultKind::BadDataCrc), ORDER_GET_FRAME, -1, {D}, {D}},
        {"error reply 1", Fault(FaultKind::ErrorReply, 1), ORDER_GET_FRAME, 1, {TEXT_INVALID_ORDER}, {TEXT_INVALID_ORDER}},
        {"error reply 2", Fault(FaultKind::ErrorReply, 2), ORDER_GET_FRAME, 1, {TEXT_CONTROL_UNIT_ERROR},
         {TEXT_CONTROL_UNIT_ERROR}},
        {"error reply 7", Fault(FaultKind::ErrorReply, 7), ORDER_GET_FRAME, 1, {}, {}},
        {"more data than the frame holds", Fault(FaultKind::OversizeLength, 1017), ORDER_GET_FRAME, -1, {H}, {H}},
        {"connection lost while waiting", Fault(FaultKind::Disconnect, 0), ORDER_GET_FRAME, -1,
         {TEXT_SERVER_CLOSED, T}, {T}},
    };
    // One link serves every row, so each row also checks that the rows before it left nothing
    // behind.
    Open();
    for (const FailureRow& row : rows) {
        SCOPED_TRACE(row.name);
        reports.clear();
        FaultSetting f = row.fault;
        f.scope = {row.order, 1};
        sim_->SetFault(f);
        // Kept so a refused header can be checked not to have overwritten replyArg.
        const uint16_t argBefore = linkState.replyArg;
        EXPECT_EQ(Request(row.order), row.answer);
        EXPECT_EQ(reports, GetParam() == Transport::Tcp ? row.tcpReports : row.ptyReports);
        // For an error reply the error code arrives as the reply's argument, so replyArg equals
        // the fault's value.
        if (row.fault.kind == FaultKind::ErrorReply) {
            EXPECT_EQ(linkState.replyOrder, REPLY_ERROR);
            EXPECT_EQ(linkState.replyArg, row.fault.value);
        } else if (row.answer == -1 && row.fault.kind != FaultKind::Silent) {
            // A refused header leaves the fields of the last accepted one.
            EXPECT_EQ(linkState.replyArg, argBefore);
        }
        // Nothing of a refused reply is left for the next exchange.
        ui_test::RunFor(row.settleMs);
        // Faults are cleared only after the settle wait, so the bytes still due from the faulted
        // reply are sent while the fault still applies.
        sim_->ClearFaults();
    }
    // The last row disconnects, so at the end the sensor counts as unconnected and on TCP the
    // handle is cleared to 0.
    EXPECT_LE(linkState.rxCount, FRAME_BUFFER_SIZE);
    EXPECT_EQ(linkState.sensorConnected, 0);
    if (GetParam() == Transport::Tcp) {
        EXPECT_EQ(linkState.tcpConnected, 0);
        EXPECT_EQ(linkState.tcpHandle, 0u);
    }
}

// replyLength is preset to 99 so the check shows the reply header set it to 0, and the exchange
// answered 1 without waiting for data.
TEST_P(LinkTest, ReplyWithoutDataIsAnsweredWithoutADataWait)
{
    Open();
    linkState.replyLength = 99;
    EXPECT_EQ(Request(ORDER_STORE_EEPROM), 1);
    EXPECT_EQ(linkState.replyLength, 0);
    EXPECT_TRUE(reports.empty());
}

// An identification longer than comMessage holds is cut; firmwareVersion keeps what the variant says.
TEST_P(LinkTest, IdentificationIsCutToItsBuffers)
{
    // textLength is the identification the sensor sends, keep the variant's firmwareVersionLength,
    // shown and kept the expected lengths; for example 300 characters with keep 71 show 255 in
    // comMessage and keep 71, while 100 characters with keep 255 keep all 100.
    struct Row {
        size_t textLength;
        int keep;
        size_t shown, kept;
    };
    for (const Row& r : {Row{100, 71, 100, 71}, Row{100, 255, 100, 100}, Row{300, 71, 255, 71},
                         Row{300, 255, 255, 255}}) {
        SCOPED_TRACE(std::to_string(r.textLength) + " characters, " + std::to_string(r.keep) + " kept");
        SimOptions o;
        o.identification = std::string(r.textLength, 'L');
        Open(o);
        linkVariant.firmwareVersionLength = r.keep;
        ReadFirmwareVersion();
        EXPECT_EQ(std::strlen(linkState.comMessage), r.shown);
        EXPECT_EQ(std::strlen(linkState.firmwareVersion), r.kept);
        EXPECT_TRUE(reports.empty());
        // Each row needs its own sensor with its own identification, so the fixture is torn down
        // and set up again; the fixture's own TearDown still runs after the last row.
        TearDown();
        SetUp();
    }
}

// The compensation program's variant: no texts from the exchange, every error reply reported.
TEST_P(LinkTest, VariantWithoutTextsReportsEveryErrorReply)
{
    // With exchangeWritesMessages off, comMessage keeps "before", so all three reports record it:
    // error reply 7, reported only because reportAllErrorReplies is set, error reply 1 and the bad
    // header.
    Open();
    linkVariant.exchangeWritesMessages = false;
    linkVariant.reportAllErrorReplies = true;
    std::strcpy(linkState.comMessage, "before");
    sim_->SetErrorReply(7, {ORDER_GET_FRAME, 1});
    EXPECT_EQ(Request(ORDER_GET_FRAME), 1);
    sim_->SetErrorReply(1, {ORDER_GET_FRAME, 1});
    EXPECT_EQ(Request(ORDER_GET_FRAME), 1);
    sim_->SetBadHeaderCrc({ORDER_GET_FRAME, 1});
    EXPECT_EQ(Request(ORDER_GET_FRAME), -1);
    EXPECT_EQ(reports, (std::vector<std::string>{"before", "before", "before"}));
}

// Every LinkTest runs once per transport, with the names from Name as suffixes.
INSTANTIATE_TEST_SUITE_P(Transports, LinkTest, ::testing::Values(Transport::Tcp, Transport::Pty), Name);

// Instantiated for Tcp only, since its tests use the link's TCP handle and the TCP callback
// directly.
class LinkTcpTest : public LinkTest {};

// The receive buffer is made full with 0x5A in every byte; the request is written straight to the
// handle, so the reply reaches the link only through the TCP callback, and after 200 ms neither
// the count nor any byte may have changed.
TEST_P(LinkTcpTest, FullFrameStoresNothingMore)
{
    Open();
    std::memset(linkState.rxFrame, 0x5A, sizeof linkState.rxFrame);
    linkState.rxCount = FRAME_BUFFER_SIZE;
    BuildRequestFrame(ORDER_GET_FRAME, 0, 0, 0);
    ClientTCPWrite(linkState.tcpHandle, linkState.txFrame, 8, TCP_WRITE_TIMEOUT_MS);
    ASSERT_TRUE(sim_->WaitForRequests(1, 2000));
    ui_test::RunFor(200);
    EXPECT_EQ(linkState.rxCount, FRAME_BUFFER_SIZE);
    for (uint8_t b : linkState.rxFrame)
        ASSERT_EQ(b, 0x5A);
}

// A conversation that is no longer the link (here one opened beside it with the link's
// callback, as one left from an earlier connection would be): a reply that comes on it
// is not stored, the server's close of it reports nothing, and it is ended on this
// side; the link goes on.
TEST_P(LinkTcpTest, AConversationThatIsNoLongerTheLinkIsNotHeard)
{
    // Upper limit for each wait on the second sensor and for the end of the old conversation.
    constexpr int kBoundMs = 30000;
    Open();
    for (const bool reply : {false, true}) {
        SCOPED_TRACE(reply ? "a reply, then the close" : "the close");
        // A second sensor, connected with the link's own callback CBF_TcpClient but under a handle
        // other than linkState.tcpHandle.
        SimSensor old;
        const int port = old.StartTcp(0);
        ASSERT_GT(port, 0);
        unsigned stale = 0;
        ASSERT_EQ(ConnectToTCPServer(&stale, port, "127.0.0.1", CBF_TcpClient, nullptr, TCP_CONNECT_TIMEOUT_MS), 0);
        ASSERT_NE(stale, linkState.tcpHandle);
        ASSERT_TRUE(old.WaitForClient(true, kBoundMs));

        // Any byte stored from the old conversation would change the 0x5A fill or the zero count.
        std::memset(linkState.rxFrame, 0x5A, sizeof linkState.rxFrame);
        linkState.rxCount = 0;
        if (reply) {
            BuildRequestFrame(ORDER_GET_VERSION, 0, 0, 0);
            ASSERT_EQ(ClientTCPWrite(stale, linkState.txFrame, 8, TCP_WRITE_TIMEOUT_MS), 8);
            ASSERT_TRUE(old.WaitForRequests(1, kBoundMs));
        }
        // The sensor closes its side, and the wait makes sure the close has happened before the
        // link's events are processed.
        old.DropClient();
        ASSERT_TRUE(old.WaitForClient(false, kBoundMs)) << "the sensor did not drop its client";

        // Events are processed until this side has ended the conversation.
        const auto open = [&] { return ClientTCPRead(stale, nullptr, 0, 0) != kTCP_InvalidParameter; };
        const double end = Timer() + kBoundMs / 1000.0;
        while (open() && Timer() < end)
            ProcessSystemEventsUntil(end);
        EXPECT_FALSE(open()) << "the old conversation was not ended within " << kBoundMs << " ms";
        EXPECT_TRUE(reports.empty()) << reports.front();
        EXPECT_EQ(linkState.rxCount, 0);
        for (uint8_t b : linkState.rxFrame)
            ASSERT_EQ(b, 0x5A);
        // The link's own connection is untouched and still answers a request without any report.
        EXPECT_EQ(linkState.tcpConnected, 1);
        EXPECT_EQ(Request(ORDER_GET_VERSION), 1);
        EXPECT_TRUE(reports.empty());
        reports.clear();
    }
}

INSTANTIATE_TEST_SUITE_P(Tcp, LinkTcpTest, ::testing::Values(Transport::Tcp), Name);

// Three opening failures with their reports in order: COM3 maps to a path that does not exist,
// port 0 is refused as a number, and the TCP port belonged to a sensor that is already gone.
TEST(LinkOpening, FailuresAreReportedWithTheirTexts)
{
    ASSERT_EQ(InitRunTime(0, nullptr, CallbackTable{}), 1);
    ResetLinkState();
    ResetLinkVariant();
    reports.clear();
    linkVariant.showErrorDisplay = RecordReport;
    char pattern[] = "/tmp/link-open-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    SetProjectDirOverride(pattern);
    std::ofstream(std::string(pattern) + "/SerialPorts.ini") << "[PORTS]\r\nCOM3 = \"/nonexistent/tty\"\r\n";

    linkState.settings.comPort = 3;
    OpenComPort();
    EXPECT_EQ(linkState.comStatus, RS232_NO_SERIAL_PORT_FOUND);
    linkState.settings.comPort = 0;
    OpenComPort();
    EXPECT_EQ(linkState.comStatus, RS232_INVALID_PORT_NUMBER);

    // The probe's block ends before the connect, so the port it was given has no listener, which
    // the expected FailedToConnect relies on.
    int port;
    {
        SimSensor probe;
        port = probe.StartTcp(0);
    }
    std::strcpy(linkState.settings.ipAdress, "127.0.0.1");
    linkState.tcpPort = port;
    ConnectTcpServer();
    EXPECT_EQ(linkState.tcpConnected, 0);
    EXPECT_EQ(reports, (std::vector<std::string>{"No serial port found", "Invalid port number", "FailedToConnect"}));
    SetProjectDirOverride(nullptr);
    std::filesystem::remove_all(pattern);
}

// The port text as ConnectSensor takes it, against a sensor listening at one port:
// a number beyond 32 bits must not wrap round to that port.
TEST(LinkOpening, PortTextsBeyondThePortRangeAreRefused)
{
    // Each row pairs a port text with its expected report and connection; (1 << 32) + port would
    // equal port if cut to 32 bits, and 65536 + port if cut to 16, so both must be refused.
    ASSERT_EQ(InitRunTime(0, nullptr, CallbackTable{}), 1);
    SimSensor sim;
    const int port = sim.StartTcp(0);
    ASSERT_GT(port, 0);
    struct Row {
        std::string text;
        std::vector<std::string> reports;
        int connected;
    } rows[] = {
        {std::to_string(port), {}, 1},
        {std::to_string((1LL << 32) + port), {"InvalidParameter"}, 0},
        {std::to_string((1LL << 33) + port), {"InvalidParameter"}, 0},
        {"99999999999999999999999", {"InvalidParameter"}, 0},
        {std::to_string(65536 + port), {"InvalidParameter"}, 0},
        {"-" + std::to_string(port), {"InvalidParameter"}, 0},
        {"ten", {"FailedToConnect"}, 0},  // not a number: port 0
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        ResetLinkState();
        ResetLinkVariant();
        linkVariant.showErrorDisplay = RecordReport;
        reports.clear();
        // The sensor's request log is emptied per row, so a non-empty log after ConnectSensor
        // shows that this row's connection reached it.
        sim.ClearRequests();
        linkState.settings.comProtocol = PROTOCOL_TCPIP;
        std::strcpy(linkState.settings.ipAdress, "127.0.0.1");
        std::strcpy(linkState.settings.portNumberText, row.text.c_str());
        ConnectSensor();
        EXPECT_EQ(reports, row.reports);
        EXPECT_EQ(linkState.tcpConnected, row.connected);
        EXPECT_EQ(sim.Requests().empty(), row.connected == 0) << "the sensor was reached";
        // Disconnected so the next row starts without a connection.
        if (linkState.tcpConnected)
            DisconnectFromTCPServer(linkState.tcpHandle);
    }
}

// The texts are compared as they stand; index 9 gives linkVariant.fallbackBaudrate, 115200 after a
// reset and 19200 once it is set, and the variant is reset again so later tests see the default.
TEST(LinkOpening, ErrorTextsAndBaudrates)
{
    EXPECT_STREQ(Rs232ErrorText(-4), "Unknown I/0 error");
    EXPECT_STREQ(Rs232ErrorText(-99), "Timeout");
    EXPECT_STREQ(Rs232ErrorText(-5), "RS-232 error!");
    EXPECT_STREQ(TcpErrorText(-11), "TimeOutError");
    EXPECT_STREQ(TcpErrorText(-20), "InfoNotAvailable");
    EXPECT_STREQ(TcpErrorText(-21), "Connection to server failed");
    ResetLinkVariant();
    EXPECT_EQ(BaudrateOfIndex(0), 9600);
    EXPECT_EQ(BaudrateOfIndex(4), 115200);
    EXPECT_EQ(BaudrateOfIndex(9), 115200);
    linkVariant.fallbackBaudrate = 19200;
    EXPECT_EQ(BaudrateOfIndex(9), 19200);
    ResetLinkVariant();
}

// Five data bytes give two whole words, low byte first, so 0x01 0x02 becomes 0x0201; the odd fifth
// byte is dropped, and the 0xFFFF fill in txWords[2] shows nothing was written there.
TEST(LinkCopy, OddLastByteIsNotCopied)
{
    ResetLinkState();
    for (uint16_t& w : linkState.txWords)
        w = 0xFFFF;
    const uint8_t data[5] = {0x01, 0x02, 0x03, 0x04, 0x05};
    std::memcpy(linkState.rxFrame + FRAME_HEADER_SIZE, data, sizeof data);
    linkState.replyLength = 5;
    CopyReplyToTxWords();
    EXPECT_EQ(linkState.txWords[0], 0x0201);
    EXPECT_EQ(linkState.txWords[1], 0x0403);
    EXPECT_EQ(linkState.txWords[2], 0xFFFF);
}
