// Shows the gallery panel, or renders it to a PNG file:
//   ui_gallery [--png out.png] [--seconds n] [--size WIDTHxHEIGHT]
// Any resource panel instead, its callbacks bound to functions that do nothing,
// with child panels placed at top 63, left 288 (the programs' child-panel place):
//   ui_gallery --resource path/File.uir --panel id [--child id]... [--page tab:index] --png out.png
#include "gallery.h"

#include "platform/ui/ui.h"
#include "platform/ui/ui_internal.h"
#include "platform/utility/utility.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QWidget>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

// Closing any panel bound to this callback ends the event loop, which lets main finish. It is
// bound as "OnPanel" and under every callback name found in the resource.
int OnPanel(int, int event, void*, int, int)
{
    if (event == EVENT_CLOSE)
        QuitUserInterface(0);
    return 0;
}

// A control callback that ignores every event.
int Quiet(int, int, int, void*, int, int) { return 0; }

// Walks the JSON tree depth-first and collects each string value under a "callback" key at any
// depth. A non-string "callback" value is searched further instead. The set keeps each name once.
void CollectCallbacks(const nlohmann::json& j, std::set<std::string>* names)
{
    if (j.is_object()) {
        for (auto it = j.begin(); it != j.end(); ++it) {
            if (it.key() == "callback" && it->is_string())
                names->insert(it->get<std::string>());
            else
                CollectCallbacks(*it, names);
        }
    } else if (j.is_array()) {
        for (const auto& e : j)
            CollectCallbacks(e, names);
    }
}

} // namespace

int main(int argc, char** argv)
{
    const char* png = nullptr;
    const char* resource = nullptr;
    int panelId = 0;
    std::vector<int> children;
    std::vector<std::pair<int, int>> pages;
    double seconds = -1;
    int width = 0, height = 0;
    // Stopping at argc - 1 makes sure every option has a value after it. A trailing option without
    // a value is ignored, and an unknown word is passed over.
    for (int i = 1; i + 1 < argc; ++i) {
        if (!std::strcmp(argv[i], "--png"))
            png = argv[++i];
        else if (!std::strcmp(argv[i], "--seconds"))
            seconds = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "--size"))
            std::sscanf(argv[++i], "%dx%d", &width, &height);
        else if (!std::strcmp(argv[i], "--resource"))
            resource = argv[++i];
        else if (!std::strcmp(argv[i], "--panel"))
            panelId = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--child"))
            children.push_back(std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--page")) {
            int tab = 0, index = 0;
            // On text that does not parse, tab and index stay 0.
            std::sscanf(argv[++i], "%d:%d", &tab, &index);
            pages.emplace_back(tab, index);
        }
    }
    CallbackTable table;
    table.panels = {{"OnPanel", &OnPanel}};
    std::set<std::string> names;
    if (resource) {
        std::ifstream in(resource);
        // With exceptions off, bad JSON parses to a discarded value, which is neither object nor
        // array, so no names are collected.
        CollectCallbacks(nlohmann::json::parse(in, nullptr, false), &names);
        for (const std::string& n : names) {
            table.controls.emplace_back(n, &Quiet);
            // Each name is bound both as a control and as a panel callback.
            table.panels.emplace_back(n, &OnPanel);
        }
    }
    if (!InitRunTime(argc, argv, table))
        return 1;
    int panel;
    if (resource) {
        char path[MAX_PATHNAME_LEN];
        if (!realpath(resource, path))
            return 1;
        panel = LoadPanel(0, path, panelId);
        for (int id : children) {
            int child = LoadPanel(panel, path, id);
            SetPanelPos(child, 63, 288);
            DisplayPanel(child);
        }
        for (auto [tab, index] : pages)
            SetActiveTabPage(panel, tab, index);
    } else {
        panel = LoadGallery(UI_TEST_DATA_DIR);
    }
    // Only the main panel's load is checked; child loads and page switches go unchecked.
    if (panel < 0)
        return 1;
    if (width > 0 && height > 0)
        SetPanelSize(panel, height, width);
    DisplayPanel(panel);
    QElapsedTimer t;
    t.start();
    // The first 300 ms of events let the panel lay out before any capture or wait.
    while (t.elapsed() < 300)
        ProcessSystemEvents();
    // With --seconds the program waits that long and then still grabs if --png is given. With
    // neither option it runs interactively until a panel closes.
    if (seconds > 0) {
        while (t.elapsed() < seconds * 1000)
            ProcessSystemEvents();
    } else if (!png) {
        RunUserInterface();
    }
    if (png) {
        QPixmap shot = PanelWidget(panel)->grab();
        if (!shot.save(png)) {
            std::fprintf(stderr, "cannot write %s\n", png);
            return 1;
        }
        std::printf("%s: %dx%d\n", png, shot.width(), shot.height());
    }
    return 0;
}
