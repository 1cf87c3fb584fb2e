// Hosts on the loopback address in one process, and a scripted raw peer run as a process of its
// own on the loopback. Waits are bounded loops that end by themselves; their bounds are ten times
// the times the behaviour needs.
#include "Modules/VIVERE/Tests/TransportTestSupport.h"

using namespace transport_test;

TEST(TransportConnection, TwoHostsConnectReportBothSidesAndReuseTheSlotAfterDisconnect)
{
    TransportManager manager;
    const int32_t a = manager.AddHost(DefaultTopology(2), "127.0.0.1", 0);
    const int32_t b = manager.AddHost(DefaultTopology(1), "127.0.0.1", 0);
    ASSERT_EQ(a, 0);
    ASSERT_EQ(b, 1);
    // The threads name themselves when they first run.
    EXPECT_TRUE(WaitFor([] {
        const std::set<std::string> names = ThreadNames();
        return names.count("VIVERE") == 1 && names.count("zedodadovavo 0") == 1;
    }));

    uint8_t error = 99;
    const uint16_t id = manager.Connect(b, "127.0.0.1", HostPort(manager, a), 0, &error);
    EXPECT_EQ(error, kTransportOk);
    ASSERT_GE(id, 1);
    std::vector<Event> events = ReceiveEvents(manager, 2);
    ASSERT_EQ(events.size(), 2u);
    std::set<int32_t> connected;
    for (const Event& event : events)
    {
        EXPECT_EQ(event.kind, TransportEventKind::kConnect);
        connected.insert(event.hostId);
    }
    EXPECT_EQ(connected, (std::set<int32_t>{a, b}));
    uint16_t accepted = 0;
    for (const Event& event : events)
        if (event.hostId == a)
            accepted = event.connectionId;
    // The acceptor keeps the requester's session as its bytes and echoes it.
    TransportHost& hostA = *manager.ActiveHost(a);
    TransportHost& hostB = *manager.ActiveHost(b);
    EXPECT_EQ(hostA.connections[accepted].peerSession, hostB.slots[id].session.load());

    ASSERT_TRUE(manager.Disconnect(b, id, &error));
    EXPECT_EQ(error, kTransportOk);
    events = ReceiveEvents(manager, 2);
    ASSERT_EQ(events.size(), 2u);
    for (const Event& event : events)
    {
        EXPECT_EQ(event.kind, TransportEventKind::kDisconnect);
        EXPECT_EQ(event.error, kTransportOk);
    }
    EXPECT_EQ(hostB.slots[id].state.load(), kConnectionFree);

    const uint16_t again = manager.Connect(b, "127.0.0.1", HostPort(manager, a), 0, &error);
    EXPECT_EQ(again, id) << "the only slot of B is free again";
    events = ReceiveEvents(manager, 2);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, TransportEventKind::kConnect);
    EXPECT_EQ(events[1].kind, TransportEventKind::kConnect);
}

TEST(TransportConnection, SilentPeerGetsTheConfiguredAttemptsAndTheConnectionTimesOut)
{
    RawPeer peer("silent", 0);
    ASSERT_GT(peer.Port(), 0);
    ConsoleText console;
    Event last = {};
    {
        TransportManager manager;
        ConnectionConfig config;
        config.MaxConnectionAttempt = 3;
        config.ConnectTimeout = 50;
        const int32_t host = manager.AddHost(DefaultTopology(1, config), "127.0.0.1", 0);
        ASSERT_EQ(host, 0);
        uint8_t error = 0;
        ASSERT_NE(manager.Connect(host, "127.0.0.1", peer.Port(), 0, &error), 0);
        std::vector<Event> events = ReceiveEvents(manager, 1);
        ASSERT_EQ(events.size(), 1u);
        last = events[0];
    }
    EXPECT_EQ(last.kind, TransportEventKind::kDisconnect);
    EXPECT_EQ(last.error, kTimedOut);
    const std::string expected = "Log: cannot connect after {3} attempt address {127.0.0.1:" + std::to_string(peer.Port()) + "}\n";
    EXPECT_NE(console.Get().find(expected), std::string::npos) << console.Get();
    // The two requests before the failing third attempt, and nothing after.
    const std::vector<std::vector<uint8_t>> datagrams = peer.WaitForDatagrams(2);
    ASSERT_EQ(datagrams.size(), 2u);
    for (const std::vector<uint8_t>& datagram : datagrams)
    {
        EXPECT_EQ(datagram.size(), 19u);
        EXPECT_EQ(datagram[2], 1);
    }
}

void SpoofedDisconnectIsIgnored(TransportManager& manager);

namespace
{
struct RefusalCase
{
    const char* name;
    bool fullHost;
    size_t length;
    uint8_t type;
    int reason;            // -1 for an acceptance ping
    const char* version;   // the disconnect's version field, hex
    const char* prefix;    // the relay prefix the reply starts with, hex; null for none
};
}

TEST(TransportConnection, RawPeerRequestsAreRefusedOrAcceptedByTheirBytes)
{
    const RefusalCase cases[] = {
        {"bad-version", false, 16, 3, 9, "00010001", nullptr},
        {"bad-checksum", false, 16, 3, 10, "00010001", nullptr},
        {"current", true, 16, 3, 4, "00030001", nullptr},
        // Back through the relay: the host's relay id, then the requester's.
        {"relayed", true, 20, 3, 4, "00030001", "00220011"},
        {"legacy", false, 27, 4, -1, nullptr, nullptr},
        {"current", false, 27, 4, -1, nullptr, nullptr},
    };
    for (const RefusalCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + (c.fullHost ? " on a full host" : ""));
        ConsoleText console;
        std::vector<std::vector<uint8_t>> datagrams;
        {
            TransportManager manager;
            const int32_t host = manager.AddHost(DefaultTopology(1), "127.0.0.1", 0);
            ASSERT_EQ(host, 0);
            // A loopback socket that never answers holds the host's only slot.
            int quietFamily = 0;
            DatagramSocket quiet(BindDualStackSocket("127.0.0.1", 0, &quietFamily));
            if (c.fullHost)
            {
                uint8_t error = 0;
                ASSERT_NE(manager.Connect(host, "127.0.0.1", GetSocketLocalPort(quiet.GetDescriptor()), 0, &error), 0);
            }
            RawPeer peer(c.name, HostPort(manager, host), ChecksumHex(manager, host));
            datagrams = peer.WaitForDatagrams(1);
        }
        // The console is read once the transport's threads have ended.
        if (c.fullHost)
        {
            EXPECT_NE(console.Get().find("Warning: no free slot for incoming connection\n"), std::string::npos) << console.Get();
        }
        ASSERT_GE(datagrams.size(), 1u);
        const std::vector<uint8_t>& reply = datagrams[0];
        ASSERT_EQ(reply.size(), c.length);
        const size_t at = c.prefix != nullptr ? 4 : 0;
        if (c.prefix != nullptr)
        {
            EXPECT_EQ(Hex(reply, 0, 4), c.prefix);
        }
        EXPECT_EQ(reply[at + 2], c.type);
        if (c.reason >= 0)
        {
            EXPECT_EQ(reply[at + 15], c.reason);
            EXPECT_EQ(Hex(reply, at + 11, 4), c.version);
            EXPECT_EQ(Hex(reply, at + 9, 2), "0007") << "addressed to the requester's connection id";
        }
        else
        {
            EXPECT_EQ(Hex(reply, 25, 2), "359b") << "the ping echoes the session bytes of the request";
        }
    }
}

TEST(TransportConnection, DisconnectFromAnotherLoopbackPortIsIgnored)
{
    ConsoleText console;
    {
        TransportManager manager;
        SpoofedDisconnectIsIgnored(manager);
    }
    EXPECT_NE(console.Get().find("Warning: system packet for connection {1} from another address is ignored\n"), std::string::npos)
        << console.Get();
}

void SpoofedDisconnectIsIgnored(TransportManager& manager)
{
    const int32_t host = manager.AddHost(DefaultTopology(1), "127.0.0.1", 0);
    ASSERT_EQ(host, 0);
    RawPeer peer("spoofed-disconnect", HostPort(manager, host), ChecksumHex(manager, host));
    ASSERT_GE(peer.WaitForDatagrams(1).size(), 1u);
    TransportHost& transportHost = *manager.ActiveHost(host);
    EXPECT_TRUE(WaitFor([&] { return transportHost.remoteWarnings.Total() >= 1; }));
    EXPECT_EQ(transportHost.slots[1].state.load(), kConnectionAccepted);
    EXPECT_EQ(transportHost.slots[1].lastError.load(), kTransportOk);
}

TEST(TransportConnection, HostTableRefusalsAndTheirMessages)
{
    GlobalConfig config;
    config.MaxHosts = 2;
    TransportManager manager(&config);
    LogCapture log;
    const int32_t first = manager.AddHost(DefaultTopology(2), "127.0.0.1", 0);
    ASSERT_EQ(first, 0);
    const int busyPort = HostPort(manager, first);
    EXPECT_EQ(manager.AddHost(DefaultTopology(2), "127.0.0.1", busyPort), -1);
    EXPECT_TRUE(log.Contains(("Cannot open socket on ip {127.0.0.1} and port {" + std::to_string(busyPort) +
                              "}; check please your network, most probably port has been already occupied").c_str()))
        << log.All();
    const int32_t second = manager.AddHost(DefaultTopology(2), "127.0.0.1", 0);
    ASSERT_EQ(second, 1);
    EXPECT_EQ(manager.AddHost(DefaultTopology(2), "127.0.0.1", 0), -1);
    EXPECT_TRUE(log.Contains("maximum hosts cannot exceed {2}"));

    EXPECT_FALSE(manager.CheckHost(5));
    EXPECT_TRUE(log.Contains("host id out of bound id {5} max id should be greater 0 and less than {2}"));
    EXPECT_FALSE(manager.CheckHost(-1)) << "a negative id is out of bound too";

    // A connection still connecting cannot be disconnected yet.
    int quietFamily = 0;
        DatagramSocket quiet(BindDualStackSocket("127.0.0.1", 0, &quietFamily));
    uint8_t error = 0;
    const uint16_t connecting = manager.Connect(second, "127.0.0.1", GetSocketLocalPort(quiet.GetDescriptor()), 0, &error);
    ASSERT_NE(connecting, 0);
    EXPECT_FALSE(manager.Disconnect(second, connecting, &error));
    EXPECT_EQ(error, kBadConnection);
    EXPECT_EQ(manager.Connect(second, "localhost", 80, 0, &error), 0);
    EXPECT_EQ(error, kBadRequest);
    sockaddr_storage noFamily = {};
    EXPECT_EQ(manager.ConnectEndPoint(second, reinterpret_cast<sockaddr*>(&noFamily), sizeof(noFamily), 0, &error), 0);
    EXPECT_EQ(error, kBadRequest);
    EXPECT_TRUE(log.Contains("Invalid sockaddr object"));
    EXPECT_FALSE(manager.CheckHost(kWebSocketHostId));
    EXPECT_TRUE(log.Contains("web socket host doesn't exist"));
    EXPECT_TRUE(manager.RemoveHost(kWebSocketHostId)) << "removing an absent web-socket host succeeds";
    error = kBadRequest;
    EXPECT_EQ(manager.ConnectWithSimulator(second, "127.0.0.1", 9, 0, &error, nullptr), 0);
    EXPECT_EQ(error, kBadRequest) << "the simulator refusal leaves the error as it was";

    EXPECT_TRUE(manager.RemoveHost(first));
    EXPECT_FALSE(manager.RemoveHost(first));
    EXPECT_TRUE(log.Contains("host id {0} out of bound or host has been already removed"));
    // Once the reactor and the worker have let go, the id is given out again.
    EXPECT_TRUE(WaitFor([&] { return manager.Hosts().slots[0].state.load() == kHostFree; }));
    EXPECT_EQ(manager.Hosts().slots[0].generation.load(), 1);
    EXPECT_EQ(manager.AddHost(DefaultTopology(2), "127.0.0.1", 0), 0);
}

TEST(TransportConnection, LossPercentWithoutExpectedPacketsIsZero)
{
    TransportConnection connection;
    EXPECT_EQ(LossPercentSinceLastReading(connection), 0);
    connection.expected.store(200);
    connection.lost.store(10);
    EXPECT_EQ(LossPercentSinceLastReading(connection), 5);
    EXPECT_EQ(LossPercentSinceLastReading(connection), 0) << "the readings moved to the totals";
}

TEST(TransportConnection, ConnectionsAreBoundToTheLeastLoadedWorkerInTurn)
{
    GlobalConfig config;
    config.ThreadPoolSize = 2;
    TransportManager manager(&config);
    const int32_t host = manager.AddHost(DefaultTopology(4), "127.0.0.1", 0);
    ASSERT_EQ(host, 0);
    int quietFamily = 0;
        DatagramSocket quiet(BindDualStackSocket("127.0.0.1", 0, &quietFamily));
    TransportHost& transportHost = *manager.ActiveHost(host);
    std::vector<int> workers;
    for (int i = 0; i < 4; ++i)
    {
        uint8_t error = 0;
        const uint16_t id = manager.Connect(host, "127.0.0.1", GetSocketLocalPort(quiet.GetDescriptor()), 0, &error);
        ASSERT_NE(id, 0);
        workers.push_back(transportHost.slots[id].worker.load());
    }
    EXPECT_EQ(workers, (std::vector<int>{0, 1, 0, 1}));
    EXPECT_EQ(manager.Workers().BoundConnections(0), 2u);
    EXPECT_TRUE(WaitFor([] { return ThreadNames().count("zedodadovavo 1") == 1; }));
}

TEST(TransportConnection, SlotsTakeTheirConfigurationsAndExceptionIdsNameTheirSlots)
{
    ConnectionConfig plain;
    ConnectionConfig reliable;
    AddChannel(reliable, kQosReliable);
    reliable.AcksType = 2;
    HostTopology topology(plain, 10);
    AddSpecialConnectionConfig(topology, reliable);
    AddSpecialConnectionConfig(topology, reliable);
    TransportManager manager;
    const int32_t host = manager.AddHost(topology, "127.0.0.1", 0);
    ASSERT_EQ(host, 0);
    TransportHost& transportHost = *manager.ActiveHost(host);
    ASSERT_EQ(transportHost.slotCount, 13);
    for (uint16_t i = 0; i < 13; ++i)
    {
        const bool special = i == 1 || i == 2;
        EXPECT_EQ(transportHost.connections[i].config->ChannelCount, special ? 1 : 0) << i;
        EXPECT_EQ(transportHost.connections[i].hasAckWindows, special) << i;
        EXPECT_EQ(transportHost.slots[i].session.load() & 0x0100, 0x0100) << "odd, so never 0, in network order";
    }

    int family = 0;
    DatagramSocket quiet(BindDualStackSocket("127.0.0.1", 0, &family));
    const int port = GetSocketLocalPort(quiet.GetDescriptor());
    LogCapture log;
    uint8_t error = 0;
    EXPECT_EQ(manager.Connect(host, "127.0.0.1", port, 3, &error), 0);
    EXPECT_TRUE(log.Contains("connection Id {3} greater then registered amount of connection exceptions"));
    EXPECT_EQ(manager.Connect(host, "127.0.0.1", port, 2, &error), 2);
    EXPECT_EQ(manager.Connect(host, "127.0.0.1", port, 2, &error), 0);
    EXPECT_TRUE(log.Contains(" Connection {2} has been already in use"));
    EXPECT_EQ(manager.Connect(host, "127.0.0.1", port, 0, &error), 3) << "the default slots start after the special ones";
    EXPECT_FALSE(manager.SendQueuedMessages(host, 1, &error));
    EXPECT_EQ(error, kBadConnection) << "a free connection has nothing to send";
}

TEST(TransportConnection, HostPoolsQueuesAndMulticastBufferFollowTheConfiguration)
{
    TransportManager manager;
    HostTopology topology = DefaultTopology(2);
    topology.ReceivedPoolSize = 0;
    const int32_t host = manager.AddHost(topology, "127.0.0.1", 0);
    ASSERT_EQ(host, 0);
    TransportHost& transportHost = *manager.ActiveHost(host);
    EXPECT_EQ(transportHost.multicastBufferSize, kMaxMessageLength) << "128 x 2000 bytes, capped at the largest message rather than wrapped";
    EXPECT_EQ(transportHost.sentEvents.limit, 1024);
    EXPECT_EQ(transportHost.sentEvents.spares.count.load(), 1024);
    EXPECT_EQ(transportHost.receivedEvents.limit, -1) << "a pool size of 0 makes nothing and has no limit";
    EXPECT_EQ(transportHost.receivedEvents.spares.count.load(), 0);
    EXPECT_EQ(transportHost.sendQueues[1].messages.nodes.load(), SlotSendQueue::kLimit);
    EXPECT_EQ(transportHost.maxUserPayload, 1500 - kMinMtu);
    TransportEvent* record = TakeEventRecord(transportHost.sentEvents);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->origin, 0);
    EXPECT_EQ(transportHost.sentEvents.inUse.load(), 1);
    ReturnEventRecord(transportHost.sentEvents, record);
    EXPECT_EQ(transportHost.sentEvents.inUse.load(), 0);
}
