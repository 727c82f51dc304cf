// A resource file through LoadPanel: every panel id the file names, as a window and
// as a child of the first panel that loads, then discarded. The callback table holds
// every callback name the file uses, so a load fails on the file's content, not on a
// name the table lacks.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fuzz/support/fuzz_support.h"
#include "platform/ui/test_driver.h"
#include "platform/ui/ui.h"

namespace {

int ControlCallback(int, int, int, void*, int, int) { return 0; }
int PanelCallback(int, int, void*, int, int) { return 0; }

void CollectCallbacks(const nlohmann::json& j, std::set<std::string>& names)
{
    if (j.is_object()) {
        auto it = j.find("callback");
        if (it != j.end() && it->is_string())
            names.insert(it->get<std::string>());
        for (const auto& member : j)
            CollectCallbacks(member, names);
    } else if (j.is_array()) {
        for (const auto& element : j)
            CollectCallbacks(element, names);
    }
}

std::vector<int> PanelIds(const nlohmann::json& root)
{
    std::vector<int> ids;
    if (!root.is_object() || !root.contains("panels") || !root["panels"].is_array())
        return {1};
    for (const auto& p : root["panels"])
        if (p.is_object() && p.contains("id") && p["id"].is_number_integer() && ids.size() < 8)
            ids.push_back(p["id"].get<int>());
    return ids;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string file = fuzz::InProgramDir("fuzz.uir");
    static const bool started = [] {
        fuzz::UseOffscreenPlatform();
        fuzz::Check(InitRunTime(0, nullptr, CallbackTable{}) == 1, "the run-time starts");
        ui_test::Enable();
        return true;
    }();
    (void)started;
    fuzz::WriteFile(file, data, size);

    const nlohmann::json root = nlohmann::json::parse(data, data + size, nullptr, false);
    std::set<std::string> names;
    CollectCallbacks(root, names);
    CallbackTable table;
    for (const std::string& name : names) {
        table.controls.emplace_back(name, ControlCallback);
        table.panels.emplace_back(name, PanelCallback);
    }
    fuzz::Check(InitRunTime(0, nullptr, table) == 1, "the callback table is taken");

    int first = 0;
    for (int id : PanelIds(root)) {
        const int panel = LoadPanel(0, file.c_str(), id);
        if (panel <= 0)
            continue;
        if (first == 0) {
            first = panel;
            continue;
        }
        DiscardPanel(panel);
        const int child = LoadPanel(first, file.c_str(), id);
        fuzz::Check(child > 0, "a panel that loads as a window loads as a child too");
    }
    if (first > 0)
        DiscardPanel(first);  // with its children
    ui_test::Reset();
    return 0;
}
