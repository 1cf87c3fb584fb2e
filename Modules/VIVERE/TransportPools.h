#pragma once
// Where the transport's packet memory comes from: three pools of equal-sized datagram buffers
// (received datagrams, the storage of outgoing messages, outgoing packets), pre-allocated from the
// global configuration and recycled through lock-free queues, and three linear allocators for the
// variable-size blocks (reassembled messages, worker events, web-socket frames).
//
// Pools are shared by the reactor and every worker: their queues are lock-free and their counters
// atomic. A buffer goes back to its pool when its last holder returns it.
#include <atomic>
#include <cstdint>
#include "Modules/VIVERE/TransportRecords.h"

class AtomicQueue;
class ThreadsafeLinearAllocator;
class DatagramSocket;
struct GlobalConfig;

struct PacketPool
{
    static constexpr uint32_t kNoLimit = 0xFFFFFFFFu;

    uint32_t elementSize = 0;   // MaxPacketSize
    uint32_t bufferSize = 0;    // MaxPacketSize + kPacketRecordRoom
    uint32_t limit = kNoLimit;
    AtomicQueue* queued = nullptr;
    AtomicQueue* free = nullptr;
    AtomicQueue* spareNodes = nullptr;
    std::atomic<int32_t> inUse{0};
};

// A buffer from the free queue, else a fresh one (null when that allocation fails); the pool's
// in-use count is raised for a buffer handed out. A fresh buffer has its links, reference count
// and origin zeroed. Callers check the limit where it applies.
TransportPacket* TakePacketBuffer(PacketPool& pool);
void ReturnPacketBuffer(PacketPool& pool, TransportPacket* packet);

struct TransportPools
{
    PacketPool receive;   // limit and count: ReactorMaximumReceivedMessages
    PacketPool storage;   // limit and count: ReactorMaximumSentMessages
    PacketPool send;      // limit and count: ReactorMaximumSentMessages
    ThreadsafeLinearAllocator* fragmentedMessages = nullptr;  // "Received fragmented message allocator"
    ThreadsafeLinearAllocator* workerEvents = nullptr;        // "Worker events allocator"
    ThreadsafeLinearAllocator* webSocketFrames = nullptr;     // "web socket allocator"
    uint32_t largestReassembledMessage = 0;                   // MaxPacketSize × 128
};

const uint32_t kFragmentedMessageAlignment = 32;
const uint32_t kWorkerEventAlignment = 16;
const uint32_t kWebSocketFrameAlignment = 32;

// Called once by the manager's initialisation.
void SetUpPools(TransportPools& pools, const GlobalConfig& config);
// Frees every buffer the pools hold and the allocators; buffers still handed out are the
// holders' to return first.
void TearDownPools(TransportPools& pools);

// Block sizes of the linear allocators for a configuration.
uint32_t FragmentedMessageBlockSize(const GlobalConfig& config);
uint32_t WorkerEventBlockSize(const GlobalConfig& config);
uint32_t WebSocketFrameBlockSize(const GlobalConfig& config);

// The state of LAN broadcast discovery: its socket and packet are made when a broadcast starts.
enum BroadcastState : int32_t
{
    kBroadcastStopped = 0,
    kBroadcastRunning = 1,
    kBroadcastStopRequested = 2,
};

struct BroadcastDiscovery
{
    DatagramSocket* socket;
    std::atomic<int32_t> state;
    TransportPacket* packet;  // the announcement's bytes (a plain buffer of packetLength bytes)
    uint32_t lastSend;        // transport clock of the last sending, or of the start
    uint32_t interval;
    uint16_t port;            // destination, network order
    uint16_t packetLength;
};
void ConstructBroadcastDiscovery(BroadcastDiscovery& discovery);
void ReleaseBroadcastDiscovery(BroadcastDiscovery& discovery);
