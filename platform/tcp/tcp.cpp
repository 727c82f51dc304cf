#include "platform/tcp/tcp.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "platform/events/fd_watch.h"
#include "platform/tcp/tcp_test.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Connection {
    int fd = -1;
    int watchId = 0;          // 0 once the watch is gone (after the disconnect event)
    bool watchEnabled = true;
    tcpFuncPtr callback = nullptr;
    void* callbackData = nullptr;
    unsigned long bytesRead = 0;  // tells whether a data-ready callback consumed anything
    // A read met the peer's close: 1 orderly, kTCP_ConnectionClosed a reset; 0 open.
    int closedCode = 0;
};

std::map<unsigned, Connection> connections;
unsigned nextHandle = 1;  // handles are never reused within a run

// Milliseconds left until deadline, rounded up so a poll never wakes just short of it.
int RemainingMs(Clock::time_point deadline)
{
    auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero())
        return 0;
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return ms > 1000000 ? 1000000 : static_cast<int>(ms);
}

// Waits for events on fd until the deadline; answers poll's revents, 0 on time-out, -1 on error.
int WaitFor(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        pollfd p{fd, events, 0};
        int n = poll(&p, 1, RemainingMs(deadline));
        if (n > 0)
            return p.revents;
        if (n == 0)
            return 0;
        if (errno != EINTR)
            return -1;
    }
}

// Without a callback nothing reads: the close shows in a peek.
int PeekClosed(int fd)
{
    char byte;
    const ssize_t n = recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n == 0)
        return 1;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
        return kTCP_ConnectionClosed;
    return 0;
}

void SetWatch(Connection& c, bool enabled)
{
    if (c.watchId == 0 || c.watchEnabled == enabled)
        return;
    c.watchEnabled = enabled;
    fdwatch::SetWatchEnabled(c.watchId, enabled);
}

void RemoveWatch(Connection& c)
{
    if (c.watchId != 0)
        fdwatch::RemoveWatch(c.watchId);
    c.watchId = 0;
}

// Runs from event processing only. The data-ready callback's own read tells data
// from the peer's close, so a reply costs one read.
void OnReadable(unsigned handle)
{
    auto it = connections.find(handle);
    if (it == connections.end() || it->second.watchId == 0)
        return;
    Connection& c = it->second;
    tcpFuncPtr callback = c.callback;
    void* data = c.callbackData;
    const unsigned long before = c.bytesRead;
    if (callback)
        callback(handle, TCP_DATAREADY, 0, data);
    // The callback may have disconnected: look the handle up again.
    it = connections.find(handle);
    if (it == connections.end() || it->second.watchId == 0)
        return;
    Connection& after = it->second;
    if (!callback && !after.closedCode)
        after.closedCode = PeekClosed(after.fd);
    if (after.closedCode) {
        // Orderly close or reset: tell once, then stop watching a descriptor that stays readable.
        RemoveWatch(after);
        if (callback)
            callback(handle, TCP_DISCONNECT, after.closedCode > 0 ? 0 : after.closedCode, data);
        return;
    }
    // Readiness is level-triggered: a callback that takes nothing (its buffer is full)
    // would be called again at once. Pause until the handle is read or written.
    if (after.bytesRead == before)
        SetWatch(after, false);
}

int ConnectError(int err)
{
    switch (err) {
    case ETIMEDOUT:
        return kTCP_TimeOutErr;
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
    case ENOMEM:
        return kTCP_OutOfMemory;
    default:
        // Refused, unreachable and every other failure of the connect itself.
        return kTCP_FailedToConnect;
    }
}

// One address: 0 and the descriptor in *fd, or a negative code.
int ConnectOne(const addrinfo* ai, Clock::time_point deadline, int* fd)
{
    int s = socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
    if (s < 0)
        return ConnectError(errno);
    int result = 0;
    if (connect(s, ai->ai_addr, ai->ai_addrlen) < 0) {
        if (errno != EINPROGRESS) {
            result = ConnectError(errno);
        } else {
            int ready = WaitFor(s, POLLOUT, deadline);
            if (ready == 0) {
                result = kTCP_TimeOutErr;
            } else if (ready < 0) {
                result = kTCP_GeneralIOErr;
            } else {
                int err = 0;
                socklen_t len = sizeof err;
                if (getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) < 0)
                    err = errno;
                if (err != 0)
                    result = ConnectError(err);
            }
        }
    }
    if (result < 0) {
        close(s);
        return result;
    }
    int one = 1;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    *fd = s;
    return 0;
}

std::atomic<tcp_test::Resolver> resolver{nullptr};

// One name lookup, shared by the caller and the helper thread that runs it.
struct Lookup {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool abandoned = false;  // the caller has gone: the thread frees what it found
    int result = EAI_FAIL;
    addrinfo* list = nullptr;
};

int ResolveError(int gai)
{
    return gai == EAI_MEMORY ? kTCP_OutOfMemory : kTCP_UnableToEstablishConnection;
}

// The addresses of host within the deadline: 0 and the list, or a negative code. A
// numeric address needs no resolver. A name is looked up on a helper thread that is
// left to finish on its own when the deadline passes, so a slow resolver cannot hold
// the connection attempt beyond its time-out.
int Resolve(const char* host, const std::string& service, addrinfo hints,
            Clock::time_point deadline, addrinfo** list)
{
    addrinfo numeric = hints;
    numeric.ai_flags |= AI_NUMERICHOST;
    int gai = getaddrinfo(host, service.c_str(), &numeric, list);
    if (gai != EAI_NONAME)
        return gai == 0 ? 0 : ResolveError(gai);

    auto lookup = std::make_shared<Lookup>();
    tcp_test::Resolver lookUp = resolver.load();
    if (lookUp == nullptr)
        lookUp = getaddrinfo;
    try {
        std::thread([lookup, lookUp, name = std::string(host), service, hints] {
            addrinfo* found = nullptr;
            int r = lookUp(name.c_str(), service.c_str(), &hints, &found);
            std::lock_guard<std::mutex> lock(lookup->mutex);
            if (lookup->abandoned) {
                if (r == 0)
                    freeaddrinfo(found);
                return;
            }
            lookup->result = r;
            lookup->list = r == 0 ? found : nullptr;
            lookup->finished = true;
            lookup->done.notify_one();
        }).detach();
    } catch (const std::system_error&) {
        return kTCP_OutOfMemory;
    }
    std::unique_lock<std::mutex> lock(lookup->mutex);
    if (!lookup->done.wait_until(lock, deadline, [&] { return lookup->finished; })) {
        lookup->abandoned = true;
        return kTCP_TimeOutErr;
    }
    if (lookup->result != 0)
        return ResolveError(lookup->result);
    *list = lookup->list;
    return 0;
}

Connection* Find(unsigned handle)
{
    auto it = connections.find(handle);
    return it == connections.end() ? nullptr : &it->second;
}

} // namespace

void tcp_test::SetResolver(Resolver r)
{
    resolver.store(r);
}

int ConnectToTCPServer(unsigned* handle, unsigned port, const char* serverHostName,
                       tcpFuncPtr callback, void* callbackData, unsigned timeoutMs)
{
    if (handle == nullptr || serverHostName == nullptr || port > 65535)
        return kTCP_InvalidParameter;
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* list = nullptr;
    if (int resolved = Resolve(serverHostName, std::to_string(port), hints, deadline, &list))
        return resolved;

    // Each address in turn, all within the one time-out; the last failure is answered.
    int fd = -1;
    int result = kTCP_UnableToEstablishConnection;
    for (const addrinfo* ai = list; ai != nullptr; ai = ai->ai_next) {
        result = ConnectOne(ai, deadline, &fd);
        if (result == 0 || result == kTCP_TimeOutErr)
            break;
        if (RemainingMs(deadline) == 0) {
            result = kTCP_TimeOutErr;
            break;
        }
    }
    freeaddrinfo(list);
    if (result < 0)
        return result;

    unsigned h = nextHandle++;
    Connection c;
    c.fd = fd;
    c.callback = callback;
    c.callbackData = callbackData;
    c.watchId = fdwatch::AddReadWatch(fd, [h] { OnReadable(h); });
    connections[h] = c;
    *handle = h;
    return 0;
}

int DisconnectFromTCPServer(unsigned handle)
{
    auto it = connections.find(handle);
    if (it == connections.end())
        return kTCP_InvalidParameter;
    RemoveWatch(it->second);
    close(it->second.fd);
    connections.erase(it);
    return 0;
}

int ClientTCPWrite(unsigned handle, const void* data, size_t size, unsigned timeoutMs)
{
    Connection* c = Find(handle);
    if (c == nullptr || (data == nullptr && size > 0))
        return kTCP_InvalidParameter;
    SetWatch(*c, true);
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const char* p = static_cast<const char*>(data);
    size_t sent = 0;
    while (sent < size) {
        ssize_t n = send(c->fd, p + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            int ready = WaitFor(c->fd, POLLOUT, deadline);
            if (ready == 0)
                return kTCP_TimeOutErr;
            if (ready < 0)
                return kTCP_WriteFailed;
            continue;
        }
        if (n < 0 && (errno == EPIPE || errno == ECONNRESET))
            return kTCP_ConnectionClosed;
        return kTCP_WriteFailed;
    }
    return static_cast<int>(sent > 0x7fffffff ? 0x7fffffff : sent);
}

int ClientTCPRead(unsigned handle, void* buffer, size_t size, unsigned timeoutMs)
{
    Connection* c = Find(handle);
    if (c == nullptr || (buffer == nullptr && size > 0))
        return kTCP_InvalidParameter;
    SetWatch(*c, true);
    if (size == 0)
        return 0;
    if (size > 0x7fffffff)
        size = 0x7fffffff;
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        ssize_t n = recv(c->fd, buffer, size, MSG_DONTWAIT);
        if (n > 0) {
            c->bytesRead += static_cast<unsigned long>(n);
            return static_cast<int>(n);
        }
        if (n == 0) {
            c->closedCode = 1;
            return kTCP_ConnectionClosed;
        }
        if (errno == EINTR)
            continue;
        if (errno == ECONNRESET || errno == EPIPE) {
            c->closedCode = kTCP_ConnectionClosed;
            return kTCP_ConnectionClosed;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return kTCP_ReadFailed;
        int ready = WaitFor(c->fd, POLLIN, deadline);
        if (ready == 0)
            return kTCP_TimeOutErr;
        if (ready < 0)
            return kTCP_ReadFailed;
    }
}
