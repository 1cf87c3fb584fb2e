/*
 * Asks the relay server, on a repeating timer, for the two relay ids a connection needs, and
 * starts the normal handshake once they arrive. The connection's relay state carries the progress:
 * while it is asking, an answer stores the ids and switches it to going through the relay. Running
 * out of attempts or an error code from the server ends in a disconnect event instead.
 */
#include "Modules/VIVERE/TransportRelayConnection.h"
#include "Modules/NetworkSockets/SocketAddress.h"
#include "Modules/VIVERE/TransportHandshake.h"
#include "Modules/VIVERE/TransportHost.h"
#include "Modules/VIVERE/TransportWireFormat.h"
#include "Runtime/Core/Logging/LogAssert.h"

// Runs once per attempt and arms its own next run. The timer is unlinked first, so that a call
// made while it is still pending leaves one timer and not two.
void ConnectToRelayServer(TransportHost& host, TimerWheel& wheel, TransportConnection& connection)
{
    connection.timers.pingConnectNode.Unlink();
    ConnectionRelayInfo& relay = connection.relay;
    // The old value is tested: starting from 3, the calls see 3, 2 and 1, and the one that sees 1
    // reports the time-out without sending.
    const int32_t attempts = relay.attemptsLeft--;
    if (attempts == 1)
    {
        const core::string address = FormatNumericAddress(reinterpret_cast<const sockaddr*>(&connection.peerAddress), int(connection.peerAddressLength));
        PrintConsole("Log: cannot connect to relay server after %d attempt to address {%s}\n", int(connection.config->MaxConnectionAttempt),
                     address.c_str());
        connection.slot->lastError.store(kTimedOut);
        QueueDisconnectEvent(host, connection);
        return;
    }
    if (TransportPacket* packet = host.NewSendPacket())
    {
        packet->dataLength = uint16_t(WriteRelayConnectRequest(relay.networkId, relay.sourceId, relay.nodeId, connection.id, packet->Data(),
                                                               packet->capacity));
        if (!host.SendPacket(connection, packet))
            ReleasePacket(host.pools.send, packet);
    }
    // Armed even when no buffer was free or the send failed, so the next attempt makes up for this
    // one.
    wheel.AddConnection(connection.timers, host.topology.defaultConfig.RelayRetryTimeout);
}

void HandleRelayResponseForConnection(TransportHost& host, TimerWheel& wheel, TransportPacket& packet)
{
    const uint8_t* bytes = packet.Data();
    if (packet.dataLength != 10)
        return;
    const uint16_t id = LoadBigEndian16(bytes + 4);
    // Checked before the id indexes the connections; 0 belongs to the host's own registration.
    if (id == 0 || id >= host.slotCount)
    {
        host.remoteWarnings.Print("Log: malformed connection packet from relay come in, connection id is not in the allowed range\n");
        return;
    }
    TransportConnection& connection = host.connections[id];
    // The connection's peer address is the relay server it asked (or, for a direct connection,
    // its peer): nobody else speaks for the relay.
    if (!IsFromPeer(connection, packet))
    {
        host.remoteWarnings.Print("Warning: relay packet from an address other than the relay server is ignored\n");
        return;
    }
    if (bytes[3] != 0)
    {
        PrintConsole("Error: relay connection request for connection {%d} failed with error code {%d}\n", int(id), int(bytes[3]));
        // Stops the pending retry, which would otherwise ask again for a connection already
        // reported as ended.
        connection.timers.pingConnectNode.Unlink();
        QueueDisconnectEvent(host, connection);
        return;
    }
    ConnectionRelayInfo& relay = connection.relay;
    if (relay.relayState == kConnectionAskingRelay)
    {
        // A late answer for a connection the game was already told is gone starts nothing.
        if (connection.slot->state.load() != kConnectionConnecting)
            return;
        relay.ownRelayId = LoadBigEndian16(bytes + 8);
        // A peer id that is already known is kept; the server's value only fills an empty one.
        if (relay.peerRelayId == 0)
            relay.peerRelayId = LoadBigEndian16(bytes + 6);
        // Set before the handshake starts, since this state is what puts the relay prefix on
        // packets.
        relay.relayState = kConnectionThroughRelay;
        // The handshake through the relay, with its own attempts and connect timer.
        SendConnectRequest(host, wheel, connection);
        return;
    }
    // A repeated answer to a connection already going through the relay is ignored without a
    // warning.
    if (relay.relayState != kConnectionThroughRelay)
        host.remoteWarnings.Print("Error: receive relay packet for connection {%d} which in the wrong state {%d}\n", int(id), int(relay.relayState));
}
