/*
 * Builds a CRC-8 lookup table at compile time and uses it to write and check the 8-byte frame
 * headers. The data must already stand in the frame when WriteFrameHeader runs, because the data
 * CRC is taken from it before the header CRC. Because table entry 0 is 0, running CalcCrc8 over a
 * whole written header ends at 0, which is what FrameHeaderIsValid tests. BuildRequestFrame fills
 * linkState.txFrame from txWords and then calls WriteFrameHeader.
 */
#include "sensor_link/frame.h"

#include "sensor_link/link_state.h"

namespace {

constexpr uint8_t TableEntry(unsigned i)
{
    uint8_t v = static_cast<uint8_t>(i);
    for (int bit = 0; bit < 8; ++bit)
        v = (v & 1) ? static_cast<uint8_t>((v >> 1) ^ 0x8C) : static_cast<uint8_t>(v >> 1);
    return v;
}

struct Table {
    uint8_t v[256];
    // A constexpr constructor fills the table during compilation; v() zero-initialises the array,
    // which constexpr requires.
    constexpr Table() : v()
    {
        for (unsigned i = 0; i < 256; ++i)
            v[i] = TableEntry(i);
    }
};

constexpr Table table;
static_assert(table.v[1] == 0x5E && table.v[7] == 0x83, "Dallas/Maxim table");

} // namespace

// The macros expand 32 rows of 8, giving all 256 constexpr entries as an exported plain array.
const uint8_t crc8Table[256] = {
#define E(i) table.v[i]
#define R8(b) E(b), E(b + 1), E(b + 2), E(b + 3), E(b + 4), E(b + 5), E(b + 6), E(b + 7)
    R8(0),   R8(8),   R8(16),  R8(24),  R8(32),  R8(40),  R8(48),  R8(56),
    R8(64),  R8(72),  R8(80),  R8(88),  R8(96),  R8(104), R8(112), R8(120),
    R8(128), R8(136), R8(144), R8(152), R8(160), R8(168), R8(176), R8(184),
    R8(192), R8(200), R8(208), R8(216), R8(224), R8(232), R8(240), R8(248),
#undef R8
#undef E
};

uint8_t CalcCrc8(const uint8_t* buffer, size_t start, size_t count, const uint8_t* tbl)
{
    uint8_t crc = CRC8_INIT;
    for (size_t i = 0; i < count; ++i)
        crc = tbl[crc ^ buffer[start + i]];
    return crc;
}

void WriteFrameHeader(uint8_t* frame, uint8_t order, uint16_t argument, uint16_t length)
{
    frame[0] = FRAME_START;
    frame[1] = order;
    frame[2] = static_cast<uint8_t>(argument & 0xFF);
    frame[3] = static_cast<uint8_t>(argument >> 8);
    frame[4] = static_cast<uint8_t>(length & 0xFF);
    frame[5] = static_cast<uint8_t>(length >> 8);
    frame[6] = length > 0 ? CalcCrc8(frame, FRAME_HEADER_SIZE, length, crc8Table) : CRC8_INIT;
    // This must follow frame[6], since the header CRC covers byte 6.
    frame[7] = CalcCrc8(frame, 0, 7, crc8Table);
}

FrameHeader DecodeFrameHeader(const uint8_t* frame)
{
    FrameHeader h;
    h.start = frame[0];
    h.order = frame[1];
    h.argument = static_cast<uint16_t>(frame[2] | (frame[3] << 8));
    h.length = static_cast<uint16_t>(frame[4] | (frame[5] << 8));
    h.dataCrc = frame[6];
    h.headerCrc = frame[7];
    return h;
}

bool FrameHeaderIsValid(const uint8_t* frame)
{
    // If the CRC over bytes 0 to 6 is c, the eighth step is tbl[c ^ c] = tbl[0] = 0.
    return frame[0] == FRAME_START && CalcCrc8(frame, 0, FRAME_HEADER_SIZE, crc8Table) == 0;
}

void BuildRequestFrame(uint8_t order, uint16_t count, uint16_t argument, uint16_t length)
{
    uint8_t* f = linkState.txFrame;
    // A request never carries more than the frame holds.
    if (count > FRAME_MAX_DATA / 2)
        count = FRAME_MAX_DATA / 2;
    // Example: count 600 becomes 508 words and length 2000 becomes 1016 bytes.
    if (length > FRAME_MAX_DATA)
        length = FRAME_MAX_DATA;
    if (length > 0) {
        for (uint16_t i = 0; i < count; ++i) {
            f[FRAME_HEADER_SIZE + 2 * i] = static_cast<uint8_t>(linkState.txWords[i] & 0xFF);
            f[FRAME_HEADER_SIZE + 2 * i + 1] = static_cast<uint8_t>(linkState.txWords[i] >> 8);
        }
    }
    WriteFrameHeader(f, order, argument, length);
}
