// A UDP host's registration with a relay server: connect requests until the server assigns the
// host its relay node id, keep-alives while registered, the unregistration, and what the server
// sends back. The relay server is an outside endpoint: only datagrams from its own address and
// port are taken as its answers.
#include <cstring>
#include <netinet/in.h>
#include "Modules/NetworkSockets/SocketAddress.h"
#include "Modules/VIVERE/TransportHost.h"
#include "Modules/VIVERE/TransportManager.h"
#include "Modules/VIVERE/TransportReactor.h"
#include "Modules/VIVERE/TransportWireFormat.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Logging/LogOutput.h"

namespace
{
// Byte 3 is the error code, bytes 4 and 5 the connection id, then come two relay ids of 2 bytes at
// 6 and 8, which ends the packet at 10.
const uint16_t kRelayResponseSize = 10;
// The 8-byte network id starts at byte 3, so 3 + 8 = 11.
const uint16_t kRelayDisconnectFromServerSize = 11;
// The packet kind at byte 2 and the host's relay id at bytes 3 and 4; used for keep-alive and
// unregistration.
const uint16_t kRelayShortPacketSize = 5;

// Same family, address and port; anything else is not the relay server.
bool IsSameEndpoint(const sockaddr_storage& a, uint32_t aLength, const sockaddr_storage& b, uint32_t bLength)
{
    // A length of 0 means no address is held, as after a failed ConnectAsNetworkHost, so a host
    // without a relay server matches no sender.
    if (aLength == 0 || bLength == 0 || a.ss_family != b.ss_family)
        return false;
    if (a.ss_family == AF_INET)
    {
        const sockaddr_in& x = reinterpret_cast<const sockaddr_in&>(a);
        const sockaddr_in& y = reinterpret_cast<const sockaddr_in&>(b);
        return x.sin_port == y.sin_port && x.sin_addr.s_addr == y.sin_addr.s_addr;
    }
    if (a.ss_family == AF_INET6)
    {
        const sockaddr_in6& x = reinterpret_cast<const sockaddr_in6&>(a);
        const sockaddr_in6& y = reinterpret_cast<const sockaddr_in6&>(b);
        return x.sin6_port == y.sin6_port && memcmp(&x.sin6_addr, &y.sin6_addr, sizeof(x.sin6_addr)) == 0;
    }
    return false;
}
}

// Only fills the relay record and sets the state; the first request is sent by the next RelayStep.
// A record in use is refused until ReceiveRelayEventFromHost has reported its end and reset it.
bool TransportManager::ConnectAsNetworkHost(int32_t hostId, const char* relayAddress, int32_t port, uint64_t networkId, uint64_t sourceId,
                                            uint16_t nodeId, uint8_t* error)
{
    if (!CheckHost(hostId))
    {
        ErrorString("Host doesn't exist");
        *error = kBadHost;
        return false;
    }
    *error = kTransportOk;
    TransportHost& host = *m_Hosts.slots[hostId].host.load();
    HostRelayInfo& relay = host.relay;
    const int32_t state = relay.relayState.load();
    if (state != kRelayNotRegistered)
    {
        WarningStringFormat("Network host has been already existed state={%d}", int(state));
        *error = kOutOfResources;
        return false;
    }
    // The port is checked before it is narrowed to 16 bits, where 65536 would turn into 0. A null
    // address, a bad port and text the parser refuses all end in the same failure branch.
    const int length = relayAddress != nullptr && port > 0 && port <= 0xFFFF
                           ? ParseNumericAddress(relayAddress, uint16_t(port), reinterpret_cast<sockaddr*>(&relay.server), sizeof(relay.server),
                                                 host.ipv6 ? AF_INET6 : AF_INET)
                           : 0;
    if (length <= 0)
    {
        relay.serverLength = 0;
        *error = kBadRequest;
        return false;
    }
    relay.serverLength = uint32_t(length);
    relay.networkId = networkId;
    relay.sourceId = sourceId;
    relay.nodeId = nodeId;
    relay.ownRelayId = 0;
    // Counted down by RelayStep, which gives up on reaching 1: from 3, requests go out at 3 and 2,
    // and the next expiry ends the registration.
    relay.attemptsLeft = host.topology.defaultConfig.MaxConnectionAttempt;
    // Dated back so that the first step sends without waiting: with a time-out of 100 the elapsed
    // time is already 101, and RelayStep waits only while it is 100 or less.
    relay.lastSent = GetTimeMs() - host.topology.defaultConfig.RelayRetryTimeout - 1;
    std::atomic_thread_fence(std::memory_order_seq_cst);
    // Stored last, since RelayStep uses the address, ids and counters as soon as it sees this
    // state.
    relay.relayState.store(kRelayRegistering);
    return true;
}

// Leaves the unregistration as a state for RelayStep to act on; the game hears of the end later,
// as a disconnect from ReceiveRelayEventFromHost.
bool TransportManager::DisconnectNetworkHost(int32_t hostId, uint8_t* error)
{
    if (!CheckHost(hostId))
    {
        *error = kBadHost;
        return false;
    }
    *error = kTransportOk;
    HostRelayInfo& relay = m_Hosts.slots[hostId].host.load()->relay;
    const int32_t state = relay.relayState.load();
    if (state != kRelayRegisteredSeen)
    {
        WarningStringFormat("Host in the wrong state {%d}", int(state));
        *error = kBadRequest;
    }
    relay.relayState.store(kRelayUnregisterRequested);
    return *error == kTransportOk;
}

// Polled by the game. Each registration and each loss is reported once, because reporting it also
// moves the state on.
TransportEventKind TransportManager::ReceiveRelayEventFromHost(int32_t hostId, uint8_t* error)
{
    if (!CheckHost(hostId))
    {
        *error = kBadHost;
        return TransportEventKind::kDisconnect;
    }
    *error = kTransportOk;
    TransportHost& host = *m_Hosts.slots[hostId].host.load();
    int32_t registered = kRelayRegistered;
    // A compare-and-exchange, because the state may change to unregistered at the same moment; a
    // plain store would overwrite that and the disconnect would never be reported.
    if (host.relay.relayState.compare_exchange_strong(registered, kRelayRegisteredSeen))
        return TransportEventKind::kConnect;
    if (host.relay.relayState.load() == kRelayUnregistered)
    {
        host.relay.attemptsLeft = host.topology.defaultConfig.MaxConnectionAttempt;
        host.relay.ownRelayId = 0;
        std::atomic_thread_fence(std::memory_order_seq_cst);
        // Reopens the record for ConnectAsNetworkHost, so the resets above must be finished first.
        host.relay.relayState.store(kRelayNotRegistered);
        return TransportEventKind::kDisconnect;
    }
    return TransportEventKind::kNothing;
}

void TransportManager::RelaySteps()
{
    const uint32_t now = GetTimeMs();
    const uint8_t used = m_Hosts.used.load();
    for (uint8_t i = 0; i < used; ++i)
        if (TransportHost* host = ActiveHost(i))
            host->RelayStep(now);
}

// Each branch either returns or leaves a packet in bytes for the common send at the end. In a
// state not listed here nothing is sent.
void TransportHost::RelayStep(uint32_t now)
{
    const int32_t state = relay.relayState.load();
    // Zeroed because the short packets fill in bytes 2 to 4 only and send the first two as 0.
    uint8_t bytes[kRelayConnectRequestSize] = {};
    uint16_t length = 0;
    if (state == kRelayRegistering)
    {
        // The unsigned difference stays right when the clock wraps: lastSent 0xFFFFFFF0 and now
        // 0x10 give 32.
        if (now - relay.lastSent <= topology.defaultConfig.RelayRetryTimeout)
            return;
        if (relay.attemptsLeft <= 1)
        {
            PrintConsole("Warning: Cannot connect to relay server after {%d} attempt\n", int(topology.defaultConfig.MaxConnectionAttempt));
            relay.relayState.store(kRelayUnregistered);
            return;
        }
        --relay.attemptsLeft;
        // Connection id 0 marks the request as the host's own; RouteRelayResponse tells its answer
        // from those of connections by the same 0.
        length = uint16_t(WriteRelayConnectRequest(relay.networkId, relay.sourceId, relay.nodeId, 0, bytes, sizeof(bytes)));
    }
    else if (state == kRelayUnregisterRequested)
    {
        // The game may reset the record as soon as it sees the state 3, so that store comes
        // after the last use of the record.
        if (relay.ownRelayId != 0)
        {
            bytes[2] = kPacketRelayDisconnect;
            StoreBigEndian16(bytes + 3, relay.ownRelayId);
            length = kRelayShortPacketSize;
            SendToRelayServer(bytes, length);
        }
        // No answer is awaited, and a host that holds no relay id gets here without sending
        // anything.
        relay.relayState.store(kRelayUnregistered);
        return;
    }
    else if (state == kRelayRegistered || state == kRelayRegisteredSeen)
    {
        // lastSent may still be the time of the last connect request, so the first keep-alive is
        // counted from there.
        if (now - relay.lastSent <= topology.defaultConfig.RelayKeepAliveTimeout)
            return;
        bytes[2] = kPacketRelayKeepAlive;
        StoreBigEndian16(bytes + 3, relay.ownRelayId);
        length = kRelayShortPacketSize;
    }
    else
        return;
    // Set even if no send buffer is found below, so a skipped packet uses up its interval, and
    // while registering its attempt too.
    relay.lastSent = now;
    SendToRelayServer(bytes, length);
}

void TransportHost::SendToRelayServer(const uint8_t* bytes, uint16_t length)
{
    // Without a free send buffer this packet is skipped; the next step sends the next one.
    TransportPacket* packet = NewSendPacket();
    if (packet == nullptr)
        return;
    memcpy(packet->Data(), bytes, length);
    packet->dataLength = length;
    // A packet that was not taken for sending still belongs to this method and goes back to the
    // pool.
    if (!SendTo(packet, reinterpret_cast<const sockaddr*>(&relay.server), relay.serverLength))
        ReleasePacket(pools.send, packet);
}

bool TransportHost::IsFromRelayServer(const TransportPacket& packet)
{
    if (IsSameEndpoint(packet.address, packet.addressLength, relay.server, relay.serverLength))
        return true;
    remoteWarnings.Print("Warning: relay packet from an address other than the relay server is ignored\n");
    return false;
}

// Returns the worker that has to handle the answer, or kNoWorker when it was handled or dropped
// here.
uint8_t TransportHost::RouteRelayResponse(TransportPacket& packet)
{
    // A packet too short to hold the id counts as id 0 and is then dropped by the length check in
    // HandleRelayResponse.
    const uint16_t id = packet.dataLength >= 6 ? LoadBigEndian16(packet.Data() + 4) : 0;
    if (id == 0)
    {
        HandleRelayResponse(packet);
        return kNoWorker;
    }
    // The answer for one of the host's connections through the relay goes to that connection's
    // worker, which alone knows the address it asked; an id outside the slots names no worker.
    if (packet.dataLength != kRelayResponseSize)
    {
        remoteWarnings.Print("Log: malformed connection packet from relay come in\n");
        return kNoWorker;
    }
    if (id >= slotCount)
    {
        remoteWarnings.Print("Log: malformed connection packet from relay come in, connection id is not in the allowed range\n");
        return kNoWorker;
    }
    return slots[id].worker.load();
}

void TransportHost::HandleRelayResponse(TransportPacket& packet)
{
    if (!IsFromRelayServer(packet))
        return;
    if (packet.dataLength != kRelayResponseSize)
    {
        PrintConsole("Log: malformed connection packet from relay come in\n");
        return;
    }
    const uint8_t* bytes = packet.Data();
    // A repeated or late answer must not replace the id of a host already registered, nor revive
    // one that has given up.
    if (relay.relayState.load() != kRelayRegistering)
        return;
    if (bytes[3] != 0)
    {
        PrintConsole("Error: host connection request failed with error code {%d}\n", int(bytes[3]));
        relay.relayState.store(kRelayUnregistered);
        return;
    }
    // For a connection these two fields are the peer's and its own relay id; a host has a single
    // id, so both must carry the same value.
    const uint16_t a = LoadBigEndian16(bytes + 6), b = LoadBigEndian16(bytes + 8);
    if (a != b)
    {
        PrintConsole("Error: host connection request failed host nodeid assignment\n");
        relay.relayState.store(kRelayUnregistered);
        return;
    }
    // The id goes in before the state, because whoever sees the registered state may use the id at
    // once.
    relay.ownRelayId = a;
    std::atomic_thread_fence(std::memory_order_seq_cst);
    relay.relayState.store(kRelayRegistered);
}

void TransportHost::HandleRelayDisconnect(TransportPacket& packet)
{
    if (!IsFromRelayServer(packet))
        return;
    if (packet.dataLength != kRelayDisconnectFromServerSize)
    {
        PrintConsole("Log: malformed disconnection packet from relay come in\n");
        return;
    }
    const int32_t state = relay.relayState.load();
    if (state != kRelayRegistered && state != kRelayRegisteredSeen)
    {
        PrintConsole("Log: host has been already disconnected\n");
        return;
    }
    uint64_t network = 0;
    // Copied because byte 3 is not aligned for a 64-bit read. The value is taken in the machine's
    // own byte order, unlike the big-endian 16-bit ids.
    memcpy(&network, packet.Data() + 3, sizeof(network));
    if (network != relay.networkId)
    {
        PrintConsole("Log: disconnection packet for network {%llX} doesn't match host network {%llX}\n", (unsigned long long)network,
                     (unsigned long long)relay.networkId);
        return;
    }
    // Nothing is sent back; the next ReceiveRelayEventFromHost reports the disconnect and resets
    // the record.
    relay.relayState.store(kRelayUnregistered);
}
