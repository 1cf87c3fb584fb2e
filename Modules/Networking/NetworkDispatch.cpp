// The network manager's frame: draining the kit's receive queue and one reaction per message id,
// the server's answer to a new client, and the relay proxy's messages.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include "Modules/Networking/ConnectionTester.h"
#include "Modules/Networking/MasterServer/MasterServerInterface.h"
#include "Modules/Networking/Ping.h"
#include "Modules/Networking/NetworkManager.h"
#include "Modules/Networking/NetworkMessages.h"
#include "Modules/Networking/RakLite/MessageIdentifiers.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Settings/TimeManager.h"

using namespace raklite;

// Runs one network frame: packets are taken from the peer one at a time into m_Packet, go to the
// master server interface or to ProcessPacket by message id, and then a queued ping and a due
// state pass follow. The handlers read the shared m_Packet, so they may only run between Receive
// and DeallocatePacket. A joining client sends its init from ConnectionAccepted, and the server
// answers in HandleClientInit with a player number and view id batches. ReceiveFromProxy unwraps
// relayed messages and feeds them to the same RPC, state and client-init handlers as direct ones.
void NetworkManager::NetworkUpdate()
{
    m_Packet = nullptr;
    // With the queue stopped m_Packet stays null and the loop below is skipped, while the connect
    // timeout, the pings and the state pass still run.
    if (m_MessageQueueRunning)
        m_Packet = m_Peer->Receive();
    // Whole seconds are compared, so a difference of 5 still waits and 6 gives up. The flag is
    // cleared before scripts are told, so the failure is reported once. The -5 is negative and so
    // cannot be taken for one of the message ids that the other failures pass.
    if (m_ConnectPending && time(nullptr) - m_ConnectPendingTime > 5)
    {
        m_ConnectPending = false;
        m_PingedAddresses.clear();
        ReportNetworkError("Unable to connect internally to NAT target(s), no response.");
        BroadcastToScripts(kOnFailedToConnect, -5);
    }
    if (m_ConnectionTester != nullptr)
        m_LastTestResult = m_ConnectionTester->Poll();
    MasterServerInterface* masterServer = GetMasterServerInterfacePtr();
    while (m_Packet != nullptr)
    {
        MessageHead head;
        // The master server's packets are told apart by address before their id is looked at, so
        // they bypass ProcessPacket as long as the interface exists.
        if (masterServer != nullptr && m_Packet->systemAddress == masterServer->GetMasterAddress())
            masterServer->ProcessPacket(*m_Packet);
        else if (ReadMessageHead(m_Packet->data(), m_Packet->length(), head))
            ProcessPacket(head.id);
        // Pointers into the packet's data are dead from here on; a handler that needs bytes later
        // has to copy them.
        m_Peer->DeallocatePacket(m_Packet);
        m_Packet = nullptr;
        // The flag is read again after each packet, so a handler that stops the queue takes effect
        // at once and the remaining packets wait in the peer.
        if (m_MessageQueueRunning)
            m_Packet = m_Peer->Receive();
    }
    // At most one ping starts per frame, and only when the ping thread is idle, so queued requests
    // run one after another in the order they were added.
    if (!m_PingQueue.empty() && !m_PingThread.IsRunning())
    {
        PingRequest* next = m_PingQueue.front();
        m_PingQueue.erase(m_PingQueue.begin());
        StartPingThread(*next);
    }
    // One state pass per frame at most, due 1 / send rate after the last one.
    TimeManager* time = GetTimeManagerPtr();
    // A send rate of zero or less turns state passes off and also keeps the division below from
    // dividing by zero.
    if (m_Sendrate > 0.0f && !m_Players.empty() && time != nullptr)
    {
        const float now = float(time->GetRealtimeSinceStartup());
        // At a rate of 20 the gap is 0.05 s: after a pass at 10.00 a frame at 10.04 sends nothing
        // and one at 10.06 does. The timer is then set to the current time rather than moved on by
        // one gap, so a long frame is not followed by a burst of catch-up passes.
        if (now > m_SyncTimer + 1.0f / m_Sendrate)
        {
            SendStatePass();
            m_SyncTimer = now;
        }
    }
}

// ProcessPacket has already checked who sent the notice. The first two ids carry the target's guid
// in the body, while the punch-through results take it from the packet itself and carry a flag
// telling which side started the attempt.
void NetworkManager::ReceiveNatNotice(uint8_t id)
{
    const SystemAddress sender = m_Packet->systemAddress;
    BitStream body(m_Packet->data(), m_Packet->length());
    (void)body.IgnoreBits(8);
    // The largest 64-bit number has 20 decimal digits, so 24 bytes hold any guid with its
    // terminating zero.
    char guid[24];
    if (id == kIdNatTargetNotConnected || id == kIdNatTargetUnresponsive)
    {
        uint64_t target = 0;
        (void)body.ReadU64(target);
        snprintf(guid, sizeof(guid), "%" PRIu64, target);
        if (id == kIdNatTargetNotConnected)
            ErrorStringFormat("NAT target %s not connected to NAT facilitator %s\n", guid, sender.ToString().c_str());
        else
            ErrorStringFormat("Connection to target %s lost\n", guid);
        BroadcastToScripts(kOnFailedToConnect, id);
        return;
    }
    snprintf(guid, sizeof(guid), "%" PRIu64, m_Packet->guid);
    if (id == kIdNatPunchthroughFailed)
    {
        bool initiating = false;
        (void)body.ReadBit(initiating);
        // Only the side that started the attempt was trying to connect, so only its scripts get
        // the failure; the receiving side just logs it.
        if (initiating)
        {
            ErrorStringFormat("Initiating NAT punchthrough attempt to target %s failed\n", guid);
            BroadcastToScripts(kOnFailedToConnect, id);
        }
        else
            ErrorStringFormat("Receiving NAT punchthrough attempt from target %s failed\n", guid);
        return;
    }
    uint8_t initiated = 0;
    (void)body.ReadU8(initiated);
    // Zero means the other side started the punch-through. It will open the connection itself, so
    // this side only logs and waits for it to come in.
    if (initiated == 0)
    {
        LogNetworkInfo("Successfully accepted NAT punchthrough connection from %s\n", sender.ToString().c_str());
        return;
    }
    LogNetworkInfo("Successfully performed NAT punchthrough to %s\n", sender.ToString().c_str());
    // The punched address becomes the server address before connecting, because
    // ExpectingServerSetup later compares the sender of the client set-up with it.
    m_ServerAddress = sender;
    if (!m_Peer->Connect(sender.ToString(false).c_str(), sender.port, reinterpret_cast<const uint8_t*>(m_ServerPassword.data()),
                         uint32_t(m_ServerPassword.size())))
        ErrorString("Failed to connect. This is caused by an incorrect parameters, internal error or too many existing connections.");
}

// The check on binaryAddress keeps an unset proxy address from matching a sender whose address is
// also empty.
bool NetworkManager::IsFromProxy(const SystemAddress& sender) const
{
    return m_UseProxy && m_ProxyAddress.binaryAddress != 0 && sender == m_ProxyAddress;
}

// A connecting client still counts as kDisconnected until its set-up has been taken, so a server
// or an established client refuses a set-up message here. The sender must be the server itself or
// the proxy that relays for it.
bool NetworkManager::ExpectingServerSetup(const SystemAddress& sender) const
{
    if (m_PeerType != kDisconnected || !m_Peer->IsActive())
        return false;
    return sender == m_ServerAddress || IsFromProxy(sender);
}

// The sender is an argument and not read from m_Packet, so that a relayed call is credited to the
// client behind the proxy. The errorFormat must contain exactly one %s, which receives the peer's
// error text.
void NetworkManager::HandleRPC(const uint8_t* data, uint32_t length, const SystemAddress& sender, const char* errorFormat)
{
    core::string error(kMemNetwork);
    if (!m_Peer->HandleRPCPacket(data, length, sender, error))
        ReportNetworkError(errorFormat, error.c_str());
}

// A case that has dealt with its message returns; only a break reaches the unhandled-message
// report at the end. A new case that forgets to return would therefore be reported as unhandled
// after it ran.
void NetworkManager::ProcessPacket(uint8_t id)
{
    const SystemAddress sender = m_Packet->systemAddress;
    const core::string senderText = sender.ToString();
    switch (id)
    {
        // Nothing has to be done for a ping; the case is there so that it does not end in the
        // unhandled report.
        case kIdInternalPing:
            return;
        case kIdRemoteProcedureCall:
        case kIdTimestamp:
            // A timestamped message starts with one id byte and eight bytes of time, so the inner
            // id sits at index 9. An inner id other than an RPC is not for HandleRPC and falls out
            // to the report.
            if (m_Packet->data()[0] == kIdTimestamp && m_Packet->length() > 9 && m_Packet->data()[9] != kIdRemoteProcedureCall)
                break;
            HandleRPC(m_Packet->data(), m_Packet->length(), sender, "%s");
            return;
        case kIdConnectionRequestAccepted:
            ConnectionAccepted();
            return;
        case kIdConnectionAttemptFailed:
            ErrorStringFormat("The connection request to %s failed. Are you sure the server can be connected to?", senderText.c_str());
            BroadcastToScripts(kOnFailedToConnect, kIdConnectionAttemptFailed);
            return;
        case kIdAlreadyConnected:
            ReportNetworkError("Failed to connect to %s because this system is already connected. This can occur when the network connection is disconnected too quickly for the remote system to receive the disconnect notification, for example when using Network.Disconnect(0).",
                               senderText.c_str());
            BroadcastToScripts(kOnFailedToConnect, kIdAlreadyConnected);
            return;
        case kIdNewIncomingConnection:
            NewIncomingConnection();
            return;
        case kIdNoFreeIncomingConnections:
            ErrorString("The system we attempted to connect to is not accepting new connections.");
            BroadcastToScripts(kOnFailedToConnect, kIdNoFreeIncomingConnections);
            return;
        // Both ways of ending share one handler; the id is passed on so that client scripts can
        // tell a notified disconnect from a lost connection.
        case kIdDisconnectionNotification:
        case kIdConnectionLost:
            ConnectionEnded(id);
            return;
        case kIdRsaPublicKeyMismatch:
            ErrorString("We preset an RSA public key which does not match what the system we connected to is using.");
            BroadcastToScripts(kOnFailedToConnect, kIdRsaPublicKeyMismatch);
            return;
        case kIdConnectionBanned:
            ErrorString("We are banned from the system we attempted to connect to.");
            BroadcastToScripts(kOnFailedToConnect, kIdConnectionBanned);
            return;
        case kIdInvalidPassword:
            // The proxy and the server refuse a password with the same id, so the sender's address
            // decides which of the two passwords the text names.
            if (sender == m_ProxyAddress)
                ErrorString("The proxy server is using a password and has refused our connection because we did not set it correctly.");
            else
                ErrorString("The remote system is using a password and has refused our connection because we did not set the correct password.");
            BroadcastToScripts(kOnFailedToConnect, kIdInvalidPassword);
            return;
        case kIdModifiedPacket:
            ErrorString("A packet has been tampered with in transit.");
            return;
        case kIdPong:
            ReceivePong();
            return;
        case kIdNatTargetNotConnected:
        case kIdNatTargetUnresponsive:
        case kIdNatPunchthroughFailed:
        // Success has the stricter rule: a failure may also come from the facilitator, but success
        // only from the kit, since ReceiveNatNotice connects to the packet's sender address.
        case kIdNatPunchthroughSucceeded:
            // The outcome of a punch-through is made by the kit's client or sent by the
            // facilitator; from anyone else it would steer the connection.
            if (!m_UseNat || (!m_Packet->fromKit && sender != m_FacilitatorAddress) ||
                (id == kIdNatPunchthroughSucceeded && !m_Packet->fromKit))
            {
                ReportNetworkError("NAT notice %d from %s ignored: only the facilitator and the punch-through client give it", int(id), senderText.c_str());
                return;
            }
            ReceiveNatNotice(id);
            return;
        case raklite::kIdNatConnectAt:
            // The facilitator's introduction; the client turns it into the 74 that follows.
            if (!m_UseNat || !m_NatClient.HandleConnectAt(*m_Packet))
                ReportNetworkError("NAT introduction from %s ignored: it is only taken from the facilitator, for a target asked for", senderText.c_str());
            return;
        case kNetMsgStateUpdate:
        case kNetMsgStateInitial:
            // The sender is handed over explicitly because ReceiveFromProxy calls the same routine
            // with the relayed client's address, which differs from the packet's.
            ReceiveStateUpdate(sender, m_Packet->data(), m_Packet->length());
            return;
        case kNetMsgRemoveRPCs:
            if (!IsServer())
            {
                ReportNetworkError("Remove RPCs command from %s ignored: only a server keeps an RPC buffer", senderText.c_str());
                return;
            }
            ReceiveRemoveRPCs();
            return;
        case kNetMsgClientSetup:
            if (!ExpectingServerSetup(sender))
            {
                ErrorStringFormat("Client set-up from %s ignored: it is only taken by a connecting client from its server", senderText.c_str());
                return;
            }
            ReceiveClientInitialization();
            return;
        case kNetMsgClientInit:
        {
            // An existing record means the sender's init was taken before; a second one would hand
            // out another player number and more id batches for the same connection.
            if (m_PeerType != kServer || FindPlayer(sender) != nullptr)
            {
                ErrorStringFormat("Client init from %s ignored: it is only taken by a server, once per connection", senderText.c_str());
                return;
            }
            BitStream body(m_Packet->data(), m_Packet->length());
            (void)body.IgnoreBits(8);
            // The empty address is a filler: with relayed false, HandleClientInit takes the
            // client's address from m_Packet. The body has to stand just behind the id byte, as it
            // does after the eight skipped bits.
            HandleClientInit(SystemAddress(), body, false);
            return;
        }
        case kNetMsgFromProxy:
        case kNetMsgProxyServerInit:
            if (!IsFromProxy(sender))
            {
                ErrorStringFormat("Relay message %d from %s ignored: it is only taken from the configured proxy server", int(id), senderText.c_str());
                return;
            }
            if (id == kNetMsgFromProxy)
                ReceiveFromProxy();
            else
                ReceiveProxyServerInit();
            return;
        default:
            break;
    }
    ReportNetworkError("Unhandled message %d from %s", int(m_Packet->data()[0]), senderText.c_str());
}

// An acceptance only says that some address let us in, so the branches sort out which one:
// facilitator, then proxy for a server, and last the connection of a joining client. The service
// branches must come first, or a facilitator would be sent a client init.
void NetworkManager::ConnectionAccepted()
{
    const SystemAddress sender = m_Packet->systemAddress;
    if (sender == m_FacilitatorAddress && (m_UseNat || m_PeerType == kServer))
    {
        LogNetworkInfo("Connected to facilitator at %s\n", sender.ToString().c_str());
        m_NatClient.SetFacilitator(sender);
        // Only a joining client asks for a punch-through now. A server just keeps the facilitator
        // connection open so that it can be introduced to clients.
        if (m_UseNat && m_PeerType != kServer)
        {
            char guid[24];
            snprintf(guid, sizeof(guid), "%" PRIu64, m_NatTargetGuid);
            LogNetworkInfo("Doing NAT punch through to %s using %.32s\n", guid, sender.ToString().c_str());
            if (!m_NatClient.OpenNAT(m_NatTargetGuid, sender))
                ErrorStringFormat("Failed to ask the NAT facilitator at %s for target %s\n", sender.ToString().c_str(), guid);
        }
        return;
    }
    // A server asks the proxy to relay for it. The port it gets comes back in a later message,
    // handled by ReceiveProxyServerInit.
    if (IsFromProxy(sender) && m_PeerType == kServer)
    {
        BitStream request;
        WriteProxyServerInitRequest(request);
        if (m_Peer->Send(request, kHighPriority, kReliableOrdered, 0, sender, false))
            LogNetworkInfo("Sending init req. to proxy server at %s", sender.ToString().c_str());
        else
            ErrorString("Failed to send server init to proxy server.");
        return;
    }
    if (sender == m_ProxyAddress && m_PeerType == kServer)
    {
        ErrorString("Connected to proxy server but proxy support not enabled.");
        return;
    }
    // From here on the code is for a joining client, which has no role yet; a peer that already is
    // a server or client must not send an init.
    if (m_PeerType != kDisconnected)
    {
        ErrorStringFormat("Unexpected connection acceptance from %s ignored", sender.ToString().c_str());
        return;
    }
    BitStream request;
    // Through a proxy the sender is the proxy, so m_ServerAddress keeps the real server's address
    // and travels in the message with its password. In a direct connection the sender is the
    // server, and its address is recorded for the set-up check.
    if (m_UseProxy)
    {
        ProxyClientInit init;
        init.server = m_ServerAddress;
        init.password = reinterpret_cast<const uint8_t*>(m_ServerPassword.data());
        init.passwordLength = uint32_t(m_ServerPassword.size());
        init.useNatPunchthrough = m_UseNat;
        WriteProxyClientInit(request, init);
        LogNetworkInfo("Sending init req. to %s, relayed through proxy", m_ServerAddress.ToString().c_str());
    }
    else
    {
        m_ServerAddress = sender;
        WriteClientInit(request);
    }
    if (!m_Peer->Send(request, kHighPriority, kReliableOrdered, 0, sender, false))
        ErrorString("Failed to send client init to server.");
    LogNetworkInfo("Connected to %s\n", sender.ToString().c_str());
}

void NetworkManager::NewIncomingConnection()
{
    const SystemAddress sender = m_Packet->systemAddress;
    // The tester's connection is a test result and not a player, so it is caught before the server
    // branch. The result is stored at once, since the next Poll comes only in a later frame.
    if (m_ConnectionTester != nullptr && sender == m_ConnectionTesterAddress)
    {
        m_ConnectionTester->Finish(2);
        m_LastTestResult = 2;
        return;
    }
    // No player record is made yet: HandleClientInit adds it when the client's init arrives, so a
    // connection can exist for a while without a player.
    if (m_PeerType == kServer)
    {
        LogNetworkInfo("New connection established (%s)", sender.ToString().c_str());
        return;
    }
    m_Peer->CloseConnection(sender, true);
    ReportNetworkError("New incoming connection but not a server.");
}

// Connections to helper services are sorted out before the game connection, because on a server
// whatever reaches the later branch is treated as a client that left.
void NetworkManager::ConnectionEnded(uint8_t id)
{
    const SystemAddress sender = m_Packet->systemAddress;
    if ((sender == m_MasterServerAddress || sender == m_PreviousFacilitatorAddress) && m_PeerType == kServer)
        return;
    if (sender == m_ConnectionTesterAddress)
        return;
    if (sender == m_FacilitatorAddress && m_PeerType == kServer)
    {
        // The reconnect only starts here. When it is accepted, ConnectionAccepted gives the
        // facilitator's address to the NAT client again.
        if (m_Peer->Connect(sender.ToString(false).c_str(), sender.port, nullptr, 0))
            LogString("Connection lost to NAT facilitator, reconnecting.\n");
        else
            ErrorStringFormat("Failed to reconnect to NAT facilitator at %s\n", sender.ToString().c_str());
        return;
    }
    if (sender == m_ProxyAddress && m_UseProxy)
    {
        LogNetworkFull("Lost connection to proxy server at %s", sender.ToString().c_str());
        // For a relayed client the proxy link is its way to the server, so its scripts hear of a
        // disconnect; a server only logs the loss.
        if (m_PeerType == kClient)
            BroadcastToScripts(kOnDisconnectedFromServer, id);
        return;
    }
    if (m_PeerType == kServer)
    {
        // The player number is looked up for the log before RemovePlayer takes the record away.
        LogNetworkInfo("A client has disconnected from this server. Player ID %d, IP %s", GetIndexFromSystemAddress(sender), sender.ToString().c_str());
        // A connection that never sent its init has no record: nothing to remove, nothing to tell.
        if (FindPlayer(sender) != nullptr)
            RemovePlayer(sender);
        return;
    }
    if (m_PeerType == kClient)
    {
        LogString("The server has disconnected from the client. Most likely the server has shut down.");
        LoseServerConnection(id);
    }
}

// While a connect is pending, several addresses of the target may have been pinged. The first
// listed one to answer is connected to, and later pongs are merely logged.
void NetworkManager::ReceivePong()
{
    const SystemAddress sender = m_Packet->systemAddress;
    LogString(core::string("Received pong from ", kMemNetwork).append(sender.ToString().c_str()).c_str());
    if (!m_ConnectPending)
        return;
    bool listed = false;
    for (const SystemAddress& pinged : m_PingedAddresses)
        listed = listed || pinged == sender;
    // An unlisted pong leaves the wait running, so a pinged address can still answer before the
    // timeout in NetworkUpdate.
    if (!listed)
    {
        ErrorStringFormat("Pong from %s ignored: that address was not asked", sender.ToString().c_str());
        return;
    }
    // The pending state ends before Connect is called, so a second pong cannot start a second
    // connection.
    m_ConnectPending = false;
    m_PingedAddresses.clear();
    // The copy keeps the password text valid during Connect even if that call changes
    // m_ServerPassword.
    const core::string password(m_ServerPassword);
    (void)Connect(sender.ToString(false).c_str(), sender.port, password.c_str());
}

// The callers have checked that this peer is a server and that the client has no record. The body
// must stand at the first field after the init's id, and relayed selects both the layout read and
// the address stored.
void NetworkManager::HandleClientInit(const SystemAddress& relayedClient, BitStream& body, bool relayed)
{
    uint32_t proxyVersion = 0, version = 0;
    // The init is read in full before anything changes, so a malformed one uses up no player
    // number, scope index or id batch.
    if (!ReadClientInit(body, relayed, proxyVersion, version))
    {
        ErrorStringFormat("Malformed client init from %s ignored", m_Packet->systemAddress.ToString().c_str());
        return;
    }
    if (relayed)
        LogNetworkFull("Proxy version %d", int(proxyVersion));
    LogNetworkFull("Network protocol version %d connected", int(version));
    // The counter goes up before it is used: with a highest index of 3 the new player is 4. It
    // does not go down here when players leave.
    const int32_t player = ++m_HighestPlayerIndex;

    NetPlayerRecord record;
    record.playerIndex = player;
    record.scopeIndex = AllocatePlayerScopeIndex();
    // For a relayed client this is the guid of the connection that brought the packet, which is
    // the proxy's.
    record.guid = m_Peer->GetGuidText(m_Packet->systemAddress);
    BitStream stream;
    if (relayed)
    {
        record.address = relayedClient;
        record.relayed = true;
        LogNetworkInfo("Registering new proxied client %s", relayedClient.ToString().c_str());
        // The prefix tells the proxy whom to forward to, so it has to be in the stream before
        // WriteClientSetup appends the message proper.
        WriteToClientViaProxyPrefix(stream, relayedClient);
    }
    else
        record.address = m_Packet->systemAddress;
    // The record is stored before anything is sent or any script runs, since the buffered calls
    // below are sent from m_Players.back() and a repeated init is recognised by the record.
    m_Players.push_back(record);

    ClientSetup setup;
    setup.serverPlayer = uint32_t(m_PlayerIndex);
    setup.clientPlayer = uint32_t(player);
    setup.batchSize = uint32_t(m_ViewIDAllocator.BatchSize());
    // Each batch is entered as the player's own at the moment its number goes into the set-up, so
    // the server's owner table and the client's batches agree.
    const uint32_t batches = ClientSetupBatchCount(m_MinimumAllocatableViewIDs, m_ViewIDAllocator.BatchSize());
    for (uint32_t i = 0; i < batches; ++i)
        setup.batches.push_back(uint32_t(m_ViewIDAllocator.AddBatchOwner(player)));
    WriteClientSetup(stream, setup);
    LogNetworkFull("Allocated %d batches of size %d for player %d", int(batches), m_ViewIDAllocator.BatchSize(), player);
    // The packet's address is the client itself or, for a relayed one, the proxy, which reads the
    // prefix.
    if (m_Peer->Send(stream, kHighPriority, kReliableOrdered, 0, m_Packet->systemAddress, false))
        LogNetworkInfo("Sent initalization to player %d", player);
    else
        ErrorString("Failed to send initialization message to new client");
    // The set-up goes out first, then the calls buffered for late joiners, and scripts are told
    // last, so calls they make for the new player follow both.
    SendBufferedRPCs(m_Players.back());
    BroadcastToScripts(kOnPlayerConnected, player);
}

void NetworkManager::ReceiveFromProxy()
{
    RelayedMessage relayed;
    if (!ReadFromProxy(m_Packet->data(), m_Packet->length(), relayed))
    {
        ErrorStringFormat("Malformed relayed message from %s ignored", m_Packet->systemAddress.ToString().c_str());
        return;
    }
    const SystemAddress client = relayed.client;
    // The relay header fills the first 7 bytes, and the rest looks like a message received
    // directly, own id first: a packet of 50 bytes leaves 43. The subtraction is unsigned and
    // would wrap for less than 7, so it depends on the parse above having succeeded.
    const uint8_t* inner = m_Packet->data() + 7;
    const uint32_t innerLength = m_Packet->length() - 7;
    switch (relayed.inner.id)
    {
        case kIdRemoteProcedureCall:
            HandleRPC(inner, innerLength, client, "Error receiving proxy RPC: %s");
            return;
        // A relayed client has no connection of its own to this server, so its leaving arrives as
        // a wrapped message and not through ConnectionEnded.
        case kIdDisconnectionNotification:
            LogNetworkInfo("A proxied client has disconnected from this server. Player ID %d, IP %s", GetIndexFromSystemAddress(client),
                           client.ToString().c_str());
            RemovePlayer(client);
            return;
        case kNetMsgStateUpdate:
        case kNetMsgStateInitial:
            LogNetworkFull("State update from client %s, through proxy", client.ToString().c_str());
            ReceiveStateUpdate(client, inner, innerLength);
            return;
        case kNetMsgClientInit:
        {
            if (m_PeerType != kServer || FindPlayer(client) != nullptr)
            {
                ErrorStringFormat("Client init from %s ignored: it is only taken by a server, once per connection", client.ToString().c_str());
                return;
            }
            // The offset counts from the start of the whole packet and already lies behind the
            // inner id, so no bits are skipped here as they are for a direct init.
            BitStream body(m_Packet->data() + relayed.inner.bodyOffset, m_Packet->length() - relayed.inner.bodyOffset);
            HandleClientInit(client, body, true);
            return;
        }
        default:
            ReportNetworkError("Unhandled relayed message %d from %s", int(relayed.inner.id), m_Packet->systemAddress.ToString().c_str());
    }
}

void NetworkManager::ReceiveProxyServerInit()
{
    BitStream body(m_Packet->data(), m_Packet->length());
    (void)body.IgnoreBits(8);
    uint32_t version = 0;
    uint16_t port = 0;
    if (!ReadProxyServerInitAnswer(body, version, port))
    {
        ErrorStringFormat("Malformed relay-service answer from %s ignored", m_Packet->systemAddress.ToString().c_str());
        return;
    }
    LogNetworkFull("Proxy version %d", int(version));
    // Port 0 is the proxy's refusal. Scripts get the same message either way and tell the outcome
    // by its value, -2 for a relayed port and -1 for none. The port is stored before the message
    // goes out, so scripts can already rely on it.
    if (port != 0)
    {
        m_ProxiedPort = port;
        LogNetworkFull("Successfully initialized relay service from proxy server. Using port %u.", unsigned(port));
        BroadcastToScripts(kOnServerInitialized, -2);
    }
    else
    {
        LogNetworkFull("Failed to initialize relay service from proxy server. No available ports reported.");
        BroadcastToScripts(kOnServerInitialized, -1);
    }
}
