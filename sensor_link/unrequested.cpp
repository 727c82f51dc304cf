// Frames the sensor sends unrequested after the acknowledgement of a start order:
// the scan frame and the triggered data frames. Their waits have no time limit;
// they end when the caller's running flag is cleared (a nested callback, or any
// report of the error display) or on a port error.
#include <cstring>

#include "platform/ui/ui.h"
#include "sensor_link/byte_source.h"
#include "sensor_link/link.h"

const char* const TEXT_PORT_ERROR =
    "TIMEOUT! \nCOMMUNICATION ERROR! \nCHECK POWER SUPPLY AND COM SETTINGS. \nTRY TO CONNECT AGAIN!";

namespace {

LinkState& L = linkState;

// Over TCP the scan counts from the acknowledgement: its 8 bytes, then the scan
// frame's header and data.
constexpr int SCAN_STREAM_BYTES = 2 * FRAME_HEADER_SIZE + SCAN_FRAME_DATA_BYTES;

// A queue: waits for a header's 8 bytes, watching the port's error bits, and reads
// them into rxFrame. 1 read, 0 ended by the flag, -1 a port error (reported).
int WaitForQueuedHeader(ByteSource& s, const uint16_t& running)
{
    bool there = false;
    for (;;) {
        if (there || running == 0)
            ProcessSystemEvents();
        else
            ProcessSystemEventsUntil(-1.0);
        L.rxCount = s.Waiting();
        L.comErrorBits = s.LineErrors();
        if (L.comErrorBits > 0) {
            CopyText(L.comMessage, COM_MESSAGE_SIZE, TEXT_PORT_ERROR);
            ShowComError();
            return -1;
        }
        if (running == 0)
            return 0;
        there = L.rxCount >= FRAME_HEADER_SIZE;
        if (there)
            break;
    }
    // Bytes beyond the header stay in the queue for the data and the next frame.
    s.Read(L.rxFrame, FRAME_HEADER_SIZE);
    return 1;
}

// A stream: waits until rxCount reaches count. 1 there, 0 ended by the flag, or by a
// connection the server closed before or during the wait (nothing more can come; the
// close has been reported).
int WaitForStreamedBytes(ByteSource& s, int count, const uint16_t& running)
{
    for (;;) {
        if (!s.Open() && L.rxCount < count)
            return 0;
        if (L.rxCount >= count || running == 0)
            ProcessSystemEvents();
        else
            ProcessSystemEventsUntil(-1.0);
        if (running == 0)
            return 0;
        if (L.rxCount >= count)
            return 1;
    }
}

} // namespace

int WaitForScanFrame(const uint16_t& running)
{
    ByteSource* s = LinkSource();
    if (!s)
        return 0;
    if (!s->Streams())
        return WaitForQueuedHeader(*s, running) == 1 ? 1 : 0;
    if (WaitForStreamedBytes(*s, SCAN_STREAM_BYTES, running) != 1)
        return 0;
    // The scan frame to the front; rxCount then counts the frame's own bytes, so the
    // data check measures (and a longer frame goes on arriving) at the right place.
    const int received = L.rxCount > FRAME_BUFFER_SIZE ? FRAME_BUFFER_SIZE : L.rxCount;
    std::memmove(L.rxFrame, L.rxFrame + FRAME_HEADER_SIZE, static_cast<size_t>(received - FRAME_HEADER_SIZE));
    L.rxCount = received - FRAME_HEADER_SIZE;
    return 1;
}

int WaitForStreamedHeader(const uint16_t& running)
{
    ByteSource* s = LinkSource();
    if (!s)
        return 0;
    if (!s->Streams())
        return WaitForQueuedHeader(*s, running) == 1 ? 1 : 0;
    // Over a stream CBF_TcpClient stores what arrives at rxCount, so the header lands
    // at the start of rxFrame.
    return WaitForStreamedBytes(*s, FRAME_HEADER_SIZE, running);
}

void KeepBytesBeyondFrame()
{
    ByteSource* s = LinkSource();
    // A queue keeps them by itself: only the frame's own bytes were read.
    if (!s || !s->Streams())
        return;
    int count = L.rxCount;
    if (count < 0)
        count = 0;
    if (count > FRAME_BUFFER_SIZE)
        count = FRAME_BUFFER_SIZE;
    int consumed = FRAME_HEADER_SIZE + L.replyLength;
    if (consumed > count)
        consumed = count;
    const int rest = count - consumed;
    if (rest > 0)
        std::memmove(L.rxFrame, L.rxFrame + consumed, static_cast<size_t>(rest));
    std::memset(L.rxFrame + rest, 0, static_cast<size_t>(FRAME_BUFFER_SIZE - rest));
    L.rxCount = rest;
    // A delivery that found rxFrame full took nothing; there is room again.
    s->Resume();
}
