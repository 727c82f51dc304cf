// Runs the scope program in-process against the simulated sensor: a temporary
// program directory with the resource file, a settings file pointing at the
// sensor (TCP on loopback, or a pseudo-terminal mapped to COM1), the program's
// start, and its end.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/test_driver.h"
#include "tools/sensor_sim/sim_sensor.h"

enum class Transport { Tcp, Pty };
const char* TransportName(Transport t);

class ScopeTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the sensor and writes the settings file for it.
    void StartSensor(Transport t, sensor_sim::SimOptions options = {});
    // A settings file with these communication settings (and nothing else).
    void WriteComSettings(int protocol, int comPort, int baudIndex, const std::string& server,
                          const std::string& port);
    // Changes the range of a control of the copied resource file (before StartProgram).
    void SetResourceRange(const std::string& constant, double min, double max);
    // Starts the program; answers what ScopeStart answered.
    int StartProgram();
    // The program directory's file name as a full path.
    std::string Path(const std::string& name) const;

    // The communication page's message log and DATAP's status field.
    std::string Log() const;
    std::string Status() const;
    // The sensor's requests since its start (or the last ClearRequests): order numbers.
    std::vector<int> Orders() const;

    std::string dir_;
    Transport transport_ = Transport::Tcp;
    std::unique_ptr<sensor_sim::SimSensor> sim_;
    bool started_ = false;
};

// Reads a whole file as bytes ("" when missing).
std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
