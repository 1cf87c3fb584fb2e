/*
 * Publishes a game server as a row of eight cells on a master server and asks that server for
 * hosts of a game type. RegisterHost and QueryHostList send at once when their peer is already
 * connected; otherwise they start a connection and a pending flag turns away further calls.
 * NetworkUpdate, run per frame, resends a changed row, shuts down an idle query peer and hands
 * received packets to ProcessPacket. Both paths share m_MasterAddress and m_GameType, while
 * m_RowIdentifier decides whether an update names an existing row.
 */
#include "Modules/Networking/MasterServer/MasterServerInterface.h"
#include <cstdio>
#include <cstring>
#include "Modules/Networking/LocalAddresses.h"
#include "Modules/Networking/NetworkManager.h"
#include "Modules/Networking/RakLite/RakPeer.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/ManagerContext.h"

IMPLEMENT_OBJECT_CLASS(MasterServerInterface, {.persistentTypeID = 155})

using raklite::DatabaseCellUpdate;
using raklite::RakPeer;

namespace
{
char s_DefaultMasterServerHost[256] = "";
MasterServerInterface::WallClock s_WallClock = nullptr;

constexpr const char* kCannotResolveMasterText =
    "Cannot resolve master server address, you must be connected to the internet before using it or set the address to something accessible to you.";

// The master address before a game sets one: no address, the default port.
raklite::SystemAddress UnsetMasterAddress()
{
    raklite::SystemAddress address;
    address.binaryAddress = 0;
    address.port = MasterServerInterface::kDefaultMasterServerPort;
    return address;
}

void SetNumberCell(DatabaseCellUpdate& cell, double value)
{
    cell.isEmpty = false;
    cell.number = value;
    cell.data.clear();
}

// The number is the length including a terminating zero that is not stored: "Lobby" gives 6 with 5
// data bytes, and an empty text gives 1 with none.
void SetTextCell(DatabaseCellUpdate& cell, const core::string& text)
{
    cell.isEmpty = false;
    cell.number = double(text.size() + 1);
    cell.data.assign(reinterpret_cast<const uint8_t*>(text.data()), reinterpret_cast<const uint8_t*>(text.data()) + text.size());
}

void SetBytesCell(DatabaseCellUpdate& cell, const char* bytes, size_t length)
{
    cell.isEmpty = false;
    cell.number = double(length);
    cell.data.assign(reinterpret_cast<const uint8_t*>(bytes), reinterpret_cast<const uint8_t*>(bytes) + length);
}

// Numbers compare by their whole part. For the other types the sizes are compared first, so memcmp
// stays inside both buffers, and it is skipped for empty data, whose pointer may be null.
bool SameCell(const DatabaseCellUpdate& a, const DatabaseCellUpdate& b)
{
    if (a.columnType != b.columnType)
        return false;
    if (a.columnType == raklite::kColumnNumber)
        return int64_t(a.number) == int64_t(b.number);
    return a.data.size() == b.data.size() && (a.data.empty() || memcmp(a.data.data(), b.data.data(), a.data.size()) == 0);
}

// Text cells hold data from their first setting on (their count includes the terminating zero);
// the address block only while it has bytes.
bool HoldsData(const DatabaseCellUpdate& cell)
{
    return cell.columnType == raklite::kColumnBytes ? !cell.data.empty() : cell.number >= 1.0;
}
} // namespace

MasterServerInterface* GetMasterServerInterfacePtr()
{
    return static_cast<MasterServerInterface*>(GetManagerFromContext(kMasterServerInterfaceSlot));
}

// Only copies the text, cut to 255 characters; null clears it. The name is used when a query or
// registration next calls ResolveMasterAddress.
void MasterServerInterface::SetDefaultMasterServerHost(const char* hostName)
{
    snprintf(s_DefaultMasterServerHost, sizeof(s_DefaultMasterServerHost), "%s", hostName != nullptr ? hostName : "");
}

void MasterServerInterface::SetWallClock(WallClock clock)
{
    s_WallClock = clock;
}

time_t MasterServerInterface::Now()
{
    return s_WallClock != nullptr ? s_WallClock() : time(nullptr);
}

MasterServerInterface::MasterServerInterface(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode), m_MasterAddress(UnsetMasterAddress())
{
    m_QueryPeer = new RakPeer();
    m_RegistrationClient = new raklite::LightweightDatabaseClient();
    m_LastQueryTime = Now();
    // The order is fixed: RefreshHostInfo fills the cells by index and RegisterHost logs cells 2
    // to 4 by index, so a column moved here must move there too.
    static const struct
    {
        const char* name;
        raklite::ColumnType type;
    } kColumns[kHostCellCount] = {
        {"NAT", raklite::kColumnNumber},
        {"Game name", raklite::kColumnText},
        {"Connected players", raklite::kColumnNumber},
        {"Player limit", raklite::kColumnNumber},
        {"Password protected", raklite::kColumnNumber},
        {"IP address", raklite::kColumnBytes},
        {"Port", raklite::kColumnNumber},
        {"Comment", raklite::kColumnText},
    };
    for (int i = 0; i < kHostCellCount; ++i)
        m_HostCells[i].SetColumn(kColumns[i].name, kColumns[i].type);
}

// After MainThreadCleanup the query peer is already null, and deleting null does nothing, so the
// two can run one after the other.
MasterServerInterface::~MasterServerInterface()
{
    delete m_RegistrationClient;
    m_RegistrationClient = nullptr;
    delete m_QueryPeer;
    m_QueryPeer = nullptr;
}

void MasterServerInterface::MainThreadCleanup()
{
    delete m_QueryPeer;
    // The null pointer marks the query side as gone; NetworkUpdate, CloseQueryConnection and
    // ResetForQuit test for it.
    m_QueryPeer = nullptr;
    m_QueryClient.Detach();
    Super::MainThreadCleanup();
}

void MasterServerInterface::SetMasterAddressText(const char* text)
{
    (void)ParseAddressText(text, m_MasterAddress);
}

void MasterServerInterface::ResolveMasterAddress()
{
    ResolveDefaultServerAddress(m_MasterAddress, s_DefaultMasterServerHost, s_DefaultMasterServerHost, kCannotResolveMasterText);
}

// The code in the message tells the failures apart: -2 when the query peer does not start, -3 when
// Connect refuses. ConnectForRegistration uses -5 for its own refusal.
void MasterServerInterface::ConnectForQueries()
{
    ResolveMasterAddress();
    if (!m_QueryPeer->Startup(1, 0))
        BroadcastNetworkMessage(kOnFailedToConnectToMasterServer, -2);
    m_QueryClient.Attach(m_QueryPeer);
    if (m_QueryPeer->Connect(m_MasterAddress.ToString(false).c_str(), m_MasterAddress.port, nullptr, 0, 12, 500))
        return;
    // A peer with no room left is reported in the log only; scripts get no message for it.
    if (m_QueryPeer->NumberOfConnections() >= m_QueryPeer->GetMaximumNumberOfPeers())
    {
        ErrorString("Internal error while connecting to master server. Too many connected peers.");
        return;
    }
    ErrorString("Internal error while attempting to connect to master server.");
    BroadcastNetworkMessage(kOnFailedToConnectToMasterServer, -3);
}

void MasterServerInterface::QueryHostList(const core::string& gameType)
{
    // Set before any check, so even a call that is turned away below postpones the idle shutdown
    // in NetworkUpdate.
    m_LastQueryTime = Now();
    // While a query is pending, the game type of the first call stands and later ones are dropped.
    if (m_QueryPending)
        return;
    if (gameType.empty())
    {
        ErrorString("Empty game type given in QueryHostList(), aborting query.");
        return;
    }
    m_GameType = gameType;
    ResolveMasterAddress();
    if (m_QueryPeer->IsActive() && m_QueryPeer->IsConnected(m_MasterAddress))
    {
        (void)m_QueryClient.QueryTable(m_GameType.c_str(), nullptr, m_MasterAddress);
        return;
    }
    ConnectForQueries();
    m_QueryPending = true;
}

// Checks run from cheap to costly, and each rejected argument or missing server sends its own
// event. The two early returns for a pending registration and for the send throttle are silent, so
// a caller gets no event from them.
void MasterServerInterface::RegisterHost(const core::string& gameType, const core::string& gameName, const core::string& comment)
{
    if (m_RegistrationPending)
        return;
    // One registration or update per wall-clock second and the one after it.
    if (m_LastSendTime >= Now() - 1)
        return;
    if (gameType.empty())
    {
        ErrorString("Empty game type given during host registration, aborting");
        BroadcastNetworkMessage(kOnMasterServerEvent, kRegistrationFailedGameType);
        return;
    }
    if (gameName.empty())
    {
        ErrorString("Empty game name given during host registration, aborting");
        BroadcastNetworkMessage(kOnMasterServerEvent, kRegistrationFailedGameName);
        return;
    }
    NetworkManager* manager = GetNetworkManagerPtr();
    // A server port of 0 is taken to mean that no server is running.
    if (manager == nullptr || manager->GetServerPort() == 0)
    {
        ErrorString("It's not possible to register a host until it is running.");
        BroadcastNetworkMessage(kOnMasterServerEvent, kRegistrationFailedNoServer);
        return;
    }
    // Stored before the connection check, because that check may only start a connection and
    // return; the names must outlast this call. SendHostUpdate later rebuilds the row from them.
    m_GameType = gameType;
    m_GameName = gameName;
    m_Comment = comment;
    // The row travels over the game server's own peer, so the client has to be attached to it
    // before SendRegistrationRow.
    m_RegistrationClient->Attach(&manager->GetPeer());
    if (!EnsureRegistrationConnection())
        return;
    (void)RefreshHostInfo(m_GameName, m_Comment);
    m_LastSendTime = Now();
    SendRegistrationRow(false);
    const bool nat = m_HostCells[0].number != 0.0;
    NetworkFullLog("Sent host registration to master server, registering a %sNAT assisted game as\n \"%s\", %d, %d, %s, \"%s\"",
                   nat ? "" : "non-", m_GameName.c_str(), int32_t(m_HostCells[2].number), int32_t(m_HostCells[3].number),
                   m_HostCells[4].number != 0.0 ? "password protected" : "not password protected", m_Comment.c_str());
    m_Registered = true;
}

// Passes all eight cells each time, even when a single one has changed. The row identifier counts
// only when the flag is true.
void MasterServerInterface::SendRegistrationRow(bool withRowIdentifier)
{
    (void)m_RegistrationClient->UpdateRow(m_GameType.c_str(), nullptr, 1, withRowIdentifier, m_RowIdentifier, m_HostCells,
                                          uint8_t(kHostCellCount), m_MasterAddress);
}

// True means that the caller can send now. If the peer is not connected, this starts connecting
// and answers false, so the caller must send nothing in this call.
bool MasterServerInterface::EnsureRegistrationConnection()
{
    ResolveMasterAddress();
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager == nullptr)
        return false;
    RakPeer& peer = manager->GetPeer();
    if (peer.IsConnected(m_MasterAddress) && peer.IsActive())
        return true;
    ConnectForRegistration();
    return false;
}

void MasterServerInterface::ConnectForRegistration()
{
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager == nullptr)
        return;
    ResolveMasterAddress();
    const core::string address = m_MasterAddress.ToString(false);
    if (!manager->GetPeer().Connect(address.c_str(), m_MasterAddress.port, nullptr, 0, 12, 500))
    {
        ErrorString("Internal error while attempting to connect to master server\n");
        BroadcastNetworkMessage(kOnFailedToConnectToMasterServer, -5);
    }
    NetworkInfo("Attempting to connect to master server at %s:%d", address.c_str(), int32_t(m_MasterAddress.port));
    m_RegistrationPending = true;
}

// Builds the row from the network manager's present state and stores it in m_HostCells, answering
// true, unless it equals the stored one. RegisterHost ignores the answer and sends anyway;
// SendHostUpdate sends only on true.
bool MasterServerInterface::RefreshHostInfo(const core::string& gameName, const core::string& comment)
{
    char addresses[kInterfaceAddressSlots * kInterfaceAddressSlotSize];
    const int addressCount = GetInterfaceAddresses(addresses);
    if (addressCount == 0)
        ErrorString("Could not retrieve internal IP address. Host registration failed.");
    NetworkManager* manager = GetNetworkManagerPtr();
    // Unless the server is dedicated, the hosting player counts too: 3 connections with a limit of
    // 8 are published as 4 players of 9.
    const int32_t own = m_DedicatedServer ? 0 : 1;
    DatabaseCellUpdate current[kHostCellCount];
    for (int i = 0; i < kHostCellCount; ++i)
        current[i].SetColumn(m_HostCells[i].columnName, raklite::ColumnType(m_HostCells[i].columnType));
    SetNumberCell(current[0], manager != nullptr && manager->GetUseNat() ? 1.0 : 0.0);
    SetTextCell(current[1], gameName);
    SetNumberCell(current[2], double((manager != nullptr ? manager->GetConnectionCount() : 0) + own));
    SetNumberCell(current[3], double((manager != nullptr ? manager->GetMaxConnections() : 0) + own));
    SetNumberCell(current[4], manager != nullptr && manager->HasIncomingPassword() ? 1.0 : 0.0);
    // Whole slots are sent, zero padding included, so two addresses make 32 bytes.
    SetBytesCell(current[5], addresses, size_t(addressCount) * kInterfaceAddressSlotSize);
    SetNumberCell(current[6], double(manager != nullptr ? manager->GetServerPort() : 0));
    SetTextCell(current[7], comment);

    // A row whose texts were not yet set, or that has no address bytes, counts as changed even if
    // the cells would compare equal.
    bool unchanged = HoldsData(m_HostCells[1]) && HoldsData(m_HostCells[5]) && HoldsData(m_HostCells[7]);
    for (int i = 0; i < kHostCellCount && unchanged; ++i)
        unchanged = SameCell(m_HostCells[i], current[i]);
    if (unchanged)
        return false;
    for (int i = 0; i < kHostCellCount; ++i)
        m_HostCells[i] = current[i];
    return true;
}

void MasterServerInterface::SendHostUpdate()
{
    if (!EnsureRegistrationConnection())
        return;
    // An unchanged row leaves m_LastSendTime alone, so once the interval has passed NetworkUpdate
    // comes back here on each frame until something differs.
    if (!RefreshHostInfo(m_GameName, m_Comment))
        return;
    m_LastSendTime = Now();
    // Without an identifier there is no known row to name, so the row is sent as a registration
    // would send it.
    if (m_RowIdentifier == kNoRowIdentifier)
    {
        SendRegistrationRow(false);
        NetworkInfo("Sent new host update to master server");
    }
    else
    {
        SendRegistrationRow(true);
        NetworkInfo("Sent host update to master server with identifier %d", int32_t(m_RowIdentifier));
    }
    m_Registered = true;
}

void MasterServerInterface::NetworkUpdate()
{
    if (m_QueryPeer == nullptr)
        return;
    const time_t now = Now();
    // The interval must be exceeded: with a rate of 10, a row sent at second 100 is looked at
    // again from second 111. A rate of 0 or less turns updates off.
    if (m_UpdateRate > 0 && m_Registered && now - m_LastSendTime > m_UpdateRate && m_GameName.size() > 1 && !m_RegistrationPending)
        SendHostUpdate();
    if (!m_QueryPeer->IsActive())
        return;
    // The query peer is closed once more than 20 seconds have passed since the last query call,
    // but not while a registration stands or is pending.
    if (!m_Registered && !m_RegistrationPending && now - m_LastQueryTime > 20)
        m_QueryPeer->Shutdown(50);
    while (raklite::Packet* packet = m_QueryPeer->Receive())
    {
        ProcessPacket(*packet);
        // The packet belongs to the peer and goes back to it after processing, so ProcessPacket
        // must not keep a pointer into it.
        m_QueryPeer->DeallocatePacket(packet);
    }
}

// The removal needs the game type and row identifier, so they are cleared only after RemoveRow.
// The local state is reset even when there is no connection and nothing could be sent.
void MasterServerInterface::UnregisterHost()
{
    if (NetworkManager* manager = GetNetworkManagerPtr())
    {
        if (manager->GetPeer().IsConnected(m_MasterAddress))
        {
            // The client may not be attached yet (no registration this session): attach so the
            // removal reaches the server the game's peer is connected to.
            if (m_RegistrationClient->GetPeer() == nullptr)
                m_RegistrationClient->Attach(&manager->GetPeer());
            (void)m_RegistrationClient->RemoveRow(m_GameType.c_str(), nullptr, m_RowIdentifier, m_MasterAddress);
        }
        if (manager->IsServer())
            m_RegistrationClient->Detach();
    }
    m_RowIdentifier = kNoRowIdentifier;
    m_GameType.clear();
    m_GameName.clear();
    m_Comment.clear();
    m_Registered = false;
}

void MasterServerInterface::CloseQueryConnection()
{
    if (m_QueryPeer != nullptr)
        m_QueryPeer->Shutdown(200);
    // The next ConnectForQueries attaches the client again.
    m_QueryClient.Detach();
}

// Puts the address, flags, update rate and texts back to their starting values, so a later session
// does not inherit them. The query peer is shut down but not deleted, and can be started again.
void MasterServerInterface::ResetForQuit()
{
    if (m_QueryPeer != nullptr)
        m_QueryPeer->Shutdown(100);
    m_HostList.clear();
    m_MasterAddress = UnsetMasterAddress();
    m_GameType.clear();
    m_GameName.clear();
    m_Comment.clear();
    m_RegistrationPending = false;
    m_QueryPending = false;
    m_RowIdentifier = kNoRowIdentifier;
    m_Registered = false;
    m_UpdateRate = 10;
    m_DedicatedServer = false;
}

core::string EscapeForLog(std::string_view text)
{
    core::string escaped(kMemString);
    for (const char c : text)
    {
        const uint8_t byte = uint8_t(c);
        if (byte < 0x20 || byte == 0x7F)
        {
            // Holds the backslash, the x, two hex digits and the terminating zero: a line feed
            // becomes \x0A.
            char code[5];
            snprintf(code, sizeof(code), "\\x%02X", byte);
            escaped += code;
        }
        else
            escaped.push_back(c);
    }
    return escaped;
}
