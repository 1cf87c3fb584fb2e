// The round trip of a 64-byte reliable message between two hosts of one process through a relay
// server on the loopback address, against the same round trip over a direct connection in the
// same run (interleaved, medians of 1000 each). The relay server is a forwarder on its own
// thread: it registers the host, gives the connection its pair of relay ids, and sends every
// prefixed datagram on without its prefix, so each way takes one more loopback hop.
// ThreadAwakeTimeout is 1 ms, so that queued datagrams are flushed at once.
#include <atomic>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include "Modules/NetworkSockets/Socket.h"
#include "Modules/VIVERE/TransportHost.h"
#include "Modules/VIVERE/TransportManager.h"
#include "bench/BenchRatioReporter.h"
#include "bench/Transport/LoopbackRoundTrip.h"

namespace
{
// Times one message's trip out and back over two connections that live in the same
// TransportManager, one straight between two hosts and one through a local forwarding thread. Each
// iteration brings up the direct connection, registers the answering host at the forwarder, then
// connects to it through the relay, because each step waits on events that the next would mix up.
// The measuring loop then alternates one relayed and one direct trip and keeps the medians. Events
// are taken from the manager as a whole and unmatched ones are dropped, so only one message may be
// under way at a time.
const int kRoundTrips = 1000;
const double kBoundSeconds = 20.0;
const uint64_t kNetwork = 42;

// The relay server's side: relay id 1 for the host that registers, 2 for the connection that asks.
class Forwarder
{
public:
    // Binds to port 0 on the loopback, so the system picks a free port, and reads it back for
    // Port(). The thread starts last, once the socket and port it relies on are set.
    Forwarder()
    {
        m_Socket = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        (void)bind(m_Socket, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        socklen_t length = sizeof(address);
        (void)getsockname(m_Socket, reinterpret_cast<sockaddr*>(&address), &length);
        m_Port = ntohs(address.sin_port);
        m_Thread = std::thread([this] { Serve(); });
    }
    ~Forwarder()
    {
        // The order matters: Serve uses the socket until it sees the flag, so the thread is joined
        // before the descriptor is closed.
        m_Stop.store(true);
        m_Thread.join();
        close(m_Socket);
    }
    int Port() const { return m_Port; }

private:
    void Serve()
    {
        // Indexed directly by relay id, so entry 0 stays unused. Only the serving thread touches
        // it, hence no lock.
        sockaddr_in known[3] = {};
        uint8_t bytes[2048];
        pollfd wait = {m_Socket, POLLIN, 0};
        while (!m_Stop.load(std::memory_order_relaxed))
        {
            // The 5 ms timeout bounds how long the destructor waits for the stop flag to be
            // noticed when no datagrams come in.
            if (poll(&wait, 1, 5) <= 0)
                continue;
            sockaddr_in from = {};
            socklen_t fromLength = sizeof(from);
            const ssize_t got = recvfrom(m_Socket, bytes, sizeof(bytes), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
            // A 27-byte request asks for a relay id. Its last two bytes tell the two kinds apart:
            // both zero is the registering host and gets id 1, anything else is a connection and
            // gets id 2. The sender's address is remembered under that id, and the answer repeats
            // the two bytes and ends with the id. Other datagrams carry the destination's id in
            // byte 3; a 100-byte one goes on as its last 96 bytes.
            if (got == 27 && bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 5)
            {
                const bool connection = bytes[25] != 0 || bytes[26] != 0;
                const uint8_t id = connection ? 2 : 1;
                known[id] = from;
                const uint8_t answer[10] = {0, 0, 5, 0, bytes[25], bytes[26], 0, 1, 0, id};
                (void)sendto(m_Socket, answer, sizeof(answer), 0, reinterpret_cast<sockaddr*>(&from), sizeof(from));
            }
            else if (got > 4 && bytes[2] == 0 && (bytes[3] == 1 || bytes[3] == 2))
                (void)sendto(m_Socket, bytes + 4, size_t(got - 4), 0, reinterpret_cast<sockaddr*>(&known[bytes[3]]), sizeof(sockaddr_in));
        }
    }

    int m_Socket = -1;
    int m_Port = 0;
    std::atomic<bool> m_Stop{false};
    std::thread m_Thread;
};

GlobalConfig BenchConfig()
{
    GlobalConfig config;
    config.ThreadAwakeTimeout = 1;
    config.ThreadPoolSize = 1;
    return config;
}

// One reliable channel, so its index is 0, the channel RoundTripSeconds sends on. The rate is the
// bucket's maximum to keep pacing out of the measured trip.
HostTopology BenchTopology()
{
    ConnectionConfig config;
    AddChannel(config, kQosReliable);
    config.InitialBandwidth = BandwidthBucket::kMaxRate;
    config.AckDelay = 2;
    return HostTopology(config, 1);
}

// Takes one event from whichever host has it and tells only its kind, host and connection. The
// payload is thrown away; 128 bytes leave room for the 64-byte message.
TransportEventKind Next(TransportManager& manager, int32_t* host, uint16_t* connection)
{
    uint8_t channel = 0, error = 0;
    int32_t received = 0;
    uint8_t buffer[128];
    return manager.Receive(host, connection, &channel, buffer, sizeof(buffer), &received, &error);
}

// Both ends of a connection from `from` to `to`, once both connect events arrived.
struct Ends
{
    // atFrom comes from the connect call, atTo only from the connect event on the accepting host.
    // Zero means not connected in both.
    int32_t from = -1, to = -1;
    uint16_t atFrom = 0, atTo = 0;
};

// The caller must fill in to, from and atFrom first. Two connect events are counted, one for each
// end, without checking which connection they belong to, so only one connection may be coming up
// during the call.
bool AwaitConnected(TransportManager& manager, Ends& ends)
{
    const double deadline = LoopbackNow() + kBoundSeconds;
    int connects = 0;
    while (connects < 2 && LoopbackNow() < deadline)
    {
        int32_t host = -1;
        uint16_t connection = 0;
        if (Next(manager, &host, &connection) != TransportEventKind::kConnect)
            continue;
        ++connects;
        if (host == ends.to)
            ends.atTo = connection;
    }
    return connects == 2 && ends.atFrom != 0 && ends.atTo != 0;
}

// Relay events are polled through a call of their own for this host, so waiting here takes nothing
// from the events that Next reads. False means the request was refused or no answer came within
// the time limit.
bool RegisterAtRelay(TransportManager& manager, int32_t host, int port)
{
    uint8_t error = 0;
    if (!manager.ConnectAsNetworkHost(host, "127.0.0.1", port, kNetwork, 1, 1, &error))
        return false;
    const double deadline = LoopbackNow() + kBoundSeconds;
    while (LoopbackNow() < deadline)
        if (manager.ReceiveRelayEventFromHost(host, &error) == TransportEventKind::kConnect)
            return true;
    return false;
}

// Data for another host is dropped and the wait goes on. The limit counts from the caller's start,
// so both legs of a round trip share the same 20 seconds.
bool AwaitData(TransportManager& manager, int32_t host, double start)
{
    while (LoopbackNow() - start < kBoundSeconds)
    {
        int32_t from = -1;
        uint16_t connection = 0;
        const TransportEventKind kind = Next(manager, &from, &connection);
        if (kind == TransportEventKind::kData && from == host)
            return true;
        // Yields only when the queue is empty, giving the worker and forwarder threads a chance to
        // run; after a dropped event the next one is read at once.
        if (kind == TransportEventKind::kNothing)
            std::this_thread::yield();
    }
    return false;
}

// One round trip: from the connecting host to its peer and back.
double RoundTripSeconds(TransportManager& manager, const Ends& ends)
{
    // A negative result marks a leg that timed out, which cannot be confused with a measured time.
    static const uint8_t payload[64] = {1};
    uint8_t error = 0;
    const double start = LoopbackNow();
    manager.Send(ends.from, ends.atFrom, 0, payload, sizeof(payload), &error);
    if (!AwaitData(manager, ends.to, start))
        return -1.0;
    manager.Send(ends.to, ends.atTo, 0, payload, sizeof(payload), &error);
    if (!AwaitData(manager, ends.from, start))
        return -1.0;
    return LoopbackNow() - start;
}

void BM_RelayRoundTrip64(benchmark::State& state)
{
    double relayMedian = 0.0, directMedian = 0.0;
    for (auto _ : state)
    {
        // Declared before the manager, so it is destroyed after it: the forwarder still runs while
        // the hosts shut down.
        Forwarder relay;
        const GlobalConfig config = BenchConfig();
        TransportManager manager(&config);
        const HostTopology topology = BenchTopology();
        Ends direct, relayed;
        direct.to = manager.AddHost(topology, "127.0.0.1", 0);
        direct.from = manager.AddHost(topology, "127.0.0.1", 0);
        relayed.to = manager.AddHost(topology, "127.0.0.1", 0);
        relayed.from = manager.AddHost(topology, "127.0.0.1", 0);
        uint8_t error = 0;
        // The hosts were added with port 0, so the port to connect to has to be read from the
        // receiving host's socket.
        direct.atFrom = manager.Connect(direct.from, "127.0.0.1", GetSocketLocalPort(manager.ActiveHost(direct.to)->socket->GetDescriptor()), 0, &error);
        if (!AwaitConnected(manager, direct) || !RegisterAtRelay(manager, relayed.to, relay.Port()))
        {
            state.SkipWithError("the direct connection or the relay registration did not come up");
            return;
        }
        // Must come after the registration, since the forwarder can pass datagrams to relay id 1
        // only once that host's address is stored.
        relayed.atFrom = manager.ConnectToNetworkPeer(relayed.from, "127.0.0.1", relay.Port(), 0, 1, kNetwork, 2, 2, 0, &error, 0.0f);
        if (!AwaitConnected(manager, relayed))
        {
            state.SkipWithError("the connection through the relay did not come up");
            return;
        }
        std::vector<double> relayTrips, directTrips;
        // Taking the two trips back to back exposes both paths to the same load on the machine, so
        // a slow spell does not count against one of them alone.
        for (int i = 0; i < kRoundTrips; ++i)
        {
            const double throughRelay = RoundTripSeconds(manager, relayed);
            const double straight = RoundTripSeconds(manager, direct);
            if (throughRelay < 0.0 || straight < 0.0)
            {
                state.SkipWithError("a message did not come back");
                return;
            }
            relayTrips.push_back(throughRelay);
            directTrips.push_back(straight);
        }
        relayMedian = BenchMedian(relayTrips);
        directMedian = BenchMedian(directTrips);
    }
    state.counters["relay_round_trip_us"] = relayMedian * 1e6;
    state.counters["direct_round_trip_us"] = directMedian * 1e6;
    // A ratio of 1.5 means the relayed median took half as long again as the direct one. A zero
    // direct median gives 0 rather than a division by zero.
    state.counters["ratio"] = directMedian > 0.0 ? relayMedian / directMedian : 0.0;
}
} // namespace

BENCHMARK(BM_RelayRoundTrip64)->Unit(benchmark::kMillisecond)->UseRealTime();

// The benchmarks must run before the comparison is reported, because it reads the counters they
// left in the reporter.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.EachCounterTimeRatio("BM_RelayRoundTrip64", "ratio",
                              "the same 64-byte reliable round trip over a direct connection (1000 each, interleaved, medians)",
                              TimeGoal::None("reported: through the relay each way takes one more loopback hop through the forwarder's thread"));
    benchmark::Shutdown();
    return 0;
}
