// A host's registration with a relay server, against a relay server played by the test on a
// loopback socket: the requests it sends, the answers it takes, and the packets it must ignore.
#include <netinet/in.h>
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
}
