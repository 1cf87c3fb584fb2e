/*
 * Runs one host from the opening of its socket to its destruction and links three parties: the
 * game's calls, the workers that own the connections, and the reactor that moves datagrams. A
 * connect call claims a slot by an atomic state change, fills in the peer address, binds the
 * connection to a worker and posts a request. What comes back lies in incomingEvents until
 * ReceiveEvent takes it out. System events carry no kind of their own, so the slot's state must be
 * set before one is queued, and ReceiveEvent reads its meaning from that state. Session ids and
 * host generations mark events of an earlier use of a slot or host, which are then dropped.
 * Messages and packets come from several pools, and each release has to name the pool its memory
 * came from.
 */
#include "Modules/VIVERE/TransportHost.h"
#include <arpa/inet.h>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include "Modules/NetworkSockets/Socket.h"
#include "Modules/NetworkSockets/SocketAddress.h"
#include "Modules/VIVERE/AckWindow.h"
#include "Modules/VIVERE/ChannelWindows.h"
#include "Modules/VIVERE/NetworkSimulator.h"
#include "Modules/VIVERE/TransportHandshake.h"
#include "Modules/VIVERE/TransportManager.h"
#include "Modules/VIVERE/TransportPools.h"
#include "Modules/VIVERE/TransportReactor.h"
#include "Modules/VIVERE/TransportWireFormat.h"
#include "Modules/VIVERE/TransportWorkers.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Memory/ThreadsafeLinearAllocator.h"

namespace
{
// Receive timestamps of a fresh connection lie this far in the past, so that nothing counts as
// recently heard from.
const uint32_t kStaleReceiveAge = 1500;

// Allocates raw memory and constructs the items one by one, so running out of memory shows as
// null. The array has to go back through DeleteArray with the same count.
template<class T>
T* NewArray(uint32_t count)
{
    // A count of 0 still asks for the size of one item, so that null can only mean that memory ran
    // out.
    void* memory = AllocateMemory(sizeof(T) * (count != 0 ? count : 1), 16, kMemVivere, kAllocateOptionReturnNullIfOutOfMemory, __FILE__,
                                  __LINE__);
    if (memory == nullptr)
        return nullptr;
    T* items = static_cast<T*>(memory);
    for (uint32_t i = 0; i < count; ++i)
        new (&items[i]) T();
    return items;
}

// Runs the destructors by hand before the memory is freed, because NewArray built the items in
// place. The count must match the one used for the allocation; a null array is accepted, which
// lets the host's destructor run after a partly failed Open.
template<class T>
void DeleteArray(T* items, uint32_t count)
{
    if (items == nullptr)
        return;
    for (uint32_t i = 0; i < count; ++i)
        items[i].~T();
    TOVAN_FREE(kMemVivere, items);
}

// Keeps the low 16 bits of the random number, in network byte order. The code here stores the id
// and compares it for equality, so the byte order doesn't matter to it.
uint16_t NewSessionId()
{
    return htons(uint16_t(NextOddRandom()));
}

void HeaderSizesForAcksType(TransportConnection& connection)
{
    // Indexed by AcksType, so type 2 gives a header of 16 bytes. A type of 5 or more falls back to
    // 6, the same size as type 0.
    static const uint16_t kSizes[5] = {6, 12, 16, 20, 24};
    const uint32_t acksType = connection.config->AcksType;
    connection.headerBase = 0;
    connection.headerSize = acksType < 5 ? kSizes[acksType] : 6;
}

// What the channels and windows of a connection let go of when it is reset: the messages they
// still hold, each with its data.
void ReleaseHeldMessage(void* user, TransportEvent* message)
{
    TransportHost& host = *static_cast<TransportHost*>(user);
    // The data goes back before the record, because the record holds the pointer to it. The origin
    // of the storage picks the pool: 1 means the fragmented messages, anything else a counted
    // receive packet that other messages may still share.
    if (message->storage != nullptr && message->storage->origin == 1)
        host.pools.fragmentedMessages->Deallocate(message->storage);
    else if (message->storage != nullptr)
        ReleasePacket(host.pools.receive, message->storage);
    // The record has an origin of its own, separate from that of its storage: 1 came from the
    // manager's worker events, anything else from this host's receivedEvents.
    if (message->origin == 1)
        host.manager.FreeWorkerEvent(message);
    else
        ReturnEventRecord(host.receivedEvents, message);
}

// An outgoing message let go of (unsent, or unacknowledged when its connection ends): its bytes
// go back to the storage pool.
void ReleaseQueuedMessage(TransportHost& host, TransportEvent* message)
{
    // The bytes are released first, since another thread may reuse the record as soon as it is
    // back in the pool.
    if (message->storage != nullptr)
        ReleasePacket(host.pools.storage, message->storage);
    ReturnEventRecord(host.sentEvents, message);
}

// Adapts ReleaseQueuedMessage to the callback form that the sent-message window and ring take;
// user must be the host.
void ReleaseSentMessage(void* user, TransportEvent* message)
{
    ReleaseQueuedMessage(*static_cast<TransportHost*>(user), message);
}
}

// Fills the pool with ready records up front. A size of 0 makes no records and sets the limit to
// -1, which TakeEventRecord reads as no limit, so each record is then allocated on demand.
void CreateEventPool(EventPool& pool, uint16_t size)
{
    CreatePayloadQueue(pool.spares, 0);
    pool.limit = size != 0 ? int32_t(size) : -1;
    pool.inUse.store(0, std::memory_order_relaxed);
    for (uint16_t i = 0; i < size; ++i)
    {
        TransportEvent* event = static_cast<TransportEvent*>(TOVAN_MALLOC_ALIGNED(kMemVivere, sizeof(TransportEvent), 16));
        memset(event, 0, sizeof(TransportEvent));
        PostPayload(pool.spares, event);
    }
}

// Frees the spare records alone. A record still in use is unknown to the pool, so the host returns
// its messages before it calls this.
void DestroyEventPool(EventPool& pool)
{
    if (pool.spares.items == nullptr)
        return;
    while (void* event = TakePayload(pool.spares))
        TOVAN_FREE(kMemVivere, event);
    DestroyPayloadQueue(pool.spares);
}

TransportEvent* TakeEventRecord(EventPool& pool)
{
    // The limit applies to records in use, not to spares: with a limit of 4 and 4 records out, the
    // next call gets null even if memory is plentiful.
    if (pool.limit >= 0 && pool.inUse.load(std::memory_order_relaxed) >= pool.limit)
        return nullptr;
    // An empty spare queue isn't a failure by itself; the pool then grows by one allocated record,
    // which joins the spares when it is returned.
    void* memory = TakePayload(pool.spares);
    if (memory == nullptr)
        memory = AllocateMemory(sizeof(TransportEvent), 16, kMemVivere, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
    if (memory == nullptr)
        return nullptr;
    TransportEvent* event = static_cast<TransportEvent*>(memory);
    // A reused record still holds its last message. Zeroing it gives a null storage and an origin
    // of 0, the values the release functions depend on when a record is let go of before it is
    // filled in.
    memset(event, 0, sizeof(TransportEvent));
    pool.inUse.fetch_add(1, std::memory_order_relaxed);
    return event;
}

// Keeps the record as a spare instead of freeing it, so the memory of the pool doesn't shrink
// before DestroyEventPool. Null is ignored.
void ReturnEventRecord(EventPool& pool, TransportEvent* event)
{
    if (event == nullptr)
        return;
    PostPayload(pool.spares, event);
    pool.inUse.fetch_sub(1, std::memory_order_relaxed);
}

void TransportHost::ReleaseIncoming(TransportEvent* message)
{
    ReleaseHeldMessage(this, message);
}

void TransportHost::ReleaseOutgoing(TransportEvent* message)
{
    ReleaseQueuedMessage(*this, message);
}

// The message is queued before the notification goes out, so that a listener that reacts at once
// finds it in the queue. From then on it belongs to the receiving side.
void TransportHost::PostIncoming(TransportEvent* message)
{
    PostPayload(incomingEvents, message);
    manager.Config().EventNotify(hostId, message);
}

// Drops one reference; fetch_sub returns the count before the subtraction, so 1 means this was the
// last holder. The acquire-release order makes the other holders' writes complete before the
// buffer is reused. The pool must be the one the packet was taken from.
void ReleasePacket(PacketPool& pool, TransportPacket* packet)
{
    if (packet != nullptr && packet->referenceCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        ReturnPacketBuffer(pool, packet);
}

// Lets one warning through per second and counts the rest. Printed at 5000 ms, then called at
// 5200, 5900 and 6000, it holds back two and at 6000 reports those 2 before the new text.
void RemoteWarningLimiter::Print(const char* format, ...)
{
    m_Total.fetch_add(1);
    const uint32_t now = GetTimeMs();
    uint32_t suppressed = 0;
    {
        Mutex::AutoLock lock(m_Mutex);
        // The unsigned difference stays right when the millisecond clock wraps. m_Printed lets the
        // first warning through whatever the clock reads.
        if (m_Printed && now - m_LastPrint < 1000)
        {
            ++m_Suppressed;
            return;
        }
        m_Printed = true;
        m_LastPrint = now;
        suppressed = m_Suppressed;
        m_Suppressed = 0;
    }
    // Printing happens after the lock is released, so that slow console output doesn't hold up
    // other threads that warn.
    if (suppressed != 0)
        PrintConsole("Warning: {%u} more warnings caused by remote packets were left out in the last second\n", suppressed);
    char line[512];
    va_list args;
    va_start(args, format);
    // Text beyond 511 characters is cut off, and the line is still terminated.
    vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    // The finished text is passed as an argument, not as the format, so a percent sign in it is
    // printed as it is.
    PrintConsole("%s", line);
}

// Turns two running totals into the loss since the previous call. If expected went from 200 to 250
// and lost from 10 to 15, the result is 5 / 50 * 100 = 10. Fractions are cut off, so 1 of 3 gives
// 33.
uint8_t LossPercentSinceLastReading(TransportConnection& connection)
{
    const uint32_t expected = connection.expected.load(std::memory_order_relaxed);
    const uint32_t lost = connection.lost.load(std::memory_order_relaxed);
    const uint32_t expectedSince = expected - connection.expectedAtReading;
    const uint32_t lostSince = lost - connection.lostAtReading;
    // Each reading moves the baseline, so two independent readers would take shares of the figures
    // from each other. ResetConnection clears totals and baseline together, which keeps the
    // differences valid.
    connection.expectedAtReading = expected;
    connection.lostAtReading = lost;
    // Nothing expected since the last reading: nothing was lost either.
    if (expectedSince == 0)
        return 0;
    return uint8_t(double(lostSince) / double(expectedSince) * 100.0);
}

// Compares family, port and address field by field. A memcmp of the whole structures would also
// compare padding and, for IPv6, the flow label and scope id, and could refuse the right peer.
bool IsFromPeer(const TransportConnection& connection, const TransportPacket& packet)
{
    const sockaddr* peer = reinterpret_cast<const sockaddr*>(&connection.peerAddress);
    const sockaddr* from = reinterpret_cast<const sockaddr*>(&packet.address);
    // A length of 0 marks a connection that has no peer address yet, and no packet matches it.
    if (connection.peerAddressLength == 0 || peer->sa_family != from->sa_family)
        return false;
    if (peer->sa_family == AF_INET)
    {
        const sockaddr_in& a = *reinterpret_cast<const sockaddr_in*>(peer);
        const sockaddr_in& b = *reinterpret_cast<const sockaddr_in*>(from);
        return a.sin_port == b.sin_port && a.sin_addr.s_addr == b.sin_addr.s_addr;
    }
    if (peer->sa_family == AF_INET6)
    {
        const sockaddr_in6& a = *reinterpret_cast<const sockaddr_in6*>(peer);
        const sockaddr_in6& b = *reinterpret_cast<const sockaddr_in6*>(from);
        return a.sin6_port == b.sin6_port && memcmp(&a.sin6_addr, &b.sin6_addr, sizeof(a.sin6_addr)) == 0;
    }
    return false;
}

// Sets up the queues, pools and limits alone; connections and socket follow in Open. The topology
// is built first, because the slot count and pool sizes are read from it.
TransportHost::TransportHost(TransportManager& owner, const HostTopology& source, TransportPools& transportPools)
    : manager(owner)
    , pools(transportPools)
    , topology(BuildHostTopologyData(source))
{
    slotCount = topology.ConnectionSlotCount;
    maxUserPayload = uint16_t(topology.LargestPacketSize - kMinMtu);
    const GlobalConfig& config = manager.Config();
    // As in the event pools, a configured 0 becomes -1 for no limit.
    sendLimit = config.ReactorMaximumSentMessages != 0 ? int32_t(config.ReactorMaximumSentMessages) : -1;
    CreatePayloadQueue(sendQueue, 0);
    CreatePayloadQueue(incomingEvents, 0);
    CreateEventPool(receivedEvents, topology.ReceivedPoolSize);
    CreateEventPool(sentEvents, topology.SentMessagePoolSize);
    // Computed in 32 bits: 128 packets of 512 bytes or more would wrap a 16-bit size to nothing.
    multicastBufferSize = 128u * config.MaxPacketSize;
    // The size is capped at kMaxMessageLength, so a large MaxPacketSize doesn't give a buffer
    // longer than the longest message.
    if (multicastBufferSize > kMaxMessageLength)
        multicastBufferSize = kMaxMessageLength;
    multicastBuffer = static_cast<uint8_t*>(TOVAN_MALLOC_ALIGNED(kMemVivere, multicastBufferSize != 0 ? multicastBufferSize : 1u, 16));
}

// Tears the host down from the contents to the containers: events and messages go back first,
// while the pools and queues that take them still exist, then the nodes are unlinked, and the
// arrays are freed last. The null checks cover a host whose Open stopped halfway or was not
// called.
TransportHost::~TransportHost()
{
    DropAllEvents();
    if (socket != nullptr)
    {
        TOVAN_DELETE(static_cast<Socket*>(socket), kMemVivere);
        socket = nullptr;
    }
    // Connections in use return their packets and messages here, because FullReset needs the
    // channels, the send queues and both event pools.
    if (connections != nullptr && slots != nullptr)
        for (uint16_t i = 0; i < slotCount; ++i)
            if (slots[i].state.load() != kConnectionFree)
                FullReset(connections[i]);
    while (void* packet = TakePayload(sendQueue))
        ReleasePacket(pools.send, static_cast<TransportPacket*>(packet));
    DestroyPayloadQueue(sendQueue);
    DestroyPayloadQueue(incomingEvents);
    if (sendQueues != nullptr)
        for (uint16_t i = 0; i < slotCount; ++i)
            DestroyPayloadQueue(sendQueues[i].messages);
    DeleteArray(sendQueues, slotCount);
    DestroyEventPool(receivedEvents);
    DestroyEventPool(sentEvents);
    TOVAN_FREE(kMemVivere, multicastBuffer);
    multicastBuffer = nullptr;
    multicastLength = multicastChannel = 0;
    if (connections != nullptr)
        for (uint16_t i = 0; i < slotCount; ++i)
        {
            TransportConnection& connection = connections[i];
            // The nodes must leave their lists before the connections are freed, or the lists
            // would keep pointers into released memory.
            connection.timers.pingConnectNode.Unlink();
            connection.timers.ackNode.Unlink();
            connection.timers.sendNode.Unlink();
            connection.workerNode.Unlink();
            TOVAN_FREE(kMemVivere, connection.simulator.exchange(nullptr));
            if (connection.hasAckWindows)
            {
                DestroySentMessageWindow(connection.sentWindow);
                DestroyAckWindow(connection.ackWindow);
                DestroySentMessageRing(connection.sentRing);
                // These nodes lie inside the resendEvents array, so they too are unlinked before
                // it is freed.
                if (connection.resendEvents != nullptr)
                    for (uint32_t k = 0; k < connection.sentRing.slotCount; ++k)
                        connection.resendEvents[k].node.Unlink();
                DeleteArray(connection.resendEvents, connection.sentRing.slotCount);
                connection.resendEvents = nullptr;
            }
        }
    if (channels != nullptr)
        for (uint32_t i = 0; i < topology.TotalChannelCount; ++i)
            DestroyTransportChannel(channels[i]);
    DeleteArray(channels, topology.TotalChannelCount);
    DeleteArray(connections, slotCount);
    DeleteArray(slots, slotCount);
    ReleaseHostTopologyData(topology);
}

// The connections come first because OpenSocket resets each of them. If either step fails the
// result is false, and what was already allocated stays for the destructor.
bool TransportHost::Open(const char* address, uint16_t port)
{
    return AllocateConnections() && OpenSocket(address, port);
}

bool TransportHost::IsOpen() const
{
    return socket != nullptr && socket->HasDescriptor();
}

// Closes the descriptor but keeps the socket object, which lives until the destructor; this is why
// IsOpen checks for a descriptor as well as for the object.
void TransportHost::CloseSocket()
{
    if (socket != nullptr)
        socket->CloseDatagramSocket();
}

// Builds the arrays in the order in which SetUpConnection needs them. A failure returns at once
// and leaves the earlier arrays in their members, where the destructor finds them.
bool TransportHost::AllocateConnections()
{
    if (slotCount == 0)
    {
        ErrorString("Internal error: Max comnnection == 0");
        return false;
    }
    sendQueues = NewArray<SlotSendQueue>(slotCount);
    if (sendQueues == nullptr)
        return false;
    for (uint16_t i = 0; i < slotCount; ++i)
        CreatePayloadQueue(sendQueues[i].messages, SlotSendQueue::kLimit);
    slots = NewArray<ConnectionSlot>(slotCount);
    if (slots == nullptr)
        return false;
    for (uint16_t i = 0; i < slotCount; ++i)
        slots[i].session.store(NewSessionId(), std::memory_order_relaxed);
    connections = NewArray<TransportConnection>(slotCount);
    if (connections == nullptr)
        return false;
    // All connections share this one array, each owning a run of neighbouring entries. The memory
    // is raw until CreateTransportChannel has set up each entry; the extra entry keeps the size
    // above zero.
    channels = static_cast<TransportChannel*>(AllocateMemory(sizeof(TransportChannel) * (topology.TotalChannelCount + 1), 16, kMemVivere,
                                                             kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
    if (channels == nullptr)
        return false;
    // The cursor moves on by each connection's channel count: if slot 0 has 3 channels and slot 1
    // has 2, slot 0 gets entries 0 to 2 and slot 1 gets 3 and 4.
    uint32_t channelCursor = 0;
    for (uint16_t i = 0; i < slotCount; ++i)
        SetUpConnection(i, GetSlotConnectionConfig(topology, i), channelCursor);
    return true;
}

// Ties a connection to its slot, configuration, timers and channels once, for the life of the
// host. Later uses of the slot keep these links and go through ResetConnection, which changes
// values only.
void TransportHost::SetUpConnection(uint16_t slotIndex, const ConnectionConfigData& config, uint32_t& channelCursor)
{
    TransportConnection& connection = connections[slotIndex];
    ConnectionSlot& slot = slots[slotIndex];
    connection.slot = &slot;
    connection.config = &config;
    slot.config = &config;
    slot.slotId = slotIndex;
    connection.id = slotIndex;
    connection.timers.connectionId = slotIndex;
    connection.timers.connection = &connection;
    connection.bucket.Configure(GetTimeMs(), config.InitialBandwidth, true, config.BandwidthPeakFactor);
    const uint32_t bits = AckBitsForAcksType(config.AcksType);
    // A connection without acknowledgements gets no windows or rings, and hasAckWindows stays
    // unset; the reset and the destructor check it before touching them.
    if (config.AcksType != 0 && bits != 0)
    {
        CreateSentMessageWindow(connection.sentWindow, bits);
        connection.ackWindow = CreateAckWindow(config.AcksType);
        CreateSentMessageRing(connection.sentRing, bits);
        InitReceivedIdRing(connection.receivedRing, bits);
        connection.resendEvents = NewArray<ResendEvent>(bits);
        if (connection.resendEvents != nullptr)
            for (uint32_t k = 0; k < bits; ++k)
            {
                connection.resendEvents[k].hostId = -1;
                connection.resendEvents[k].connectionId = slotIndex;
                // Here channelIndex holds the entry's position in resendEvents, not the number of
                // a channel.
                connection.resendEvents[k].channelIndex = uint8_t(k);
            }
        connection.hasAckWindows = true;
    }
    // Points into the shared array, so the connection indexes its channels from 0. The cursor may
    // move on only after the loop below has used it.
    connection.channels = &channels[channelCursor];
    for (uint8_t j = 0; j < config.ChannelCount; ++j)
        CreateTransportChannel(channels[channelCursor + j], j, config.channels[j], config.AcksType != 0 ? bits : 0);
    channelCursor += config.ChannelCount;
    connection.lastChannel = uint8_t(config.ChannelCount - 1);
    // Has to come last: the reset reads the configuration, the slot, the bucket and the windows
    // set up above.
    ResetConnection(connection);
}

// Gives each slot a new session and clean values before binding, then records what kind of socket
// was obtained. An event that still carries an older session fails the comparison in ReceiveEvent.
bool TransportHost::OpenSocket(const char* address, uint16_t port)
{
    for (uint16_t i = 0; i < slotCount; ++i)
    {
        slots[i].session.store(NewSessionId(), std::memory_order_relaxed);
        ResetConnection(connections[i]);
    }
    int family = 0;
    const int descriptor = BindDualStackSocket(address, port, &family);
    if (descriptor == -1)
    {
        ErrorStringFormat("Cannot open socket on ip {%s} and port {%d}; check please your network, most probably port has been already occupied",
                          address != nullptr ? address : "*", int(port));
        return false;
    }
    socket = TOVAN_NEW(DatagramSocket, kMemVivere)(descriptor);
    socket->SetAddressFamily(uint32_t(family));
    // Follows the family that was really bound. It decides which addresses the connect calls
    // accept and how much header overhead StartConnecting assumes.
    ipv6 = family == AF_INET6;
    const uint32_t bufferSize = topology.defaultConfig.UdpSocketReceiveBufferMaxSize;
    // A configured 0 leaves the system's buffer size alone. A refusal is logged but doesn't stop
    // the host from opening.
    if (bufferSize != 0 && !socket->SetReceiveBufferSize(int(bufferSize)))
        ErrorString("Cannot increase udp recv buffer");
    return IsOpen();
}

// Puts the values of a connection back to their start without releasing anything: messages,
// packets and list nodes must already be gone, which FullReset sees to. The slot's state and
// session aren't touched, so the slot doesn't become free through this call.
void TransportHost::ResetConnection(TransportConnection& connection)
{
    const ConnectionConfigData& config = *connection.config;
    const uint32_t now = GetTimeMs();
    connection.attemptsLeft = config.MaxConnectionAttempt;
    // The relay record is replaced as a whole, so its attempt count has to be set again
    // afterwards.
    connection.relay = ConnectionRelayInfo();
    connection.relay.attemptsLeft = config.MaxConnectionAttempt;
    connection.rtt.store(0, std::memory_order_relaxed);
    connection.smallestRtt.store(-1, std::memory_order_relaxed);
    connection.remoteDelay.store(0, std::memory_order_relaxed);
    connection.peerOverflowPercent.store(0, std::memory_order_relaxed);
    connection.peerLossPercent.store(0, std::memory_order_relaxed);
    connection.expected.store(0, std::memory_order_relaxed);
    connection.lost.store(0, std::memory_order_relaxed);
    connection.remoteTime = connection.remoteTimeArrival = 0;
    connection.expectedAtReading = connection.lostAtReading = 0;
    HeaderSizesForAcksType(connection);
    connection.lastReceiveTime = connection.secondReceiveTime = now - kStaleReceiveAge;
    connection.peerAddress = sockaddr_storage();
    connection.peerAddressLength = 0;
    connection.peerId = 0;
    connection.peerSession = 0;
    ClearPacketReceiveWindow(connection.receiveWindow);
    connection.packetIdCounter = uint16_t(NextRandom());
    connection.lastReliableId = 0;
    connection.sentReliableId = 0;
    if (connection.ackWindow != nullptr)
        connection.ackWindow->Fill();
    if (connection.hasAckWindows)
        ResetReceivedIdRing(connection.receivedRing);
    connection.lastSendTime = now;
    connection.ackRepeatCount = 0;
    connection.disconnectWaiting = false;
    connection.sendNotify.store(0, std::memory_order_relaxed);
    connection.bucket.Restart();
    // Published after the restart, so that the allowed rate matches the bucket.
    connection.allowedRate.store(connection.bucket.rate, std::memory_order_relaxed);
    // Until a worker is bound again, a user packet for this slot routes to kNoWorker.
    connection.slot->worker.store(kNoWorker, std::memory_order_relaxed);
    connection.protocolKind = kProtocolNone;
}

// Returns everything a connection holds and then resets its values. The order matters: the nodes
// leave the shared lists first, so that no list handler picks the connection up, then outgoing and
// incoming messages go back to their own pools, and ResetConnection runs last.
void TransportHost::FullReset(TransportConnection& connection)
{
    {
        // The list is shared with connections that other threads bind meanwhile.
        Mutex::AutoLock lock(manager.Hosts().mutex);
        connection.workerNode.Unlink();
    }
    connection.timers.pingConnectNode.Unlink();
    connection.timers.ackNode.Unlink();
    connection.timers.sendNode.Unlink();
    // Two callbacks because the pools differ: release serves received messages, whose data is in
    // the receive or fragment pool, and releaseSent serves outgoing ones, whose bytes are in the
    // storage pool.
    const MessageCallback release{&ReleaseHeldMessage, this};
    const MessageCallback releaseSent{&ReleaseSentMessage, this};
    if (connection.currentPacket != nullptr)
        ReleasePacket(pools.send, connection.currentPacket);
    // Cleared after the release, so that a second reset doesn't give the same packet back twice;
    // the current message below is treated alike.
    connection.currentPacket = nullptr;
    if (connection.currentMessage != nullptr)
        ReleaseQueuedMessage(*this, connection.currentMessage);
    connection.currentMessage = nullptr;
    if (connection.resendEvents != nullptr)
        for (uint32_t k = 0; k < connection.sentRing.slotCount; ++k)
            connection.resendEvents[k].node.Unlink();
    // The outgoing latest-state slot holds a queued message, not a received one.
    for (uint32_t j = 0; j < connection.config->ChannelCount; ++j)
        if (TransportEvent* queued = connection.channels[j].pending[1].exchange(nullptr, std::memory_order_acq_rel))
            ReleaseQueuedMessage(*this, queued);
    if (connection.hasAckWindows)
    {
        ReleaseSentMessageWindow(connection.sentWindow, releaseSent);
        ReleaseSentMessageRing(connection.sentRing, releaseSent);
    }
    DrainSendQueue(connection);
    // The callback used here returns data to the receive side, so the outgoing slots have to be
    // emptied before this loop.
    for (uint32_t j = 0; j < connection.config->ChannelCount; ++j)
        ResetTransportChannel(connection.channels[j], release);
    ResetConnection(connection);
}

// Releases the messages still waiting in the slot's send queue. The queues are missing when their
// allocation failed, and there is nothing to drain then.
void TransportHost::DrainSendQueue(TransportConnection& connection)
{
    if (sendQueues == nullptr)
        return;
    while (void* message = TakePayload(sendQueues[connection.id].messages))
        ReleaseQueuedMessage(*this, static_cast<TransportEvent*>(message));
}

// Claims a free slot and returns its id, or 0 for none; slot 0 is never handed out, which is what
// makes 0 usable as failure. Ids 1 to SpecialCount are reserved for callers that name them: with
// SpecialCount 2 and 10 slots, exceptionId 0 searches 3 to 9, and exceptionId 2 tries slot 2
// alone.
uint16_t TransportHost::AllocateConnection(uint16_t exceptionId)
{
    const uint16_t specialCount = topology.SpecialCount;
    uint16_t claimed = 0;
    if (exceptionId == 0)
    {
        for (uint32_t id = uint32_t(specialCount) + 1; id < slotCount && claimed == 0; ++id)
        {
            int32_t expected = kConnectionFree;
            // The game's calls and the reactor can look for a slot at the same time; the
            // compare-and-exchange lets one of them win, and the loser goes on to the next slot.
            if (slots[id].state.compare_exchange_strong(expected, kConnectionClaimed))
                claimed = uint16_t(id);
        }
        if (claimed == 0)
            return 0;
    }
    else
    {
        if (exceptionId > specialCount)
        {
            ErrorStringFormat("connection Id {%d} greater then registered amount of connection exceptions", int(exceptionId));
            return 0;
        }
        int32_t expected = kConnectionFree;
        if (!slots[exceptionId].state.compare_exchange_strong(expected, kConnectionClaimed))
        {
            ErrorStringFormat(" Connection {%d} has been already in use", int(exceptionId));
            return 0;
        }
        claimed = exceptionId;
    }
    TransportConnection& connection = connections[claimed];
    // The last use may have run with the bandwidth given to ConnectToNetworkPeer, and
    // ResetConnection merely restarts the bucket, so the configured rate is set again here.
    connection.bucket.Configure(GetTimeMs(), connection.config->InitialBandwidth, true, connection.config->BandwidthPeakFactor);
    connection.allowedRate.store(connection.bucket.rate, std::memory_order_relaxed);
    return claimed;
}

// Takes a claimed slot with its peer address filled in and hands it to a worker. The caller gets
// the id at once; the outcome arrives later as an event.
uint16_t TransportHost::StartConnecting(TransportConnection& connection)
{
    // Bytes that the network adds to each datagram: 40 for IPv6 or 20 for IPv4, plus 8 for UDP.
    connection.ipOverhead = ipv6 ? 48 : 28;
    connection.hostId = hostId;
    connection.timers.hostId = hostId;
    manager.Workers().BindConnection(*this, connection);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    // The state changes after the binding, so that a thread that sees kConnectionConnecting also
    // sees the worker and ids. The request follows last, since it is addressed to the slot's
    // worker.
    connection.slot->state.store(kConnectionConnecting);
    PostRequestFor(connection);
    return connection.id;
}

// Claims a slot and stores the parsed address. On success the slot is left in kConnectionClaimed,
// and the caller must go on to StartConnecting. On failure it returns 0 with the reason in error,
// and no slot stays claimed.
uint16_t TransportHost::ClaimConnectionTo(const char* address, int32_t port, uint16_t exceptionId, uint8_t* error)
{
    *error = kTransportOk;
    if (address == nullptr || address[0] == '\0')
    {
        ErrorStringFormat("Wrong ip address {} or port {%d}", int(port));
        *error = kBadRequest;
        return 0;
    }
    const uint16_t id = AllocateConnection(exceptionId);
    if (id == 0)
    {
        WarningString("No free connection");
        *error = kOutOfResources;
        return 0;
    }
    TransportConnection& connection = connections[id];
    // A port outside 0 to 65535 skips the parsing and counts as a bad address; the cast to 16 bits
    // would otherwise turn 65537 into port 1.
    const int length = port < 0 || port > 65535 ? -1
                                                : ParseNumericAddress(address, uint16_t(port), reinterpret_cast<sockaddr*>(&connection.peerAddress),
                                                                      sizeof(connection.peerAddress), ipv6 ? AF_INET6 : AF_INET);
    if (length <= 0)
    {
        // Cleared before the slot is freed, because another thread may claim the slot the moment
        // its state changes.
        connection.peerAddressLength = 0;
        slots[id].state.store(kConnectionFree);
        ErrorStringFormat("Wrong ip address {%s} or port {%d}", address, int(port));
        *error = kBadRequest;
        return 0;
    }
    connection.peerAddressLength = uint32_t(length);
    return id;
}

// The text goes to ParseNumericAddress through ClaimConnectionTo; no name is looked up here.
uint16_t TransportHost::ConnectByName(const char* address, int32_t port, uint16_t exceptionId, uint8_t* error)
{
    const uint16_t id = ClaimConnectionTo(address, port, exceptionId, error);
    return id != 0 ? StartConnecting(connections[id]) : 0;
}

// Connects to the address of the relay and records the ids of the peer behind it. The relay fields
// are filled in before StartConnecting, because the worker may read them as soon as the request is
// posted.
uint16_t TransportHost::ConnectToNetworkPeer(const char* relayAddress, int32_t port, uint16_t exceptionId, uint16_t peerRelayId,
                                             uint64_t networkId, uint64_t sourceId, uint16_t nodeId, uint32_t bytesPerSecond,
                                             float bucketSizeFactor, uint8_t* error)
{
    const uint16_t id = ClaimConnectionTo(relayAddress, port, exceptionId, error);
    if (id == 0)
        return 0;
    TransportConnection& connection = connections[id];
    // A NaN factor is not 0 either: the bucket then takes it as given.
    if (bytesPerSecond != 0 && bucketSizeFactor != 0.0f)
    {
        // Replaces the configured rate, which AllocateConnection has just set, when the caller
        // gives both a rate and a factor; if either is 0, the configured pair stays.
        connection.bucket.Configure(GetTimeMs(), bytesPerSecond, true, bucketSizeFactor);
        connection.allowedRate.store(connection.bucket.rate, std::memory_order_relaxed);
    }
    ConnectionRelayInfo& relay = connection.relay;
    relay = ConnectionRelayInfo();
    relay.attemptsLeft = connection.config->MaxConnectionAttempt;
    relay.networkId = networkId;
    relay.sourceId = sourceId;
    relay.nodeId = nodeId;
    relay.peerRelayId = peerRelayId;
    // Marks the connection as one that has to ask the relay server for its ids before it sends a
    // connect request to the peer.
    relay.relayState = kConnectionAskingRelay;
    return StartConnecting(connection);
}



// Takes a ready socket address in place of text. Its family has to be that of the socket, so a
// host bound with IPv6 refuses a plain IPv4 address.
uint16_t TransportHost::ConnectByAddress(const sockaddr* address, uint32_t length, uint16_t exceptionId, uint8_t* error)
{
    *error = kTransportOk;
    const bool familyMatches = address != nullptr && address->sa_family == (ipv6 ? AF_INET6 : AF_INET);
    // The upper bound protects the copy below, whose target is one sockaddr_storage.
    if (length == 0 || length > sizeof(sockaddr_storage) || !familyMatches)
    {
        WarningString("Invalid sockaddr object");
        *error = kBadRequest;
        return 0;
    }
    const uint16_t id = AllocateConnection(exceptionId);
    if (id == 0)
    {
        WarningString("No free connection");
        *error = kOutOfResources;
        return 0;
    }
    TransportConnection& connection = connections[id];
    memcpy(&connection.peerAddress, address, length);
    connection.peerAddressLength = length;
    return StartConnecting(connection);
}

// Turns an id from the game into a connection, or null for id 0, an id out of range or, unless
// anyState is set, a connection that isn't in kConnectionConnected. That state is reached when
// ReceiveEvent hands out the connect event, so until then calls such as Disconnect report
// kBadConnection.
TransportConnection* TransportHost::ConnectedConnection(uint16_t connectionId, bool anyState)
{
    if (connectionId == 0 || connectionId >= slotCount)
        return nullptr;
    if (!anyState && slots[connectionId].state.load() != kConnectionConnected)
        return nullptr;
    return &connections[connectionId];
}

bool TransportHost::Disconnect(uint16_t connectionId, uint8_t* error)
{
    *error = kTransportOk;
    TransportConnection* connection = ConnectedConnection(connectionId);
    if (connection == nullptr)
    {
        *error = kBadConnection;
        return false;
    }
    // The exchange makes the request single: of two calls at once, one changes the state and
    // posts, and the other returns true without posting again.
    int32_t expected = kConnectionConnected;
    // A connection that changed state meanwhile is already on its way out.
    if (!connection->slot->state.compare_exchange_strong(expected, kConnectionDisconnectRequested))
        return true;
    PostRequestFor(*connection);
    return true;
}

// Posts the same request as Disconnect but leaves the state at connected, and the state is what
// tells the two apart.
bool TransportHost::SendQueuedMessages(uint16_t connectionId, uint8_t* error)
{
    TransportConnection* connection = ConnectedConnection(connectionId);
    if (connection == nullptr)
    {
        *error = kBadConnection;
        return false;
    }
    PostRequestFor(*connection);
    return true;
}

// Just raises a flag on the connection; no request is posted. ResetConnection lowers it, so it
// doesn't carry over to the next use of the slot.
bool TransportHost::NotifyConnectionSendable(uint16_t connectionId, uint8_t* error)
{
    *error = kTransportOk;
    TransportConnection* connection = ConnectedConnection(connectionId);
    if (connection == nullptr)
    {
        *error = kBadConnection;
        return false;
    }
    connection->sendNotify.exchange(1);
    return true;
}

// Sends the connection's worker a request that says whom it concerns but not what to do, so a
// caller that wants a change must set the slot's state first.
void TransportHost::PostRequestFor(TransportConnection& connection)
{
    TransportEvent* request = manager.AllocateWorkerEvent();
    if (request == nullptr)
        return;
    request->connectionId = connection.id;
    request->hostId = hostId;
    request->hostGeneration = manager.Generation(hostId);
    // Session and generation are taken at the time of posting, so a request that arrives after the
    // slot or host has been reused can be recognised.
    request->session = connection.slot->session.load(std::memory_order_relaxed);
    request->channelId = kSystemEventChannel;
    manager.Workers().PostRequest(connection.slot->worker.load(), request);
}

// Tells the game that the slot's state has changed. The event has no kind, so the new state must
// be stored before this call, or ReceiveEvent would read the old one. The record comes from the
// manager, which is why ReceiveEvent returns it with FreeWorkerEvent.
void TransportHost::QueueConnectionEvent(TransportConnection& connection)
{
    TransportEvent* event = manager.AllocateWorkerEvent();
    if (event == nullptr)
        return;
    event->hostId = hostId;
    event->channelId = kSystemEventChannel;
    event->connectionId = connection.id;
    event->hostGeneration = manager.Generation(hostId);
    event->session = connection.slot->session.load(std::memory_order_relaxed);
    PostPayload(incomingEvents, event);
    manager.Config().EventNotify(hostId, event);
}

// Takes a buffer from the send pool with one reference, which belongs to the caller, or returns
// null when the pool gives none. The fields are set each time because a recycled buffer keeps its
// old values.
TransportPacket* TransportHost::NewSendPacket()
{
    TransportPacket* packet = TakePacketBuffer(pools.send);
    if (packet == nullptr)
        return nullptr;
    packet->capacity = pools.send.elementSize;
    packet->referenceCount.store(1, std::memory_order_relaxed);
    packet->dataLength = 0;
    packet->origin = 0;
    return packet;
}

// The destination is copied into the packet, since the reactor sends it later and the connection
// may be reset by then. addressLength must not exceed the packet's address field.
bool TransportHost::SendTo(TransportPacket* packet, const sockaddr* address, uint32_t addressLength)
{
    packet->hostId = hostId;
    packet->hostGeneration = manager.Generation(hostId);
    memcpy(&packet->address, address, addressLength);
    packet->addressLength = addressLength;
    return manager.Reactor().EnqueueSend(*this, packet);
}

// Sends through the network simulator when the connection has one, else straight to the reactor's
// queue. Either way the packet is counted once, and a packet that couldn't be queued isn't
// counted.
bool TransportHost::SendPacket(TransportConnection& connection, TransportPacket* packet)
{
    // Read now because the packet is out of this method's hands once it is queued, and the count
    // below still needs its length.
    const uint32_t length = packet->dataLength;
    if (connection.simulator.load(std::memory_order_acquire) != nullptr)
    {
        const uint8_t worker = connection.slot->worker.load();
        NetworkSimulator* simulator = worker != kNoWorker ? manager.Workers().SimulatorFor(worker) : nullptr;
        if (simulator != nullptr && simulator->SimulateOutgoing(connection, packet->Data(), length))
        {
            // Lost or held: to the connection it counts as sent.
            manager.CountSentPacket(*this, &connection, length, connection.ipOverhead);
            // The simulator has dealt with the data, so the packet itself is no longer needed and
            // its reference is dropped here.
            ReleasePacket(pools.send, packet);
            return true;
        }
    }
    if (!SendTo(packet, reinterpret_cast<const sockaddr*>(&connection.peerAddress), connection.peerAddressLength))
        return false;
    manager.CountSentPacket(*this, &connection, length, connection.ipOverhead);
    return true;
}

// The first two bytes are the receiving connection's id, high byte first: 0x01 0x02 is 258. An id
// beyond the slots is reported through the limiter, because a remote sender could otherwise flood
// the console.
uint8_t TransportHost::WorkerForUserPacket(TransportPacket& packet)
{
    const uint16_t id = uint16_t((packet.Data()[0] << 8) | packet.Data()[1]);
    if (id >= slotCount)
    {
        remoteWarnings.Print("Warning: wrong connectionId in received user packet\n");
        return kNoWorker;
    }
    return slots[id].worker.load();
}

// Decides by the type byte who handles a system packet, and returns the worker to pass it to, or
// kNoWorker when it was handled or dropped here. Broadcasts and relay packets go first, since they
// aren't routed by the connection id that the system header holds.
uint8_t TransportHost::RouteSystemPacket(TransportPacket& packet)
{
    uint8_t* data = packet.Data();
    const uint8_t type = data[2];
    if (type == kPacketBroadcast)
    {
        HandleBroadcast(packet);
        return kNoWorker;
    }
    if (type == kPacketRelayConnect)
        return RouteRelayResponse(packet);
    if (type == kPacketRelayDisconnect)
    {
        HandleRelayDisconnect(packet);
        return kNoWorker;
    }
    if (packet.dataLength < kSystemHeaderSize)
    {
        remoteWarnings.Print("Warning: received system packet is too short\n");
        return kNoWorker;
    }
    // The receiver's id is in bytes 9 and 10, high byte first, which is why the header length is
    // checked before this.
    const uint16_t receiver = uint16_t((data[9] << 8) | data[10]);
    if (receiver >= slotCount)
    {
        remoteWarnings.Print("Warning: received system packet has wrong connection id\n");
        return kNoWorker;
    }
    // A connect request has no connection on this host yet, so its worker comes from claiming a
    // slot, not from the receiver id.
    if (type == kPacketConnect || type == kPacketConnectViaRelay)
        return AcceptIncomingRequest(*this, packet);
    return slots[receiver].worker.load();
}

// Releases the event being read and all that wait in the queue, system events included. Slot
// states stay as they are, so the game is no longer told of changes whose events were dropped.
void TransportHost::DropAllEvents()
{
    if (currentEvent != nullptr)
    {
        ReleaseHeldMessage(this, currentEvent);
        currentEvent = nullptr;
    }
    if (incomingEvents.items == nullptr)
        return;
    while (void* event = TakePayload(incomingEvents))
        ReleaseHeldMessage(this, static_cast<TransportEvent*>(event));
}

// Copies one message out of the current event. A combined event holds several messages, each
// behind its length: with one-byte lengths, 3 a b c 2 d e yields 3 bytes on the first call, leaves
// 3 bytes in the event, and yields 2 on the next. kNothing means that the event was cut short and
// has been released.
TransportEventKind TransportHost::DeliverCurrent(uint16_t* connectionId, uint8_t* channelId, uint8_t* buffer, uint16_t bufferSize,
                                                 int32_t* received, uint8_t* error)
{
    TransportEvent& event = *currentEvent;
    const uint8_t* cursor = event.data;
    uint32_t left = event.length;
    int32_t length = int32_t(left);
    if (event.combined != 0)
    {
        const TransportConnection& connection = connections[event.connectionId];
        if (connection.protocolKind == kProtocolLegacy)
        {
            // The legacy length field takes one byte if the configured combined size fits in it,
            // else two with the high byte first. Both peers must therefore agree on that setting.
            const uint32_t field = connection.config->MaxCombinedReliableMessageSize < 256 ? 1 : 2;
            length = -1;
            if (left >= field)
            {
                const uint32_t part = field == 1 ? cursor[0] : uint32_t((cursor[0] << 8) | cursor[1]);
                // The part must lie wholly within what is left; otherwise length stays -1 and the
                // event is dropped below.
                if (left >= field + part)
                {
                    length = int32_t(part);
                    cursor += field;
                    left -= field;
                }
            }
        }
        else
            length = ReadCombinedPartLength(cursor, left);
        if (length < 0)
        {
            // A run cut short ends without a message for its remaining bytes.
            ReleaseHeldMessage(this, currentEvent);
            currentEvent = nullptr;
            return TransportEventKind::kNothing;
        }
    }
    *received = length;
    // Up to here only local copies have moved, so the event is unchanged and a retry reads the
    // same length again. The size needed is already in received, while connectionId and channelId
    // aren't set.
    if (uint32_t(bufferSize) < uint32_t(length) || (buffer == nullptr && length != 0))
    {
        // Kept current: a later call with room gets the same message.
        *error = kTooLong;
        return TransportEventKind::kData;
    }
    *connectionId = event.connectionId;
    *channelId = event.channelId;
    memcpy(buffer, cursor, size_t(length));
    // Moves the event past the part just delivered, so that the next call starts at the next
    // length field.
    event.data = const_cast<uint8_t*>(cursor) + length;
    event.length = uint16_t(left - uint32_t(length));
    // A plain message is finished after one copy; a combined one stays current until its last byte
    // is used.
    if (event.combined == 0 || event.length == 0)
    {
        ReleaseHeldMessage(this, currentEvent);
        currentEvent = nullptr;
    }
    return TransportEventKind::kData;
}

// Gives the game at most one event per call: first the rest of the current event, then the queue
// in order. Events of another generation or session are released on the way, and system events
// move the slot to its next state.
TransportEventKind TransportHost::ReceiveEvent(uint16_t* connectionId, uint8_t* channelId, uint8_t* buffer, uint16_t bufferSize, int32_t* received,
                                               uint8_t* error)
{
    if (*error != kTransportOk)
    {
        WarningString("Before call Receive function, error should be set to OK");
        *error = kTransportOk;
    }
    *received = 0;
    const uint8_t generation = manager.Generation(hostId);
    if (currentEvent != nullptr)
    {
        TransportEvent* event = currentEvent;
        // A broadcast announcement has connection id 0, so it counts as stale here, and this is
        // how it is released on the call after the one that reported it.
        const bool stale = event->hostGeneration != generation || event->connectionId == 0 || event->connectionId >= slotCount;
        if (!stale && slots[event->connectionId].session.load(std::memory_order_relaxed) != event->session)
            PrintConsole("Log: Dropping evnt belonging wrong session\n");
        // The stale test comes first because it covers the range of connectionId, which indexes
        // the slots right after.
        if (stale || slots[event->connectionId].session.load(std::memory_order_relaxed) != event->session)
        {
            ReleaseHeldMessage(this, event);
            currentEvent = nullptr;
        }
        else
        {
            TransportChannel& channel = connections[event->connectionId].channels[event->channelId];
            // On a state-update channel a newer message replaces the one that is still held, for
            // instance after a buffer that was too small, since just the latest state matters.
            if ((channel.qos.flags & kQosFlagStateUpdate) != 0)
                if (TransportEvent* newer = ExchangePointer(channel.pending[0], static_cast<TransportEvent*>(nullptr)))
                {
                    ReleaseHeldMessage(this, event);
                    currentEvent = newer;
                }
            const TransportEventKind kind = DeliverCurrent(connectionId, channelId, buffer, bufferSize, received, error);
            // kNothing means the held event had no complete message left, so the call goes on with
            // the queue.
            if (kind != TransportEventKind::kNothing)
                return kind;
        }
    }
    while (TransportEvent* event = static_cast<TransportEvent*>(TakePayload(incomingEvents)))
    {
        // An announcement stays current until the next call, for the two broadcast getters.
        if (event->hostGeneration == generation && event->connectionId == 0 && event->storage != nullptr)
        {
            currentEvent = event;
            *connectionId = 0;
            *channelId = 0;
            return TransportEventKind::kBroadcast;
        }
        if (event->hostGeneration != generation || event->connectionId == 0 || event->connectionId >= slotCount)
        {
            ReleaseHeldMessage(this, event);
            continue;
        }
        ConnectionSlot& slot = slots[event->connectionId];
        // The session changes when a slot is freed, so an event left over from the last connection
        // can't reach the next one in the same slot.
        if (slot.session.load(std::memory_order_relaxed) != event->session)
        {
            PrintConsole("Log: Dropping evnt belonging wrong session\n");
            ReleaseHeldMessage(this, event);
            continue;
        }
        if (event->channelId != kSystemEventChannel)
        {
            // Data that came before the peer's disconnect (or time-out) is still the game's: its
            // disconnect event waits behind it in the queue.
            const int32_t dataState = slot.state.load();
            if (((dataState & (kConnectionEstablished | 16)) == 0 && dataState != kConnectionDisconnected) ||
                event->channelId >= slot.config->ChannelCount)
            {
                ReleaseHeldMessage(this, event);
                continue;
            }
            if (event->storage == nullptr)
            {
                // The token of a state-update channel: the newest message waits in its slot.
                TransportChannel& channel = connections[event->connectionId].channels[event->channelId];
                // Taking the message empties the slot, so a message already delivered through an
                // earlier call leaves this token with nothing to point to, and it is skipped.
                TransportEvent* newest = ExchangePointer(channel.pending[0], static_cast<TransportEvent*>(nullptr));
                ReleaseHeldMessage(this, event);
                if (newest == nullptr)
                    continue;
                event = newest;
            }
            currentEvent = event;
            const TransportEventKind kind = DeliverCurrent(connectionId, channelId, buffer, bufferSize, received, error);
            if (kind != TransportEventKind::kNothing)
                return kind;
            continue;
        }
        const int32_t state = slot.state.load();
        const uint16_t id = event->connectionId;
        // The connection counts as connected from the moment the game is told of it, not from the
        // handshake.
        if (state == kConnectionEstablished)
        {
            *connectionId = id;
            *channelId = 0;
            std::atomic_thread_fence(std::memory_order_seq_cst);
            slot.state.store(kConnectionConnected);
            manager.FreeWorkerEvent(event);
            return TransportEventKind::kConnect;
        }
        if (state == kConnectionDisconnected)
        {
            std::atomic_thread_fence(std::memory_order_seq_cst);
            // The first of two steps: the worker is asked to close the connection and the game
            // isn't told yet. The worker then sets the released state and queues a further event,
            // which reports the disconnect below.
            slot.state.store(kConnectionDisconnectSeen);
            manager.FreeWorkerEvent(event);
            PostRequestFor(connections[id]);
            continue;
        }
        if (state == kConnectionReleased)
        {
            *connectionId = id;
            *channelId = 0;
            *error = slot.lastError.exchange(kTransportOk);
            // The new session has to be in place before the state becomes free, because another
            // thread may claim the slot right after that.
            slot.session.store(NewSessionId(), std::memory_order_relaxed);
            std::atomic_thread_fence(std::memory_order_seq_cst);
            slot.state.store(kConnectionFree);
            manager.FreeWorkerEvent(event);
            return TransportEventKind::kDisconnect;
        }
        // The state has moved on since this event was queued. If a connection ends before the game
        // reads its connect event, that event already finds kConnectionDisconnected and starts the
        // close, and the disconnect event behind it may end here.
        ReleaseHeldMessage(this, event);
    }
    return TransportEventKind::kNothing;
}
