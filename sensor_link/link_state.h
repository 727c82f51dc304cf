// The link's module state: one instance per program, alive for the whole run.
#pragma once

#include <cstdint>

#include "sensor_link/frame.h"

constexpr uint16_t PROTOCOL_RS232 = 0;
constexpr uint16_t PROTOCOL_TCPIP = 1;

constexpr int COM_MESSAGE_SIZE = 256;
// Room for the longer of the two programs' identification texts.
constexpr int FIRMWARE_VERSION_CAPACITY = 256;

struct ComSettings {
    uint16_t comProtocol = PROTOCOL_RS232;
    uint16_t comPort = 1;
    uint16_t baudrateIndex = 4;
    char ipAdress[256] = {};
    char portNumberText[32] = "10001";
};

struct LinkState {
    ComSettings settings;
    int32_t tcpPort = 0;
    uint32_t tcpHandle = 0;
    uint16_t tcpConnected = 0;
    int32_t comStatus = 0;
    int32_t comErrorBits = 0;
    int32_t rxCount = 0;
    uint8_t txFrame[FRAME_BUFFER_SIZE] = {};
    uint8_t rxFrame[FRAME_BUFFER_SIZE] = {};
    uint8_t lastOrder = 0;
    uint16_t txWords[1024] = {};
    uint16_t rxWords[1024] = {};
    uint8_t replyOrder = 0;
    uint16_t replyArg = 0;
    uint16_t replyLength = 0;
    uint8_t replyDataCrc = 0;
    double rxStartTime = 0.0;
    double rxElapsed = 0.0;
    char comMessage[COM_MESSAGE_SIZE] = {};
    char firmwareVersion[FIRMWARE_VERSION_CAPACITY] = {};
    uint16_t sensorConnected = 0;
};

extern LinkState linkState;

// Puts every field back to its start value (tests).
void ResetLinkState();
