#pragma once
// The vocabulary the transport's game-facing calls, its workers and its reactor share: the error
// codes written through out-parameters, the kinds of event the receive calls answer, the state
// word of a connection slot, the lock-free queues of pointers that carry work between threads,
// and the outgoing counters kept per transport, host and connection.
#include <atomic>
#include <cstdint>

class AtomicQueue;

// The one-byte error of every transport operation; several also arrive as the reason of a
// disconnect event.
enum TransportError : uint8_t
{
    kTransportOk = 0,
    kBadHost = 1,
    kBadConnection = 2,
    kBadChannel = 3,
    kOutOfResources = 4,
    kMalformed = 5,
    kTimedOut = 6,
    kTooLong = 7,
    kBadRequest = 8,
    kVersionMismatch = 9,
    kChannelConfigMismatch = 10,
    kBufferTooSmall = 12,
};

enum class TransportEventKind : int32_t
{
    kData = 0,
    kConnect = 1,
    kDisconnect = 2,
    kNothing = 3,
    kBroadcast = 4,
};

const int32_t kWebSocketHostId = 0xFFFE;
// The longest message a send call accepts.
const uint32_t kMaxMessageLength = 65527;
// Room kept in front of a queued message's bytes for the headers the send path writes backwards.
const uint32_t kMessageHeadroom = 12;
const uint8_t kNoWorker = 255;
const uint8_t kSystemEventChannel = 255;

// The state word of a connection slot. The game's thread and the connection's worker both write
// it: transitions that race are compare-and-swap, the others plain stores after a full fence.
enum ConnectionState : int32_t
{
    kConnectionClaimed = 0,
    kConnectionFree = 1,
    kConnectionDisconnectRequested = 2,
    kConnectionReleased = 3,
    kConnectionConnecting = 4,
    kConnectionEstablished = 8,
    kConnectionConnected = 12,
    kConnectionAccepted = 20,
    kConnectionDisconnected = 32,
    kConnectionDisconnectSeen = 64,
};

// A multi-producer queue of pointers with its spare nodes: posting takes a spare node or makes
// one, taking returns the node, so the node count settles at the largest backlog seen.
struct PayloadQueue
{
    AtomicQueue* items = nullptr;
    AtomicQueue* spare = nullptr;
    std::atomic<int32_t> count{0};
    std::atomic<int32_t> nodes{0};
};

void CreatePayloadQueue(PayloadQueue& queue, uint32_t preparedNodes);
// The caller takes every payload first; this frees the nodes and the queues.
void DestroyPayloadQueue(PayloadQueue& queue);
void PostPayload(PayloadQueue& queue, void* payload);
// The oldest payload, or null when the queue is empty.
void* TakePayload(PayloadQueue& queue);

enum class OutgoingCounter
{
    kPackets,
    kMessages,
    kUserBytes,
    kSystemBytes,
    kFullBytes,
};

struct OutgoingCounters
{
    std::atomic<uint32_t> packets{0};
    std::atomic<uint32_t> messages{0};
    std::atomic<uint32_t> userBytes{0};
    std::atomic<uint32_t> systemBytes{0};
    std::atomic<uint32_t> fullBytes{0};

    void CountPacket(uint32_t length, uint32_t ipOverhead)
    {
        packets.fetch_add(1, std::memory_order_relaxed);
        systemBytes.fetch_add(length, std::memory_order_relaxed);
        fullBytes.fetch_add(length + ipOverhead, std::memory_order_relaxed);
    }
    uint32_t Read(OutgoingCounter counter) const
    {
        switch (counter)
        {
        case OutgoingCounter::kPackets: return packets.load(std::memory_order_relaxed);
        case OutgoingCounter::kMessages: return messages.load(std::memory_order_relaxed);
        case OutgoingCounter::kUserBytes: return userBytes.load(std::memory_order_relaxed);
        case OutgoingCounter::kSystemBytes: return systemBytes.load(std::memory_order_relaxed);
        case OutgoingCounter::kFullBytes: return fullBytes.load(std::memory_order_relaxed);
        }
        return 0;
    }
};
