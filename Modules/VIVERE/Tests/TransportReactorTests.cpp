// The reactor models, what the reactor does with datagrams that are no packets, silent peers
// timing out, the removal of a host with live connections, and the global instance.
#include "Modules/VIVERE/Tests/TransportTestSupport.h"
#include "Modules/VIVERE/TransportGlobal.h"
#include "Modules/VIVERE/TransportReactor.h"
#include "Modules/VIVERE/TransportWireFormat.h"
#include <netinet/in.h>

using namespace transport_test;

namespace
{
// Pairs the byte written into the configuration with the model the manager is expected to run for
// it.
struct ModelCase
{
    uint8_t configured;
    ReactorModel runs;
};

// Builds an IPv4 loopback address for the raw socket calls; port and address are converted to
// network byte order here, so callers pass the port as a plain number.
sockaddr_in Loopback(int port)
{
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}
}

// Runs one full connection life under each reactor model: connect, check the counters and empty
// queues, disconnect. Both hosts belong to one manager, so each step shows up as two events, one
// for either end.
TEST(TransportReactor, EveryModelConnectsAndClosesTwoHosts)
{
    // The last case is a value that names no model: 5 must fall back to kEventReactor, as 0 does.
    const ModelCase cases[] = {{0, kEventReactor}, {1, kTimedReactor}, {2, kPollReactor}, {5, kEventReactor}};
    for (const ModelCase& c : cases)
    {
        SCOPED_TRACE(int(c.configured));
        GlobalConfig config;
        config.ReactorModel = c.configured;
        TransportManager manager(&config);
        EXPECT_EQ(manager.Reactor().Model(), c.runs);
        // Only the poll model may be driven through Poll, so ReceiveEvents has to be told which
        // kind of manager it waits on.
        const bool poll = c.runs == kPollReactor;
        // Port 0 lets the system pick a free port, which HostPort reads back for the connect call
        // below.
        const int32_t a = manager.AddHost(DefaultTopology(1), "127.0.0.1", 0);
        const int32_t b = manager.AddHost(DefaultTopology(1), "127.0.0.1", 0);
        uint8_t error = 0;
        const uint16_t id = manager.Connect(b, "127.0.0.1", HostPort(manager, a), 0, &error);
        ASSERT_NE(id, 0);
        std::vector<Event> events = ReceiveEvents(manager, 2, kWaitBoundMs, poll);
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0].kind, TransportEventKind::kConnect);
        EXPECT_EQ(events[1].kind, TransportEventKind::kConnect);
        EXPECT_GE(manager.GetOutgoingCount(OutgoingCounter::kPackets), 3u) << "request, acceptance ping, answering ping";
        // Full bytes exceed system bytes by 28 for each packet sent, so three packets make a
        // difference of 84.
        EXPECT_EQ(manager.GetOutgoingCount(OutgoingCounter::kFullBytes),
                  manager.GetOutgoingCount(OutgoingCounter::kSystemBytes) + 28 * manager.GetOutgoingCount(OutgoingCounter::kPackets));
        // No user message has been sent, so the queues must be empty once the handshake is over.
        EXPECT_EQ(manager.GetOutgoingMessageQueueSizeForConnection(b, id, &error), 0);
        EXPECT_EQ(error, kTransportOk);
        EXPECT_EQ(manager.GetOutgoingMessageQueueSize(b, &error), 0);
        EXPECT_EQ(manager.GetIncomingMessageQueueSize(b, &error), 0);
        EXPECT_TRUE(manager.NotifyConnectionSendable(b, id, &error));
        ASSERT_TRUE(manager.Disconnect(b, id, &error));
        events = ReceiveEvents(manager, 2, kWaitBoundMs, poll);
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0].kind, TransportEventKind::kDisconnect);
        EXPECT_EQ(events[1].kind, TransportEventKind::kDisconnect);
    }
}

TEST(TransportReactor, PollNextToAReactorThreadOnlyReportsTheMisuse)
{
    TransportManager manager;
    LogCapture log;
    // The default manager does not run the poll model, so this call must come back with nothing
    // more than the logged message.
    manager.Poll();
    EXPECT_TRUE(log.Contains("This function should be called with kPollReactor model only"));
}

// Sends one empty datagram, twenty runts, one stray user packet and one connect request with a
// wrong version, in that order. Only the last gets a reply, so receiving it shows that the reactor
// got through the others.
TEST(TransportReactor, EmptyRuntAndStrayDatagramsAreDroppedAndTheSocketIsStillRead)
{
    ConsoleText console;
    std::vector<uint8_t> reply(64);
    int replyLength = -1;
    uint32_t warnings = 0;
    int32_t received = 0;
    const double start = GetTimeMsPrecise();
    {
        // The manager lives in an inner block and is destroyed before the console text is
        // examined; the results needed afterwards are copied to the variables outside.
        TransportManager manager;
        const int32_t host = manager.AddHost(DefaultTopology(2), "127.0.0.1", 0);
        ASSERT_EQ(host, 0);
        int family = 0;
        DatagramSocket raw(BindDualStackSocket("127.0.0.1", 0, &family));
        const sockaddr_in to = Loopback(HostPort(manager, host));
        const sockaddr* target = reinterpret_cast<const sockaddr*>(&to);
        const uint8_t runt[5] = {0, 0, 1, 0, 0};
        // The length of 0 makes this an empty datagram; it must add neither a warning nor a
        // received packet.
        raw.DatagramSendTo(runt, 0, target, sizeof(to));
        for (int i = 0; i < 20; ++i)
            raw.DatagramSendTo(runt, sizeof(runt), target, sizeof(to));
        // A user packet for the connection id equal to the slot count (3).
        const uint8_t stray[6] = {0, 3, 0, 1, 0x35, 0x9b};
        raw.DatagramSendTo(stray, sizeof(stray), target, sizeof(to));
        ConnectRequest request = {};
        request.header = {kPacketConnect, 1, 0x9b35, 7, 0};
        request.versionWord = 0x00020001;  // 01 00 02 00: no kind has it
        uint8_t bytes[kConnectPacketSize];
        ASSERT_EQ(WriteConnectRequest(request, bytes, sizeof(bytes)), kConnectPacketSize);
        raw.DatagramSendTo(bytes, sizeof(bytes), target, sizeof(to));
        // The refusal proves the reactor read on past the empty datagram.
        ASSERT_TRUE(raw.WaitSocketReadable(int(kWaitBoundMs)));
        sockaddr_storage from = {};
        int fromLength = sizeof(from);
        replyLength = raw.DatagramReceiveFrom(reply.data(), int(reply.size()), reinterpret_cast<sockaddr*>(&from), &fromLength);
        TransportHost& transportHost = *manager.ActiveHost(host);
        // The refusal can reach the test before the warnings have all been counted, so the total
        // is waited for: 20 runts + 1 stray packet = 21.
        EXPECT_TRUE(WaitFor([&] { return transportHost.remoteWarnings.Total() == 21; }));
        warnings = transportHost.remoteWarnings.Total();
        received = manager.GetIncomingPacketCountForAllHosts();
    }
    // Measured after the manager is gone, so the time covers its whole life and the bound on
    // printed lines below is not too tight.
    const double elapsedSeconds = (GetTimeMsPrecise() - start) / 1000.0;
    ASSERT_EQ(replyLength, 16);
    EXPECT_EQ(reply[15], kDisconnectVersionMismatch);
    EXPECT_EQ(warnings, 21u) << "twenty runts and the stray user packet";
    // The two are the stray user packet and the connect request.
    EXPECT_EQ(received, 2) << "runts and the empty datagram are not counted";
    // Remote warnings are printed at most once a second.
    const std::string& text = console.Get();
    size_t lines = 0;
    for (size_t at = text.find("Warning: "); at != std::string::npos; at = text.find("Warning: ", at + 1))
        ++lines;
    EXPECT_GE(lines, 1u);
    // The bound grows with the run time: after half a second it allows 2 * 1.5 = 3 lines, far
    // fewer than the 21 warnings counted.
    EXPECT_LE(double(lines), 2.0 * (1.0 + elapsedSeconds)) << text;
    EXPECT_NE(text.find("Warning: Received packet has size less than Packet header, possible hack attack\n"), std::string::npos);
}

// The peer never completes the handshake, so the first event the game gets is the disconnect, with
// no connect before it.
TEST(TransportReactor, AnAcceptedPeerThatFallsSilentTimesOutWithError6)
{
    ConsoleText console;
    Event last = {};
    uint32_t pings = 0;
    {
        ConnectionConfig config;
        config.DisconnectTimeout = 200;
        TransportManager manager;
        const int32_t host = manager.AddHost(DefaultTopology(1, config), "127.0.0.1", 0);
        ASSERT_EQ(host, 0);
        // The peer is given the host's own channel checksum, since a request with a different one
        // would be refused instead of accepted.
        RawPeer peer("current", HostPort(manager, host), ChecksumHex(manager, host));
        std::vector<Event> events = ReceiveEvents(manager, 1);
        ASSERT_EQ(events.size(), 1u);
        last = events[0];
        // Taken while the peer still exists, because it goes away with this block.
        pings = uint32_t(peer.Received().size());
        // The connection id is the index into the slots, so connection 1 is looked up in slot 1.
        EXPECT_EQ(manager.ActiveHost(host)->slots[1].state.load(), kConnectionFree) << "the slot is free again";
    }
    EXPECT_EQ(last.kind, TransportEventKind::kDisconnect);
    EXPECT_EQ(last.connectionId, 1);
    EXPECT_EQ(last.error, kTimedOut);
    EXPECT_GE(pings, 1u) << "the acceptance ping and the reduced-interval pings";
    // The port differs from run to run, so the searched text stops at the colon before it.
    EXPECT_NE(console.Get().find("Log: connection {1} has been disconnected by timeout; address {127.0.0.1:"), std::string::npos) << console.Get();
}

// Removal has two stages: the id is refused as soon as RemoveHost returns, but the slot becomes
// free only later, and the test must wait for that before it can expect the id again.
TEST(TransportReactor, RemovedHostWithLiveConnectionsIsDestroyedAndItsIdReused)
{
    TransportManager manager;
    const int32_t a = manager.AddHost(DefaultTopology(1), "127.0.0.1", 0);
    const int32_t b = manager.AddHost(DefaultTopology(1), "127.0.0.1", 0);
    uint8_t error = 0;
    ASSERT_NE(manager.Connect(b, "127.0.0.1", HostPort(manager, a), 0, &error), 0);
    // Both ends must have reported the connection first, or the host would be removed without a
    // live one.
    ASSERT_EQ(ReceiveEvents(manager, 2).size(), 2u);
    ASSERT_TRUE(manager.RemoveHost(b));
    LogCapture log;
    EXPECT_FALSE(manager.CheckHost(b));
    EXPECT_TRUE(log.Contains("host id {1} has been already deleted"));
    EXPECT_TRUE(WaitFor([&] { return manager.Hosts().slots[b].state.load() == kHostFree; }));
    // The generation has gone from 0 to 1, which tells the slot's next host from the removed one
    // although both have the same id.
    EXPECT_EQ(manager.Hosts().slots[b].generation.load(), 1);
    EXPECT_EQ(manager.AddHost(DefaultTopology(1), "127.0.0.1", 0), b);
    // A's side of the connection times out later; nothing of the old host B is delivered.
    int32_t hostId = -1;
    uint16_t connectionId = 0;
    uint8_t channelId = 0;
    int32_t received = 0;
    uint8_t buffer[8];
    // The new host shares the old one's id but must start with no events, so the earlier
    // connection cannot show up here.
    EXPECT_EQ(manager.ReceiveFromHost(b, &connectionId, &channelId, buffer, sizeof(buffer), &received, &error), TransportEventKind::kNothing);
    (void)hostId;
}

// Relies on no other code in the same process having left the global instance running, as the
// first two checks require.
TEST(TransportGlobal, InitOnceShutdownOnceAndPacketStats)
{
    EXPECT_FALSE(NetworkTransport::IsStarted());
    EXPECT_EQ(NetworkTransport::GetTransportManager(), nullptr);
    GlobalConfig first;
    first.MaxPacketSize = 1400;
    NetworkTransport::Init(&first);
    GlobalConfig second;
    second.MaxPacketSize = 1000;
    NetworkTransport::Init(&second);
    EXPECT_TRUE(NetworkTransport::IsStarted());
    EXPECT_EQ(NetworkTransport::GetMaxPacketSize(), 1400) << "a second Init keeps the first instance";
    // Of these three writes only the last is in range. The first has a second argument of 255, one
    // past the 254 that is accepted, and the second has a first argument of 2.
    NetworkTransport::SetPacketStat(0, 255, 7, 100);
    NetworkTransport::SetPacketStat(2, 3, 7, 100);
    NetworkTransport::SetPacketStat(1, 254, 9, 100);
    EXPECT_EQ(NetworkTransport::GetPacketStat(1, 254), 9);
    EXPECT_EQ(NetworkTransport::GetPacketStat(0, 255), 0);
    // The rejected write to (2, 3) must not have ended up in another entry with the same second
    // index.
    EXPECT_EQ(NetworkTransport::GetPacketStat(0, 3), 0);
    NetworkTransport::Shutdown();
    // The repeated call finds no instance and must leave the transport simply not started.
    NetworkTransport::Shutdown();
    EXPECT_FALSE(NetworkTransport::IsStarted());
}
