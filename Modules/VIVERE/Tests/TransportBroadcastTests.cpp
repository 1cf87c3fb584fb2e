// LAN discovery between two hosts of one manager. The announcement's addresses come from the
// test's own lister, the loopback address, so nothing leaves the machine.
#include "Modules/NetworkSockets/BroadcastAddresses.h"
#include "Modules/VIVERE/Tests/TransportTestSupport.h"

using namespace transport_test;

namespace
{
HostTopology OneChannelTopology()
{
    ConnectionConfig config;
    (void)AddChannel(config, kQosReliable);
    return HostTopology(config, 2);
}

struct Announcing
{
    Announcing()
    {
        SetBroadcastAddressListerForTesting(&ListLoopbackAddressOnly);
        manager = new TransportManager();
        SetBroadcastAddressListerForTesting(nullptr);
        announcer = manager->AddHost(OneChannelTopology(), "127.0.0.1", 0);
        listener = manager->AddHost(OneChannelTopology(), "127.0.0.1", 0);
        listenerPort = HostPort(*manager, listener);
    }
    ~Announcing() { delete manager; }

    // The next event of the listening host within the bound.
    TransportEventKind NextListenerEvent(uint32_t boundMs)
    {
        TransportEventKind kind = TransportEventKind::kNothing;
        WaitFor([&] {
            uint16_t connection = 0;
            uint8_t channel = 0, buffer[16], error = 0;
            int32_t received = 0;
            kind = manager->ReceiveFromHost(listener, &connection, &channel, buffer, sizeof(buffer), &received, &error);
            return kind != TransportEventKind::kNothing;
        }, boundMs);
        return kind;
    }

    TransportManager* manager = nullptr;
    int32_t announcer = -1;
    int32_t listener = -1;
    int listenerPort = -1;
};

TEST(TransportBroadcast, AMatchingAnnouncementBringsItsSenderAndPayload)
{
    Announcing lan;
    uint8_t error = 0;
    ASSERT_TRUE(lan.manager->SetBroadcastCredentials(lan.listener, 1, 2, 3, &error));
    ASSERT_TRUE(lan.manager->StartBroadcastDiscovery(lan.announcer, lan.listenerPort, 1, 2, 3, "hello", 5, 100, &error));
    EXPECT_TRUE(lan.manager->IsBroadcastDiscoveryRunning());
    ASSERT_EQ(lan.NextListenerEvent(kWaitBoundMs), TransportEventKind::kBroadcast);

    char address[64] = {};
    int32_t port = 0;
    ASSERT_TRUE(lan.manager->GetBroadcastConnectionInfo(lan.listener, address, sizeof(address), &port, &error));
    EXPECT_STREQ(address, "127.0.0.1");
    EXPECT_EQ(port, HostPort(*lan.manager, lan.announcer));
    uint8_t payload[8] = {};
    int32_t received = 0;
    EXPECT_EQ(lan.manager->GetBroadcastConnectionMessage(lan.listener, payload, 4, &received, &error), 0);
    EXPECT_EQ(error, kTooLong);
    EXPECT_EQ(received, 5);
    EXPECT_EQ(lan.manager->GetBroadcastConnectionMessage(lan.listener, payload, sizeof(payload), &received, &error), 5);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(payload), 5), "hello");

    lan.manager->StopBroadcastDiscovery();
    EXPECT_TRUE(WaitFor([&] { return !lan.manager->IsBroadcastDiscoveryRunning(); }));
}

TEST(TransportBroadcast, WrongCredentialsQueueNothing)
{
    Announcing lan;
    uint8_t error = 0;
    ASSERT_TRUE(lan.manager->SetBroadcastCredentials(lan.listener, 1, 2, 4, &error));
    ConsoleText console;
    ASSERT_TRUE(lan.manager->StartBroadcastDiscovery(lan.announcer, lan.listenerPort, 1, 2, 3, "hello", 5, 10, &error));
    TransportHost& listener = *lan.manager->ActiveHost(lan.listener);
    EXPECT_TRUE(WaitFor([&] { return listener.remoteWarnings.Total() > 0; }));
    EXPECT_EQ(lan.NextListenerEvent(300), TransportEventKind::kNothing);
    EXPECT_FALSE(lan.manager->GetBroadcastConnectionInfo(lan.listener, nullptr, 0, nullptr, &error));
    EXPECT_EQ(error, kBadRequest);
    // The console is read once the reactor that printed to it has ended.
    delete lan.manager;
    lan.manager = nullptr;
    EXPECT_NE(console.Get().find("incoming broadcast packet has wrong credentials\n"), std::string::npos);
}

TEST(TransportBroadcast, StartRefusals)
{
    Announcing lan;
    std::vector<uint8_t> payload(1952);
    struct Case
    {
        const char* name;
        int32_t port;
        int32_t key;
        int32_t length;
        uint8_t error;
        const char* message;
    };
    const char* const parameters =
        "check parameters, all parameters should be > 0 and broadcastPort < 0xFFFF, key, version, subversion < 0xFFFFFFFF";
    const Case cases[] = {
        {"port 65535", 65535, 1, 0, kBadRequest, parameters},
        {"port 0", 0, 1, 0, kBadRequest, parameters},
        {"key -1", 47777, -1, 0, kBadRequest, parameters},
        {"payload 1952", 47777, 1, 1952, kTooLong, "Broadcast message is too long to be sent"},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        uint8_t error = 0;
        EXPECT_FALSE(lan.manager->StartBroadcastDiscovery(lan.announcer, c.port, c.key, 2, 3, payload.data(), c.length, 100, &error)) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
        EXPECT_TRUE(log.Contains(c.message)) << c.name;
    }
    uint8_t error = 0;
    ASSERT_TRUE(lan.manager->StartBroadcastDiscovery(lan.announcer, 65534, 0, 0, 0, payload.data(), 1951, 100, &error));
    LogCapture log;
    EXPECT_FALSE(lan.manager->StartBroadcastDiscovery(lan.announcer, 65534, 0, 0, 0, nullptr, 0, 100, &error));
    EXPECT_EQ(error, kBadRequest);
    EXPECT_TRUE(log.Contains("Broadcast discovery has been already running"));
}
}
