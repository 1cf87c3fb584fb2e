// Network managers in one process over the loopback address: a server, a client, and raw kit peers
// that play a hostile client, a hostile server or the relay proxy. Script messages are recorded by
// a listener component on one game object.
#include "Modules/Networking/NetworkManager.h"
#include "Modules/Networking/NetworkMessages.h"
#include "Modules/Networking/NetworkView.h"
#include "Modules/Networking/RakLite/MessageIdentifiers.h"
#include "Modules/Networking/RakLite/NatPunchthroughClient.h"
#include "Modules/Networking/RakLite/RakPeer.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Settings/TimeManager.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "Runtime/Testing/Objects/SceneBuilding.h"
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <chrono>
#include <functional>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using raklite::BitStream;
using raklite::RakPeer;
using raklite::SystemAddress;

namespace networktests
{
// The list is built on the first call and shared by the whole process, so an entry does not say
// which manager sent it. Tests tell server and client apart by the message itself.
std::vector<std::string>& Events()
{
    static std::vector<std::string> events;
    return events;
}

// The component holds no data. It exists so that a game object carries a type for which the script
// messages below are registered.
class NetworkEventListener : public Component
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(NetworkEventListener, Component)
public:
    NetworkEventListener(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}
};

// The message is a template argument, so each registration gets its own function that knows its
// message's name without any lookup. A message with an int becomes "OnPlayerConnected 1", one
// without stays "OnConnectedToServer".
template<const MessageIdentifier* Message>
void Record(Object*, int32_t, MessageData& data)
{
    std::string event = Message->messageName;
    if (data.type == GetIntMessageParameterType())
        event += " " + std::to_string(data.intValue);
    Events().push_back(event);
}

// Runs as the class's initialize callback. The parameter type given with each message should match
// what is sent: Record appends a number just for the int type, and the tests compare the whole
// text.
static void InitializeNetworkEventListener()
{
    MessageHandler& handler = GetMessageHandler();
    const RTTI* type = NetworkEventListener::GetTypeStatic();
    handler.RegisterMessageCallback(type, kOnServerInitialized, &Record<&kOnServerInitialized>, GetIntMessageParameterType());
    handler.RegisterMessageCallback(type, kOnPlayerConnected, &Record<&kOnPlayerConnected>, GetIntMessageParameterType());
    handler.RegisterMessageCallback(type, kOnPlayerDisconnected, &Record<&kOnPlayerDisconnected>, GetIntMessageParameterType());
    handler.RegisterMessageCallback(type, kOnConnectedToServer, &Record<&kOnConnectedToServer>, nullptr);
    handler.RegisterMessageCallback(type, kOnDisconnectedFromServer, &Record<&kOnDisconnectedFromServer>, GetIntMessageParameterType());
    handler.RegisterMessageCallback(type, kOnFailedToConnect, &Record<&kOnFailedToConnect>, GetIntMessageParameterType());
}

IMPLEMENT_OBJECT_CLASS(NetworkEventListener, {.persistentTypeID = kFirstTestPersistentTypeID + 5301, .callbacks = {.initialize = InitializeNetworkEventListener}})
} // namespace networktests

using networktests::Events;

namespace
{
// Compares the whole string, number included, so "OnPlayerConnected 1" is not satisfied by
// "OnPlayerConnected 12". Nothing is consumed: an old entry keeps answering true until the list is
// cleared, which is why some tests clear it midway.
bool HasEvent(const std::string& event)
{
    for (const std::string& e : Events())
        if (e == event)
            return true;
    return false;
}

// Runs the managers' frames and services the raw peers (collecting their packets) until `done`
// holds, waiting at most ten times what any step needs.
struct Pump
{
    // Not owned. They run in list order, so with the fixture's default the server's frame comes
    // before the client's.
    std::vector<NetworkManager*> managers;
    // Each raw peer is paired with the list that collects its packets. Both are usually locals of
    // a test, so they must live for as long as the test pumps.
    std::vector<std::pair<RakPeer*, std::vector<std::vector<uint8_t>>*>> raws;

    // The condition is tested before the first step, so one that already holds costs no frame, and
    // tested once per round, so it may itself do work such as servicing another peer. False means
    // the time ran out.
    bool Until(const std::function<bool()>& done, int milliseconds = 10000)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > until)
                return false;
            Step();
        }
        return true;
    }
    // One round: the managers' frames first, then each raw peer is drained completely, then a
    // short sleep so that the loop does not spin while packets travel.
    void Step()
    {
        for (NetworkManager* manager : managers)
            manager->NetworkUpdate();
        for (auto& [peer, got] : raws)
            while (raklite::Packet* packet = peer->Receive())
            {
                // The bytes are copied because the packet goes back to its peer on the next line.
                // What the tests look at later no longer depends on the kit's buffers.
                got->emplace_back(packet->data(), packet->data() + packet->length());
                peer->DeallocatePacket(packet);
            }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Steps for a while so that anything in flight has arrived and been handled.
    void Settle()
    {
        // Needed before checking that something did not happen: absence can't be waited for with a
        // condition, so time is simply allowed to pass while everyone is serviced.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(150);
        while (std::chrono::steady_clock::now() < until)
            Step();
    }
};

// Looks at the first byte alone. A message behind a timestamp prefix starts with the timestamp's
// id and is not found here; CountId reads past that prefix.
bool Got(const std::vector<std::vector<uint8_t>>& packets, uint8_t id)
{
    for (const auto& p : packets)
        if (!p.empty() && p[0] == id)
            return true;
    return false;
}

// The result of the parse is dropped because the text is a fixed, well-formed address. Tests use
// the value both as a target for sends and as the address they expect back.
SystemAddress Loopback(uint16_t port)
{
    SystemAddress address;
    (void)address.SetFromText("127.0.0.1", port);
    return address;
}

// Gives each test two fresh, reset managers, a listener for their script messages and a pump that
// runs both. The peers talk through real sockets, so a test acts, pumps until the effect shows,
// and then checks.
class NetworkManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testclasses::EnsureObjectModel();
        listenerObject = &MakeTestGameObject("Listener", Vector3f(0, 0, 0), {networktests::NetworkEventListener::GetTypeStatic()});
        // Events of an earlier test, including those its own tear-down caused, are still in the
        // shared list and would satisfy HasEvent.
        Events().clear();
        server = NewObject<NetworkManager>();
        client = NewObject<NetworkManager>();
        server->Reset();
        client->Reset();
        pump.managers = {server, client};
    }
    void TearDown() override
    {
        // Both managers leave the network before they are destroyed, and the listener goes last,
        // so it still exists while the disconnects send their messages.
        server->Disconnect(0, true);
        client->Disconnect(0, true);
        DestroySingleObject(server);
        DestroySingleObject(client);
        DestroyObjectChecked(listenerObject, true);
    }
    // Listening on port 0 lets the system pick a free port, so runs do not collide; the port
    // really bound is read back from the peer. The check is an EXPECT because an ASSERT can't be
    // used in a function that returns a value.
    uint16_t StartServer(int32_t connections = 4)
    {
        EXPECT_EQ(server->InitializeServer(connections, 0, false), 0);
        return server->GetPeer().GetInternalID().port;
    }
    // A raw kit peer connected to the server, as a hostile client would be.
    void ConnectRaw(RakPeer& raw, std::vector<std::vector<uint8_t>>& got, uint16_t port)
    {
        ASSERT_TRUE(raw.Startup(2, 0));
        // Registered before the connect so that the pump services this peer while the handshake
        // runs. The fixture keeps pointers to both arguments, so they must outlive the pumping.
        pump.raws.push_back({&raw, &got});
        ASSERT_TRUE(raw.Connect("127.0.0.1", port, nullptr, 0));
        // A failed ASSERT leaves just this helper, not the test that called it. After success the
        // two are linked at the kit's level, but the server has no player for this peer until its
        // init arrives.
        ASSERT_TRUE(pump.Until([&] { return Got(got, raklite::kIdConnectionRequestAccepted); }));
    }

    // A raw kit peer that has joined the server as a player (its set-up has arrived).
    void JoinRaw(RakPeer& raw, std::vector<std::vector<uint8_t>>& got, uint16_t port)
    {
        // Joining takes two stages: the kit connection, then the init message that the server
        // answers with a set-up. Raw peers that join one after another become players 1, 2 and so
        // on.
        ConnectRaw(raw, got, port);
        BitStream init;
        WriteClientInit(init);
        ASSERT_TRUE(raw.Send(init, raklite::kHighPriority, raklite::kReliableOrdered, 0, Loopback(port), false));
        ASSERT_TRUE(pump.Until([&] { return Got(got, kNetMsgClientSetup); }));
    }

    GameObject* listenerObject = nullptr;
    NetworkManager* server = nullptr;
    NetworkManager* client = nullptr;
    Pump pump;
};
} // namespace

TEST_F(NetworkManagerTest, AfterConstructionNothingIsConnected)
{
    EXPECT_EQ(client->GetPeerType(), kDisconnected);
    EXPECT_EQ(client->GetPlayerID(), -1);
    EXPECT_EQ(client->GetSendingGroups(), 0u);
    EXPECT_TRUE(client->IsMessageQueueRunning());
    EXPECT_EQ(client->GetSendRate(), 15.0f);
    // Index -2 names no entry in the player list. With no connection the GUID is the text "0", the
    // port 0 and the address empty, so each of the three has its own empty value.
    EXPECT_STREQ(client->GetGUID(-2).c_str(), "0");
    EXPECT_EQ(client->GetPort(-2), 0);
    EXPECT_TRUE(client->GetIPAddress(-2).empty());
}

TEST_F(NetworkManagerTest, AClientConnectsIsSetUpAndLeaves)
{
    LogCapture log;
    // Raised before the start, because the line checked below is written while the server starts.
    server->SetDebugLevel(1);
    const uint16_t port = StartServer(32);
    EXPECT_TRUE(log.Contains("Running as server. Player ID is 0."));
    EXPECT_TRUE(HasEvent("OnServerInitialized 0"));
    // Of the 34 connections the peer is started with, 32 are open to incoming clients. The two
    // extra leave room for connections the server opens itself without taking a player's place.
    EXPECT_EQ(server->GetPeer().GetMaximumNumberOfPeers(), 34);
    EXPECT_EQ(server->GetPeer().GetMaximumIncomingConnections(), 32);

    // Zero means the attempt has started, not that it succeeded. The type stays kDisconnected on
    // the next line since the connection completes in later frames.
    ASSERT_EQ(client->ConnectToSingleIP("127.0.0.1", port, 0, ""), 0);
    EXPECT_EQ(client->GetPeerType(), kDisconnected);
    // The two events come from different managers and either may be first, so the wait covers both
    // before the state of either side is checked.
    ASSERT_TRUE(pump.Until([] { return HasEvent("OnConnectedToServer") && HasEvent("OnPlayerConnected 1"); }));
    EXPECT_EQ(client->GetPeerType(), kClient);
    EXPECT_EQ(client->GetPlayerID(), 1);
    // A client sees a single connection, the server, under player index 0. Its entry has an empty
    // guid, while the server's entry for the client must carry a real one.
    const dynamic_array<int32_t> connections = client->GetConnections();
    ASSERT_EQ(connections.size(), 1u);
    EXPECT_EQ(connections[0], 0);
    EXPECT_TRUE(client->GetPlayers()[0].guid.empty());
    ASSERT_EQ(server->GetPlayers().size(), 1u);
    EXPECT_EQ(server->GetPlayers()[0].playerIndex, 1);
    EXPECT_NE(server->GetPlayers()[0].guid, "0");
    // The client's batches cover the minimum of 100 view ids.
    EXPECT_EQ(client->GetViewIDAllocator().ReceivedBatchCount(), 2u);
    // Id 60 lies in a batch given to the client, and both sides have to name player 1 as its
    // owner; otherwise they would disagree on who may send for that view.
    EXPECT_EQ(client->FindOwner(NetworkViewID::MakeAllocatedViewID(60)), 1);
    EXPECT_EQ(server->FindOwner(NetworkViewID::MakeAllocatedViewID(60)), 1);

    client->Disconnect(200, true);
    // The client's own event is recorded by the time Disconnect returns, so no pumping is needed
    // here. The server learns of it over the network and has to be waited for.
    EXPECT_TRUE(HasEvent("OnDisconnectedFromServer 19"));
    ASSERT_TRUE(pump.Until([] { return HasEvent("OnPlayerDisconnected 1"); }));
    EXPECT_EQ(server->GetPlayers().size(), 0u);
}

TEST_F(NetworkManagerTest, StartAndConnectFailuresAnswerTheirCodes)
{
    LogCapture log;
    const uint16_t port = StartServer();
    // The running server holds this port, so the second bind fails. The answer is -2 and the
    // client must stay disconnected rather than half started.
    EXPECT_EQ(client->InitializeServer(4, port, false), -2);
    EXPECT_TRUE(log.Contains("Failed to initialize network interface. Is the listen port already in use?"));
    EXPECT_EQ(client->GetPeerType(), kDisconnected);

    // An empty host list has its own code, -4, and is refused before a connection is tried.
    EXPECT_EQ(client->ConnectToIPs(dynamic_array<core::string>(kMemNetwork), port, 0, ""), -4);
    EXPECT_TRUE(log.Contains("Empty host IP list given in Connect\n"));
    // Here the server's port is passed as the local port. The client's start fails on it, so the
    // remote port 1 plays no part in the result.
    EXPECT_EQ(client->ConnectToSingleIP("127.0.0.1", 1, port, ""), -2);
    EXPECT_TRUE(log.Contains("Failed to initialize network connection before connecting."));

    // Disconnecting while not connected tells scripts nothing.
    Events().clear();
    client->Disconnect(0, true);
    EXPECT_TRUE(Events().empty());
}

TEST_F(NetworkManagerTest, GroupsAreTakenModuloThirtyTwo)
{
    LogCapture log;
    // 33 modulo 32 is 1, so bit 1 is set and the mask reads 2. Asking for group 1 below sees the
    // same bit.
    client->SetSendingGlobal(33, true);
    EXPECT_EQ(client->GetSendingGroups(), 2u);
    EXPECT_TRUE(client->GetSendingGroupEnabled(1));
    // Player 5 does not exist. The per-player setters answer that with a log line and no other
    // effect, unlike the global setter above, which needs no connection.
    client->SetSendingEnabled(5, 1, false);
    EXPECT_TRUE(log.Contains("SetSendingEnabled failed because the player is not connected."));
    client->SetReceivingEnabled(5, 1, false);
    EXPECT_TRUE(log.Contains("SetReceivingEnabled failed because the player is not connected."));
}

TEST_F(NetworkManagerTest, ForgedAndRepeatedMessagesFromAClientChangeNothing)
{
    const uint16_t port = StartServer();
    RakPeer raw;
    std::vector<std::vector<uint8_t>> got;
    // Joins by hand in the two stages, so that the first init is plainly the valid one and the
    // first case below repeats it on the same connection.
    ConnectRaw(raw, got, port);
    const SystemAddress serverAddress = Loopback(port);

    BitStream init;
    WriteClientInit(init);
    ASSERT_TRUE(raw.Send(init, raklite::kHighPriority, raklite::kReliableOrdered, 0, serverAddress, false));
    ASSERT_TRUE(pump.Until([&] { return Got(got, kNetMsgClientSetup); }));
    ASSERT_EQ(server->GetPlayers().size(), 1u);

    LogCapture log;
    // `write` fills the whole message, id byte included, and `error` is a part of the one log line
    // expected for it.
    struct Case { const char* name; std::function<void(BitStream&)> write; const char* error; };
    // Each message is well formed in itself but wrong for its sender or receiver: a second init on
    // one connection, a relay envelope although no proxy is configured, and a set-up sent to a
    // manager that is already a server.
    const Case cases[] = {
        {"repeated init", [](BitStream& s) { WriteClientInit(s); }, "once per connection"},
        {"forged relay", [](BitStream& s) {
             s.WriteU8(kNetMsgFromProxy);
             Loopback(9).Write(s);
             WriteClientInit(s);
             s.WriteU32(1);
         }, "only taken from the configured proxy server"},
        {"set-up to a server", [](BitStream& s) {
             ClientSetup setup;
             setup.batchSize = 50;
             WriteClientSetup(s, setup);
         }, "only taken by a connecting client"},
    };
    for (const Case& c : cases)
    {
        // Emptied for each case so that the count below belongs to this message alone.
        log.Clear();
        BitStream message;
        c.write(message);
        ASSERT_TRUE(raw.Send(message, raklite::kHighPriority, raklite::kReliableOrdered, 0, serverAddress, false));
        // The first log line shows that the message was handled. Settling afterwards gives a
        // second line or a late side effect time to appear before exactly one entry is required.
        ASSERT_TRUE(pump.Until([&] { return log.Entries().size() > 0; })) << c.name;
        pump.Settle();
        EXPECT_EQ(log.Entries().size(), 1u) << c.name << ": " << log.All();
        EXPECT_TRUE(log.Contains(c.error)) << c.name;
        EXPECT_EQ(server->GetPeerType(), kServer) << c.name;
        // Still one player: neither the repeated init nor the init inside the envelope may add
        // another.
        EXPECT_EQ(server->GetPlayers().size(), 1u) << c.name;
    }

    log.Clear();
    // An id the manager does not handle, with one byte of payload. The line has to name both the
    // id and the sender's address, which is compared with the address in the player list.
    const uint8_t unknown[2] = {200, 7};
    ASSERT_TRUE(raw.Send(unknown, 2, raklite::kHighPriority, raklite::kReliableOrdered, 0, serverAddress, false));
    ASSERT_TRUE(pump.Until([&] { return log.Entries().size() > 0; }));
    EXPECT_TRUE(log.Contains(("Unhandled message 200 from " + std::string(server->GetPlayers()[0].address.ToString().c_str())).c_str()));
}

TEST_F(NetworkManagerTest, AHostileServerSetUpIsRefusedByTheClient)
{
    // The raw peer plays the server: it accepts the client and answers its init with a set-up
    // claiming 0xFFFFFFFF batches, 8 bytes of them present.
    RakPeer raw;
    std::vector<std::vector<uint8_t>> got;
    ASSERT_TRUE(raw.Startup(4, 0));
    // Without this the raw peer would accept no connection, and the client's attempt would never
    // reach the init.
    raw.SetMaximumIncomingConnections(4);
    pump.raws.push_back({&raw, &got});
    ASSERT_EQ(client->ConnectToSingleIP("127.0.0.1", raw.GetInternalID().port, 0, ""), 0);
    ASSERT_TRUE(pump.Until([&] { return Got(got, kNetMsgClientInit); }));

    LogCapture log;
    BitStream setup;
    setup.WriteU8(kNetMsgClientSetup);
    // Seven 32-bit words follow the id. The fifth is the batch count and the last two are the 8
    // bytes that are there, so the reader has to hold the count against what remains in the
    // message before it trusts it.
    for (uint32_t word : {1u, 0u, 1u, 50u, 0xFFFFFFFFu, 1u, 2u})
        setup.WriteU32(word);
    // Sent as a broadcast. The client is the raw peer's one connection, so its address need not be
    // looked up.
    ASSERT_TRUE(raw.Send(setup, raklite::kHighPriority, raklite::kReliableOrdered, 0, SystemAddress(), true));
    ASSERT_TRUE(pump.Until([&] { return log.Entries().size() > 0; }));
    EXPECT_TRUE(log.Contains("Malformed client set-up"));
    // The set-up is refused as a whole: the words before the bad count must not have made the
    // manager a client or added the server as a player.
    EXPECT_EQ(client->GetPeerType(), kDisconnected);
    EXPECT_EQ(client->GetPlayers().size(), 0u);
}

TEST_F(NetworkManagerTest, OnlyAPongFromAListedAddressCompletesAListConnect)
{
    const uint16_t port = StartServer();
    // The empty second entry must not fail the call, so a list with a blank in it still starts
    // connecting.
    dynamic_array<core::string> addresses(kMemNetwork);
    addresses.push_back(core::string("127.0.0.1"));
    addresses.push_back(core::string(""));
    addresses.push_back(core::string("127.0.0.2"));
    ASSERT_EQ(client->ConnectToIPs(addresses, port, 0, ""), 0);

    // A pong datagram from a socket that was never pinged, sent before the real answers.
    LogCapture log;
    // A plain datagram socket is used because a kit peer could not send this without first taking
    // part in the kit's own handshake.
    const int stranger = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(stranger, 0);
    sockaddr_in target = {};
    target.sin_family = AF_INET;
    // The client's local port was picked by the system, so it is asked for, then put into network
    // byte order as the socket call requires.
    target.sin_port = htons(client->GetPeer().GetInternalID().port);
    target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const uint8_t pong[16] = {0xFF, 0xFF, 'R', 'L', 'P', 'O', 'N', 'G', 0, 0, 0, 0, 0, 0, 0, 1};
    ASSERT_EQ(sendto(stranger, pong, sizeof(pong), 0, reinterpret_cast<sockaddr*>(&target), sizeof(target)), ssize_t(sizeof(pong)));
    close(stranger);

    ASSERT_TRUE(pump.Until([] { return HasEvent("OnConnectedToServer"); }));
    // The stray answer is logged and otherwise ignored. The connection still completes, and the
    // server address is the listed host with the requested port, not the stranger's socket.
    EXPECT_TRUE(log.Contains("that address was not asked"));
    EXPECT_EQ(client->GetServerAddress(), Loopback(port));
}

TEST_F(NetworkManagerTest, TheRelayProxyInitializesTheServerAndRelaysAClient)
{
    RakPeer proxy;
    std::vector<std::vector<uint8_t>> atProxy;
    ASSERT_TRUE(proxy.Startup(4, 0));
    proxy.SetMaximumIncomingConnections(4);
    pump.raws.push_back({&proxy, &atProxy});
    const uint16_t proxyPort = proxy.GetInternalID().port;
    // Both proxy settings come before the start, because starting the server is what makes it
    // contact the proxy.
    server->SetUseProxy(true);
    server->SetProxyAddress(("127.0.0.1:" + std::to_string(proxyPort)).c_str());
    ASSERT_EQ(server->InitializeServer(4, 0, false), 0);
    // With a proxy in use the start alone does not announce the server to scripts. That waits for
    // the proxy's answer, sent by hand below.
    EXPECT_FALSE(HasEvent("OnServerInitialized 0"));
    ASSERT_TRUE(pump.Until([&] { return Got(atProxy, kNetMsgProxyServerInit); }));
    const SystemAddress serverAddress = Loopback(server->GetPeer().GetInternalID().port);

    // A port in the answer means the proxy relays, and scripts hear -2; port 0 means it does not,
    // and scripts hear -1. The answers arrive in this order, and the second leaves the port 7777
    // from the first in place.
    for (uint16_t relayPort : {uint16_t(7777), uint16_t(0)})
    {
        BitStream answer;
        answer.WriteU8(kNetMsgProxyServerInit);
        answer.WriteU32(3);
        answer.WriteU16(relayPort);
        ASSERT_TRUE(proxy.Send(answer, raklite::kHighPriority, raklite::kReliableOrdered, 0, serverAddress, false));
    }
    ASSERT_TRUE(pump.Until([] { return HasEvent("OnServerInitialized -2") && HasEvent("OnServerInitialized -1"); }));
    EXPECT_EQ(server->GetProxiedPort(), 7777);
    EXPECT_EQ(server->GetPort(-2), 7777);

    // No socket listens at this address. It exists only inside the envelope, which is enough
    // because the server's replies to it go to the proxy.
    const SystemAddress relayedClient = Loopback(40404);
    BitStream relayed;
    // The envelope is the relay id, the real client's address and then the client's message
    // exactly as it would have sent it, here an init.
    relayed.WriteU8(kNetMsgFromProxy);
    relayedClient.Write(relayed);
    relayed.WriteU8(kNetMsgClientInit);
    relayed.WriteU32(3);
    relayed.WriteU32(kNetworkProtocolVersion);
    ASSERT_TRUE(proxy.Send(relayed, raklite::kHighPriority, raklite::kReliableOrdered, 0, serverAddress, false));
    ASSERT_TRUE(pump.Until([&] { return Got(atProxy, kNetMsgToClientViaProxy); }));
    ASSERT_EQ(server->GetPlayers().size(), 1u);
    EXPECT_TRUE(server->GetPlayers()[0].relayed);
    // The player is listed under the address from the envelope, not the proxy's. Several clients
    // behind one proxy could not be told apart otherwise.
    EXPECT_EQ(server->GetPlayers()[0].address, relayedClient);
    // Takes the latest packet, so the set-up has to be the last thing sent to the proxy. The
    // reference points into the pump's list and would not survive more packets being collected.
    const std::vector<uint8_t>& setup = atProxy.back();
    ASSERT_GE(setup.size(), 8u);
    BitStream prefix(setup.data(), setup.size());
    uint8_t id = 0;
    SystemAddress addressed;
    ASSERT_TRUE(prefix.ReadU8(id));
    ASSERT_TRUE(addressed.Read(prefix));
    EXPECT_EQ(addressed, relayedClient);
    // Byte 0 is the relay id and bytes 1 to 6 are the address (four for the host, two for the
    // port), so the wrapped message begins at byte 7. That is also why at least 8 bytes are
    // required above.
    EXPECT_EQ(setup[7], kNetMsgClientSetup);
    EXPECT_TRUE(HasEvent("OnPlayerConnected 1"));
}

TEST_F(NetworkManagerTest, ServicesWithoutAnAddressFailWithTheirMessages)
{
    LogCapture log;
    // The proxy is switched on without an address. The host given below is valid, so the failure
    // has to come from the proxy and not from the target.
    client->SetUseProxy(true);
    ASSERT_EQ(client->ConnectToSingleIP("127.0.0.1", 5000, 0, ""), -2);
    EXPECT_TRUE(log.Contains("Cannot resolve proxy address"));
    EXPECT_TRUE(log.Contains("Failed to connect to proxy server at"));

    log.Clear();
    const int32_t result = client->TestConnection(false, false);
    EXPECT_TRUE(log.Contains("Cannot resolve connection tester address"));
    // The answer depends on the machine the test runs on. A host with a public address gets a
    // result even though the tester can't be resolved; behind a private one the call reports -2.
    if (HavePublicAddress())
        EXPECT_EQ(result, 4);  // a public address, but this peer is no server
    else
        EXPECT_EQ(result, -2);
    EXPECT_EQ(client->TestConnection(false, false), result);  // cached without force
}

TEST_F(NetworkManagerTest, TheSecurityCallSurvivesAServerStartAndNotADisconnect)
{
    LogCapture log;
    // Called before the start on purpose: the start must keep the request. The second call, made
    // while the server runs, is answered with a log line.
    server->InitializeSecurity();
    StartServer();
    EXPECT_TRUE(server->IsSecurityInitialized());
    server->InitializeSecurity();
    EXPECT_TRUE(log.Contains("You may not be connected when initializing security layer."));
    server->Disconnect(0, true);
    EXPECT_FALSE(server->IsSecurityInitialized());

    // The quit restores the service settings.
    server->SetUseProxy(true);
    server->SetProxyAddress("10.1.1.1:9000");
    // The quit hook has to undo settings made by scripts, or they would carry over into the next
    // run in the same process. The address loses its host and its port returns to the default.
    server->OnApplicationQuitHook();
    EXPECT_FALSE(server->GetUseProxy());
    EXPECT_EQ(server->GetProxyAddress().binaryAddress, 0u);
    EXPECT_EQ(server->GetProxyAddress().port, NetworkManager::kDefaultProxyPort);
    EXPECT_EQ(server->GetMaxConnections(), 0);
}

namespace
{
// The smallest useful payload for a call. The tests that use it look at which calls are kept or
// sent, so the value merely tells them apart.
BitStream OneInt(uint32_t value)
{
    BitStream stream;
    stream.WriteU32(value);
    return stream;
}

// The RPC message a peer received: a time prefix, id 11, then the name's length and text.
bool GotRPC(const std::vector<std::vector<uint8_t>>& packets, const std::string& name)
{
    for (const auto& p : packets)
    {
        // A timestamp prefix is 9 bytes, one for its id and 8 for the time, so the call starts at
        // byte 9 or at byte 0. An empty packet gives 0 and fails the size check on the next line.
        const size_t at = !p.empty() && p[0] == raklite::kIdTimestamp ? 9 : 0;
        // The size check comes first because it covers the reads of the id and the length byte.
        // The copied text is cut at the packet's end, so a truncated name compares unequal instead
        // of reading past it. For "Relay" the length byte is 5 and the text starts two bytes after
        // `at`.
        if (p.size() > at + 2 && p[at] == raklite::kIdRemoteProcedureCall && p[at + 1] == name.size() &&
            std::string(p.begin() + at + 2, p.begin() + at + 2 + std::min(p.size() - at - 2, name.size())) == name)
            return true;
    }
    return false;
}
} // namespace

TEST_F(NetworkManagerTest, RemovingBufferedRPCsMatchesGroupViewAndPlayer)
{
    const NetworkViewID view7 = NetworkViewID::MakeAllocatedViewID(7);
    // `left` lists the names that must remain, in the order they were buffered.
    struct Case { const char* name; int32_t player; NetworkViewID view; uint32_t mask; std::vector<std::string> left; };
    // The buffer holds F (player 0, view 7, group 0), Instantiate (player 1, no view, group 35)
    // and H (player 1, view 7, group 2). Group 35 counts as 35 modulo 32, bit 3. Filtering by view
    // 7 takes F and H but not Instantiate, which has no view; filtering by player 1 takes
    // Instantiate and H and leaves F.
    const Case cases[] = {
        {"everything", -1, NetworkViewID(), 0xFFFFFFFFu, {}},
        {"mask 0 removes nothing", -1, NetworkViewID(), 0, {"F", "Instantiate", "H"}},
        {"group 35 is bit 3", -1, NetworkViewID(), 1u << 3, {"F", "H"}},
        {"a real view id keeps the relayed instantiation", -1, view7, 0xFFFFFFFFu, {"Instantiate"}},
        {"the player filter takes it", 1, NetworkViewID(), 0xFFFFFFFFu, {"F"}},
    };
    for (const Case& c : cases)
    {
        // Disconnecting empties the buffer, as the end of the test confirms, so each case starts
        // from the same three calls.
        client->Disconnect(0, true);
        client->SetDebugLevel(1);
        ASSERT_TRUE(client->AddRPCToBuffer("F", 0, view7, 0, OneInt(1)));
        ASSERT_TRUE(client->AddRPCToBuffer("Instantiate", 1, NetworkViewID(), 35, OneInt(2)));
        ASSERT_TRUE(client->AddRPCToBuffer("H", 1, view7, 2, OneInt(3)));
        LogCapture log;
        // Player -1 and an unassigned view id act as wildcards, while the mask has none: mask 0
        // matches no group and so removes nothing.
        client->RemoveRPCs(c.player, c.view, c.mask);
        std::vector<std::string> left;
        for (const BufferedRPC& entry : client->GetRPCBuffer())
            left.push_back(entry.name.c_str());
        EXPECT_EQ(left, c.left) << c.name;
        // Three calls were buffered, so the number removed is 3 less those left. The line appears
        // for a count of 0 too, and its wording does not change with the number.
        const std::string count = std::to_string(3 - c.left.size()) + " RPC function were removed with RemoveRPC";
        EXPECT_TRUE(log.Contains(count.c_str())) << c.name << ": " << log.All();
    }
    client->Disconnect(0, true);
    EXPECT_TRUE(client->GetRPCBuffer().empty());
}

TEST_F(NetworkManagerTest, AClientsBufferedRPCsStopAtTheCapWithOneLine)
{
    server->SetDebugLevel(0);
    LogCapture log;
    size_t kept = 0;
    // 904 of the 5000 calls are refused: 4096 fit and the rest return false. The log must hold one
    // line for all of them, so a flooding player can't flood the log as well.
    for (int i = 0; i < 5000; ++i)
        kept += server->AddRPCToBuffer("Spam", 1, NetworkViewID(), 0, OneInt(uint32_t(i))) ? 1 : 0;
    EXPECT_EQ(kept, 4096u);
    EXPECT_EQ(server->GetRPCBuffer().size(), 4096u);
    EXPECT_EQ(log.Entries().size(), 1u) << log.All();
    EXPECT_TRUE(log.Contains("already has 4096 buffered RPCs"));
    // Another player still has room.
    EXPECT_TRUE(server->AddRPCToBuffer("Other", 2, NetworkViewID(), 0, OneInt(0)));
}

TEST_F(NetworkManagerTest, ALateJoinerGetsTheBufferAndClientsRemoveOnlyTheirOwnCalls)
{
    const uint16_t port = StartServer();
    ASSERT_EQ(client->ConnectToSingleIP("127.0.0.1", port, 0, ""), 0);
    ASSERT_TRUE(pump.Until([] { return HasEvent("OnPlayerConnected 1"); }));

    // The server's own buffered view call reaches the connected client at once.
    server->SendViewRPC("ServerCall", kRPCModeAll | kRPCBuffered, OneInt(5), NetworkViewID::MakeAllocatedViewID(3), 0);
    // Put straight into the buffer under player 1 with a view id from that client's batch. It
    // stands for a call the client made, without needing a script to make it.
    ASSERT_TRUE(server->AddRPCToBuffer("ClientCall", 1, NetworkViewID::MakeAllocatedViewID(60), 0, OneInt(6)));
    ASSERT_EQ(server->GetRPCBuffer().size(), 2u);

    RakPeer late;
    std::vector<std::vector<uint8_t>> got;
    JoinRaw(late, got, port);
    // Both calls arrive after the set-up, whoever made them: the buffer is replayed to a newcomer
    // in full.
    ASSERT_TRUE(pump.Until([&] { return GotRPC(got, "ServerCall") && GotRPC(got, "ClientCall"); }));

    // Removing another player's calls is refused; "any player" from a client means itself.
    pump.Settle();
    LogCapture log;
    client->RemoveRPCs(0, NetworkViewID(), 0xFFFFFFFFu);
    // The capture sees the lines of both managers. The request is refused with one line, and the
    // buffer keeps both calls.
    ASSERT_TRUE(pump.Until([&] { return log.Contains("can only remove its own RPCs"); }));
    pump.Settle();
    EXPECT_EQ(log.Entries().size(), 1u) << log.All();
    EXPECT_EQ(server->GetRPCBuffer().size(), 2u);

    // The line with the count is informational, so the server's level is raised before the request
    // that should produce it.
    server->SetDebugLevel(1);
    log.Clear();
    client->RemoveRPCs(-1, NetworkViewID(), 0xFFFFFFFFu);
    ASSERT_TRUE(pump.Until([&] { return log.Contains("1 RPC function were removed with RemoveRPC"); })) << log.All();
    ASSERT_EQ(server->GetRPCBuffer().size(), 1u);
    // Player -1 from a client is narrowed to its own index 1, so the server's call, made as player
    // 0, stays.
    EXPECT_EQ(server->GetRPCBuffer()[0].name, "ServerCall");
}

namespace
{
// The server is the manager views register with.
class NetworkViewTest : public NetworkManagerTest
{
protected:
    void SetUp() override
    {
        NetworkManagerTest::SetUp();
        // The former occupant is remembered so that tear-down can put it back and the slot does
        // not keep pointing at a manager that has been destroyed.
        previous = GetManagerFromContext(kNetworkManagerSlot);
        SetManagerInContext(kNetworkManagerSlot, server);
    }
    void TearDown() override
    {
        // Objects go first, while the server is still in the slot and alive, since their views are
        // registered with it. The base class destroys the server afterwards.
        for (GameObject* go : objects)
            DestroyObjectChecked(go, true);
        SetManagerInContext(kNetworkManagerSlot, previous);
        NetworkManagerTest::TearDown();
    }
    // The game object is kept in the fixture's list and destroyed in tear-down, so the returned
    // reference is good for the whole test.
    NetworkView& MakeView(const char* name)
    {
        GameObject& go = MakeTestGameObject(name, Vector3f(0, 0, 0), {NetworkView::GetTypeStatic()});
        objects.push_back(&go);
        return *go.QueryComponent<NetworkView>();
    }
    // The RPC calls of one name a raw peer received.
    static size_t CountRPC(const std::vector<std::vector<uint8_t>>& packets, const std::string& name)
    {
        size_t count = 0;
        for (const auto& p : packets)
            count += GotRPC({p}, name) ? 1 : 0;
        return count;
    }
    Object* previous = nullptr;
    std::vector<GameObject*> objects;
};
} // namespace

TEST_F(NetworkViewTest, GroupsScopesAndInitialStatesFollowThePlayers)
{
    NetworkView& view = MakeView("View");
    EXPECT_EQ(view.GetStateSynchronization(), kStateSyncReliableDeltaCompressed);
    EXPECT_EQ(view.GetGroup(), 0);
    // A new view is entered in both lists at once, because its default mode already synchronizes
    // state.
    EXPECT_EQ(server->GetAllViews().size(), 1u);
    EXPECT_EQ(server->GetSynchronizedViews().size(), 1u);
    LogCapture log;
    view.SetGroup(31);
    EXPECT_EQ(view.GetGroup(), 31);
    // Out of range is refused, not wrapped as the manager does with its groups: 32 leaves the
    // group at 31 instead of turning it into 0.
    view.SetGroup(32);
    EXPECT_EQ(view.GetGroup(), 31);
    EXPECT_TRUE(log.Contains("Groups must be between 0 and 31."));

    StartServer();
    // Hands out scope indices 0, 1 and 2 as three joining players would, without connecting
    // anyone.
    for (int i = 0; i < 3; ++i)
        (void)server->AllocatePlayerScopeIndex();
    // Assigning the id sets the owner and sizes the scope to the indices handed out so far, hence
    // the count of 3 below.
    view.SetViewID(server->AllocateViewID());
    EXPECT_EQ(view.GetViewID(), NetworkViewID::MakeAllocatedViewID(1));
    EXPECT_EQ(view.GetOwnerAddress(), server->GetPeer().GetInternalID());
    ASSERT_EQ(view.ScopeCount(), 3u);
    EXPECT_TRUE(view.GetScopeIndex(0) && view.GetScopeIndex(2));
    // Asking for an index past the end is not a pure read: the list grows to reach it, here to 6
    // entries, and new entries start in scope.
    EXPECT_TRUE(view.GetScopeIndex(5));
    EXPECT_EQ(view.ScopeCount(), 6u);

    log.Clear();
    // SetScope takes a player index and looks the player up, unlike GetScopeIndex. With no player
    // 7 connected it returns false and names the view in the log.
    EXPECT_FALSE(view.SetScope(7, false));
    EXPECT_TRUE(log.Contains("Player index 7 not found when setting scope in network view AllocatedID: 1"));

    view.SetInitialStateSent(1, true);
    EXPECT_TRUE(view.GetInitialStateSent(1));
    // A reconnect sends every initial state again and forgets the owner.
    server->Disconnect(0, true);
    EXPECT_FALSE(view.GetInitialStateSent(1));
    EXPECT_EQ(view.GetOwnerAddress().binaryAddress, 0u);
    // The disconnect clears what belonged to the connection but keeps the view registered under
    // its id, so it can be used again after a reconnect.
    EXPECT_EQ(server->FindView(NetworkViewID::MakeAllocatedViewID(1)), &view);
}

TEST_F(NetworkViewTest, SceneViewsReadFromAFileTakeTheLevelPrefixAndIdsNoOtherViewHas)
{
    // In load order: the stored id, and the id each view ends with at level prefix 3.
    struct Case
    {
        NetworkViewID stored;
        NetworkViewID loaded;
        const char* fixed;  // the line that says it was replaced, or null
    };
    // Builds the expected id, a scene id with level prefix 3 already applied.
    const auto scene = [](uint32_t id) {
        NetworkViewID v = NetworkViewID::MakeSceneViewID(id);
        v.SetLevelPrefix(3);
        return v;
    };
    // The first view keeps id 1. The second stores 1 again and moves to the next free id, 2; the
    // third stores 0, which is not valid, and gets 3. The fourth finds 7 unused and keeps it.
    const Case cases[] = {
        {NetworkViewID::MakeSceneViewID(1), scene(1), nullptr},
        {NetworkViewID::MakeSceneViewID(1), scene(2), "Fixing invalid scene view ID SceneID: 1 Level Prefix: 3"},
        {NetworkViewID::MakeSceneViewID(0), scene(3), "Fixing invalid scene view ID SceneID: 0 Level Prefix: 3"},
        {NetworkViewID::MakeSceneViewID(7), scene(7), nullptr},
        // Allocated ids are not the scene's: they keep their prefix.
        {NetworkViewID::MakeAllocatedViewID(7), NetworkViewID::MakeAllocatedViewID(7), nullptr},
    };
    // Set before the views load, because the prefix is applied as each one awakes.
    server->SetLevelPrefix(3);
    std::vector<NetworkView*> views;
    LogCapture log;
    for (const Case& c : cases)
    {
        NetworkView& view = MakeView("Stored");
        view.SetViewID(c.stored);
        // The awake mode is what marks the view as read from a file. The id has to be in place
        // first, as it would be after reading.
        view.AwakeFromLoad(kDidLoadFromDisk);
        views.push_back(&view);
    }
    size_t fixes = 0;
    // Checked in a second loop, once everything is loaded, so that a later view changing the id of
    // an earlier one would show.
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        EXPECT_EQ(views[i]->GetViewID(), cases[i].loaded) << i << ": " << views[i]->GetViewID().ToString().c_str();
        if (cases[i].fixed != nullptr)
        {
            EXPECT_TRUE(log.Contains(cases[i].fixed)) << log.All();
            ++fixes;
        }
        EXPECT_EQ(server->FindView(cases[i].loaded), views[i]);
    }
    // One line for each replaced id and none for the ids that were kept.
    EXPECT_EQ(log.Entries().size(), fixes) << log.All();

    // A view made at run time is no scene's: its repeated scene id stands.
    NetworkView& made = MakeView("Made");
    // Deliberately repeats the id of the first view. With the default awake mode no uniqueness
    // check takes place, so the view keeps it.
    made.SetViewID(scene(1));
    made.AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(made.GetViewID(), scene(1));
}

TEST_F(NetworkViewTest, TheServersIdsRunOnAcrossBatchesAndAClientsBatchesAreCapped)
{
    const uint16_t port = StartServer();
    // Sixty ids run past the server's first batch. The numbering starts at 1 and has to continue
    // without a gap when the next batch is taken.
    for (uint32_t expected = 1; expected <= 60; ++expected)
        ASSERT_EQ(server->AllocateViewID(), NetworkViewID::MakeAllocatedViewID(expected));

    RakPeer raw;
    std::vector<std::vector<uint8_t>> got;
    JoinRaw(raw, got, port);

    // The set-up granted 2 batches; the cap of 64 leaves room for 62 more.
    LogCapture log;
    const BitStream empty;
    // 70 requests against room for 62: eight are refused, and these share a single log line.
    for (int i = 0; i < 70; ++i)
        ASSERT_TRUE(raw.RPC("__RPCRequestViewIDBatch", empty, raklite::kHighPriority, raklite::kReliableOrdered, 0, Loopback(port), false,
                            false, 0));
    // Replies and the refusal may arrive in different rounds, so the wait asks for both. The count
    // is repeated after settling to catch a reply beyond the cap.
    ASSERT_TRUE(pump.Until([&] { return CountRPC(got, "__RPCReceiveViewIDBatch") == 62 && log.Entries().size() > 0; }));
    pump.Settle();
    EXPECT_EQ(CountRPC(got, "__RPCReceiveViewIDBatch"), 62u);
    EXPECT_EQ(log.Entries().size(), 1u) << log.All();
    EXPECT_TRUE(log.Contains("refused: the player already holds 64 batches"));
}

TEST_F(NetworkViewTest, AClientCannotDestroyViewsItDoesNotOwn)
{
    const uint16_t port = StartServer();
    NetworkView& view = MakeView("ServerOwned");
    view.SetViewID(server->AllocateViewID());
    ASSERT_EQ(client->ConnectToSingleIP("127.0.0.1", port, 0, ""), 0);
    ASSERT_TRUE(pump.Until([] { return HasEvent("OnPlayerConnected 1"); }));

    LogCapture log;
    BitStream id;
    ASSERT_TRUE(view.GetViewID().Write(id));
    // Sends the manager's own destroy call directly to the server, the client's one connection, so
    // the client's local checks are skipped and the server's ownership check is what gets tested.
    client->SendRPCToPlayer("__RPCNetworkDestroy", client->GetPlayers()[0], id, 0);
    ASSERT_TRUE(pump.Until([&] { return log.Entries().size() > 0; }));
    pump.Settle();
    EXPECT_EQ(log.Entries().size(), 1u) << log.All();
    EXPECT_TRUE(log.Contains("a client can only destroy its own views"));
    // The view must still be registered, and its object must not be marked for destruction either,
    // since that could take effect later.
    EXPECT_EQ(server->FindView(view.GetViewID()), &view);
    EXPECT_FALSE(view.GetGameObject().IsDestroying());

    log.Clear();
    // This refusal is made locally: the client is player 1, not 2, and the line is there without
    // any pumping.
    client->DestroyPlayerObjects(2);
    EXPECT_TRUE(log.Contains("A client can only destroy his own player objects, 2 is a remote player"));
}

namespace
{
// Reads the head of each message, so the id is found behind a timestamp prefix too. Packets whose
// head can't be read are not counted.
size_t CountId(const std::vector<std::vector<uint8_t>>& packets, uint8_t id)
{
    size_t count = 0;
    for (const auto& p : packets)
    {
        MessageHead head;
        count += ReadMessageHead(p.data(), p.size(), head) && head.id == id ? 1 : 0;
    }
    return count;
}
} // namespace

TEST_F(NetworkViewTest, UnchangedDeltaViewsSendNothingWhileANewPlayerGetsTheInitialState)
{
    const uint16_t port = StartServer();
    server->SetSendRate(0.0f);  // passes are run by hand
    NetworkView& view = MakeView("Moving");
    view.SetViewID(server->AllocateViewID());
    Transform& transform = *view.GetGameObject().QueryTransform();

    RakPeer first, second;
    std::vector<std::vector<uint8_t>> gotFirst, gotSecond;
    // Clearing first makes the counts belong to one pass, and also drops the messages of a join
    // just made. Settling lets a count of zero mean that nothing was sent.
    const auto pass = [&] {
        gotFirst.clear();
        gotSecond.clear();
        server->SendStatePass();
        pump.Settle();
    };
    JoinRaw(first, gotFirst, port);
    pass();
    EXPECT_EQ(CountId(gotFirst, kNetMsgStateInitial), 1u);

    JoinRaw(second, gotSecond, port);
    pass();
    // The view has not changed, so the first player gets neither kind of message, while the
    // newcomer, who has no state to compare with, gets the full one.
    EXPECT_EQ(CountId(gotFirst, kNetMsgStateUpdate) + CountId(gotFirst, kNetMsgStateInitial), 0u);
    EXPECT_EQ(CountId(gotSecond, kNetMsgStateInitial), 1u);

    transform.SetLocalPosition(Vector3f(1, 2, 3));
    pass();
    EXPECT_EQ(CountId(gotFirst, kNetMsgStateUpdate), 1u);
    EXPECT_EQ(CountId(gotSecond, kNetMsgStateUpdate), 1u);

    // An unreliable view sends every pass, changed or not; out of scope, a player gets nothing.
    view.SetStateSynchronization(kStateSyncUnreliable);
    pass();
    EXPECT_EQ(CountId(gotFirst, kNetMsgStateUpdate), 1u);
    // The second raw peer joined second and is therefore player 2. Taking it out of scope must not
    // affect player 1.
    ASSERT_TRUE(view.SetScope(2, false));
    pass();
    EXPECT_EQ(CountId(gotFirst, kNetMsgStateUpdate), 1u);
    EXPECT_EQ(CountId(gotSecond, kNetMsgStateUpdate), 0u);
}

TEST_F(NetworkViewTest, ADeltaViewSendsAMoveOnlyBeyondItsToleranceFromTheStateLastSent)
{
    const uint16_t port = StartServer();
    server->SetSendRate(0.0f);
    NetworkView& view = MakeView("Drifting");
    view.SetViewID(server->AllocateViewID());
    Transform& transform = *view.GetGameObject().QueryTransform();
    RakPeer raw;
    std::vector<std::vector<uint8_t>> got;
    JoinRaw(raw, got, port);
    // This pass sends the initial state, at the origin and unrotated, which becomes the reference
    // for the first case below.
    server->SendStatePass();
    pump.Settle();
    ASSERT_EQ(CountId(got, kNetMsgStateInitial), 1u);

    // In order; each pose is measured against the last one sent (positions and scales 1e-5,
    // rotations 1e-4).
    struct Case
    {
        const char* what;
        Vector3f position;
        Quaternionf rotation;
        bool sent;
    };
    // From 0, the shifts 0.000005 and 0.000009 are under 0.00001 and stay unsent; 0.00002 is over,
    // is sent, and becomes the new reference. For rotations 0.00005 is under 0.0001 and 0.0003
    // over. The last pose equals the one just sent, so nothing goes out.
    const Case cases[] = {
        {"a position within its tolerance", {0.000005f, 0, 0}, {0, 0, 0, 1}, false},
        {"a drift that stays within it of the state sent", {0.000009f, 0, 0}, {0, 0, 0, 1}, false},
        {"a position beyond it", {0.00002f, 0, 0}, {0, 0, 0, 1}, true},
        {"a rotation within its tolerance", {0.00002f, 0, 0}, {0.00005f, 0, 0, 1}, false},
        {"a rotation beyond it", {0.00002f, 0, 0}, {0.0003f, 0, 0, 1}, true},
        {"nothing moved", {0.00002f, 0, 0}, {0.0003f, 0, 0, 1}, false},
    };
    for (const Case& c : cases)
    {
        got.clear();
        transform.SetLocalPosition(c.position);
        transform.SetLocalRotation(c.rotation);
        server->SendStatePass();
        pump.Settle();
        EXPECT_EQ(CountId(got, kNetMsgStateUpdate), c.sent ? 1u : 0u) << c.what;
    }
}

// A client behind the relay proxy sends its state as [133], then the timestamped state message.
TEST_F(NetworkViewTest, AProxiedClientsStateStartsWithTheProxyIdAlone)
{
    const uint16_t port = StartServer();
    NetworkView& serverView = MakeView("ServerSide");
    serverView.SetViewID(server->AllocateViewID());
    ASSERT_EQ(client->ConnectToSingleIP("127.0.0.1", port, 0, ""), 0);
    ASSERT_TRUE(pump.Until([] { return HasEvent("OnPlayerConnected 1"); }));
    // The server's event can come before the client has handled its set-up, so the client's side
    // is waited for separately.
    ASSERT_TRUE(pump.Until([&] { return client->IsClient(); }));
    // The client's manager goes into the slot before its view is made, so the view registers
    // there. The same view id can then exist once in each manager without a clash.
    SetManagerInContext(kNetworkManagerSlot, client);
    NetworkView& clientView = MakeView("ClientSide");
    clientView.SetViewID(serverView.GetViewID());
    // Switched on after connecting, so the connection itself stays direct and just the packing
    // sees a proxy. It is switched off again before the server returns to the slot.
    client->SetUseProxy(true);
    BitStream stream;
    EXPECT_TRUE(clientView.PackState(stream, nullptr, nullptr, 0, kNetMsgStateInitial));
    client->SetUseProxy(false);
    SetManagerInContext(kNetworkManagerSlot, server);
    ASSERT_GE(stream.BitsUsed(), 10u * 8u);
    EXPECT_EQ(stream.Data()[0], kNetMsgToServerViaProxy);
    EXPECT_EQ(stream.Data()[1], raklite::kIdTimestamp);
    // One byte for the proxy id and 9 for the timestamp prefix put the state's id at index 10.
    EXPECT_EQ(stream.Data()[10], kNetMsgStateInitial);
}

TEST_F(NetworkViewTest, AMovedTransformArrivesAndOnlyTheOwnersStateIsTaken)
{
    // Each manager runs with itself in the slot, so that its views register with it.
    const auto asServer = [&] { SetManagerInContext(kNetworkManagerSlot, server); };
    const auto asClient = [&] { SetManagerInContext(kNetworkManagerSlot, client); };
    // The pump runs the server alone, because the client's frame needs the other manager in the
    // slot; the `until` helper below runs it.
    pump.managers = {server};
    RakPeer hostile;
    std::vector<std::vector<uint8_t>> gotHostile;
    // Runs the client's frame inside the condition with the client in the slot, then puts the
    // server back before the test's own condition and the next server frame. The slot therefore
    // holds the server whenever this returns.
    const auto until = [&](const std::function<bool()>& done) {
        return pump.Until([&] {
            asClient();
            client->NetworkUpdate();
            asServer();
            return done();
        });
    };

    const uint16_t port = StartServer();
    server->SetSendRate(0.0f);
    NetworkView& serverView = MakeView("ServerSide");
    serverView.SetViewID(server->AllocateViewID());
    ASSERT_EQ(client->ConnectToSingleIP("127.0.0.1", port, 0, ""), 0);
    ASSERT_TRUE(until([] { return HasEvent("OnPlayerConnected 1"); }));
    asClient();
    NetworkView& clientView = MakeView("ClientSide");
    clientView.SetViewID(serverView.GetViewID());
    // The client's copy has no owner address yet, although it shares the id with the server's
    // view.
    EXPECT_EQ(clientView.GetOwnerAddress().binaryAddress, 0u);
    asServer();

    Transform& sent = *serverView.GetGameObject().QueryTransform();
    Transform& received = *clientView.GetGameObject().QueryTransform();
    sent.SetLocalPosition(Vector3f(0.5f, -2.0f, 7.25f));
    server->SendStatePass();
    // Exact comparison works because 0.5, and later 1.5, are represented exactly as floats and
    // arrive unrounded. The first pass carries an initial state, the second an update.
    ASSERT_TRUE(until([&] { return received.GetLocalPosition().x == 0.5f; }));
    sent.SetLocalPosition(Vector3f(1.5f, -2.0f, 7.25f));
    server->SendStatePass();
    ASSERT_TRUE(until([&] { return received.GetLocalPosition().x == 1.5f; }));
    EXPECT_NEAR(received.GetLocalPosition().z, 7.25f, 1e-5f);

    // A client that does not own the view cannot set its state on the server.
    JoinRaw(hostile, gotHostile, port);
    ASSERT_TRUE(until([&] { return Got(gotHostile, kNetMsgClientSetup); }));
    LogCapture log;
    BitStream forged;
    // Laid out like a real state message: time prefix, message id, view id, then ten floats for
    // position (3), rotation (4) and scale (3). The contents are valid, so ownership is the one
    // reason to refuse it.
    WriteTimestampPrefix(forged, raklite::GetTime());
    forged.WriteU8(kNetMsgStateInitial);
    ASSERT_TRUE(serverView.GetViewID().Write(forged));
    for (int i = 0; i < 10; ++i)
        forged.WriteFloat(100.0f);
    ASSERT_TRUE(hostile.Send(forged, raklite::kHighPriority, raklite::kReliableOrdered, 0, Loopback(port), false));
    ASSERT_TRUE(until([&] { return log.Entries().size() > 0; }));
    pump.Settle();
    EXPECT_EQ(log.Entries().size(), 1u) << log.All();
    EXPECT_TRUE(log.Contains("which does not own it, was ignored"));
    // The server's object keeps the position from its own last move; the 100 from the message must
    // not have reached it.
    EXPECT_EQ(sent.GetLocalPosition().x, 1.5f);
}

namespace
{
// A view call's parameter bits: view id, 3-bit mode, for mode 3 the relay bit and target, then
// one 32-bit argument.
BitStream ViewCall(const NetworkViewID& id, uint8_t mode, int relayTarget, uint32_t argument)
{
    BitStream stream;
    EXPECT_TRUE(id.Write(stream));
    stream.WriteBits(&mode, 3);
    // The relay bit exists in mode 3 alone. A negative target writes the bit as 0 with no target
    // after it, which is the form a call has once the server has passed it on.
    if (mode == 3)
    {
        stream.WriteBit(relayTarget >= 0);
        if (relayTarget >= 0)
            stream.WriteU32(uint32_t(relayTarget));
    }
    stream.WriteU32(argument);
    return stream;
}

// The parameter bits of the first call of that name a raw peer received.
bool ParametersOf(const std::vector<std::vector<uint8_t>>& packets, const std::string& name, BitStream& parameters)
{
    for (const auto& p : packets)
    {
        if (!GotRPC({p}, name))
            continue;
        const size_t at = p[0] == raklite::kIdTimestamp ? 9 : 0;
        // Starts behind the optional prefix, the id byte, the length byte and the name. GotRPC has
        // already checked that the whole name is there, so the subtraction can't go below zero.
        BitStream message(p.data() + at + 2 + name.size(), p.size() - at - 2 - name.size());
        uint32_t bits = 0;
        if (!message.ReadCompressedU32(bits))
            return false;
        // The length is in bits and need not fill whole bytes, so it is rounded up: 36 bits need 5
        // bytes.
        std::vector<uint8_t> bytes((bits + 7) / 8);
        if (!message.ReadBits(bytes.data(), bits, false))
            return false;
        parameters = BitStream(bytes.data(), bytes.size());
        // Cuts off the padding of the last byte, so that the unread count ends at exactly 0 when
        // the caller has read everything.
        parameters.Truncate(bits);
        return true;
    }
    return false;
}
} // namespace

TEST_F(NetworkViewTest, TheServerRelaysOnePlayerCallsAndHonoursDisabledGroups)
{
    NetworkView& view = MakeView("Called");
    LogCapture log;
    // Before a connection is started, the call is answered with a log line.
    view.RPC("Hello", kRPCModeAll, nullptr);
    EXPECT_TRUE(log.Contains("Can't send RPC function since no connection was started."));

    const uint16_t port = StartServer();
    server->SetDebugLevel(1);
    NetworkView::RegisterRPCName("Relay");
    NetworkView::RegisterRPCName("Muted");
    log.Clear();
    // The manager's own call names share the same name space, so a script must not be able to
    // register one and take it over.
    NetworkView::RegisterRPCName("__RPCNetworkDestroy");
    EXPECT_TRUE(log.Contains("are the network manager's own"));
    view.SetViewID(server->AllocateViewID());
    view.SetGroup(3);

    RakPeer a, b;
    std::vector<std::vector<uint8_t>> gotA, gotB;
    JoinRaw(a, gotA, port);
    JoinRaw(b, gotB, port);

    // Player 1's call for player 2 reaches player 2 with the relay bit cleared, and nobody runs it.
    log.Clear();
    ASSERT_TRUE(a.RPC("Relay", ViewCall(view.GetViewID(), 3, 2, 77), raklite::kHighPriority, raklite::kReliableOrdered, 0, Loopback(port),
                      false, true, 0));
    BitStream relayed;
    ASSERT_TRUE(pump.Until([&] { return ParametersOf(gotB, "Relay", relayed); }));
    NetworkViewID id;
    uint8_t mode = 0;
    bool relayBit = true;
    uint32_t argument = 0;
    // Read in the order ViewCall writes. With the relay bit cleared no target follows, so the
    // argument comes directly after it; a leftover target would show up as the wrong argument or
    // as unread bits.
    ASSERT_TRUE(id.Read(relayed) && relayed.ReadBits(&mode, 3) && relayed.ReadBit(relayBit) && relayed.ReadU32(argument));
    EXPECT_EQ(id, view.GetViewID());
    EXPECT_EQ(mode, 3);
    EXPECT_FALSE(relayBit);
    EXPECT_EQ(argument, 77u);
    EXPECT_EQ(relayed.UnreadBits(), 0u);
    EXPECT_FALSE(GotRPC(gotA, "Relay"));
    // The server passes the call on without trying to run it itself, so there is no failure line
    // about it.
    EXPECT_FALSE(log.Contains("RPC call failed"));

    // With group 3 switched off for player 1, its call to everyone is neither run nor relayed.
    server->SetReceivingEnabled(1, 3, false);
    log.Clear();
    ASSERT_TRUE(a.RPC("Muted", ViewCall(view.GetViewID(), kRPCModeAll, -1, 5), raklite::kHighPriority, raklite::kReliableOrdered, 0,
                      Loopback(port), false, true, 0));
    ASSERT_TRUE(pump.Until([&] { return log.Contains("RPC Muted is ignored since the group of the network view is disabled."); }));
    pump.Settle();
    EXPECT_FALSE(GotRPC(gotB, "Muted"));

    // A one-player call on the server for nobody connected is refused.
    log.Clear();
    view.RPCToPlayer("Relay", 9, nullptr);
    EXPECT_TRUE(log.Contains("Can't send RPC function because the target is not connected to the server."));
}

TEST_F(NetworkViewTest, AnInstantiatedPrefabReachesLateJoinersAndForeignIdsAreRefused)
{
    const uint16_t port = StartServer();
    GameObject& prefab = MakeTestGameObject("Ship", Vector3f(0, 0, 0), {NetworkView::GetTypeStatic()});
    GameObject& turret = MakeTestGameObject("Turret", Vector3f(0, 0, 0), {NetworkView::GetTypeStatic()}, prefab.QueryTransform());
    // The turret is a child of the prefab, so listing the root is enough: the child is destroyed
    // with it.
    objects.push_back(&prefab);
    (void)turret;
    const GUID asset(1, 2, 3, 4);
    // Ties the prefab to an asset GUID, so that a call sent over the network can name the prefab
    // to other peers.
    server->SetPrefabAsset(asset, prefab);

    // Instantiating does three things here: it makes the local copy, gives each view in it an id,
    // and buffers one call for later joiners.
    Object* clone = server->Instantiate(prefab, Vector3f(1, 2, 3), Quaternionf(0, 0, 0, 1), 0);
    ASSERT_NE(clone, nullptr);
    GameObject& made = *static_cast<GameObject*>(clone);
    objects.push_back(&made);
    ASSERT_EQ(made.QueryTransform()->GetChildrenCount(), 1u);
    // Ids are handed out from the root down: the ship's view gets 1, the turret's 2. Peers that
    // make their own copy have to assign them in the same order.
    EXPECT_EQ(made.QueryComponent<NetworkView>()->GetViewID().ToString(), "AllocatedID: 1");
    EXPECT_EQ(made.QueryTransform()->GetChild(0).GetGameObject().QueryComponent<NetworkView>()->GetViewID().ToString(), "AllocatedID: 2");
    EXPECT_NEAR(made.QueryTransform()->GetPosition().y, 2.0f, 1e-6f);
    // The whole hierarchy is covered by a single buffered call, not one per view.
    ASSERT_EQ(server->GetRPCBuffer().size(), 1u);

    RakPeer late;
    std::vector<std::vector<uint8_t>> got;
    JoinRaw(late, got, port);
    BitStream parameters;
    ASSERT_TRUE(pump.Until([&] { return ParametersOf(got, "__RPCNetworkInstantiate", parameters); }));

    // The same call sent back by the client carries ids the server owns.
    LogCapture log;
    // The parameters go back bit for bit as received, so the call is valid in form. It is refused
    // at the first id the sender does not own, and no second call enters the buffer.
    ASSERT_TRUE(late.RPC("__RPCNetworkInstantiate", parameters, raklite::kHighPriority, raklite::kReliableOrdered, 0, Loopback(port), false,
                         true, 0));
    ASSERT_TRUE(pump.Until([&] { return log.Entries().size() > 0; }));
    pump.Settle();
    EXPECT_EQ(log.Entries().size(), 1u) << log.All();
    EXPECT_TRUE(log.Contains("view id AllocatedID: 1 is not the sender's"));
    EXPECT_EQ(server->GetRPCBuffer().size(), 1u);

    server->SetDebugLevel(1);
    log.Clear();
    server->RemoveRPCs(-1, NetworkViewID(), 0xFFFFFFFFu);
    EXPECT_TRUE(log.Contains("1 RPC function were removed with RemoveRPC"));
}

TEST_F(NetworkViewTest, TheFrameSendsStatesAtTheSendRate)
{
    TimeManager* time = NewObject<TimeManager>();
    time->Reset();
    Object* previousTime = GetManagerFromContext(kTimeManagerSlot);
    // The frame measures its send interval with the time manager in this slot, so a fresh one is
    // put there before the server runs.
    SetManagerInContext(kTimeManagerSlot, time);
    const uint16_t port = StartServer();
    NetworkView& view = MakeView("Moving");
    view.SetViewID(server->AllocateViewID());
    RakPeer raw;
    std::vector<std::vector<uint8_t>> got;
    JoinRaw(raw, got, port);

    // Moved on every step for a second: one state pass per 1/15 s at most, and the first at once.
    Transform& transform = *view.GetGameObject().QueryTransform();
    int step = 0;
    (void)pump.Until([&] {
        transform.SetLocalPosition(Vector3f(float(++step), 0, 0));
        return false;
    }, 1000);
    pump.Settle();
    EXPECT_EQ(CountId(got, kNetMsgStateInitial), 1u);
    const size_t updates = CountId(got, kNetMsgStateUpdate);
    EXPECT_GE(updates, 1u);
    // The moves and the settling take about 1.15 s, and 1.15 times 15 is 17.25. With the first
    // pass spent on the initial state, 17 updates can follow. The lower bound is loose because a
    // slow machine may fit in few passes.
    EXPECT_LE(updates, 17u);
    // The slot is given back before the manager is destroyed, so it does not point at a dead
    // object.
    SetManagerInContext(kTimeManagerSlot, previousTime);
    DestroySingleObject(time);
}

TEST_F(NetworkManagerTest, StatisticsNameTheirPlayerAndSimulationPresetsReachTheKit)
{
    const uint16_t port = StartServer();
    RakPeer raw;
    std::vector<std::vector<uint8_t>> got;
    JoinRaw(raw, got, port);
    ASSERT_TRUE(pump.Until([&] { return server->GetPlayers().size() == 1; }));
    // The argument is a position in the player list, counted from 0, and the heading repeats it,
    // although the first client's player id is 1.
    const std::string text = server->GetStatisticsText(0).c_str();
    // rfind with a start position of 0 can match only at the beginning, so this tests how the text
    // starts.
    EXPECT_EQ(text.rfind("Player 0\n", 0), 0u) << text;
    EXPECT_NE(text.find("Round trip time"), std::string::npos) << text;
    // A position past the end of the list gives an empty text, and so does a manager with no
    // connection at all.
    EXPECT_TRUE(server->GetStatisticsText(1).empty());
    EXPECT_TRUE(client->GetStatisticsText(0).empty());

    struct Preset
    {
        int32_t preset;
        uint32_t bitsPerSecond;
        uint16_t extraPing;
        uint16_t variance;
    };
    // Preset 5 is outside the known ones and follows directly on 4, so its zeros prove that an
    // unknown preset switches the simulation off and does not leave the last one running.
    const Preset presets[] = {{1, 1000000, 20, 0}, {2, 700000, 40, 0}, {3, 128000, 60, 0}, {4, 56000, 150, 100}, {5, 0, 0, 0}, {0, 0, 0, 0}};
    for (const Preset& p : presets)
    {
        server->SetSimulation(p.preset);
        EXPECT_EQ(server->GetPeer().GetSimulatedBitsPerSecond(), p.bitsPerSecond) << p.preset;
        EXPECT_EQ(server->GetPeer().GetSimulatedExtraPing(), p.extraPing) << p.preset;
        EXPECT_EQ(server->GetPeer().GetSimulatedPingVariance(), p.variance) << p.preset;
    }
    raw.Shutdown(0);
}

namespace
{
// A NAT facilitator of the test: it learns the GUID of every peer that connects and introduces an
// asker to the target it names, or answers 69 for a GUID it does not know.
struct TestFacilitator
{
    RakPeer peer;
    // Filled as peers connect, with the address the facilitator sees them at. Entries are not
    // removed when a peer leaves.
    std::vector<std::pair<uint64_t, SystemAddress>> known;
    // Counts every introduction asked for, including those for an unknown GUID.
    int requests = 0;

    uint16_t Start()
    {
        EXPECT_TRUE(peer.Startup(8, 0));
        peer.SetMaximumIncomingConnections(8);
        return peer.GetInternalID().port;
    }
    // The pump does not know this peer, so the tests call this from inside their wait conditions;
    // otherwise no request would be answered.
    void Service()
    {
        while (raklite::Packet* packet = peer.Receive())
        {
            if (packet->length() > 0 && packet->data()[0] == raklite::kIdNewIncomingConnection)
                known.push_back({packet->guid, packet->systemAddress});
            BitStream in(packet->data(), packet->length());
            uint8_t id = 0;
            uint64_t target = 0;
            // The checks stop at the first that fails, so eight more bytes are read only for a
            // request. Any other message is just released.
            if (in.ReadU8(id) && id == raklite::kIdNatPunchthroughRequest && in.ReadU64(target))
                Introduce(packet->systemAddress, packet->guid, target);
            peer.DeallocatePacket(packet);
        }
    }
    void Introduce(const SystemAddress& asker, uint64_t askerGuid, uint64_t target)
    {
        ++requests;
        for (const auto& [guid, address] : known)
            if (guid == target)
            {
                // Both sides are told of each other because both have to send for their routers to
                // let the other's packets in. The flag is true for the side that asked and false
                // for the target.
                BitStream toAsker, toTarget;
                raklite::NatPunchthroughClient::WriteConnectAt(toAsker, true, address, guid);
                raklite::NatPunchthroughClient::WriteConnectAt(toTarget, false, asker, askerGuid);
                (void)peer.Send(toAsker, raklite::kHighPriority, raklite::kReliableOrdered, 0, asker, false);
                (void)peer.Send(toTarget, raklite::kHighPriority, raklite::kReliableOrdered, 0, address, false);
                return;
            }
        // The answer repeats the requested GUID behind the id, so the asker can tell which target
        // was not found.
        BitStream unknown;
        unknown.WriteU8(raklite::kIdNatTargetNotConnected);
        unknown.WriteU64(target);
        (void)peer.Send(unknown, raklite::kHighPriority, raklite::kReliableOrdered, 0, asker, false);
    }
};
} // namespace

TEST_F(NetworkManagerTest, AClientReachesAServerByItsGuidThroughTheFacilitator)
{
    TestFacilitator facilitator;
    const std::string at = "127.0.0.1:" + std::to_string(facilitator.Start());
    server->SetFacilitatorAddress(at.c_str());
    client->SetFacilitatorAddress(at.c_str());
    EXPECT_EQ(server->InitializeServer(4, 0, true), 0);
    // The server registers with the facilitator when it starts. Its entry has to exist before a
    // client asks for it, or the answer would be that the target is unknown.
    ASSERT_TRUE(pump.Until([&] { facilitator.Service(); return facilitator.known.size() == 1; }));

    // No peer has this GUID. The attempt starts with 0 all the same, and the failure arrives later
    // as an event carrying the facilitator's id 69.
    EXPECT_EQ(client->ConnectToGuid(12345, 0xFFFF, 0, ""), 0);
    ASSERT_TRUE(pump.Until([&] { facilitator.Service(); return HasEvent("OnFailedToConnect 69"); }));

    Events().clear();
    LogCapture log;
    client->SetDebugLevel(1);
    server->SetDebugLevel(1);
    // The same client tries again after the failure, which also shows that the failed attempt left
    // nothing behind that blocks a new one.
    EXPECT_EQ(client->ConnectToGuid(server->GetPeer().GetGuid(), 0xFFFF, 0, ""), 0);
    EXPECT_EQ(client->GetNatTargetGuid(), server->GetPeer().GetGuid());
    ASSERT_TRUE(pump.Until([&] { facilitator.Service(); return HasEvent("OnConnectedToServer") && server->GetPlayers().size() == 1; }))
        << log.All();
    EXPECT_EQ(client->GetPeerType(), kClient);
    // The text stops at the colon because the port is picked by the system. The client logs the
    // punch-through, the server that it accepted one.
    EXPECT_TRUE(log.Contains("Successfully performed NAT punchthrough to 127.0.0.1:")) << log.All();
    EXPECT_TRUE(log.Contains("Successfully accepted NAT punchthrough connection from 127.0.0.1:")) << log.All();
    // One request for the unknown GUID and one for the real one, so neither attempt was repeated.
    EXPECT_EQ(facilitator.requests, 2);
}

TEST_F(NetworkManagerTest, PunchThroughNoticesFromAnyoneButTheFacilitatorAreRefused)
{
    TestFacilitator facilitator;
    const std::string at = "127.0.0.1:" + std::to_string(facilitator.Start());
    server->SetFacilitatorAddress(at.c_str());
    // A failed start gives port 0, with which the raw peer's connect below can't succeed, so the
    // test stops there.
    const uint16_t port = server->InitializeServer(4, 0, true) == 0 ? server->GetServerPort() : 0;
    RakPeer raw;
    std::vector<std::vector<uint8_t>> got;
    // Connected at the kit's level without joining as a player, which is enough for its messages
    // to reach the server.
    ConnectRaw(raw, got, port);
    // One message of each kind that the facilitator, or the kit acting on its answer, would
    // normally deliver. The sender's address is what has to decide.
    const std::vector<std::vector<uint8_t>> forged = {{raklite::kIdNatPunchthroughSucceeded, 1}, {raklite::kIdNatTargetNotConnected, 0, 0, 0, 0, 0, 0, 0, 1},
                                                {raklite::kIdNatConnectAt, 1, 0x80, 0xFF, 0xFF, 0xFE, 0x1F, 0x90, 0, 0, 0, 0, 0, 0, 0, 1}};
    for (const std::vector<uint8_t>& bytes : forged)
    {
        LogCapture log;
        Events().clear();
        ASSERT_TRUE(raw.Send(bytes.data(), uint32_t(bytes.size()), raklite::kHighPriority, raklite::kReliableOrdered, 0, Loopback(port), false));
        // The facilitator is serviced during the wait so that the server's real link to it stays
        // up while the forged notice is handled.
        ASSERT_TRUE(pump.Until([&] { facilitator.Service(); return log.Contains("ignored"); })) << int(bytes[0]);
        // Scripts must hear nothing: a notice taken at its word could report a failed or completed
        // connection that never existed.
        EXPECT_TRUE(Events().empty());
        EXPECT_EQ(server->GetPeerType(), kServer);
    }
    raw.Shutdown(0);
}
