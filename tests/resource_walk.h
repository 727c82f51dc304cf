// Walks a resource file of a running program: every panel, tab page and control,
// addressed as the program addresses it, and what a user can see of each of them
// (through the test driver) to compare before and after an action.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/ui/test_driver.h"
#include "platform/ui/ui.h"

namespace resource_walk {

struct Item {
    int panel = 0;
    int control = 0;  // 0: the panel itself
    std::string name; // "MAINP/TAB_MAIN/PAGE_COMM/MESSAGES"
    std::string callback;
};

inline nlohmann::json Load(const std::string& path)
{
    std::ifstream in(path);
    return nlohmann::json::parse(in);
}

inline void WalkControls(const nlohmann::json& controls, int panel, const std::string& where,
                         std::vector<Item>* items)
{
    for (const nlohmann::json& c : controls) {
        const int id = c["id"].get<int>();
        const std::string name = where + "/" + c["constant"].get<std::string>();
        items->push_back({panel, id, name, c.value("callback", "")});
        if (c["kind"] != "tab")
            continue;
        int index = 0;
        for (const nlohmann::json& page : c["pages"]) {
            int handle = 0;
            EXPECT_EQ(GetPanelHandleFromTabPage(panel, id, index++, &handle), 0) << name;
            const std::string pageName = name + "/" + page["constant"].get<std::string>();
            if (page.contains("callback"))
                items->push_back({handle, 0, pageName, page["callback"].get<std::string>()});
            WalkControls(page["controls"], handle, pageName, items);
        }
    }
}

// Every panel, page and control of the resource file; handles maps each panel's
// constant to the handle the program loaded it into.
inline std::vector<Item> Items(const std::string& path, const std::map<std::string, int>& handles)
{
    const nlohmann::json resource = Load(path);
    std::vector<Item> items;
    for (const nlohmann::json& p : resource["panels"]) {
        const std::string name = p["constant"].get<std::string>();
        const auto it = handles.find(name);
        const int handle = it == handles.end() ? 0 : it->second;
        EXPECT_GT(handle, 0) << name;
        items.push_back({handle, 0, name, p.value("callback", "")});
        WalkControls(p["controls"], handle, name, &items);
    }
    return items;
}

// Every control's value, text, visibility, dimming and mode and every panel's place.
using Snapshot = std::map<std::string, std::string>;

inline Snapshot Take(const std::vector<Item>& items)
{
    Snapshot s;
    for (const Item& i : items) {
        std::ostringstream o;
        if (i.control == 0) {
            const ui_test::PanelState p = ui_test::PanelInfo(i.panel);
            o << "exists " << p.exists << " displayed " << p.displayed << " popup " << p.popup << " at "
              << p.left << "," << p.top << " " << p.width << "x" << p.height << " zoom " << p.zoom << " '"
              << p.title << "'";
        } else {
            const ui_test::CtrlState c = ui_test::Ctrl(i.panel, i.control);
            o << "exists " << c.exists << " visible " << c.visible << " dimmed " << c.dimmed << " mode "
              << c.mode << " value " << c.value << " text '" << c.text << "' label '" << c.label << "'";
        }
        s[i.name] = o.str();
    }
    return s;
}

// The entries that differ, one line each ("" when none).
inline std::string Changes(const Snapshot& before, const Snapshot& after)
{
    std::string out;
    for (const auto& [name, state] : before) {
        const auto it = after.find(name);
        const std::string now = it == after.end() ? "(gone)" : it->second;
        if (now != state)
            out += name + ": " + state + " -> " + now + "\n";
    }
    return out;
}

} // namespace resource_walk
