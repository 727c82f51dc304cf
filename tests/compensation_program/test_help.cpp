// The help texts of the compensation program: a right click on the sensor type ring,
// on CONNECT and on the controls of the interface panel shows its text titled "INFO!"
// and changes nothing; every other control of the resource file shows nothing.
#include "tests/compensation_program/kelvar_fixture.h"

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "compensation_program/help_texts.h"

namespace comp_test {
namespace {

using nlohmann::json;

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

struct Item {
    int panel = 0;
    int control = 0;  // 0: the panel itself
    std::string name;
    std::string callback;
};

void WalkControls(const json& controls, int panel, const std::string& where, std::vector<Item>* items)
{
    for (const json& c : controls) {
        const int id = c["id"].get<int>();
        const std::string name = where + "/" + c["constant"].get<std::string>();
        items->push_back({panel, id, name, c.value("callback", "")});
        if (c["kind"] != "tab")
            continue;
        int index = 0;
        for (const json& page : c["pages"]) {
            int handle = 0;
            EXPECT_EQ(GetPanelHandleFromTabPage(panel, id, index++, &handle), 0) << name;
            const std::string pageName = name + "/" + page["constant"].get<std::string>();
            if (page.contains("callback"))
                items->push_back({handle, 0, pageName, page["callback"].get<std::string>()});
            WalkControls(page["controls"], handle, pageName, items);
        }
    }
}

// Every panel, page and control of the resource file.
std::vector<Item> ResourceItems()
{
    std::ifstream in(KELVAR_UIR_SOURCE);
    const json resource = json::parse(in);
    const std::map<std::string, int> handles = {{"MAINP", panels.mainPanel},
                                                {"INTERFACEP", panels.interfacePanel}};
    std::vector<Item> items;
    for (const json& p : resource["panels"]) {
        const std::string name = p["constant"].get<std::string>();
        const int handle = handles.count(name) ? handles.at(name) : 0;
        EXPECT_GT(handle, 0) << name;
        items.push_back({handle, 0, name, p.value("callback", "")});
        WalkControls(p["controls"], handle, name, &items);
    }
    return items;
}

// Every control's value, visibility and dimming and every panel's place.
std::map<std::string, std::string> Snapshot(const std::vector<Item>& items)
{
    std::map<std::string, std::string> states;
    for (const Item& i : items) {
        std::ostringstream o;
        if (i.control == 0) {
            const ui_test::PanelState p = ui_test::PanelInfo(i.panel);
            o << p.exists << p.displayed << p.popup << " " << p.left << "," << p.top << " " << p.width << "x"
              << p.height << " zoom " << p.zoom << " '" << p.title << "'";
        } else {
            const ui_test::CtrlState c = ui_test::Ctrl(i.panel, i.control);
            o << "exists " << c.exists << " visible " << c.visible << " dimmed " << c.dimmed << " mode " << c.mode
              << " value " << c.value << " text '" << c.text << "' label '" << c.label << "'";
        }
        states[i.name] = o.str();
    }
    for (int tab : {TAB_DATA_CURVES, TAB_CORRECTION}) {
        int page = -1;
        GetActiveTabPage(panels.mainPanel, tab, &page);
        states["active page of " + std::to_string(tab)] = std::to_string(page);
    }
    return states;
}

std::string Changes(const std::map<std::string, std::string>& before,
                    const std::map<std::string, std::string>& after)
{
    std::string out;
    for (const auto& [name, state] : before)
        if (after.at(name) != state)
            out += name + ": " + state + " -> " + after.at(name) + "\n";
    return out;
}

class HelpTest : public KelvarTest {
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

TEST_F(HelpTest, RightClickOnEveryControlShowsItsTextAndChangesNothing)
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

TEST_F(HelpTest, EveryBoundCallbackIsAccountedFor)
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
TEST_F(HelpTest, RightDoubleClickDoesNothingOnTheControls)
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
