// Feeds arbitrary bytes from the sensor to the link's own receivers, over the byte
// source in memory: the request exchange, the scan frame and the triggered frames,
// as a serial queue and as a TCP stream delivered in pieces. Time is virtual, so a
// time-out costs nothing.
//
// Input: byte 0 chooses the receiver (bits 0-1), the source (bit 2) and the piece
// size of a stream (bits 3-7: 1 to 31 bytes a read, 0 all at once); the rest is what
// the sensor sends.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/utility/utility.h"
#include "sensor_link/link.h"
#include "sensor_link/memory_source.h"

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// Every byte after rxFrame up to and into txWords (lastOrder, the padding after it and
// the first words) holds a non-zero sentinel that must stay: nothing is written past
// rxFrame, not even a zero.
struct Guard {
    static constexpr size_t kFrom = offsetof(LinkState, rxFrame) + FRAME_BUFFER_SIZE;
    static constexpr size_t kTo = offsetof(LinkState, txWords) + 8 * sizeof(uint16_t);
    unsigned char bytes[kTo - kFrom];
    Guard()
    {
        unsigned char* state = reinterpret_cast<unsigned char*>(&linkState);
        for (size_t i = kFrom; i < kTo; ++i)
            state[i] = static_cast<unsigned char>(0xA5 ^ i);
        std::memcpy(bytes, state + kFrom, sizeof bytes);
    }
    void Verify() const
    {
        Check(std::memcmp(bytes, reinterpret_cast<const unsigned char*>(&linkState) + kFrom, sizeof bytes) == 0);
        Check(linkState.rxCount >= 0 && linkState.rxCount <= FRAME_BUFFER_SIZE);
    }
};
// An accepted header was checked as the frame layout says and holds within rxFrame.
void CheckAccepted()
{
    const uint8_t* f = linkState.rxFrame;
    Check(f[0] == FRAME_START && CalcCrc8(f, 0, FRAME_HEADER_SIZE, crc8Table) == 0);
    Check(linkState.replyOrder == f[1] && linkState.replyArg == (f[2] | f[3] << 8));
    Check(linkState.replyLength == (f[4] | f[5] << 8) && linkState.replyDataCrc == f[6]);
    Check(linkState.replyLength <= FRAME_MAX_DATA);
}

// A frame whose data passed their check encodes back to the same header.
void CheckRoundTrip()
{
    if (linkState.replyLength == 0)
        return;  // a reply without data is accepted whatever its dataCrc byte holds
    uint8_t copy[FRAME_BUFFER_SIZE];
    std::memcpy(copy, linkState.rxFrame, sizeof copy);
    WriteFrameHeader(copy, linkState.replyOrder, linkState.replyArg, linkState.replyLength);
    Check(std::memcmp(copy, linkState.rxFrame, FRAME_HEADER_SIZE) == 0);
}

uint16_t running = 0;

void Exchanges(MemorySource& source, const Guard& guard)
{
    for (int i = 0; i < 64 && (i == 0 || source.Unread() > 0); ++i) {
        BuildRequestFrame(ORDER_GET_FRAME, 0, 0, 0);
        const int answer = SendRequest(FRAME_HEADER_SIZE);
        guard.Verify();
        if (answer == 1) {
            CheckAccepted();
            CheckRoundTrip();
            CopyReplyToRxWords();
        }
    }
}

void Scan(const Guard& guard)
{
    BuildRequestFrame(ORDER_SCAN, 0, SCAN_START, 0);
    if (SendRequest(FRAME_HEADER_SIZE) != 1)
        return;
    running = 1;
    const bool frame = WaitForScanFrame(running) == 1;
    guard.Verify();
    if (frame && CheckReplyHeader() == 1) {
        CheckAccepted();
        if (linkState.replyLength == 0 || ReceiveReplyData() == 1) {
            CheckRoundTrip();
            CopyReplyToRxWords();
        }
    }
    guard.Verify();
}

void Triggered(const Guard& guard)
{
    BuildRequestFrame(ORDER_TRIGGERED_FRAMES, 0, 1, 0);
    if (SendRequest(FRAME_HEADER_SIZE) != 1)
        return;
    running = 1;
    KeepBytesBeyondFrame();
    // The end of the input ends the stream or the line, and with it the run.
    while (running == 1 && WaitForStreamedHeader(running) == 1) {
        guard.Verify();
        int result = CheckReplyHeader();
        if (result == 1) {
            CheckAccepted();
            if (linkState.replyLength > 0)
                result = ReceiveReplyData();
        }
        if (result != 1)
            break;
        CheckRoundTrip();
        CopyReplyToRxWords();
        KeepBytesBeyondFrame();
        guard.Verify();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    UseVirtualTime(true);
    ResetLinkState();
    ResetLinkVariant();
    linkVariant.stopOnError[0] = &running;
    running = 0;
    const uint8_t mode = data[0];
    MemorySource source((mode & 4) ? MemorySource::Kind::Stream : MemorySource::Kind::Queue);
    source.SetPieceSize(mode >> 3);
    SetLinkSource(&source);
    // Everything the sensor will send is there once the first request is out. Then a
    // stream's peer closes it; a serial line stays, but for the waits without a time
    // limit, which only a vanished device ends once the bytes run out.
    const int receiver = mode & 3;
    const bool stream = (mode & 4) != 0;
    bool fed = false;
    source.onWrite = [&](const uint8_t*, int) {
        if (fed)
            return;
        fed = true;
        source.Feed(data + 1, size - 1);
        if (stream || receiver == 1 || receiver == 2)
            source.End();
    };
    const Guard guard;
    switch (receiver) {
    case 0:
    case 3:
        Exchanges(source, guard);
        break;
    case 1:
        Scan(guard);
        break;
    case 2:
        Triggered(guard);
        break;
    }
    guard.Verify();
    SetLinkSource(nullptr);
    return 0;
}
