// Descriptor watches: how the serial and TCP services learn that bytes wait,
// without ever running user code outside event processing.
//
// A service adds a watch for its descriptor; the handler runs only from event
// processing: from the user-interface layer's event loop once it has installed
// its backend, or from PumpWatches() (tests and tools without a user interface).
#pragma once

#include <functional>

namespace fdwatch {

using Handler = std::function<void()>;

// Returns a watch id > 0. The handler runs when fd is readable (or hung up).
int AddReadWatch(int fd, Handler handler);
void RemoveWatch(int id);
// A disabled watch neither wakes the loop nor runs its handler.
void SetWatchEnabled(int id, bool enabled);

// Implemented by the event loop that owns the wake-ups (the user-interface layer).
class Backend {
public:
    virtual ~Backend() = default;
    virtual void WatchAdded(int id, int fd) = 0;
    virtual void WatchRemoved(int id) = 0;
    virtual void WatchEnabled(int id, bool enabled) = 0;
};

// Installs (or, with nullptr, removes) the backend; existing watches are announced to it.
void SetBackend(Backend* backend);

// Called by a backend when the descriptor of watch id is readable.
void Dispatch(int id);

// Without a backend: waits at most timeoutMs for any enabled watch to become
// readable and runs the handlers of the ready ones. Returns the number run.
int PumpWatches(int timeoutMs);

} // namespace fdwatch
