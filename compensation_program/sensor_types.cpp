/*
 * Ties the sensor type ring to the shared configuration. Detection writes the found code into the
 * ring, and each configuration reads the ring back. As a result, a user's choice in the ring and
 * an identified sensor take the same path into ApplySensorType.
 */
#include "compensation_program/sensor_types.h"

#include "compensation_program/help_texts.h"
#include "compensation_program/startup.h"
#include "sensor_link/link_state.h"

namespace {

// The ring is the master copy of the type.
uint16_t ReadSensorTypeRing()
{
    unsigned short code = SENSOR_TYPE_NONE;
    GetCtrlVal(panels.mainPanel, MAINP_SENSOR_TYPE, &code);
    return code;
}

} // namespace

void DetectSensorType()
{
    // The found code is stored only to be written to the ring; ConfigureSensorType then overwrites
    // it with what the ring reads back.
    sensorTypeConfig.sensorType = FindSensorType(linkState.firmwareVersion);
    SetCtrlVal(panels.mainPanel, MAINP_SENSOR_TYPE, static_cast<int>(sensorTypeConfig.sensorType));
    ConfigureSensorType();
}

void ConfigureSensorType() { ApplySensorType(sensorTypeConfig, ReadSensorTypeRing()); }

void ConfigureMonitoringFileLayout()
{
    ApplyMonitoringFileLayout(sensorTypeConfig, ReadSensorTypeRing());
}

int CBF_EditSelectSensor(int, int, int event, void*, int, int)
{
    if (event == EVENT_COMMIT)
        ConfigureSensorType();
    else if (event == EVENT_RIGHT_CLICK)
        ShowHelpText("CBF_EditSelectSensor");
    return 0;
}
