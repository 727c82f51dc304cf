// Opening the serial port or the TCP connection, the identification and the
// baud-rate change.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/rs232/rs232.h"
#include "platform/tcp/tcp.h"
#include "platform/ui/ui.h"
#include "sensor_link/link.h"
#include "sensor_link/variant_controls.h"

using namespace link_ui;

namespace {

LinkState& L = linkState;

constexpr long kBaudrates[] = {9600, 19200, 38400, 57600, 115200};

// The decimal value of the port text; a text that is not a number gives 0. A number
// beyond what tcpPort holds gives -1, which the connect refuses as an invalid
// parameter, instead of wrapping round to another port.
int32_t PortOfText(const char* text)
{
    errno = 0;
    const long value = std::strtol(text, nullptr, 10);
    if (errno == ERANGE || value < INT32_MIN || value > INT32_MAX)
        return -1;
    return static_cast<int32_t>(value);
}

// Ends the open TCP conversation, after which its callback no longer comes.
void CloseTcpConnection()
{
    if (L.tcpConnected > 0)
        DisconnectFromTCPServer(L.tcpHandle);
    L.tcpHandle = 0;
    L.tcpConnected = 0;
}

} // namespace

const char* Rs232ErrorText(int code)
{
    switch (code) {
    case -1: return "Unknown system error";
    case -2: return "Invalid port number";
    case -3: return "Port is not open";
    case -4: return "Unknown I/0 error";
    case -6: return "No serial port found";
    case -7: return "Cannot open port";
    case -14: return "Invalid Baudrate";
    case -99: return "Timeout";
    default: return "RS-232 error!";
    }
}

const char* TcpErrorText(int code)
{
    static const char* const texts[] = {
        "UnableToRegisterService", "UnableToEstablishConnection", "ExistingServer",
        "FailedToConnect", "ServerNotRegistered", "TooManyConversations", "ReadFailed",
        "WriteFailed", "InvalidParameter", "OutOfMemory", "TimeOutError",
        "NoConnectionEstablished", "GeneralIOErr", "ConnectionClosed", "UnableToLoadWinsockDLL",
        "IncorrectWinsockDLLVersion", "NetworkSubsystemNotReady", "ConnectionsStillOpen",
        "DisconnectPending", "InfoNotAvailable"};
    if (code <= -1 && code >= -20)
        return texts[-code - 1];
    return "Connection to server failed";
}

long BaudrateOfIndex(int index)
{
    if (index >= 0 && index <= 4)
        return kBaudrates[index];
    return linkVariant.fallbackBaudrate;
}

void ConnectSensor()
{
    // One link at a time: whichever protocol is chosen now, neither the port nor a
    // connection of the last attempt stays open beside it.
    CloseCom(L.settings.comPort);
    CloseTcpConnection();
    SetStatusFields(linkVariant.connectStatusText);
    AppendLog(linkVariant.connectStatusText);
    AppendLog("\n");
    ReadComSettingsControls();
    ProcessSystemEvents();
    const LinkVariant& v = linkVariant;
    SetInt(v.comPortDisplay, L.settings.comPort);
    SetText(v.serverDisplay, L.settings.ipAdress);
    L.tcpPort = PortOfText(L.settings.portNumberText);
    if (L.settings.comProtocol == PROTOCOL_RS232) {
        SetVisible(v.comPortDisplay, 1);
        SetVisible(v.serverDisplay, 0);
        OpenComPort();
    } else if (L.settings.comProtocol == PROTOCOL_TCPIP) {
        SetVisible(v.comPortDisplay, 0);
        SetVisible(v.serverDisplay, 1);
        ConnectTcpServer();
    }
    if (L.comStatus >= 0)
        ReadFirmwareVersion();
}

void OpenComPort()
{
    if (linkVariant.stopOnOpen)
        *linkVariant.stopOnOpen = 0;
    const int port = L.settings.comPort;
    CloseCom(port);
    L.comStatus = OpenComConfig(port, "", BaudrateOfIndex(L.settings.baudrateIndex), 0, 8, 1,
                                COM_QUEUE_SIZE, COM_QUEUE_SIZE);
    if (L.comStatus < 0) {
        CopyText(L.comMessage, COM_MESSAGE_SIZE, Rs232ErrorText(L.comStatus));
        ShowComError();
        return;
    }
    SetComTime(port, PORT_TIMEOUT);
    FlushInQ(port);
    FlushOutQ(port);
    SetCTSMode(port, 0);
}

void ConnectTcpServer()
{
    CloseTcpConnection();
    SetWaitCursor(1);
    unsigned handle = 0;
    L.comStatus = ConnectToTCPServer(&handle, static_cast<unsigned>(L.tcpPort), L.settings.ipAdress,
                                     CBF_TcpClient, nullptr, TCP_CONNECT_TIMEOUT_MS);
    L.tcpHandle = handle;
    SetWaitCursor(0);
    if (L.comStatus < 0) {
        CopyText(L.comMessage, COM_MESSAGE_SIZE, TcpErrorText(L.comStatus));
        ShowComError();
        L.tcpConnected = 0;
    } else {
        L.tcpConnected = 1;
    }
}

void ReadFirmwareVersion()
{
    L.lastOrder = ORDER_GET_VERSION;
    BuildRequestFrame(L.lastOrder, 0, 0, 0);
    if (SendRequest(8) != 1)
        return;
    // The text ends at its first NUL or with the reply's data; CheckReplyHeader keeps
    // replyLength within rxFrame, and the text is cut to what comMessage holds.
    char text[COM_MESSAGE_SIZE];
    const char* data = reinterpret_cast<const char*>(L.rxFrame + FRAME_HEADER_SIZE);
    size_t n = strnlen(data, L.replyLength);
    if (n > COM_MESSAGE_SIZE - 1)
        n = COM_MESSAGE_SIZE - 1;
    std::memcpy(text, data, n);
    text[n] = '\0';

    if (linkVariant.exchangeWritesMessages)
        CopyText(L.comMessage, COM_MESSAGE_SIZE, text);
    int keep = linkVariant.firmwareVersionLength;
    if (keep < 0)
        keep = 0;
    if (keep > FIRMWARE_VERSION_CAPACITY - 1)
        keep = FIRMWARE_VERSION_CAPACITY - 1;
    CopyText(L.firmwareVersion, keep + 1, text);
    SetStatusFields(text);
    AppendLog(text);
    AppendLog("\n\n");
    if (linkVariant.continueAfterIdentification)
        linkVariant.continueAfterIdentification();
}

void ChangeBaudrate()
{
    GetU16(linkVariant.baudrateRing, &L.settings.baudrateIndex);
    AppendLog("TRY TO CHANGE BAUDRATE!\n");
    L.lastOrder = ORDER_SET_BAUDRATE;
    BuildRequestFrame(L.lastOrder, 0, L.settings.baudrateIndex, 0);
    // An error reply means the sensor kept its rate: reopening at the new one would lose it.
    if (SendRequest(8) != 1 || L.replyOrder == REPLY_ERROR)
        return;
    AppendLog("SUCCESS!\n");
    OpenComPort();
    L.sensorConnected = 1;
    ConnectSensor();
    if (L.sensorConnected == 1)
        AppendLog("ATTENTION!!!   CONFIRM NEW BAUDRATE WITH EEPROM AND SEND!\n\n");
}
