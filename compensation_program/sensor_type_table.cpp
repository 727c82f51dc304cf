/*
 * Turns an identification text into a sensor type code, and a code into channel layout, sensor
 * addresses and progress step, without touching the panels. FindSensorType scans the model table.
 * ApplySensorType rebuilds the configuration for a code. ApplyMonitoringFileLayout changes only
 * the column layout, for a data file from the monitoring program.
 */
#include <cstring>

#include "compensation_program/sensor_types.h"

SensorTypeConfig sensorTypeConfig;

namespace {

struct ModelText {
    uint16_t code;
    const char* text;
};

// Searched in this order; a later find wins, so "LUMORA3 V" beats "LUMORA1 V".
constexpr ModelText modelTexts[] = {
    {SENSOR_TYPE_LUMORA1, "LUMORA1 V"},
    {SENSOR_TYPE_LUMORA3, "LUMORA3 V"},
    {SENSOR_TYPE_LUMORA3_ANA, "LUMORA3 ANA V"},
    {SENSOR_TYPE_LUMORA3_QRT_ANA, "LUMORA3 QRT ANA V"},
    {SENSOR_TYPE_LUMORA3_VX, "LUMORA3 VX V"},
};

bool IsThreeChannelType(uint16_t code)
{
    return code == SENSOR_TYPE_LUMORA3 || code == SENSOR_TYPE_LUMORA3_ANA ||
           code == SENSOR_TYPE_LUMORA3_QRT_ANA || code == SENSOR_TYPE_LUMORA3_VX;
}

} // namespace

uint16_t FindSensorType(const char* identification)
{
    uint16_t code = SENSOR_TYPE_NONE;
    if (!identification)
        return code;
    // Every entry is tested; with several matches the last in table order wins, and no match
    // leaves SENSOR_TYPE_NONE.
    for (const ModelText& m : modelTexts)
        if (std::strstr(identification, m.text))
            code = m.code;
    return code;
}

void ApplySensorType(SensorTypeConfig& config, uint16_t code)
{
    config.sensorType = code;
    // Channel count and write starts are zeroed first, so an unknown code leaves SensorTypeKnown
    // false while the other fields keep their old values.
    config.channelCount = 0;
    config.writeStartCount = 0;
    // Channel i reads data column i; neither branch below changes this.
    for (int i = 0; i < CHANNEL_COUNT_MAX; ++i)
        config.channelColumn[i] = static_cast<uint16_t>(i);

    if (code == SENSOR_TYPE_LUMORA1) {
        config.channelCount = 1;
        config.wordsPerBlock = 80;
        config.columnCount = 2;
        config.temperatureColumn = 1;
        config.writeStartCount = 1;
        config.writeStartAddress[0] = 0x1400;
        config.blockAddress[0] = 0x1400;
        config.progressStep = 900.0;
    } else if (IsThreeChannelType(code)) {
        config.channelCount = 3;
        config.wordsPerBlock = 80;
        config.columnCount = 11;
        config.temperatureColumn = 10;
        config.writeStartCount = 1;
        config.writeStartAddress[0] = 0x1600;
        config.blockAddress[0] = 0x1600;
        config.blockAddress[1] = 0x1650;
        config.blockAddress[2] = 0x16A0;
        config.progressStep = 300.0;
    }
}

// Sets only the type, the column count and the temperature column; channels, addresses and channel
// columns stay as ApplySensorType last left them. An unknown code changes only sensorType.
void ApplyMonitoringFileLayout(SensorTypeConfig& config, uint16_t code)
{
    config.sensorType = code;
    if (code == SENSOR_TYPE_LUMORA1) {
        config.columnCount = 16;
        config.temperatureColumn = 3;
    } else if (IsThreeChannelType(code)) {
        config.columnCount = 16;
        config.temperatureColumn = 10;
    }
}
