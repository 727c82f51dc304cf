/*
 * Checks the frame layer with no transport attached: the CRC-8 table and CalcCrc8, header
 * validation by FrameHeaderIsValid, and the bytes BuildRequestFrame leaves in linkState.txFrame,
 * compared byte for byte with worked frames.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "sensor_link/frame.h"
#include "sensor_link/link_state.h"

namespace {

// Copies the first n bytes of linkState.txFrame so a whole frame can be compared in one EXPECT_EQ.
std::vector<uint8_t> Sent(size_t n)
{
    return {linkState.txFrame, linkState.txFrame + n};
}

TEST(Crc8, TableAndCheckValues)
{
    const uint8_t first[8] = {0x00, 0x5E, 0xBC, 0xE2, 0x61, 0x3F, 0xDD, 0x83};
    EXPECT_EQ(0, std::memcmp(crc8Table, first, 8));

    // The published CRC-8/MAXIM check value, computed from start value 0.
    const char* digits = "123456789";
    uint8_t crc = 0;
    for (int i = 0; i < 9; ++i)
        crc = crc8Table[crc ^ static_cast<uint8_t>(digits[i])];
    EXPECT_EQ(0xA1, crc);

    const uint8_t abc[3] = {0x61, 0x62, 0x63};
    EXPECT_EQ(0xDE, CalcCrc8(abc, 0, 3, crc8Table));
    // A zero-length range leaves the start value untouched, so the result is CRC8_INIT itself.
    EXPECT_EQ(CRC8_INIT, CalcCrc8(abc, 0, 0, crc8Table));
}

// Appending the CRC of the first seven bytes makes the CRC over all eight zero; the second half
// keeps that CRC correct, so only the start byte can make the header fail.
TEST(Crc8, SevenBytesFollowedByTheirCrcGiveZero)
{
    uint8_t b[8] = {0x55, 0x12, 0xFE, 0x00, 0x80, 0x7F, 0x33, 0};
    b[7] = CalcCrc8(b, 0, 7, crc8Table);
    EXPECT_EQ(0, CalcCrc8(b, 0, 8, crc8Table));
    EXPECT_TRUE(FrameHeaderIsValid(b));
    b[0] = 0x54;
    b[7] = CalcCrc8(b, 0, 7, crc8Table);
    EXPECT_FALSE(FrameHeaderIsValid(b)) << "start byte must be 0x55";
}

TEST(BuildRequestFrame, WorkedExamples)
{
    ResetLinkState();
    // A header-only request: argument and length bytes are zero, and byte 6 holds the data CRC,
    // which over no data is CRC8_INIT.
    BuildRequestFrame(ORDER_GET_VERSION, 0, 0, 0);
    EXPECT_EQ((std::vector<uint8_t>{0x55, 0x07, 0x00, 0x00, 0x00, 0x00, 0xAA, 0x52}), Sent(8));

    linkState.txWords[0] = 50;
    // One word of data, 50 = 0x32, follows the header low byte first; the length field in bytes 4
    // and 5 counts the 2 data bytes.
    BuildRequestFrame(ORDER_OFFSET, 1, OFFSET_WRITE, 2);
    EXPECT_EQ((std::vector<uint8_t>{0x55, 0x64, 0x02, 0x00, 0x02, 0x00, 0xB5, 0xD8, 0x32, 0x00}), Sent(10));
}

TEST(BuildRequestFrame, ArgumentLowByteFirstAndHighOrders)
{
    ResetLinkState();
    // Argument 0x1400 is stored low byte first, so txFrame[2] is 0x00 and txFrame[3] is 0x14.
    BuildRequestFrame(ORDER_WRITE_START, 0, 0x1400, 0);
    EXPECT_EQ(0x00, linkState.txFrame[2]);
    EXPECT_EQ(0x14, linkState.txFrame[3]);
    EXPECT_EQ(0xB4, linkState.txFrame[1]);
    BuildRequestFrame(ORDER_HARDWARE_INFO, 0, 0, 0);
    EXPECT_EQ(0xC2, linkState.txFrame[1]);
    BuildRequestFrame(ORDER_SET_BAUDRATE, 0, 3, 0);
    EXPECT_EQ(0xBE, linkState.txFrame[1]);
}

TEST(BuildRequestFrame, WriteBlockOfEightyWords)
{
    ResetLinkState();
    for (int i = 0; i < 80; ++i)
        linkState.txWords[i] = static_cast<uint16_t>(1000 + i);
    // 80 words make 160 = 0xA0 data bytes; byte 6 is the CRC over bytes 8 to 167, and the first
    // word 1000 = 0x03E8 appears as E8 03.
    BuildRequestFrame(ORDER_WRITE_BLOCK, 80, 0x1650, 160);
    const uint8_t* f = linkState.txFrame;
    EXPECT_EQ(0xB6, f[1]);
    EXPECT_EQ(0xA0, f[4]);
    EXPECT_EQ(0x00, f[5]);
    EXPECT_EQ(CalcCrc8(f, 8, 160, crc8Table), f[6]);
    EXPECT_EQ(0xE8, f[8]);  // 1000 low byte
    EXPECT_EQ(0x03, f[9]);
    EXPECT_TRUE(FrameHeaderIsValid(f));
}

TEST(BuildRequestFrame, ShorterRequestLeavesOldBytesOutsideItsCrc)
{
    ResetLinkState();
    for (int i = 0; i < 4; ++i)
        linkState.txWords[i] = 0xABCD;
    // The SCAN request writes four 0xABCD words; the later OFFSET request writes only its own 2
    // data bytes, so byte 10 still holds 0xCD from the second word, and the data CRC covers just
    // the 2 new bytes.
    BuildRequestFrame(ORDER_SCAN, 4, SCAN_START, 8);
    linkState.txWords[0] = 7;
    BuildRequestFrame(ORDER_OFFSET, 1, OFFSET_WRITE_FACTOR, 2);
    EXPECT_EQ(0xCD, linkState.txFrame[10]) << "earlier bytes stay in txFrame";
    EXPECT_EQ(CalcCrc8(linkState.txFrame, 8, 2, crc8Table), linkState.txFrame[6]);
}

} // namespace
