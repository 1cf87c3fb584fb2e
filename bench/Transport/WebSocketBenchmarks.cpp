// The transport's web-socket host against libwebsockets used directly, in the same run:
//   - messages per second of batches of 32 messages of 64 bytes sent with WsSend to a minimal echo
//     server written on libwebsockets and taken back with WsReceive, against a client written on
//     the same library sending the same batches to the same server (goal: at least 0.7 of its
//     rate);
//   - the median UDP round trip of 64 bytes between two hosts of one manager with an idle
//     web-socket host beside them, against the same without it (reported, no goal).
// ThreadAwakeTimeout is 1 ms here, as in the other loopback benchmarks. The web-socket host is
// serviced once per reactor pass; a send and a readable connection each start a pass at once.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <libwebsockets.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <thread>
#include <vector>
#include "Modules/NetworkSockets/Socket.h"
#include "Modules/NetworkSockets/SocketAddress.h"
#include "Modules/VIVERE/TransportHost.h"
#include "Modules/VIVERE/TransportManager.h"
#include "bench/BenchRatioReporter.h"
#include "bench/Transport/LoopbackRoundTrip.h"

namespace
{
// Times round trips over loopback, each against a reference taken in the same run. One
// libwebsockets echo server, started on first use and serviced by a thread of its own, answers
// both web-socket benchmarks: one drives it through a TransportManager, the other through a bare
// libwebsockets client, in equal batches. The UDP benchmark builds a fresh manager for each
// measurement and keeps its result in counters. main runs them all, then looks the results up by
// registered name to form the ratios.
const int kBatch = 32;
const int kBatches = 300;
const int kMessageBytes = 64;
const int kRoundTrips = 2000;

// A TCP port on 127.0.0.1 that was free a moment ago.
int FreeTcpPort()
{
    // sin_port is left at 0, so bind lets the kernel choose an unused port and getsockname reads
    // it back. If either call fails the result stays 0. The socket is closed so that the caller's
    // listener can bind the number.
    const int descriptor = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    int port = 0;
    if (bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(descriptor);
    return port;
}

// A minimal echo server: every message is written back as it came.
struct EchoServer
{
    // The library allocates this block per connection and runs no constructor on it. That is why
    // it holds a bare pointer, made when the connection is established and deleted when it closes,
    // and not the queue itself.
    struct Session
    {
        std::deque<std::vector<uint8_t>>* pending;
    };
    lws_context* context = nullptr;
    std::atomic<bool> quit{false};
    std::thread thread;
    int port = 0;

    // Runs inside lws_service on the service thread, so the queue needs no lock. Receiving only
    // queues the message; the writing waits for the writable callback. Returning 0 keeps the
    // connection open.
    static int Callback(lws* wsi, lws_callback_reasons reason, void* user, void* in, size_t len)
    {
        Session* session = static_cast<Session*>(user);
        switch (reason)
        {
            case LWS_CALLBACK_ESTABLISHED:
                session->pending = new std::deque<std::vector<uint8_t>>();
                return 0;
            case LWS_CALLBACK_RECEIVE:
            {
                // lws_write puts the frame header into the LWS_PRE bytes before the payload, so
                // the copy is stored behind that headroom: a 64-byte message takes LWS_PRE + 64
                // bytes.
                std::vector<uint8_t> message(LWS_PRE + len);
                memcpy(message.data() + LWS_PRE, in, len);
                session->pending->push_back(std::move(message));
                lws_callback_on_writable(wsi);
                return 0;
            }
            case LWS_CALLBACK_SERVER_WRITEABLE:
                if (!session->pending->empty())
                {
                    // One message is written per writable callback, and the reference into the
                    // deque is good only until pop_front. While more are queued another callback
                    // is requested, or they would wait for the next message to arrive.
                    std::vector<uint8_t>& message = session->pending->front();
                    lws_write(wsi, message.data() + LWS_PRE, message.size() - LWS_PRE, LWS_WRITE_BINARY);
                    session->pending->pop_front();
                    if (!session->pending->empty())
                        lws_callback_on_writable(wsi);
                }
                return 0;
            case LWS_CALLBACK_CLOSED:
                delete session->pending;
                session->pending = nullptr;
                return 0;
            default:
                return 0;
        }
    }

    EchoServer()
    {
        // Static because the library goes on using the table after the constructor returns; the
        // null entry ends it.
        static const lws_protocols protocols[] = {
            {"vodivozud", &EchoServer::Callback, sizeof(Session), 0, 0, nullptr, 0},
            {nullptr, nullptr, 0, 0, 0, nullptr, 0},
        };
        lws_set_log_level(LLL_ERR, nullptr);
        lws_context_creation_info info = {};
        info.protocols = protocols;
        info.iface = "127.0.0.1";
        info.gid = -1;
        info.uid = -1;
        info.options = LWS_SERVER_OPTION_DISABLE_IPV6;
        port = FreeTcpPort();
        info.port = port;
        context = lws_create_context(&info);
        // The thread starts last, when context is set, and only if there is one. A null context is
        // how the benchmarks learn that there is no server.
        if (context != nullptr)
            thread = std::thread([this] {
                while (!quit.load())
                    lws_service(context, 0);
            });
    }

    ~EchoServer()
    {
        // The order matters: quit is set first, then lws_cancel_service wakes the service thread
        // so that it sees the flag, and the context is destroyed only after the join, when that
        // thread no longer uses it.
        quit.store(true);
        if (context != nullptr)
        {
            lws_cancel_service(context);
            thread.join();
            lws_context_destroy(context);
        }
    }

    static double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }
};

// Held by pointer and never deleted, so the destructor does not run at exit and the server lasts
// as long as the process.
EchoServer& Echo()
{
    static EchoServer* s_Echo = new EchoServer();
    return *s_Echo;
}

GlobalConfig QuickReactor()
{
    GlobalConfig config;
    config.ThreadAwakeTimeout = 1;
    return config;
}

HostTopology Topology()
{
    ConnectionConfig config;
    (void)AddChannel(config, kQosReliable);
    (void)SetInitialBandwidth(config, 100000000);
    return HostTopology(config, 4);
}

void BM_WsSendReceiveEcho(benchmark::State& state)
{
    const GlobalConfig config = QuickReactor();
    TransportManager manager(&config);
    if (Echo().context == nullptr || manager.AddWebSocketHost(Topology(), nullptr, 0) != kWebSocketHostId)
    {
        state.SkipWithError("no echo server or web-socket host");
        return;
    }
    uint8_t error = 0;
    const uint16_t connection = manager.Connect(kWebSocketHostId, "127.0.0.1", Echo().port, 0, &error);
    std::vector<uint8_t> buffer(1500);
    // Polls until the host reports something other than kNothing, yielding between tries. A result
    // of kNothing therefore means that the time ran out; any other kind goes back to the caller,
    // expected or not.
    auto next = [&](double seconds) {
        const double deadline = EchoServer::Now() + seconds;
        while (EchoServer::Now() < deadline)
        {
            uint16_t id = 0;
            uint8_t channel = 0;
            int32_t received = 0;
            const TransportEventKind kind = manager.ReceiveFromHost(kWebSocketHostId, &id, &channel, buffer.data(), int32_t(buffer.size()),
                                                                    &received, &error);
            if (kind != TransportEventKind::kNothing)
                return kind;
            std::this_thread::yield();
        }
        return TransportEventKind::kNothing;
    };
    // The connect event has to be taken here, or the first wait for an echo would get it in place
    // of data.
    if (connection == 0 || next(10.0) != TransportEventKind::kConnect)
    {
        state.SkipWithError("the web-socket host did not connect to the echo server");
        return;
    }
    uint8_t message[kMessageBytes - 1] = {};
    for (auto _ : state)
    {
        for (int b = 0; b < kBatches; ++b)
        {
            for (int i = 0; i < kBatch; ++i)
                (void)manager.Send(kWebSocketHostId, connection, 1, message, sizeof(message), &error);
            for (int i = 0; i < kBatch; ++i)
                if (next(10.0) != TransportEventKind::kData)
                {
                    state.SkipWithError("an echo was lost");
                    return;
                }
        }
    }
    // Each iteration counts 300 * 32 = 9600 messages, as for the direct client, so the two rates
    // compare directly.
    state.SetItemsProcessed(state.iterations() * kBatches * kBatch);
}

// The reference client: libwebsockets' own client API, the same batches to the same server.
struct DirectClient
{
    lws_context* context = nullptr;
    lws* connection = nullptr;
    bool established = false;
    int echoes = 0;
    int toWrite = 0;

    // Runs inside lws_service on the benchmark's own thread, so the counters are plain fields.
    // user is the DirectClient given as userdata; callbacks that belong to no connection come with
    // null and are passed over.
    static int Callback(lws* wsi, lws_callback_reasons reason, void* user, void*, size_t)
    {
        DirectClient* client = static_cast<DirectClient*>(user);
        if (client == nullptr)
            return 0;
        switch (reason)
        {
            case LWS_CALLBACK_CLIENT_ESTABLISHED:
                client->established = true;
                return 0;
            case LWS_CALLBACK_CLIENT_RECEIVE:
                // A message may be delivered in pieces; counting only the last one makes echoes a
                // count of whole messages.
                if (lws_is_final_fragment(wsi))
                    ++client->echoes;
                return 0;
            case LWS_CALLBACK_CLIENT_WRITEABLE:
                if (client->toWrite > 0)
                {
                    uint8_t message[LWS_PRE + kMessageBytes] = {};
                    lws_write(wsi, message + LWS_PRE, kMessageBytes, LWS_WRITE_BINARY);
                    // Each callback sends one message and asks for the next, so one request with
                    // toWrite at 32 sets off the whole batch. The chain stops when toWrite reaches
                    // 0.
                    if (--client->toWrite > 0)
                        lws_callback_on_writable(wsi);
                }
                return 0;
            default:
                return 0;
        }
    }
};

void BM_DirectLibraryEcho(benchmark::State& state)
{
    static const lws_protocols protocols[] = {
        {"vodivozud", &DirectClient::Callback, 0, 0, 0, nullptr, 0},
        {nullptr, nullptr, 0, 0, 0, nullptr, 0},
    };
    DirectClient client;
    lws_context_creation_info info = {};
    info.port = CONTEXT_PORT_NO_LISTEN;
    info.protocols = protocols;
    info.gid = -1;
    info.uid = -1;
    client.context = lws_create_context(&info);
    lws_client_connect_info connect = {};
    connect.context = client.context;
    connect.address = "127.0.0.1";
    connect.port = Echo().port;
    connect.path = "/";
    connect.host = "127.0.0.1";
    connect.origin = "127.0.0.1";
    connect.protocol = "vodivozud";
    // The protocol table asks for 0 bytes of session data, so the library passes this pointer as
    // user. Through pwsi it stores the connection that the timed loop needs for its writable
    // requests.
    connect.userdata = &client;
    connect.pwsi = &client.connection;
    if (client.context == nullptr || Echo().context == nullptr || lws_client_connect_via_info(&connect) == nullptr)
    {
        state.SkipWithError("no client context or echo server");
        return;
    }
    const double deadline = EchoServer::Now() + 10.0;
    while (!client.established && EchoServer::Now() < deadline)
        lws_service(client.context, -1);
    for (auto _ : state)
    {
        for (int b = 0; b < kBatches && client.established; ++b)
        {
            client.echoes = 0;
            client.toWrite = kBatch;
            lws_callback_on_writable(client.connection);
            while (client.echoes < kBatch)
                lws_service(client.context, 0);
        }
    }
    state.SetItemsProcessed(state.iterations() * kBatches * kBatch);
    lws_context_destroy(client.context);
}

// The median UDP round trip between two hosts of the manager, 64 bytes each way.
double UdpRoundTripSeconds(bool idleWebSocketHost)
{
    const GlobalConfig config = QuickReactor();
    TransportManager manager(&config);
    if (idleWebSocketHost)
        (void)manager.AddWebSocketHost(Topology(), "127.0.0.1", FreeTcpPort());
    const int32_t a = manager.AddHost(Topology(), "127.0.0.1", 0);
    const int32_t b = manager.AddHost(Topology(), "127.0.0.1", 0);
    uint8_t error = 0;
    const uint16_t fromB = manager.Connect(b, "127.0.0.1", GetSocketLocalPort(manager.ActiveHost(a)->socket->GetDescriptor()), 0, &error);
    uint16_t fromA = 0;
    uint8_t buffer[kMessageBytes] = {};
    // Waits up to 10 seconds for one kind of event on one host, dropping events of other kinds on
    // the way. connection may be null.
    auto await = [&](int32_t host, TransportEventKind kind, uint16_t* connection) {
        const double deadline = EchoServer::Now() + 10.0;
        while (EchoServer::Now() < deadline)
        {
            uint8_t channel = 0;
            int32_t received = 0;
            uint16_t id = 0;
            const TransportEventKind got = manager.ReceiveFromHost(host, &id, &channel, buffer, sizeof(buffer), &received, &error);
            if (got == kind)
            {
                if (connection != nullptr)
                    *connection = id;
                return true;
            }
            std::this_thread::yield();
        }
        return false;
    };
    // Both ends must report the connection before timing starts. Each host has its own id for it:
    // b sends on fromB, which Connect returned, and a on fromA, taken from its connect event.
    if (fromB == 0 || !await(a, TransportEventKind::kConnect, &fromA) || !await(b, TransportEventKind::kConnect, nullptr))
        return -1.0;
    std::vector<double> trips;
    for (int i = 0; i < kRoundTrips; ++i)
    {
        const double start = EchoServer::Now();
        (void)manager.Send(b, fromB, 0, buffer, sizeof(buffer), &error);
        if (!await(a, TransportEventKind::kData, nullptr))
            return -1.0;
        (void)manager.Send(a, fromA, 0, buffer, sizeof(buffer), &error);
        if (!await(b, TransportEventKind::kData, nullptr))
            return -1.0;
        trips.push_back(EchoServer::Now() - start);
    }
    return BenchMedian(trips);
}

void BM_UdpRoundTripWithIdleWebSocketHost(benchmark::State& state)
{
    for (auto _ : state)
    {
        // The result is the quotient of the two medians, not the iteration's time, which includes
        // building the managers. For example, 30 us with the host and 25 us without give 1.2. A
        // failed measurement returns -1 and is caught before the division.
        const double with = UdpRoundTripSeconds(true);
        const double without = UdpRoundTripSeconds(false);
        if (with <= 0.0 || without <= 0.0)
        {
            state.SkipWithError("a round trip was lost");
            return;
        }
        state.counters["ratio"] = with / without;
        state.counters["with_us"] = with * 1e6;
        state.counters["without_us"] = without * 1e6;
    }
}

// Part of the work is done on other threads, so real time is measured and not this thread's CPU
// time. UseRealTime also appends /real_time to the registered name, which main has to repeat in
// its lookups.
BENCHMARK(BM_WsSendReceiveEcho)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DirectLibraryEcho)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UdpRoundTripWithIdleWebSocketHost)->Unit(benchmark::kMillisecond)->UseRealTime();
}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.Bandwidth("BM_WsSendReceiveEcho/real_time", "BM_DirectLibraryEcho/real_time", FractionGoal::AtLeast(0.7));
    reporter.CounterTimeRatio("BM_UdpRoundTripWithIdleWebSocketHost/real_time", "ratio", "the same UDP round trip without a web-socket host (medians)",
                              TimeGoal::None("reported: an idle web-socket host must not slow the UDP hosts"));
    benchmark::Shutdown();
    return 0;
}
