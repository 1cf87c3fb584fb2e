// Messages between two hosts in one process on the loopback address, and crafted user packets
// from the scripted raw peer. Waits are bounded loops that end by themselves; the console is read
// once the transport's threads have ended.
#include "Modules/VIVERE/ChannelWindows.h"
#include "Modules/VIVERE/Tests/TransportTestSupport.h"
#include "Modules/VIVERE/TransportWireFormat.h"
#include <algorithm>
#include <map>

using namespace transport_test;

namespace
{
struct Pair
{
    int32_t a = -1;
    int32_t b = -1;
    uint16_t fromB = 0;  // B's connection to A
    uint16_t fromA = 0;  // A's connection to B
};

ConnectionConfig ConfigWithKinds(std::initializer_list<uint8_t> kinds)
{
    ConnectionConfig config;
    for (uint8_t kind : kinds)
        AddChannel(config, kind);
    return config;
}

// Two hosts of one configuration, connected, with both connect events taken.
bool ConnectPair(TransportManager& manager, const ConnectionConfig& config, Pair& pair)
{
    pair.a = manager.AddHost(DefaultTopology(2, config), "127.0.0.1", 0);
    pair.b = manager.AddHost(DefaultTopology(2, config), "127.0.0.1", 0);
    uint8_t error = 0;
    pair.fromB = manager.Connect(pair.b, "127.0.0.1", HostPort(manager, pair.a), 0, &error);
    if (pair.fromB == 0)
        return false;
    for (const Event& event : ReceiveEvents(manager, 2))
        if (event.kind == TransportEventKind::kConnect && event.hostId == pair.a)
            pair.fromA = event.connectionId;
    return pair.fromA != 0 && manager.ActiveHost(pair.b)->slots[pair.fromB].state.load() == kConnectionConnected;
}

struct Received
{
    int32_t hostId;
    uint16_t connectionId;
    uint8_t channelId;
    std::vector<uint8_t> bytes;
};

// Data events until `done` says so or the bound passes; connection events are left out.
std::vector<Received> ReceiveData(TransportManager& manager, const std::function<bool(const std::vector<Received>&)>& done,
                                  uint32_t boundMs = kWaitBoundMs)
{
    std::vector<Received> data;
    std::vector<uint8_t> buffer(65536);
    WaitFor([&] {
        for (;;)
        {
            int32_t hostId = -1;
            uint16_t connectionId = 0;
            uint8_t channelId = 0;
            int32_t size = 0;
            uint8_t error = 0;
            const TransportEventKind kind = manager.Receive(&hostId, &connectionId, &channelId, buffer.data(), int32_t(buffer.size()), &size, &error);
            if (kind == TransportEventKind::kNothing)
                break;
            if (kind == TransportEventKind::kData && error == kTransportOk)
                data.push_back({hostId, connectionId, channelId, std::vector<uint8_t>(buffer.begin(), buffer.begin() + size)});
        }
        return done(data);
    }, boundMs);
    return data;
}

// A message that names itself: its index in the first two bytes (one byte for a message of one)
// and a pattern of its index and size after them.
std::vector<uint8_t> Pattern(uint32_t index, uint32_t size)
{
    std::vector<uint8_t> bytes(size);
    for (uint32_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(index * 31 + i * 7 + size);
    bytes[0] = uint8_t(index);
    if (size > 1)
        bytes[1] = uint8_t(index >> 8);
    return bytes;
}

uint32_t IndexOf(const std::vector<uint8_t>& bytes)
{
    return bytes.size() > 1 ? uint32_t(bytes[0] | (bytes[1] << 8)) : bytes[0];
}
}

namespace
{
// Every kind of channel, one at a time: sizes 1, 100 and one packet's worth, and on the fragmented
// kinds 1001 bytes and 128 fragments of 500. With the simulator, B's connection loses a fifth of
// its datagrams each way and delays them by 10 ms plus an exponential extra of mean 20 ms.
void CheckDeliveryTable(bool simulated)
{
    const uint8_t kinds[] = {kQosUnreliable, kQosUnreliableFragmented, kQosUnreliableSequenced, kQosReliable, kQosReliableFragmented,
                             kQosReliableSequenced, kQosStateUpdate, kQosReliableStateUpdate, kQosAllCost, kQosUnreliableFragmentedSequenced,
                             kQosReliableFragmentedSequenced};
    for (uint8_t kind : kinds)
    {
        SCOPED_TRACE("kind " + std::to_string(kind));
        TransportManager manager;
        Pair pair;
        ASSERT_TRUE(ConnectPair(manager, ConfigWithKinds({kind}), pair));
        if (simulated)
        {
            ASSERT_TRUE(manager.AttachSimulatorForTesting(pair.b, pair.fromB, ConnectionSimulatorConfig(10, 30, 10, 30, 20.0f)));
        }
        const uint8_t flags = GetQosInfo(kind).flags;
        std::vector<uint32_t> sizes = {1, 100, 1500 - kMinMtu, 2, 3};
        if ((flags & kQosFlagFragmented) != 0)
            sizes.insert(sizes.end(), {1001, 128 * 500, 4});
        std::vector<std::vector<uint8_t>> sent;
        for (uint32_t i = 0; i < sizes.size(); ++i)
        {
            sent.push_back(Pattern(i, sizes[i]));
            uint8_t error = 0;
            ASSERT_TRUE(manager.Send(pair.b, pair.fromB, 0, sent.back().data(), int32_t(sent.back().size()), &error)) << int(error);
            EXPECT_EQ(error, kTransportOk);
        }
        const bool stateUpdate = (flags & kQosFlagStateUpdate) != 0;
        const bool reliable = (flags & kQosFlagReliable) != 0;
        // What may be lost is waited for a while only.
        const uint32_t bound = simulated && !reliable ? 3000 : kWaitBoundMs;
        const std::vector<Received> data = ReceiveData(manager, [&](const std::vector<Received>& got) {
            if (stateUpdate)
                return !got.empty() && got.back().bytes == sent.back();
            return got.size() >= sent.size();
        }, bound);
        const bool mayLose = simulated && !reliable;
        if (!mayLose)
        {
            ASSERT_FALSE(data.empty());
        }
        std::map<uint32_t, int> seen;
        uint32_t newest = 0;
        for (const Received& message : data)
        {
            EXPECT_EQ(message.hostId, pair.a);
            EXPECT_EQ(message.connectionId, pair.fromA);
            EXPECT_EQ(message.channelId, 0);
            const uint32_t index = IndexOf(message.bytes);
            ASSERT_LT(index, sent.size());
            EXPECT_EQ(message.bytes, sent[index]) << "message " << index << " arrives byte-equal";
            ++seen[index];
            if ((flags & (kQosFlagSequenced | kQosFlagStateUpdate)) != 0)
            {
                EXPECT_TRUE(seen.size() == 1 || index > newest) << "no older message after a newer one";
            }
            newest = std::max(newest, index);
        }
        for (const auto& entry : seen)
            EXPECT_EQ(entry.second, 1) << "message " << entry.first << " is delivered once";
        if (stateUpdate && !mayLose)
        {
            EXPECT_EQ(data.back().bytes, sent.back()) << "the newest state arrives";
        }
        else if ((flags & kQosFlagReliable) != 0)
        {
            EXPECT_EQ(seen.size(), sent.size()) << "a reliable kind delivers every message";
        }
        if ((flags & kQosFlagReliable) != 0 && (flags & kQosFlagSequenced) != 0)
        {
            for (size_t i = 0; i < data.size(); ++i)
                EXPECT_EQ(IndexOf(data[i].bytes), i) << "in the order sent";
        }
    }
}

}

TEST(TransportMessages, EveryKindDeliversByItsGuaranteesBetweenTwoHosts)
{
    CheckDeliveryTable(false);
}

TEST(TransportMessages, EveryKindKeepsItsGuaranteesThroughLossAndDelay)
{
    CheckDeliveryTable(true);
}

TEST(TransportMessages, StateUpdatesWaitingForTheGameAndABufferTooSmall)
{
    TransportManager manager;
    Pair pair;
    ASSERT_TRUE(ConnectPair(manager, ConfigWithKinds({kQosReliable, kQosStateUpdate}), pair));
    uint8_t error = 0;
    // Several state updates queued before the worker runs: only the newest goes out.
    for (uint32_t i = 0; i < 3; ++i)
    {
        const std::vector<uint8_t> state = Pattern(i, 10);
        ASSERT_TRUE(manager.QueueMessageForSending(pair.b, pair.fromB, 1, state.data(), 10, &error));
    }
    EXPECT_EQ(manager.GetOutgoingMessageQueueSizeForConnection(pair.b, pair.fromB, &error), 1) << "one token stands for the channel's newest";
    ASSERT_TRUE(manager.SendQueuedMessages(pair.b, pair.fromB, &error));
    const std::vector<uint8_t> message = Pattern(7, 100);
    ASSERT_TRUE(manager.Send(pair.b, pair.fromB, 0, message.data(), 100, &error));
    // The game's buffer too small: error 7 with the size needed, and the message is kept.
    uint8_t small[50];
    int32_t hostId = -1;
    uint16_t connectionId = 0;
    uint8_t channelId = 0;
    int32_t size = 0;
    std::vector<Received> states;
    bool tooSmallSeen = false;
    std::vector<uint8_t> buffer(200);
    WaitFor([&] {
        error = 0;
        TransportEventKind kind = manager.Receive(&hostId, &connectionId, &channelId, small, sizeof(small), &size, &error);
        if (kind != TransportEventKind::kData)
            return false;
        if (error == kTransportOk)
        {
            states.push_back({hostId, connectionId, channelId, std::vector<uint8_t>(small, small + size)});
            return false;
        }
        EXPECT_EQ(error, kTooLong);
        EXPECT_EQ(size, 100);
        error = 0;
        kind = manager.Receive(&hostId, &connectionId, &channelId, buffer.data(), int32_t(buffer.size()), &size, &error);
        EXPECT_EQ(kind, TransportEventKind::kData);
        EXPECT_EQ(error, kTransportOk);
        EXPECT_EQ(channelId, 0);
        EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + size), message) << "the kept message, whole";
        tooSmallSeen = true;
        return true;
    });
    EXPECT_TRUE(tooSmallSeen);
    if (states.empty())
        states = ReceiveData(manager, [](const std::vector<Received>& got) { return !got.empty(); });
    ASSERT_EQ(states.size(), 1u) << "three state updates, one delivered";
    EXPECT_EQ(states[0].channelId, 1);
    EXPECT_EQ(states[0].bytes, Pattern(2, 10));
}

TEST(TransportMessages, SendSideRefusalsLeaveNothingQueued)
{
    LogCapture log;
    TransportManager manager;
    Pair pair;
    ASSERT_TRUE(ConnectPair(manager, ConfigWithKinds({kQosUnreliable, kQosReliableFragmented}), pair));
    std::vector<uint8_t> bytes(70000, 0x5A);
    struct Case
    {
        const char* name;
        uint8_t channel;
        int32_t length;
        uint8_t error;
        const char* message;
    };
    const Case cases[] = {
        {"longest plus one", 0, 65528, kTooLong, "Max message size cannot be greater than 65527"},
        {"empty", 0, 0, kMalformed, "Cannot send message of 0 bytes length"},
        {"unreliable over one packet", 0, 1463, kTooLong,
         "Channel {0} for connection {1} does not support fragmented messages; MTU: {1500}, message length: {1463}, max length {1462} "},
        {"129 fragments", 1, 128 * 500 + 1, kOutOfResources, "no free events for long message in the event queue"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        uint8_t error = 0;
        EXPECT_FALSE(manager.QueueMessageForSending(pair.b, pair.fromB, c.channel, bytes.data(), c.length, &error));
        EXPECT_EQ(error, c.error);
        EXPECT_TRUE(log.Contains(c.message));
        EXPECT_EQ(manager.GetOutgoingMessageQueueSizeForConnection(pair.b, pair.fromB, &error), 0);
    }
    uint8_t error = 0;
    EXPECT_TRUE(manager.QueueMessageForSending(pair.b, pair.fromB, 0, bytes.data(), 1462, &error)) << "one packet's worth fits";
    EXPECT_TRUE(manager.QueueMessageForSending(pair.b, pair.fromB, 1, bytes.data(), 1001, &error));
    EXPECT_EQ(manager.GetOutgoingMessageQueueSizeForConnection(pair.b, pair.fromB, &error), 4) << "one message and three fragments";
    EXPECT_FALSE(manager.QueueMessageForSending(pair.b, pair.fromB, 2, bytes.data(), 10, &error));
    EXPECT_EQ(error, kBadChannel);
    EXPECT_FALSE(manager.QueueMessageForSending(pair.b, 0, 0, bytes.data(), 10, &error));
    EXPECT_EQ(error, kBadConnection);
    EXPECT_FALSE(manager.QueueMessageForSending(7, pair.fromB, 0, bytes.data(), 10, &error));
    EXPECT_EQ(error, kBadHost);
}

TEST(TransportMessages, MessagesOfMoreFragmentsThanACountHoldsAreRefused)
{
    LogCapture log;
    TransportManager manager;
    ConnectionConfig config = ConfigWithKinds({kQosReliableFragmented});
    ASSERT_TRUE(SetFragmentSize(config, 100));
    EXPECT_FALSE(SetFragmentSize(config, 0)) << "nothing could be cut with it";
    EXPECT_EQ(config.FragmentSize, 100);
    Pair pair;
    ASSERT_TRUE(ConnectPair(manager, config, pair));
    std::vector<uint8_t> bytes(30000, 1);
    uint8_t error = 0;
    EXPECT_FALSE(manager.QueueMessageForSending(pair.b, pair.fromB, 0, bytes.data(), 256 * 100, &error));
    EXPECT_EQ(error, kTooLong) << "256 fragments would count as none";
    EXPECT_FALSE(manager.QueueMessageForSending(pair.b, pair.fromB, 0, bytes.data(), 300 * 100, &error));
    EXPECT_EQ(error, kTooLong);
    EXPECT_FALSE(manager.QueueMessageForSending(pair.b, pair.fromB, 0, bytes.data(), 200 * 100, &error));
    EXPECT_EQ(error, kOutOfResources) << "more than a message may have, within the count";
    EXPECT_EQ(manager.GetOutgoingMessageQueueSizeForConnection(pair.b, pair.fromB, &error), 0);
}

TEST(TransportMessages, MulticastSendsOneMessageToSeveralConnections)
{
    LogCapture log;
    TransportManager manager;
    Pair pair;
    ASSERT_TRUE(ConnectPair(manager, ConfigWithKinds({kQosReliable, kQosUnreliable}), pair));
    uint8_t error = 0;
    const uint16_t second = manager.Connect(pair.b, "127.0.0.1", HostPort(manager, pair.a), 0, &error);
    ASSERT_NE(second, 0);
    ASSERT_EQ(ReceiveEvents(manager, 2).size(), 2u);
    EXPECT_FALSE(manager.SendMulticast(pair.b, pair.fromB, &error));
    EXPECT_EQ(error, kBadRequest);
    EXPECT_TRUE(log.Contains("No multicast messages were initialized"));
    const std::vector<uint8_t> message = Pattern(3, 40);
    ASSERT_TRUE(manager.StartSendMulticast(pair.b, 0, message.data(), 40, &error));
    EXPECT_FALSE(manager.StartSendMulticast(pair.b, 1, message.data(), 40, &error));
    EXPECT_EQ(error, kBadRequest);
    EXPECT_TRUE(manager.SendMulticast(pair.b, pair.fromB, &error));
    EXPECT_TRUE(manager.SendMulticast(pair.b, second, &error));
    EXPECT_TRUE(manager.FinishSendMulticast(pair.b, &error));
    EXPECT_FALSE(manager.FinishSendMulticast(pair.b, &error));
    EXPECT_EQ(error, kBadRequest);
    EXPECT_TRUE(manager.StartSendMulticast(pair.b, 1, message.data(), 40, &error)) << "another channel after the finish";
    std::vector<uint8_t> tooLong(65527, 0);
    ASSERT_TRUE(manager.FinishSendMulticast(pair.b, &error));
    EXPECT_TRUE(manager.StartSendMulticast(pair.b, 1, tooLong.data(), int32_t(tooLong.size()), &error))
        << "128 packets of 2000 bytes hold the longest message";
    ASSERT_TRUE(manager.FinishSendMulticast(pair.b, &error));
    const std::vector<Received> data = ReceiveData(manager, [](const std::vector<Received>& got) { return got.size() >= 2; });
    ASSERT_EQ(data.size(), 2u);
    EXPECT_NE(data[0].connectionId, data[1].connectionId);
    for (const Received& received : data)
        EXPECT_EQ(received.bytes, message);
}

TEST(TransportMessages, FirstUserPacketOnTheWire)
{
    std::vector<std::vector<uint8_t>> datagrams;
    uint16_t session = 0;
    {
        TransportManager manager;
        const int32_t host = manager.AddHost(DefaultTopology(1, ConfigWithKinds({kQosUnreliable, kQosReliable})), "127.0.0.1", 0);
        ASSERT_EQ(host, 0);
        ASSERT_EQ(manager.ActiveHost(host)->topology.defaultConfig.AcksType, 1u);
        // The peer's first user packet: its acknowledgement section and nothing else.
        RawPeer peer("current", HostPort(manager, host), ChecksumHex(manager, host), {"002000000000"});
        const std::vector<Event> events = ReceiveEvents(manager, 1);
        ASSERT_EQ(events.size(), 1u);
        ASSERT_EQ(events[0].kind, TransportEventKind::kConnect);
        uint8_t error = 0;
        ASSERT_TRUE(manager.Send(host, events[0].connectionId, 0, "hi", 2, &error));
        session = manager.ActiveHost(host)->slots[events[0].connectionId].session.load();
        WaitFor([&] {
            datagrams = peer.Received();
            return !datagrams.empty() && datagrams.back().size() == 16;
        });
    }
    ASSERT_FALSE(datagrams.empty());
    const std::vector<uint8_t>& packet = datagrams.back();
    ASSERT_EQ(packet.size(), 16u);
    EXPECT_EQ(Hex(packet, 0, 2), "0007") << "the peer's connection id";
    EXPECT_EQ(memcmp(packet.data() + 4, &session, 2), 0) << "the host's own session, as its bytes";
    EXPECT_EQ(Hex(packet, 6, 10), "00200000000000026869") << "acknowledgements of nothing, then \"hi\" on channel 0";
}

TEST(TransportMessages, MalformedPacketsFromThePeerCloseTheConnectionWithError5)
{
    struct Case
    {
        const char* name;
        const char* handshake;
        const char* first;
        const char* crafted;
        const char* warning;
    };
    const Case cases[] = {
        {"group code and one byte", "current", "002000000000", "002000000000fe00",
         "Warning: this packet is not well formed. Possible hack attack, connection will be closed.\n"},
        {"channel = channel count", "current", "002000000000", "002000000000030141",
         "Warning: Received packet contains message for non-existing channel {3}. Possible hack attack, connection will be closed.\n"},
        {"fragment index 200", "current", "002000000000", "0020000000000204" "01c8c941",
         "Warning: this packet is not well formed. Possible hack attack, connection will be closed. \n"},
        {"one byte where a message starts", "current", "002000000000", "00200000000000",
         "Warning: this packet is not well formed. Possible hack attack, connection will be closed. \n"},
        {"length beyond the packet", "current", "002000000000", "0020000000000005414141",
         "Warning: this packet is not well formed. Possible hack attack, connection will be closed. \n"},
        {"legacy total length 0", "legacy", "000000000000", "000000000000000000",
         "Warning: this packet is not well formed. Possible hack attack, connection will be closed. \n"},
        {"legacy length beyond the packet", "legacy", "000000000000", "00000000000000000541",
         "Warning: this packet is not well formed. Possible hack attack, connection will be closed. \n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ConsoleText console;
        std::vector<Event> events;
        {
            TransportManager manager;
            const ConnectionConfig config = ConfigWithKinds({kQosUnreliable, kQosReliable, kQosUnreliableFragmented});
            const int32_t host = manager.AddHost(DefaultTopology(1, config), "127.0.0.1", 0);
            ASSERT_EQ(host, 0);
            const std::string checksum = ChecksumHex(manager, host);
            RawPeer peer(c.handshake, HostPort(manager, host), checksum, {c.first, c.crafted});
            // Each round waits up to 50 ms for an event: 400 rounds bound the wait by about 20 s.
            const bool closed = WaitFor([&] {
                const std::vector<Event> more = ReceiveEvents(manager, 1, 50);
                events.insert(events.end(), more.begin(), more.end());
                return !events.empty() && events.back().kind == TransportEventKind::kDisconnect;
            }, 400);
            if (!closed)
            {
                std::string seen;
                for (const Event& e : events)
                    seen += std::to_string(int(e.kind)) + "/" + std::to_string(int(e.error)) + " ";
                std::string datagrams;
                for (const std::vector<uint8_t>& d : peer.Received())
                {
                    for (uint8_t b : d)
                        datagrams += "0123456789abcdef"[b >> 4], datagrams += "0123456789abcdef"[b & 15];
                    datagrams += " ";
                }
                ADD_FAILURE() << "no disconnect; events: " << seen << "; the peer received: " << datagrams << "; console: " << console.Get();
            }
        }
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back().kind, TransportEventKind::kDisconnect);
        EXPECT_EQ(events.back().error, kMalformed);
        EXPECT_NE(console.Get().find(c.warning), std::string::npos) << console.Get();
    }
}

namespace
{
// One user packet after its header: an acknowledgement section of nothing and a reliable block
// with the given id holding one message per sequence number on the reliable sequenced channel 0,
// each message the sequence number itself.
std::string SequencedBlock(uint16_t id, uint8_t firstSequence, uint8_t count)
{
    std::vector<uint8_t> elements;
    for (uint8_t i = 0; i < count; ++i)
        elements.insert(elements.end(), {0x00, 0x02, uint8_t(firstSequence + i), uint8_t(firstSequence + i)});
    std::vector<uint8_t> packet = {0x00, 0x20, 0x00, 0x00, 0x00, 0x00, 0xFF, uint8_t(2 + elements.size()), uint8_t(id >> 8), uint8_t(id)};
    packet.insert(packet.end(), elements.begin(), elements.end());
    return Hex(packet, 0, packet.size());
}

// B sends `count` patterns of `size` bytes on channel 0, then asks to disconnect.
bool SendThenDisconnect(TransportManager& manager, const Pair& pair, uint32_t count, uint32_t size, std::vector<std::vector<uint8_t>>& sent)
{
    uint8_t error = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        sent.push_back(Pattern(i, size));
        if (!manager.Send(pair.b, pair.fromB, 0, sent.back().data(), int32_t(sent.back().size()), &error))
            return false;
    }
    return manager.Disconnect(pair.b, pair.fromB, &error);
}
}

TEST(TransportMessages, ReliableSequencedMessagesBeyondTheRingComeAgainAndAreDeliveredOnceInOrder)
{
    // Blocks 2 to 14 carry sequences 2 to 40 (three each) before block 1 brings sequence 1; then
    // the peer sends blocks 2 to 14 again, as a sender does with what was not acknowledged. The
    // ring holds 34 sequences from the one it waits for, so the blocks with 35 to 40 must not be
    // taken (nor acknowledged) the first time.
    TransportManager manager;
    const int32_t host = manager.AddHost(DefaultTopology(1, ConfigWithKinds({kQosReliableSequenced})), "127.0.0.1", 0);
    ASSERT_EQ(host, 0);
    ASSERT_EQ(ChannelWindowSize(AckBitsForAcksType(manager.ActiveHost(host)->topology.defaultConfig.AcksType)), 34u);
    std::vector<std::string> packets = {"002000000000"};
    for (uint16_t block = 2; block <= 14; ++block)
        packets.push_back(SequencedBlock(block, uint8_t(3 * block - 4), 3));
    packets.push_back(SequencedBlock(1, 1, 1));
    for (uint16_t block = 2; block <= 14; ++block)
        packets.push_back(SequencedBlock(block, uint8_t(3 * block - 4), 3));
    RawPeer peer("current", HostPort(manager, host), ChecksumHex(manager, host), packets);
    const std::vector<Received> data = ReceiveData(manager, [](const std::vector<Received>& got) { return got.size() >= 40; });
    ASSERT_EQ(data.size(), 40u);
    for (size_t i = 0; i < data.size(); ++i)
        EXPECT_EQ(data[i].bytes, std::vector<uint8_t>{uint8_t(i + 1)}) << "message " << i + 1 << " once, in order";
}

TEST(TransportMessages, ADisconnectWaitsUntilTheReliableMessagesSentBeforeItAreAcknowledged)
{
    // Each message fills a packet of its own, and B's connection loses half of its datagrams: a
    // disconnect that went out at once would leave some of the twenty unsent or lost.
    ConnectionConfig config = ConfigWithKinds({kQosReliable});
    config.DisconnectTimeout = 20000;
    TransportManager manager;
    Pair pair;
    ASSERT_TRUE(ConnectPair(manager, config, pair));
    ASSERT_TRUE(manager.AttachSimulatorForTesting(pair.b, pair.fromB, ConnectionSimulatorConfig(1, 2, 1, 2, 50.0f)));
    std::vector<std::vector<uint8_t>> sent;
    ASSERT_TRUE(SendThenDisconnect(manager, pair, 20, 1000, sent));
    std::vector<Received> data = ReceiveData(manager, [&](const std::vector<Received>& got) { return got.size() >= sent.size(); });
    std::map<uint32_t, int> seen;
    for (const Received& message : data)
    {
        EXPECT_EQ(message.hostId, pair.a);
        EXPECT_EQ(message.bytes, sent[IndexOf(message.bytes) % sent.size()]);
        ++seen[IndexOf(message.bytes)];
    }
    EXPECT_EQ(seen.size(), sent.size()) << "every message sent before the disconnect arrives";
}

TEST(TransportMessages, ADisconnectDropsWhatIsStillUnacknowledgedAfterTheTimeoutAndSaysSoOnce)
{
    // The scripted peer never acknowledges: the disconnect goes out after its time-out.
    ConsoleText console;
    {
        ConnectionConfig config = ConfigWithKinds({kQosReliable});
        config.DisconnectTimeout = 300;
        TransportManager manager;
        const int32_t host = manager.AddHost(DefaultTopology(1, config), "127.0.0.1", 0);
        ASSERT_EQ(host, 0);
        RawPeer peer("current", HostPort(manager, host), ChecksumHex(manager, host), {"002000000000"});
        const std::vector<Event> events = ReceiveEvents(manager, 1);
        ASSERT_EQ(events.size(), 1u);
        ASSERT_EQ(events[0].kind, TransportEventKind::kConnect);
        uint8_t error = 0;
        ASSERT_TRUE(manager.Send(host, events[0].connectionId, 0, "hi", 2, &error));
        ASSERT_TRUE(manager.Disconnect(host, events[0].connectionId, &error));
        // The disconnect packet (type 3) reaches the peer once the time-out has passed.
        EXPECT_TRUE(WaitFor([&] {
            for (const std::vector<uint8_t>& datagram : peer.Received())
                if (datagram.size() > 2 && datagram[0] == 0 && datagram[1] == 0 && datagram[2] == 3)
                    return true;
            return false;
        }));
    }
    const std::string text = console.Get();
    const std::string line = "drops {1} messages not sent or not acknowledged within the disconnect time-out\n";
    const size_t first = text.find(line);
    EXPECT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find(line, first + 1), std::string::npos) << "said once";
}

TEST(TransportMessages, AReliableSequencedSenderStaysWithinThePeersRingOfItsOldestUnacknowledgedMessage)
{
    // The scripted peer never acknowledges: of 100 small messages, which would fit two packets,
    // only the first 34 (the peer's ring) may go out, and they keep being sent again.
    TransportManager manager;
    const int32_t host = manager.AddHost(DefaultTopology(1, ConfigWithKinds({kQosReliableSequenced})), "127.0.0.1", 0);
    ASSERT_EQ(host, 0);
    RawPeer peer("current", HostPort(manager, host), ChecksumHex(manager, host), {"002000000000"});
    const std::vector<Event> events = ReceiveEvents(manager, 1);
    ASSERT_EQ(events.size(), 1u);
    for (uint32_t i = 0; i < 100; ++i)
    {
        uint8_t error = 0;
        const uint8_t byte = uint8_t(i);
        ASSERT_TRUE(manager.Send(host, events[0].connectionId, 0, &byte, 1, &error)) << int(error);
    }
    // The sequence numbers of every message of channel 0 in the user packets the peer received.
    const auto sequencesSeen = [&] {
        std::vector<uint8_t> sequences;
        for (const std::vector<uint8_t>& d : peer.Received())
        {
            if (d.size() <= 12 || d[0] != 0x00 || d[1] != 0x07)
                continue;
            for (size_t at = 12; at + 1 < d.size();)
            {
                uint16_t length = 0;
                const size_t field = ReadLengthField(d.data() + at + 1, d.size() - at - 1, &length);
                if (field == 0)
                    break;
                if (d[at] == 0xFF)
                {
                    at += 1 + field + 2;
                    continue;
                }
                sequences.push_back(d[at + 1 + field]);
                at += 1 + field + length;
            }
        }
        return sequences;
    };
    std::vector<uint8_t> sequences;
    ASSERT_TRUE(WaitFor([&] {
        sequences = sequencesSeen();
        return std::count(sequences.begin(), sequences.end(), uint8_t(1)) >= 2;
    })) << "the first message is sent again";
    EXPECT_EQ(*std::max_element(sequences.begin(), sequences.end()), 34);
}

TEST(TransportMessages, MessagesThatCameBeforeThePeersDisconnectAreReadBeforeItsEvent)
{
    // A's game reads nothing until its connection has taken B's disconnect: the messages that
    // came first are still delivered, then the disconnect.
    TransportManager manager;
    Pair pair;
    ASSERT_TRUE(ConnectPair(manager, ConfigWithKinds({kQosReliable}), pair));
    std::vector<std::vector<uint8_t>> sent;
    ASSERT_TRUE(SendThenDisconnect(manager, pair, 10, 20, sent));
    uint8_t error = 0;
    ASSERT_TRUE(WaitFor([&] { return manager.ActiveHost(pair.a)->slots[pair.fromA].state.load() == kConnectionDisconnected; }));
    std::vector<std::vector<uint8_t>> got;
    bool disconnected = false;
    std::vector<uint8_t> buffer(256);
    WaitFor([&] {
        uint16_t connectionId = 0;
        uint8_t channelId = 0;
        int32_t size = 0;
        const TransportEventKind kind = manager.ReceiveFromHost(pair.a, &connectionId, &channelId, buffer.data(), int32_t(buffer.size()), &size, &error);
        if (kind == TransportEventKind::kData)
            got.push_back(std::vector<uint8_t>(buffer.begin(), buffer.begin() + size));
        if (kind == TransportEventKind::kDisconnect)
            disconnected = true;
        return disconnected;
    });
    EXPECT_TRUE(disconnected);
    std::sort(got.begin(), got.end());
    std::sort(sent.begin(), sent.end());
    ASSERT_EQ(got.size(), sent.size()) << "every message, once";
    EXPECT_TRUE(got == sent);
}
