// The correction table against the reference temperature and its transfer into the
// simulated sensor: request bytes, progress, status texts and failures.
#include "tests/compensation_program/kelvar_fixture.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>

#include "compensation_program/compensation_model.h"
#include "compensation_program/correction.h"
#include "compensation_program/data_file.h"
#include "compensation_program/sensor_types.h"
#include "sensor_link/link.h"
#include "tests/wait_step.h"

namespace comp_test {
namespace {

using sensor_sim::SimRequest;
using ui_test::Ctrl;
using ui_test::PanelInfo;

// A number as an equation file holds it.
std::string Shown(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.16g", v);
    return text;
}

class CorrectionTest : public KelvarTest {
protected:
    // Curves given by their coefficients (a0, a1) per channel, the rest 0.
    void SetLines(const std::vector<std::pair<double, double>>& lines)
    {
        for (int ch = 0; ch < CHANNEL_COUNT_MAX; ++ch)
            for (int k = 0; k <= MAX_POLY_ORDER; ++k)
                SetCtrlVal(Main(), CoefficientControl(ch, k), 0.0);
        for (size_t ch = 0; ch < lines.size(); ++ch) {
            SetCtrlVal(Main(), CoefficientControl(static_cast<int>(ch), 0), lines[ch].first);
            SetCtrlVal(Main(), CoefficientControl(static_cast<int>(ch), 1), lines[ch].second);
        }
        ASSERT_EQ(ui_test::Commit(Main(), MAINP_CALC_CURVES), 0);
    }
    void CalcAt(int temperature)
    {
        ASSERT_EQ(ui_test::SetValueAndCommit(Main(), MAINP_REF_TEMPERATURE, temperature), 0);
        ASSERT_EQ(ui_test::Commit(Main(), MAINP_CALC_CORRECTION), 0);
    }
    uint16_t Factor(int ch, int t) const { return compensationModel.correctionTable[ch][t]; }
    double RefValue(int ch) const { return Value(Main(), MAINP_REF_VALUE_FIRST + ch); }
    int IndicatorColour() const
    {
        int colour = 0;
        GetCtrlAttribute(Main(), MAINP_SEND_INDICATOR, ATTR_CMD_BUTTON_COLOR, &colour);
        return colour;
    }
    void ChooseType(uint16_t type)
    {
        ASSERT_EQ(ui_test::SetValueAndCommit(Main(), MAINP_SENSOR_TYPE, type), 0);
    }
};

TEST_F(CorrectionTest, FactorsMapEachTemperatureOntoTheReference)
{
    ASSERT_TRUE(Start());
    ChooseType(SENSOR_TYPE_LUMORA3);
    // Channel 0: 20 t (800 at 40); channel 1: 1234.9; channel 2: 1000.7.
    SetLines({{0.0, 20.0}, {1234.9, 0.0}, {1000.7, 0.0}});
    CalcAt(40);
    EXPECT_EQ(RefValue(0), 800);
    EXPECT_EQ(Factor(0, 40), 1024);
    EXPECT_EQ(Factor(0, 80), 512);
    EXPECT_EQ(Factor(0, 20), 2048);
    EXPECT_EQ(Factor(0, 0), 65535);  // curve 0: the upper bound
    EXPECT_EQ(Factor(0, 99), 413);   // 819200 / 1980
    EXPECT_EQ(RefValue(1), 1234);
    EXPECT_EQ(Factor(1, 40), 1023);  // 1234 x 1024 / 1234.9
    EXPECT_EQ(RefValue(2), 1000);
    EXPECT_EQ(Factor(2, 40), 1023);  // 1024000 / 1000.7

    // The graphs: 100 points per channel page, the three channels on the "all" page.
    for (int ch = 0; ch < CHANNEL_COUNT_MAX; ++ch) {
        const std::vector<PlotInfo> plots = GraphPlots(panels.correctionPages[ch], PAGE_GRAPH);
        ASSERT_EQ(plots.size(), 1u);
        EXPECT_EQ(plots[0].colour, static_cast<uint32_t>(channelColours[ch]));
        ASSERT_EQ(plots[0].y.size(), static_cast<size_t>(CURVE_POINTS));
        EXPECT_EQ(plots[0].y[99], compensationModel.correctionTable[ch][99]);
    }
    EXPECT_EQ(GraphPlots(panels.correctionPages[PAGE_SET_ALL], PAGE_GRAPH).size(), 3u);
}

TEST_F(CorrectionTest, ValuesBeyondTheRangeTakeTheNearestBound)
{
    ASSERT_TRUE(Start());
    ChooseType(SENSOR_TYPE_LUMORA3);
    // Channel 0: 20 t - 100 (negative below 5 degrees); 1: 70000; 2: -5.
    SetLines({{-100.0, 20.0}, {70000.0, 0.0}, {-5.0, 0.0}});
    CalcAt(40);
    EXPECT_EQ(RefValue(0), 700);
    EXPECT_EQ(Factor(0, 0), 0);      // negative curve
    EXPECT_EQ(Factor(0, 5), 65535);  // curve 0
    EXPECT_EQ(RefValue(1), 65535);   // not the low 16 bits of 70000
    EXPECT_EQ(Factor(1, 40), 958);   // 65535 x 1024 / 70000
    EXPECT_EQ(RefValue(2), 0);
    EXPECT_EQ(Factor(2, 40), 0);
}

TEST_F(CorrectionTest, TheReferenceTemperatureIsHeldToTheCurveRange)
{
    ASSERT_TRUE(Start());
    ChooseType(SENSOR_TYPE_LUMORA1);
    SetLines({{0.0, 20.0}});
    CalcAt(150);
    EXPECT_EQ(Value(Main(), MAINP_REF_TEMPERATURE), 99);
    EXPECT_EQ(RefValue(0), 1980);
    EXPECT_EQ(Factor(0, 99), 1024);
    CalcAt(-7);
    EXPECT_EQ(Value(Main(), MAINP_REF_TEMPERATURE), 0);
    EXPECT_EQ(RefValue(0), 0);
}

TEST_F(CorrectionTest, AOneChannelTypeLeavesTheOtherRowsAsTheyWere)
{
    ASSERT_TRUE(Start());
    ChooseType(SENSOR_TYPE_LUMORA3);
    SetLines({{1000.0, 0.0}, {0.0, 10.0}, {0.0, 10.0}});
    CalcAt(50);
    const uint16_t old = Factor(1, 10);
    EXPECT_EQ(old, 5120);
    ChooseType(SENSOR_TYPE_LUMORA1);
    SetLines({{2000.0, 0.0}, {500.0, 0.0}});
    CalcAt(50);
    EXPECT_EQ(Factor(1, 10), old);
    EXPECT_EQ(RefValue(1), 500);  // shown for all six channels all the same
    const std::vector<PlotInfo> page1 = GraphPlots(panels.correctionPages[1], PAGE_GRAPH);
    ASSERT_EQ(page1.size(), 1u);
    EXPECT_EQ(page1[0].y[10], old);
    EXPECT_EQ(GraphPlots(panels.correctionPages[PAGE_SET_ALL], PAGE_GRAPH).size(), 1u);
}

class TransferTest : public CorrectionTest {
protected:
    void StartWith(const std::string& identification)
    {
        StartSensor(identification);
        ASSERT_TRUE(Start());
        sim->ClearRequests();
    }
    void Send() { ASSERT_EQ(ui_test::Commit(Main(), MAINP_SEND), 0); }
    std::vector<uint16_t> Row(int ch) const
    {
        return std::vector<uint16_t>(compensationModel.correctionTable[ch],
                                     compensationModel.correctionTable[ch] + 80);
    }
    // SEND to a three-channel sensor of the lines (a0, a1) against a reference temperature.
    void SendTable(const std::vector<std::pair<double, double>>& lines, int reference)
    {
        StartWith("LUMORA3 V1.3");
        SetLines(lines);
        SetCtrlVal(Main(), MAINP_REF_TEMPERATURE, reference);
        ui_test::ClearPopups();
        Send();
    }
    // GET EQUATION of a file that holds channel 0's line a0 + a1 t alone.
    void GetEquation(const std::string& name, double a1, double a0)
    {
        const std::string path = dir.File(name);
        WriteFile(path, "[GENERAL INFO]\r\nFILE TYPE = \"Equation File\"\r\n\r\n[EQUATION CH0]\r\nX^4 = 0\r\n"
                        "X^3 = 0\r\nX^2 = 0\r\nX^1 = " + Shown(a1) + "\r\nX^0 = " + Shown(a0) + "\r\n\r\n");
        ui_test::AnswerFile(VAL_EXISTING_FILE_SELECTED, path);
        ASSERT_EQ(ui_test::Commit(Main(), MAINP_GET_EQUATION), 0);
    }
    // After a SEND refused for the channels named ("CH0, CH2"): no write order reached the
    // sensor, the status and one message say so, the transfer has ended. The message.
    std::string ExpectRefused(const std::string& names)
    {
        EXPECT_TRUE(sim->Requests().empty()) << "nothing is sent";
        EXPECT_TRUE(sim->State().blocks.empty());
        EXPECT_EQ(Text(Main(), MAINP_STATUS), "FAILURE");
        const std::vector<ui_test::Popup> messages = Messages();
        EXPECT_EQ(messages.size(), 1u);
        if (messages.empty())
            return "";
        const std::string& text = messages[0].text;
        EXPECT_EQ(messages[0].title, "ATTENTION!");
        EXPECT_EQ(text.rfind("CORRECTION TABLE NOT SENT!\n" + names + ": ", 0), 0u) << text;
        EXPECT_NE(text.find("0 to 79"), std::string::npos) << text;
        EXPECT_NE(text.find("press SEND again"), std::string::npos) << text;
        EXPECT_EQ(Value(Main(), MAINP_PROGRESS), 0.0);
        EXPECT_EQ(IndicatorColour(), COLOUR_IDLE_GREY);
        EXPECT_FALSE(PanelInfo(Iface()).displayed);  // no link failure
        return text;
    }
};

// Connected over TCP/IP, then RS232 and TRY TO CONNECT: the TCP connection is ended (the
// server sees its client go), and a later close by that server shows nothing, also
// while a transfer over RS232 waits for its replies.
TEST_F(TransferTest, ConnectingOverRs232EndsTheTcpConnection)
{
    constexpr int kBoundMs = wait_step::kBoundMs;
    StartSensor("LUMORA3 V1.3");
    sensor_sim::SimOptions options;
    options.identification = "LUMORA3 VX V5.0";
    sensor_sim::SimSensor serial(options);
    const std::string link = dir.File("sensor-pty");
    ASSERT_FALSE(serial.StartPty(link).empty());
    WriteFile(dir.File("SerialPorts.ini"), "[PORTS]\r\nCOM1 = \"" + link + "\"\r\n");
    ASSERT_TRUE(Start());
    ASSERT_EQ(linkState.tcpConnected, 1);
    ASSERT_TRUE(sim->WaitForClient(true, kBoundMs));

    ASSERT_EQ(ui_test::Commit(Main(), MAINP_CONNECT), 0);
    ASSERT_EQ(ui_test::SetValueAndCommit(Iface(), INTERFACEP_PROTOCOL, PROTOCOL_RS232), 0);
    ASSERT_EQ(ui_test::Commit(Iface(), INTERFACEP_TRY_TO_CONNECT), 0);
    EXPECT_EQ(Text(Iface(), INTERFACEP_STATUS), "LUMORA3 VX V5.0");
    EXPECT_EQ(linkState.tcpConnected, 0);
    EXPECT_TRUE(sim->WaitForClient(false, kBoundMs))
        << "the TCP server still has its client " << kBoundMs << " ms after the RS232 connect";
    ASSERT_EQ(ui_test::Commit(Iface(), INTERFACEP_ACCEPT), 0);
    ASSERT_FALSE(PanelInfo(Iface()).displayed);

    sim->DropClient();
    ASSERT_TRUE(sim->WaitForClient(false, kBoundMs));
    serial.ClearRequests();
    SetLines({{1000.0, 1.0}, {1500.0, -2.0}, {800.0, 0.5}});
    SetCtrlVal(Main(), MAINP_REF_TEMPERATURE, 25);
    Send();
    EXPECT_EQ(serial.RequestCount(), 4u);
    EXPECT_EQ(Text(Main(), MAINP_STATUS), "SUCCESS");
    EXPECT_EQ(Text(Main(), MAINP_SENSOR_TEXT), "LUMORA3 VX V5.0");
    EXPECT_FALSE(PanelInfo(Iface()).displayed);
    Stop();
}

TEST_F(TransferTest, ThreeChannelsWriteOneStartAndThreeBlocksOfEightyFactors)
{
    StartWith("LUMORA3 V1.3");
    SetLines({{1000.0, 1.0}, {1500.0, -2.0}, {800.0, 0.5}});
    SetCtrlVal(Main(), MAINP_REF_TEMPERATURE, 25);
    Send();

    const std::vector<SimRequest> log = sim->Requests();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].order, ORDER_WRITE_START);
    EXPECT_EQ(log[0].argument, 0x1600);
    EXPECT_EQ(log[0].length, 0);
    const uint16_t addresses[3] = {0x1600, 0x1650, 0x16A0};
    for (int ch = 0; ch < 3; ++ch) {
        const SimRequest& r = log[1 + ch];
        EXPECT_EQ(r.order, ORDER_WRITE_BLOCK);
        EXPECT_EQ(r.argument, addresses[ch]);
        EXPECT_EQ(r.length, 160);
        EXPECT_EQ(r.words, Row(ch));
        EXPECT_EQ(r.outcome, sensor_sim::RequestOutcome::Answered);  // both CRCs good
        EXPECT_EQ(sim->State().blocks.at(addresses[ch]), Row(ch));
    }
    // The last request to the byte: header, then the words low byte first.
    std::vector<uint8_t> expected(168);
    for (int i = 0; i < 80; ++i) {
        expected[8 + 2 * i] = static_cast<uint8_t>(Row(2)[i] & 0xFF);
        expected[9 + 2 * i] = static_cast<uint8_t>(Row(2)[i] >> 8);
    }
    WriteFrameHeader(expected.data(), ORDER_WRITE_BLOCK, 0x16A0, 160);
    EXPECT_EQ(std::vector<uint8_t>(linkState.txFrame, linkState.txFrame + 168), expected);

    EXPECT_EQ(Factor(0, 25), 1024);   // computed anew from the controls at the send
    EXPECT_EQ(Text(Main(), MAINP_STATUS), "SUCCESS");
    EXPECT_EQ(Value(Main(), MAINP_PROGRESS), 0.0);
    EXPECT_EQ(IndicatorColour(), COLOUR_IDLE_GREY);
    EXPECT_FALSE(PanelInfo(Iface()).displayed);
}

TEST_F(TransferTest, ProgressRisesByOneStepPerAcceptedBlock)
{
    StartWith("LUMORA3 VX V5.0");
    SetLines({{1000.0, 1.0}, {1000.0, 1.0}, {1000.0, 1.0}});
    ASSERT_EQ(ui_test::Commit(Main(), MAINP_CALC_CORRECTION), 0);
    sim->SetLateReply(150, {ORDER_WRITE_BLOCK, -1});
    // Inside each block's reply wait: the block being sent and the progress shown. The
    // sampler owns its record, so a run after the transfer harms nothing.
    struct Record {
        bool done = false;
        std::map<uint16_t, std::vector<double>> seen;
    };
    auto record = std::make_shared<Record>();
    struct Sampler {
        std::shared_ptr<Record> r;
        void operator()() const
        {
            if (r->done)
                return;
            if (linkState.txFrame[1] == ORDER_WRITE_BLOCK)
                r->seen[static_cast<uint16_t>(linkState.txFrame[2] | linkState.txFrame[3] << 8)]
                    .push_back(ui_test::Ctrl(panels.mainPanel, MAINP_PROGRESS).value);
            ui_test::After(10, *this);
        }
    };
    ui_test::After(0, Sampler{record});
    SendCorrectionFactors();
    record->done = true;
    std::map<uint16_t, std::vector<double>>& seen = record->seen;
    EXPECT_EQ(Value(Main(), MAINP_PROGRESS), 900.0);
    const std::map<uint16_t, double> progressBefore = {{0x1600, 0.0}, {0x1650, 300.0}, {0x16A0, 600.0}};
    for (const auto& [address, progress] : progressBefore) {
        ASSERT_FALSE(seen[address].empty()) << address;
        for (double v : seen[address])
            EXPECT_EQ(v, progress) << address;
    }
}

TEST_F(TransferTest, OneChannelWritesOneBlockAtItsOwnAddress)
{
    StartWith("LUMORA1 V2.0");
    SetLines({{900.0, 3.0}});
    Send();
    const std::vector<SimRequest> log = sim->Requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].order, ORDER_WRITE_START);
    EXPECT_EQ(log[0].argument, 0x1400);
    EXPECT_EQ(log[1].order, ORDER_WRITE_BLOCK);
    EXPECT_EQ(log[1].argument, 0x1400);
    EXPECT_EQ(log[1].words, Row(0));
    EXPECT_EQ(Text(Main(), MAINP_STATUS), "SUCCESS");
}

TEST_F(TransferTest, AStartOrderThatFailsSendsNothingMore)
{
    StartWith("LUMORA3 V1.3");
    sim->SetBadHeaderCrc({ORDER_WRITE_START, 1});
    Send();
    ASSERT_EQ(sim->Requests().size(), 1u);
    EXPECT_EQ(Text(Main(), MAINP_STATUS), "TRY TO SAVE");
    EXPECT_EQ(Text(Main(), MAINP_SENSOR_TEXT), "TIMEOUT");
    EXPECT_EQ(Text(Iface(), INTERFACEP_STATUS), "TIMEOUT");
    EXPECT_TRUE(PanelInfo(Iface()).displayed);
    EXPECT_EQ(IndicatorColour(), COLOUR_IDLE_GREY);
    EXPECT_EQ(Value(Main(), MAINP_PROGRESS), 0.0);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(TransferTest, ABlockThatFailsEndsTheTransferWithFailure)
{
    StartWith("LUMORA3 V1.3");
    sim->SetBadHeaderCrc({ORDER_WRITE_BLOCK, 1});
    Send();
    ASSERT_EQ(sim->Requests().size(), 2u);
    EXPECT_EQ(Text(Main(), MAINP_STATUS), "FAILURE");
    EXPECT_TRUE(PanelInfo(Iface()).displayed);
    EXPECT_EQ(Text(Iface(), INTERFACEP_STATUS), "TIMEOUT");
}

TEST_F(TransferTest, BlocksSentBeforeALostConnectionStayWritten)
{
    StartWith("LUMORA3 V1.3");
    sim->SetDisconnectAfter(2);  // the start and the first block are answered
    Send();
    EXPECT_EQ(Text(Main(), MAINP_STATUS), "FAILURE");
    const sensor_sim::SensorState state = sim->State();
    EXPECT_EQ(state.blocks.count(0x1600), 1u);
    EXPECT_EQ(state.blocks.count(0x1650), 0u);
    EXPECT_EQ(linkState.tcpConnected, 0);
}

// The sensor's error reply to one request of a three-channel transfer.
struct Refusal {
    const char* name;
    int request;    // 0 the write start, 1..3 the blocks of channels 0..2
    uint16_t code;  // the error code of the reply
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

class RefusedWriteTest : public TransferTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(RefusedWriteTest, EndsTheTransferThereWithFailure)
{
    const Refusal& r = GetParam();
    StartWith("LUMORA3 V1.3");
    SetLines({{1000.0, 1.0}, {1500.0, -2.0}, {800.0, 0.5}});
    const int order = r.request == 0 ? ORDER_WRITE_START : ORDER_WRITE_BLOCK;
    if (r.request <= 1) {
        sim->SetErrorReply(r.code, {order, 1});
    } else {
        // Each block's reply comes late: the refusal is set while the block before it waits.
        sim->SetLateReply(300, {ORDER_WRITE_BLOCK, -1});
        const size_t before = static_cast<size_t>(r.request);  // the start and the blocks before
        wait_step::When("request " + std::to_string(before), [this, before] { return sim->RequestCount() >= before; },
                        [this, r] { sim->SetErrorReply(r.code, {ORDER_WRITE_BLOCK, 1}); });
    }
    Send();

    const std::vector<SimRequest> log = sim->Requests();
    ASSERT_EQ(log.size(), static_cast<size_t>(r.request + 1)) << "nothing after the refused request";
    EXPECT_EQ(log.back().order, order);
    EXPECT_EQ(Text(Main(), MAINP_STATUS), "FAILURE");
    // The blocks before the refused one stay written; the refused one is not.
    const uint16_t addresses[3] = {0x1600, 0x1650, 0x16A0};
    const sensor_sim::SensorState state = sim->State();
    for (int ch = 0; ch < 3; ++ch)
        EXPECT_EQ(state.blocks.count(addresses[ch]), ch + 1 < r.request ? 1u : 0u) << ch;
    // The link has reported the error reply as it reports every one.
    EXPECT_TRUE(PanelInfo(Iface()).displayed);
    EXPECT_EQ(Text(Main(), MAINP_SENSOR_TEXT), "TIMEOUT");
    EXPECT_EQ(Text(Iface(), INTERFACEP_STATUS), "TIMEOUT");
    EXPECT_EQ(Value(Main(), MAINP_PROGRESS), 0.0);
    EXPECT_EQ(IndicatorColour(), COLOUR_IDLE_GREY);
    EXPECT_TRUE(Messages().empty());
}

INSTANTIATE_TEST_SUITE_P(
    ErrorReplies, RefusedWriteTest,
    ::testing::Values(Refusal{"StartInvalidOrder", 0, REPLY_ERROR_INVALID_ORDER},
                      Refusal{"StartOtherCode", 0, 5},
                      Refusal{"FirstBlockControlUnit", 1, REPLY_ERROR_CONTROL_UNIT},
                      Refusal{"SecondBlockOtherCode", 2, 5},
                      Refusal{"LastBlockInvalidOrder", 3, REPLY_ERROR_INVALID_ORDER}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// A three-channel table whose channels are given by lines (a0, a1) and a reference
// temperature: sent whole, or refused for the channels named.
struct TableCase {
    const char* name;
    std::vector<std::pair<double, double>> lines;
    int reference;
    const char* refused;  // "" when the table is sent
};

void PrintTo(const TableCase& c, std::ostream* os) { *os << c.name; }

class UndefinedFactorTest : public TransferTest, public ::testing::WithParamInterface<TableCase> {};

TEST_P(UndefinedFactorTest, ATableWithAFactorZeroIsNotWritten)
{
    const TableCase& c = GetParam();
    SendTable(c.lines, c.reference);
    const std::vector<ui_test::Popup> messages = Messages();
    if (std::string(c.refused).empty()) {
        EXPECT_EQ(sim->Requests().size(), 4u);
        EXPECT_EQ(Text(Main(), MAINP_STATUS), "SUCCESS");
        EXPECT_TRUE(messages.empty());
        for (int ch = 0; ch < 3; ++ch)
            for (uint16_t factor : Row(ch))
                EXPECT_GT(factor, 0) << ch;
        return;
    }
    ExpectRefused(c.refused);
}

INSTANTIATE_TEST_SUITE_P(
    Tables, UndefinedFactorTest,
    ::testing::Values(
        TableCase{"EveryFactorDefined", {{1000.0, 1.0}, {1500.0, -2.0}, {800.0, 0.5}}, 25, ""},
        // Channel 1 falls to 0 at 83 degrees: beyond what is sent.
        TableCase{"ZeroOnlyBeyond79", {{1000.0, 1.0}, {1000.0, -12.0}, {800.0, 0.5}}, 25, ""},
        // Channel 0 is 70000 at its reference temperature: more than a reference value can be.
        TableCase{"LargeFactorsAreNotClampedAndSent", {{70000.0, -875.0}, {1000.0, 1.0}, {1000.0, 1.0}}, 0, "CH0"},
        TableCase{"NoCurveForTwoChannels", {{1000.0, 1.0}}, 25, "CH1, CH2"},
        TableCase{"NegativeCurveBelowFiveDegrees", {{1000.0, 1.0}, {-100.0, 20.0}, {800.0, 0.5}}, 25, "CH1"},
        // Channel 2 is 0 at 0 degrees and above 0 from there: no factor at 0 (not 65535).
        TableCase{"CurveZeroAtOneTemperature", {{1000.0, 1.0}, {1000.0, 1.0}, {0.0, 10.0}}, 25, "CH2"},
        TableCase{"ReferenceValueZero", {{0.5, 0.0}, {1000.0, 1.0}, {1000.0, 1.0}}, 25, "CH0"},
        // 1 x 1024 / 2001 truncates to 0 from 1 degree on.
        TableCase{"CurveFarAboveTheReference", {{1.0, 2000.0}, {1000.0, 1.0}, {1000.0, 1.0}}, 0, "CH0"}),
    [](const ::testing::TestParamInfo<TableCase>& info) { return std::string(info.param.name); });

// A three-channel table whose factors are at or beyond what a 16-bit word holds. The
// test decides itself what must be refused: a reference value of R (the whole curve
// value at the reference temperature, below 65536) gives a factor of 65536 or more
// exactly where the curve is at most R / 64, and none where the curve at the reference
// temperature is 65536 or more.
struct WideCase {
    const char* name;
    std::vector<std::pair<double, double>> lines;  // (a0, a1) per channel
    int reference;
    std::vector<int> refused;  // the channels named, in order
    const char* told = "";     // a piece of the message, when something is refused
};

void PrintTo(const WideCase& c, std::ostream* os) { *os << c.name; }

class WideFactorTest : public TransferTest, public ::testing::WithParamInterface<WideCase> {};

// Channel ch's curve at t, as the test computes it.
double LineAt(const WideCase& c, size_t ch, int t) { return c.lines[ch].first + c.lines[ch].second * t; }

TEST_P(WideFactorTest, AFactorWithoutA16BitWordIsNotSentButTold)
{
    const WideCase& c = GetParam();
    // The test's own verdict, channel by channel, over the temperatures sent.
    std::vector<int> expected;
    for (size_t ch = 0; ch < c.lines.size(); ++ch) {
        const double atReference = LineAt(c, ch, c.reference);
        bool refused = atReference >= 65536.0;
        const double whole = std::floor(atReference);
        for (int t = 0; t < 80 && !refused; ++t)
            refused = 64.0 * LineAt(c, ch, t) <= whole;
        if (refused)
            expected.push_back(static_cast<int>(ch));
    }
    ASSERT_EQ(expected, c.refused) << "the case's own channels";

    SendTable(c.lines, c.reference);
    const std::vector<ui_test::Popup> messages = Messages();
    if (c.refused.empty()) {
        EXPECT_EQ(sim->Requests().size(), 4u);
        EXPECT_EQ(Text(Main(), MAINP_STATUS), "SUCCESS");
        EXPECT_TRUE(messages.empty());
        // What went out is what the test computes: the quotient truncated, 65535 at most.
        const std::vector<SimRequest> log = sim->Requests();
        ASSERT_EQ(log.size(), 4u);
        for (size_t ch = 0; ch < 3; ++ch) {
            const double whole = std::floor(LineAt(c, ch, c.reference));
            for (int t = 0; t < 80; ++t) {
                const double q = std::floor(whole * 1024.0 / LineAt(c, ch, t));
                ASSERT_LE(q, 65535.0) << ch << " " << t;
                EXPECT_EQ(log[1 + ch].words[t], q) << ch << " " << t;
            }
        }
        return;
    }
    std::string names;
    for (int ch : c.refused)
        names += (names.empty() ? "CH" : ", CH") + std::to_string(ch);
    const std::string text = ExpectRefused(names);
    for (int ch : c.refused)
        EXPECT_NE(text.find("\nCH" + std::to_string(ch) + " at "), std::string::npos) << ch << "\n" << text;
    EXPECT_NE(text.find(c.told), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Tables, WideFactorTest,
    ::testing::Values(
        // 2000 - 25.3 t against 25: 1367 there, about 1.3 at 79, a quotient of about 1.08 million.
        WideCase{"SteepCurveAt79", {{2000.0, -25.3}, {1000.0, 1.0}, {1000.0, 1.0}}, 25, {0},
                 "CH0 at temperature 79: the curve is 1.3, at most 1/64 of the reference value 1367, so the factor "
                 "would be 1076775, more than 65535 (the table shows 65535 there)."},
        // 100 + 100 t against 63: 6400 there, 100 at 0, the quotient exactly 65536.
        WideCase{"Quotient65536", {{1000.0, 1.0}, {100.0, 100.0}, {1000.0, 1.0}}, 63, {1},
                 "CH1 at temperature 0: the curve is 100, at most 1/64 of the reference value 6400, so the factor "
                 "would be 65536,"},
        // 100.001 + 100 t: 6400 there still, 65535.3 at 0.
        WideCase{"Quotient65535IsSent", {{1000.0, 1.0}, {100.001, 100.0}, {1000.0, 1.0}}, 63, {}},
        // 8100 - 100 t against 0: the curve reaches 1/64 of 8100 at 80 only, beyond what is sent.
        WideCase{"BeyondOnlyAfter79", {{1000.0, 1.0}, {1000.0, 1.0}, {8100.0, -100.0}}, 0, {}},
        // A channel at 70000 and one at 65536.
        WideCase{"ReferenceValuesAbove65535", {{70000.0, 0.0}, {1000.0, 1.0}, {65536.0, 0.0}}, 25, {0, 2},
                 "CH0 at the reference temperature 25: the curve is 70000, more than 65535 (shown as 65535)"},
        WideCase{"ReferenceValue65535IsSent", {{65535.99, 0.0}, {1000.0, 1.0}, {1000.0, 1.0}}, 25, {}}),
    [](const ::testing::TestParamInfo<WideCase>& info) { return std::string(info.param.name); });

TEST_F(TransferTest, AnEquationFileWithASteepCurveIsNotSentAndToldWithItsTrueFactor)
{
    StartWith("LUMORA1 V2.0");
    GetEquation("steep.equ", -25.3, 2000.0);
    ASSERT_EQ(ui_test::SetValueAndCommit(Main(), MAINP_REF_TEMPERATURE, 25), 0);
    ui_test::ClearPopups();
    Send();
    const std::string text = ExpectRefused("CH0");
    EXPECT_NE(text.find("the factor would be 1076775,"), std::string::npos) << text;
    // The table shows its largest word there, and the value at the reference is the whole one.
    EXPECT_EQ(RefValue(0), 1367);
    EXPECT_EQ(Factor(0, 79), 65535);
    EXPECT_EQ(Factor(0, 78), std::floor(1367 * 1024.0 / (2000.0 - 25.3 * 78)));

    // A reference temperature where the curve is lower: 1/64 of it is no longer reached.
    ASSERT_EQ(ui_test::SetValueAndCommit(Main(), MAINP_REF_TEMPERATURE, 77), 0);
    Send();
    EXPECT_EQ(sim->Requests().size(), 2u);
    EXPECT_EQ(Text(Main(), MAINP_STATUS), "SUCCESS");
}

TEST_F(TransferTest, ADataFileThatFallsNearTenDegreesIsNotSent)
{
    StartWith("LUMORA1 V2.0");
    // 10 + 1904 ((t - 10) / 60)^2 for t = 10 .. 70: 1914 at 70, 10 at 10.
    std::string file = "Temperature run\r\nDATE TIME VALUE TEMP\r\n";
    for (int t = 10; t <= 70; ++t)
        file += "d t " + std::to_string(static_cast<int>(std::lround(10 + 1904.0 * (t - 10) * (t - 10) / 3600.0))) +
                " " + std::to_string(t) + " x\r\n";
    const std::string path = dir.File("falling.dat");
    WriteFile(path, file);
    LoadDataFile(path);
    ASSERT_EQ(measuredData.rowCount, 61);
    ASSERT_EQ(Value(Main(), MAINP_REF_TEMPERATURE), 69);
    ui_test::ClearPopups();
    Send();
    // About 1851 at 69: below 1/64 of that, about 29, from 5 degrees on.
    const std::string text = ExpectRefused("CH0");
    EXPECT_NE(text.find("\nCH0 at temperature 5: the curve is "), std::string::npos) << text;
    EXPECT_NE(text.find(", at most 1/64 of the reference value 18"), std::string::npos) << text;
}

TEST_F(TransferTest, AOneChannelEquationFileOnAThreeChannelSensorIsNotSent)
{
    StartWith("LUMORA3 V1.3");
    GetEquation("one.equ", 2.0, 1000.0);
    ui_test::ClearPopups();
    Send();
    EXPECT_TRUE(sim->Requests().empty());
    EXPECT_EQ(Text(Main(), MAINP_STATUS), "FAILURE");
    const std::vector<ui_test::Popup> messages = Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].text.find("\nCH1, CH2: "), std::string::npos) << messages[0].text;
    // The table is computed and drawn all the same: channel 0's factors stand.
    EXPECT_EQ(Factor(0, 25), 1024);
    EXPECT_EQ(GraphPlots(panels.correctionPages[PAGE_SET_ALL], PAGE_GRAPH).size(), 3u);

    // Given its curves, the same table goes out.
    ASSERT_EQ(ui_test::SetValueAndCommit(Main(), CoefficientControl(1, 0), 1200.0), 0);
    ASSERT_EQ(ui_test::SetValueAndCommit(Main(), CoefficientControl(2, 0), 900.0), 0);
    Send();
    EXPECT_EQ(sim->Requests().size(), 4u);
    EXPECT_EQ(Text(Main(), MAINP_STATUS), "SUCCESS");
}

TEST_F(TransferTest, WithoutSensorTypeNothingIsSentAndTheFailureIsTold)
{
    StartWith("KELVAR TEST UNIT");  // no model text in it: type NONE
    ASSERT_EQ(Value(Main(), MAINP_SENSOR_TYPE), SENSOR_TYPE_NONE);
    SetLines({{1000.0, 1.0}, {1500.0, -2.0}, {800.0, 0.5}});
    ui_test::ClearPopups();
    Send();
    EXPECT_TRUE(sim->Requests().empty());
    EXPECT_EQ(Text(Main(), MAINP_STATUS), "FAILURE");
    const std::vector<ui_test::Popup> messages = Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].title, "ATTENTION!");
    EXPECT_EQ(messages[0].text,
              "CORRECTION TABLE NOT SENT!\nThe sensor type is NONE: the sensor's model was not recognised, so the "
              "program does not know where the table goes. Nothing was written into the sensor.\n"
              "Choose the sensor type, then press SEND again.");
    EXPECT_EQ(Value(Main(), MAINP_PROGRESS), 0.0);
    EXPECT_EQ(IndicatorColour(), COLOUR_IDLE_GREY);
    EXPECT_FALSE(PanelInfo(Iface()).displayed);  // no link failure

    // With the type chosen by hand the same table goes out.
    ChooseType(SENSOR_TYPE_LUMORA3);
    Send();
    EXPECT_EQ(sim->Requests().size(), 4u);
    EXPECT_EQ(Text(Main(), MAINP_STATUS), "SUCCESS");
}

TEST_F(TransferTest, WhileATransferWaitsNothingCanStartAnotherExchangeOrChangeTheTable)
{
    StartWith("LUMORA3 V1.3");
    SetCtrlAttribute(Main(), MAINP_CALC_CURVES, ATTR_DIMMED, 1);  // dimmed before: stays so
    sim->SetLateReply(200, {ORDER_WRITE_BLOCK, 1});
    struct Held {
        int panel;
        int control;
    };
    const std::vector<Held> held = {
        {Main(), MAINP_SEND},          {Main(), MAINP_CALC_CORRECTION}, {Main(), MAINP_CALC_CURVES},
        {Main(), MAINP_LOAD_DATA},     {Main(), MAINP_GET_EQUATION},    {Main(), MAINP_RESET_COEFF},
        {Main(), MAINP_REF_TEMPERATURE}, {Main(), MAINP_SENSOR_TYPE},   {Main(), MAINP_CONNECT},
        {Iface(), INTERFACEP_TRY_TO_CONNECT}, {panels.dataPages[0], PAGE_POTENCY},
        {panels.dataPages[5], PAGE_POTENCY},
    };
    auto sampled = std::make_shared<bool>(false);
    // The sensor holds its reply to the first block: once it has the block, the transfer waits.
    wait_step::When("block request", [this] { return sim->RequestCount() >= 2; }, [sampled, held] {
        *sampled = true;
        EXPECT_EQ(ui_test::Commit(panels.mainPanel, MAINP_SEND), UIE_REFUSED);
        for (const Held& h : held)
            EXPECT_TRUE(Ctrl(h.panel, h.control).dimmed) << h.control;
        EXPECT_FALSE(Ctrl(panels.mainPanel, MAINP_SAVE_EQUATION).dimmed);
        EXPECT_EQ(Ctrl(panels.mainPanel, MAINP_STATUS).text, "TRY TO SAVE");
        int colour = 0;
        GetCtrlAttribute(panels.mainPanel, MAINP_SEND_INDICATOR, ATTR_CMD_BUTTON_COLOR, &colour);
        EXPECT_EQ(colour, VAL_RED);
    });
    Send();
    EXPECT_TRUE(*sampled);
    EXPECT_EQ(sim->Requests().size(), 4u);
    for (const Held& h : held)
        EXPECT_EQ(Ctrl(h.panel, h.control).dimmed, h.control == MAINP_CALC_CURVES) << h.control;
}

} // namespace
} // namespace comp_test
