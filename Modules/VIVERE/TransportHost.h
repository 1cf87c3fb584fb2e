#pragma once
// A UDP host of the transport: its bound socket, its connection slots and connections, the queue
// of datagrams its workers have finished for the reactor to send, and the queue of events waiting
// for the game. A host is built and opened by the manager (AddHost) under the host-table lock;
// afterwards each connection is touched only by the worker it is bound to, except for the slot's
// state word, session, worker byte and error byte, which the game's thread reads and changes.
#include <atomic>
#include <cstdint>
#include <sys/socket.h>
#include "Modules/VIVERE/ReceiveWindows.h"
#include "Modules/VIVERE/SentMessageWindows.h"
#include "Modules/VIVERE/TimerWheel.h"
#include "Modules/VIVERE/TransportClock.h"
#include "Modules/VIVERE/TransportConfig.h"
#include "Modules/VIVERE/TransportRecords.h"
#include "Modules/VIVERE/TransportTypes.h"
#include "Runtime/Threads/Mutex.h"

class AckWindow;
class DatagramSocket;
class TransportManager;
struct TransportChannel;
struct TransportPools;

// Event records of one kind made in advance and recycled: taking one past the limit fails (a
// limit of -1 has none), and the in-use count is what the queue-size queries answer.
struct EventPool
{
    PayloadQueue spares;
    int32_t limit = -1;
    std::atomic<int32_t> inUse{0};
};

void CreateEventPool(EventPool& pool, uint16_t size);
// Frees the spares; records still handed out are their holders' to return first.
void DestroyEventPool(EventPool& pool);
// A zero-filled record of origin 0, or null at the limit.
TransportEvent* TakeEventRecord(EventPool& pool);
void ReturnEventRecord(EventPool& pool, TransportEvent* event);

// The messages the game queued for one connection, waiting for its worker to frame them.
struct SlotSendQueue
{
    static constexpr int32_t kLimit = 255;
    PayloadQueue messages;
};

// The part of a connection the game's thread shares with the worker.
struct ConnectionSlot
{
    uint16_t slotId = 0;
    std::atomic<int32_t> state{kConnectionFree};
    // An odd random value: never 0, renewed each time the game is told of a disconnection, so
    // that events and requests of an earlier connection in the slot are recognised.
    std::atomic<uint16_t> session{0};
    std::atomic<uint8_t> worker{kNoWorker};
    std::atomic<uint8_t> lastError{kTransportOk};
    const ConnectionConfigData* config = nullptr;
};

// Warnings that remote packets cause are printed at most once a second per host, with the count of
// those left out, so that a flood cannot fill the log.
class RemoteWarningLimiter
{
public:
    void Print(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Every warning asked for, printed or left out.
    uint32_t Total() const { return m_Total.load(); }

private:
    std::atomic<uint32_t> m_Total{0};
    Mutex m_Mutex;
    bool m_Printed = false;
    uint32_t m_LastPrint = 0;
    uint32_t m_Suppressed = 0;
};

// A connection's place at a relay server. Set by ConnectToNetworkPeer before the connection's
// first request is posted, and by the connection's worker afterwards.
enum ConnectionRelayState : int32_t
{
    kConnectionDirect = 1,
    kConnectionAskingRelay = 4,     // asking the relay server for the pair of relay ids
    kConnectionThroughRelay = 12,   // every packet carries the relay prefix
};

struct ConnectionRelayInfo
{
    uint64_t networkId = ~0ull;
    uint64_t sourceId = ~0ull;
    uint16_t nodeId = 0;
    int32_t relayState = kConnectionDirect;
    int32_t attemptsLeft = 0;
    uint16_t ownRelayId = 0;   // the connection's own id at the relay
    uint16_t peerRelayId = 0;  // the peer's id at the relay
};

struct TransportConnection
{
    TimerConnectionLinks timers;  // names the host id, connection id and this connection
    TimerListNode workerNode;     // in the host-table list of the worker it is bound to
    uint16_t id = 0;
    ConnectionSlot* slot = nullptr;
    std::atomic<int32_t> sendNotify{0};
    uint16_t peerId = 0;
    uint16_t peerSession = 0;     // as its bytes
    TransportChannel* channels = nullptr;
    uint8_t lastChannel = 0;
    sockaddr_storage peerAddress = {};
    uint32_t peerAddressLength = 0;
    uint32_t lastReceiveTime = 0;
    uint32_t secondReceiveTime = 0;
    // Written by the worker, read by the queries on the game's thread.
    std::atomic<uint32_t> rtt{0};
    std::atomic<int32_t> smallestRtt{-1};
    std::atomic<uint32_t> remoteDelay{0};
    std::atomic<uint8_t> peerOverflowPercent{0};
    std::atomic<uint8_t> peerLossPercent{0};
    std::atomic<uint32_t> expected{0};
    std::atomic<uint32_t> lost{0};
    std::atomic<uint32_t> allowedRate{0};
    // Reliable messages in flight; kept by the send path for the game's query.
    std::atomic<uint32_t> ackBufferCount{0};
    uint32_t remoteTime = 0;
    uint32_t remoteTimeArrival = 0;
    uint32_t expectedAtReading = 0;
    uint32_t lostAtReading = 0;
    uint16_t packetIdCounter = 0;
    uint16_t lastReliableId = 0;
    // The reliable id of the newest legacy-framed reliable message sent.
    uint16_t sentReliableId = 0;
    uint8_t ackRepeatCount = 0;
    uint32_t lastSendTime = 0;
    // A disconnect the game asked for waits, up to the disconnect time-out from this time, until
    // the reliable messages sent before it are acknowledged.
    bool disconnectWaiting = false;
    uint32_t disconnectAskedAt = 0;
    PacketReceiveWindow receiveWindow = {};
    int32_t attemptsLeft = 0;
    uint16_t headerSize = 0;
    uint16_t headerBase = 0;
    uint16_t ipOverhead = 28;
    ConnectionRelayInfo relay;
    const ConnectionConfigData* config = nullptr;
    bool hasAckWindows = false;
    SentMessageWindow sentWindow = {};
    AckWindow* ackWindow = nullptr;
    SentMessageRing sentRing = {};
    ReceivedIdRing receivedRing = {};
    BandwidthBucket bucket;
    int32_t protocolKind = kProtocolNone;
    int32_t hostId = -1;
    OutgoingCounters counters;
    // The send path's: the packet being filled, the message taken from the queue that did not fit
    // yet, and one resend timer per SentMessageRing slot.
    TransportPacket* currentPacket = nullptr;
    TransportEvent* currentMessage = nullptr;
    ResendEvent* resendEvents = nullptr;
    // The guards of the receive path warn through this, so that a flood of malformed packets on
    // one connection costs no more than accepting valid ones.
    RemoteWarningLimiter warnings;
    // Loss and delay in front of the connection; only the manager's testing seam sets it.
    std::atomic<struct SimulatorState*> simulator{nullptr};
};

// A host's registration with a relay server. The game's calls move the state word from 1 to 4,
// 12 to 2, 8 to 12 and 3 to 1 (after filling the rest, with a full fence); the reactor does every
// other change and alone reads the rest while the state is 4, 8, 12 or 2.
enum HostRelayState : int32_t
{
    kRelayNotRegistered = 1,
    kRelayUnregisterRequested = 2,
    kRelayUnregistered = 3,
    kRelayRegistering = 4,
    kRelayRegistered = 8,
    kRelayRegisteredSeen = 12,
};

struct HostRelayInfo
{
    uint64_t networkId = ~0ull;
    uint64_t sourceId = ~0ull;
    uint16_t nodeId = 0;
    std::atomic<int32_t> relayState{kRelayNotRegistered};
    uint8_t attemptsLeft = 0;
    uint16_t ownRelayId = 0;
    uint32_t lastSent = 0;
    sockaddr_storage server = {};
    uint32_t serverLength = 0;
};

class TransportHost
{
public:
    TransportHost(TransportManager& manager, const HostTopology& topology, TransportPools& pools);
    ~TransportHost();
    TransportHost(const TransportHost&) = delete;
    TransportHost& operator=(const TransportHost&) = delete;

    // Allocates the slots, connections and channels and opens the socket; false when either
    // fails (the socket logs its own message).
    bool Open(const char* address, uint16_t port);
    bool IsOpen() const;
    void CloseSocket();

    // A free connection of the default configuration (exceptionId 0) or the named special one,
    // claimed with a compare-and-swap; 0 when there is none.
    uint16_t AllocateConnection(uint16_t exceptionId);
    uint16_t ConnectByName(const char* address, int32_t port, uint16_t exceptionId, uint8_t* error);
    uint16_t ConnectByAddress(const sockaddr* address, uint32_t length, uint16_t exceptionId, uint8_t* error);
    // A connection to a peer registered at the relay server: the relay server's address is the
    // connection's peer address; the worker first asks the server for the pair of relay ids.
    // A bandwidth and a peak factor both other than 0 replace the configuration's bucket.
    uint16_t ConnectToNetworkPeer(const char* relayAddress, int32_t port, uint16_t exceptionId, uint16_t peerRelayId, uint64_t networkId,
                                  uint64_t sourceId, uint16_t nodeId, uint32_t bytesPerSecond, float bucketSizeFactor, uint8_t* error);
    bool Disconnect(uint16_t connectionId, uint8_t* error);
    bool SendQueuedMessages(uint16_t connectionId, uint8_t* error);
    bool NotifyConnectionSendable(uint16_t connectionId, uint8_t* error);
    // The checks of a message the game sends, then EnqueueMessage.
    bool QueueMessage(uint16_t connectionId, uint8_t channelId, const uint8_t* data, uint32_t length, uint8_t* error);
    // Copies the message into pooled buffers (cut into fragments on fragmented channels) and
    // queues it for the connection's worker; all or nothing.
    bool EnqueueMessage(uint16_t connectionId, uint8_t channelId, const uint8_t* data, uint32_t length, uint8_t* error);
    bool StartMulticast(uint8_t channelId, const uint8_t* data, uint32_t length, uint8_t* error);
    bool SendMulticast(uint16_t connectionId, uint8_t* error);
    bool FinishMulticast(uint8_t* error);
    TransportEventKind ReceiveEvent(uint16_t* connectionId, uint8_t* channelId, uint8_t* buffer, uint16_t bufferSize, int32_t* received,
                                    uint8_t* error);
    // Releases every event waiting for the game.
    void DropAllEvents();
    // An announcement read by the reactor: queued as a broadcast event when its credentials match.
    void HandleBroadcast(TransportPacket& packet);
    // A received message record with its data, and an outgoing one with its buffer.
    void ReleaseIncoming(TransportEvent* message);
    void ReleaseOutgoing(TransportEvent* message);
    // Posts a received message for the game, with the notify hook.
    void PostIncoming(TransportEvent* message);

    // A connected connection (or, with anyState, any valid one) for an id of the game's call.
    TransportConnection* ConnectedConnection(uint16_t connectionId, bool anyState = false);

    // The reactor's side of a datagram: the worker it goes to, or kNoWorker to drop it.
    uint8_t RouteSystemPacket(TransportPacket& packet);
    uint8_t WorkerForUserPacket(TransportPacket& packet);

    // Queues a finished datagram to the connection's peer; false when the send queue is full.
    bool SendPacket(TransportConnection& connection, TransportPacket* packet);
    // A datagram to any address (refusals of requests that got no connection).
    bool SendTo(TransportPacket* packet, const sockaddr* address, uint32_t addressLength);
    TransportPacket* NewSendPacket();

    // A connection event for the game (the state tells which), with the notify hook.
    void QueueConnectionEvent(TransportConnection& connection);
    void PostRequestFor(TransportConnection& connection);

    // Every connection back to its starting state: windows emptied, timers unlinked.
    void FullReset(TransportConnection& connection);
    void ResetConnection(TransportConnection& connection);

    TransportManager& manager;
    TransportPools& pools;
    HostTopologyData topology;
    int32_t hostId = -1;
    uint16_t slotCount = 0;
    uint16_t maxUserPayload = 0;
    ConnectionSlot* slots = nullptr;
    TransportConnection* connections = nullptr;
    TransportChannel* channels = nullptr;
    DatagramSocket* socket = nullptr;
    bool ipv6 = false;
    PayloadQueue sendQueue;
    int32_t sendLimit = -1;
    PayloadQueue incomingEvents;
    TransportEvent* currentEvent = nullptr;
    OutgoingCounters counters;
    RemoteWarningLimiter remoteWarnings;
    HostRelayInfo relay;
    // One relay step of the reactor pass: registration requests, the unregistration, keep-alives.
    void RelayStep(uint32_t now);
    // A relay connect response on the reactor thread: the host's own (connection id 0) is handled
    // at once; a connection's goes to that connection's worker (the answer), else kNoWorker.
    uint8_t RouteRelayResponse(TransportPacket& packet);
    void HandleRelayResponse(TransportPacket& packet);
    void HandleRelayDisconnect(TransportPacket& packet);
    bool IsFromRelayServer(const TransportPacket& packet);
    void SendToRelayServer(const uint8_t* bytes, uint16_t length);
    // The credentials announcements must carry to be heard: the game sets them, the reactor
    // compares every announcement with them.
    std::atomic<uint32_t> broadcastKey{0};
    std::atomic<uint32_t> broadcastVersion{0};
    std::atomic<uint32_t> broadcastSubversion{0};
    EventPool receivedEvents;  // records of received messages (ReceivedPoolSize)
    EventPool sentEvents;      // records of queued outgoing messages (SentMessagePoolSize)
    SlotSendQueue* sendQueues = nullptr;  // one per slot
    // The staging buffer of a multicast: 128 packets' worth, capped at the largest message, which
    // is both what is allocated and the limit the multicast calls check.
    uint8_t* multicastBuffer = nullptr;
    uint32_t multicastBufferSize = 0;
    uint32_t multicastLength = 0;
    uint8_t multicastChannel = 0;

private:
    TransportEventKind DeliverCurrent(uint16_t* connectionId, uint8_t* channelId, uint8_t* buffer, uint16_t bufferSize, int32_t* received,
                                      uint8_t* error);
    void DrainSendQueue(TransportConnection& connection);
    bool AllocateConnections();
    bool OpenSocket(const char* address, uint16_t port);
    void SetUpConnection(uint16_t slotIndex, const ConnectionConfigData& config, uint32_t& channelCursor);
    uint16_t StartConnecting(TransportConnection& connection);
    // Steps shared by the connects to an address text: the checks, a claimed slot and its peer
    // address; 0 (slot free again) when refused.
    uint16_t ClaimConnectionTo(const char* address, int32_t port, uint16_t exceptionId, uint8_t* error);
};

// (lost − lost at the previous reading) ÷ (expected − expected at the previous reading) × 100,
// truncated; 0 when nothing was expected since; both readings move to the current totals.
uint8_t LossPercentSinceLastReading(TransportConnection& connection);
// Whether the datagram came from the address the connection talks to.
bool IsFromPeer(const TransportConnection& connection, const TransportPacket& packet);
// Drops one reference; the last one returns the buffer to the pool.
void ReleasePacket(struct PacketPool& pool, TransportPacket* packet);
