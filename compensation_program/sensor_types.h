// Sensor types: the model found in the identification text, or chosen in the
// sensor type ring, decides channels, data-file layout and sensor addresses.
#pragma once

#include <cstdint>

#include "compensation_program/compensation.h"

constexpr uint16_t SENSOR_TYPE_NONE = 0;
constexpr uint16_t SENSOR_TYPE_LUMORA1 = 100;
constexpr uint16_t SENSOR_TYPE_LUMORA3 = 200;
constexpr uint16_t SENSOR_TYPE_LUMORA3_ANA = 300;
constexpr uint16_t SENSOR_TYPE_LUMORA3_QRT_ANA = 400;
constexpr uint16_t SENSOR_TYPE_LUMORA3_VX = 500;

constexpr int WRITE_START_SLOTS = 16;

struct SensorTypeConfig {
    uint16_t sensorType = 0;          // always taken from the sensor type ring
    uint16_t channelCount = 0;        // channels plotted, fitted and sent
    uint16_t wordsPerBlock = 0;       // correction words per channel block
    uint16_t columnCount = 0;         // integer columns of a data row
    uint16_t temperatureColumn = 0;
    uint16_t channelColumn[CHANNEL_COUNT_MAX] = {};
    uint16_t writeStartCount = 0;     // ORDER_WRITE_START requests opening a transfer
    uint16_t writeStartAddress[WRITE_START_SLOTS] = {};
    uint16_t blockAddress[CHANNEL_COUNT_MAX] = {};  // argument of each channel's block
    double progressStep = 0.0;        // progress added per block sent
};

extern SensorTypeConfig sensorTypeConfig;

// ---- Without the panels -------------------------------------------------------
// The code of the last model text (in table order) found in the text; 0 when none.
uint16_t FindSensorType(const char* identification);
// Steps of ConfigureSensorType after the ring was read: code 100, the three-channel
// codes, or any other code (channels and write starts 0, the rest left as it was).
void ApplySensorType(SensorTypeConfig& config, uint16_t code);
// The layout of a data file with the monitoring program's header.
void ApplyMonitoringFileLayout(SensorTypeConfig& config, uint16_t code);
// False for NONE and every code it stands for: no channel is read, fitted or sent.
inline bool SensorTypeKnown(const SensorTypeConfig& config) { return config.channelCount > 0; }

// ---- With the panels ------------------------------------------------------------
// After an answered identification: firmwareVersion -> ring -> configuration.
void DetectSensorType();
// Reads the ring and configures.
void ConfigureSensorType();
void ConfigureMonitoringFileLayout();

int CBF_EditSelectSensor(int panel, int control, int event, void* callbackData,
                         int eventData1, int eventData2);
