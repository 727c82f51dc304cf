// Renders every page of the scope program to PNG files at one or more window
// sizes, for a look at the layout: scope_screens OUTPUT_DIR UIR_FILE [WxH ...]
// (default 790x548). Runs the program in-process against the simulated sensor;
// scripts/screenshots-sizes.sh runs it under a virtual display.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/ui/test_driver.h"
#include "platform/ui/ui.h"
#include "platform/utility/utility.h"
#include "scope_access/access_codes.h"
#include "scope_program/callbacks.h"
#include "scope_program/live_data.h"
#include "scope_program/offset.h"
#include "scope_program/parameters.h"
#include "scope_program/record_file.h"
#include "scope_program/scan.h"
#include "scope_program/startup.h"
#include "tests/screens/window_shots.h"
#include "tools/sensor_sim/sim_sensor.h"

namespace fs = std::filesystem;

namespace {

// The code stored for the second access level and later typed into the password panel, so one
// constant serves both steps.
constexpr const char* kCode = "demo";

bool Save(const QString& title, const std::string& path)
{
    return window_shots::Save(title, path, "scope_screens");
}

void Write(const std::string& path, const std::string& bytes)
{
    // The stream is a temporary, so the file is flushed and closed when this statement ends.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// 140 recorded frames: RAW rising to full scale, TEMP with 60 frames at its lowest value.
void FillSignalGraphs()
{
    // Cleared first so the graphs hold only these 140 frames.
    ClearSignalGraph();
    for (int i = 0; i < 140; ++i) {
        // RAW rises by 58 per frame for frames 0 to 69 (the last is 69 * 58 = 4002) and is 4095
        // from frame 70 on.
        liveData.currentFrame.raw = static_cast<uint16_t>(i < 70 ? i * 58 : 4095);
        // TEMP is 530 for frames 0 to 19, then 512 + (80 - i) % 7 for frames 20 to 79 (for example
        // i = 20 gives 512 + 60 % 7 = 516), and 512 from frame 80 on.
        liveData.currentFrame.temp = static_cast<uint16_t>(i < 20 ? 530 : i < 80 ? 512 + (80 - i) % 7 : 512);
        PlotSignalGraph();
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Fewer than two arguments prints the usage and exits with 2, the same code as a bad size
    // list.
    if (argc < 3) {
        std::fprintf(stderr, "usage: scope_screens OUTPUT_DIR UIR_FILE [WxH ...]\n");
        return 2;
    }
    const std::string out = argv[1];
    window_shots::Sizes sizes;
    // The size list starts at argv[3]; any bad entry exits with 2.
    if (!window_shots::ParseSizes(argc, argv, 3, "scope_screens", &sizes))
        return 2;
    fs::create_directories(out);

    char pattern[] = "/tmp/scope-screens-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const std::string dir = pattern;
    // The resource is copied from argv[2] under RESOURCE_FILE into the fresh directory, and the
    // override then points the program at that directory.
    fs::copy_file(argv[2], fs::path(dir) / RESOURCE_FILE);
    SetProjectDirOverride(dir.c_str());

    sensor_sim::SimOptions options;
    options.scanDelayMs = 50;
    sensor_sim::SimSensor sim(options);
    // Port 0 lets the simulator choose a free port, which the settings file below names.
    const int port = sim.StartTcp(0);
    // A scan with saturated samples (0) and some at full scale.
    sim.Modify([](sensor_sim::SensorState& s) {
        std::array<uint16_t, sensor_sim::kScanSamples> samples{};
        for (int i = 0; i < sensor_sim::kScanSamples; ++i)
            samples[static_cast<size_t>(i)] =
                static_cast<uint16_t>(i < 20 ? 0 : i < 90 ? 600 + 40 * (i - 20) : 4095) |
                static_cast<uint16_t>((i / 16) % 2 ? 0x1000 : 0) | static_cast<uint16_t>((i / 32) % 2 ? 0x2000 : 0);
        s.scanSamples = samples;
    });
    Write(dir + "/PanelSettings.cfg",
          "[GENERAL INFO]\r\nFILE TYPE: = \"Panel Settings\"\r\nPANEL ID: = \"DEMO 1\"\r\n\r\n"
          "[COMMUNICATION SETTINGS]\r\nCOMPROTOCOL = 1\r\nCOMPORT = 1\r\nBAUDRATE = 4\r\n"
          "IP ADRESS = \"127.0.0.1\"\r\nPORT NUMBER = \"" + std::to_string(port) + "\"\r\n\r\n");
    // Done before ScopeStart, so the code is in place when it is typed into the password panel.
    if (SetAccessCode(ACCESS_LEVEL_SECOND, kCode) != 0) {
        std::fprintf(stderr, "scope_screens: cannot set the access code\n");
        return 1;
    }

    // The tool's own arguments are passed through; a nonzero answer exits with 1 before any shot
    // is taken.
    if (ScopeStart(argc, argv) != 0)
        return 1;
    ui_test::Enable();
    const QString title = QString::fromUtf8(SCOPE_VERSION);
    const int main = panels.mainPanel;
    bool ok = true;

    // The offset page, at the second level, and a scan on the scope graph.
    ui_test::RightDoubleClick(panels.paraPage1, PARA1_DECORATION);
    // Typed into the password panel that the right double click on PARA1_DECORATION opens.
    ui_test::SetValueAndCommit(panels.passwordPanel, PASSWORDP_CODE, kCode);
    ui_test::ChangeTab(main, TAB_MAIN, PAGE_SCOPE);
    ui_test::Commit(panels.scopePage, SCOPE_GET_CYCLE_TIME);
    // The cycle time and one scan are fetched once, outside the size loop, so every size's scope
    // shots show this same scan.
    ui_test::Commit(panels.scopePage, SCOPE_SCAN);

    for (auto [w, h] : sizes) {
        // SetPanelSize takes the height before the width.
        SetPanelSize(main, h, w);
        ui_test::RunFor(100);
        const std::string size = window_shots::SizeName({w, h});
        auto shot = [&](const std::string& name) {
            // Save is evaluated before &&, so one failed shot clears ok while every later shot is
            // still taken.
            ok = Save(title, out + "/" + size + "-" + name + ".png") && ok;
        };
        ShowChildPanel(panels.dataPanel);
        // Live values first: the frames GO would show, with the six-trace chart.
        SetCtrlVal(panels.paraPage1, PARA1_DIGITAL_OUTMODE, 1);
        ui_test::Commit(panels.paraPage1, PARA1_DIGITAL_OUTMODE);
        for (int i = 0; i < HISTORY_FRAMES; ++i) {
            // RAW for frame i is 2000 + (i * 37) % 300; for example i = 10 gives 2070. The chart
            // therefore varies within 2000 to 2299.
            liveData.currentFrame = DataFrame{static_cast<uint16_t>(2000 + (i * 37) % 300), 1, 2000,
                                              528, 2, {3000, 100}};
            DisplayDataFrame();
        }
        PlotDataCharts();
        const int pages[] = {PAGE_COMM, PAGE_PARA1, PAGE_PARA2, PAGE_RECORDER};
        // Parallel to pages; the numeric prefixes make the files sort in the order they are taken.
        const char* names[] = {"1-comm", "2-para1", "3-para2", "4-recorder"};
        for (int i = 0; i < 4; ++i) {
            ui_test::ChangeTab(main, TAB_MAIN, pages[i]);
            shot(names[i]);
        }
        // RAW 0 on the RAW chart (DIGITAL OUTMODE off): on the range's bottom.
        ui_test::ChangeTab(main, TAB_MAIN, PAGE_PARA1);
        SetCtrlVal(panels.paraPage1, PARA1_DIGITAL_OUTMODE, 0);
        ui_test::Commit(panels.paraPage1, PARA1_DIGITAL_OUTMODE);
        for (int i = 0; i < HISTORY_FRAMES; ++i) {
            // RAW is 0 for the first 60 frames and 4095 after them.
            liveData.currentFrame = DataFrame{static_cast<uint16_t>(i < 60 ? 0 : 4095), 0, 2000, 528, 0, {0, 0}};
            DisplayDataFrame();
        }
        PlotDataCharts();
        shot("5-data-raw-chart");
        ui_test::ChangeTab(main, TAB_MAIN, PAGE_SCOPE);
        shot("6-scope");
        // This control is looked up by its name on the scope panel rather than by a constant.
        ui_test::Commit(panels.scopePanel, ui_test::ControlId(panels.scopePanel, "ZOOM_1_1"));
        shot("7-scope-zoom11");
        ui_test::ChangeTab(main, TAB_MAIN, PAGE_RECORDER);
        FillSignalGraphs();
        ShowChildPanel(panels.graphPanel);
        shot("8-signal-graph-raw");
        ui_test::SetValueAndCommit(panels.graphPanel, GRAPHP_SIGNAL, SIGNAL_TEMP);
        shot("9-signal-graph-temp");
        // Set back to RAW so the next size starts the signal graph from the same state.
        ui_test::SetValueAndCommit(panels.graphPanel, GRAPHP_SIGNAL, SIGNAL_RAW);
        ui_test::ChangeTab(main, TAB_MAIN, PAGE_OFFSET);
        ui_test::Commit(panels.offsetPage, OFFSET_PAGE_GET);
        shot("10-offset");
        // Each size ends on the first parameter page, where the next size's steps and the access
        // popup after the loop begin.
        ui_test::ChangeTab(main, TAB_MAIN, PAGE_PARA1);
    }
    // The access-code popup over the main window, at the last size.
    ui_test::RightDoubleClick(panels.paraPage1, PARA1_DECORATION);
    // This shot is found by the popup's title rather than the program's window title, and it is
    // taken only at the last size.
    ok = Save("ACCESS CODE", out + "/access-code.png") && ok;

    ScopeEnd();
    SetProjectDirOverride(nullptr);
    std::error_code ec;
    fs::remove_all(dir, ec);
    // Exits with 1 if any shot failed, after the program has ended and the temporary directory is
    // removed.
    return ok ? 0 : 1;
}
