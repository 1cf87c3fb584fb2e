// Messages of the transport between two hosts in one process on the loopback address, against
// references measured in the same run:
//   - throughput of 64-byte and 1 KB messages on a reliable and an unreliable channel with one and
//     two worker threads, against ENet's reliable channel between two ENet hosts on the loopback
//     (the game's thread queues, flushes and receives; ENet's hosts are serviced on that thread);
//   - the median round trip of a 64-byte reliable message echoed back, against plain UDP
//     sendto/recvfrom round trips;
//   - framing and parsing 1,000 queued 32-byte messages, against memcpy of their payloads;
//   - malformed packets rejected against valid ones accepted, per packet;
//   - the cost of a Send call while a reliable sequenced channel's window is full, against the
//     same calls while it is open.
// ThreadAwakeTimeout is 1 ms and the bandwidth budget far above loopback rates, so that neither
// the beat of an idle worker nor pacing is what is measured.
#include <enet/enet.h>
#include <cstring>
#include <thread>
#include <vector>
#include "Modules/VIVERE/TimerWheel.h"
#include "Modules/VIVERE/TransportHandshake.h"
#include "Modules/VIVERE/TransportHost.h"
#include "Modules/VIVERE/TransportManager.h"
#include "Modules/VIVERE/TransportPools.h"
#include "Modules/VIVERE/TransportReceivePath.h"
#include "Modules/VIVERE/TransportWireFormat.h"
#include "bench/BenchRatioReporter.h"
#include "bench/Transport/LoopbackRoundTrip.h"

namespace
{
const int kRoundTrips = 1000;
// Both sides keep at most this many messages sent and not yet received, so that what is measured
// is the rate the receiver sustains, not how fast the sender's queues overflow.
const int kInFlight = 256;
const double kBoundSeconds = 20.0;

GlobalConfig BenchConfig(uint8_t threads)
{
    GlobalConfig config;
    config.ThreadAwakeTimeout = 1;
    config.ThreadPoolSize = threads;
    return config;
}

ConnectionConfig BenchConnection()
{
    ConnectionConfig config;
    AddChannel(config, kQosReliable);
    AddChannel(config, kQosUnreliable);
    config.InitialBandwidth = BandwidthBucket::kMaxRate;
    // Acknowledgements as soon as the worker turns, over the widest window, as ENet acknowledges
    // every packet it services.
    config.AckDelay = 2;
    config.AcksType = 4;
    // The receive buffer ENet gives its own sockets: the default one overflows under a full
    // window of 1 KB packets on the loopback, and the resends then measure the loss, not the rate.
    config.UdpSocketReceiveBufferMaxSize = 256 * 1024;
    return config;
}

struct Pair
{
    int32_t a = -1;
    int32_t b = -1;
    uint16_t fromA = 0;
    uint16_t fromB = 0;
};

bool ConnectPair(TransportManager& manager, Pair& pair)
{
    const HostTopology topology(BenchConnection(), 1);
    pair.a = manager.AddHost(topology, "127.0.0.1", 0);
    pair.b = manager.AddHost(topology, "127.0.0.1", 0);
    uint8_t error = 0;
    pair.fromB = manager.Connect(pair.b, "127.0.0.1", GetSocketLocalPort(manager.ActiveHost(pair.a)->socket->GetDescriptor()), 0, &error);
    const double deadline = LoopbackNow() + kBoundSeconds;
    int connects = 0;
    while (connects < 2 && LoopbackNow() < deadline)
    {
        int32_t host = -1;
        uint16_t connection = 0;
        uint8_t channel = 0;
        int32_t received = 0;
        uint8_t buffer[16];
        if (manager.Receive(&host, &connection, &channel, buffer, sizeof(buffer), &received, &error) == TransportEventKind::kConnect)
        {
            ++connects;
            if (host == pair.a)
                pair.fromA = connection;
        }
    }
    return connects == 2 && pair.fromB != 0;
}

// Data events taken from one host; answers how many.
int DrainData(TransportManager& manager, int32_t hostId, std::vector<uint8_t>& buffer)
{
    int count = 0;
    for (;;)
    {
        uint16_t connection = 0;
        uint8_t channel = 0;
        int32_t received = 0;
        uint8_t error = 0;
        const TransportEventKind kind = manager.ReceiveFromHost(hostId, &connection, &channel, buffer.data(), int32_t(buffer.size()), &received, &error);
        if (kind == TransportEventKind::kNothing)
            return count;
        if (kind == TransportEventKind::kData && error == kTransportOk)
            ++count;
    }
}

// Messages per second from B to A; unreliable messages that never arrive end the count once
// nothing has arrived for 200 ms.
double TransportRate(uint8_t threads, uint32_t size, uint8_t channel, int messages)
{
    const GlobalConfig config = BenchConfig(threads);
    TransportManager manager(&config);
    Pair pair;
    if (!ConnectPair(manager, pair))
        return 0.0;
    std::vector<uint8_t> payload(size, 0x42);
    std::vector<uint8_t> buffer(2048);
    int sent = 0;
    int received = 0;
    const double start = LoopbackNow();
    double lastArrival = start;
    while (received < messages && LoopbackNow() - start < kBoundSeconds)
    {
        int queued = 0;
        uint8_t error = 0;
        while (sent < messages && queued < 64 && sent - received < kInFlight && manager.QueueMessageForSending(pair.b, pair.fromB, channel, payload.data(), int32_t(size), &error))
        {
            ++sent;
            ++queued;
        }
        if (queued != 0)
            manager.SendQueuedMessages(pair.b, pair.fromB, &error);
        const int got = DrainData(manager, pair.a, buffer);
        received += got;
        const double now = LoopbackNow();
        if (got != 0)
            lastArrival = now;
        else if (sent == messages && now - lastArrival > 0.2)
            break;
        if (got == 0 && queued == 0)
            std::this_thread::yield();
    }
    return double(received) / (lastArrival - start);
}

struct EnetPair
{
    ENetHost* server = nullptr;
    ENetHost* client = nullptr;
    ENetPeer* peer = nullptr;
    ~EnetPair()
    {
        if (client != nullptr)
            enet_host_destroy(client);
        if (server != nullptr)
            enet_host_destroy(server);
    }
};

bool ConnectEnet(EnetPair& pair)
{
    ENetAddress address = {};
    enet_address_set_host(&address, "127.0.0.1");
    address.port = 0;
    pair.server = enet_host_create(&address, 1, 1, 0, 0);
    pair.client = enet_host_create(nullptr, 1, 1, 0, 0);
    if (pair.server == nullptr || pair.client == nullptr)
        return false;
    ENetAddress bound = {};
    enet_socket_get_address(pair.server->socket, &bound);
    enet_address_set_host(&bound, "127.0.0.1");
    pair.peer = enet_host_connect(pair.client, &bound, 1, 0);
    const double deadline = LoopbackNow() + kBoundSeconds;
    bool serverUp = false, clientUp = false;
    ENetEvent event;
    while (!(serverUp && clientUp) && LoopbackNow() < deadline)
    {
        if (enet_host_service(pair.server, &event, 1) > 0 && event.type == ENET_EVENT_TYPE_CONNECT)
            serverUp = true;
        if (enet_host_service(pair.client, &event, 1) > 0 && event.type == ENET_EVENT_TYPE_CONNECT)
            clientUp = true;
    }
    return serverUp && clientUp;
}

// ENet's reliable channel, client to server, messages per second.
double EnetRate(uint32_t size, int messages)
{
    EnetPair pair;
    if (!ConnectEnet(pair))
        return 0.0;
    std::vector<uint8_t> payload(size, 0x42);
    int sent = 0;
    int received = 0;
    const double start = LoopbackNow();
    ENetEvent event;
    while (received < messages && LoopbackNow() - start < kBoundSeconds)
    {
        for (int queued = 0; sent < messages && queued < 64 && sent - received < kInFlight; ++queued, ++sent)
            enet_peer_send(pair.peer, 0, enet_packet_create(payload.data(), size, ENET_PACKET_FLAG_RELIABLE));
        enet_host_flush(pair.client);
        while (enet_host_service(pair.server, &event, 0) > 0)
            if (event.type == ENET_EVENT_TYPE_RECEIVE)
            {
                ++received;
                enet_packet_destroy(event.packet);
            }
        while (enet_host_service(pair.client, &event, 0) > 0)
            if (event.type == ENET_EVENT_TYPE_RECEIVE)
                enet_packet_destroy(event.packet);
    }
    return double(received) / (LoopbackNow() - start);
}

// range(0): message size; range(1): channel (0 reliable, 1 unreliable); range(2): worker threads.
void BM_MessageThroughput(benchmark::State& state)
{
    const uint32_t size = uint32_t(state.range(0));
    const uint8_t channel = uint8_t(state.range(1));
    const uint8_t threads = uint8_t(state.range(2));
    const int messages = size <= 64 ? 50000 : 20000;
    double ours = 0.0, reference = 0.0;
    for (auto _ : state)
    {
        reference = EnetRate(size, messages);
        ours = TransportRate(threads, size, channel, messages);
    }
    state.counters["messages_per_s"] = ours;
    state.counters["enet_reliable_messages_per_s"] = reference;
    state.counters["fraction"] = reference > 0.0 ? ours / reference : 0.0;
}

void BM_ReliableRoundTrip64(benchmark::State& state)
{
    double oursMedian = 0.0, rawMedian = 0.0;
    for (auto _ : state)
    {
        rawMedian = RawUdpRoundTripSeconds(kRoundTrips);
        const GlobalConfig config = BenchConfig(1);
        TransportManager manager(&config);
        Pair pair;
        if (!ConnectPair(manager, pair))
        {
            state.SkipWithError("the connection did not come up");
            return;
        }
        std::vector<uint8_t> payload(64, 1);
        std::vector<uint8_t> buffer(2048);
        std::vector<double> trips;
        for (int i = 0; i < kRoundTrips; ++i)
        {
            const double start = LoopbackNow();
            uint8_t error = 0;
            manager.Send(pair.b, pair.fromB, 0, payload.data(), 64, &error);
            while (DrainData(manager, pair.a, buffer) == 0 && LoopbackNow() - start < kBoundSeconds)
                std::this_thread::yield();
            manager.Send(pair.a, pair.fromA, 0, payload.data(), 64, &error);
            while (DrainData(manager, pair.b, buffer) == 0 && LoopbackNow() - start < kBoundSeconds)
                std::this_thread::yield();
            trips.push_back(LoopbackNow() - start);
        }
        oursMedian = BenchMedian(trips);
    }
    state.counters["round_trip_us"] = oursMedian * 1e6;
    state.counters["raw_round_trip_us"] = rawMedian * 1e6;
    state.counters["ratio"] = rawMedian > 0.0 ? oursMedian / rawMedian : 0.0;
}

// An accepted connection that no worker owns, fed packets on the benchmark's thread.
struct ReceiveFixture
{
    ReceiveFixture() : manager(nullptr)
    {
        hostId = manager.AddHost(HostTopology(BenchConnection(), 1), "127.0.0.1", 0);
        host = manager.ActiveHost(hostId);
        wheel = new TimerWheel(manager.Config());
    }
    ~ReceiveFixture() { delete wheel; }

    TransportConnection& Established()
    {
        TransportConnection& connection = host->connections[1];
        if (connection.slot->state.load() != kConnectionConnected)
        {
            host->FullReset(connection);
            connection.hostId = hostId;
            connection.timers.hostId = hostId;
            connection.protocolKind = kProtocolCurrent;
            connection.peerSession = 0x1234;
            ResetPacketReceiveWindow(connection.receiveWindow, 0);
            connection.slot->state.store(kConnectionConnected);
        }
        return connection;
    }

    // Bytes as one received packet through the receive path; the events it made are dropped.
    void Feed(const uint8_t* bytes, uint32_t length, uint16_t packetId)
    {
        TransportConnection& connection = Established();
        TransportPacket* packet = TakePacketBuffer(host->pools.receive);
        packet->hostId = hostId;
        packet->hostGeneration = manager.Generation(hostId);
        packet->referenceCount.store(1);
        packet->capacity = host->pools.receive.elementSize;
        packet->dataLength = uint16_t(length);
        memcpy(packet->Data(), bytes, length);
        packet->Data()[2] = uint8_t(packetId >> 8);
        packet->Data()[3] = uint8_t(packetId);
        memcpy(packet->Data() + 4, &connection.peerSession, 2);
        ProcessUserPacket(*host, *wheel, connection, *packet);
        ReleasePacket(host->pools.receive, packet);
        host->DropAllEvents();
    }

    TransportManager manager;
    int32_t hostId = -1;
    TransportHost* host = nullptr;
    TimerWheel* wheel = nullptr;
};

// Packets of 32-byte unreliable messages after a 6-byte header and the 6-byte acknowledgement
// section, as full as a 1500-byte packet allows.
std::vector<std::vector<uint8_t>> FramePackets(int messages)
{
    const uint8_t payload[32] = {7};
    std::vector<std::vector<uint8_t>> packets;
    std::vector<uint8_t> packet;
    for (int i = 0; i < messages; ++i)
    {
        if (packet.empty() || packet.size() + 34 > 1500)
        {
            if (!packet.empty())
                packets.push_back(packet);
            packet.assign(12, 0);
            packet[1] = 1;
            packet[6] = 0;
            packet[7] = 0x20;
        }
        uint8_t element[40];
        MessagePrefix prefix = {};
        const size_t written = WriteCurrentMessage(1, 0, false, prefix, payload, sizeof(payload), element, sizeof(element));
        packet.insert(packet.end(), element, element + written);
    }
    packets.push_back(packet);
    return packets;
}

void BM_FrameAndParse1000Messages(benchmark::State& state)
{
    ReceiveFixture fixture;
    uint16_t packetId = 0;
    for (auto _ : state)
    {
        const std::vector<std::vector<uint8_t>> packets = FramePackets(1000);
        for (const std::vector<uint8_t>& packet : packets)
            fixture.Feed(packet.data(), uint32_t(packet.size()), ++packetId);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}

void BM_MemcpyOf1000Payloads(benchmark::State& state)
{
    std::vector<uint8_t> from(32 * 1000, 7), to(32 * 1000 + 64);
    for (auto _ : state)
    {
        for (int i = 0; i < 1000; ++i)
            memcpy(to.data() + i * 32, from.data() + i * 32, 32);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}

// One packet each: a valid 32-byte message, or a combined-group code with one byte after it,
// which closes the connection (the next packet finds it established again).
void BM_ValidPacketAccepted(benchmark::State& state)
{
    ReceiveFixture fixture;
    const std::vector<uint8_t> packet = FramePackets(1).front();
    uint16_t packetId = 0;
    for (auto _ : state)
        fixture.Feed(packet.data(), uint32_t(packet.size()), ++packetId);
}

void BM_MalformedPacketRejected(benchmark::State& state)
{
    ReceiveFixture fixture;
    std::vector<uint8_t> packet = FramePackets(1).front();
    packet.resize(12);
    packet.push_back(254);
    packet.push_back(0);
    uint16_t packetId = 0;
    for (auto _ : state)
        fixture.Feed(packet.data(), uint32_t(packet.size()), ++packetId);
}
// The game's cost of a Send call (queued, the worker asked to send) on a reliable sequenced and an
// unreliable channel, in rounds of one call each, while the peer acknowledges nothing, so that the
// sequenced channel's window stays full, against the same calls while every message gets through.
// A full window must leave the call's cost alone: the message waits in the queue, or the call is
// refused once the queue is full.
double SendCallMicroseconds(bool windowFull, int rounds)
{
    const GlobalConfig config = BenchConfig(1);
    TransportManager manager(&config);
    ConnectionConfig connection = BenchConnection();
    AddChannel(connection, kQosReliableSequenced);
    const HostTopology topology(connection, 1);
    const int32_t a = manager.AddHost(topology, "127.0.0.1", 0);
    const int32_t b = manager.AddHost(topology, "127.0.0.1", 0);
    uint8_t error = 0;
    const uint16_t fromB = manager.Connect(b, "127.0.0.1", GetSocketLocalPort(manager.ActiveHost(a)->socket->GetDescriptor()), 0, &error);
    std::vector<uint8_t> buffer(2048);
    const double deadline = LoopbackNow() + kBoundSeconds;
    while (fromB != 0 && manager.ActiveHost(b)->slots[fromB].state.load() != kConnectionConnected && LoopbackNow() < deadline)
        DrainData(manager, b, buffer);
    if (fromB == 0 || (windowFull && !manager.AttachSimulatorForTesting(b, fromB, ConnectionSimulatorConfig(0, 0, 0, 0, 100.0f))))
        return 0.0;
    const uint8_t sequenced = 2, unreliable = 1;
    std::vector<uint8_t> payload(24, 0x42);
    double spent = 0.0;
    int calls = 0;
    for (int round = 0; round < rounds; ++round)
    {
        const double start = LoopbackNow();
        for (uint8_t channel : {sequenced, unreliable})
        {
            (void)manager.Send(b, fromB, channel, payload.data(), int32_t(payload.size()), &error);
            ++calls;
        }
        spent += LoopbackNow() - start;
        DrainData(manager, a, buffer);
    }
    return calls > 0 ? spent * 1e6 / calls : 0.0;
}

void BM_SendWhileTheWindowIsFull(benchmark::State& state)
{
    double full = 0.0, open = 0.0;
    for (auto _ : state)
    {
        open = SendCallMicroseconds(false, 300);
        full = SendCallMicroseconds(true, 300);
    }
    state.counters["send_us_window_full"] = full;
    state.counters["send_us_window_open"] = open;
    state.counters["fraction"] = full > 0.0 ? open / full : 0.0;
}
} // namespace

BENCHMARK(BM_MessageThroughput)
    ->ArgsProduct({{64, 1024}, {0, 1}, {1, 2}})
    ->Unit(benchmark::kMillisecond)
    
    ->UseRealTime();
BENCHMARK(BM_ReliableRoundTrip64)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameAndParse1000Messages)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyOf1000Payloads)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ValidPacketAccepted)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_MalformedPacketRejected)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_SendWhileTheWindowIsFull)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

int main(int argc, char** argv)
{
    enet_initialize();
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* size : {"64", "1024"})
        for (const char* channel : {"0", "1"})
            for (const char* threads : {"1", "2"})
            {
                const std::string run = std::string("BM_MessageThroughput/") + size + "/" + channel + "/" + threads + "/real_time";
                reporter.CounterBandwidth(run, "fraction", "ENet 1.3 reliable messages of the same size on loopback (messages per second)",
                                          FractionGoal::AtLeast(0.8));
            }
    reporter.CounterTimeRatio("BM_ReliableRoundTrip64/real_time", "ratio", "a raw UDP sendto/recvfrom round trip on loopback (1000, medians)",
                              TimeGoal::AtMost(3.0));
    reporter.TimeRatio("BM_FrameAndParse1000Messages", "BM_MemcpyOf1000Payloads",
                       TimeGoal::None("reported: framing and parsing 32-byte messages against copying their payloads"));
    reporter.TimeRatio("BM_MalformedPacketRejected", "BM_ValidPacketAccepted",
                       TimeGoal::None("reported: a malformed packet rejected, with its connection closed, against a valid one accepted"));
    benchmark::Shutdown();
    enet_deinitialize();
    return 0;
}
