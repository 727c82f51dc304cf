// The one wait of the link: every wait for the sensor's bytes (the reply's header and
// data, the scan frame, the triggered frames) and the recorder's interval wait.
//
// Each pass processes pending events, as every wait of the programs does, so callbacks
// run nested inside it. The wait first looks at what the source already holds and
// sleeps in the dispatcher only while that is not enough: until a byte, an event or
// its own deadline. Its start and deadline are its own, so an exchange nested in it
// cannot move them; rxStartTime and rxElapsed are only written for those who show them.
// A wait without a limit ends when the program quits; a wait with one runs to its end,
// so that an exchange that has begun (a stop, a write) gets its reply.
#pragma once

#include <cstdint>

class ByteSource;

enum class WaitEnd {
    Ready,      // the bytes are there
    TimedOut,   // more than the limit has passed (the interval wait: the limit is reached)
    Stopped,    // the running flag was cleared; without a limit also: the program is quitting
    PortError,  // line errors, taken into comErrorBits (only with watchLineErrors)
    Closed,     // the peer has closed: nothing more can come (only without a limit)
};

struct WaitFor {
    ByteSource* source = nullptr;  // nullptr: no bytes to wait for
    int offset = 0;                // the frame's bytes from offset on ...
    int count = 0;                 // ... at least this many of them
    double start = -1.0;           // the wait's clock; below 0: now
    double limit = -1.0;           // seconds from start; below 0: no limit
    bool endAtLimit = false;       // ends once the limit is reached, not only once passed
    const uint16_t* running = nullptr;  // a wait that ends when this is cleared
    bool watchLineErrors = false;  // each pass takes the line errors; any ends the wait
    // The caller's events ran just before, with nothing since that could have
    // changed what the source holds: bytes already there end the wait at once.
    bool eventsJustRan = false;
};

WaitEnd WaitForBytes(const WaitFor& w);
