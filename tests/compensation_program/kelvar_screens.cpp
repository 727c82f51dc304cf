// Renders the compensation program's panels to PNG files after a three-channel
// import, for a look at the layout: kelvar_screens OUTPUT_DIR SAMPLE_FILE UIR_FILE
// [WxH ...]: every page of both tab controls at each window size (default 790x548),
// then the interface panel. Runs the program in-process against the simulated
// sensor; scripts/screenshots-compensation.sh runs it under a virtual display.
#include <filesystem>
#include <string>

#include "compensation_program/compensation.h"
#include "compensation_program/startup.h"
#include "platform/ui/test_driver.h"
#include "platform/utility/utility.h"
#include "tests/compensation_program/comp_test_files.h"
#include "tests/screens/window_shots.h"
#include "tools/sensor_sim/sim_sensor.h"

namespace {

bool Save(const QString& title, const std::string& path)
{
    return window_shots::Save(title, path, "kelvar_screens");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: kelvar_screens OUTPUT_DIR SAMPLE_FILE UIR_FILE [WxH ...]\n");
        return 2;
    }
    const std::string out = argv[1];
    const std::string sample = argv[2];
    window_shots::Sizes sizes;
    if (!window_shots::ParseSizes(argc, argv, 4, "kelvar_screens", &sizes))
        return 2;
    std::filesystem::create_directories(out);
    comp_test::TempDir dir;
    std::filesystem::copy_file(argv[3], dir.File(RESOURCE_FILE));

    sensor_sim::SimOptions options;
    options.identification = "LUMORA3 V1.3 SIM";
    sensor_sim::SimSensor sim(options);
    const int port = sim.StartTcp(0);
    comp_test::WriteFile(
        dir.File("PanelSettings.cfg"),
        "[GENERAL INFO]\r\nFILE TYPE = \"Panel Settings\"\r\n\r\n[COMMUNICATION SETTINGS]\r\n"
        "COMPROTOCOL = 1\r\nCOMPORT = 1\r\nBAUDRATE = 4\r\nIP ADRESS = \"127.0.0.1\"\r\n"
        "PORT NUMBER = \"" + std::to_string(port) + "\"\r\n\r\n");
    SetProjectDirOverride(dir.Path().c_str());

    if (StartProgram(argc, argv) < 0)
        return 1;
    ui_test::Enable();
    const int main = panels.mainPanel;
    ui_test::AnswerFile(VAL_EXISTING_FILE_SELECTED, sample);
    ui_test::Commit(main, MAINP_LOAD_DATA);
    ui_test::Commit(main, MAINP_CALC_CORRECTION);
    ui_test::Commit(main, MAINP_SEND);

    const QString title = QString::fromUtf8(MAIN_TITLE);
    bool ok = true;
    // Page i of the data and curve tabs beside page i % 7 of the correction tabs.
    const char* names[] = {"data0",  "data1",  "data2",  "data3",  "data4",  "data5",  "data-all",
                           "curve0", "curve1", "curve2", "curve3", "curve4", "curve5", "curve-all"};
    for (auto [w, h] : sizes) {
        SetPanelSize(main, h, w);
        for (int page = 0; page <= PAGE_CURVE_ALL; ++page) {
            SetActiveTabPage(main, TAB_DATA_CURVES, page);
            SetActiveTabPage(main, TAB_CORRECTION, page % (PAGE_CORRECTION_ALL + 1));
            ok = Save(title, out + "/" + window_shots::SizeName({w, h}) + "-" + names[page] + ".png") && ok;
        }
    }
    SetPanelSize(main, 548, 790);

    ui_test::Commit(main, MAINP_CONNECT);
    ok = Save("INTERFACE", out + "/interface.png") && ok;

    EndProgram();
    SetProjectDirOverride(nullptr);
    return ok ? 0 : 1;
}
