// LAN broadcast discovery: one host announces itself to the broadcast address of every interface
// on an agreed port; hosts bound to that port whose credentials match queue the announcement as
// a broadcast event. The game starts and stops the announcing; the reactor sends it when due and
// reads the announcements that arrive.
#include <cstring>
#include <netinet/in.h>
#include "Modules/NetworkSockets/Socket.h"
#include "Modules/NetworkSockets/SocketAddress.h"
#include "Modules/VIVERE/TransportClock.h"
#include "Modules/VIVERE/TransportHost.h"
#include "Modules/VIVERE/TransportManager.h"
#include "Modules/VIVERE/TransportReactor.h"
#include "Modules/VIVERE/TransportWireFormat.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
// The header's fields lie back to back: packet kind at byte 2, the announcing host's port at 3 and
// 4, the key field from 5 to 40, version at 41, subversion at 45, payload from 49. Moving one
// offset means moving those behind it, and StartBroadcastDiscovery and HandleBroadcast must keep
// the same layout.
const uint32_t kAnnouncementHeader = 49;
const uint32_t kKeyOffset = 5;
// Only the first 4 bytes carry the key. The other 32 are sent as zero, and the receiver refuses an
// announcement in which they are not.
const uint32_t kKeyFieldSize = 36;
const uint32_t kVersionOffset = 41;
const uint32_t kSubversionOffset = 45;

bool IsZero(const uint8_t* bytes, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        if (bytes[i] != 0)
            return false;
    return true;
}
}

// Nothing is changed until every check has passed. The discovery object and its socket are made by
// the first successful start and reused by later ones; only the packet is built anew each time.
bool TransportManager::StartBroadcastDiscovery(int32_t hostId, int32_t port, int32_t key, int32_t version, int32_t subversion, const void* payload,
                                               int32_t length, int32_t interval, uint8_t* error)
{
    *error = kTransportOk;
    Mutex::AutoLock lock(m_Hosts.mutex);
    // Zero is accepted for key, version and subversion; the port must lie between 1 and 65534.
    if (port < 1 || port > 0xFFFE || key < 0 || version < 0 || subversion < 0)
    {
        ErrorString("check parameters, all parameters should be > 0 and broadcastPort < 0xFFFF, key, version, subversion < 0xFFFFFFFF");
        *error = kBadRequest;
        return false;
    }
    if (!CheckHost(hostId))
    {
        *error = kBadHost;
        return false;
    }
    if (m_BroadcastAddressCount <= 0)
    {
        ErrorString("By some reason host doesn't have broadcast addreses");
        *error = kBadRequest;
        return false;
    }
    if (payload == nullptr)
        length = 0;
    // The unsigned comparison also refuses a negative length: -1 becomes 4294967295. With a
    // MaxPacketSize of 1500 the payload may have up to 1451 bytes.
    if (uint32_t(length) > uint32_t(m_Config.MaxPacketSize) - kAnnouncementHeader)
    {
        ErrorString("Broadcast message is too long to be sent");
        *error = kTooLong;
        return false;
    }
    BroadcastDiscovery* discovery = m_Broadcast.load();
    // A stop that is requested but not yet taken up by BroadcastStep still counts as running.
    // Until the state is stopped the reactor may be sending the packet that is freed and replaced
    // below.
    if (discovery != nullptr && discovery->state.load() != kBroadcastStopped)
    {
        ErrorString("Broadcast discovery has been already running. Stop discovery first before repeat this call");
        *error = kBadRequest;
        return false;
    }
    if (discovery == nullptr)
    {
        discovery = TOVAN_NEW(BroadcastDiscovery, kMemVivere)();
        ConstructBroadcastDiscovery(*discovery);
        discovery->socket = TOVAN_NEW(DatagramSocket, kMemVivere)();
        // The object is published in m_Broadcast only once its socket is open and allowed to
        // broadcast, so a failure here leaves the pointer null and the next start tries again.
        const bool opened = discovery->socket->GetDescriptor() != -1;
        if (!opened || !discovery->socket->EnableBroadcast())
        {
            ErrorString(opened ? "Cannot set broadcast option for socket" : "Cannot open broadcasting socket");
            ReleaseBroadcastDiscovery(*discovery);
            TOVAN_DELETE(discovery, kMemVivere);
            *error = kOutOfResources;
            return false;
        }
        m_Broadcast.store(discovery);
    }
    // Kept in network byte order, because BroadcastStep copies it straight into the destination
    // address.
    discovery->port = htons(uint16_t(port));
    // Counting from now delays the first announcement by one interval: with 1000 it goes out a
    // second after the start.
    discovery->lastSend = GetTimeMs();
    discovery->interval = uint32_t(interval);
    discovery->packetLength = uint16_t(kAnnouncementHeader + uint32_t(length));
    TOVAN_FREE(kMemVivere, discovery->packet);
    uint8_t* bytes = static_cast<uint8_t*>(TOVAN_MALLOC(kMemVivere, discovery->packetLength));
    discovery->packet = reinterpret_cast<TransportPacket*>(bytes);
    // Clears the two leading bytes and the tail of the key field as well, which nothing below
    // writes.
    memset(bytes, 0, kAnnouncementHeader);
    bytes[2] = kPacketBroadcast;
    // The port announced is that of the host's own socket, high byte first: 7777 (0x1E61) is sent
    // as 0x1E, 0x61.
    const uint16_t hostPort = uint16_t(GetSocketLocalPort(m_Hosts.slots[hostId].host.load()->socket->GetDescriptor()));
    bytes[3] = uint8_t(hostPort >> 8);
    bytes[4] = uint8_t(hostPort);
    StoreBigEndian32(bytes + kKeyOffset, uint32_t(key));
    StoreBigEndian32(bytes + kVersionOffset, uint32_t(version));
    StoreBigEndian32(bytes + kSubversionOffset, uint32_t(subversion));
    if (length > 0)
        memcpy(bytes + kAnnouncementHeader, payload, size_t(length));
    // Running is stored last, so a reactor step that reads it also sees the finished packet, port
    // and interval.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    discovery->state.store(kBroadcastRunning);
    m_Reactor->Wake();
    return true;
}

// Only asks for the stop. The discovery counts as running until the next BroadcastStep confirms
// it, and a new start is refused for that long.
void TransportManager::StopBroadcastDiscovery()
{
    BroadcastDiscovery* discovery = m_Broadcast.load();
    if (discovery == nullptr)
    {
        ErrorString("Broadcasting socket doesn't exist");
        return;
    }
    // The exchange succeeds only from running, so a repeated stop, or one after the discovery has
    // stopped, changes nothing.
    int32_t running = kBroadcastRunning;
    (void)discovery->state.compare_exchange_strong(running, kBroadcastStopRequested);
}

bool TransportManager::IsBroadcastDiscoveryRunning() const
{
    const BroadcastDiscovery* discovery = m_Broadcast.load();
    return discovery != nullptr && discovery->state.load() != kBroadcastStopped;
}

// Takes up a pending stop first, then sends if an interval has passed. It moves the state to
// stopped before touching the packet, which is what lets StartBroadcastDiscovery replace the
// packet afterwards.
void TransportManager::BroadcastStep()
{
    BroadcastDiscovery* discovery = m_Broadcast.load();
    if (discovery == nullptr || m_BroadcastAddressCount <= 0)
        return;
    int32_t stopRequested = kBroadcastStopRequested;
    if (discovery->state.compare_exchange_strong(stopRequested, kBroadcastStopped) || discovery->state.load() != kBroadcastRunning)
        return;
    const uint32_t now = GetTimeMs();
    // The sum may wrap: a last send at 4294967000 plus 1000 gives 704, which IsNewer32 still takes
    // as later than 4294967200, so the step waits.
    if (IsNewer32(discovery->lastSend + discovery->interval, now))
        return;
    // Send results are ignored, so an interface that fails does not keep the others from being
    // served.
    for (int32_t i = 0; i < m_BroadcastAddressCount; ++i)
    {
        sockaddr_in destination = {};
        destination.sin_family = AF_INET;
        destination.sin_port = discovery->port;
        destination.sin_addr.s_addr = m_BroadcastAddresses[i];
        (void)discovery->socket->DatagramSendTo(discovery->packet, discovery->packetLength, reinterpret_cast<const sockaddr*>(&destination),
                                               sizeof(destination));
    }
    // Counted from this step and not from the due time, so a late step shifts the schedule instead
    // of sending several announcements in a row.
    discovery->lastSend = now;
}

// HandleBroadcast loads these values for each packet, so a change needs no restart. A negative
// value is stored as its unsigned form, which no announcement from StartBroadcastDiscovery can
// match.
bool TransportManager::SetBroadcastCredentials(int32_t hostId, int32_t key, int32_t version, int32_t subversion, uint8_t* error)
{
    *error = kTransportOk;
    if (!CheckHost(hostId))
    {
        *error = kBadHost;
        return false;
    }
    TransportHost& host = *m_Hosts.slots[hostId].host.load();
    host.broadcastKey.store(uint32_t(key));
    host.broadcastVersion.store(uint32_t(version));
    host.broadcastSubversion.store(uint32_t(subversion));
    return true;
}

// An announcement is recognised by connection 0 together with a stored packet, as HandleBroadcast
// sets them. The event answered still belongs to the host; callers only read from it.
TransportEvent* TransportManager::CurrentAnnouncement(int32_t hostId, uint8_t* error)
{
    *error = kTransportOk;
    if (!CheckHost(hostId))
    {
        *error = kBadHost;
        return nullptr;
    }
    TransportEvent* event = m_Hosts.slots[hostId].host.load()->currentEvent;
    if (event == nullptr || event->connectionId != 0 || event->storage == nullptr)
    {
        ErrorString("No diecovery message received");
        *error = kBadRequest;
        return nullptr;
    }
    return event;
}

// The port answered is the announcing host's own, since HandleBroadcast has already put it into
// the stored address. On failure address and port are left untouched.
bool TransportManager::GetBroadcastConnectionInfo(int32_t hostId, char* address, uint32_t addressSize, int32_t* port, uint8_t* error)
{
    const TransportEvent* event = CurrentAnnouncement(hostId, error);
    if (event == nullptr)
        return false;
    int peerPort = -1;
    GetNumericHostAndPort(reinterpret_cast<const sockaddr*>(&event->storage->address), int(event->storage->addressLength), address, addressSize,
                          &peerPort);
    *port = peerPort;
    return true;
}

// The full length is reported even when the buffer is too small: 100 bytes into a buffer of 64
// sets received to 100, copies nothing and answers 0 with kTooLong. An empty payload also answers
// 0, so only the error tells the two apart.
int32_t TransportManager::GetBroadcastConnectionMessage(int32_t hostId, uint8_t* buffer, int32_t bufferSize, int32_t* received, uint8_t* error)
{
    const TransportEvent* event = CurrentAnnouncement(hostId, error);
    if (event == nullptr)
        return 0;
    *received = event->length;
    if (bufferSize < 0 || event->length > uint32_t(bufferSize))
    {
        *error = kTooLong;
        return 0;
    }
    if (event->length > 0)
        memcpy(buffer, event->data, event->length);
    return event->length;
}

// A packet of 48 bytes or fewer is dropped silently; one of exactly 49 is an announcement with an
// empty payload.
void TransportHost::HandleBroadcast(TransportPacket& packet)
{
    // Everything past the header was counted by the sender; what arrived is what counts here.
    if (packet.dataLength <= kAnnouncementHeader - 1)
        return;
    const uint8_t* bytes = packet.Data();
    if (LoadBigEndian32(bytes + kKeyOffset) != broadcastKey.load() || !IsZero(bytes + kKeyOffset + 4, kKeyFieldSize - 4) ||
        LoadBigEndian32(bytes + kVersionOffset) != broadcastVersion.load() || LoadBigEndian32(bytes + kSubversionOffset) != broadcastSubversion.load())
    {
        remoteWarnings.Print("incoming broadcast packet has wrong credentials\n");
        return;
    }
    // The address names the announcing host, not its broadcasting socket.
    const uint16_t hostPort = uint16_t((bytes[3] << 8) | bytes[4]);
    if (packet.address.ss_family == AF_INET)
        reinterpret_cast<sockaddr_in&>(packet.address).sin_port = htons(hostPort);
    else if (packet.address.ss_family == AF_INET6)
        reinterpret_cast<sockaddr_in6&>(packet.address).sin6_port = htons(hostPort);
    // No reference to the packet has been taken yet, so giving up here leaves nothing to undo.
    TransportEvent* event = TakeEventRecord(receivedEvents);
    if (event == nullptr)
        return;
    // The event points into the packet instead of copying the payload.
    event->storage = &packet;
    event->data = packet.Data() + kAnnouncementHeader;
    event->length = uint16_t(packet.dataLength - kAnnouncementHeader);
    event->hostId = hostId;
    event->hostGeneration = manager.Generation(hostId);
    event->connectionId = 0;
    event->channelId = kSystemEventChannel;
    // Keeps the packet alive for as long as the event refers to it, so it has to be counted before
    // the event is handed on.
    packet.referenceCount.fetch_add(1, std::memory_order_relaxed);
    PostIncoming(event);
}
