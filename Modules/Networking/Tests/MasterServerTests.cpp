// The master-server client against test master servers of our own on 127.0.0.1: kit peers in this
// process that read the requests and answer with the replies a master server sends. The interface
// list and the wall clock are handed in, so the registration cells and the send throttle are
// exact.
#include "Modules/Networking/MasterServer/MasterServerInterface.h"
#include "Modules/Networking/LocalAddresses.h"
#include "Modules/Networking/NetworkManager.h"
#include "Modules/Networking/NetworkMessages.h"
#include "Modules/Networking/RakLite/BitStream.h"
#include "Modules/Networking/RakLite/DatabaseTable.h"
#include "Modules/Networking/RakLite/LightweightDatabaseClient.h"
#include "Modules/Networking/RakLite/MessageIdentifiers.h"
#include "Modules/Networking/RakLite/RakPeer.h"
#include "Modules/Networking/RakLite/StringCompressor.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "Runtime/Testing/Objects/SceneBuilding.h"
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <algorithm>
#include <atomic>
#include <functional>
#include <ifaddrs.h>
#include <net/if.h>
#include <string>
#include <thread>
#include <vector>

namespace masterservertests
{
using raklite::BitStream;
using raklite::RakPeer;
using raklite::SystemAddress;
using raklite::Table;

// The message callbacks append here and the tests read and clear it. The list lives as long as the
// process, so SetUp must empty it before each test.
std::vector<std::string>& Events()
{
    static std::vector<std::string> events;
    return events;
}

// The component does nothing itself; it gives the callbacks of InitializeListener a type to be
// registered for, and SetUp puts one on a game object.
class MasterServerEventListener : public Component
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(MasterServerEventListener, Component)
public:
    MasterServerEventListener(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}
};

// The message is a template argument, so each instance keeps the plain callback signature and
// still knows its message name. A value of 3 with kOnMasterServerEvent is recorded as
// "OnMasterServerEvent 3".
template<const MessageIdentifier* Message>
void Record(Object*, int32_t, MessageData& data)
{
    Events().push_back(std::string(Message->messageName) + " " + std::to_string(data.intValue));
}

// Runs as the class's initialize callback, named in the class registration below. A message that
// is not registered here would never show up in Events.
static void InitializeListener()
{
    MessageHandler& handler = GetMessageHandler();
    const RTTI* type = MasterServerEventListener::GetTypeStatic();
    handler.RegisterMessageCallback(type, kOnMasterServerEvent, &Record<&kOnMasterServerEvent>, GetIntMessageParameterType());
    handler.RegisterMessageCallback(type, kOnFailedToConnectToMasterServer, &Record<&kOnFailedToConnectToMasterServer>,
                                    GetIntMessageParameterType());
    handler.RegisterMessageCallback(type, kOnDisconnectedFromMasterServer, &Record<&kOnDisconnectedFromMasterServer>,
                                    GetIntMessageParameterType());
}

IMPLEMENT_OBJECT_CLASS(MasterServerEventListener, {.persistentTypeID = kFirstTestPersistentTypeID + 5320, .callbacks = {.initialize = InitializeListener}})

time_t s_Now = 1000000;
// The time moves only when a test adds to s_Now. It is not set back between tests, so tests may
// rely on differences but not on the value itself.
time_t FakeNow()
{
    return s_Now;
}

// One up interface with a private address, and the loopback, which the list leaves out.
sockaddr_in s_LoopbackAddress;
sockaddr_in s_PrivateAddress;
// Static storage, because the list handed out by FakeInterfaces is read after that function has
// returned.
ifaddrs s_Interfaces[2];
int FakeInterfaces(ifaddrs** list)
{
    s_LoopbackAddress = {};
    s_LoopbackAddress.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.1", &s_LoopbackAddress.sin_addr);
    // Copies the family along with the rest, so only the address needs replacing.
    s_PrivateAddress = s_LoopbackAddress;
    inet_pton(AF_INET, "192.168.1.10", &s_PrivateAddress.sin_addr);
    s_Interfaces[0] = {};
    s_Interfaces[0].ifa_name = const_cast<char*>("lo");
    s_Interfaces[0].ifa_flags = IFF_UP;
    s_Interfaces[0].ifa_addr = reinterpret_cast<sockaddr*>(&s_LoopbackAddress);
    s_Interfaces[0].ifa_next = &s_Interfaces[1];
    s_Interfaces[1] = s_Interfaces[0];
    s_Interfaces[1].ifa_name = const_cast<char*>("eth0");
    s_Interfaces[1].ifa_addr = reinterpret_cast<sockaddr*>(&s_PrivateAddress);
    // The copied entry still points to s_Interfaces[1], which is now itself. Without this line a
    // walk of the list would never end.
    s_Interfaces[1].ifa_next = nullptr;
    *list = s_Interfaces;
    return 0;
}
// The release half of the pair given to SetInterfaceListSource; the entries are static, so nothing
// is freed.
void KeepInterfaces(ifaddrs*) {}

SystemAddress Loopback(uint16_t port)
{
    SystemAddress address;
    (void)address.SetFromText("127.0.0.1", port);
    return address;
}

// Compares the whole text, number included, and does not remove the entry. A test that waits for
// the same event twice must clear Events in between.
bool HasEvent(const std::string& event)
{
    for (const std::string& e : Events())
        if (e == event)
            return true;
    return false;
}

// Holds a copy of the packet's bytes, since the packet itself goes back to its peer right after it
// is read.
struct Message
{
    SystemAddress from;
    std::vector<uint8_t> bytes;
};

// A master server of the test: it listens on a free loopback port and keeps what arrives.
struct TestMasterServer
{
    RakPeer peer;
    std::vector<Message> received;
    uint16_t port = 0;

    // Must run before the port is used: the peer is started with port 0 and the port it really got
    // is read back. A failed ASSERT leaves only this function, and port then stays 0.
    void Start()
    {
        ASSERT_TRUE(peer.Startup(8, 0));
        peer.SetMaximumIncomingConnections(8);
        port = peer.GetInternalID().port;
    }
    // Takes whatever has arrived without waiting. Connection notices are kept along with requests,
    // which is why the tests look things up through Of.
    void Service()
    {
        while (raklite::Packet* packet = peer.Receive())
        {
            received.push_back({packet->systemAddress, std::vector<uint8_t>(packet->data(), packet->data() + packet->length())});
            peer.DeallocatePacket(packet);
        }
    }
    // Filters by the first byte, the message id, and keeps the order of arrival, so front() is the
    // oldest match and back() the newest. The result is a copy that does not grow with later
    // traffic.
    std::vector<Message> Of(uint8_t id) const
    {
        std::vector<Message> found;
        for (const Message& m : received)
            if (!m.bytes.empty() && m.bytes[0] == id)
                found.push_back(m);
        return found;
    }
    void Send(const BitStream& stream, const SystemAddress& to)
    {
        ASSERT_TRUE(peer.Send(stream, raklite::kHighPriority, raklite::kReliableOrdered, 0, to, false));
    }
    // For short messages spelled out byte by byte, the id first.
    void SendBytes(std::initializer_list<uint8_t> bytes, const SystemAddress& to)
    {
        std::vector<uint8_t> data(bytes);
        ASSERT_TRUE(peer.Send(data.data(), uint32_t(data.size()), raklite::kHighPriority, raklite::kReliableOrdered, 0, to, false));
    }
};

// An update-row request as the test master server reads it.
struct UpdateRow
{
    // The fields stand in the order they are read. rowId counts only when hasRowId is set, and a
    // cell fills either number or data, depending on its type.
    uint8_t version[3] = {};
    core::string table;
    uint8_t mode = 0;
    bool hasRowId = false;
    uint32_t rowId = 0;
    struct Cell
    {
        core::string name;
        uint8_t type = 0;
        double number = 0;
        // A std::string with its own length, so an address block keeps its zero bytes.
        std::string data;
    };
    std::vector<Cell> cells;
};

// Reads a request strictly in wire order and returns false at the first field that is missing or
// unexpected. A set password flag or an empty cell also counts as unexpected, so a true result
// means neither was there. On false, row may be partly filled.
bool ReadUpdateRow(const std::vector<uint8_t>& bytes, UpdateRow& row)
{
    BitStream stream(bytes.data(), bytes.size());
    uint8_t id = 0;
    bool password = false;
    uint8_t count = 0;
    // The chain stops at the first failure, so its order is the order of the fields. The row
    // identifier is read only if the bit before it is set; reading it regardless would shift
    // everything after it.
    if (!stream.ReadU8(id) || id != raklite::kIdDatabaseUpdateRow || !stream.ReadBytes(row.version, 3) ||
        !raklite::DecodeString(stream, 32, row.table) || !stream.ReadBit(password) || password || !stream.ReadU8(row.mode) ||
        !stream.ReadBit(row.hasRowId) || (row.hasRowId && !stream.ReadU32(row.rowId)) || !stream.ReadU8(count))
        return false;
    for (uint8_t i = 0; i < count; ++i)
    {
        UpdateRow::Cell cell;
        bool empty = true;
        if (!raklite::DecodeString(stream, 64, cell.name) || !stream.ReadU8(cell.type) || !stream.ReadBit(empty) || empty)
            return false;
        if (cell.type == raklite::kColumnNumber && !raklite::ReadDouble(stream, cell.number))
            return false;
        if (cell.type == raklite::kColumnText)
        {
            core::string text;
            if (!raklite::DecodeString(stream, 65535, text))
                return false;
            cell.data = text.c_str();
        }
        // The length comes first, then the stream moves on to a byte boundary, and the raw bytes
        // start there. Skipping the alignment would read them shifted.
        if (cell.type == raklite::kColumnBytes)
        {
            uint32_t length = 0;
            if (!stream.ReadU32(length) || !raklite::AlignReadToByte(stream))
                return false;
            cell.data.resize(length);
            if (!stream.ReadBytes(cell.data.data(), length))
                return false;
        }
        row.cells.push_back(cell);
    }
    // Up to seven bits may be left as padding of the last byte. Eight or more mean the request
    // carried something this reader did not take up.
    return stream.UnreadBits() < 8;
}

// A query reply of 13 columns (the interface reads positions 4 to 12).
struct HostRow
{
    // A port of 0 means that the row gets no Port cell. addresses is the raw block made by
    // AddressSlots.
    uint32_t id;
    const char* name;
    int port;
    std::string addresses;
};

BitStream QueryReply(const std::vector<HostRow>& rows)
{
    Table table;
    // The first four columns are fillers that get no cells below; they only move the others to
    // their positions.
    const char* names[13] = {"a", "b", "c", "d", "NAT", "Game name", "Connected players", "Player limit", "Password protected",
                             "IP address", "Port", "Comment", "guid"};
    const raklite::ColumnType types[13] = {raklite::kColumnNumber, raklite::kColumnNumber, raklite::kColumnNumber,
                                           raklite::kColumnNumber, raklite::kColumnNumber, raklite::kColumnText,
                                           raklite::kColumnNumber, raklite::kColumnNumber, raklite::kColumnNumber,
                                           raklite::kColumnBytes, raklite::kColumnNumber, raklite::kColumnText,
                                           raklite::kColumnText};
    for (int i = 0; i < 13; ++i)
        (void)table.AddColumn(names[i], types[i]);
    for (const HostRow& row : rows)
    {
        (void)table.AddRow(row.id);
        table.SetNumber(4, 1);
        table.SetText(5, row.name);
        table.SetNumber(6, 2);
        table.SetNumber(7, 8);
        table.SetNumber(8, 0);
        table.SetBytes(9, row.addresses.data(), uint32_t(row.addresses.size()));
        // Leaving the cell out is how a test builds a row that the client must refuse as
        // malformed.
        if (row.port != 0)
            table.SetNumber(10, row.port);
        table.SetText(11, "comment");
        table.SetText(12, "guid");
    }
    BitStream stream;
    // The id byte precedes the table, so the table starts at bit 8.
    stream.WriteU8(raklite::kIdDatabaseQueryReply);
    table.Serialize(stream);
    return stream;
}

std::string AddressSlots(std::initializer_list<const char*> addresses)
{
    std::string block;
    for (const char* address : addresses)
    {
        std::string slot(address);
        slot.resize(16, '\0');
        block += slot;
    }
    return block;
}

// Runs the client objects and the test master server in one thread. Traffic moves only while Step
// is called, so a test sends something and then waits with Until or Settle.
class MasterServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testclasses::EnsureObjectModel();
        listenerObject = &MakeTestGameObject("Listener", Vector3f(0, 0, 0), {masterservertests::MasterServerEventListener::GetTypeStatic()});
        Events().clear();
        // The list and the clock are replaced before the two objects are made, so neither sees the
        // real ones.
        SetInterfaceListSource(&FakeInterfaces, &KeepInterfaces);
        MasterServerInterface::SetWallClock(&FakeNow);
        manager = NewObject<NetworkManager>();
        manager->Reset();
        SetManagerInContext(kNetworkManagerSlot, manager);
        masterServer = NewObject<MasterServerInterface>();
        SetManagerInContext(kMasterServerInterfaceSlot, masterServer);
        master.Start();
        // Only after Start is the port known.
        masterServer->SetMasterAddress(Loopback(master.port));
    }
    void TearDown() override
    {
        // Comes first, while both objects are still in the context: disconnecting a server also
        // deals with its registered row, which needs the master-server object.
        manager->Disconnect(0, true);
        // The slots are emptied before the objects are destroyed, so the context never holds a
        // pointer to a dead one.
        SetManagerInContext(kMasterServerInterfaceSlot, nullptr);
        SetManagerInContext(kNetworkManagerSlot, nullptr);
        DestroySingleObject(masterServer);
        DestroySingleObject(manager);
        DestroyObjectChecked(listenerObject, true);
        MasterServerInterface::SetWallClock(nullptr);
        ResetInterfaceListSource();
    }

    // One round for everybody: the client side sends and receives, then the test servers and the
    // raw players take in what arrived.
    void Step()
    {
        manager->NetworkUpdate();
        masterServer->NetworkUpdate();
        master.Service();
        // Only the redirect test has a second server.
        if (second != nullptr)
            second->Service();
        for (auto& [peer, got] : raws)
            while (raklite::Packet* packet = peer->Receive())
            {
                // Only the id is kept, which is enough to see that a connection was accepted.
                got->push_back(packet->data()[0]);
                peer->DeallocatePacket(packet);
            }
        // Gives the sockets time to deliver and keeps the waiting loops from using a full core.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Tests the condition before the first step, so one that already holds costs nothing. It gives
    // up with false after ten seconds of real time, not of FakeNow, so callers must check the
    // result.
    bool Until(const std::function<bool()>& done)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > until)
                return false;
            Step();
        }
        return true;
    }
    // Used where nothing is expected to arrive: 150 milliseconds of steps give a message that was
    // wrongly sent the chance to show up before the count is checked. It does not move the fake
    // clock.
    void Settle()
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(150);
        while (std::chrono::steady_clock::now() < until)
            Step();
    }
    // Asks for port 0 and returns the port the server really has, which the players need for
    // joining.
    uint16_t StartServer(int32_t connections)
    {
        EXPECT_EQ(manager->InitializeServer(connections, 0, false), 0);
        return manager->GetServerPort();
    }
    // A raw kit peer that joins the server as a player.
    void JoinPlayer(RakPeer& raw, std::vector<uint8_t>& got, uint16_t port)
    {
        ASSERT_TRUE(raw.Startup(2, 0));
        // Listed before connecting, because Step is what drains this peer, and the wait below
        // looks for the acceptance in got. Both objects must outlive the last Step of the test.
        raws.push_back({&raw, &got});
        ASSERT_TRUE(raw.Connect("127.0.0.1", port, nullptr, 0));
        ASSERT_TRUE(Until([&] { return std::find(got.begin(), got.end(), raklite::kIdConnectionRequestAccepted) != got.end(); }));
        // Goes out only once the connection is accepted.
        BitStream init;
        WriteClientInit(init);
        ASSERT_TRUE(raw.Send(init, raklite::kHighPriority, raklite::kReliableOrdered, 0, Loopback(port), false));
    }
    // Asks for the host list of "g" and waits for the test master server's query.
    SystemAddress QueryConnection()
    {
        masterServer->QueryHostList(core::string("g"));
        // The sender of this query is the address that replies must go to; a test that wants to
        // send to the client calls this first.
        EXPECT_TRUE(Until([&] { return !master.Of(raklite::kIdDatabaseQueryRequest).empty(); }));
        return master.Of(raklite::kIdDatabaseQueryRequest).back().from;
    }

    GameObject* listenerObject = nullptr;
    NetworkManager* manager = nullptr;
    MasterServerInterface* masterServer = nullptr;
    TestMasterServer master;
    // Points to a local of the test, so the test sets it back to null before it ends.
    TestMasterServer* second = nullptr;
    std::vector<std::pair<RakPeer*, std::vector<uint8_t>*>> raws;
};

TEST_F(MasterServerTest, RegistrationSendsTheHostCellsAndUpdatesCarryTheRowIdentifier)
{
    const uint16_t serverPort = StartServer(10);
    RakPeer players[3];
    std::vector<uint8_t> got[3];
    for (int i = 0; i < 3; ++i)
        JoinPlayer(players[i], got[i], serverPort);
    // The row below carries the number of players, so all three must be counted before the host
    // registers.
    ASSERT_TRUE(Until([&] { return manager->GetConnectionCount() == 3; }));

    masterServer->RegisterHost(core::string("g"), core::string("n"), core::string("c"));
    EXPECT_TRUE(masterServer->IsRegistrationPending());
    ASSERT_TRUE(Until([&] { return !master.Of(raklite::kIdDatabaseUpdateRow).empty(); }));
    const Message registration = master.Of(raklite::kIdDatabaseUpdateRow).front();
    // The request leaves from the game server's own port, not from a separate socket.
    EXPECT_EQ(registration.from, Loopback(serverPort));
    UpdateRow row;
    ASSERT_TRUE(ReadUpdateRow(registration.bytes, row));
    EXPECT_EQ(std::vector<uint8_t>(row.version, row.version + 3), (std::vector<uint8_t>{2, 0, 0}));
    EXPECT_STREQ(row.table.c_str(), "g");
    EXPECT_EQ(row.mode, 1);
    // No identifier has been handed out yet, so the first row goes without one.
    EXPECT_FALSE(row.hasRowId);
    ASSERT_EQ(row.cells.size(), 8u);
    const char* names[8] = {"NAT", "Game name", "Connected players", "Player limit", "Password protected", "IP address", "Port", "Comment"};
    for (int i = 0; i < 8; ++i)
        EXPECT_STREQ(row.cells[i].name.c_str(), names[i]);
    EXPECT_EQ(row.cells[0].number, 0);
    EXPECT_EQ(row.cells[1].data, "n");
    // Three players and the server itself, as it is not dedicated: 3 + 1 = 4.
    EXPECT_EQ(row.cells[2].number, 4);
    // Ten connections and the server's own place: 10 + 1 = 11.
    EXPECT_EQ(row.cells[3].number, 11);
    EXPECT_EQ(row.cells[4].number, 0);
    // One slot of 16 bytes: the loopback from FakeInterfaces is not sent.
    EXPECT_EQ(row.cells[5].data, AddressSlots({"192.168.1.10"}));
    EXPECT_EQ(row.cells[6].number, serverPort);
    EXPECT_EQ(row.cells[7].data, "c");
    EXPECT_TRUE(masterServer->IsRegistered());

    // The id 200 and then the row identifier in four bytes, highest first: 0, 0, 0, 7 reads as 7.
    master.SendBytes({200, 0, 0, 0, 7}, registration.from);
    ASSERT_TRUE(Until([&] { return masterServer->GetRowIdentifier() == 7; }));
    EXPECT_TRUE(HasEvent("OnMasterServerEvent 3"));

    // A one-character game name gets no periodic updates, even after a change.
    masterServer->SetDedicatedServer(true);
    // Eleven seconds are enough for a periodic update to be due, as the longer name shows further
    // down.
    s_Now += 11;
    Settle();
    EXPECT_EQ(master.Of(raklite::kIdDatabaseUpdateRow).size(), 1u);

    // Registering again sends a full row without the identifier; after that, with nothing
    // changed the periodic update sends nothing, and once a value changes it carries the new
    // value and the identifier.
    masterServer->SetDedicatedServer(false);
    // The clock already stands 11 seconds after the first registration, so the two-second limit
    // does not hold this one back.
    masterServer->RegisterHost(core::string("g"), core::string("nn"), core::string("c"));
    ASSERT_TRUE(Until([&] { return master.Of(raklite::kIdDatabaseUpdateRow).size() == 2; }));
    const Message again = master.Of(raklite::kIdDatabaseUpdateRow).back();
    UpdateRow reregistered;
    ASSERT_TRUE(ReadUpdateRow(again.bytes, reregistered));
    EXPECT_FALSE(reregistered.hasRowId);
    s_Now += 11;
    // The update is due but the values are the same, so the count has to stay at 2.
    Settle();
    EXPECT_EQ(master.Of(raklite::kIdDatabaseUpdateRow).size(), 2u);
    masterServer->SetDedicatedServer(true);
    // The clock is not moved again: the update was due already and only waited for a change.
    ASSERT_TRUE(Until([&] { return master.Of(raklite::kIdDatabaseUpdateRow).size() == 3; }));
    const Message update = master.Of(raklite::kIdDatabaseUpdateRow).back();
    UpdateRow updated;
    ASSERT_TRUE(ReadUpdateRow(update.bytes, updated));
    EXPECT_TRUE(updated.hasRowId);
    EXPECT_EQ(updated.rowId, 7u);
    // A dedicated server does not count itself: 3 instead of 4, and 10 instead of 11 below.
    EXPECT_EQ(updated.cells[2].number, 3);
    EXPECT_EQ(updated.cells[3].number, 10);
    // The numbers have a fixed width, so new values do not change the size. The only growth is the
    // 32-bit row identifier, 4 bytes.
    EXPECT_EQ(update.bytes.size(), again.bytes.size() + 4);
}

TEST_F(MasterServerTest, RefusedRegistrationsSayWhyAndSendsAreThrottledToOneInTwoSeconds)
{
    struct Case
    {
        const char* type;
        const char* name;
        bool serverRunning;
        const char* message;
        const char* event;
    };
    // The checks have an order: the first case has neither type nor name and reports the type, the
    // second has a type and reports the name.
    const Case cases[] = {
        {"", "", true, "Empty game type given during host registration, aborting", "OnMasterServerEvent 0"},
        {"g", "", true, "Empty game name given during host registration, aborting", "OnMasterServerEvent 1"},
        {"g", "n", false, "It's not possible to register a host until it is running.", "OnMasterServerEvent 2"},
    };
    // No server has been started at this point, so the first two cases also show that empty texts
    // are reported ahead of the missing server.
    for (const Case& c : cases)
    {
        LogCapture log;
        Events().clear();
        masterServer->RegisterHost(core::string(c.type), core::string(c.name), core::string(""));
        EXPECT_EQ(log.Entries().size(), 1u) << c.message;
        EXPECT_TRUE(log.Contains(c.message));
        // Compares the whole list, so a second event from the same call would fail as well.
        EXPECT_EQ(Events(), std::vector<std::string>{c.event});
    }

    StartServer(4);
    masterServer->RegisterHost(core::string("g"), core::string("n"), core::string("c"));
    ASSERT_TRUE(Until([&] { return master.Of(raklite::kIdDatabaseUpdateRow).size() == 1; }));
    // One second after the last send is too early, so the call puts nothing on the wire.
    s_Now += 1;
    masterServer->RegisterHost(core::string("g"), core::string("other"), core::string("c"));
    Settle();
    EXPECT_EQ(master.Of(raklite::kIdDatabaseUpdateRow).size(), 1u);
    // Now exactly two seconds have passed, and that is enough: the limit includes its end.
    s_Now += 1;
    masterServer->RegisterHost(core::string("g"), core::string("other"), core::string("c"));
    ASSERT_TRUE(Until([&] { return master.Of(raklite::kIdDatabaseUpdateRow).size() == 2; }));
    UpdateRow row;
    ASSERT_TRUE(ReadUpdateRow(master.Of(raklite::kIdDatabaseUpdateRow).back().bytes, row));
    EXPECT_EQ(row.cells[1].data, "other");
}

TEST_F(MasterServerTest, AGameTypeOfFortyCharactersTravelsAsItsFirstThirtyOne)
{
    StartServer(4);
    // Of these forty characters the row carries 31.
    const std::string type(40, 't');
    masterServer->RegisterHost(core::string(type.c_str()), core::string("n"), core::string(""));
    ASSERT_TRUE(Until([&] { return master.Of(raklite::kIdDatabaseUpdateRow).size() == 1; }));
    UpdateRow row;
    ASSERT_TRUE(ReadUpdateRow(master.Of(raklite::kIdDatabaseUpdateRow)[0].bytes, row));
    EXPECT_EQ(std::string(row.table.c_str()), type.substr(0, 31));
    // An empty comment still travels as a cell, so the row keeps its eight cells.
    EXPECT_EQ(row.cells[7].data, "");
}

TEST_F(MasterServerTest, ADisconnectingServerRemovesItsRowAndForgetsItsEntry)
{
    StartServer(4);
    masterServer->RegisterHost(core::string("g"), core::string("n"), core::string("c"));
    ASSERT_TRUE(Until([&] { return master.Of(raklite::kIdDatabaseUpdateRow).size() == 1; }));
    // The row needs an identifier first, because the removal names the row by it.
    master.SendBytes({200, 0, 0, 0, 9}, master.Of(raklite::kIdDatabaseUpdateRow).back().from);
    ASSERT_TRUE(Until([&] { return masterServer->GetRowIdentifier() == 9; }));
    // The master server answers while the server's disconnect waits, as one in its own process would.
    std::atomic<bool> disconnecting{true};
    // Disconnect blocks this thread, so Step cannot run meanwhile. The helper thread alone uses
    // master until it is joined.
    std::thread serving([&] {
        while (disconnecting.load())
        {
            master.Service();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    // The disconnect drains the removal for up to half its time and returns once it is
    // acknowledged: two seconds leave room for a loaded machine without slowing a quiet one.
    manager->Disconnect(2000, true);
    disconnecting.store(false);
    // received has no lock, so the thread must have ended before this one reads it or calls Step
    // again.
    serving.join();
    ASSERT_TRUE(Until([&] { return !master.Of(raklite::kIdDatabaseRemoveRow).empty(); }));
    BitStream removal(master.Of(raklite::kIdDatabaseRemoveRow)[0].bytes.data(), master.Of(raklite::kIdDatabaseRemoveRow)[0].bytes.size());
    core::string table;
    // Starts as true, so the check for false below proves that the bit was really read.
    bool password = true;
    uint32_t row = 0;
    // Skips the id byte and reads table name, password flag and row identifier, in that order.
    ASSERT_TRUE(removal.IgnoreBits(8) && raklite::DecodeString(removal, 32, table) && removal.ReadBit(password) && removal.ReadU32(row));
    EXPECT_STREQ(table.c_str(), "g");
    EXPECT_FALSE(password);
    EXPECT_EQ(row, 9u);
    // Both the identifier and the registration must be gone, or a later update would name a
    // removed row.
    EXPECT_EQ(masterServer->GetRowIdentifier(), MasterServerInterface::kNoRowIdentifier);
    EXPECT_FALSE(masterServer->IsRegistered());
}

TEST_F(MasterServerTest, WithoutAnAddressNothingIsResolvedAndTheCallsSaySo)
{
    SystemAddress unset;
    // An address of 0 counts as not set, even though the port is given.
    unset.binaryAddress = 0;
    unset.port = MasterServerInterface::kDefaultMasterServerPort;
    masterServer->SetMasterAddress(unset);
    LogCapture log;
    masterServer->QueryHostList(core::string("g"));
    EXPECT_TRUE(log.Contains("Cannot resolve master server address"));
    // The failed query must leave the address at 0, not fill it in.
    EXPECT_EQ(masterServer->GetMasterAddress().binaryAddress, 0u);
}

TEST_F(MasterServerTest, HostListRepliesAreSortedCheckedAndBounded)
{
    const SystemAddress client = QueryConnection();
    const std::string one = AddressSlots({"10.0.0.2"});
    // Sent in the order 9, 3, 5 and expected back as 3, 5, 9. Identifiers, names and ports rise
    // together here, so the test does not tell which of them is the sort key.
    master.Send(QueryReply({{9, "h9", 9, one}, {3, "h3", 3, one}, {5, "h5", 5, AddressSlots({"10.0.0.5", "", "10.0.0.6"})}}), client);
    ASSERT_TRUE(Until([&] { return HasEvent("OnMasterServerEvent 4"); }));
    // Polled twice, because reading the list must not empty it.
    for (int poll = 0; poll < 2; ++poll)
    {
        const dynamic_array<HostData>& hosts = masterServer->PollHostList();
        ASSERT_EQ(hosts.size(), 3u);
        EXPECT_STREQ(hosts[0].gameName.c_str(), "h3");
        EXPECT_STREQ(hosts[1].gameName.c_str(), "h5");
        EXPECT_STREQ(hosts[2].gameName.c_str(), "h9");
        EXPECT_EQ(hosts[0].port, 3);
        // The reply has no column for the game type; "g" comes from the query made in
        // QueryConnection.
        EXPECT_STREQ(hosts[0].gameType.c_str(), "g");
        ASSERT_EQ(hosts[1].addresses.size(), 1u);  // stops at the empty second slot
        EXPECT_STREQ(hosts[1].addresses[0].c_str(), "10.0.0.5");
    }

    struct Case
    {
        BitStream reply;
        size_t hosts;
        const char* message;
    };
    // A header that announces 10001 columns with none behind it. The client must refuse it and end
    // up with no hosts.
    BitStream wideHeader;
    wideHeader.WriteU8(raklite::kIdDatabaseQueryReply);
    wideHeader.WriteU32(10001);
    // A row without a port is dropped while its neighbour stays. A block of 20 bytes is no
    // multiple of the 16-byte slot; it is logged, but that host stays in the list.
    Case cases[] = {
        {QueryReply({{1, "ok", 1, one}, {2, "noport", 0, one}}), 1, "Received malformed data in the host list from the master server\n"},
        {QueryReply({{1, "odd", 1, std::string(20, 'x')}}), 1, "Malformed data inside IP information packet. Size was 20"},
        {std::move(wideHeader), 0, nullptr},
    };
    for (Case& c : cases)
    {
        LogCapture log;
        Events().clear();
        master.Send(c.reply, client);
        // The event arrives for a refused reply too, which makes it usable as the signal for all
        // three cases.
        ASSERT_TRUE(Until([&] { return HasEvent("OnMasterServerEvent 4"); }));
        // Each reply replaces the list before it instead of adding to it: the three hosts from
        // above are gone.
        EXPECT_EQ(masterServer->PollHostList().size(), c.hosts);
        if (c.message != nullptr)
        {
            EXPECT_TRUE(log.Contains(c.message)) << log.All();
        }
    }
    masterServer->ClearHostList();
    EXPECT_TRUE(masterServer->PollHostList().empty());
}

TEST_F(MasterServerTest, UnknownIdsAreNamedAndStrangersAreNotListenedTo)
{
    const SystemAddress client = QueryConnection();
    {
        LogCapture log;
        master.SendBytes({21}, client);
        const std::string expected = "Unknown message from master server (127.0.0.1:" + std::to_string(master.port) + ") 21";
        ASSERT_TRUE(Until([&] { return log.Contains(expected.c_str()); })) << log.All();
    }
    // A host list from another port of the same machine is dropped.
    raklite::Packet stranger;
    // Same address, next port: the check has to compare the port as well.
    stranger.systemAddress = Loopback(uint16_t(master.port + 1));
    const BitStream reply = QueryReply({{1, "fake", 1, AddressSlots({"10.0.0.9"})}});
    stranger.bytes.assign(reply.Data(), reply.Data() + reply.BytesUsed());
    Events().clear();
    // Handed in directly, so the outcome can be checked at once, without waiting for traffic.
    masterServer->ProcessPacket(stranger);
    EXPECT_TRUE(Events().empty());
    EXPECT_TRUE(masterServer->PollHostList().empty());

    // Texts from the server reach the log with control characters escaped.
    {
        LogCapture log;
        // The host names are looked for in the log at this level.
        manager->SetDebugLevel(2);
        master.Send(QueryReply({{1, "\x1b[2Jname", 1, AddressSlots({"10.0.0.9"})}}), client);
        ASSERT_TRUE(Until([&] { return masterServer->PollHostList().size() == 1; }));
        EXPECT_TRUE(log.Contains("\\x1B[2Jname"));
        EXPECT_EQ(log.All().find('\x1b'), std::string::npos);
        // Only the log text is escaped; the host entry keeps the name as it was sent.
        EXPECT_STREQ(masterServer->PollHostList()[0].gameName.c_str(), "\x1b[2Jname");
        // The id 202, the length 4 in four bytes with the highest first, then four characters. The
        // line break among them must come out as \x0A.
        master.SendBytes({202, 0, 0, 0, 4, 'h', 'i', '\n', '!'}, client);
        ASSERT_TRUE(Until([&] { return log.Contains("Message from master server: hi\\x0A!"); })) << log.All();
    }
}

TEST_F(MasterServerTest, ARedirectMovesTheNextQueryToTheNewServer)
{
    TestMasterServer other;
    other.Start();
    // From here on Step serves the new server too; without this it would never answer the
    // connection.
    second = &other;
    const SystemAddress client = QueryConnection();
    BitStream redirect;
    redirect.WriteU8(kIdMasterServerRedirect);
    const SystemAddress target = Loopback(other.port);
    target.Write(redirect);
    Loopback(50005).Write(redirect);
    // One id byte and two addresses of 4 + 2 bytes each: 1 + 6 + 6 = 13.
    ASSERT_EQ(redirect.BytesUsed(), 13u);
    EXPECT_EQ(std::vector<uint8_t>(redirect.Data() + 1, redirect.Data() + 5), (std::vector<uint8_t>{0x80, 0xFF, 0xFF, 0xFE}));
    master.Send(redirect, client);
    // The test does not ask again: the client repeats its query at the new server by itself.
    ASSERT_TRUE(Until([&] { return !other.Of(raklite::kIdDatabaseQueryRequest).empty(); }));
    EXPECT_EQ(masterServer->GetMasterAddress(), target);
    // Cleared because other is a local of this test.
    second = nullptr;
}

TEST_F(MasterServerTest, RequestsBeforeAcceptanceSendOneQueryAndAClosedConnectionIsReopened)
{
    masterServer->QueryHostList(core::string("first"));
    // Comes before the connection is accepted, while the first query is still waiting.
    masterServer->QueryHostList(core::string("second"));
    EXPECT_TRUE(masterServer->IsQueryPending());
    ASSERT_TRUE(Until([&] { return !master.Of(raklite::kIdDatabaseQueryRequest).empty(); }));
    // Leaves time for a second query to arrive, so the count of one means something.
    Settle();
    const std::vector<Message> queries = master.Of(raklite::kIdDatabaseQueryRequest);
    ASSERT_EQ(queries.size(), 1u);
    BitStream query(queries[0].bytes.data(), queries[0].bytes.size());
    core::string table;
    // 32 bits are as many as the id byte and the three version bytes that ReadUpdateRow takes
    // before its table name.
    ASSERT_TRUE(query.IgnoreBits(32));
    ASSERT_TRUE(raklite::DecodeString(query, 32, table));
    // The earlier request is the one that is sent; the later one does not replace it.
    EXPECT_STREQ(table.c_str(), "first");

    master.peer.CloseConnection(queries[0].from, true);
    ASSERT_TRUE(Until([&] { return HasEvent("OnDisconnectedFromMasterServer 19"); }));
    Events().clear();
    // On the closed connection this call reports a failure at once, without a Step in between, and
    // starts connecting again.
    masterServer->QueryHostList(core::string("g"));
    EXPECT_TRUE(HasEvent("OnFailedToConnectToMasterServer -2"));
    // The same request then goes out over the new connection, with no further call from the test.
    ASSERT_TRUE(Until([&] { return master.Of(raklite::kIdDatabaseQueryRequest).size() == 2; }));
}
} // namespace masterservertests
