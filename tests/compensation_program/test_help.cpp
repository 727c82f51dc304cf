// The help texts of the compensation program: a right click on the sensor type ring,
// on CONNECT and on the controls of the interface panel shows its text titled "INFO!"
// and changes nothing; every other control of the resource file shows nothing.
#include "tests/compensation_program/kelvar_fixture.h"

#include <set>
#include <string>
#include <vector>

#include "compensation_program/help_texts.h"
#include "tests/resource_walk.h"

namespace comp_test {
namespace {

struct HelpEntry {
    const char* callback;
    const char* text;
};

// The texts as the user reads them, blanks at either end included, written out once
// more here so that a slip in the program's table shows up.
const HelpEntry kHelp[] = {
    {"CBF_EditSelectSensor", "Select the sensor for temperature compensation."},
    {"CBF_ButtonConnect", " Open a panel to select an interface protocol."},
    {"CBF_ButtonTryToConnect", " Try to connect sensor."},
    {"CBF_ButtonAccept", " Accept settings and return to main panel."},
    {"CBF_EditCommunicationProtocol", " Select RS232 or TCP/IP Interface. "},
    {"CBF_EditSelectComPort", " Select a serial COM-PORT."},
    {"CBF_EditSelectBaudrate",
     "Select the Baudrate for data transfer. \n"
     "\n"
     "Attention! Sensor and user surface \n"
     "must work with the same Baudrate. "},
    {"CBF_StringIpAdress", " Select a Server by name or IP address."},
    {"CBF_StringPortNumber", " Select a port number."},
};

// Callbacks that show no help text.
const std::set<std::string> kNoHelp = {
    "CBF_MAINP",          "CBF_INTERFACEP",       "CBF_DispStatus",         "CBF_TabData",
    "CBF_TabCalCurve",    "CBF_ButtonSendCF",     "CBF_LoadDataFile",       "CBF_ButtonSaveEquation",
    "CBF_ButtonGetEquation", "CBF_ButtonResetCoeff", "CBF_ButtonCalcCurves", "CBF_ButtonCalcCalib",
    "CBF_EditTemp",       "CBF_EditPotence",      "CBF_Graph_Dat",          "CBF_Graph_TL",
    "CBF_Graph_CC"};

const char* Expected(const std::string& callback)
{
    for (const HelpEntry& e : kHelp)
        if (callback == e.callback)
            return e.text;
    return nullptr;
}

using resource_walk::Changes;
using resource_walk::Item;

// Every panel, page and control of the resource file.
std::vector<Item> ResourceItems()
{
    return resource_walk::Items(KELVAR_UIR_SOURCE,
                                {{"MAINP", panels.mainPanel}, {"INTERFACEP", panels.interfacePanel}});
}

// What a user sees, with the active pages of the two tab controls.
resource_walk::Snapshot Snapshot(const std::vector<Item>& items)
{
    resource_walk::Snapshot s = resource_walk::Take(items);
    for (int tab : {TAB_DATA_CURVES, TAB_CORRECTION}) {
        int page = -1;
        GetActiveTabPage(panels.mainPanel, tab, &page);
        s["active page of " + std::to_string(tab)] = std::to_string(page);
    }
    return s;
}

class KelvarHelpTest : public KelvarTest {
protected:
    void SetUp() override
    {
        KelvarTest::SetUp();
        StartSensor("LUMORA3 V1.3");
        ASSERT_TRUE(Start());
        items_ = ResourceItems();
        // The interface panel open and every control shown and enabled, so the clicks reach all.
        DisplayPanel(Iface());
        for (const Item& i : items_)
            if (i.control != 0) {
                SetCtrlAttribute(i.panel, i.control, ATTR_VISIBLE, 1);
                SetCtrlAttribute(i.panel, i.control, ATTR_DIMMED, 0);
            }
        ui_test::ClearPopups();
    }

    std::vector<Item> items_;
};

TEST_F(KelvarHelpTest, RightClickOnEveryControlShowsItsTextAndChangesNothing)
{
    std::set<std::string> shown;
    for (const Item& i : items_) {
        SCOPED_TRACE(i.name + " " + i.callback);
        const auto before = Snapshot(items_);
        const size_t requests = sim->RequestCount();
        ui_test::ClearPopups();
        ASSERT_EQ(ui_test::RightClick(i.panel, i.control), 0);
        const auto popups = ui_test::Popups();
        if (const char* text = Expected(i.callback)) {
            ASSERT_EQ(popups.size(), 1u);
            EXPECT_EQ(popups[0].kind, ui_test::PopupKind::Message);
            EXPECT_EQ(popups[0].title, "INFO!");
            EXPECT_EQ(popups[0].text, text);
            shown.insert(i.callback);
        } else {
            EXPECT_TRUE(popups.empty()) << popups.front().text;
        }
        EXPECT_EQ(Changes(before, Snapshot(items_)), "");
        EXPECT_EQ(sim->RequestCount(), requests);
    }
    for (const HelpEntry& e : kHelp)
        EXPECT_EQ(shown.count(e.callback), 1u) << e.callback;
}

TEST_F(KelvarHelpTest, EveryBoundCallbackIsAccountedFor)
{
    for (const Item& i : items_) {
        if (i.callback.empty())
            continue;
        const bool help = Expected(i.callback) != nullptr;
        EXPECT_NE(help, kNoHelp.count(i.callback) == 1) << i.name << " " << i.callback;
        EXPECT_EQ(HelpText(i.callback.c_str()) != nullptr, help) << i.callback;
    }
}

// A right double-click does nothing anywhere but on the main panel itself.
TEST_F(KelvarHelpTest, RightDoubleClickDoesNothingOnTheControls)
{
    for (const Item& i : items_) {
        if (i.panel == Main() && i.control == 0)
            continue;
        SCOPED_TRACE(i.name + " " + i.callback);
        const auto before = Snapshot(items_);
        ASSERT_EQ(ui_test::RightDoubleClick(i.panel, i.control), 0);
        EXPECT_TRUE(ui_test::Popups().empty());
        EXPECT_EQ(Changes(before, Snapshot(items_)), "");
    }
}

}  // namespace
}  // namespace comp_test
