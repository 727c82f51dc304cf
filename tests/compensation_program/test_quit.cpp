// Ending the program from anywhere: SIGTERM with each popup, dialog and panel open and
// during each wait ends the program with its settings saved, using next to no processor
// time, shows nothing more and sends the sensor no order after the quit but the rest of
// a correction table whose transfer has begun.
#include "tests/compensation_program/kelvar_fixture.h"

#include <csignal>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/utility/utility.h"
#include "sensor_link/link.h"
#include "tests/sensor_sim/sim_client.h"
#include "tests/wait_step.h"

using namespace comp_test;

namespace {

using PopupMatch = std::function<bool(const ui_test::Popup&)>;

PopupMatch Says(const std::string& text)
{
    return [text](const ui_test::Popup& p) { return p.text == text; };
}

PopupMatch Title(const std::string& title)
{
    return [title](const ui_test::Popup& p) { return p.title == title; };
}

struct Order {
    int order;
    int argument;
    bool operator==(const Order& o) const { return order == o.order && argument == o.argument; }
};

void PrintTo(const Order& o, std::ostream* out)
{
    *out << o.order << "/" << o.argument;
}

struct Row {
    const char* name;
    std::function<void()> action;  // runs from the event loop
    PopupMatch popup;              // quit while this popup is open ...
    std::function<bool()> waiting; // ... or as soon as this holds
    std::vector<Order> afterQuit = {}; // what the sensor gets after the quit
    std::vector<Order> fromAction = {}; // when given: all it gets from the action on
};

// The three-channel sensor's correction transfer: one start, then a block per channel.
const std::vector<Order> kBlocks = {
    {ORDER_WRITE_BLOCK, 0x1600}, {ORDER_WRITE_BLOCK, 0x1650}, {ORDER_WRITE_BLOCK, 0x16A0}};
const std::vector<Order> kTransfer = {{ORDER_WRITE_START, 0x1600}, kBlocks[0], kBlocks[1], kBlocks[2]};

// A curve for each of the three channels: every factor of the table is defined.
void SetFlatCurves()
{
    for (int ch = 0; ch < 3; ++ch)
        SetCtrlVal(panels.mainPanel, CoefficientControl(ch, 0), 1000.0 + 200.0 * ch);
}

} // namespace

TEST_F(KelvarTest, TheSessionsEndEndsTheProgramFromEveryPopupAndWait)
{
    size_t base = 0; // requests before the row's action
    const std::string foreign = dir.File("Foreign.equ");
    const std::string undated = dir.File("Undated.txt");
    const std::vector<Row> rows = {
        {"data-file dialog",
         [&] {
             ui_test::AnswerFile(VAL_EXISTING_FILE_SELECTED, undated);
             ui_test::Commit(Main(), MAINP_LOAD_DATA);
         },
         Title("Data File"), nullptr},
        {"data file without DATE: message",
         [&] {
             WriteFile(undated, "no header here\r\n1\t2\t3\r\n");
             LoadDataFile(undated);
         },
         Says("Can not find string DATE. \nCheck data file and try again!"), nullptr},
        {"equation-file dialog, save",
         [&] {
             ui_test::AnswerFile(VAL_NEW_FILE_SELECTED, dir.File("Saved.equ"));
             ui_test::Commit(Main(), MAINP_SAVE_EQUATION);
         },
         Title("equation"), nullptr},
        {"equation-file dialog, load",
         [&] {
             ui_test::AnswerFile(VAL_EXISTING_FILE_SELECTED, foreign);
             ui_test::Commit(Main(), MAINP_GET_EQUATION);
         },
         Title("equation"), nullptr},
        {"no equation file: message", [&] { ui_test::Commit(Main(), MAINP_GET_EQUATION); },
         Says("No file was selected!"), nullptr},
        {"foreign equation-file question",
         [&] {
             WriteFile(foreign, "[GENERAL INFO]\r\nFILE TYPE = \"Other\"\r\n\r\n");
             ui_test::AnswerFile(VAL_EXISTING_FILE_SELECTED, foreign);
             ui_test::AnswerConfirm(1);
             ui_test::Commit(Main(), MAINP_GET_EQUATION);
         },
         Says("Selected file is not a equation file! \nDo you want to proceed anyway?"), nullptr},
        {"help text", [&] { ui_test::RightClick(Main(), MAINP_CONNECT); }, Title("INFO!"), nullptr},
        {"interface panel", [&] { ui_test::Commit(Main(), MAINP_CONNECT); }, nullptr,
         [&] { return ui_test::PanelInfo(Iface()).displayed; }},
        // Each reply comes 1 s late: the quit falls into a reply wait. A correction
        // table whose transfer has begun is sent whole.
        {"correction transfer, late reply of the start",
         [&] {
             SetFlatCurves();
             sim->SetLateReply(1000, {ORDER_WRITE_START, -1, false});
             base = sim->RequestCount();
             ui_test::Commit(Main(), MAINP_SEND);
         },
         nullptr, [&] { return sim->RequestCount() > base; }, kBlocks, kTransfer},
        {"correction transfer, late reply of the first block",
         [&] {
             SetFlatCurves();
             sim->SetLateReply(1000, {ORDER_WRITE_BLOCK, -1, false});
             base = sim->RequestCount();
             ui_test::Commit(Main(), MAINP_SEND);
         },
         nullptr, [&] { return sim->RequestCount() >= base + 2; }, // the start and the first block
         {kBlocks[1], kBlocks[2]}, kTransfer},
        {"connection attempt",
         [&] {
             ui_test::Commit(Main(), MAINP_CONNECT);
             sim->SetLateReply(1000, {ORDER_GET_VERSION, -1, false});
             base = sim->RequestCount();
             ui_test::Commit(Iface(), INTERFACEP_TRY_TO_CONNECT);
         },
         nullptr, [&] { return sim->RequestCount() > base; }},
    };

    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        StartSensor("LUMORA3 V1.3");
        ASSERT_TRUE(Start());
        ASSERT_EQ(Text(Main(), MAINP_SENSOR_TEXT), "LUMORA3 V1.3") << "not connected";
        std::remove(SettingsPath().c_str());
        ui_test::ClearPopups();

        wait_step::QuitMark quit(row.name);
        base = sim->RequestCount(); // nothing is sent before the row's action
        wait_step::ArmQuit(quit, [this] { return sim->RequestCount(); }, row.popup, row.waiting, row.action);
        EXPECT_EQ(RunUserInterface(), 0);
        quit.end.Stop();
        ui_test::OnPopup(nullptr);
        EXPECT_NE(quit.requests, SIZE_MAX) << "the session never ended";
        EXPECT_NE(ReadFile(SettingsPath()).find("Panel Settings"), std::string::npos) << "settings not saved";
        for (size_t i = quit.popups; i < ui_test::Popups().size(); ++i)
            ADD_FAILURE() << "a popup after the quit: " << ui_test::Popups()[i].text;

        // The program's end closes the line; a request of our own after that is the
        // sensor's last, so every order of the program stands before it.
        EndProgram();
        started = false;
        sim_test::Client client = sim_test::Client::Tcp(sim->Port());
        ASSERT_TRUE(client.Ok());
        EXPECT_TRUE(client.Exchange(sim_test::Request(ORDER_GET_VERSION)).complete);
        const std::vector<sensor_sim::SimRequest> requests = sim->Requests();
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests.back().order, ORDER_GET_VERSION);
        std::vector<Order> after;
        for (size_t i = quit.requests; quit.requests != SIZE_MAX && i + 1 < requests.size(); ++i)
            after.push_back({requests[i].order, requests[i].argument});
        EXPECT_EQ(after, row.afterQuit) << "orders after the quit";
        if (!row.fromAction.empty()) {
            std::vector<Order> all;
            for (size_t i = base; i + 1 < requests.size(); ++i)
                all.push_back({requests[i].order, requests[i].argument});
            EXPECT_EQ(all, row.fromAction) << "orders from the action on";
        }
        Stop();
        sim.reset();
    }
}
