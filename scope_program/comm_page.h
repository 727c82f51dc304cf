// The communication page: protocol and its settings, connecting, ACCEPT, the
// baud-rate change, the sensor ID, the message log, and the program's side of the link.
#pragma once

#include "scope_program/callbacks.h"

// Controls of commPage.
constexpr int COMM_PROTOCOL = 3;
constexpr int COMM_COM_PORT = 4;
constexpr int COMM_BAUDRATE = 5;
constexpr int COMM_SERVER = 6;
constexpr int COMM_PORT_NUMBER = 7;
constexpr int COMM_TRY_TO_CONNECT = 8;
constexpr int COMM_ACCEPT = 9;
constexpr int COMM_HW_INFO_FILE = 10;
constexpr int COMM_CHANGE_BAUDRATE = 11;
constexpr int COMM_SENSOR_ID = 12;
constexpr int COMM_MESSAGES = 15;

constexpr int SERVER_FIELD_FRAME_COLOR = 0xE0E0E0;

// Fills the link's variant with this program's controls, texts and continuation.
void SetUpLinkVariant();
// Dims ACCEPT, CHANGE BAUDRATE and the hardware information file button.
void DimLinkDependentButtons();

CTRL_CALLBACK(CBF_EditCommunicationProtocol);
CTRL_CALLBACK(CBF_EditSelectComPort);
CTRL_CALLBACK(CBF_EditSelectBaudrate);
CTRL_CALLBACK(CBF_StringIpAdress);
CTRL_CALLBACK(CBF_StringPortNumber);
CTRL_CALLBACK(CBF_ButtonTryToConnect);
CTRL_CALLBACK(CBF_ButtonAccept);
CTRL_CALLBACK(CBF_ButtonChangeBaudrate);
CTRL_CALLBACK(CBF_ButtonGenHwInfoFile);
CTRL_CALLBACK(CBF_EditID);
CTRL_CALLBACK(CBF_DispStatus);
