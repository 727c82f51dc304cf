// The serial port and the TCP connection as the link's byte sources.
#include "sensor_link/byte_source.h"

#include "platform/rs232/rs232.h"
#include "platform/tcp/tcp.h"
#include "sensor_link/link.h"

namespace {

LinkState& L = linkState;

// The port that the communication settings name.
class SerialSource final : public ByteSource {
public:
    bool Streams() const override { return false; }
    int Waiting() override { return GetInQLen(L.settings.comPort); }
    int Read(uint8_t* buffer, int count) override
    {
        return ComRd(L.settings.comPort, reinterpret_cast<char*>(buffer), count);
    }
    int Write(const uint8_t* data, int count) override
    {
        return ComWrt(L.settings.comPort, reinterpret_cast<const char*>(data), count);
    }
    void Flush() override
    {
        FlushInQ(L.settings.comPort);
        FlushOutQ(L.settings.comPort);
    }
    int LineErrors() override { return GetComStat(L.settings.comPort); }
};

// The open conversation (tcpHandle); its callback is CBF_TcpClient.
class TcpSource final : public ByteSource {
public:
    bool Streams() const override { return true; }
    int Waiting() override { return 0; }
    int Read(uint8_t* buffer, int count) override
    {
        return ClientTCPRead(L.tcpHandle, buffer, static_cast<size_t>(count), TCP_READ_TIMEOUT_MS);
    }
    int Write(const uint8_t* data, int count) override
    {
        return ClientTCPWrite(L.tcpHandle, data, static_cast<size_t>(count), TCP_WRITE_TIMEOUT_MS);
    }
    void Flush() override {}
    int LineErrors() override { return 0; }
    // The connection pauses its data-ready events after one that read nothing; a read
    // of nothing resumes them.
    void Resume() override { ClientTCPRead(L.tcpHandle, nullptr, 0, 0); }
    // CBF_TcpClient clears the handle when the server has closed the connection.
    bool PeerOpen() const override { return L.tcpHandle != 0; }
};

SerialSource serialSource;
TcpSource tcpSource;
ByteSource* installed = nullptr;

} // namespace

int ByteSource::Available(int offset)
{
    if (Streams())
        return L.rxCount - offset;
    L.rxCount = Waiting();
    return L.rxCount;
}

void ByteSource::Take(int offset, int count)
{
    if (Streams())
        return;
    L.comErrorBits = LineErrors();
    if (offset < 0 || count <= 0 || offset >= FRAME_BUFFER_SIZE)
        return;
    if (count > FRAME_BUFFER_SIZE - offset)
        count = FRAME_BUFFER_SIZE - offset;
    Read(L.rxFrame + offset, count);
}

ByteSource* LinkSource()
{
    if (installed)
        return installed;
    if (L.settings.comProtocol == PROTOCOL_RS232)
        return &serialSource;
    if (L.settings.comProtocol == PROTOCOL_TCPIP)
        return &tcpSource;
    return nullptr;
}

ByteSource* TcpLinkSource()
{
    return installed ? installed : &tcpSource;
}

void SetLinkSource(ByteSource* source)
{
    installed = source;
}
