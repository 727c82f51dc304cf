// Feeds arbitrary bytes to the frame checks as a receiver meets them: a stream of
// headers, each followed by the data it announces, taken into a buffer of exactly
// the frame's size (on the heap, so the sanitizer sees any byte written past it).
// Two receivers: the serial one reads a header, then the announced data; the TCP one
// appends whatever arrives at the fill count, at most the buffer's free rest.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "sensor_link/frame.h"

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// The header checks must agree with the layout documented in frame.h.
void CheckHeader(const uint8_t* frame, bool valid)
{
    Check(valid == (frame[0] == FRAME_START &&
                    CalcCrc8(frame, 0, FRAME_HEADER_SIZE, crc8Table) == 0));
    FrameHeader h = DecodeFrameHeader(frame);
    Check(h.start == frame[0] && h.order == frame[1]);
    Check(h.argument == (frame[2] | frame[3] << 8));
    Check(h.length == (frame[4] | frame[5] << 8));
    Check(h.dataCrc == frame[6] && h.headerCrc == frame[7]);
}

// A good frame encodes back to the same header.
void CheckRoundTrip(const uint8_t* frame, const FrameHeader& h)
{
    if (h.length == 0)
        return;  // a reply without data is accepted whatever its dataCrc byte holds
    std::unique_ptr<uint8_t[]> copy(new uint8_t[FRAME_BUFFER_SIZE]);
    std::memcpy(copy.get() + FRAME_HEADER_SIZE, frame + FRAME_HEADER_SIZE, h.length);
    WriteFrameHeader(copy.get(), h.order, h.argument, h.length);
    Check(std::memcmp(copy.get(), frame, FRAME_HEADER_SIZE) == 0);
}

// Answers whether the announced data fit; a header announcing more is refused.
bool DataFits(const FrameHeader& h)
{
    return h.length <= FRAME_MAX_DATA;
}

void SerialReceiver(const uint8_t* data, size_t size)
{
    std::unique_ptr<uint8_t[]> rxFrame(new uint8_t[FRAME_BUFFER_SIZE]);
    size_t pos = 0;
    while (size - pos >= FRAME_HEADER_SIZE) {
        std::memset(rxFrame.get(), 0, FRAME_BUFFER_SIZE);
        std::memcpy(rxFrame.get(), data + pos, FRAME_HEADER_SIZE);
        pos += FRAME_HEADER_SIZE;
        bool valid = FrameHeaderIsValid(rxFrame.get());
        CheckHeader(rxFrame.get(), valid);
        if (!valid)
            continue;
        FrameHeader h = DecodeFrameHeader(rxFrame.get());
        if (!DataFits(h))
            continue;
        if (size - pos < h.length)
            return;  // the data never all come: a time-out
        std::memcpy(rxFrame.get() + FRAME_HEADER_SIZE, data + pos, h.length);
        pos += h.length;
        if (CalcCrc8(rxFrame.get(), FRAME_HEADER_SIZE, h.length, crc8Table) == h.dataCrc)
            CheckRoundTrip(rxFrame.get(), h);
    }
}

void TcpReceiver(const uint8_t* data, size_t size)
{
    std::unique_ptr<uint8_t[]> rxFrame(new uint8_t[FRAME_BUFFER_SIZE]);
    size_t rxCount = 0;
    size_t pos = 0;
    while (pos < size) {
        // One data-ready event: a byte tells how many bytes arrive with it.
        size_t announced = data[pos] * 8u + 1u;
        ++pos;
        size_t arriving = std::min(announced, size - pos);
        size_t room = FRAME_BUFFER_SIZE - rxCount;
        size_t taken = std::min(arriving, room);
        std::memcpy(rxFrame.get() + rxCount, data + pos, taken);
        rxCount += taken;
        pos += arriving;  // what found no room is dropped, as when the next request resets
        if (rxCount < FRAME_HEADER_SIZE)
            continue;
        bool valid = FrameHeaderIsValid(rxFrame.get());
        CheckHeader(rxFrame.get(), valid);
        FrameHeader h = DecodeFrameHeader(rxFrame.get());
        if (valid && DataFits(h) && rxCount < FRAME_HEADER_SIZE + h.length)
            continue;  // waiting for the rest of the data
        if (valid && DataFits(h) &&
            CalcCrc8(rxFrame.get(), FRAME_HEADER_SIZE, h.length, crc8Table) == h.dataCrc)
            CheckRoundTrip(rxFrame.get(), h);
        // Frame done, refused or bad: the next request starts from an empty buffer.
        rxCount = 0;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SerialReceiver(data, size);
    TcpReceiver(data, size);
    return 0;
}
