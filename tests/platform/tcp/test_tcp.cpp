#include "platform/tcp/tcp.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <string>
#include <vector>

#include "platform/events/fd_watch.h"
#include "platform/tcp/tcp_test.h"

namespace {

// A loopback listener; Accept() hands back the server end of one connection.
class Server {
public:
    Server()
    {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        EXPECT_EQ(listen(fd_, 4), 0);
        socklen_t len = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    ~Server()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    unsigned Port() const { return port_; }
    int Accept() { return accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC); }
    void Close()
    {
        close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
    unsigned port_ = 0;
};

void SendAll(int fd, const std::string& s)
{
    ASSERT_EQ(send(fd, s.data(), s.size(), MSG_NOSIGNAL), static_cast<ssize_t>(s.size()));
}

std::string RecvExactly(int fd, size_t count)
{
    std::string out;
    while (out.size() < count) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 5000) <= 0)
            break;
        char buf[4096];
        ssize_t n = recv(fd, buf, std::min(sizeof buf, count - out.size()), 0);
        if (n <= 0)
            break;
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

// What the callback saw, and a receive buffer like the link's frame buffer.
struct Recorder {
    std::vector<std::pair<unsigned, int>> events;
    std::string received;
    size_t capacity = 1024;  // the callback reads at most the free rest
    int dataReadyCalls = 0;
    int disconnects = 0;
    bool disconnectOnData = false;
};

int Callback(unsigned handle, int xType, int, void* data)
{
    auto* r = static_cast<Recorder*>(data);
    r->events.emplace_back(handle, xType);
    if (xType == TCP_DATAREADY) {
        ++r->dataReadyCalls;
        char buf[1024];
        size_t room = std::min(sizeof buf, r->capacity - r->received.size());
        int n = ClientTCPRead(handle, buf, room, 5000);
        if (n > 0)
            r->received.append(buf, static_cast<size_t>(n));
        if (r->disconnectOnData)
            DisconnectFromTCPServer(handle);
    } else if (xType == TCP_DISCONNECT) {
        ++r->disconnects;
    }
    return 0;
}

// Pumps events until pred holds or about five seconds pass.
template <typename Pred>
bool PumpUntil(Pred pred)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        fdwatch::PumpWatches(20);
    }
    return true;
}

void PumpFor(int ms)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end)
        fdwatch::PumpWatches(10);
}

// A client connected to a fresh server, with its server end.
struct Pair {
    Server server;
    Recorder rec;
    unsigned handle = 0;
    int peer = -1;
    Pair()
    {
        EXPECT_EQ(ConnectToTCPServer(&handle, server.Port(), "127.0.0.1", Callback, &rec, 5000), 0);
        peer = server.Accept();
        EXPECT_GE(peer, 0);
    }
    ~Pair()
    {
        DisconnectFromTCPServer(handle);
        if (peer >= 0)
            close(peer);
    }
};

TEST(TcpConnect, RefusedOnClosedPort)
{
    unsigned port;
    {
        Server s;
        port = s.Port();
    }  // closed: nothing listens there now
    unsigned handle = 12345;
    EXPECT_EQ(ConnectToTCPServer(&handle, port, "127.0.0.1", Callback, nullptr, 5000),
              kTCP_FailedToConnect);
    EXPECT_EQ(handle, 12345u);
}

TEST(TcpConnect, BadParametersAndNames)
{
    unsigned handle = 0;
    EXPECT_EQ(ConnectToTCPServer(nullptr, 80, "127.0.0.1", Callback, nullptr, 1000),
              kTCP_InvalidParameter);
    EXPECT_EQ(ConnectToTCPServer(&handle, 80, nullptr, Callback, nullptr, 1000),
              kTCP_InvalidParameter);
    EXPECT_EQ(ConnectToTCPServer(&handle, 70000, "127.0.0.1", Callback, nullptr, 1000),
              kTCP_InvalidParameter);
    // An empty server field resolves to nothing (and asks no name server).
    EXPECT_EQ(ConnectToTCPServer(&handle, 80, "", Callback, nullptr, 1000),
              kTCP_UnableToEstablishConnection);
}

TEST(TcpConnect, PortZeroIsAttemptedAndFails)
{
    unsigned handle = 0;
    EXPECT_EQ(ConnectToTCPServer(&handle, 0, "127.0.0.1", Callback, nullptr, 1000),
              kTCP_FailedToConnect);
}

// A name lookup that hangs until the test lets it go; then it answers for localhost,
// so an abandoned lookup has a real list to free.
struct HangingLookup {
    std::mutex mutex;
    std::condition_variable changed;
    int calls = 0;
    bool released = false;
    bool answered = false;
};
HangingLookup hanging;

int HangingResolver(const char*, const char* service, const addrinfo* hints, addrinfo** result)
{
    std::unique_lock<std::mutex> lock(hanging.mutex);
    ++hanging.calls;
    // The bound only keeps a connect that waits for the lookup from hanging the test.
    hanging.changed.wait_for(lock, std::chrono::seconds(20), [] { return hanging.released; });
    lock.unlock();
    int r = getaddrinfo("localhost", service, hints, result);
    lock.lock();
    hanging.answered = true;
    hanging.changed.notify_all();
    return r;
}

TEST(TcpConnect, HangingNameLookupEndsWithTheConnectTimeOut)
{
    Server s;
    tcp_test::SetResolver(HangingResolver);
    struct Row {
        const char* host;
        int result;
        int lookups;
    } rows[] = {
        {"sensor.invalid", kTCP_TimeOutErr, 1},
        {"127.0.0.1", 0, 0},  // a numeric address asks no resolver
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.host);
        hanging.calls = 0;
        unsigned handle = 0;
        EXPECT_EQ(ConnectToTCPServer(&handle, s.Port(), row.host, Callback, nullptr, 300), row.result);
        if (row.result == 0)
            DisconnectFromTCPServer(handle);
        std::unique_lock<std::mutex> lock(hanging.mutex);
        EXPECT_EQ(hanging.calls, row.lookups);
        hanging.released = true;
        hanging.changed.notify_all();
        if (row.lookups > 0) {
            EXPECT_TRUE(hanging.changed.wait_for(lock, std::chrono::seconds(5), [] { return hanging.answered; }))
                << "the abandoned lookup did not end";
        }
        hanging.released = false;
        hanging.answered = false;
    }
    tcp_test::SetResolver(nullptr);
}

TEST(TcpConnect, HandlesAreNotReused)
{
    Server s;
    Recorder r;
    unsigned a = 0, b = 0;
    ASSERT_EQ(ConnectToTCPServer(&a, s.Port(), "127.0.0.1", Callback, &r, 5000), 0);
    EXPECT_GT(a, 0u);
    ASSERT_EQ(DisconnectFromTCPServer(a), 0);
    ASSERT_EQ(ConnectToTCPServer(&b, s.Port(), "localhost", Callback, &r, 5000), 0);
    EXPECT_NE(a, b);
    EXPECT_EQ(DisconnectFromTCPServer(a), kTCP_InvalidParameter);
    EXPECT_EQ(DisconnectFromTCPServer(b), 0);
    EXPECT_EQ(ClientTCPWrite(b, "x", 1, 100), kTCP_InvalidParameter);
    char c;
    EXPECT_EQ(ClientTCPRead(b, &c, 1, 100), kTCP_InvalidParameter);
}

TEST(TcpExchange, ExactBytesBothWays)
{
    Pair p;
    std::string request;
    for (int i = 0; i < 256; ++i)
        request.push_back(static_cast<char>(i));
    EXPECT_EQ(ClientTCPWrite(p.handle, request.data(), request.size(), 2000), 256);
    EXPECT_EQ(RecvExactly(p.peer, 256), request);

    std::string reply = std::string("\x55\x07\x00\x00\x03\x00", 6) + "\xFF\x0D" + "A\0B";
    reply.push_back('\0');
    SendAll(p.peer, reply);
    ASSERT_TRUE(PumpUntil([&] { return p.rec.received.size() >= reply.size(); }));
    EXPECT_EQ(p.rec.received, reply);
    for (auto& [h, type] : p.rec.events) {
        EXPECT_EQ(h, p.handle);
        EXPECT_EQ(type, TCP_DATAREADY);
    }
}

TEST(TcpExchange, DataInPiecesIsReassembled)
{
    Pair p;
    std::string whole;
    for (int piece = 0; piece < 5; ++piece) {
        std::string s(50, static_cast<char>('a' + piece));
        whole += s;
        SendAll(p.peer, s);
        // Each piece is taken up before the next is sent: one event at least per piece.
        ASSERT_TRUE(PumpUntil([&] { return p.rec.received.size() == whole.size(); }));
    }
    EXPECT_EQ(p.rec.received, whole);
    EXPECT_GE(p.rec.dataReadyCalls, 5);
}

TEST(TcpExchange, ServerCloseGivesOneDisconnect)
{
    Pair p;
    SendAll(p.peer, "last");
    close(p.peer);
    p.peer = -1;
    ASSERT_TRUE(PumpUntil([&] { return p.rec.disconnects > 0; }));
    PumpFor(100);
    EXPECT_EQ(p.rec.received, "last");
    EXPECT_EQ(p.rec.disconnects, 1);
    EXPECT_EQ(p.rec.events.back().second, TCP_DISCONNECT);
    // The handle stays valid until it is disconnected; reads tell the connection is closed.
    char c;
    EXPECT_EQ(ClientTCPRead(p.handle, &c, 1, 100), kTCP_ConnectionClosed);
}

TEST(TcpExchange, WritingToAClosedPeerRaisesNoSignal)
{
    // Default disposition: a SIGPIPE would end the test program.
    auto old = signal(SIGPIPE, SIG_DFL);
    {
        Pair p;
        close(p.peer);
        p.peer = -1;
        std::string block(65536, 'x');
        int last = 0;
        for (int i = 0; i < 20 && last >= 0; ++i)
            last = ClientTCPWrite(p.handle, block.data(), block.size(), 500);
        EXPECT_LT(last, 0);
    }
    signal(SIGPIPE, old);
}

TEST(TcpExchange, ReadTimesOutAndSizeZeroAnswersAtOnce)
{
    Pair p;
    char buf[16];
    EXPECT_EQ(ClientTCPRead(p.handle, buf, sizeof buf, 50), kTCP_TimeOutErr);
    EXPECT_EQ(ClientTCPRead(p.handle, buf, 0, 5000), 0);
    SendAll(p.peer, "abc");
    // The first byte is waited for; then what is there is answered, at most size.
    EXPECT_EQ(ClientTCPRead(p.handle, buf, 2, 2000), 2);
    EXPECT_EQ(std::string(buf, 2), "ab");
    EXPECT_EQ(ClientTCPRead(p.handle, buf, sizeof buf, 2000), 1);
    EXPECT_EQ(buf[0], 'c');
}

TEST(TcpEvents, NoSpinWhenTheCallbackReadsNothing)
{
    Pair p;
    p.rec.capacity = 8;  // full after the first 8 bytes
    SendAll(p.peer, std::string(100, 'z'));
    ASSERT_TRUE(PumpUntil([&] { return p.rec.received.size() == 8; }));
    int callsBefore = p.rec.dataReadyCalls;
    PumpFor(100);
    // Level-triggered readiness with bytes pending: at most a few calls, not one per poll.
    EXPECT_LE(p.rec.dataReadyCalls - callsBefore, 3);

    // The next read or write on the handle resumes the events.
    p.rec.capacity = 1024;
    ASSERT_EQ(ClientTCPWrite(p.handle, "q", 1, 2000), 1);
    ASSERT_TRUE(PumpUntil([&] { return p.rec.received.size() == 100; }));
}

TEST(TcpEvents, CallbacksRunOnlyFromEventProcessing)
{
    Pair p;
    SendAll(p.peer, "hello");
    // Give the bytes time to arrive; nothing may call back meanwhile.
    poll(nullptr, 0, 50);
    EXPECT_EQ(ClientTCPWrite(p.handle, "x", 1, 2000), 1);
    char buf[2];
    EXPECT_EQ(ClientTCPRead(p.handle, buf, 2, 2000), 2);
    EXPECT_TRUE(p.rec.events.empty());
    ASSERT_TRUE(PumpUntil([&] { return p.rec.received == "llo"; }));
}

TEST(TcpEvents, NoCallbackAfterDisconnect)
{
    Server s;
    Recorder r;
    unsigned h = 0;
    ASSERT_EQ(ConnectToTCPServer(&h, s.Port(), "127.0.0.1", Callback, &r, 5000), 0);
    int peer = s.Accept();
    SendAll(peer, "data");
    poll(nullptr, 0, 50);
    EXPECT_EQ(DisconnectFromTCPServer(h), 0);
    close(peer);
    PumpFor(100);
    EXPECT_TRUE(r.events.empty());
}

TEST(TcpEvents, DisconnectInsideTheCallback)
{
    Pair p;
    p.rec.disconnectOnData = true;
    SendAll(p.peer, "bye");
    ASSERT_TRUE(PumpUntil([&] { return !p.rec.events.empty(); }));
    close(p.peer);
    p.peer = -1;
    PumpFor(100);
    EXPECT_EQ(p.rec.events.size(), 1u);
    EXPECT_EQ(p.rec.received, "bye");
}

} // namespace
