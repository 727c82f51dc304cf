// What the link needs of a transport. The link's waits, reads and writes go through
// one source, so they are written once and tests and fuzz targets can feed them
// from memory instead of a port.
//
// Two ways of delivery, as the serial port and the TCP connection have them:
// - a queue (the serial port): received bytes wait until the link reads them;
// - a stream (the TCP connection): what arrives is delivered as it comes, by the
//   connection's callback CBF_TcpClient reading it into rxFrame at rxCount.
//
// A source's descriptor is watched by the event dispatcher (the serial and TCP
// services add their own watches), so a wait that sleeps in the dispatcher wakes
// when a byte comes.
#pragma once

#include <cstdint>

class ByteSource {
public:
    virtual ~ByteSource() = default;

    // A stream delivers by itself (see above); a queue waits to be read.
    virtual bool Streams() const = 0;
    // Bytes received and not read yet (a queue; a stream answers 0).
    virtual int Waiting() = 0;
    // Reads at most count bytes into buffer and answers how many, or a negative code.
    // A queue waits up to its own time-out for all of them.
    virtual int Read(uint8_t* buffer, int count) = 0;
    // Sends count bytes within the transport's own time-out; the answer is the
    // count sent or a negative code.
    virtual int Write(const uint8_t* data, int count) = 0;
    // Drops what was received and not read and what still waits to be sent (a
    // stream keeps both: there is no flush for it).
    virtual void Flush() = 0;
    // Error bits gathered since the last call: line errors and a vanished device
    // (a value above 0 is a port error).
    virtual int LineErrors() = 0;
    // A stream whose delivery found no room pauses; room was made, deliver again.
    virtual void Resume() {}
    // False once a stream's peer has closed it: nothing more can arrive.
    virtual bool PeerOpen() const { return true; }

    // The frame's bytes from offset on that are there now, the same question for both
    // ways of delivery: a queue holds them unread (the frame before offset has been
    // read from it) and its length at this look is rxCount; a stream has delivered
    // them into rxFrame, rxCount bytes from its start.
    int Available(int offset);
    // Brings count bytes of the frame to rxFrame at offset: a queue reads them (after
    // taking its error bits into comErrorBits; its read waits up to the port's
    // time-out for missing ones); a stream's are there already.
    void Take(int offset, int count);
};

// The source of the link's protocol (RS-232 or TCP/IP), or nullptr for a protocol
// that has no transport. A source installed for tests takes the place of both.
ByteSource* LinkSource();
// What CBF_TcpClient reads from: the TCP connection, or the installed source.
ByteSource* TcpLinkSource();
// Tests and fuzz targets: every exchange goes through this source; nullptr ends it.
void SetLinkSource(ByteSource* source);
