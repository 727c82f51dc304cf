// One request/reply exchange, its waits and checks, the error display and the
// TCP receive path. The serial and TCP services only move bytes; the frame rules
// are frame.h's.
#include <cstring>

#include "platform/tcp/tcp.h"
#include "platform/ui/ui.h"
#include "platform/utility/utility.h"
#include "sensor_link/byte_source.h"
#include "sensor_link/link.h"
#include "sensor_link/variant_controls.h"
#include "sensor_link/wait.h"

const char* const TEXT_TIMEOUT =
    "TIMEOUT! \nNO DATA RECEIVED! \nCOMMUNICATION ERROR! \nCHECK POWER SUPPLY AND COM SETTINGS. "
    "\nTRY TO CONNECT AGAIN!";
const char* const TEXT_BAD_HEADER = "ATTENTION! \nRECEIVED HEADER FRAME IS INCORRECT!";
const char* const TEXT_BAD_DATA = "ATTENTION! \nRECEIVED DATA FRAME IS INCORRECT!";
const char* const TEXT_INVALID_ORDER = "INVALIDE ORDER NUMBER!\nVERIFY PC AND SENSOR SOFTWARE!";
const char* const TEXT_CONTROL_UNIT_ERROR =
    "COMMUNICATION ERROR ON CONTROL UNIT!\nYOU MAY HAVE TO REDUCE THE BAUDRATE!";
const char* const TEXT_SERVER_CLOSED = "SERVER HAS CLOSED CONNECTION!";

void CopyText(char* target, int size, const char* source)
{
    if (size <= 0)
        return;
    size_t n = strnlen(source, static_cast<size_t>(size - 1));
    std::memmove(target, source, n);
    target[n] = '\0';
}

namespace {

LinkState& L = linkState;

int ReceiveData(bool afterHeaderWait);

// The exchange's own texts go to comMessage only in a variant that shows them.
void ReportExchangeError(const char* text)
{
    if (linkVariant.exchangeWritesMessages)
        CopyText(L.comMessage, COM_MESSAGE_SIZE, text);
    ShowComError();
}

// The reply waits: until count bytes of the frame from offset on are there or more
// than REPLY_TIMEOUT has passed; answers whether it timed out. eventsJustRan: the wait
// follows the header wait's last pass with only the header check between.
bool WaitForFrameBytes(ByteSource* s, int offset, int count, bool eventsJustRan = false)
{
    WaitFor w;
    w.source = s;
    w.offset = offset;
    w.count = count;
    w.start = L.rxStartTime = Timer();
    w.limit = REPLY_TIMEOUT;
    w.eventsJustRan = eventsJustRan;
    return WaitForBytes(w) == WaitEnd::TimedOut;
}

// A queue's bytes are read into rxFrame at offset after its wait, also after a
// time-out (the port's own time-out then waits for the rest); a stream's are there.
void TakeFrameBytes(ByteSource* s, int offset, int count)
{
    if (s)
        s->Take(offset, count);
}

} // namespace

int SendRequest(int count)
{
    std::memset(L.rxFrame, 0, sizeof L.rxFrame);
    L.comErrorBits = 0;
    if (count < 0)
        count = 0;
    if (count > FRAME_BUFFER_SIZE)
        count = FRAME_BUFFER_SIZE;
    if (ByteSource* s = LinkSource()) {
        L.rxCount = 0;
        s->Flush();
        s->Write(L.txFrame, count);
    }
    int result = ReceiveReplyHeader();
    if (result == 1 && L.replyLength > 0)
        result = ReceiveData(true);
    return result;
}

int ReceiveReplyHeader()
{
    ByteSource* s = LinkSource();
    const bool timedOut = WaitForFrameBytes(s, 0, FRAME_HEADER_SIZE);
    TakeFrameBytes(s, 0, FRAME_HEADER_SIZE);
    if (timedOut || L.comErrorBits > 0) {
        ReportExchangeError(TEXT_TIMEOUT);
        return -1;
    }
    int result = CheckReplyHeader();
    if (result == 1 && L.replyOrder == REPLY_ERROR) {
        if (L.replyArg == REPLY_ERROR_INVALID_ORDER)
            ReportExchangeError(TEXT_INVALID_ORDER);
        else if (L.replyArg == REPLY_ERROR_CONTROL_UNIT)
            ReportExchangeError(TEXT_CONTROL_UNIT_ERROR);
        else if (linkVariant.reportAllErrorReplies)
            ShowComError();
    }
    return result;
}

int CheckReplyHeader()
{
    const FrameHeader h = DecodeFrameHeader(L.rxFrame);
    // A length beyond rxFrame could never be received whole: refused like a bad header.
    if (!FrameHeaderIsValid(L.rxFrame) || h.length > FRAME_MAX_DATA) {
        ReportExchangeError(TEXT_BAD_HEADER);
        return -1;
    }
    L.replyOrder = h.order;
    L.replyArg = h.argument;
    L.replyLength = h.length;
    L.replyDataCrc = h.dataCrc;
    return 1;
}

int ReceiveReplyData()
{
    return ReceiveData(false);
}

namespace {

int ReceiveData(bool afterHeaderWait)
{
    // CheckReplyHeader keeps replyLength within the frame; this guards a caller that set it.
    const int length = L.replyLength > FRAME_MAX_DATA ? FRAME_MAX_DATA : L.replyLength;
    ByteSource* s = LinkSource();
    const bool timedOut = WaitForFrameBytes(s, FRAME_HEADER_SIZE, length, afterHeaderWait);
    TakeFrameBytes(s, FRAME_HEADER_SIZE, length);
    if (timedOut || L.comErrorBits > 0) {
        ReportExchangeError(TEXT_TIMEOUT);
        return -1;
    }
    if (length == L.replyLength &&
        CalcCrc8(L.rxFrame, FRAME_HEADER_SIZE, static_cast<size_t>(length), crc8Table) == L.replyDataCrc)
        return 1;
    ReportExchangeError(TEXT_BAD_DATA);
    return -1;
}

} // namespace

void ShowComError()
{
    for (uint16_t* flag : linkVariant.stopOnError)
        if (flag)
            *flag = 0;
    L.sensorConnected = 0;
    link_ui::SetStatusFields(linkVariant.errorStatusText);
    link_ui::AppendLog(L.comMessage);
    link_ui::AppendLog("\n\n");
    for (const CtrlRef& b : linkVariant.errorDimmedButtons)
        link_ui::SetDimmed(b, 1);
    if (linkVariant.showErrorDisplay)
        linkVariant.showErrorDisplay();
}

int CBF_TcpClient(unsigned handle, int event, int /*errorCode*/, void* /*callbackData*/)
{
    // A conversation that is no longer the link stores nothing and reports nothing; it
    // is ended at its first event.
    if (handle != L.tcpHandle) {
        DisconnectFromTCPServer(handle);
        return 0;
    }
    switch (event) {
    case TCP_DATAREADY: {
        // Only the free rest of rxFrame; a full frame (or a count the serial path left) takes nothing.
        int room = 0;
        if (L.rxCount >= 0 && L.rxCount < FRAME_BUFFER_SIZE)
            room = FRAME_BUFFER_SIZE - L.rxCount;
        uint8_t* at = L.rxFrame + (room > 0 ? L.rxCount : 0);
        int n = TcpLinkSource()->Read(at, room);
        if (n > 0)
            L.rxCount += n;
        break;
    }
    case TCP_DISCONNECT:
        CopyText(L.comMessage, COM_MESSAGE_SIZE, TEXT_SERVER_CLOSED);
        ShowComError();
        // The peer has closed it; only our end of the conversation is left to free.
        DisconnectFromTCPServer(handle);
        L.tcpHandle = 0;
        L.tcpConnected = 0;
        break;
    default:
        break;
    }
    return 0;
}

namespace {

// replyLength / 2 little-endian words from byte 8 of rxFrame; an odd last byte is left.
void CopyReplyWords(uint16_t* target)
{
    const int words = L.replyLength / 2;
    for (int i = 0; i < words && FRAME_HEADER_SIZE + 2 * i + 1 < FRAME_BUFFER_SIZE; ++i)
        target[i] = static_cast<uint16_t>(L.rxFrame[8 + 2 * i] | (L.rxFrame[9 + 2 * i] << 8));
}

} // namespace

void CopyReplyToTxWords()
{
    CopyReplyWords(L.txWords);
}

void CopyReplyToRxWords()
{
    CopyReplyWords(L.rxWords);
}

void CopyRxWordsToDataFrame(DataFrame& frame)
{
    frame.raw = L.rxWords[0];
    frame.outBits = L.rxWords[1];
    frame.ref = L.rxWords[2];
    frame.temp = L.rxWords[3];
    frame.inBits = L.rxWords[4];
    frame.maxMin[0] = L.rxWords[5];
    frame.maxMin[1] = L.rxWords[6];
}
