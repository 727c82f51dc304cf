// Renders the compensation program's panels to PNG files after a three-channel
// import, for a look at the layout: kelvar_screens OUTPUT_DIR SAMPLE_FILE UIR_FILE.
// Runs the program in-process against the simulated sensor; scripts/screenshots-compensation.sh
// runs it under a virtual display.
#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <cstdio>
#include <filesystem>
#include <string>

#include "compensation_program/compensation.h"
#include "compensation_program/startup.h"
#include "platform/ui/test_driver.h"
#include "platform/utility/utility.h"
#include "tests/compensation_program/comp_test_files.h"
#include "tools/sensor_sim/sim_sensor.h"

namespace {

QWidget* WindowTitled(const QString& title)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == title)
            return w;
    return nullptr;
}

bool Save(const QString& title, const std::string& path)
{
    ui_test::RunFor(150);
    QWidget* w = WindowTitled(title);
    if (!w || !w->grab().save(QString::fromStdString(path), "PNG")) {
        std::fprintf(stderr, "kelvar_screens: cannot write %s\n", path.c_str());
        return false;
    }
    std::printf("%s\n", path.c_str());
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: kelvar_screens OUTPUT_DIR SAMPLE_FILE UIR_FILE\n");
        return 2;
    }
    const std::string out = argv[1];
    const std::string sample = argv[2];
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
    struct Shot {
        int dataPage;
        int correctionPage;
        const char* name;
    };
    const Shot shots[] = {
        {PAGE_DATA_ALL, PAGE_CORRECTION_ALL, "main_data_all.png"},
        {PAGE_DATA_FIRST, 0, "main_data_ch0.png"},
        {PAGE_CURVE_ALL, PAGE_CORRECTION_ALL, "main_curves_all.png"},
        {PAGE_CURVE_FIRST + 1, 1, "main_curve_ch1.png"},
    };
    for (const Shot& s : shots) {
        SetActiveTabPage(main, TAB_DATA_CURVES, s.dataPage);
        SetActiveTabPage(main, TAB_CORRECTION, s.correctionPage);
        ok = Save(title, out + "/" + s.name) && ok;
    }
    SetPanelSize(main, 720, 1180);  // the contents scale with the window
    ok = Save(title, out + "/main_enlarged.png") && ok;
    SetPanelSize(main, 548, 790);

    ui_test::Commit(main, MAINP_CONNECT);
    ok = Save("INTERFACE", out + "/interface.png") && ok;

    EndProgram();
    SetProjectDirOverride(nullptr);
    return ok ? 0 : 1;
}
