// Frames the sensor sends unrequested after the acknowledgement of a start order:
// the scan frame and the triggered data frames. Their waits have no time limit;
// they end when the caller's running flag is cleared (a nested callback, or any
// report of the error display), when the program quits, or on a port error.
#include <cstring>

#include "platform/ui/ui.h"
#include "sensor_link/byte_source.h"
#include "sensor_link/link.h"
#include "sensor_link/wait.h"

const char* const TEXT_PORT_ERROR =
    "TIMEOUT! \nCOMMUNICATION ERROR! \nCHECK POWER SUPPLY AND COM SETTINGS. \nTRY TO CONNECT AGAIN!";

namespace {

LinkState& L = linkState;

// Over TCP the scan counts from the acknowledgement: its 8 bytes, then the scan
// frame's header and data.
constexpr int SCAN_STREAM_BYTES = 2 * FRAME_HEADER_SIZE + SCAN_FRAME_DATA_BYTES;

// Waits without a time limit for count bytes from the start of the frame, then takes
// its header to the start of rxFrame. 1 there; 0 ended by the flag or the quit, by a
// port error (reported here) or by a connection the server closed (reported when it closed).
int WaitForUnrequested(ByteSource* s, int count, const uint16_t& running)
{
    WaitFor w;
    w.source = s;
    w.count = count;
    w.running = &running;
    w.watchLineErrors = true;
    switch (WaitForBytes(w)) {
    case WaitEnd::Ready:
        // Bytes beyond the header stay in a queue for the data and the next frame.
        s->Take(0, FRAME_HEADER_SIZE);
        return 1;
    case WaitEnd::PortError:
        CopyText(L.comMessage, COM_MESSAGE_SIZE, TEXT_PORT_ERROR);
        ShowComError();
        return 0;
    default:
        return 0;
    }
}

} // namespace

int WaitForScanFrame(const uint16_t& running)
{
    ByteSource* s = LinkSource();
    if (!s)
        return 0;
    // A stream counted the acknowledgement too: the scan frame to the front, and rxCount
    // counts the frame's own bytes, as after a queue's read of the acknowledgement.
    KeepBytesBeyondFrame();
    // Over TCP the wait lasts until the whole scan frame has come; from the serial port
    // its header is read as soon as it is there.
    const int count = s->Streams() ? SCAN_STREAM_BYTES - FRAME_HEADER_SIZE : FRAME_HEADER_SIZE;
    return WaitForUnrequested(s, count, running);
}

int WaitForStreamedHeader(const uint16_t& running)
{
    ByteSource* s = LinkSource();
    if (!s)
        return 0;
    return WaitForUnrequested(s, FRAME_HEADER_SIZE, running);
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
