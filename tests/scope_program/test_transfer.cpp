// SEND and GET with the RAM and EEPROM targets, the selectors, the plausibility
// reports, error replies and transfers served by the live loop.
#include "platform/ui/ui.h"
#include "scope_program/comm_page.h"
#include "scope_program/live_data.h"
#include "scope_program/parameters.h"
#include "scope_program/startup.h"
#include "scope_program/transfer.h"
#include "sensor_link/link.h"
#include "tests/scope_program/scope_fixture.h"
#include "tests/wait_step.h"

using namespace sensor_sim;

namespace {

const std::string RAM_COUNT_TEXT =
    " PARAMETER IN RAM DID NOT PASS PLAUSIBILITY CHECK AND WERE SET TO DEFAULT VALUE!";
const std::string EEPROM_COUNT_TEXT =
    " PARAMETER FROM EEPROM DID NOT PASS PLAUSIBILITY CHECK AND WERE SET TO DEFAULT VALUE!";

int ActivePage()
{
    int page = -1;
    GetActiveTabPage(panels.mainPanel, TAB_MAIN, &page);
    return page;
}

void Select(int selector)
{
    ASSERT_EQ(ui_test::Toggle(panels.mainPanel, selector), 0);
}

} // namespace

class TransferTest : public ScopeTest {
protected:
    void Start()
    {
        // Wider ranges than the sensor takes, so SEND can carry three implausible words.
        SetResourceRange("AVERAGE", 0, 255);
        SetResourceRange("INTEGRAL", 0, 300);
        SetResourceRange("DEAD_TIME", 0, 200);
        StartSensor(Transport::Tcp);
        ASSERT_EQ(StartProgram(), 0);
        sim_->ClearRequests();
        ResetTextBox(panels.commPage, COMM_MESSAGES, "");
    }
    void MakeThreeImplausible()
    {
        SetCtrlVal(panels.paraPage1, PARA1_AVERAGE, 0);
        SetCtrlVal(panels.paraPage1, PARA1_INTEGRAL, 300);
        SetCtrlVal(panels.paraPage1, PARA1_DEAD_TIME, 200);
    }
};

TEST_F(TransferTest, SelectorsKeepExactlyOneTarget)
{
    Start();
    struct Row {
        int toggle;
        int ram, eeprom, file;
        uint16_t target;
    };
    const std::vector<Row> rows = {
        {MAINP_EEPROM, 0, 1, 0, TARGET_EEPROM}, {MAINP_EEPROM, 1, 0, 0, TARGET_RAM},
        {MAINP_RAM, 1, 0, 0, TARGET_RAM},       {MAINP_FILE, 0, 0, 1, TARGET_FILE},
        {MAINP_EEPROM, 0, 1, 0, TARGET_EEPROM}, {MAINP_RAM, 1, 0, 0, TARGET_RAM},
        {MAINP_FILE, 0, 0, 1, TARGET_FILE},     {MAINP_FILE, 1, 0, 0, TARGET_RAM},
    };
    EXPECT_EQ(ui_test::Ctrl(panels.mainPanel, MAINP_RAM).value, 1);
    for (const Row& r : rows) {
        Select(r.toggle);
        EXPECT_EQ(ui_test::Ctrl(panels.mainPanel, MAINP_RAM).value, r.ram);
        EXPECT_EQ(ui_test::Ctrl(panels.mainPanel, MAINP_EEPROM).value, r.eeprom);
        EXPECT_EQ(ui_test::Ctrl(panels.mainPanel, MAINP_FILE).value, r.file);
        EXPECT_EQ(parameterTransfer.transferTarget, r.target);
    }
}

// SEND and GET to RAM and EEPROM, with the sensor counting 0 or 3 words it reset.
TEST_F(TransferTest, SendAndGetWithTheirCounts)
{
    Start();
    struct Row {
        const char* name;
        int selector;      // 0: RAM as at start
        int button;        // MAINP_SEND or MAINP_GET
        bool implausible;  // three words the sensor resets
        std::vector<int> orders;
        std::string report;  // "" none
    };
    const std::vector<Row> rows = {
        {"SEND to RAM, count 0", 0, MAINP_SEND, false, {ORDER_WRITE_PARAMETERS}, ""},
        {"SEND to RAM, count 3", 0, MAINP_SEND, true, {ORDER_WRITE_PARAMETERS}, "INFO!\n3" + RAM_COUNT_TEXT},
        {"SEND to EEPROM, count 0", MAINP_EEPROM, MAINP_SEND, false, {ORDER_WRITE_PARAMETERS, ORDER_STORE_EEPROM}, ""},
        {"SEND to EEPROM, count 3", MAINP_EEPROM, MAINP_SEND, true, {ORDER_WRITE_PARAMETERS, ORDER_STORE_EEPROM},
         "INFO!\n3" + RAM_COUNT_TEXT},
        {"GET from RAM", 0, MAINP_GET, false, {ORDER_READ_PARAMETERS}, ""},
        {"GET from EEPROM, count 0", MAINP_EEPROM, MAINP_GET, false, {ORDER_LOAD_EEPROM, ORDER_READ_PARAMETERS}, ""},
        {"GET from EEPROM, count 3", MAINP_EEPROM, MAINP_GET, true, {ORDER_LOAD_EEPROM, ORDER_READ_PARAMETERS},
         "INFO!\n3" + EEPROM_COUNT_TEXT},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        if (r.selector)
            Select(r.selector);
        SetCtrlVal(panels.paraPage1, PARA1_POWER, 640);
        if (r.implausible) {
            MakeThreeImplausible();
            if (r.button == MAINP_GET)
                for (int word : {6, 7, 22})
                    sim_->PresetEepromWord(word, 999);
        }
        ASSERT_EQ(ui_test::Commit(panels.mainPanel, r.button), 0);
        EXPECT_EQ(Orders(), r.orders);
        EXPECT_EQ(Log(), r.report.empty() ? "" : r.report + "\n\n");
        EXPECT_EQ(ActivePage(), r.report.empty() ? PAGE_PARA1 : PAGE_COMM);
        const auto requests = sim_->Requests();
        if (r.button == MAINP_SEND) {
            ASSERT_FALSE(requests.empty());
            EXPECT_EQ(requests[0].length, 46);
            EXPECT_EQ(requests[0].words[0], 640);
            EXPECT_EQ(currentParameters.power, 640);
        } else {
            // The controls show the sensor's RAM after the read.
            const ParameterWords ram = sim_->Ram();
            for (int i = 0; i < PARAMETER_COUNT; ++i)
                EXPECT_EQ(ParameterWord(currentParameters, i), ram[i]) << parameterTable[i].key;
        }
        if (r.selector)
            Select(r.selector);  // back to RAM
        sim_->ClearRequests();
        ResetTextBox(panels.commPage, COMM_MESSAGES, "");
        SetActiveTabPage(panels.mainPanel, TAB_MAIN, PAGE_PARA1);
        SetCtrlVal(panels.paraPage1, PARA1_AVERAGE, 1);
        SetCtrlVal(panels.paraPage1, PARA1_INTEGRAL, 1);
        SetCtrlVal(panels.paraPage1, PARA1_DEAD_TIME, 0);
    }
}

// A failed first exchange ends the transfer; so does an error reply, which carries a code,
// not a count, and no parameter words.
TEST_F(TransferTest, FailuresAndErrorRepliesEndTheTransfer)
{
    Start();
    struct Row {
        const char* name;
        int button;
        FaultSetting fault;
        std::vector<int> orders;
        std::string log;
    };
    auto fault = [](FaultKind k, int order, int value = 0) { return FaultSetting{k, value, 0, {order, 1}}; };
    const std::string T = std::string(TEXT_TIMEOUT) + "\n\n";
    const std::vector<Row> rows = {
        {"SEND, no reply", MAINP_SEND, fault(FaultKind::Silent, ORDER_WRITE_PARAMETERS), {1}, T},
        {"SEND, error reply 1", MAINP_SEND, fault(FaultKind::ErrorReply, ORDER_WRITE_PARAMETERS, 1), {1},
         std::string(TEXT_INVALID_ORDER) + "\n\n"},
        {"SEND, error reply 9", MAINP_SEND, fault(FaultKind::ErrorReply, ORDER_WRITE_PARAMETERS, 9), {1}, ""},
        {"GET, load not answered", MAINP_GET, fault(FaultKind::Silent, ORDER_LOAD_EEPROM), {4}, T},
        {"GET, load error reply 9", MAINP_GET, fault(FaultKind::ErrorReply, ORDER_LOAD_EEPROM, 9), {4}, ""},
        {"GET, read error reply 9", MAINP_GET, fault(FaultKind::ErrorReply, ORDER_READ_PARAMETERS, 9), {4, 2}, ""},
        {"GET, read with bad data", MAINP_GET, fault(FaultKind::BadDataCrc, ORDER_READ_PARAMETERS), {4, 2},
         std::string(TEXT_BAD_DATA) + "\n\n"},
    };
    Select(MAINP_EEPROM);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        SetCtrlVal(panels.paraPage1, PARA1_GAIN, 2);
        currentParameters.gain = 2;
        sim_->SetFault(r.fault);
        ASSERT_EQ(ui_test::Commit(panels.mainPanel, r.button), 0);
        EXPECT_EQ(Orders(), r.orders);
        EXPECT_EQ(Log(), r.log);
        if (r.button == MAINP_GET) {
            EXPECT_EQ(ui_test::Ctrl(panels.paraPage1, PARA1_GAIN).value, 2);
            EXPECT_EQ(currentParameters.gain, 2);
        }
        sim_->ClearFaults();
        sim_->ClearRequests();
        ResetTextBox(panels.commPage, COMM_MESSAGES, "");
    }
}

// During GO a press is served between two frames, SEND before GET; a count report ends GO.
TEST_F(TransferTest, SendAndGetDuringGo)
{
    Start();
    bool dimmedDuringGo = true;
    wait_step::When("frame request of GO", [this] { return liveData.acquisitionRunning && sim_->RequestCount() > 0; }, [&] {
        dimmedDuringGo = ui_test::Ctrl(panels.mainPanel, MAINP_SEND).dimmed ||
                         ui_test::Ctrl(panels.mainPanel, MAINP_GET).dimmed ||
                         !ui_test::Ctrl(panels.mainPanel, MAINP_GO).dimmed;
        ui_test::Commit(panels.mainPanel, MAINP_GET);
        ui_test::Commit(panels.mainPanel, MAINP_SEND);
    });
    wait_step::When("frame request after GET", [this] {
        const std::vector<int> o = Orders();
        const auto get = std::find(o.begin(), o.end(), ORDER_READ_PARAMETERS);
        return get != o.end() && std::find(get, o.end(), ORDER_GET_FRAME) != o.end();
    }, [] { ui_test::Commit(panels.mainPanel, ui_test::ControlId(panels.mainPanel, "STOP")); });
    ASSERT_EQ(ui_test::Commit(panels.mainPanel, MAINP_GO), 0);
    EXPECT_FALSE(dimmedDuringGo);
    std::vector<int> orders = Orders();
    auto send = std::find(orders.begin(), orders.end(), ORDER_WRITE_PARAMETERS);
    ASSERT_NE(send, orders.end());
    ASSERT_NE(send + 1, orders.end());
    EXPECT_EQ(*(send + 1), ORDER_READ_PARAMETERS);
    EXPECT_EQ(orders.front(), ORDER_GET_FRAME);
    EXPECT_EQ(orders.back(), ORDER_GET_FRAME);
    EXPECT_EQ(std::count(orders.begin(), orders.end(), ORDER_WRITE_PARAMETERS), 1);
    EXPECT_FALSE(ui_test::Ctrl(panels.mainPanel, MAINP_GO).dimmed);

    sim_->ClearRequests();
    MakeThreeImplausible();
    wait_step::When("frame request of GO", [this] { return liveData.acquisitionRunning && sim_->RequestCount() > 0; },
                    [] { ui_test::Commit(panels.mainPanel, MAINP_SEND); });
    ASSERT_EQ(ui_test::Commit(panels.mainPanel, MAINP_GO), 0);  // ends through the report
    orders = Orders();
    EXPECT_EQ(orders.back(), ORDER_WRITE_PARAMETERS);
    EXPECT_EQ(Log(), "INFO!\n3" + RAM_COUNT_TEXT + "\n\n");
    EXPECT_EQ(liveData.sendRequested, 0);
}

// SEND and GET pressed in GO's last pass, before or after the stop, while its frame is
// on its way: none is dropped and none runs inside that frame's exchange; once the frame
// has come they run, SEND first, before GO ends. Nothing is left for the next GO.
TEST_F(TransferTest, PressesAroundAStopRunOnceTheLastFrameHasCome)
{
    Start();
    const int stop = ui_test::ControlId(panels.mainPanel, "STOP");
    struct Row {
        const char* name;
        std::vector<int> presses;
        std::vector<int> after;  // what the sensor hears after the frame
    };
    const std::vector<Row> rows = {
        {"SEND, then STOP", {MAINP_SEND, stop}, {ORDER_WRITE_PARAMETERS}},
        {"GET, then STOP", {MAINP_GET, stop}, {ORDER_READ_PARAMETERS}},
        {"STOP, then GET and SEND", {stop, MAINP_GET, MAINP_SEND}, {ORDER_WRITE_PARAMETERS, ORDER_READ_PARAMETERS}},
        {"SEND, STOP, SEND", {MAINP_SEND, stop, MAINP_SEND}, {ORDER_WRITE_PARAMETERS}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        sim_->ClearRequests();
        sim_->HoldOutput(true);
        bool pressed = false;
        std::vector<int> meanwhile;
        wait_step::When("GO's frame request", [this] { return sim_->RequestCount() > 0; }, [&] {
            pressed = true;
            for (int c : r.presses)
                EXPECT_EQ(ui_test::Commit(panels.mainPanel, c), 0) << c;
            meanwhile = Orders();
            sim_->HoldOutput(false);
        });
        ASSERT_EQ(ui_test::Commit(panels.mainPanel, MAINP_GO), 0);
        sim_->HoldOutput(false);
        ASSERT_TRUE(pressed);
        EXPECT_EQ(meanwhile, std::vector<int>{ORDER_GET_FRAME});
        std::vector<int> expected{ORDER_GET_FRAME};
        expected.insert(expected.end(), r.after.begin(), r.after.end());
        EXPECT_EQ(Orders(), expected);
        EXPECT_EQ(liveData.sendRequested, 0);
        EXPECT_EQ(liveData.getRequested, 0);
        for (int c : {MAINP_GO, MAINP_SEND, MAINP_GET})
            EXPECT_FALSE(ui_test::Ctrl(panels.mainPanel, c).dimmed) << c;
    }
}

// A quit after the stop: the SEND pressed meanwhile does not start after it.
TEST_F(TransferTest, NoTransferPressedAfterTheStopRunsAfterAQuit)
{
    Start();
    const int stop = ui_test::ControlId(panels.mainPanel, "STOP");
    sim_->HoldOutput(true);
    bool pressed = false;
    wait_step::When("GO's frame request", [this] { return sim_->RequestCount() > 0; }, [&] {
        pressed = true;
        EXPECT_EQ(ui_test::Commit(panels.mainPanel, stop), 0);
        EXPECT_EQ(ui_test::Commit(panels.mainPanel, MAINP_SEND), 0);
        EXPECT_EQ(ui_test::ClosePanel(panels.mainPanel), 0);
        EXPECT_TRUE(UserInterfaceQuitting());
        sim_->HoldOutput(false);
    });
    ui_test::When([] { return false; }, [] {}, wait_step::kBoundMs, [] {
        ADD_FAILURE() << "the program did not end";
        liveData.acquisitionRunning = 0;
        QuitUserInterface(0);
    });
    ui_test::After(0, [] { ui_test::Commit(panels.mainPanel, MAINP_GO); });  // GO from the event loop
    EXPECT_EQ(RunUserInterface(), 0);
    sim_->HoldOutput(false);
    ASSERT_TRUE(pressed);
    EXPECT_EQ(Orders(), std::vector<int>{ORDER_GET_FRAME});
}
