#include "sensor_link/memory_source.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/events/fd_watch.h"
#include "platform/rs232/rs232.h"
#include "platform/tcp/tcp.h"
#include "sensor_link/link.h"

MemorySource::MemorySource(Kind kind) : kind_(kind)
{
    // The descriptor wakes a wait that sleeps in the dispatcher, as a port's would.
    eventFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (eventFd_ >= 0)
        watch_ = fdwatch::AddReadWatch(eventFd_, [this] { OnReadable(); });
}

MemorySource::~MemorySource()
{
    if (LinkSource() == this)
        SetLinkSource(nullptr);
    if (watch_)
        fdwatch::RemoveWatch(watch_);
    if (eventFd_ >= 0)
        close(eventFd_);
}

void MemorySource::Feed(const uint8_t* bytes, size_t count)
{
    data_.insert(data_.end(), bytes, bytes + count);
    Signal();
}

void MemorySource::Feed(const std::string& bytes)
{
    Feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

void MemorySource::End()
{
    ended_ = true;
    Signal();
}

void MemorySource::Signal()
{
    const uint64_t one = 1;
    if (eventFd_ >= 0)
        [[maybe_unused]] ssize_t n = write(eventFd_, &one, sizeof one);
}

void MemorySource::OnReadable()
{
    uint64_t count = 0;
    [[maybe_unused]] ssize_t n = read(eventFd_, &count, sizeof count);
    if (kind_ != Kind::Stream)
        return;  // a queue's bytes wait for the link's read
    if (Unread() > 0 && !paused_) {
        const size_t before = read_;
        CBF_TcpClient(linkState.tcpHandle, TCP_DATAREADY, 0, nullptr);
        if (read_ == before)
            paused_ = true;  // no room: as the connection, wait for Resume
        else if (Unread() > 0)
            Signal();  // readiness stays while bytes wait
    }
    if (Unread() == 0 && ended_ && !endTold_) {
        endTold_ = true;
        CBF_TcpClient(linkState.tcpHandle, TCP_DISCONNECT, 0, nullptr);
    }
}

int MemorySource::Waiting()
{
    // As the serial port's: its queue holds COM_QUEUE_SIZE bytes, the rest waits behind.
    return kind_ == Kind::Queue ? static_cast<int>(std::min<size_t>(Unread(), COM_QUEUE_SIZE)) : 0;
}

int MemorySource::Read(uint8_t* buffer, int count)
{
    if (count <= 0 || buffer == nullptr)
        return 0;
    if (kind_ == Kind::Stream && Unread() == 0 && ended_)
        return kTCP_ConnectionClosed;
    size_t n = std::min(static_cast<size_t>(count), Unread());
    if (kind_ == Kind::Stream && pieceSize_ > 0)
        n = std::min(n, static_cast<size_t>(pieceSize_));
    if (n == 0)
        return 0;
    std::memcpy(buffer, data_.data() + read_, n);
    read_ += n;
    return static_cast<int>(n);
}

int MemorySource::Write(const uint8_t* data, int count)
{
    if (count <= 0)
        return 0;
    written_.insert(written_.end(), data, data + count);
    // As the connection: a write resumes deliveries paused for want of room.
    if (kind_ == Kind::Stream)
        Resume();
    if (onWrite)
        onWrite(data, count);
    return count;
}

void MemorySource::Flush()
{
    if (kind_ == Kind::Queue)
        read_ = data_.size();
}

int MemorySource::LineErrors()
{
    int bits = lineErrors_;
    lineErrors_ = 0;
    // The device vanished once all it had sent is in the queue, as the serial port sees it.
    if (kind_ == Kind::Queue && ended_ && Unread() <= static_cast<size_t>(COM_QUEUE_SIZE))
        bits |= COM_STAT_DEVICE_GONE;
    return bits;
}

void MemorySource::Resume()
{
    paused_ = false;
    if (Unread() > 0)
        Signal();
}
