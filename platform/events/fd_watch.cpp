/*
 * Keeps a process-wide table of descriptor watches, keyed by ids that only increase. Their
 * handlers run either through an installed backend, which is told of each add, removal and enable
 * change and calls Dispatch, or through PumpWatches, which polls the enabled descriptors itself.
 * Both paths run handlers through DispatchIfEnabled, so a handler may remove or disable watches in
 * the middle of a pass.
 */
#include "platform/events/fd_watch.h"

#include <poll.h>

#include <map>
#include <vector>

namespace fdwatch {
namespace {

struct Watch {
    int fd;
    bool enabled;
    Handler handler;
};

std::map<int, Watch>& Watches()
{
    static std::map<int, Watch> watches;
    return watches;
}

int nextId = 1;
Backend* backend = nullptr;

// Answers whether a handler ran: an earlier handler of the same pass may have
// removed or disabled this watch.
bool DispatchIfEnabled(int id)
{
    auto it = Watches().find(id);
    if (it == Watches().end() || !it->second.enabled)
        return false;
    // The handler may remove its own watch: keep a copy alive for the call.
    Handler h = it->second.handler;
    h();
    return true;
}

} // namespace

int AddReadWatch(int fd, Handler handler)
{
    int id = nextId++;
    Watches()[id] = Watch{fd, true, std::move(handler)};
    if (backend)
        backend->WatchAdded(id, fd);
    return id;
}

void RemoveWatch(int id)
{
    if (Watches().erase(id) && backend)
        backend->WatchRemoved(id);
}

void SetWatchEnabled(int id, bool enabled)
{
    auto it = Watches().find(id);
    if (it == Watches().end() || it->second.enabled == enabled)
        return;
    it->second.enabled = enabled;
    if (backend)
        backend->WatchEnabled(id, enabled);
}

void SetBackend(Backend* b)
{
    backend = b;
    if (!backend)
        return;
    // A backend installed after watches exist still learns of each one. A disabled watch is
    // announced as added, then as disabled.
    for (auto& [id, w] : Watches()) {
        backend->WatchAdded(id, w.fd);
        if (!w.enabled)
            backend->WatchEnabled(id, false);
    }
}

void Dispatch(int id)
{
    DispatchIfEnabled(id);
}

int PumpWatches(int timeoutMs)
{
    std::vector<pollfd> fds;
    std::vector<int> ids;
    for (auto& [id, w] : Watches()) {
        if (!w.enabled)
            continue;
        fds.push_back(pollfd{w.fd, POLLIN, 0});
        ids.push_back(id);
    }
    // With nothing enabled, the call still sleeps for the timeout, so a loop that pumps does not
    // spin.
    if (fds.empty()) {
        if (timeoutMs > 0)
            poll(nullptr, 0, timeoutMs);
        return 0;
    }
    int n = poll(fds.data(), fds.size(), timeoutMs);
    if (n <= 0)
        return 0;
    int ran = 0;
    for (size_t i = 0; i < fds.size(); ++i) {
        // A hang-up or error counts as ready too, so that descriptor's handler runs rather than
        // the watch staying silent.
        if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) && DispatchIfEnabled(ids[i]))
            ++ran;
    }
    return ran;
}

} // namespace fdwatch
