// The identification text of a sensor through the compensation program: the link's
// identification read over TCP from the simulated sensor on loopback (which answers
// the input as its text, NUL-terminated after at most a frame's data), the text on
// the status fields, then the sensor-type detection and configuration.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "compensation_program/compensation.h"
#include "compensation_program/sensor_types.h"
#include "compensation_program/startup.h"
#include "fuzz/support/fuzz_support.h"
#include "fuzz/support/program_start.h"
#include "platform/ui/test_driver.h"
#include "platform/ui/ui.h"
#include "sensor_link/link.h"
#include "tools/sensor_sim/sim_sensor.h"

namespace {

// The simulated sensor listens on a port the system chooses (0). A settings file naming TCP and
// that loopback port is written before the program starts, so the program connects during
// start-up.
sensor_sim::SimSensor* StartWithSensor()
{
    // Static, so the sensor outlives this call and serves every later input.
    static sensor_sim::SimSensor sensor;
    const int port = sensor.StartTcp(0);
    fuzz::Check(port > 0, "the simulated sensor listens");
    fuzz::WriteFile(fuzz::InProgramDir("PanelSettings.cfg"),
                    "[GENERAL INFO]\r\nFILE TYPE = \"Panel Settings\"\r\n\r\n"
                    "[COMMUNICATION SETTINGS]\r\nCOMPROTOCOL = 1\r\nIP ADRESS = \"127.0.0.1\"\r\n"
                    "PORT NUMBER = \"" + std::to_string(port) + "\"\r\n");
    fuzz::StartCompensationProgram();
    fuzz::Check(linkState.tcpConnected == 1, "the program is connected to the simulated sensor");
    return &sensor;
}

// Accepts only the six type codes listed here.
bool KnownType(uint16_t code)
{
    for (uint16_t known : {SENSOR_TYPE_NONE, SENSOR_TYPE_LUMORA1, SENSOR_TYPE_LUMORA3, SENSOR_TYPE_LUMORA3_ANA,
                           SENSOR_TYPE_LUMORA3_QRT_ANA, SENSOR_TYPE_LUMORA3_VX})
        if (code == known)
            return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // As a function-local static, the sensor and the program are started on the first input only.
    static sensor_sim::SimSensor* sensor = StartWithSensor();
    sensor->Modify([&](sensor_sim::SensorState& s) {
        s.identification.assign(reinterpret_cast<const char*>(data), size);
    });
    // The count is taken first, so the check after ReadFirmwareVersion sees exactly the requests
    // it made.
    const size_t requests = sensor->RequestCount();
    ReadFirmwareVersion();
    fuzz::Check(sensor->RequestCount() == requests + 1, "the identification was asked for once");
    // Inputs with no NUL, or longer than a frame's data, must still leave a terminator inside
    // FIRMWARE_VERSION_CAPACITY.
    fuzz::Check(std::memchr(linkState.firmwareVersion, '\0', FIRMWARE_VERSION_CAPACITY) != nullptr,
                "the firmware text ends within its buffer");
    fuzz::Check(sensorTypeConfig.sensorType == FindSensorType(linkState.firmwareVersion),
                "the type is the one the text names");
    fuzz::Check(KnownType(sensorTypeConfig.sensorType), "the type is one of the ring's");
    int ring = -1;
    GetCtrlVal(panels.mainPanel, MAINP_SENSOR_TYPE, &ring);
    fuzz::Check(ring == sensorTypeConfig.sensorType, "the ring shows the type");
    fuzz::Check(sensorTypeConfig.channelCount <= CHANNEL_COUNT_MAX, "the channels fit the table");
    // Pop-ups this input raised are dropped so the next input starts without them.
    ui_test::ClearPopups();
    return 0;
}
