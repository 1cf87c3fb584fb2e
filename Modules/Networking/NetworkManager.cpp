/*
 * Creates and tears down the one network peer and keeps the state around it: the player table,
 * group masks, scope slots, view-id settings and the addresses of the proxy, facilitator and
 * connection tester. Player queries go through the two FindPlayer lookups, and their callers turn
 * a miss into a neutral answer such as -1, 0 or empty text. Service addresses begin as a port
 * without a host; the facilitator's host is looked up when first needed. Pings run one at a time
 * on a worker thread, with the rest queued as counted references that the destructor gives back.
 */
#include "Modules/Networking/NetworkManager.h"
#include <arpa/inet.h>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include "Modules/Networking/ConnectionTester.h"
#include "Modules/Networking/LocalAddresses.h"
#include "Modules/Networking/NetworkView.h"
#include "Modules/Networking/Ping.h"
#include "Modules/Networking/NetworkServiceDefaults.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS(NetworkManager, {.persistentTypeID = 149})

namespace
{
// A binary address of 0 marks the host as unset, which is what ResolveDefaultServerAddress tests
// before it looks a host up. The port is kept through that lookup.
raklite::SystemAddress AddressWithPort(uint16_t port)
{
    raklite::SystemAddress address;
    address.binaryAddress = 0;
    address.port = port;
    return address;
}

void FormatInto(char* buffer, size_t size, const char* format, va_list arguments)
{
    vsnprintf(buffer, size, format, arguments);
}
} // namespace

// Needs an existing manager, since the pointer is dereferenced unchecked. Code that may run
// without one uses GetNetworkManagerPtr and tests for null, as CurrentNetworkLogLevel does.
NetworkManager& GetNetworkManager()
{
    return *GetNetworkManagerPtr();
}

NetworkManager* GetNetworkManagerPtr()
{
    return static_cast<NetworkManager*>(GetManagerFromContext(kNetworkManagerSlot));
}

NetworkManager::NetworkManager(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode), m_FacilitatorAddress(AddressWithPort(kDefaultFacilitatorPort)),
      m_ConnectionTesterAddress(AddressWithPort(kDefaultConnectionTesterPort)), m_ProxyAddress(AddressWithPort(kDefaultProxyPort))
{
    // Created before the two calls below, because m_Peer is null until this line.
    m_Peer = new raklite::RakPeer();
    RegisterInternalRPCs();
    Disconnect(0, true);
}

NetworkManager::~NetworkManager()
{
    // The ping thread is dealt with first, while the manager's members still exist.
    m_PingThread.WaitForExit(false);
    // Each queued request carries the reference StartPing took, and no worker will ever pick it up
    // now. It is marked done before the release, because the release may destroy it and a script
    // still holding it would otherwise wait forever.
    for (PingRequest* request : m_PingQueue)
    {
        request->SetIsDone(true);
        request->Release();
    }
    m_PingQueue.clear();
    // The lists hold plain pointers and do not own the views, so views are told to drop the
    // manager rather than deleted.
    for (NetworkView* view : m_AllViews)
        view->ForgetManager();
    for (NetworkView* view : m_SynchronizedViews)
        view->ForgetManager();
    for (NetworkView* view : m_UnsynchronizedViews)
        view->ForgetManager();
    delete m_ConnectionTester;
    m_ConnectionTester = nullptr;
    // A packet still held goes back through the peer that handed it out, so this has to come
    // before the peer is deleted.
    if (m_Packet != nullptr && m_Peer != nullptr)
        m_Peer->DeallocatePacket(m_Packet);
    delete m_Peer;
    m_Peer = nullptr;
}

void NetworkManager::MainThreadCleanup()
{
    // Only shuts the peer down; the object itself lives until the destructor, so later calls
    // through m_Peer still have a target.
    if (m_Peer != nullptr)
        m_Peer->Shutdown(0);
    Super::MainThreadCleanup();
}

// Restores the three stored values to their defaults and drops the reverse map, which would
// otherwise point at assets of a cleared table. Session state is left to Disconnect.
void NetworkManager::Reset()
{
    Super::Reset();
    m_DebugLevel = 0;
    m_Sendrate = 15.0f;
    m_AssetToPrefab.clear();
    m_PrefabToAsset.clear();
}

void NetworkManager::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // The reverse map is not stored, so it is rebuilt from the table at each load. Clearing first
    // matters because emplace keeps an existing entry and would let stale ones survive a reload.
    m_PrefabToAsset.clear();
    // In GUID order, so the smallest GUID naming a prefab wins.
    for (const auto& entry : m_AssetToPrefab)
        m_PrefabToAsset.emplace(entry.second.GetInstanceID(), entry.first);
}

template<class TransferFunction>
void NetworkManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_DebugLevel);
    TRANSFER(m_Sendrate);
    TRANSFER(m_AssetToPrefab);
}

IMPLEMENT_TRANSFERS(NetworkManager)

void NetworkManager::OnApplicationQuitHook()
{
    // The session is ended before the settings below return to their defaults.
    Disconnect(100, true);
    m_MinimumAllocatableViewIDs = 100;
    SetUseNat(false);
    m_FacilitatorAddress = AddressWithPort(kDefaultFacilitatorPort);
    m_ConnectionTesterAddress = AddressWithPort(kDefaultConnectionTesterPort);
    m_ProxyAddress = AddressWithPort(kDefaultProxyPort);
    // The tester was built for the old address. With the pointer null and the result at -1, the
    // next TestConnection builds a new tester for the default address instead of returning an old
    // result.
    delete m_ConnectionTester;
    m_ConnectionTester = nullptr;
    m_LastTestResult = -1;
    m_MaxConnections = 0;
    m_UseProxy = false;
    m_ProxyPassword.clear();
}

// ---- Log ----

namespace
{
enum NetworkLogKind
{
    kNetworkLogError,
    kNetworkLogInfo,
    kNetworkLogFull,
};

// Errors are written unless the level is below 0, info above 0, the full log above 1.
void WriteNetworkLog(int32_t level, NetworkLogKind kind, const char* format, va_list arguments)
{
    // Level -1 writes nothing, 0 errors only, 1 errors and info, 2 everything. The test comes
    // before formatting, so a suppressed message costs no text work.
    if ((kind == kNetworkLogError && level < 0) || (kind == kNetworkLogInfo && level <= 0) || (kind == kNetworkLogFull && level <= 1))
        return;
    // Longer messages are cut to 2047 characters plus the terminator by vsnprintf.
    char text[2048];
    FormatInto(text, sizeof(text), format, arguments);
    if (kind == kNetworkLogError)
        ErrorString(text);
    else
        LogString(text);
}

// Without a manager the level is 0, so errors are still written while info and the full log stay
// silent.
int32_t CurrentNetworkLogLevel()
{
    const NetworkManager* manager = GetNetworkManagerPtr();
    return manager != nullptr ? manager->GetDebugLevel() : 0;
}
} // namespace

// A macro because va_start must run inside the variadic function itself. It relies on that
// function's last named parameter being called format.
#define NETWORK_LOG_BODY(level, kind)                   \
    va_list arguments;                                  \
    va_start(arguments, format);                        \
    WriteNetworkLog(level, kind, format, arguments);    \
    va_end(arguments)

void NetworkManager::ReportNetworkError(const char* format, ...) const { NETWORK_LOG_BODY(m_DebugLevel, kNetworkLogError); }
void NetworkManager::LogNetworkInfo(const char* format, ...) const { NETWORK_LOG_BODY(m_DebugLevel, kNetworkLogInfo); }
void NetworkManager::LogNetworkFull(const char* format, ...) const { NETWORK_LOG_BODY(m_DebugLevel, kNetworkLogFull); }
void NetworkError(const char* format, ...) { NETWORK_LOG_BODY(CurrentNetworkLogLevel(), kNetworkLogError); }
void NetworkInfo(const char* format, ...) { NETWORK_LOG_BODY(CurrentNetworkLogLevel(), kNetworkLogInfo); }
void NetworkFullLog(const char* format, ...) { NETWORK_LOG_BODY(CurrentNetworkLogLevel(), kNetworkLogFull); }
#undef NETWORK_LOG_BODY

core::string NetworkManager::AddressText(const raklite::SystemAddress& address, bool withPort)
{
    if (address.IsUnassigned())
        return core::string("UNASSIGNED_SYSTEM_ADDRESS", kMemNetwork);
    return address.ToString(withPort);
}

void BroadcastNetworkMessage(const MessageIdentifier& message, int32_t value)
{
    MessageData data(GetIntMessageParameterType(), value);
    BroadcastMessageToAllGameObjects(message, data);
}

// Without a value the message type is set to void explicitly, and the value argument is ignored.
void NetworkManager::BroadcastToScripts(const MessageIdentifier& message, int32_t value, bool withValue)
{
    MessageData data = withValue ? MessageData(GetIntMessageParameterType(), value) : MessageData();
    if (!withValue)
        data.type = GetVoidMessageParameterType();
    BroadcastMessageToAllGameObjects(message, data);
}

// ---- Players ----

const NetPlayerRecord* NetworkManager::FindPlayer(int32_t playerIndex) const
{
    // The returned pointer points into m_Players, so it must not be kept across a change to the
    // table.
    for (const NetPlayerRecord& record : m_Players)
        if (record.playerIndex == playerIndex)
            return &record;
    return nullptr;
}

const NetPlayerRecord* NetworkManager::FindPlayer(const raklite::SystemAddress& address) const
{
    for (const NetPlayerRecord& record : m_Players)
        if (record.address == address)
            return &record;
    return nullptr;
}

int32_t NetworkManager::GetIndexFromSystemAddress(const raklite::SystemAddress& address) const
{
    const NetPlayerRecord* record = FindPlayer(address);
    return record != nullptr ? record->playerIndex : -1;
}

// An unknown player yields a default-constructed address, which GetLastPing passes on to the peer
// as it is.
raklite::SystemAddress NetworkManager::GetSystemAddressFromIndex(int32_t playerIndex) const
{
    const NetPlayerRecord* record = FindPlayer(playerIndex);
    return record != nullptr ? record->address : raklite::SystemAddress();
}

dynamic_array<int32_t> NetworkManager::GetConnections() const
{
    dynamic_array<int32_t> connections(kMemNetwork);
    for (const NetPlayerRecord& record : m_Players)
        connections.push_back(record.playerIndex);
    return connections;
}

core::string NetworkManager::GetIPAddress(int32_t player) const
{
    if (player == -2 && IsServer() && m_UseProxy)
        return m_ProxyAddress.ToString(false);
    const NetPlayerRecord* record = FindPlayer(player);
    return record != nullptr ? record->address.ToString(false) : core::string(kMemNetwork);
}

// For the proxy the answer is the proxied port, not the port in m_ProxyAddress, which is the one
// used to reach the proxy itself.
int32_t NetworkManager::GetPort(int32_t player) const
{
    if (player == -2 && IsServer() && m_UseProxy)
        return m_ProxiedPort;
    const NetPlayerRecord* record = FindPlayer(player);
    return record != nullptr ? record->address.port : 0;
}

// An unknown player gives the text "0", unlike GetIPAddress, which gives an empty string.
core::string NetworkManager::GetGUID(int32_t player) const
{
    if (player == -2 && IsServer() && m_UseProxy)
        return m_Peer->GetGuidText(m_ProxyAddress);
    const NetPlayerRecord* record = FindPlayer(player);
    return record != nullptr ? record->guid : core::string("0", kMemNetwork);
}

int32_t NetworkManager::GetLastPing(int32_t player) const
{
    return m_Peer->GetLastPing(GetSystemAddressFromIndex(player));
}

// Groups share 32 bits, so group 33 switches the same bit as group 1 (33 % 32 = 1). The cast to
// unsigned keeps the shift in range for negative groups too: -1 becomes 4294967295 and uses bit
// 31. Only the global mask changes; the masks of single players stay as they are.
void NetworkManager::SetSendingGlobal(int32_t group, bool enabled)
{
    const uint32_t bit = 1u << (uint32_t(group) % 32u);
    m_SendingGroups = enabled ? (m_SendingGroups | bit) : (m_SendingGroups & ~bit);
}

void NetworkManager::SetSendingEnabled(int32_t player, int32_t group, bool enabled)
{
    // The const lookup is reused for writing. The cast is sound because the record lies in this
    // non-const manager's own table.
    NetPlayerRecord* record = const_cast<NetPlayerRecord*>(FindPlayer(player));
    if (record == nullptr)
    {
        ErrorString("SetSendingEnabled failed because the player is not connected.");
        return;
    }
    const uint32_t bit = 1u << (uint32_t(group) % 32u);
    record->sendingGroups = enabled ? (record->sendingGroups | bit) : (record->sendingGroups & ~bit);
    LogNetworkInfo(enabled ? "Enabling sending group %d for player %d" : "Disabling sending group %d for player %d", group, player);
}

void NetworkManager::SetReceivingEnabled(int32_t player, int32_t group, bool enabled)
{
    NetPlayerRecord* record = const_cast<NetPlayerRecord*>(FindPlayer(player));
    if (record == nullptr)
    {
        ErrorString("SetReceivingEnabled failed because the player is not connected.");
        return;
    }
    const uint32_t bit = 1u << (uint32_t(group) % 32u);
    record->receivingGroups = enabled ? (record->receivingGroups | bit) : (record->receivingGroups & ~bit);
}

// Tests only the player's own mask, not the global one from SetSendingGlobal. An address missing
// from the table is refused and logged, whereas MayReceiveFromPlayer refuses it silently.
bool NetworkManager::MaySendToPlayer(const raklite::SystemAddress& address, int32_t group) const
{
    const NetPlayerRecord* record = FindPlayer(address);
    if (record == nullptr)
    {
        LogNetworkInfo("NetworkPlayer instance not found for address %s, probably not connected", address.ToString().c_str());
        return false;
    }
    return (record->sendingGroups & (1u << (uint32_t(group) % 32u))) != 0;
}

bool NetworkManager::MayReceiveFromPlayer(const raklite::SystemAddress& address, int32_t group) const
{
    const NetPlayerRecord* record = FindPlayer(address);
    return record != nullptr && (record->receivingGroups & (1u << (uint32_t(group) % 32u))) != 0;
}

// A slot is 0 when free and 1 when taken, and the lowest free one is reused before the table
// grows. With slots 1, 0, 1 the result is 1; with 1, 1 a third slot is added and the result is 2.
int32_t NetworkManager::AllocatePlayerScopeIndex()
{
    // An index used before must send every view's initial state again.
    for (size_t i = 0; i < m_PlayerScopes.size(); ++i)
        if (m_PlayerScopes[i] == 0)
        {
            m_PlayerScopes[i] = 1;
            for (NetworkView* view : m_AllViews)
            {
                view->SetInitialStateSent(int32_t(i), false);
                view->SetScopeIndex(int32_t(i), true);
            }
            return int32_t(i);
        }
    // A new slot has had no player before, so there is no sent state to clear in the views; they
    // only need the index put in scope.
    m_PlayerScopes.push_back(1);
    const int32_t index = int32_t(m_PlayerScopes.size() - 1);
    for (NetworkView* view : m_AllViews)
        view->SetScopeIndex(index, true);
    return index;
}

// The allocator is cleared with its own current batch size, host player and own player, so of
// these settings only the minimum changes.
void NetworkManager::SetMinimumAllocatableViewIDs(int32_t minimum)
{
    m_MinimumAllocatableViewIDs = minimum;
    m_ViewIDAllocator.Clear(m_ViewIDAllocator.BatchSize(), minimum, m_ViewIDAllocator.HostPlayer(), m_ViewIDAllocator.OwnPlayer());
}

void NetworkManager::SetIncomingPassword(const core::string& password)
{
    m_Peer->SetIncomingPassword(password.data(), uint32_t(password.size()));
}

core::string NetworkManager::GetIncomingPassword() const
{
    return core::string(m_Peer->GetIncomingPassword(), kMemString);
}

void NetworkManager::SetMaxConnections(int32_t count)
{
    // -1 stands for the number of players in the table now: with three connected, the limit
    // becomes 3. The resolved count is stored, so GetMaxConnections does not return -1 after such
    // a call.
    if (count == -1)
        count = int32_t(m_Players.size());
    m_Peer->SetMaximumIncomingConnections(uint16_t(count));
    m_MaxConnections = count;
}

void NetworkManager::InitializeSecurity()
{
    // The test is whether the peer is running, so a started server without any players is refused
    // as well.
    if (m_Peer->IsActive())
    {
        ErrorString("You may not be connected when initializing security layer.");
        return;
    }
    m_SecurityInitialized = true;
}

// ---- Relay proxy, facilitator, tester settings ----

bool ParseAddressText(const char* text, raklite::SystemAddress& address)
{
    if (text == nullptr)
        return false;
    // Worked on as a copy, since the colon is overwritten to split host from port. Text beyond 255
    // characters is cut off.
    char host[256];
    snprintf(host, sizeof(host), "%s", text);
    uint16_t port = address.port;
    if (char* colon = strrchr(host, ':'))
    {
        *colon = '\0';
        port = uint16_t(strtoul(colon + 1, nullptr, 10));
    }
    // Parsed into a separate address, so the caller's stays untouched on each failing path. The
    // numeric form is tried first, and a name lookup happens only when that fails.
    raklite::SystemAddress parsed;
    if (!parsed.SetFromText(host, port))
    {
        const core::string resolved = ResolveHostName(host);
        if (resolved.empty() || !parsed.SetFromText(resolved.c_str(), port))
            return false;
    }
    address = parsed;
    return true;
}

void ResolveDefaultServerAddress(raklite::SystemAddress& address, const char* hostName, const char* betaHostName, const char* errorText)
{
    (void)hostName;
    // An address that is already set, by a game or by an earlier lookup, is kept, so repeated
    // calls do not look the host up again.
    if (address.binaryAddress != 0)
        return;
    raklite::SystemAddress resolved = address;
    if (betaHostName == nullptr || betaHostName[0] == '\0' || !ParseAddressText(betaHostName, resolved))
    {
        ErrorString(errorText);
        return;
    }
    // Only the host part is taken over; a port written in the host text is dropped.
    address.binaryAddress = resolved.binaryAddress;
}

core::string NetworkManager::GetStatisticsText(int32_t position) const
{
    constexpr size_t kMaxStatisticsLength = 8000;
    core::string text(kMemNetwork);
    core::string statistics(kMemNetwork);
    // The position is an index into m_Players, not a player index, and is range-checked because it
    // comes from the caller. The length cap applies to the statistics alone, with the heading line
    // added on top.
    if (m_PeerType == kServer && position >= 0 && size_t(position) < m_Players.size())
    {
        if (m_Peer->GetStatisticsText(m_Players[size_t(position)].address, statistics))
        {
            char head[32];
            snprintf(head, sizeof(head), "Player %d\n", position);
            text.assign(head);
            text.append(statistics.c_str(), statistics.size() < kMaxStatisticsLength ? statistics.size() : kMaxStatisticsLength);
        }
    }
    else if (m_PeerType == kClient && m_Peer->GetStatisticsText(m_ServerAddress, statistics))
        text.assign(statistics.c_str(), statistics.size() < kMaxStatisticsLength ? statistics.size() : kMaxStatisticsLength);
    return text;
}

void NetworkManager::SetSimulation(int32_t preset)
{
    static const struct
    {
        uint32_t bitsPerSecond;
        uint16_t extraPing;
        uint16_t variance;
    } kPresets[] = {{1000000, 20, 0}, {700000, 40, 0}, {128000, 60, 0}, {56000, 150, 100}};
    // Presets count from 1 and the table from 0: preset 3 reads entry 2, which is 128000 bits per
    // second, 60 extra ping and no variance.
    if (preset >= 1 && preset <= 4)
        m_Peer->ApplyNetworkSimulator(kPresets[preset - 1].bitsPerSecond, kPresets[preset - 1].extraPing, kPresets[preset - 1].variance);
    else
        m_Peer->ApplyNetworkSimulator(0, 0, 0);
}

void NetworkManager::StartPing(PingRequest& request)
{
    // Taken before the request is queued or started, so it stays alive even if the caller lets go
    // at once. The reference must be released exactly once, wherever the request ends.
    request.Retain();
    if (m_PingThread.IsRunning())
    {
        m_PingQueue.push_back(&request);
        return;
    }
    StartPingThread(request);
}

void NetworkManager::StartPingThread(PingRequest& request)
{
    // The previous run is waited for before the same Thread object is run again.
    m_PingThread.WaitForExit(false);
    if (!m_PingThread.Run(&PingWorker, &request))
    {
        // No worker will finish this request, so it is completed here and the reference from
        // StartPing given back. Marking comes first because the release may destroy the request.
        request.SetIsDone(true);
        request.Release();
    }
}

void NetworkManager::SetProxyAddress(const char* text)
{
    (void)ParseAddressText(text, m_ProxyAddress);
}

// Returns the member itself, not a copy, so changes made through the reference stick. After a
// failed lookup the host part is still 0, which callers that asked for resolving have to expect.
raklite::SystemAddress& NetworkManager::GetFacilitatorAddress(bool resolve)
{
    if (resolve)
        ResolveDefaultServerAddress(m_FacilitatorAddress, kDefaultFacilitatorHost, kDefaultFacilitatorBetaHost,
                                    "Cannot resolve facilitator address, make sure you are connected to the internet before connecting to a server with NAT punchthrough enabled");
    return m_FacilitatorAddress;
}

void NetworkManager::SetFacilitatorAddress(const char* text)
{
    (void)ParseAddressText(text, m_FacilitatorAddress);
}

void NetworkManager::SetConnectionTesterAddress(const char* text)
{
    // Starts from the current address so that text without a port keeps the present one. If the
    // text cannot be parsed, the old address is set again, which still creates the tester and
    // clears the last result.
    raklite::SystemAddress address = m_ConnectionTesterAddress;
    (void)ParseAddressText(text, address);
    SetConnectionTesterAddress(address);
}

void NetworkManager::SetConnectionTesterAddress(const raklite::SystemAddress& address)
{
    m_ConnectionTesterAddress = address;
    if (m_ConnectionTester == nullptr)
        m_ConnectionTester = new ConnectionTester(*this, m_ConnectionTesterAddress);
    // Needed for a tester that already existed, which still holds the former address. The last
    // result belonged to that address too, so it is reset to -1.
    m_ConnectionTester->SetAddress(address);
    m_LastTestResult = -1;
}

int32_t NetworkManager::TestConnection(bool nat, bool force)
{
    // Any result other than -1 is returned again until force is set, including the failure -2 and
    // a result measured with the other nat value. While Start returns -1, each further call
    // reaches it again, so callers can poll this method.
    if (m_LastTestResult != -1 && !force)
        return m_LastTestResult;
    if (m_ConnectionTester == nullptr)
        m_ConnectionTester = new ConnectionTester(*this, m_ConnectionTesterAddress);
    m_LastTestResult = m_ConnectionTester->Start(nat);
    return m_LastTestResult;
}

void NetworkManager::ChangeFacilitator(const raklite::SystemAddress& address)
{
    m_Peer->CloseConnection(m_FacilitatorAddress, true);
    // Saved before the member is overwritten, because the check below asks about the old
    // facilitator. If the peer does not report a connection to it, only the address changes and no
    // new connection is opened.
    m_PreviousFacilitatorAddress = m_FacilitatorAddress;
    m_FacilitatorAddress = address;
    if (m_Peer->IsConnected(m_PreviousFacilitatorAddress) &&
        !m_Peer->Connect(address.ToString(false).c_str(), address.port, nullptr, 0))
        ErrorString("Internal problem connecting to new facilitator address");
}
