// Parameter transfer: SEND and GET to and from the sensor's RAM, its EEPROM or a file.
#pragma once

#include <cstdint>

#include "scope_program/callbacks.h"

// Controls of MAINP.
constexpr int MAINP_RAM = 4;
constexpr int MAINP_EEPROM = 5;
constexpr int MAINP_FILE = 6;
constexpr int MAINP_SEND = 7;
constexpr int MAINP_GET = 8;

constexpr uint16_t TARGET_RAM = 1;
constexpr uint16_t TARGET_EEPROM = 2;
constexpr uint16_t TARGET_FILE = 3;

struct ParameterTransfer {
    uint16_t transferTarget = TARGET_RAM;
};
extern ParameterTransfer parameterTransfer;

void SendParameters();
void GetParameters();

CTRL_CALLBACK(CBF_SelectRAM);
CTRL_CALLBACK(CBF_SelectEEPROM);
CTRL_CALLBACK(CBF_SelectFILE);
CTRL_CALLBACK(CBF_ButtonSend);
CTRL_CALLBACK(CBF_ButtonGet);
