// Serial ports addressed by number (1 is the first port), raw 8N1, no flow control.
//
// Port n maps to a device: by default the n-th serial device of the machine
// (USB adapters included); a mapping file "SerialPorts.ini" in the program
// directory can name the device of any port (section [PORTS], items COM1 = "...").
//
// Received bytes collect in an input queue of the size given at opening; the
// queue fills from the descriptor whenever the port is asked (GetInQLen, ComRd)
// and whenever event processing runs, so waits that process events see bytes at once.
#pragma once

// Error codes.
constexpr int RS232_UNKNOWN_SYSTEM_ERROR = -1;
constexpr int RS232_INVALID_PORT_NUMBER = -2;
constexpr int RS232_PORT_NOT_OPEN = -3;
constexpr int RS232_UNKNOWN_IO_ERROR = -4;
constexpr int RS232_NO_SERIAL_PORT_FOUND = -6;
constexpr int RS232_CANNOT_OPEN_PORT = -7;
constexpr int RS232_INVALID_BAUDRATE = -14;
constexpr int RS232_TIMEOUT = -99;

// Error bits of GetComStat; a value above 0 is an error.
constexpr int COM_STAT_INPUT_LOST = 0x0001;    // input queue overflow
constexpr int COM_STAT_PARITY = 0x0010;        // parity error
constexpr int COM_STAT_OVERRUN = 0x0020;       // hardware overrun
constexpr int COM_STAT_FRAMING = 0x0040;       // framing error
constexpr int COM_STAT_BREAK = 0x0080;         // break received
constexpr int COM_STAT_DEVICE_GONE = 0x1000;   // hung up or vanished device

// deviceName empty or nullptr: the default device of that port number.
// parity 0 none; answers 0 or more when open, else a negative code.
int OpenComConfig(int port, const char* deviceName, long baudRate, int parity, int dataBits,
                  int stopBits, int inputQueueSize, int outputQueueSize);
int CloseCom(int port);
// Reads wait at most this long.
int SetComTime(int port, double timeoutSeconds);
int SetCTSMode(int port, int mode);
int FlushInQ(int port);
int FlushOutQ(int port);
// Answers the number of bytes written, or a negative code.
int ComWrt(int port, const char* buffer, int count);
// Number of received bytes waiting, or a negative code.
int GetInQLen(int port);
// Error bits gathered since the last call (cleared by it), or a negative code.
int GetComStat(int port);
// Returns when count bytes are read or the port time-out has passed; answers the
// number of bytes read, or a negative code.
int ComRd(int port, char* buffer, int count);

// The device that port n would open (for messages and the README's tool), or "".
const char* ComPortDeviceName(int port);
