// A host's registration with a relay server and connections through it, against a relay server
// played by the test on a loopback socket: the requests the transport sends, the answers it
// takes, the relay prefix on every packet of a relayed connection, and the packets it must ignore.
#include <mutex>
#include <netinet/in.h>
#include <thread>
#include "Modules/VIVERE/Tests/TransportTestSupport.h"

using namespace transport_test;

namespace
{
// The test's side of the relay: a loopback socket that reads what the host sends and answers.
struct FakeRelayServer
{
    FakeRelayServer()
    {
        descriptor = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        (void)bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        socklen_t length = sizeof(address);
        (void)getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        timeval wait = {0, 1000};
        (void)setsockopt(descriptor, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
    }
    ~FakeRelayServer() { close(descriptor); }

    // The next datagram within the bound, with its sender kept for the answer.
    bool Read(std::vector<uint8_t>& bytes, uint32_t boundMs = kWaitBoundMs)
    {
        return WaitFor([&] {
            uint8_t buffer[2048];
            socklen_t length = sizeof(from);
            const ssize_t got = recvfrom(descriptor, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from), &length);
            if (got < 0)
                return false;
            bytes.assign(buffer, buffer + got);
            return true;
        }, boundMs);
    }
    void Answer(const std::vector<uint8_t>& bytes) { (void)sendto(descriptor, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&from), sizeof(from)); }

    int descriptor = -1;
    int port = 0;
    sockaddr_in from = {};
};

const uint64_t kNetwork = 0x1122334455667788ull;

struct RelayHost
{
    explicit RelayHost(uint8_t attempts = 10, uint32_t retryMs = 5000, uint32_t keepAliveMs = 5000)
    {
        ConnectionConfig config;
        (void)AddChannel(config, kQosReliable);
        config.MaxConnectionAttempt = attempts;
        config.RelayRetryTimeout = retryMs;
        config.RelayKeepAliveTimeout = keepAliveMs;
        host = manager.AddHost(HostTopology(config, 2), "127.0.0.1", 0);
    }
    bool Register(int port)
    {
        uint8_t error = 0;
        return manager.ConnectAsNetworkHost(host, "127.0.0.1", port, kNetwork, 5, 9, &error);
    }
    // A connection through the relay to the peer registered there as 7.
    uint16_t ConnectToPeer(int port)
    {
        uint8_t error = 0;
        return manager.ConnectToNetworkPeer(host, "127.0.0.1", port, 0, 7, kNetwork, 21, 3, 0, &error, 0.0f);
    }
    TransportEventKind RelayEvent()
    {
        uint8_t error = 0;
        return manager.ReceiveRelayEventFromHost(host, &error);
    }
    TransportManager manager;
    int32_t host = -1;
};

std::vector<uint8_t> Response(uint16_t a, uint16_t b)
{
    return {0, 0, 5, 0, 0, 0, uint8_t(a >> 8), uint8_t(a), uint8_t(b >> 8), uint8_t(b)};
}

TEST(TransportRelay, RegistrationRequestAnswerAndKeepAlive)
{
    FakeRelayServer server;
    RelayHost relay(10, 5000, 200);
    ASSERT_TRUE(relay.Register(server.port));
    std::vector<uint8_t> request;
    ASSERT_TRUE(server.Read(request));
    ASSERT_EQ(request.size(), 27u);
    EXPECT_EQ(std::vector<uint8_t>(request.begin(), request.begin() + 7), (std::vector<uint8_t>{0, 0, 5, 0, 1, 1, 0}));
    EXPECT_EQ(request[23], 0);
    EXPECT_EQ(request[24], 9);
    server.Answer(Response(7, 7));
    EXPECT_TRUE(WaitFor([&] { return relay.RelayEvent() == TransportEventKind::kConnect; }));
    EXPECT_EQ(relay.RelayEvent(), TransportEventKind::kNothing);
    std::vector<uint8_t> keepAlive;
    ASSERT_TRUE(server.Read(keepAlive));
    EXPECT_EQ(keepAlive, (std::vector<uint8_t>{0, 0, 7, 0, 7}));

    uint8_t error = 0;
    EXPECT_TRUE(relay.manager.DisconnectNetworkHost(relay.host, &error));
    std::vector<uint8_t> goodbye;
    ASSERT_TRUE(WaitFor([&] { return server.Read(goodbye, 50) && goodbye[2] == 6; }));
    EXPECT_EQ(goodbye, (std::vector<uint8_t>{0, 0, 6, 0, 7}));
    EXPECT_TRUE(WaitFor([&] { return relay.RelayEvent() == TransportEventKind::kDisconnect; }));
}

TEST(TransportRelay, DifferentNodeIdsEndTheRegistration)
{
    FakeRelayServer server;
    RelayHost relay;
    ConsoleText console;
    ASSERT_TRUE(relay.Register(server.port));
    std::vector<uint8_t> request;
    ASSERT_TRUE(server.Read(request));
    server.Answer(Response(7, 8));
    EXPECT_TRUE(WaitFor([&] { return relay.RelayEvent() == TransportEventKind::kDisconnect; }));
    EXPECT_NE(console.Get().find("Error: host connection request failed host nodeid assignment\n"), std::string::npos);
}

TEST(TransportRelay, AnUnansweredRegistrationGivesUpAfterItsAttempts)
{
    FakeRelayServer server;
    RelayHost relay(3, 20);
    ConsoleText console;
    ASSERT_TRUE(relay.Register(server.port));
    EXPECT_TRUE(WaitFor([&] { return relay.RelayEvent() == TransportEventKind::kDisconnect; }));
    EXPECT_NE(console.Get().find("Warning: Cannot connect to relay server after {3} attempt\n"), std::string::npos);
    int requests = 0;
    std::vector<uint8_t> request;
    while (server.Read(request, 20))
        ++requests;
    EXPECT_EQ(requests, 2);
}

TEST(TransportRelay, RelayPacketsFromAnotherPortChangeNothing)
{
    FakeRelayServer server;
    FakeRelayServer forger;
    RelayHost relay;
    ASSERT_TRUE(relay.Register(server.port));
    std::vector<uint8_t> request;
    ASSERT_TRUE(server.Read(request));
    // A forged answer from another port must not register the host ...
    forger.from = server.from;
    forger.Answer(Response(3, 3));
    usleep(100000);
    EXPECT_EQ(relay.RelayEvent(), TransportEventKind::kNothing);
    server.Answer(Response(7, 7));
    ASSERT_TRUE(WaitFor([&] { return relay.RelayEvent() == TransportEventKind::kConnect; }));
    // ... nor a forged disconnect end its registration; the server's own one does.
    std::vector<uint8_t> disconnect = {0, 0, 6};
    const uint8_t* network = reinterpret_cast<const uint8_t*>(&kNetwork);
    disconnect.insert(disconnect.end(), network, network + 8);
    forger.Answer(disconnect);
    usleep(100000);
    EXPECT_EQ(relay.RelayEvent(), TransportEventKind::kNothing);
    server.Answer(disconnect);
    EXPECT_TRUE(WaitFor([&] { return relay.RelayEvent() == TransportEventKind::kDisconnect; }));
}

// A relay server that serves itself on its own thread: hosts register (type 5 with connection id
// 0) and get the next relay id twice; a connection's request (type 5 with its id) gets the
// registered host's id as A and a new id for itself as B; any datagram that starts with a relay
// prefix goes, without the prefix, to the address known for the prefix's second id.
class ForwardingRelay
{
public:
    ForwardingRelay() : m_Thread([this] { Serve(); }) {}
    ~ForwardingRelay()
    {
        m_Stop.store(true);
        m_Thread.join();
    }
    int Port() const { return m_Socket.port; }
    std::vector<std::vector<uint8_t>> Received()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Received;
    }
    // Datagrams that were neither relay packets nor prefixed.
    int Unprefixed()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Unprefixed;
    }

private:
    void Serve()
    {
        while (!m_Stop.load())
        {
            std::vector<uint8_t> bytes;
            if (!m_Socket.Read(bytes, 5))
                continue;
            const sockaddr_in from = m_Socket.from;
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Received.push_back(bytes);
            if (bytes.size() >= 5 && bytes[0] == 0 && bytes[1] == 0 && bytes[2] >= 5 && bytes[2] <= 7)
            {
                if (bytes[2] == 5 && bytes.size() == 27)
                    Assign(bytes, from);
                continue;
            }
            if (bytes.size() < 4 || (bytes[0] == 0 && bytes[1] == 0))
            {
                ++m_Unprefixed;
                continue;
            }
            const uint16_t to = uint16_t((bytes[2] << 8) | bytes[3]);
            for (const auto& known : m_Known)
                if (known.first == to)
                    (void)sendto(m_Socket.descriptor, bytes.data() + 4, bytes.size() - 4, 0, reinterpret_cast<const sockaddr*>(&known.second),
                                 sizeof(known.second));
        }
    }
    void Assign(const std::vector<uint8_t>& request, const sockaddr_in& from)
    {
        const uint16_t asking = uint16_t((request[25] << 8) | request[26]);
        const uint16_t id = m_NextId++;
        m_Known.emplace_back(id, from);
        const uint16_t a = asking == 0 ? id : m_Known.front().first;
        const std::vector<uint8_t> answer = {0, 0, 5, 0, uint8_t(asking >> 8), uint8_t(asking), uint8_t(a >> 8), uint8_t(a), uint8_t(id >> 8), uint8_t(id)};
        (void)sendto(m_Socket.descriptor, answer.data(), answer.size(), 0, reinterpret_cast<const sockaddr*>(&from), sizeof(from));
    }

    FakeRelayServer m_Socket;
    std::atomic<bool> m_Stop{false};
    std::mutex m_Mutex;
    std::vector<std::vector<uint8_t>> m_Received;
    std::vector<std::pair<uint16_t, sockaddr_in>> m_Known;
    uint16_t m_NextId = 7;
    int m_Unprefixed = 0;
    std::thread m_Thread;
};

struct ReceivedData
{
    int32_t hostId = -1;
    uint16_t connectionId = 0;
    std::string text;
};

// Polls Receive until a data event arrived; other events are left out.
bool ReceiveData(TransportManager& manager, ReceivedData& data)
{
    return WaitFor([&] {
        uint8_t channel = 0, error = 0;
        int32_t received = 0;
        uint8_t buffer[256];
        if (manager.Receive(&data.hostId, &data.connectionId, &channel, buffer, sizeof(buffer), &received, &error) != TransportEventKind::kData)
            return false;
        data.text.assign(reinterpret_cast<const char*>(buffer), size_t(received));
        return true;
    });
}

TEST(TransportRelay, TwoHostsExchangeDataThroughTheRelayWithThePrefixOnEveryPacket)
{
    ForwardingRelay server;
    RelayHost relay;  // host B, registered at the relay as 7
    ASSERT_TRUE(relay.Register(server.Port()));
    ASSERT_TRUE(WaitFor([&] { return relay.RelayEvent() == TransportEventKind::kConnect; }));
    TransportManager& manager = relay.manager;
    ConnectionConfig config;
    (void)AddChannel(config, kQosReliable);
    const int32_t hostA = manager.AddHost(HostTopology(config, 2), "127.0.0.1", 0);
    uint8_t error = 0;
    const uint16_t id = manager.ConnectToNetworkPeer(hostA, "127.0.0.1", server.Port(), 0, 7, kNetwork, 21, 3, 0, &error, 0.0f);
    ASSERT_NE(id, 0);
    EXPECT_EQ(error, 0);

    const std::vector<Event> connected = ReceiveEvents(manager, 2);
    ASSERT_EQ(connected.size(), 2u);
    uint16_t idAtB = 0;
    for (const Event& event : connected)
    {
        EXPECT_EQ(event.kind, TransportEventKind::kConnect);
        if (event.hostId == relay.host)
            idAtB = event.connectionId;
    }
    ASSERT_NE(idAtB, 0);
    ASSERT_TRUE(manager.Send(hostA, id, 0, "ping", 4, &error));
    ReceivedData atB;
    ASSERT_TRUE(ReceiveData(manager, atB));
    EXPECT_EQ(atB.hostId, relay.host);
    EXPECT_EQ(atB.text, "ping");
    ASSERT_TRUE(manager.Send(relay.host, idAtB, 0, "pong", 4, &error));
    ReceivedData atA;
    ASSERT_TRUE(ReceiveData(manager, atA));
    EXPECT_EQ(atA.hostId, hostA);
    EXPECT_EQ(atA.text, "pong");

    // B's peer is the relay server, and the peer's relay id is the one the server gave A's connection.
    char address[64] = {};
    int32_t port = 0;
    uint64_t network = 0;
    uint16_t peerRelayId = 0;
    ASSERT_TRUE(manager.GetConnectionInfo(relay.host, idAtB, address, sizeof(address), &port, &error, &network, &peerRelayId));
    EXPECT_EQ(port, server.Port());
    EXPECT_EQ(network, kNetwork);
    EXPECT_EQ(peerRelayId, 8);

    ASSERT_TRUE(manager.Disconnect(hostA, id, &error));
    const std::vector<Event> closed = ReceiveEvents(manager, 2);
    ASSERT_EQ(closed.size(), 2u);
    EXPECT_EQ(closed[0].kind, TransportEventKind::kDisconnect);
    EXPECT_EQ(closed[1].kind, TransportEventKind::kDisconnect);

    const std::vector<std::vector<uint8_t>> received = server.Received();
    EXPECT_EQ(server.Unprefixed(), 0);
    bool askedForIds = false, connectedThroughRelay = false, closedThroughRelay = false;
    for (const std::vector<uint8_t>& bytes : received)
    {
        if (bytes.size() == 27 && bytes[2] == 5 && bytes[26] == id)
        {
            askedForIds = true;
            EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 3, bytes.begin() + 7), (std::vector<uint8_t>{0, 1, 1, 0}));
            EXPECT_EQ(bytes[24], 3);  // node id
        }
        // A's requests: its prefix (8 to 7), then 31 bytes of type 2 naming both ids and the network.
        if (bytes.size() == 4 + 31 && bytes[4 + 2] == 2)
        {
            connectedThroughRelay = true;
            EXPECT_EQ(Hex(bytes, 0, 4), "00080007");
            EXPECT_EQ(Hex(bytes, 4 + 19, 4), "00080007");
            uint64_t carried = 0;
            memcpy(&carried, bytes.data() + 4 + 23, 8);
            EXPECT_EQ(carried, kNetwork);
        }
        if (bytes.size() == 4 + 16 && bytes[4 + 2] == 3)
        {
            closedThroughRelay = true;
            EXPECT_EQ(Hex(bytes, 0, 4), "00080007");
        }
    }
    EXPECT_TRUE(askedForIds);
    EXPECT_TRUE(connectedThroughRelay);
    EXPECT_TRUE(closedThroughRelay);
}

std::vector<uint8_t> ConnectionResponse(uint8_t code, uint16_t connection, uint16_t a, uint16_t b)
{
    return {0, 0, 5, code, uint8_t(connection >> 8), uint8_t(connection), uint8_t(a >> 8), uint8_t(a), uint8_t(b >> 8), uint8_t(b)};
}

TEST(TransportRelay, AnUnansweredRelayConnectEndsWithErrorSixAndADisconnect)
{
    FakeRelayServer server;
    RelayHost peer(3, 20);
    ConsoleText console;
    const uint16_t id = peer.ConnectToPeer(server.port);
    ASSERT_NE(id, 0);
    const std::vector<Event> events = ReceiveEvents(peer.manager, 1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, TransportEventKind::kDisconnect);
    EXPECT_EQ(events[0].connectionId, id);
    EXPECT_EQ(events[0].error, kTimedOut);
    EXPECT_NE(console.Get().find("Log: cannot connect to relay server after 3 attempt to address {127.0.0.1:" + std::to_string(server.port) + "}\n"),
              std::string::npos);
    int requests = 0;
    std::vector<uint8_t> request;
    while (server.Read(request, 20))
        ++requests;
    EXPECT_EQ(requests, 2);
}

// The console is read only once an event of the game has followed the lines asked for: the
// reactor and the workers print them on their own threads.
TEST(TransportRelay, RelayAnswersForAConnectionThatMustNotCount)
{
    FakeRelayServer server;
    FakeRelayServer forger;
    RelayHost peer;
    ConsoleText console;
    const uint16_t id = peer.ConnectToPeer(server.port);
    std::vector<uint8_t> request;
    ASSERT_TRUE(server.Read(request));
    ASSERT_EQ(request.size(), 27u);
    // A connection id equal to the slot count names no connection.
    const uint16_t slots = peer.manager.ActiveHost(peer.host)->slotCount;
    server.Answer(ConnectionResponse(0, slots, 7, 8));
    // From another port: not the relay server the connection asked, so no handshake through the
    // relay starts (it would send its prefixed connect request to the server).
    forger.from = server.from;
    forger.Answer(ConnectionResponse(0, id, 7, 8));
    std::vector<uint8_t> next;
    EXPECT_FALSE(server.Read(next, 200)) << "a datagram of " << next.size() << " bytes went out";
    // The server's own refusal ends the connection.
    server.Answer(ConnectionResponse(3, id, 0, 0));
    const std::vector<Event> events = ReceiveEvents(peer.manager, 1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, TransportEventKind::kDisconnect);
    EXPECT_NE(console.Get().find("Log: malformed connection packet from relay come in, connection id is not in the allowed range\n"),
              std::string::npos);
    EXPECT_NE(console.Get().find("Error: relay connection request for connection {" + std::to_string(id) + "} failed with error code {3}\n"),
              std::string::npos);
}

TEST(TransportRelay, ARelayAnswerForADirectConnectionIsInTheWrongState)
{
    FakeRelayServer server;
    RelayHost peer;
    ConsoleText console;
    uint8_t error = 0;
    const uint16_t id = peer.manager.Connect(peer.host, "127.0.0.1", server.port, 0, &error);
    std::vector<uint8_t> request;
    ASSERT_TRUE(server.Read(request));
    ASSERT_EQ(request.size(), 19u);
    server.Answer(ConnectionResponse(0, id, 7, 8));
    // Then the peer refuses for want of a slot, which the game hears of after the answer's line.
    server.Answer({0, 0, 3, 0, 0, 0, 0, 0, 0, uint8_t(id >> 8), uint8_t(id), 0, 1, 0, 3, 4});
    const std::vector<Event> events = ReceiveEvents(peer.manager, 1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, TransportEventKind::kDisconnect);
    EXPECT_NE(console.Get().find("Error: receive relay packet for connection {" + std::to_string(id) + "} which in the wrong state {1}\n"),
              std::string::npos);
}

// A connect request that arrives through the relay is answered through it, the prefix turned
// round: the requester's peer id (offset 21) first, its own id (offset 19) second.
TEST(TransportRelay, ARequestThroughTheRelayIsAnsweredWithThePrefixTurnedRound)
{
    struct Case
    {
        const char* name;
        bool goodChecksum;
        uint8_t answerType;
        size_t answerLength;  // after the prefix
    };
    const Case cases[] = {
        {"accepted with a ping", true, 4, 27},
        {"refused for its channel checksum", false, 3, 16},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FakeRelayServer server;
        RelayHost relay;
        uint32_t checksum = relay.manager.ActiveHost(relay.host)->topology.defaultConfig.ChannelConfigChecksum;
        if (!c.goodChecksum)
            checksum = ~checksum;
        std::vector<uint8_t> request = {0, 0, 2, 0, 1, 0x35, 0x9b, 0, 1, 0, 0, 1, 0, 3, 0};
        const uint8_t* sum = reinterpret_cast<const uint8_t*>(&checksum);
        request.insert(request.end(), sum, sum + 4);
        request.insert(request.end(), {0, 9, 0, 7});
        const uint8_t* network = reinterpret_cast<const uint8_t*>(&kNetwork);
        request.insert(request.end(), network, network + 8);
        ASSERT_EQ(request.size(), 31u);
        server.from.sin_family = AF_INET;
        server.from.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        server.from.sin_port = htons(uint16_t(HostPort(relay.manager, relay.host)));
        server.Answer(request);
        std::vector<uint8_t> answer;
        ASSERT_TRUE(server.Read(answer));
        ASSERT_EQ(answer.size(), 4 + c.answerLength);
        EXPECT_EQ(Hex(answer, 0, 4), "00070009");
        EXPECT_EQ(answer[4 + 2], c.answerType);
    }
}
}
