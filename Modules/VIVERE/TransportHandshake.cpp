/*
 * Takes a connection from its first request to its end by exchanging connect requests, pings and
 * disconnects and moving the slot's state. The requester repeats its request until a ping comes
 * back; it then pings in return and is established, and that ping establishes the accepting side.
 * Received packets enter through DispatchPacket, due timers through ConnectAttemptDue and
 * PingTick, and queued requests through HandleConnectionRequest. These paths share the slot's
 * atomic state, so fields are filled before a new state is stored.
 */
#include "Modules/VIVERE/TransportHandshake.h"
#include <atomic>
#include <cstring>
#include "Modules/NetworkSockets/SocketAddress.h"
#include "Modules/VIVERE/TransportHost.h"
#include "Modules/VIVERE/TransportManager.h"
#include "Modules/VIVERE/TransportReactor.h"
#include "Modules/VIVERE/TransportReceivePath.h"
#include "Modules/VIVERE/TransportRelayConnection.h"
#include "Modules/VIVERE/TransportSendPath.h"
#include "Modules/VIVERE/TransportWireFormat.h"
#include "Modules/VIVERE/TransportWorkers.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/ByteSwap.h"

namespace
{
// Publishes a state after the writes that led to it: a thread that loads the new state also sees
// the fields filled before this call. Callers therefore store the state last.
void StoreState(ConnectionSlot& slot, int32_t state)
{
    std::atomic_thread_fence(std::memory_order_seq_cst);
    slot.state.store(state);
}

void SetError(TransportConnection& connection, uint8_t error)
{
    connection.slot->lastError.store(error);
}

// The relay prefix a packet starts with, when it goes through a relay server.
struct RelayPrefix
{
    bool present;
    uint16_t first;
    uint16_t second;
};

RelayPrefix PrefixOf(const TransportConnection& connection)
{
    const ConnectionRelayInfo& relay = connection.relay;
    return {relay.relayState == kConnectionThroughRelay, relay.ownRelayId, relay.peerRelayId};
}

// Writes the prefix when there is one; answers where the packet proper starts.
uint8_t* StartPacket(TransportPacket& packet, const RelayPrefix& prefix)
{
    if (!prefix.present)
        return packet.Data();
    WriteRelayPrefix(packet.Data(), prefix.first, prefix.second);
    return packet.Data() + kRelayPrefixSize;
}

// A refused requester has no connection, so address, ids and session come in as arguments, and a
// null connection skips the traffic count. When no send packet is to be had, the peer is not told.
void SendDisconnect(TransportHost& host, const sockaddr* address, uint32_t addressLength, TransportConnection* connection, const RelayPrefix& prefix,
                    uint16_t ownId, uint16_t peerId, uint16_t session, uint8_t reason, int32_t protocolKind)
{
    TransportPacket* packet = host.NewSendPacket();
    if (packet == nullptr)
        return;
    uint8_t* out = StartPacket(*packet, prefix);
    DisconnectPacket disconnect = {};
    disconnect.header.type = kPacketDisconnect;
    disconnect.header.packetId = 0;
    disconnect.header.session = session;
    disconnect.header.senderConnectionId = ownId;
    disconnect.header.receiverConnectionId = peerId;
    disconnect.version = VersionForProtocolKind(uint8_t(protocolKind));
    disconnect.reason = reason;
    packet->dataLength = uint16_t((out - packet->Data()) + WriteDisconnectPacket(disconnect, out, packet->capacity - uint32_t(out - packet->Data())));
    // Kept before the send, because a packet that SendTo accepts is no longer this function's to
    // read; one it refuses is still owned here and goes back to the pool.
    const uint32_t length = packet->dataLength;
    if (!host.SendTo(packet, address, addressLength))
    {
        ReleasePacket(host.pools.send, packet);
        return;
    }
    if (connection != nullptr)
        host.manager.CountSentPacket(host, connection, length, connection->ipOverhead);
}

void SendPing(TransportHost& host, TransportConnection& connection)
{
    TransportPacket* packet = host.NewSendPacket();
    if (packet == nullptr)
        return;
    const uint32_t now = GetTimeMs();
    uint8_t* out = StartPacket(*packet, PrefixOf(connection));
    PingPacket ping = {};
    ping.header.type = kPacketPing;
    ping.header.packetId = ++connection.packetIdCounter;
    ping.header.session = connection.slot->session.load(std::memory_order_relaxed);
    ping.header.senderConnectionId = connection.id;
    ping.header.receiverConnectionId = connection.peerId;
    ping.sentTime = now;
    // Echoes the peer's own clock together with the time it was held here, so the peer's
    // HandlePing can work out the round trip without the two clocks agreeing.
    ping.echoTime = connection.remoteTime;
    ping.holdTime = now - connection.remoteTimeArrival;
    ping.overflowPercent = uint8_t(host.manager.Reactor().Statistics().dropPercent.load(std::memory_order_relaxed));
    ping.lossPercent = LossPercentSinceLastReading(connection);
    ping.sessionEcho = connection.peerSession;
    packet->dataLength = uint16_t((out - packet->Data()) + WritePingPacket(ping, out, packet->capacity - uint32_t(out - packet->Data())));
    if (!host.SendPacket(connection, packet))
        ReleasePacket(host.pools.send, packet);
}


// Decides on a request for a claimed slot. The version is settled first because the checksum is
// compared according to the protocol kind. Acceptance does not establish the connection yet; the
// requester's answering ping does.
void HandleConnectRequest(TransportHost& host, TimerWheel& wheel, TransportConnection& connection, TransportPacket& packet)
{
    ConnectRequest request = {};
    if (!ParseConnectRequest(packet.Data(), packet.dataLength, request))
    {
        host.remoteWarnings.Print("Warning: malformed connect request received\n");
        host.FullReset(connection);
        StoreState(*connection.slot, kConnectionFree);
        return;
    }
    uint8_t reason = kDisconnectNormal;
    const uint8_t kind = AcceptConnectVersion(request.versionWord);
    if (kind == kProtocolNone)
        reason = kDisconnectVersionMismatch;
    else if (!ConnectChecksumMatches(kind, request.checksumWord, connection.config->ChannelConfigChecksum))
        reason = kDisconnectChannelMismatch;
    if (reason != kDisconnectNormal)
    {
        // Refused: the slot goes back to the free ones, the requester learns why.
        connection.protocolKind = kProtocolNone;
        host.FullReset(connection);
        StoreState(*connection.slot, kConnectionFree);
        // A refusal through the relay goes back to the requester's relay id.
        const RelayPrefix back = {request.header.type == kPacketConnectViaRelay, request.peerRelayId, request.ownRelayId};
        // The address comes from the packet, as the connection has just been reset. The version
        // sent is the legacy one: a requester that tried kProtocolCurrent and gets a version
        // mismatch falls back to kProtocolLegacy in HandleDisconnectPacket, and a second mismatch
        // ends its attempt.
        SendDisconnect(host, reinterpret_cast<const sockaddr*>(&packet.address), packet.addressLength, nullptr, back, 0,
                       request.header.senderConnectionId, 0, reason, kProtocolLegacy);
        return;
    }
    connection.protocolKind = kind;
    connection.lastReceiveTime = GetTimeMs();
    memcpy(&connection.peerAddress, &packet.address, packet.addressLength);
    connection.peerAddressLength = packet.addressLength;
    connection.peerId = request.header.senderConnectionId;
    connection.peerSession = request.header.session;
    if (request.header.type == kPacketConnectViaRelay)
    {
        // The requester's ids seen from this side: its peer id is this connection's own.
        connection.relay.relayState = kConnectionThroughRelay;
        connection.relay.ownRelayId = request.peerRelayId;
        connection.relay.peerRelayId = request.ownRelayId;
        connection.relay.networkId = request.networkId;
    }
    // Must follow the assignments above: the ping carries peerId and peerSession, and PrefixOf
    // reads the relay ids.
    SendPing(host, connection);
    if (!connection.timers.pingConnectNode.IsLinked())
        wheel.AddPing(connection.timers, connection.config->MinUpdateTimeout);
    StoreState(*connection.slot, kConnectionAccepted);
}

// A version mismatch that leaves another protocol kind to try returns early and keeps the
// connection; the other reasons end it. A packet that cannot be parsed changes nothing.
void HandleDisconnectPacket(TransportHost& host, TransportConnection& connection, TransportPacket& packet)
{
    DisconnectPacket disconnect = {};
    if (!ParseDisconnectPacket(packet.Data(), packet.dataLength, disconnect))
    {
        host.remoteWarnings.Print("Warning: malformed disconnect received\n");
        return;
    }
    const ConnectionConfigData& config = *connection.config;
    switch (disconnect.reason)
    {
    case kDisconnectNormal:
        break;
    case kDisconnectNoResources:
        PrintConsole("Log: Connected peer has not got free resources\n");
        SetError(connection, kOutOfResources);
        break;
    case kDisconnectVersionMismatch:
    {
        // The peer names the kind it speaks; a refusal naming the kind already tried would send
        // the same request again for ever, so that one ends the connection.
        uint8_t kind = ProtocolKindForVersion(disconnect.version);
        if (kind == kProtocolNone)
            kind = ProtocolKindForVersion(ByteSwap32(disconnect.version));
        if (kind != kProtocolNone && int32_t(kind) != connection.protocolKind)
        {
            connection.protocolKind = kind;
            // Nothing is sent here. The connect timer is still running, and its next
            // SendConnectRequest builds the request for the new kind with a full count of
            // attempts.
            connection.attemptsLeft = config.MaxConnectionAttempt;
            return;
        }
        if (kind == kProtocolNone && connection.protocolKind != kProtocolLegacy)
        {
            connection.protocolKind = kProtocolLegacy;
            connection.attemptsLeft = config.MaxConnectionAttempt;
            return;
        }
        PrintConsole("Log: Library version mismatch\n");
        SetError(connection, kVersionMismatch);
        break;
    }
    case kDisconnectChannelMismatch:
        PrintConsole("Log: Channel configuration mismatch\n");
        SetError(connection, kChannelConfigMismatch);
        break;
    default:
        host.remoteWarnings.Print("Error: Hack attack in disconnect packet\n");
        SetError(connection, kMalformed);
        break;
    }
    // A connected slot is marked disconnected and its event queued, without a reset here; in the
    // other states the connection is reset and released at once.
    if (connection.slot->state.load() == kConnectionConnected)
        QueueDisconnectEvent(host, connection);
    else
        CloseConnection(host, connection);
}

// Adjusts the sending rate by an eighth, up while the peer's reported percentage is below
// OverflowDropThreshold and down otherwise. With the default threshold of 5, a report of 4 turns
// 150000 into 168750 and a report of 5 turns it into 131250.
void AdaptBandwidth(TransportHost& host, TransportConnection& connection, uint8_t peerOverflowPercent)
{
    BandwidthBucket& bucket = connection.bucket;
    const uint32_t rate = bucket.rate;
    if (peerOverflowPercent < connection.config->OverflowDropThreshold)
    {
        uint32_t next = uint32_t(double(rate) * 1.125);
        // Truncation would hold rates of 1 to 7 still: 7 times 1.125 is 7.875, cut back to 7, so
        // it is doubled to 14. From 8 on, the eighth is at least 1 and the rate grows by itself.
        if (next == rate)
            next = 2 * next;
        bucket.SetRate(next);
    }
    else
    {
        const uint32_t next = uint32_t(double(rate) * 0.875);
        if (next == 0)
        {
            host.remoteWarnings.Print("Warning: From ping, allowed bandwidth is zero; connection {%d} will be closed\n", int(connection.id));
            SetError(connection, kTimedOut);
            QueueDisconnectEvent(host, connection);
            return;
        }
        bucket.SetRate(next);
    }
    connection.allowedRate.store(bucket.rate, std::memory_order_relaxed);
}

// Serves both the handshake and the running connection. The packet id is recorded first, so a
// duplicate neither counts in the statistics nor changes the rate.
void HandlePing(TransportHost& host, TimerWheel& wheel, TransportConnection& connection, TransportPacket& packet)
{
    SystemPacketHeader header = {};
    ParseSystemHeader(packet.Data(), packet.dataLength, header);
    const PacketIdRecord record = RecordPacketId(connection.receiveWindow, header.packetId);
    if (record.duplicate)
    {
        host.remoteWarnings.Print("Warning: Packet has been already received, connection {%d}\n", int(connection.id));
        return;
    }
    if (record.lost == kPacketIdFarAhead)
    {
        host.remoteWarnings.Print("Warning: From ping lost enormous amount of packet, connection {%d} will be closed\n", int(connection.id));
        SetError(connection, kMalformed);
        QueueDisconnectEvent(host, connection);
        return;
    }
    // The packets skipped plus this one were due: with 2 lost, expected grows by 3 and lost by 2.
    connection.expected.fetch_add(record.lost + 1, std::memory_order_relaxed);
    connection.lost.fetch_add(record.lost, std::memory_order_relaxed);
    connection.lastReceiveTime = GetTimeMs();
    PingPacket ping = {};
    if (!ParsePingPacket(packet.Data(), packet.dataLength, ping))
    {
        host.remoteWarnings.Print("Warning: malformed ping received\n");
        return;
    }
    // A ping echoing another session was not meant for the present use of this slot and must
    // neither establish it nor feed its measurements.
    if (ping.sessionEcho != connection.slot->session.load(std::memory_order_relaxed))
        return;
    const int32_t state = connection.slot->state.load();
    if (state == kConnectionAccepted || state == kConnectionConnecting)
    {
        connection.timers.pingConnectNode.Unlink();
        // The accepting side knows its peer from the request. The requester learns the slot id and
        // session here, and needs them before SendPing, which writes both into the answer.
        if (connection.peerId == 0)
        {
            connection.peerId = ping.header.senderConnectionId;
            connection.peerSession = ping.header.session;
        }
        SendPing(host, connection);
        wheel.AddPing(connection.timers, connection.config->ReducedPingTimeout);
        EstablishConnection(host, connection, ping.header.packetId);
    }
    if (ping.header.packetId == connection.receiveWindow.newest)
    {
        connection.remoteTime = ping.sentTime;
        connection.remoteTimeArrival = packet.receiveTime;
        if (ping.echoTime != 0)
        {
            // Example: this side's ping left at 1000, its echo arrives at 1090 and was held 30 by
            // the peer, so the round trip is 60. A hold longer than the elapsed time gives 0,
            // where the unsigned subtraction would wrap to a huge value.
            const uint32_t elapsed = packet.receiveTime - ping.echoTime;
            const uint32_t rtt = elapsed > ping.holdTime ? elapsed - ping.holdTime : 0;
            connection.rtt.store(rtt, std::memory_order_relaxed);
            const int32_t smallest = connection.smallestRtt.load(std::memory_order_relaxed);
            // A negative smallestRtt stands for no measurement yet. The clock difference is taken
            // from the quickest round trip, whose half is the closest guess of the one-way time:
            // arrival at 5000, sent at 1000 and a round trip of 60 give 3970.
            if (smallest < 0 || rtt <= uint32_t(smallest))
            {
                connection.remoteDelay.store(packet.receiveTime - connection.remoteTime - rtt / 2, std::memory_order_relaxed);
                connection.smallestRtt.store(int32_t(rtt), std::memory_order_relaxed);
            }
        }
    }
    connection.peerOverflowPercent.store(ping.overflowPercent, std::memory_order_relaxed);
    connection.peerLossPercent.store(ping.lossPercent, std::memory_order_relaxed);
    AdaptBandwidth(host, connection, ping.overflowPercent);
}

bool AcceptsSystemPackets(int32_t state)
{
    return state == kConnectionConnecting || state == kConnectionEstablished || state == kConnectionConnected || state == kConnectionAccepted;
}

// A connection whose disconnect waits for its reliable messages still reads the acknowledgements.
bool AcceptsUserPackets(int32_t state)
{
    // kConnectionAccepted is included because the requester is established first: its messages may
    // overtake the ping that establishes this side.
    return state == kConnectionEstablished || state == kConnectionConnected || state == kConnectionAccepted ||
           state == kConnectionDisconnectRequested;
}
}

// Gives a new request a slot and a worker. The system header must be complete here: bytes 7 and 8
// hold the requester's slot id, and bytes 9 and 10 receive the new one. A refusal answers
// kNoWorker.
uint8_t AcceptIncomingRequest(TransportHost& host, TransportPacket& packet)
{
    uint8_t* data = packet.Data();
    const uint16_t requester = uint16_t((data[7] << 8) | data[8]);
    const uint16_t id = host.AllocateConnection(0);
    if (id == 0)
    {
        host.remoteWarnings.Print("Warning: no free slot for incoming connection\n");
        // A request that came through a relay server reaches its requester only with the relay
        // prefix back to the requester's relay id, as any other refusal does.
        RelayPrefix back = {};
        ConnectRequest request = {};
        if (data[2] == kPacketConnectViaRelay && ParseConnectRequest(data, packet.dataLength, request))
            back = {true, request.peerRelayId, request.ownRelayId};
        SendDisconnect(host, reinterpret_cast<const sockaddr*>(&packet.address), packet.addressLength, nullptr, back, 0, requester, 0,
                       kDisconnectNoResources, kProtocolCurrent);
        return kNoWorker;
    }
    TransportConnection& connection = host.connections[id];
    connection.hostId = host.hostId;
    connection.timers.hostId = host.hostId;
    // Bytes of IP and UDP header per datagram, used when sent traffic is counted: 40 + 8 for IPv6,
    // 20 + 8 for IPv4.
    connection.ipOverhead = reinterpret_cast<const sockaddr*>(&packet.address)->sa_family == AF_INET6 ? 48 : 28;
    // Most significant byte first: slot 258 is written as 1 and 2. DispatchPacket then finds the
    // slot from the receiver id, which the requester could not know.
    data[9] = uint8_t(id >> 8);
    data[10] = uint8_t(id);
    return host.manager.Workers().BindConnection(host, connection);
}

// Routes a packet by its first two bytes: a non-zero value is the receiving connection of a user
// packet, zero introduces a system packet. Ids are checked against slotCount before they index
// connections.
void DispatchPacket(TransportHost& host, TimerWheel& wheel, TransportPacket& packet)
{
    const uint8_t* data = packet.Data();
    const uint16_t userConnection = uint16_t((data[0] << 8) | data[1]);
    if (userConnection != 0)
    {
        if (userConnection >= host.slotCount)
            return;
        TransportConnection& connection = host.connections[userConnection];
        const int32_t state = connection.slot->state.load();
        // Only the connection's own peer may speak for it.
        if (!AcceptsUserPackets(state) || !IsFromPeer(connection, packet))
            return;
        ProcessUserPacket(host, wheel, connection, packet);
        return;
    }
    if (data[2] == kPacketRelayConnect)
    {
        HandleRelayResponseForConnection(host, wheel, packet);
        return;
    }
    SystemPacketHeader header = {};
    if (!ParseSystemHeader(data, packet.dataLength, header) || header.receiverConnectionId >= host.slotCount)
        return;
    TransportConnection& connection = host.connections[header.receiverConnectionId];
    const int32_t state = connection.slot->state.load();
    if (header.type == kPacketConnect || header.type == kPacketConnectViaRelay)
    {
        if (state == kConnectionClaimed)
            HandleConnectRequest(host, wheel, connection, packet);
        return;
    }
    if (!AcceptsSystemPackets(state))
        return;
    if (!IsFromPeer(connection, packet))
    {
        host.remoteWarnings.Print("Warning: system packet for connection {%d} from another address is ignored\n", int(connection.id));
        return;
    }
    if (header.type == kPacketDisconnect)
        HandleDisconnectPacket(host, connection, packet);
    else if (header.type == kPacketPing)
        HandlePing(host, wheel, connection, packet);
}

// Makes one connect attempt and arms the next. The count is read before it is lowered: with 10
// left, nine calls send a request and the tenth gives up, at the default ConnectTimeout of 2000
// about 18 seconds after the first.
void SendConnectRequest(TransportHost& host, TimerWheel& wheel, TransportConnection& connection)
{
    connection.timers.pingConnectNode.Unlink();
    const ConnectionConfigData& config = *connection.config;
    const int32_t attempts = connection.attemptsLeft--;
    if (attempts == 1)
    {
        const core::string address = FormatNumericAddress(reinterpret_cast<const sockaddr*>(&connection.peerAddress), int(connection.peerAddressLength));
        PrintConsole("Log: cannot connect after {%d} attempt address {%s}\n", int(config.MaxConnectionAttempt), address.c_str());
        SetError(connection, kTimedOut);
        QueueDisconnectEvent(host, connection);
        return;
    }
    TransportPacket* packet = host.NewSendPacket();
    // Without a free packet this attempt is spent, but the timer below is still armed, so the next
    // one can succeed.
    if (packet != nullptr)
    {
        const RelayPrefix prefix = PrefixOf(connection);
        uint8_t* out = StartPacket(*packet, prefix);
        ConnectRequest request = {};
        request.header.type = prefix.present ? kPacketConnectViaRelay : kPacketConnect;
        request.ownRelayId = connection.relay.ownRelayId;
        request.peerRelayId = connection.relay.peerRelayId;
        request.networkId = connection.relay.networkId;
        request.header.packetId = ++connection.packetIdCounter;
        request.header.session = connection.slot->session.load(std::memory_order_relaxed);
        request.header.senderConnectionId = connection.id;
        request.header.receiverConnectionId = connection.peerId;
        ConnectWordsForSender(uint8_t(connection.protocolKind), VersionForProtocolKind(uint8_t(connection.protocolKind)),
                              config.ChannelConfigChecksum, &request.versionWord, &request.checksumWord);
        packet->dataLength = uint16_t((out - packet->Data()) + WriteConnectRequest(request, out, packet->capacity - uint32_t(out - packet->Data())));
        if (!host.SendPacket(connection, packet))
            ReleasePacket(host.pools.send, packet);
    }
    wheel.AddConnection(connection.timers, config.ConnectTimeout);
}

// Ends a connection that has gone quiet or whose round trip exceeds DisconnectTimeout. With the
// default 2000, a last packet at 10000 and a short round trip, a tick at 11500 pings and one at
// 12500 disconnects.
void PingTick(TransportHost& host, TimerWheel& wheel, TransportConnection& connection, uint32_t now)
{
    const int32_t state = connection.slot->state.load();
    if (!AcceptsSystemPackets(state))
        return;
    const ConnectionConfigData& config = *connection.config;
    const uint32_t rtt = connection.rtt.load(std::memory_order_relaxed);
    if (IsNewer32(now, connection.lastReceiveTime + config.DisconnectTimeout) || rtt > config.DisconnectTimeout)
    {
        const core::string address = FormatNumericAddress(reinterpret_cast<const sockaddr*>(&connection.peerAddress), int(connection.peerAddressLength));
        PrintConsole("Log: connection {%d} has been disconnected by timeout; address {%s} time {%d}, last rec time {%d} rtt {%d} timeout {%d}\n",
                     int(connection.id), address.c_str(), int(now), int(connection.lastReceiveTime), int(rtt), int(config.DisconnectTimeout));
        SetError(connection, kTimedOut);
        QueueDisconnectEvent(host, connection);
        return;
    }
    SendPing(host, connection);
    // The accepting side pings faster, by default at 100 instead of 500, because its ping is what
    // the requester waits for to finish the handshake.
    wheel.AddPing(connection.timers, state == kConnectionAccepted ? config.ReducedPingTimeout : config.PingTimeout);
    // The send queue itself is the send path's; until it fills, a waiting sender may always go on.
    const int32_t waiting = connection.sendNotify.exchange(0);
    if (waiting != 0)
        host.manager.Config().SendableNotify(host.hostId, connection.id, nullptr, waiting);
}

// Compare-and-exchange lets one caller win the change to kConnectionDisconnected, so a disconnect
// noticed twice gives one event. A slot in none of the three states is left alone.
void QueueDisconnectEvent(TransportHost& host, TransportConnection& connection)
{
    std::atomic<int32_t>& state = connection.slot->state;
    for (int32_t from : {int32_t(kConnectionConnected), int32_t(kConnectionAccepted), int32_t(kConnectionConnecting)})
    {
        int32_t expected = from;
        if (state.compare_exchange_strong(expected, kConnectionDisconnected))
        {
            host.QueueConnectionEvent(connection);
            return;
        }
    }
}

void ConnectAttemptDue(TransportHost& host, TimerWheel& wheel, TransportConnection& connection)
{
    if (connection.relay.relayState == kConnectionAskingRelay)
        ConnectToRelayServer(host, wheel, connection);
    else
        SendConnectRequest(host, wheel, connection);
}

// Must run once per connection, as a second run would add the prefix size again. HandlePing calls
// it only from kConnectionAccepted or kConnectionConnecting, and the state stored here rules out a
// repeat.
void EstablishConnection(TransportHost& host, TransportConnection& connection, uint16_t packetId)
{
    if (connection.relay.relayState == kConnectionThroughRelay)
    {
        // Every user packet from now on starts with the relay prefix; a packet already begun
        // holds no message yet and is restarted behind it.
        connection.headerSize = uint16_t(connection.headerSize + kRelayPrefixSize);
        connection.headerBase = uint16_t(connection.headerBase + kRelayPrefixSize);
        if (connection.currentPacket != nullptr)
            connection.currentPacket->dataLength = connection.headerSize;
    }
    ResetPacketReceiveWindow(connection.receiveWindow, packetId);
    StoreState(*connection.slot, kConnectionEstablished);
    host.QueueConnectionEvent(connection);
}

// The event is queued last, so whoever takes it finds the connection already reset and the slot
// released.
void CloseConnection(TransportHost& host, TransportConnection& connection)
{
    host.FullReset(connection);
    StoreState(*connection.slot, kConnectionReleased);
    host.QueueConnectionEvent(connection);
}

void DisconnectNow(TransportHost& host, TransportConnection& connection)
{
    // Sent before the reset, because it is built from the connection's peer address and ids. No
    // answer is awaited.
    SendDisconnect(host, reinterpret_cast<const sockaddr*>(&connection.peerAddress), connection.peerAddressLength, &connection,
                   PrefixOf(connection), connection.id,
                   connection.peerId, connection.slot->session.load(std::memory_order_relaxed), kDisconnectNormal, connection.protocolKind);
    CloseConnection(host, connection);
}

// The request only points at a connection; what is done depends on the slot's state at this
// moment. A session that differs means the slot has moved on since the request was made, so the
// request is ignored.
void HandleConnectionRequest(TransportHost& host, TimerWheel& wheel, TransportEvent& request)
{
    if (request.connectionId == 0 || request.connectionId >= host.slotCount)
        return;
    TransportConnection& connection = host.connections[request.connectionId];
    if (request.session != connection.slot->session.load(std::memory_order_relaxed))
        return;
    const int32_t state = connection.slot->state.load();
    switch (state)
    {
    case kConnectionDisconnectRequested:
        RunSendStep(host, wheel, connection);
        break;
    case kConnectionDisconnectSeen:
        CloseConnection(host, connection);
        break;
    case kConnectionConnecting:
        // A linked node means that an attempt is already scheduled, and a second request must not
        // use up another. The first attempt speaks the current protocol; HandleDisconnectPacket
        // may change it.
        if (connection.timers.pingConnectNode.IsLinked())
            break;
        connection.protocolKind = kProtocolCurrent;
        ConnectAttemptDue(host, wheel, connection);
        break;
    case kConnectionConnected:
        RunSendStep(host, wheel, connection);
        break;
    default:
        PrintConsole("connection in user state {%d}\n", int(state));
        break;
    }
}
