// Two peers of the kit in one process, over the loopback address.
#include "Modules/Networking/RakLite/MessageIdentifiers.h"
#include "Modules/Networking/RakLite/RakPeer.h"
#include <gtest/gtest.h>
#include <chrono>
#include <thread>
#include <vector>

using namespace raklite;

namespace
{
struct Received
{
    uint8_t id;
    SystemAddress from;
    std::vector<uint8_t> bytes;
};

// Services both peers until `done` holds or the wait (ten times what any step needs) runs out.
template<class Done>
bool PumpUntil(RakPeer& a, std::vector<Received>& gotA, RakPeer& b, std::vector<Received>& gotB, Done done, int milliseconds = 10000)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!done())
    {
        if (std::chrono::steady_clock::now() > until)
            return false;
        for (auto [peer, got] : {std::pair{&a, &gotA}, std::pair{&b, &gotB}})
            while (Packet* packet = peer->Receive())
            {
                got->push_back({packet->data()[0], packet->systemAddress, std::vector<uint8_t>(packet->data(), packet->data() + packet->length())});
                peer->DeallocatePacket(packet);
            }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool Has(const std::vector<Received>& got, uint8_t id)
{
    for (const Received& r : got)
        if (r.id == id)
            return true;
    return false;
}

struct Pair
{
    RakPeer server, client;
    std::vector<Received> atServer, atClient;
    uint16_t port = 0;

    void Start(uint16_t incoming, const char* serverPassword = "")
    {
        ASSERT_TRUE(server.Startup(4, 0));
        server.SetMaximumIncomingConnections(incoming);
        server.SetIncomingPassword(serverPassword, uint32_t(strlen(serverPassword)));
        ASSERT_TRUE(client.Startup(2, 0));
        port = server.GetInternalID().port;
        ASSERT_NE(port, 0);
    }
    bool Connect(const char* password = "")
    {
        return client.Connect("127.0.0.1", port, reinterpret_cast<const uint8_t*>(password), uint32_t(strlen(password)));
    }
    template<class Done> bool Pump(Done done) { return PumpUntil(server, atServer, client, atClient, done); }
};

struct Call
{
    std::vector<uint8_t> bits;
    uint32_t bitCount = 0;
    uint64_t timestamp = 0;
    SystemAddress sender;
    int calls = 0;
};

void RecordCall(const RPCParameters& parameters)
{
    Call& call = *static_cast<Call*>(parameters.userData);
    call.bits.assign(parameters.input, parameters.input + (parameters.numberOfBitsOfData + 7) / 8);
    call.bitCount = parameters.numberOfBitsOfData;
    call.timestamp = parameters.remoteTimestamp;
    call.sender = parameters.sender;
    ++call.calls;
}
} // namespace

TEST(RakPeer, ConnectsSendsCallsAndReportsTheClose)
{
    Pair pair;
    pair.Start(2);
    ASSERT_TRUE(pair.Connect());
    ASSERT_TRUE(pair.Pump([&] { return Has(pair.atClient, kIdConnectionRequestAccepted) && Has(pair.atServer, kIdNewIncomingConnection); }));
    EXPECT_EQ(pair.server.NumberOfConnections(), 1);
    const SystemAddress client = pair.atServer.back().from;
    EXPECT_TRUE(pair.server.IsConnected(client));
    EXPECT_NE(pair.server.GetGuidText(client), "0");
    EXPECT_STREQ(pair.server.GetGuidText(SystemAddress()).c_str(), pair.client.GetGuidText(pair.atClient.back().from).c_str());

    const uint8_t message[3] = {200, 1, 2};
    ASSERT_TRUE(pair.client.Send(message, 3, kHighPriority, kReliableOrdered, 0, pair.atClient.back().from, false));
    ASSERT_TRUE(pair.Pump([&] { return Has(pair.atServer, 200); }));
    EXPECT_EQ(pair.atServer.back().bytes, std::vector<uint8_t>(message, message + 3));

    Call call;
    pair.server.RegisterAsRemoteProcedureCall("Hello", &RecordCall, &call);
    BitStream parameters;
    parameters.WriteU32(0xCAFEF00Du);
    parameters.Write1();
    ASSERT_TRUE(pair.client.RPC("Hello", parameters, kHighPriority, kReliableOrdered, 0, pair.atClient.back().from, false, true, 4242));
    ASSERT_TRUE(pair.Pump([&] { return Has(pair.atServer, kIdTimestamp); }));
    core::string error;
    const Received& rpc = pair.atServer.back();
    ASSERT_TRUE(pair.server.HandleRPCPacket(rpc.bytes.data(), uint32_t(rpc.bytes.size()), rpc.from, error)) << error.c_str();
    EXPECT_EQ(call.calls, 1);
    EXPECT_EQ(call.bitCount, 33u);
    EXPECT_EQ(call.timestamp, 4242u);
    EXPECT_EQ(call.sender, client);
    EXPECT_EQ(call.bits[0], 0xCA);
    EXPECT_EQ(call.bits[4], 0x80);

    pair.client.CloseConnection(pair.atClient.back().from, true);
    ASSERT_TRUE(pair.Pump([&] { return Has(pair.atServer, kIdDisconnectionNotification); }));
    EXPECT_EQ(pair.server.NumberOfConnections(), 0);
}

TEST(RakPeer, HeldSendsLeaveTogetherWhenReleasedAndAreCountedByTheirId)
{
    Pair pair;
    pair.Start(2);
    ASSERT_TRUE(pair.Connect());
    ASSERT_TRUE(pair.Pump([&] { return Has(pair.atClient, kIdConnectionRequestAccepted) && Has(pair.atServer, kIdNewIncomingConnection); }));
    const SystemAddress client = pair.atServer.back().from;

    // Two holds, as nested passes take them: nothing leaves until the outer one is given back.
    pair.server.HoldSends();
    pair.server.HoldSends();
    const uint8_t plain[2] = {200, 1};
    const uint8_t stamped[10] = {kIdTimestamp, 0, 0, 0, 0, 0, 0, 0, 9, 200};
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(pair.server.Send(i == 1 ? stamped : plain, i == 1 ? 10 : 2, kHighPriority, kReliableOrdered, 0, client, false));
    pair.server.ReleaseSends();
    std::vector<Received> early;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while (std::chrono::steady_clock::now() < until)
        while (Packet* packet = pair.client.Receive())
        {
            early.push_back({packet->data()[0], packet->systemAddress, {}});
            pair.client.DeallocatePacket(packet);
        }
    EXPECT_TRUE(early.empty());

    pair.server.ReleaseSends();
    pair.server.ReleaseSends();  // one release too many changes nothing
    size_t arrived = 0;
    ASSERT_TRUE(pair.Pump([&] {
        arrived = 0;
        for (const Received& r : pair.atClient)
            arrived += r.id == 200 || r.id == kIdTimestamp ? 1 : 0;
        return arrived == 3;
    }));
    EXPECT_EQ(pair.server.MessagesSent(200), 3u);
    EXPECT_EQ(pair.client.MessagesReceived(200), 3u);
    EXPECT_EQ(pair.server.MessagesSent(kIdTimestamp), 0u);

    // Without a hold a send leaves at once.
    ASSERT_TRUE(pair.server.Send(plain, 2, kHighPriority, kReliableOrdered, 0, client, false));
    ASSERT_TRUE(pair.Pump([&] { return pair.client.MessagesReceived(200) == 4; }));
}

TEST(RakPeer, RefusalsArriveAsTheirIds)
{
    struct Case { uint16_t incoming; const char* serverPassword; const char* clientPassword; uint8_t expected; };
    const Case cases[] = {
        {2, "secret", "wrong", kIdInvalidPassword},
        {2, "secret", "", kIdInvalidPassword},
        {0, "", "", kIdNoFreeIncomingConnections},
        {2, "secret", "secret", kIdConnectionRequestAccepted},
    };
    for (const Case& c : cases)
    {
        Pair pair;
        pair.Start(c.incoming, c.serverPassword);
        ASSERT_TRUE(pair.Connect(c.clientPassword));
        ASSERT_TRUE(pair.Pump([&] { return !pair.atClient.empty(); }));
        EXPECT_EQ(pair.atClient.front().id, c.expected) << c.clientPassword;
        EXPECT_EQ(Has(pair.atServer, kIdNewIncomingConnection), c.expected == kIdConnectionRequestAccepted);
    }
}

TEST(RakPeer, AnAttemptNobodyAnswersFails)
{
    RakPeer listener;  // bound, so the port is taken, but never serviced: it answers nothing
    ASSERT_TRUE(listener.Startup(1, 0));
    RakPeer client, idle;
    std::vector<Received> got, none;
    ASSERT_TRUE(client.Startup(1, 0));
    ASSERT_TRUE(client.Connect("127.0.0.1", listener.GetInternalID().port, nullptr, 0, 3, 100));
    ASSERT_TRUE(PumpUntil(client, got, idle, none, [&] { return !got.empty(); }));
    EXPECT_EQ(got.front().id, kIdConnectionAttemptFailed);
}

TEST(RakPeer, APortIsListenedOnOnceAndPingsArePonged)
{
    RakPeer first, second;
    ASSERT_TRUE(first.Startup(34, 0));
    EXPECT_EQ(first.GetMaximumNumberOfPeers(), 34);
    EXPECT_FALSE(first.Startup(2, 0));
    EXPECT_FALSE(second.Startup(2, first.GetInternalID().port));
    EXPECT_FALSE(second.IsActive());

    ASSERT_TRUE(second.Startup(2, 0));
    std::vector<Received> atFirst, atSecond;
    ASSERT_TRUE(second.Ping("127.0.0.1", first.GetInternalID().port));
    ASSERT_TRUE(PumpUntil(first, atFirst, second, atSecond, [&] { return Has(atSecond, kIdPong); }));
    EXPECT_EQ(atSecond.front().from.port, first.GetInternalID().port);
    EXPECT_TRUE(atFirst.empty());
}

TEST(RakPeer, MalformedCallsAreRefusedWithAReason)
{
    RakPeer peer;
    Call call;
    peer.RegisterAsRemoteProcedureCall("F", &RecordCall, &call);
    struct Case { std::vector<uint8_t> bytes; };
    const Case cases[] = {
        {{kIdRemoteProcedureCall}},
        {{kIdRemoteProcedureCall, 0}},
        {{kIdRemoteProcedureCall, 5, 'F'}},
        {{kIdRemoteProcedureCall, 1, 'F', 0x00}},           // a bit count that does not fit what follows
        {{kIdRemoteProcedureCall, 1, 'G', 0xF0}},           // no handler of that name (count 0)
    };
    for (const Case& c : cases)
    {
        core::string error;
        EXPECT_FALSE(peer.HandleRPCPacket(c.bytes.data(), uint32_t(c.bytes.size()), SystemAddress(), error));
        EXPECT_FALSE(error.empty());
    }
    const uint8_t empty[] = {kIdRemoteProcedureCall, 1, 'F', 0xF0};
    core::string error;
    EXPECT_TRUE(peer.HandleRPCPacket(empty, sizeof(empty), SystemAddress(), error));
    EXPECT_EQ(call.calls, 1);
    EXPECT_EQ(call.bitCount, 0u);
}
