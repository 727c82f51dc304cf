// The sensor link: one request/reply exchange over RS-232 or TCP/IP, the error
// display, the opening of the port or connection, the identification, the baud-rate
// change and the communication settings. It works on linkState and on the program's
// linkVariant (link_variant.h).
#pragma once

#include <cstdint>

#include "platform/ini/ini.h"
#include "sensor_link/frame.h"
#include "sensor_link/link_state.h"
#include "sensor_link/link_variant.h"

// ---- Waits and time-outs -------------------------------------------------------
constexpr double REPLY_TIMEOUT = 3.0;        // seconds for the header, and again for the data
constexpr double PORT_TIMEOUT = 2.0;         // the serial port's own read time-out
constexpr unsigned TCP_CONNECT_TIMEOUT_MS = 5000;
constexpr unsigned TCP_WRITE_TIMEOUT_MS = 2000;
constexpr unsigned TCP_READ_TIMEOUT_MS = 5000;
constexpr int COM_QUEUE_SIZE = 1024;

// ---- Texts of the exchange ----------------------------------------------------
extern const char* const TEXT_TIMEOUT;
extern const char* const TEXT_BAD_HEADER;
extern const char* const TEXT_BAD_DATA;
extern const char* const TEXT_INVALID_ORDER;
extern const char* const TEXT_CONTROL_UNIT_ERROR;
extern const char* const TEXT_SERVER_CLOSED;
// A port error while waiting for a frame the sensor sends unrequested.
extern const char* const TEXT_PORT_ERROR;

// ---- The exchange ---------------------------------------------------------------
// Sends the first count bytes of txFrame and receives the reply. 1: a good header
// (and good data when it announced any), an error reply included; -1: failed, already
// reported through ShowComError.
int SendRequest(int count);
int ReceiveReplyHeader();
// Checks the 8 bytes at the start of rxFrame and decodes them into the reply fields.
// A header that announces more data than rxFrame holds is refused like a bad one.
int CheckReplyHeader();
int ReceiveReplyData();
// The error display: the caller puts its text into comMessage first.
void ShowComError();
// The TCP client callback of the connection.
int CBF_TcpClient(unsigned handle, int event, int errorCode, void* callbackData);

// ---- Frames the sensor sends unrequested -----------------------------------------
// After the acknowledgement of their start order; no time limit: clearing running
// (a nested callback, any report of the error display) ends a wait, as do the
// program's quit (also one that came before running was set), a port error, which is
// reported with TEXT_PORT_ERROR, and a TCP connection that the server has closed
// (reported when it closed). 1: the frame's header stands at the start of rxFrame,
// ready for CheckReplyHeader and ReceiveReplyData; 0: ended.
//
// The scan frame. RS-232: its 8 header bytes are read from the port. TCP: the wait
// lasts until the acknowledgement and the whole scan frame have come (274 bytes from
// the acknowledgement's first), then the frame moves to the front of rxFrame.
int WaitForScanFrame(const uint16_t& running);
// The next triggered frame. TCP: what arrives lands at rxCount; see KeepBytesBeyondFrame.
int WaitForStreamedHeader(const uint16_t& running);
// TCP: once a frame is taken (or refused), the bytes of the next frames that came
// with it move to the front of rxFrame and stay counted, as the serial input queue
// keeps them. RS-232: nothing to do.
void KeepBytesBeyondFrame();

// Reply words (replyLength / 2 of them) into txWords or rxWords.
void CopyReplyToTxWords();
void CopyReplyToRxWords();

// The first seven words of a data-frame reply.
struct DataFrame {
    uint16_t raw = 0;
    uint16_t outBits = 0;
    uint16_t ref = 0;
    uint16_t temp = 0;
    uint16_t inBits = 0;
    uint16_t maxMin[2] = {};
};
// Words 0 to 6 of rxWords into frame.
void CopyRxWordsToDataFrame(DataFrame& frame);

// Bounded copy of a text into a buffer of size bytes (always terminated).
void CopyText(char* target, int size, const char* source);

// ---- Opening and identification ------------------------------------------------
const char* Rs232ErrorText(int code);
const char* TcpErrorText(int code);
// The baud rate of an index (the variant's fallback outside 0..4).
long BaudrateOfIndex(int index);

void ConnectSensor();
void OpenComPort();
void ConnectTcpServer();
void ReadFirmwareVersion();
void ChangeBaudrate();

// ---- Communication settings ------------------------------------------------------
constexpr const char* COM_SETTINGS_SECTION = "COMMUNICATION SETTINGS";
constexpr const char* SETTINGS_FILE_TYPE = "Panel Settings";
constexpr const char* SETTINGS_FILE_NAME = "PanelSettings.cfg";
constexpr const char* DEFAULT_PORT_NUMBER_TEXT = "10001";

void LoadComSettings();
void ShowProtocolControls();
// The five communication controls into ComSettings.
void ReadComSettingsControls();
// Puts ComSettings as the section "COMMUNICATION SETTINGS".
void PutComSettingsToIni(IniText ini);
// A new INI object with the variant's reading rules.
IniText NewSettingsIni();
