// Runs the compensation program in-process on the offscreen platform, with a program
// directory of its own and, when asked, a simulated sensor on loopback TCP.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "compensation_program/compensation.h"
#include "compensation_program/startup.h"
#include "platform/ui/test_driver.h"
#include "tests/compensation_program/comp_test_files.h"
#include "tools/sensor_sim/sim_sensor.h"

namespace comp_test {

// One plot of a graph as the graph keeps it.
struct PlotInfo {
    std::vector<double> x, y;
    uint32_t colour = 0;
};
// The plots of graph control on panel, oldest first.
std::vector<PlotInfo> GraphPlots(int panel, int control);

// The settings file of a program that talks TCP to 127.0.0.1:port; extra sections follow.
std::string TcpSettings(int port, const std::string& more = "");
// A loopback port nobody listens on.
int ClosedPort();

class KelvarTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A simulated sensor with this identification on TCP; the settings file points at it.
    void StartSensor(const std::string& identification);
    // Starts the program (its start-up connects as the settings say); true when it ran.
    bool Start();
    // Ends it and forgets its state, so a test can start it again (the directory stays).
    void Stop();
    void WriteSettings(const std::string& text);
    std::string SettingsPath() const { return dir.File("PanelSettings.cfg"); }

    // The message popups shown since the last ClearPopups.
    static std::vector<ui_test::Popup> Messages();
    // Answers the next file dialog with an existing file and commits the button.
    void LoadDataFile(const std::string& path);

    int Main() const { return panels.mainPanel; }
    int Iface() const { return panels.interfacePanel; }
    double Value(int panel, int control) const { return ui_test::Ctrl(panel, control).value; }
    std::string Text(int panel, int control) const { return ui_test::Ctrl(panel, control).text; }
    double Coefficient(int ch, int k) const { return Value(Main(), CoefficientControl(ch, k)); }

    TempDir dir;
    std::unique_ptr<sensor_sim::SimSensor> sim;
    bool started = false;
};

} // namespace comp_test
