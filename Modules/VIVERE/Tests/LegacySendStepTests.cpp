// The legacy framing's send step run directly on a connection no worker owns, its packets sent to
// a socket of the test's own on the loopback address, where their bytes are read back.
#include "Modules/VIVERE/Tests/TransportTestSupport.h"
#include "Modules/VIVERE/TimerWheel.h"
#include "Modules/VIVERE/TransportSendPath.h"
#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>

using namespace transport_test;

namespace
{
// Kept as bytes and copied in with memcpy, so the order on the wire does not depend on the
// machine.
const uint8_t kPeerSession[2] = {0x35, 0x9b};

// Channel 0 plain reliable, 1 unreliable, 2 reliable sequenced, 3 reliable fragmented.
struct LegacyFixture
{
    TransportManager manager;
    std::unique_ptr<TimerWheel> wheel;
    TransportHost* host = nullptr;
    TransportConnection* connection = nullptr;
    int socket = -1;

    explicit LegacyFixture(uint16_t maxCombinedSize = 100, uint16_t maxCombinedCount = 10, uint16_t packetSize = 1500)
    {
        ConnectionConfig config;
        EXPECT_TRUE(SetPacketSize(config, packetSize));
        // Channels get their numbers in the order they are added; the queued cases below rely on
        // this order.
        for (uint8_t kind : {kQosReliable, kQosUnreliable, kQosReliableSequenced, kQosReliableFragmented})
            AddChannel(config, kind);
        // One acknowledgement word makes the header 12 bytes long: 2 each for the peer's id,
        // packet id, session and newest reliable id, then 4 for the window.
        config.AcksType = 1;
        config.MaxCombinedReliableMessageSize = maxCombinedSize;
        config.MaxCombinedReliableMessageCount = maxCombinedCount;
        const int32_t hostId = manager.AddHost(HostTopology(config, 2), "127.0.0.1", 0);
        host = manager.ActiveHost(hostId);
        // ASSERT cannot be used in a constructor, as it returns a value of type void. The early
        // return leaves connection null, and each test checks that before going on.
        EXPECT_NE(host, nullptr);
        if (host == nullptr)
            return;
        wheel = std::make_unique<TimerWheel>(manager.Config());
        socket = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        // Port 0 lets the system choose a free port; getsockname writes it back into address,
        // which is copied to the connection as the peer's address further down.
        EXPECT_EQ(bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        EXPECT_EQ(getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length), 0);
        // A packet that does not come ends the recv after five seconds and makes the test fail
        // instead of hang.
        timeval bound = {5, 0};
        setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof(bound));

        // Sets up by hand what a handshake would have left behind. The fields are filled while the
        // state is claimed, and connected is stored after them, so the connected state is not
        // visible with half the fields set.
        TransportConnection& c = host->connections[1];
        c.slot->state.store(kConnectionClaimed);
        c.hostId = hostId;
        c.timers.hostId = hostId;
        c.protocolKind = kProtocolLegacy;
        memcpy(&c.peerSession, kPeerSession, 2);
        // This id opens each user packet, as the bytes 0007 that the tests below look for.
        c.peerId = 7;
        memcpy(&c.peerAddress, &address, sizeof(address));
        c.peerAddressLength = sizeof(address);
        c.bucket.Configure(GetTimeMs(), c.config->InitialBandwidth, true, c.config->BandwidthPeakFactor);
        c.slot->state.store(kConnectionConnected);
        connection = &c;
    }
    ~LegacyFixture()
    {
        // The reset comes while the wheel still exists, since the connection's send and resend
        // nodes may be linked into its lists.
        if (connection != nullptr)
            host->FullReset(*connection);
        wheel.reset();
        if (socket >= 0)
            close(socket);
    }
    void Queue(uint8_t channel, const std::string& payload)
    {
        uint8_t error = 0;
        EXPECT_TRUE(host->QueueMessage(connection->id, channel, reinterpret_cast<const uint8_t*>(payload.data()), uint32_t(payload.size()), &error));
    }
    // The next datagram's bytes after the user header and acknowledgement section, as hex.
    std::string NextMessages()
    {
        uint8_t buffer[2048];
        // Each recv takes one whole datagram, so repeated calls give the packets one by one in the
        // order they arrived.
        const ssize_t got = recv(socket, buffer, sizeof(buffer), 0);
        if (got < 0)
            return "nothing received";
        // The count given is the whole datagram's length, more than what follows the header, so
        // Hex stops at the last byte.
        return Hex(std::vector<uint8_t>(buffer, buffer + got), connection->headerSize, size_t(got));
    }
};

// Queues the messages of each case, runs one send step and compares what the socket receives,
// packet by packet. Everything is queued before the step, because messages can share a group or a
// packet only if they wait together.
TEST(LegacySendStep, FramesAndCombinesMessagesAsQueued)
{
    struct Message
    {
        uint8_t channel;
        const char* payload;
    };
    struct Case
    {
        const char* name;
        uint16_t maxCombinedSize;
        uint16_t maxCombinedCount;
        uint16_t packetSize;
        std::vector<Message> queued;
        std::vector<const char*> packets;  // the messages of each packet sent
    };
    // A message is its channel byte, a two-byte length that counts the header too, a reliable id
    // where the channel has one, then the payload. So 0000070002 6232 is 1 + 2 + 2 + 2 = 7 bytes.
    // The top bit of the length marks a group with one id for all its parts: 00800e is 5 + 3 × 3 =
    // 14 bytes. Sequenced messages add one byte, fragmented ones three. With 28 bytes of room,
    // three messages of 8 fill 24 and the fourth needs a new packet.
    const Case cases[] = {
        {"plain reliable messages of one channel share one header", 100, 10, 1500, {{0, "a1"}, {0, "b2"}, {0, "c3"}},
         {"00800e0001" "026131" "026232" "026333"}},
        {"a group holds at most the count + 1", 100, 1, 1500, {{0, "a1"}, {0, "b2"}, {0, "c3"}},
         {"00800b0001" "026131" "026232" "000007" "0002" "6333"}},
        {"a message longer than the combining size stays alone", 8, 10, 1500, {{0, "long"}, {0, "b2"}},
         {"000009" "0001" "6c6f6e67" "000007" "0002" "6232"}},
        {"the group's next message is longer than the combining size", 8, 10, 1500, {{0, "a1"}, {0, "long"}},
         {"008008" "0001" "026131" "000009" "0002" "6c6f6e67"}},
        {"another channel in between ends the group", 100, 10, 1500, {{0, "a1"}, {1, "xy"}, {0, "b2"}},
         {"000007" "0001" "6131" "010005" "7879" "000007" "0002" "6232"}},
        {"sub-lengths of two bytes from a combining size of 256", 300, 10, 1500, {{0, "a1"}, {0, "b2"}},
         {"00800d0001" "00026131" "00026232"}},
        {"sequenced reliable messages carry id and sequence, uncombined", 100, 10, 1500, {{2, "a1"}, {2, "b2"}},
         {"020008" "0001" "01" "6131" "020008" "0002" "02" "6232"}},
        {"a fragmented channel's message carries its fragment header", 100, 10, 1500, {{3, "a1"}},
         {"03000a" "0001" "010001" "6131"}},
        // 40-byte packets keep 28 bytes behind their header.
        {"a full packet is sent and the next message starts a new one", 100, 10, 40, {{2, "m1"}, {2, "m2"}, {2, "m3"}, {2, "m4"}},
         {"0200080001016d31" "0200080002026d32" "0200080003036d33", "0200080004046d34"}},
        {"a group starts only with room for both messages and their sub-lengths", 100, 10, 40,
         {{1, "xy"}, {1, "xy"}, {1, "xy"}, {0, "a1"}, {0, "b2"}},
         {"0100057879" "0100057879" "0100057879" "0000070001" "6131", "0000070002" "6232"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new fixture for each case, because the expected bytes count reliable ids and sequences
        // from 1.
        LegacyFixture fixture(c.maxCombinedSize, c.maxCombinedCount, c.packetSize);
        ASSERT_NE(fixture.connection, nullptr);
        for (const Message& m : c.queued)
            fixture.Queue(m.channel, m.payload);
        LegacySendStep(*fixture.host, *fixture.wheel, *fixture.connection, false);
        for (const char* packet : c.packets)
            EXPECT_EQ(fixture.NextMessages(), packet);
    }
}

TEST(LegacySendStep, PacketHeaderAndAcknowledgementSection)
{
    LegacyFixture fixture;
    ASSERT_NE(fixture.connection, nullptr);
    fixture.connection->lastReliableId = 0x1234;
    // Read before the send, as the packet takes the next value of the counter.
    const uint16_t packetId = uint16_t(fixture.connection->packetIdCounter + 1);
    fixture.Queue(1, "hi");
    LegacySendStep(*fixture.host, *fixture.wheel, *fixture.connection, false);
    uint8_t buffer[256];
    const ssize_t got = recv(fixture.socket, buffer, sizeof(buffer), 0);
    // 12 bytes of header and acknowledgement section, then 3 + 2 bytes for the unreliable message.
    ASSERT_EQ(got, 17);
    const std::vector<uint8_t> bytes(buffer, buffer + got);
    EXPECT_EQ(Hex(bytes, 0, 4), "0007" + Hex({uint8_t(packetId >> 8), uint8_t(packetId)}, 0, 2));
    // The session is compared as it lies in memory, whereas the packet id and the reliable id are
    // written high byte first.
    const uint16_t session = fixture.connection->slot->session.load();
    EXPECT_EQ(memcmp(bytes.data() + 4, &session, 2), 0) << "the host's own session, as its bytes";
    // Nothing has been received yet, and a new window of one word has all its bits set.
    EXPECT_EQ(Hex(bytes, 6, 6), "1234ffffffff") << "the newest reliable id received and the acknowledgement window";
    EXPECT_EQ(Hex(bytes, 12, 5), "0100056869");
}

// Sends a group, plays the part of the timer that fires for it, and expects the same message bytes
// again. The packet header is left out of the comparison, since NextMessages cuts it off.
TEST(LegacySendStep, ResendRepeatsTheKeptBytes)
{
    LegacyFixture fixture;
    ASSERT_NE(fixture.connection, nullptr);
    fixture.Queue(0, "a1");
    fixture.Queue(0, "b2");
    LegacySendStep(*fixture.host, *fixture.wheel, *fixture.connection, false);
    const std::string first = fixture.NextMessages();
    EXPECT_EQ(first, "00800b0001026131026232");
    const SentMessageWindow& window = fixture.connection->sentWindow;
    // Two messages were queued but they left as one group under one reliable id, so they take one
    // slot.
    EXPECT_EQ(window.inFlight, 1u);
    // As the wheel hands it over when it fires: out of its list.
    ResendEvent& event = fixture.connection->resendEvents[window.newest];
    EXPECT_TRUE(event.node.IsLinked()) << "the resend is scheduled";
    // The test's wheel is not run here, so the node has to be taken out by hand before
    // ResendMessage gets the event.
    event.node.Unlink();
    ResendMessage(*fixture.host, *fixture.wheel, *fixture.connection, event);
    LegacySendStep(*fixture.host, *fixture.wheel, *fixture.connection, false);
    EXPECT_EQ(fixture.NextMessages(), first);
    EXPECT_EQ(window.inFlight, 1u) << "a resend keeps the message in its slot";
}

TEST(LegacySendStep, FullWindowHoldsReliableMessagesBack)
{
    LegacyFixture fixture;
    ASSERT_NE(fixture.connection, nullptr);
    // Sequenced reliable messages never combine: each takes a window slot.
    const uint32_t size = fixture.connection->sentWindow.size;
    // The loop includes size itself, so it queues one message more than the window has slots.
    for (uint32_t i = 0; i <= size; ++i)
        fixture.Queue(2, "m");
    LegacySendStep(*fixture.host, *fixture.wheel, *fixture.connection, false);
    // The peer socket does not answer, so no acknowledgement frees a slot and the window stays
    // full.
    EXPECT_EQ(fixture.connection->sentWindow.inFlight, size);
    // The extra message has already left the queue and is parked in currentMessage; the linked
    // send timer is what brings the connection back to it.
    ASSERT_NE(fixture.connection->currentMessage, nullptr) << "the message the window has no room for waits";
    EXPECT_TRUE(fixture.connection->timers.sendNode.IsLinked()) << "and the send is tried again";
}

// The bytes after the user header of every user packet (addressed to the peer's connection 7).
std::vector<std::string> UserPacketMessages(const std::vector<std::vector<uint8_t>>& datagrams, size_t headerSize)
{
    std::vector<std::string> messages;
    // Packets no longer than the header carry an acknowledgement section and no messages, so they
    // are skipped along with datagrams that do not start with the peer's id.
    for (const std::vector<uint8_t>& datagram : datagrams)
        if (datagram.size() > headerSize && Hex(datagram, 0, 2) == "0007")
            messages.push_back(Hex(datagram, headerSize, datagram.size()));
    return messages;
}

bool Contains(const std::vector<std::string>& all, const std::string& wanted)
{
    // Compares whole strings: a packet with anything more behind the wanted messages does not
    // count.
    for (const std::string& one : all)
        if (one == wanted)
            return true;
    return false;
}

// Runs the same framing through a real manager and a peer on the loopback address. It sends two
// packets, waits until the first group comes again because nothing acknowledges it, and examines
// the recorded packets once the manager is gone.
TEST(LegacySendStep, LoopbackPeerReceivesCombinedGroupsAndResends)
{
    // Declared outside the block, so the record outlives the manager and the peer.
    std::vector<std::string> seen;
    {
        TransportManager manager;
        ConnectionConfig config;
        AddChannel(config, kQosReliable);
        AddChannel(config, kQosUnreliable);
        config.MaxCombinedReliableMessageSize = 8;
        // A count of 1 allows groups of two, so the third short message has to travel alone.
        config.MaxCombinedReliableMessageCount = 1;
        const int32_t host = manager.AddHost(DefaultTopology(1, config), "127.0.0.1", 0);
        ASSERT_EQ(host, 0);
        // Taken from the connection's own setup, since this configuration leaves the
        // acknowledgement width at its default.
        const size_t headerSize = manager.ActiveHost(host)->connections[1].headerSize;
        // The peer's first user packet holds its acknowledgement section only; it acknowledges
        // nothing afterwards, so the host sends its reliable messages again.
        RawPeer peer("legacy", HostPort(manager, host), ChecksumHex(manager, host), {"000000000000"});
        const std::vector<Event> events = ReceiveEvents(manager, 1);
        ASSERT_EQ(events.size(), 1u);
        ASSERT_EQ(events[0].kind, TransportEventKind::kConnect);
        const uint16_t connection = events[0].connectionId;
        ASSERT_EQ(manager.ActiveHost(host)->connections[connection].protocolKind, int32_t(kProtocolLegacy));
        uint8_t error = 0;
        auto queue = [&](uint8_t channel, const char* text) {
            EXPECT_TRUE(manager.QueueMessageForSending(host, connection, channel, text, int32_t(strlen(text)), &error));
        };
        // Three short ones: a group of the first two, then the third alone.
        queue(0, "a1");
        queue(0, "b2");
        queue(0, "c3");
        queue(1, "xy");
        // All four messages are queued before this call, so they can leave in one packet: 11 + 7 +
        // 5 = 23 bytes behind the header.
        ASSERT_TRUE(manager.SendQueuedMessages(host, connection, &error));
        const std::string first = "00800b0001026131026232" "0000070002" "6333" "0100057879";
        // One longer than the combining size, never combined with the short one behind it.
        const std::string second = "0000090003" "6c6f6e67" "0000070004" "6434";
        // Waiting for the first packet keeps the next two messages from being sent along with it.
        WaitFor([&] { return Contains(UserPacketMessages(peer.Received(), headerSize), first); });
        queue(0, "long");
        queue(0, "d4");
        ASSERT_TRUE(manager.SendQueuedMessages(host, connection, &error));
        // A resend repeats each message's header and reliable id as first sent; the unreliable
        // message is not sent again.
        const std::string resentGroup = "00800b0001026131026232";
        // Each round takes a fresh copy of the record and is done once both packets are there and
        // a later one starts with the group. The search begins behind the second packet, so the
        // first sending of the group cannot pass for a resend.
        WaitFor([&] {
            seen = UserPacketMessages(peer.Received(), headerSize);
            const auto firstAt = std::find(seen.begin(), seen.end(), first);
            const auto secondAt = std::find(seen.begin(), seen.end(), second);
            if (firstAt == seen.end() || secondAt == seen.end())
                return false;
            for (auto later = secondAt + 1; later != seen.end(); ++later)
                if (later->rfind(resentGroup, 0) == 0)
                    return true;
            return false;
        });
    }
    const auto firstAt = std::find(seen.begin(), seen.end(), "00800b0001026131026232" "0000070002" "6333" "0100057879");
    ASSERT_NE(firstAt, seen.end()) << "the first packet on the wire";
    // The search starts behind the first packet, so the order on the wire is checked as well.
    const auto secondAt = std::find(firstAt + 1, seen.end(), "0000090003" "6c6f6e67" "0000070004" "6434");
    ASSERT_NE(secondAt, seen.end()) << "the second packet on the wire";
    bool resent = false;
    for (auto later = secondAt + 1; later != seen.end(); ++later)
    {
        // Only the start is compared, because other reliable messages may follow the group in the
        // same resent packet.
        if (later->rfind("00800b0001026131026232", 0) != 0)
            continue;
        resent = true;
        EXPECT_EQ(later->find("0100057879"), std::string::npos) << "an unreliable message is sent once: " << *later;
    }
    EXPECT_TRUE(resent) << "the group resent with its own header and reliable id";
}
}
