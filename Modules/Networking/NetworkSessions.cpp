// Starting and ending sessions of the network manager: the server start, connects to one address
// or to the first of several that answers a ping, the full disconnect, the server's set-up on a
// client, and the removal of players.
#include <cstring>
#include "Modules/Networking/NetworkManager.h"
#include "Modules/Networking/MasterServer/MasterServerInterface.h"
#include "Modules/Networking/NetworkView.h"
#include "Modules/Networking/NetworkMessages.h"
#include "Modules/Networking/NetworkServiceDefaults.h"
#include "Modules/Networking/RakLite/MessageIdentifiers.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/EngineMessages.h"

namespace
{
// A null pointer counts as an empty text, so callers may pass a null password; they copy it only
// when the length is above zero.
uint32_t TextLength(const char* text)
{
    return text != nullptr ? uint32_t(strlen(text)) : 0u;
}
} // namespace

// Answers -2 when the peer cannot start and 0 otherwise. A facilitator or proxy that cannot be
// reached is only reported as an error: the peer type is already kServer by then and the server
// keeps running.
int32_t NetworkManager::InitializeServer(int32_t connections, uint16_t listenPort, bool useNat)
{
    // Must come before the assignments below, because Disconnect resets the player index, the
    // sending groups and the peer type. Passing false keeps the incoming password and the security
    // state that were set up before the start.
    Disconnect(200, false);
    m_MaxConnections = connections;
    SetUseNat(useNat);
    // The peer gets two slots more than the player count, and the sum has to fit 16 bits: 65533
    // connections give 65535 and pass, 65534 are refused before Startup is called.
    if (connections < 0 || connections + 2 > 0xFFFF || !m_Peer->Startup(uint16_t(connections + 2), listenPort))
    {
        ErrorString("Failed to initialize network interface. Is the listen port already in use?");
        return -2;
    }
    // The limit is the plain player count, so incoming players cannot take the two extra slots.
    // They are left for connections the server opens itself, such as those to the facilitator and
    // the proxy below.
    m_Peer->SetMaximumIncomingConnections(uint16_t(connections));
    m_PlayerIndex = 0;
    m_HighestPlayerIndex = 0;
    m_SendingGroups = 0xFFFFFFFFu;
    // The allocator is emptied first, then the server, as player 0, is registered as the owner of
    // a batch and fed that batch, so it has view ids to hand out before a client joins.
    m_ViewIDAllocator.Clear(50, m_MinimumAllocatableViewIDs, 0, -1);
    m_ViewIDAllocator.FeedBatchOnServer(uint32_t(m_ViewIDAllocator.AddBatchOwner(0)));
    m_PeerType = kServer;
    LogNetworkInfo("Running as server. Player ID is 0.");

    if (m_UseNat)
    {
        raklite::SystemAddress& facilitator = GetFacilitatorAddress(true);
        // An address of 0 means the facilitator was not resolved; the test keeps it from reaching
        // Connect and goes straight to the error.
        if (!m_Peer->IsConnected(facilitator) &&
            (facilitator.binaryAddress == 0 || !m_Peer->Connect(facilitator.ToString(false).c_str(), facilitator.port, nullptr, 0)))
            ErrorString("Failed to connect to NAT facilitator\n");
    }
    if (m_UseProxy)
    {
        ResolveDefaultServerAddress(m_ProxyAddress, kDefaultProxyHost, kDefaultProxyBetaHost, kCannotResolveProxyText);
        if (m_ProxyAddress.binaryAddress == 0 ||
            !m_Peer->Connect(m_ProxyAddress.ToString(false).c_str(), m_ProxyAddress.port,
                             reinterpret_cast<const uint8_t*>(m_ProxyPassword.data()), uint32_t(m_ProxyPassword.size())))
            ErrorStringFormat("Failed to connect to proxy server at %s.", m_ProxyAddress.ToString().c_str());
        // With a proxy the start ends here, whether or not the connect request went out, so
        // kOnServerInitialized is broadcast below only for a server without one.
        return 0;
    }
    BroadcastToScripts(kOnServerInitialized, m_PlayerIndex);
    return 0;
}

int32_t NetworkManager::ConnectToSingleIP(const char* address, uint16_t remotePort, uint16_t localPort, const char* password)
{
    // Ends the former session, including its incoming password. It has to precede Connect, which
    // stores the new server address that Disconnect would clear.
    Disconnect(200, true);
    if (!m_Peer->Startup(2, localPort))
    {
        ErrorString("Failed to initialize network connection before connecting.");
        return -2;
    }
    // The result is Connect's own: 0 for a request sent, -2 for a proxy failure, -3 for a refused
    // direct connect.
    return Connect(address, remotePort, password);
}

void NetworkManager::SetUseNat(bool use)
{
    // Attach and Detach run only on a real change, so repeated calls with the same value do not
    // attach the client twice.
    if (use == m_UseNat)
        return;
    m_UseNat = use;
    if (use)
        m_NatClient.Attach(m_Peer);
    else
        m_NatClient.Detach();
}

// A result of 0 means only that the request to the facilitator was sent. The target's guid and
// index are stored for the step that follows once the facilitator is connected.
int32_t NetworkManager::ConnectToGuid(uint64_t guid, uint16_t systemIndex, uint16_t localPort, const char* password)
{
    SetUseNat(true);
    Disconnect(200, true);
    if (!m_Peer->Startup(2, localPort))
    {
        ErrorString("Failed to initialize network connection before connecting.");
        return -2;
    }
    const raklite::SystemAddress& facilitator = GetFacilitatorAddress(true);
    if (facilitator.binaryAddress == 0 || !m_Peer->Connect(facilitator.ToString(false).c_str(), facilitator.port, nullptr, 0))
    {
        ErrorStringFormat("Failed to connect to NAT facilitator at %s\n", facilitator.ToString().c_str());
        return -2;
    }
    LogNetworkInfo("Sent connect request to facilitator at %s\n", facilitator.ToString().c_str());
    // Disconnect has emptied the stored password, so it is saved only now; with a null or empty
    // argument it stays empty.
    if (TextLength(password) > 0)
        m_ServerPassword.assign(password);
    m_NatTargetGuid = guid;
    m_NatTargetIndex = systemIndex;
    m_NatClient.SetFacilitator(facilitator);
    return 0;
}

int32_t NetworkManager::ConnectToIPs(const dynamic_array<core::string>& addresses, uint16_t remotePort, uint16_t localPort, const char* password)
{
    // A single address needs no ping to choose between hosts and is connected to directly.
    if (addresses.size() == 1)
        return ConnectToSingleIP(addresses[0].c_str(), remotePort, localPort, password);
    if (addresses.size() == 0)
    {
        ErrorString("Empty host IP list given in Connect\n");
        return -4;
    }
    if (TextLength(password) > 0)
        m_ServerPassword.assign(password);
    for (const core::string& address : addresses)
    {
        if (address.empty())
            continue;
        // The peer is started at the first non-empty address and reused for the following ones.
        if (!m_Peer->IsActive() && !m_Peer->Startup(2, localPort))
        {
            ErrorString("Failed to initialize network connection before connecting.");
            return -2;
        }
        // Only an address that parses is recorded in the list of pinged hosts, but the ping is
        // sent for the text in either case.
        raklite::SystemAddress pinged;
        if (pinged.SetFromText(address.c_str(), remotePort))
            m_PingedAddresses.push_back(pinged);
        (void)m_Peer->Ping(address.c_str(), remotePort);
        m_ConnectPending = true;
        // Written anew for each address, so the time that remains is that of the last ping.
        m_ConnectPendingTime = time(nullptr);
    }
    return 0;
}

// Expects a started peer. Success means the request was sent, not that the server accepted it: the
// peer becomes a client only in ReceiveClientInitialization.
int32_t NetworkManager::Connect(const char* address, uint16_t remotePort, const char* password)
{
    SetUseNat(false);
    const uint32_t passwordLength = TextLength(password);
    if (m_UseProxy)
    {
        // The connection goes to the proxy with the proxy's password; the game server's address
        // and password are merely stored for later use.
        ResolveDefaultServerAddress(m_ProxyAddress, kDefaultProxyHost, kDefaultProxyBetaHost, kCannotResolveProxyText);
        if (m_ProxyAddress.binaryAddress == 0 ||
            !m_Peer->Connect(m_ProxyAddress.ToString(false).c_str(), m_ProxyAddress.port,
                             reinterpret_cast<const uint8_t*>(m_ProxyPassword.data()), uint32_t(m_ProxyPassword.size())))
        {
            ErrorStringFormat("Failed to connect to proxy server at %s\n", m_ProxyAddress.ToString().c_str());
            return -2;
        }
        LogNetworkInfo("Sent connect request to proxy at %s\n", m_ProxyAddress.ToString().c_str());
        (void)m_ServerAddress.SetFromText(address, remotePort);
        if (passwordLength > 0)
            m_ServerPassword.assign(password);
    }
    else
    {
        if (!m_Peer->Connect(address, remotePort, reinterpret_cast<const uint8_t*>(password), passwordLength))
        {
            ErrorString("Failed to connect. This is caused by an incorrect parameters, internal error or too many existing connections.");
            return -3;
        }
        // The server being connected to: only it may send this client its set-up.
        (void)m_ServerAddress.SetFromText(address, remotePort);
    }
    LogNetworkInfo("Running as client. No player ID set yet.");
    return 0;
}

void NetworkManager::ClearPlayers()
{
    m_Players.clear();
}

// Also serves as the clean-up before each new start or single connect, so it has to work when no
// session is running.
void NetworkManager::Disconnect(uint32_t timeoutMilliseconds, bool resetSecurity)
{
    if (MasterServerInterface* masterServer = GetMasterServerInterfacePtr())
    {
        masterServer->UnregisterHost();
        masterServer->CloseQueryConnection();
    }
    m_Peer->Shutdown(timeoutMilliseconds);
    // Handlers run after the peer has shut down but before the player table and peer type are
    // reset. An attempt that never got its set-up is neither server nor client and ends without
    // this message.
    if (m_PeerType == kServer || m_PeerType == kClient)
        BroadcastToScripts(kOnDisconnectedFromServer, raklite::kIdDisconnectionNotification);
    if (resetSecurity)
    {
        m_SecurityInitialized = false;
        m_Peer->SetIncomingPassword("", 0);
    }
    ClearPlayers();
    ClearRPCBuffer();
    for (NetworkView* view : m_AllViews)
        view->ClearInitialStates();
    m_PeerType = kDisconnected;
    m_MessageQueueRunning = true;
    m_SendingGroups = 0;
    m_LevelPrefix = 0;
    m_ServerAddress = raklite::SystemAddress();
    m_ServerPassword.clear();
    m_HighestPlayerIndex = 0;
    m_PlayerIndex = -1;
    m_SyncTimer = -1.0f;
    // Abandons a ConnectToIPs attempt that is still waiting, together with the hosts it pinged.
    m_ConnectPending = false;
    m_PingedAddresses.clear();
    m_PlayerScopes.clear();
}

// Only the connection is closed here; the player's record stays in the table until RemovePlayer
// takes it out.
void NetworkManager::CloseConnection(int32_t player, bool sendNotification)
{
    const raklite::SystemAddress address = GetSystemAddressFromIndex(player);
    if (address.IsUnassigned())
    {
        ErrorString("Couldn't close connection because the player is not connected.");
        return;
    }
    m_Peer->CloseConnection(address, sendNotification);
}

void NetworkManager::ReceiveClientInitialization()
{
    raklite::BitStream stream(m_Packet->data(), m_Packet->length());
    (void)stream.IgnoreBits(8);
    ClientSetup setup;
    // All checks come before the first change, so a malformed message leaves the state as it was.
    // The values are stored as signed numbers: a player of 0xFFFFFFFF would turn into -1, which
    // stands for no player.
    if (!ReadClientSetup(stream, setup) || setup.batchSize == 0 || setup.batchSize > 0x7FFFFFFFu ||
        setup.clientPlayer > 0x7FFFFFFFu || setup.serverPlayer > 0x7FFFFFFFu)
    {
        ErrorStringFormat("Malformed client set-up from %s ignored", m_Packet->systemAddress.ToString().c_str());
        return;
    }
    m_PlayerIndex = int32_t(setup.clientPlayer);
    // Clear has to come before the batches are fed, or it would discard them.
    m_ViewIDAllocator.Clear(int32_t(setup.batchSize), m_MinimumAllocatableViewIDs, int32_t(setup.serverPlayer), m_PlayerIndex);
    for (uint32_t batch : setup.batches)
        m_ViewIDAllocator.FeedBatchOnClient(batch);
    // The client's table receives the server as a player, under scope index 0 and the address the
    // packet came from.
    NetPlayerRecord server;
    server.playerIndex = int32_t(setup.serverPlayer);
    server.scopeIndex = 0;
    server.address = m_Packet->systemAddress;
    m_Players.push_back(server);
    m_PeerType = kClient;
    m_SendingGroups = 0xFFFFFFFFu;
    // Behind a proxy this peer's connection is to the proxy, so that address replaces the one
    // Connect stored.
    if (m_UseProxy)
        m_ServerAddress = m_ProxyAddress;
    // Sent last, so that handlers already find the player index, the view ids and the server's
    // record in place.
    BroadcastToScripts(kOnConnectedToServer, 0, false);
    LogNetworkInfo("Set player ID to %d\n", m_PlayerIndex);
}

void NetworkManager::RemovePlayer(const raklite::SystemAddress& address)
{
    size_t index = 0;
    while (index < m_Players.size() && m_Players[index].address != address)
        ++index;
    if (index == m_Players.size())
    {
        ErrorString("A client which was not in the connected player list disconnected. ???");
        return;
    }
    // The record stays in the table while the handlers run, and the mark lets the search
    // afterwards recognise it.
    m_Players[index].removing = true;
    BroadcastToScripts(kOnPlayerDisconnected, m_Players[index].playerIndex);
    // The handlers may have changed the table: find the record again.
    for (index = 0; index < m_Players.size(); ++index)
        if (m_Players[index].address == address && m_Players[index].removing)
            break;
    // A handler may have removed the record itself, for example by calling Disconnect, which
    // empties the table.
    if (index == m_Players.size())
        return;
    const int32_t scope = m_Players[index].scopeIndex;
    // The entry is set to 0 rather than erased, so the scope indices of the other players keep
    // their positions. The range is checked because Disconnect empties this array.
    if (scope >= 0 && size_t(scope) < m_PlayerScopes.size())
        m_PlayerScopes[size_t(scope)] = 0;
    m_Players.erase(m_Players.begin() + index);
}

// Does less than Disconnect: the peer is not shut down, and the player index, server address and
// password keep their values.
void NetworkManager::LoseServerConnection(int32_t reason)
{
    BroadcastToScripts(kOnDisconnectedFromServer, reason);
    ClearPlayers();
    ClearRPCBuffer();
    for (NetworkView* view : m_AllViews)
        view->ClearInitialStates();
    m_PeerType = kDisconnected;
}
