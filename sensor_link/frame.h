// The sensor's frame: an 8-byte header, then as many data bytes as it announces.
//
//   byte 0    start      FRAME_START (0x55)
//   byte 1    order      order number; in a reply REPLY_ERROR (0) marks an error reply
//   byte 2-3  argument   unsigned 16-bit, low byte first (a reply's result or error code)
//   byte 4-5  length     number of data bytes after the header, low byte first
//   byte 6    dataCrc    CalcCrc8 over the data bytes; CRC8_INIT when length is 0
//   byte 7    headerCrc  CalcCrc8 over bytes 0 to 6
//
// Request data are 16-bit words, low byte first. Both directions use this layout.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint8_t FRAME_START = 0x55;
constexpr uint8_t CRC8_INIT = 0xAA;
constexpr int FRAME_BUFFER_SIZE = 1024;
constexpr int FRAME_HEADER_SIZE = 8;
constexpr int FRAME_MAX_DATA = FRAME_BUFFER_SIZE - FRAME_HEADER_SIZE;

// Orders.
constexpr uint8_t ORDER_WRITE_PARAMETERS = 1;
constexpr uint8_t ORDER_READ_PARAMETERS = 2;
constexpr uint8_t ORDER_STORE_EEPROM = 3;
constexpr uint8_t ORDER_LOAD_EEPROM = 4;
constexpr uint8_t ORDER_GET_VERSION = 7;
constexpr uint8_t ORDER_GET_FRAME = 8;
constexpr uint8_t ORDER_TRIGGERED_FRAMES = 30;
constexpr uint8_t ORDER_OFFSET = 100;
constexpr uint8_t ORDER_CYCLE_TIME = 105;
constexpr uint8_t ORDER_SCAN = 110;
constexpr uint8_t ORDER_WRITE_START = 180;
constexpr uint8_t ORDER_WRITE_BLOCK = 182;
constexpr uint8_t ORDER_SET_BAUDRATE = 190;
constexpr uint8_t ORDER_HARDWARE_INFO = 194;

// Arguments.
constexpr uint16_t OFFSET_READ = 0;
constexpr uint16_t OFFSET_CALCULATE = 1;
constexpr uint16_t OFFSET_WRITE = 2;
constexpr uint16_t OFFSET_WRITE_FACTOR = 3;
constexpr uint16_t SCAN_BREAK = 0;
constexpr uint16_t SCAN_START = 1;

// The scan frame that the sensor sends when a scan is complete: 128 sample words
// and the trigger index.
constexpr int SCAN_FRAME_DATA_BYTES = 258;

// Error replies: order byte REPLY_ERROR, the code in the argument.
constexpr uint8_t REPLY_ERROR = 0;
constexpr uint16_t REPLY_ERROR_INVALID_ORDER = 1;
constexpr uint16_t REPLY_ERROR_CONTROL_UNIT = 2;

struct FrameHeader {
    uint8_t start = 0;
    uint8_t order = 0;
    uint16_t argument = 0;
    uint16_t length = 0;
    uint8_t dataCrc = 0;
    uint8_t headerCrc = 0;
};

// Dallas/Maxim 1-Wire table (reflected polynomial 0x8C).
extern const uint8_t crc8Table[256];

// CRC-8 from CRC8_INIT, one table step per byte; count 0 gives CRC8_INIT.
uint8_t CalcCrc8(const uint8_t* buffer, size_t start, size_t count, const uint8_t* table);

// Writes header bytes 0 to 7 of frame for the length data bytes that already
// stand from byte 8 on (both CRCs included).
void WriteFrameHeader(uint8_t* frame, uint8_t order, uint16_t argument, uint16_t length);

// Decodes bytes 0 to 7; no check.
FrameHeader DecodeFrameHeader(const uint8_t* frame);

// A received header is good when its start byte is FRAME_START and the CRC over all 8 bytes is 0.
bool FrameHeaderIsValid(const uint8_t* frame);

// Builds a request in the link's txFrame from the first count words of txWords.
void BuildRequestFrame(uint8_t order, uint16_t count, uint16_t argument, uint16_t length);
