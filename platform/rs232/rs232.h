// Serial ports addressed by number (1 is the first port), raw 8N1, no flow control.
//
// Port n maps to a device: by default the n-th serial device of the machine
// (USB adapters included); a mapping file "SerialPorts.ini" in the program
// directory can name the device of any port (section [PORTS], items COM1 = "...").
// The default numbering is fixed: first the fitted UARTs /dev/ttyS<k>, then USB
// adapters /dev/ttyUSB<k>, then /dev/ttyACM<k>, each group by k (ttyS nodes without
// a UART behind them are skipped). A mapping item names a path (stable names such as
// /dev/serial/by-id/... among them; a name without a slash is taken in /dev) and
// overrides only its own port.
//
// Received bytes collect in an input queue of the size given at opening; the
// queue fills from the descriptor whenever the port is asked (GetInQLen, ComRd)
// and whenever event processing runs, so waits that process events see bytes at once.
// When the queue is full, further bytes wait in the driver; bytes the driver had to
// drop show as COM_STAT_INPUT_LOST. Nothing here processes events or runs user code.
//
// A port is open once: a second opening of the same device (another port number,
// another program) fails with RS232_CANNOT_OPEN_PORT, as does a lack of rights
// (membership of the group that owns the device, usually "dialout", gives them).
// A port number outside 1..255 answers RS232_INVALID_PORT_NUMBER, a port without
// a device or a device that does not exist RS232_NO_SERIAL_PORT_FOUND, calls on a
// port that is not open RS232_PORT_NOT_OPEN (CloseCom excepted: it answers 0).
#pragma once

// The mapping file's name, in the program directory.
constexpr const char* SERIAL_PORTS_FILE_NAME = "SerialPorts.ini";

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
// parity 0 none; only 8N1 is offered (other framing: RS232_UNKNOWN_SYSTEM_ERROR);
// baud rates 9600, 19200, 38400, 57600, 115200 (others: RS232_INVALID_BAUDRATE).
// An input queue size below 1 counts as 1024. Opening an open port reopens it.
// Answers 0 or more when open, else a negative code.
int OpenComConfig(int port, const char* deviceName, long baudRate, int parity, int dataBits,
                  int stopBits, int inputQueueSize, int outputQueueSize);
int CloseCom(int port);
// Reads and writes wait at most this long (5 s until set).
int SetComTime(int port, double timeoutSeconds);
int SetCTSMode(int port, int mode);
int FlushInQ(int port);
int FlushOutQ(int port);
// Answers the number of bytes written (fewer when the time-out passed first), or a
// negative code (RS232_TIMEOUT when none could be written).
int ComWrt(int port, const char* buffer, int count);
// Number of received bytes waiting, or a negative code.
int GetInQLen(int port);
// Error bits gathered since the last call (cleared by it), or a negative code.
// COM_STAT_DEVICE_GONE stays set while the port is open after a hang-up.
int GetComStat(int port);
// Returns when count bytes are read or the port time-out has passed; answers the
// number of bytes read, or a negative code.
int ComRd(int port, char* buffer, int count);

// The device that port n would open (for messages and the README's tool), or "".
const char* ComPortDeviceName(int port);
