// A byte source in memory, for tests and fuzz targets: what a test feeds is what the
// link receives, as a serial port's queue or as a TCP stream, and what the link writes
// is kept. Install it with SetLinkSource.
//
// As a stream it behaves like the TCP connection: while bytes wait it raises data-ready
// events (CBF_TcpClient, for the link's conversation) from event processing, at most
// pieceSize bytes a read; a delivery that finds no room pauses until Resume; End() is
// the peer's close, told once as the disconnect event. As a queue it behaves like the
// serial port: bytes wait until read, at most the port's queue size of them counted as
// waiting, and End() is a vanished device, seen as soon as all that was fed fits the
// queue.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sensor_link/byte_source.h"

class MemorySource final : public ByteSource {
public:
    enum class Kind { Queue, Stream };
    explicit MemorySource(Kind kind);
    ~MemorySource() override;
    MemorySource(const MemorySource&) = delete;
    MemorySource& operator=(const MemorySource&) = delete;

    // What the link receives next.
    void Feed(const uint8_t* bytes, size_t count);
    void Feed(const std::string& bytes);
    // Nothing more will come.
    void End();
    // A stream hands over at most this many bytes a read (0: all that waits).
    void SetPieceSize(int bytes) { pieceSize_ = bytes; }
    // Error bits the next LineErrors answers (a queue).
    void SetLineErrors(int bits) { lineErrors_ |= bits; }
    // Runs after each write with what was written: a sensor that answers.
    std::function<void(const uint8_t* data, int count)> onWrite;

    const std::vector<uint8_t>& Written() const { return written_; }
    size_t Unread() const { return data_.size() - read_; }

    bool Streams() const override { return kind_ == Kind::Stream; }
    int Waiting() override;
    int Read(uint8_t* buffer, int count) override;
    int Write(const uint8_t* data, int count) override;
    void Flush() override;
    int LineErrors() override;
    void Resume() override;
    bool PeerOpen() const override { return !endTold_; }

private:
    void Signal();
    void OnReadable();

    Kind kind_;
    std::vector<uint8_t> data_;
    size_t read_ = 0;
    std::vector<uint8_t> written_;
    int pieceSize_ = 0;
    int lineErrors_ = 0;
    bool ended_ = false;
    bool endTold_ = false;
    bool paused_ = false;
    int eventFd_ = -1;
    int watch_ = 0;
};
