/*
 * Runs an ENet host and layers on it a GUID and password handshake, a queue of received messages
 * and kit notices, unconnected pings and named remote calls. Receive drives the traffic: it calls
 * Service, which passes ENet events to HandleEvent, which feeds the handshake or the queue, and
 * then one packet is taken off the queue. Connections are tied to their ENetPeer through its data
 * pointer and listed in m_Connections. Startup has to succeed before Connect, Send or Ping can do
 * anything. Receive does not run remote calls: the caller passes such a packet to HandleRPCPacket.
 */
#include "Modules/Networking/RakLite/RakPeer.h"
#include <enet/enet.h>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <random>
#include "Modules/Networking/RakLite/MessageIdentifiers.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace raklite
{
namespace
{
// Handshake messages of the kit itself; they never reach the caller.
constexpr uint8_t kIdConnectionRequest = 4;   // [4][u64 guid][u8 password length][password]
// The listening side's answer to 4. Its arrival marks an outgoing connection as established.
constexpr uint8_t kIdConnectionAccepted = 5;  // [5][u64 guid]
// The disconnect data that marks a notified close (anything else is a lost connection).
constexpr enet_uint32 kNotifiedClose = 0x52414B31u;
// Send reduces the caller's channel modulo this count, so channel 10 travels on channel 2.
constexpr size_t kChannelCount = 8;
// Unconnected ping and pong datagrams, answered below the transport: magic, then u64 time.
const uint8_t kPingMagic[8] = {0xFF, 0xFF, 'R', 'L', 'P', 'I', 'N', 'G'};
// Ping and pong are both exactly 16 bytes, 8 of magic and 8 of time, which is the length Intercept
// tests first.
const uint8_t kPongMagic[8] = {0xFF, 0xFF, 'R', 'L', 'P', 'O', 'N', 'G'};

// ENet's intercept callback gets the host but no user pointer, so Service leaves the peer here for
// Intercept to find. It is kept per thread and is null outside Service, in which case Intercept
// lets ENet handle the datagram.
thread_local RakPeer* t_ServicedPeer = nullptr;

// ENet's initialization is global to the process while peers are many, so the flag makes the first
// constructor run it and any concurrent one wait for it.
void InitializeTransportOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { enet_initialize(); });
}

// ENet keeps the host in network byte order and the port in host byte order, and both are taken
// over unchanged. GetInternalID has to use htonl for the same reason.
SystemAddress FromENet(const ENetAddress& address)
{
    SystemAddress result;
    result.binaryAddress = address.host;
    result.port = address.port;
    return result;
}

uint64_t NewGuid()
{
    std::random_device device;
    return (uint64_t(device()) << 32) ^ device();
}

// Unsequenced packets may arrive out of order, while flag 0 is ENet's unreliable but sequenced
// delivery, which drops late ones. The three reliable kinds share one flag, so plain kReliable is
// also delivered in order within its channel.
enet_uint32 FlagsFor(PacketReliability reliability)
{
    switch (reliability)
    {
        case kUnreliable: return ENET_PACKET_FLAG_UNSEQUENCED;
        case kUnreliableSequenced: return 0;
        default: return ENET_PACKET_FLAG_RELIABLE;
    }
}

// A message's id: its first byte, or the byte after the time prefix (id 27 and 8 bytes of time).
uint8_t MessageIdOf(const uint8_t* data, uint32_t length)
{
    if (length == 0)
        return 0;
    // The length test guarantees that data[9] exists: a 10-byte message of 27, eight time bytes
    // and 11 yields 11, but a 9-byte one starting with 27 yields 27.
    return data[0] == kIdTimestamp && length > 9 ? data[9] : data[0];
}
} // namespace

// A monotonic clock does not jump when the wall clock is set, which the deadlines in Shutdown rely
// on. 12 s and 345678901 ns give 12345.
uint64_t GetTime()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000u + uint64_t(now.tv_nsec) / 1000000u;
}

// State for one remote peer, reachable from ENet through peer->data. HandleEvent deletes it on a
// disconnect event and Shutdown deletes those that remain. A closing entry counts as absent for
// lookups and sends although it is still in the list.
struct RakPeer::Connection
{
    ENetPeer* peer = nullptr;
    SystemAddress address;
    uint64_t guid = 0;
    // Decides which half of the handshake HandleHandshake expects from the other side.
    bool outgoing = false;
    // Set on the listening side once it has queued its acceptance and on the connecting side once
    // that acceptance arrives. Until then Send skips the entry and IsConnected is false.
    bool established = false;
    bool refused = false;   // the other side answered 18, 22 or 23: the close that follows is silent
    bool closing = false;   // closed from this side: its close is silent too
    core::string password{kMemNetwork};
};

RakPeer::RakPeer() : m_Guid(NewGuid())
{
    InitializeTransportOnce();
}

// With no time to wait, the close notices are flushed once and the host is destroyed without
// waiting for a reply.
RakPeer::~RakPeer()
{
    Shutdown(0);
}

bool RakPeer::Startup(uint16_t maxConnections, uint16_t localPort)
{
    if (m_Host != nullptr || maxConnections == 0)
        return false;
    ENetAddress address;
    address.host = ENET_HOST_ANY;
    address.port = localPort;
    // maxConnections sizes ENet's slot table, which outgoing attempts and incoming connections
    // share. The two zeros leave bandwidth unlimited in both directions.
    m_Host = enet_host_create(&address, maxConnections, kChannelCount, 0, 0);
    if (m_Host == nullptr)
        return false;
    // Pings and pongs are not ENet protocol, so they have to be caught before ENet parses the
    // datagram.
    m_Host->intercept = &RakPeer::Intercept;
    m_MaximumPeers = maxConnections;
    return true;
}

// Closing entries are skipped, so an address can be connected to again while its earlier
// connection is still going away.
RakPeer::Connection* RakPeer::FindConnection(const SystemAddress& address) const
{
    for (Connection* connection : m_Connections)
        if (connection->address == address && !connection->closing)
            return connection;
    return nullptr;
}

bool RakPeer::Connect(const char* host, uint16_t port, const uint8_t* password, uint32_t passwordLength, uint32_t attempts,
                      uint32_t millisecondsBetween)
{
    if (m_Host == nullptr || host == nullptr)
        return false;
    ENetAddress address;
    if (enet_address_set_host(&address, host) != 0)
        return false;
    address.port = port;
    const SystemAddress target = FromENet(address);
    // A second call for the same address opens no second connection. An established one queues the
    // already-connected notice, and a pending one returns true and leaves the first attempt to
    // report its result.
    if (Connection* existing = FindConnection(target))
    {
        if (existing->established)
            Queue(target, existing->guid, kIdAlreadyConnected);
        return true;
    }
    ENetPeer* peer = enet_host_connect(m_Host, &address, kChannelCount, 0);
    if (peer == nullptr)
        return false;
    // Zero counts as 1 in both factors, so the product is not zero, which ENet would replace with
    // its own default. The default 12 attempts at 500 ms give 6000 ms.
    const enet_uint32 patience = enet_uint32(attempts == 0 ? 1 : attempts) * (millisecondsBetween == 0 ? 1 : millisecondsBetween);
    // With equal minimum and maximum, ENet gives up once a reliable command has gone
    // unacknowledged for that long. Nothing resets this later, so the same patience also decides
    // when the established connection counts as lost.
    enet_peer_timeout(peer, 0, patience, patience);
    Connection* connection = new Connection();
    connection->peer = peer;
    connection->address = target;
    connection->outgoing = true;
    // The request carries the password length in one byte, hence the cut at 255.
    if (password != nullptr && passwordLength > 0)
        connection->password.assign(reinterpret_cast<const char*>(password), passwordLength > 255 ? 255 : passwordLength);
    // Has to be set before the host is serviced: HandleEvent takes a connect event with no data
    // for an incoming connection and would then send no request.
    peer->data = connection;
    m_Connections.push_back(connection);
    enet_host_flush(m_Host);
    return true;
}

// Works in three stages: drain reliable traffic, announce the close and wait for it, then free
// everything. With 200 ms the drain may take up to 100 ms and the wait for disconnects a further
// 200 ms; with 0 both are skipped.
void RakPeer::Shutdown(uint32_t blockMilliseconds)
{
    if (m_Host == nullptr)
        return;
    // A disconnect drops what is still queued or unacknowledged: with time to wait, let the
    // reliable messages sent last (a goodbye, an unregistration) be acknowledged first, for at
    // most half of that time.
    const uint64_t drainUntil = GetTime() + blockMilliseconds / 2;
    // Looks at commands sent but not yet acknowledged as well as those still queued, on usable
    // connections only.
    const auto anyInTransit = [this] {
        for (const Connection* connection : m_Connections)
            if (connection->established && !connection->closing &&
                (!enet_list_empty(&connection->peer->sentReliableCommands) || !enet_list_empty(&connection->peer->outgoingCommands)))
                return true;
        return false;
    };
    while (blockMilliseconds > 0 && GetTime() < drainUntil && anyInTransit())
    {
        ENetEvent drained;
        if (enet_host_service(m_Host, &drained, 1) < 0)
            break;
        // Messages that arrive during the drain are discarded, since the incoming queue is about
        // to be dropped anyway.
        if (drained.type == ENET_EVENT_TYPE_RECEIVE && drained.packet != nullptr)
            enet_packet_destroy(drained.packet);
    }
    // Stays false when no connection was established, so pending attempts alone do not hold up the
    // shutdown.
    bool waiting = false;
    for (Connection* connection : m_Connections)
    {
        if (connection->established && !connection->closing)
        {
            enet_peer_disconnect(connection->peer, kNotifiedClose);
            waiting = true;
        }
        connection->closing = true;
    }
    enet_host_flush(m_Host);
    const uint64_t until = GetTime() + blockMilliseconds;
    ENetEvent event;
    while (waiting && GetTime() < until)
    {
        const uint64_t left = until - GetTime();
        // Servicing in slices of at most 10 ms lets the peer states be checked again between them:
        // with 37 ms left it waits up to 10.
        if (enet_host_service(m_Host, &event, enet_uint32(left > 10 ? 10 : left)) < 0)
            break;
        waiting = false;
        // Events are not passed to HandleEvent here, so the entries stay in the list and the ENet
        // state tells whether a peer has finished.
        for (Connection* connection : m_Connections)
            if (connection->peer->state != ENET_PEER_STATE_DISCONNECTED)
                waiting = true;
    }
    // This frees the ENetPeer array that every connection->peer points into, so those pointers
    // must not be used from here on.
    enet_host_destroy(m_Host);
    m_Host = nullptr;
    for (Connection* connection : m_Connections)
        delete connection;
    m_Connections.clear();
    // Packets before the head were already handed out by Receive and belong to the caller, so
    // deleting starts at the head.
    for (size_t i = m_IncomingHead; i < m_Incoming.size(); ++i)
        delete m_Incoming[i];
    m_Incoming.clear();
    m_IncomingHead = 0;
    m_MaximumPeers = 0;
}

void RakPeer::CloseConnection(const SystemAddress& target, bool sendNotification)
{
    Connection* connection = FindConnection(target);
    if (connection == nullptr)
        return;
    // Set before disconnecting so that no notice is queued for a close this side asked for and no
    // further send goes to the peer.
    connection->closing = true;
    // The notified close lets queued messages leave first and carries the marker that the other
    // side reports as 19. The other form drops them and sends 0, which the other side reports as
    // 20.
    if (sendNotification)
        enet_peer_disconnect_later(connection->peer, kNotifiedClose);
    else
        enet_peer_disconnect_now(connection->peer, 0);
    enet_host_flush(m_Host);
}

// The priority has no effect on sending. The return value tells that at least one peer was handed
// the message, not that it arrived.
bool RakPeer::Send(const uint8_t* data, uint32_t length, PacketPriority, PacketReliability reliability, uint8_t channel,
                   const SystemAddress& target, bool broadcast)
{
    if (m_Host == nullptr || data == nullptr || length == 0)
        return false;
    const uint8_t id = MessageIdOf(data, length);
    bool sent = false;
    for (Connection* connection : m_Connections)
    {
        if (!connection->established || connection->closing)
            continue;
        const bool addressed = connection->address == target;
        // The target's meaning flips with broadcast. With A, B and C connected and B as target, a
        // broadcast reaches A and C, a plain send only B.
        if (broadcast ? addressed : !addressed)
            continue;
        ENetPacket* packet = enet_packet_create(data, length, FlagsFor(reliability));
        if (packet == nullptr)
            continue;
        // ENet takes ownership of the packet only when the send succeeds, so a rejected one has to
        // be destroyed here. Each recipient gets a packet of its own.
        if (enet_peer_send(connection->peer, enet_uint8(channel % kChannelCount), packet) != 0)
            enet_packet_destroy(packet);
        else
        {
            sent = true;
            ++m_SentById[id];
        }
    }
    if (m_SendHolds == 0)
        enet_host_flush(m_Host);
    return sent;
}

// Holds nest: going from 2 to 1 sends nothing, going from 1 to 0 flushes. A release without a hold
// is ignored, which keeps the unsigned count from wrapping, and the host may have been shut down
// in the meantime.
void RakPeer::ReleaseSends()
{
    if (m_SendHolds > 0 && --m_SendHolds == 0 && m_Host != nullptr)
        enet_host_flush(m_Host);
}

// Handshake messages go reliably on channel 0 and are not counted in m_SentById. There is no flush
// here because Service flushes after it has handled its events.
void RakPeer::SendControl(ENetPeer* peer, const BitStream& stream)
{
    ENetPacket* packet = enet_packet_create(stream.Data(), stream.BytesUsed(), ENET_PACKET_FLAG_RELIABLE);
    if (packet != nullptr && enet_peer_send(peer, 0, packet) != 0)
        enet_packet_destroy(packet);
}

void RakPeer::Queue(const SystemAddress& address, uint64_t guid, uint8_t id)
{
    QueueBytes(address, guid, &id, 1);
    // QueueBytes has just appended the packet, so back() is the notice itself. The flag sets it
    // apart from a network message that begins with the same id.
    m_Incoming.back()->fromKit = true;
}

// The bytes are copied, so callers may pass a stack array or an ENet packet they destroy right
// afterwards. The queue owns the new packet until Receive hands it out.
void RakPeer::QueueBytes(const SystemAddress& address, uint64_t guid, const uint8_t* data, uint32_t length)
{
    Packet* packet = new Packet();
    packet->systemAddress = address;
    packet->guid = guid;
    packet->bytes.assign(data, data + length);
    m_Incoming.push_back(packet);
}

// ENet calls this for a datagram it has received, before parsing it. Returning 1 consumes the
// datagram, 0 leaves it to ENet.
int RakPeer::Intercept(_ENetHost* host, _ENetEvent*)
{
    RakPeer* self = t_ServicedPeer;
    if (self == nullptr || host->receivedDataLength != 16)
        return 0;
    const bool ping = memcmp(host->receivedData, kPingMagic, 8) == 0;
    const bool pong = memcmp(host->receivedData, kPongMagic, 8) == 0;
    if (!ping && !pong)
        return 0;
    if (ping)
    {
        uint8_t answer[16];
        memcpy(answer, kPongMagic, 8);
        // The time is echoed untouched, so the sender can subtract it from its own clock without
        // the two clocks agreeing.
        memcpy(answer + 8, host->receivedData + 8, 8);
        ENetBuffer buffer;
        buffer.data = answer;
        buffer.dataLength = sizeof(answer);
        enet_socket_send(host->socket, &host->receivedAddress, &buffer, 1);
        return 1;
    }
    uint8_t message[9];
    message[0] = kIdPong;
    memcpy(message + 1, host->receivedData + 8, 8);
    // The pong becomes a 9-byte message, the id and then the time. Its GUID is 0 because no
    // connection is involved, and fromKit stays false because it came from the network.
    self->QueueBytes(FromENet(host->receivedAddress), 0, message, sizeof(message));
    return 1;
}

bool RakPeer::Ping(const char* host, uint16_t port)
{
    if (m_Host == nullptr || host == nullptr)
        return false;
    ENetAddress address;
    if (enet_address_set_host(&address, host) != 0)
        return false;
    address.port = port;
    uint8_t datagram[16];
    memcpy(datagram, kPingMagic, 8);
    const uint64_t now = GetTime();
    // Writes the time with the highest byte first, whatever the machine's byte order: a time of
    // 258 ends in the bytes 1 and 2.
    for (int i = 0; i < 8; ++i)
        datagram[8 + i] = uint8_t(now >> (56 - 8 * i));
    ENetBuffer buffer;
    buffer.data = datagram;
    buffer.dataLength = sizeof(datagram);
    // Sent from the host's own socket so that the pong returns to where Intercept sees it. True
    // means only that the datagram was handed to the socket.
    return enet_socket_send(m_Host->socket, &address, &buffer, 1) == int(sizeof(datagram));
}

// Handles what arrives on a connection that is not yet established. The connecting side waits for
// an answer, while the listening side checks the request and replies with an acceptance or the
// reason for refusing.
void RakPeer::HandleHandshake(Connection& connection, const uint8_t* data, uint32_t length)
{
    BitStream message(data, length);
    uint8_t id = 0;
    if (!message.ReadU8(id))
        return;
    if (connection.outgoing)
    {
        if (id == kIdConnectionAccepted && message.ReadU64(connection.guid))
        {
            connection.established = true;
            Queue(connection.address, connection.guid, kIdConnectionRequestAccepted);
        }
        else if (id == kIdNoFreeIncomingConnections || id == kIdConnectionBanned || id == kIdInvalidPassword)
        {
            // The listening side closes right after a refusal. This flag keeps that close from
            // adding a connection-failed notice to the reason already queued.
            connection.refused = true;
            Queue(connection.address, 0, id);
        }
        return;
    }
    // The only thing a new incoming connection may send first is its request.
    uint8_t passwordLength = 0;
    // A length byte is at most 255, so any password the request can announce fits.
    char password[256];
    if (id != kIdConnectionRequest || !message.ReadU64(connection.guid) || !message.ReadU8(passwordLength) ||
        !message.ReadBytes(password, passwordLength))
    {
        connection.closing = true;
        enet_peer_disconnect_now(connection.peer, 0);
        return;
    }
    uint8_t refusal = 0;
    uint32_t incoming = 0;
    // The connection being judged is not established yet and so does not count itself. With a
    // limit of 2 and two established incoming connections, the third is refused. The limit starts
    // at 0, which refuses everyone until it is raised.
    for (Connection* other : m_Connections)
        if (!other->outgoing && other->established && !other->closing)
            ++incoming;
    // Lengths are compared first, so memcmp stays within both buffers. The password is checked
    // before the slots: a wrong one on a full peer is answered with 23, not 18.
    if (passwordLength != m_IncomingPassword.size() || memcmp(password, m_IncomingPassword.data(), passwordLength) != 0)
        refusal = kIdInvalidPassword;
    else if (incoming >= m_MaximumIncomingConnections)
        refusal = kIdNoFreeIncomingConnections;
    BitStream answer;
    if (refusal != 0)
    {
        answer.WriteU8(refusal);
        SendControl(connection.peer, answer);
        connection.closing = true;
        // The delayed form lets the refusal leave first; an immediate disconnect would drop it.
        enet_peer_disconnect_later(connection.peer, 0);
        return;
    }
    answer.WriteU8(kIdConnectionAccepted);
    answer.WriteU64(m_Guid);
    SendControl(connection.peer, answer);
    // The caller learns of the connection through the notice queued next, by which time the
    // acceptance is already queued to the other side.
    connection.established = true;
    Queue(connection.address, connection.guid, kIdNewIncomingConnection);
}

// Connection pointers come from the ENet peer's data and are null for a peer this side did not
// dial and has not seen before.
void RakPeer::HandleEvent(void* rawEvent)
{
    ENetEvent& event = *static_cast<ENetEvent*>(rawEvent);
    Connection* connection = event.peer != nullptr ? static_cast<Connection*>(event.peer->data) : nullptr;
    switch (event.type)
    {
        case ENET_EVENT_TYPE_CONNECT:
        {
            if (connection == nullptr)
            {
                // An incoming connection is only recorded here. The caller hears nothing of it
                // until its request passes the handshake.
                connection = new Connection();
                connection->peer = event.peer;
                connection->address = FromENet(event.peer->address);
                event.peer->data = connection;
                m_Connections.push_back(connection);
                return;
            }
            // The transport reached a peer this side dialled, so the request follows. With a
            // 3-byte password it is 13 bytes: id, 8 of GUID, length and password.
            BitStream request;
            request.WriteU8(kIdConnectionRequest);
            request.WriteU64(m_Guid);
            request.WriteU8(uint8_t(connection->password.size()));
            request.WriteBytes(connection->password.data(), uint32_t(connection->password.size()));
            SendControl(event.peer, request);
            return;
        }
        case ENET_EVENT_TYPE_RECEIVE:
        {
            if (connection != nullptr && !connection->closing && event.packet->dataLength > 0)
            {
                const uint32_t length = uint32_t(event.packet->dataLength);
                // After the handshake, messages go to the queue unread, even if their first byte
                // equals a handshake id.
                if (connection->established)
                    QueueBytes(connection->address, connection->guid, event.packet->data, length);
                else
                    HandleHandshake(*connection, event.packet->data, length);
            }
            // A received packet belongs to the receiver, so it is destroyed on every path, ignored
            // messages included.
            enet_packet_destroy(event.packet);
            return;
        }
        case ENET_EVENT_TYPE_DISCONNECT:
        {
            if (connection == nullptr)
                return;
            // An established connection reports 19 or 20 depending on the marker, and a timeout,
            // which carries no marker, gives 20. An outgoing attempt reports 15. An incoming one
            // that never passed the handshake ends silently, as the caller never knew of it.
            if (!connection->closing && !connection->refused)
            {
                if (connection->established)
                    Queue(connection->address, connection->guid,
                          event.data == kNotifiedClose ? kIdDisconnectionNotification : kIdConnectionLost);
                else if (connection->outgoing)
                    Queue(connection->address, 0, kIdConnectionAttemptFailed);
            }
            // ENet reuses its peer slots, and a leftover pointer would make the next connection in
            // this slot look like a known one.
            event.peer->data = nullptr;
            for (size_t i = 0; i < m_Connections.size(); ++i)
                if (m_Connections[i] == connection)
                {
                    m_Connections.erase(m_Connections.begin() + i);
                    break;
                }
            delete connection;
            return;
        }
        default:
            return;
    }
}

void RakPeer::Service()
{
    if (m_Host == nullptr)
        return;
    // Saved and put back so that servicing one peer while another on this thread is being serviced
    // leaves the outer one in place.
    RakPeer* previous = t_ServicedPeer;
    t_ServicedPeer = this;
    ENetEvent event;
    while (m_Host != nullptr && enet_host_service(m_Host, &event, 0) > 0)
        HandleEvent(&event);
    // Sends out answers queued while handling events. This also releases messages kept back by
    // HoldSends.
    if (m_Host != nullptr)
        enet_host_flush(m_Host);
    t_ServicedPeer = previous;
}

Packet* RakPeer::Receive()
{
    Service();
    // Packets are taken by advancing the head instead of erasing the front. With three queued the
    // head runs from 0 to 3, and the fourth call, if nothing new arrived, clears the array. The
    // array holds plain pointers, so clearing does not free packets already handed out.
    if (m_IncomingHead >= m_Incoming.size())
    {
        m_Incoming.clear();
        m_IncomingHead = 0;
        return nullptr;
    }
    Packet* packet = m_Incoming[m_IncomingHead++];
    ++m_ReceivedById[MessageIdOf(packet->bytes.data(), uint32_t(packet->bytes.size()))];
    return packet;
}

void RakPeer::DeallocatePacket(Packet* packet)
{
    delete packet;
}

uint16_t RakPeer::NumberOfConnections() const
{
    uint16_t count = 0;
    for (const Connection* connection : m_Connections)
        if (connection->established && !connection->closing)
            ++count;
    return count;
}

bool RakPeer::IsConnected(const SystemAddress& address) const
{
    const Connection* connection = FindConnection(address);
    return connection != nullptr && connection->established;
}

// Null clears the password. Connect cuts at 255 bytes too, so a longer password given on both
// sides still matches.
void RakPeer::SetIncomingPassword(const char* password, uint32_t length)
{
    if (password == nullptr)
        length = 0;
    m_IncomingPassword.assign(password != nullptr ? password : "", length > 255 ? 255 : length);
}

int32_t RakPeer::GetLastPing(const SystemAddress& address) const
{
    const Connection* connection = FindConnection(address);
    if (connection == nullptr || !connection->established)
        return -1;
    return int32_t(connection->peer->lastRoundTripTime);
}

// On false the text is left as it was.
bool RakPeer::GetStatisticsText(const SystemAddress& address, core::string& text) const
{
    const Connection* connection = FindConnection(address);
    if (connection == nullptr || !connection->established)
        return false;
    const ENetPeer& peer = *connection->peer;
    char line[512];
    // ENet keeps packet loss as a fraction of its scale of 65536, so a stored 3277 prints as
    // 5.00%.
    snprintf(line, sizeof(line),
             "Round trip time: %u ms (variance %u ms)\nPackets sent: %u\nPackets lost: %u\nPacket loss: %.2f%%\n"
             "Bytes received: %u\nBytes sent: %u\n",
             peer.roundTripTime, peer.roundTripTimeVariance, peer.packetsSent, peer.packetsLost,
             double(peer.packetLoss) * 100.0 / double(ENET_PEER_PACKET_LOSS_SCALE), peer.incomingDataTotal, peer.outgoingDataTotal);
    text.assign(line);
    return true;
}

void RakPeer::ApplyNetworkSimulator(uint32_t maximumBitsPerSecond, uint16_t minimumExtraPing, uint16_t extraPingVariance)
{
    // The kit simulates nothing: the values are kept so that a caller can see what it asked for.
    m_SimulatedBitsPerSecond = maximumBitsPerSecond;
    m_SimulatedExtraPing = minimumExtraPing;
    m_SimulatedPingVariance = extraPingVariance;
}

SystemAddress RakPeer::GetInternalID() const
{
    SystemAddress address;
    if (m_Host == nullptr)
        return address;
    // The any-address is no destination another program could use, so loopback stands in for it,
    // in the network byte order that binaryAddress holds.
    address.binaryAddress = m_Host->address.host == ENET_HOST_ANY ? htonl(INADDR_LOOPBACK) : m_Host->address.host;
    address.port = m_Host->address.port;
    return address;
}

// The unassigned address yields this peer's own GUID, while a pending or unknown one yields "0".
// The largest 64-bit value has 20 digits, which fits the buffer with its terminator.
core::string RakPeer::GetGuidText(const SystemAddress& address) const
{
    char text[24];
    uint64_t guid = 0;
    if (address.IsUnassigned())
        guid = m_Guid;
    else if (const Connection* connection = FindConnection(address))
        guid = connection->established ? connection->guid : 0;
    snprintf(text, sizeof(text), "%" PRIu64, guid);
    return core::string(text, kMemNetwork);
}

void RakPeer::RegisterAsRemoteProcedureCall(const char* name, RPCFunction function, void* userData)
{
    // Removing an earlier entry first keeps names unique, so registering again replaces the
    // handler, and lookup and removal can count on a single match.
    UnregisterAsRemoteProcedureCall(name);
    m_Procedures.push_back(Procedure{core::string(name, kMemNetwork), function, userData});
}

void RakPeer::UnregisterAsRemoteProcedureCall(const char* name)
{
    for (size_t i = 0; i < m_Procedures.size(); ++i)
        if (strcmp(m_Procedures[i].name.c_str(), name) == 0)
        {
            m_Procedures.erase(m_Procedures.begin() + i);
            return;
        }
}

bool RakPeer::RPC(const char* name, const BitStream& parameters, PacketPriority priority, PacketReliability reliability,
                  uint8_t channel, const SystemAddress& target, bool broadcast, bool includeTimestamp, uint64_t timestamp,
                  const BitStream* prefix)
{
    // The name length travels in one byte, so empty and over-long names are refused before
    // anything is built.
    const size_t nameLength = name != nullptr ? strlen(name) : 0;
    if (nameLength == 0 || nameLength > kMaxRPCNameLength)
        return false;
    BitStream message;
    if (prefix != nullptr)
        message.WriteStream(*prefix);
    if (includeTimestamp)
    {
        message.WriteU8(kIdTimestamp);
        message.WriteU64(timestamp != 0 ? timestamp : GetTime());
    }
    message.WriteU8(kIdRemoteProcedureCall);
    message.WriteU8(uint8_t(nameLength));
    message.WriteBytes(name, uint32_t(nameLength));
    // The exact number of bits is sent because parameters need not fill whole bytes. "Fire" with
    // 12 bits becomes 11, 4, the four letters, the compressed 12 and the 12 bits.
    message.WriteCompressedU32(parameters.BitsUsed());
    message.WriteBits(parameters.Data(), parameters.BitsUsed(), false);
    return Send(message, priority, reliability, channel, target, broadcast);
}

bool RakPeer::HandleRPCPacket(const uint8_t* data, uint32_t length, const SystemAddress& sender, core::string& error)
{
    BitStream message(data, length);
    uint8_t id = 0;
    uint64_t timestamp = 0;
    // The time prefix is read past first, so both forms continue at the id. Without it the
    // timestamp stays 0.
    if (length > 9 && data[0] == kIdTimestamp)
    {
        (void)message.ReadU8(id);
        (void)message.ReadU64(timestamp);
    }
    uint8_t nameLength = 0;
    char name[kMaxRPCNameLength + 1];
    uint32_t bitCount = 0;
    // The bit count is held against what is left in the message before a buffer is sized from it:
    // a claim of 100 bits with 40 unread is malformed. The name buffer has room for 255 bytes and
    // the terminator.
    if (!message.ReadU8(id) || id != kIdRemoteProcedureCall || !message.ReadU8(nameLength) || nameLength == 0 ||
        !message.ReadBytes(name, nameLength) || !message.ReadCompressedU32(bitCount) || bitCount > message.UnreadBits())
    {
        error = "Malformed remote procedure call";
        return false;
    }
    name[nameLength] = '\0';
    const Procedure* procedure = nullptr;
    // The strlen test refuses names with a zero byte inside, which strcmp would otherwise cut
    // short and match to a shorter registered name.
    for (const Procedure& candidate : m_Procedures)
        if (strlen(name) == nameLength && strcmp(candidate.name.c_str(), name) == 0)
            procedure = &candidate;
    if (procedure == nullptr)
    {
        error = core::string("Remote procedure call to an unregistered function: ", kMemNetwork);
        error += name;
        return false;
    }
    dynamic_array<uint8_t> bits(kMemNetwork);
    // Rounds up to whole bytes, 12 bits to 2, and zeroes them so that the unused bits of the last
    // byte are defined.
    bits.resize_initialized((bitCount + 7u) / 8u, 0);
    (void)message.ReadBits(bits.data(), bitCount, false);
    // The input points into a local buffer, so a handler that needs the bits after it returns has
    // to copy them.
    RPCParameters parameters = {bits.data(), bitCount, sender, timestamp, procedure->userData, procedure->name.c_str()};
    procedure->function(parameters);
    return true;
}
} // namespace raklite
