/*
 * Creates, hands out and takes back the transport's datagram buffers, and sizes the linear
 * allocators for its variable-size blocks. A buffer waits in the free queue as the payload of a
 * node: taking it parks the emptied node in spareNodes, and returning it fills a parked node
 * again, so steady traffic allocates nothing. SetUpPools has to come before the first take or
 * return and TearDownPools after the last, because the queues are created and destroyed there.
 */
#include "Modules/VIVERE/TransportPools.h"
#include <cstring>
#include "Modules/NetworkSockets/Socket.h"
#include "Modules/VIVERE/TransportConfig.h"
#include "Runtime/Jobs/AtomicQueue.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Memory/ThreadsafeLinearAllocator.h"

namespace
{
// Blocks a linear allocator may take from the system before its requests overflow to the
// temporary-overflow label; the first is taken at once.
const int32_t kLinearAllocatorMaxBlocks = 16;
// Sizes both the fragmented-message block and largestReassembledMessage, so the two stay in step:
// a MaxPacketSize of 1500 gives messages of up to 192000 bytes.
const uint32_t kMaxFragmentsPerMessage = 128;
const uint32_t kEventsWithoutSendLimit = 65535;

AtomicNode* NewNode(void* payload)
{
    AtomicNode* node = static_cast<AtomicNode*>(TOVAN_MALLOC_ALIGNED(kMemVivere, sizeof(AtomicNode), 16));
    node->next = nullptr;
    node->data[0] = payload;
    node->data[1] = node->data[2] = nullptr;
    return node;
}

// Builds the record at the start of one block and gives it a capacity of elementSize, not
// bufferSize, because the difference is the room kept for the record. Null means out of memory.
// The buffer is not yet counted as in use.
TransportPacket* NewPacketBuffer(const PacketPool& pool)
{
    void* memory = AllocateMemory(pool.bufferSize, 16, kMemVivere, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
    if (memory == nullptr)
        return nullptr;
    TransportPacket* packet = new (memory) TransportPacket;
    packet->next = packet->prev = nullptr;
    packet->referenceCount.store(0, std::memory_order_relaxed);
    packet->origin = 0;
    packet->capacity = pool.elementSize;
    packet->dataLength = 0;
    return packet;
}

// A count of 0 means no limit and nothing allocated ahead, so the first takes all allocate. A
// count of 500 puts 500 buffers in the free queue and sets limit to 500, which TakePacketBuffer
// itself does not enforce.
void SetUpPool(PacketPool& pool, uint16_t maxPacketSize, uint16_t count)
{
    pool.elementSize = maxPacketSize;
    pool.bufferSize = uint32_t(maxPacketSize) + kPacketRecordRoom;
    pool.limit = count != 0 ? count : PacketPool::kNoLimit;
    pool.inUse.store(0);
    pool.queued = CreateAtomicQueue(kMemVivere);
    pool.free = CreateAtomicQueue(kMemVivere);
    pool.spareNodes = CreateAtomicQueue(kMemVivere);
    // A buffer that cannot be had leaves its node empty; taking it then tries again.
    for (uint32_t i = 0; i < count; ++i)
        pool.free->Enqueue(NewNode(NewPacketBuffer(pool)));
}

// Empties a queue, freeing each payload that is a buffer and every node.
void DrainQueue(AtomicQueue* queue, bool payloadsAreBuffers)
{
    if (queue == nullptr)
        return;
    while (AtomicNode* node = queue->Dequeue())
    {
        if (payloadsAreBuffers)
            TOVAN_FREE(kMemVivere, node->data[0]);
        TOVAN_FREE(kMemVivere, node);
    }
    DestroyAtomicQueue(queue, kMemVivere);
}

// Spare nodes carry no buffer, so only the nodes of that queue are freed. The cleared pointers
// make a repeated call find nothing to drain.
void TearDownPool(PacketPool& pool)
{
    DrainQueue(pool.queued, true);
    DrainQueue(pool.free, true);
    DrainQueue(pool.spareNodes, false);
    pool.queued = pool.free = pool.spareNodes = nullptr;
}

ThreadsafeLinearAllocator* NewLinearAllocator(uint32_t blockSize, const char* name)
{
    // What these hold waits for the game to read it, however many frames that takes (the
    // transport keeps running while the game is paused).
    return TOVAN_NEW(ThreadsafeLinearAllocator, kMemVivere)(int32_t(blockSize), kLinearAllocatorMaxBlocks, name,
                                                            LinearAllocationLifetime::kUntilFreed);
}
}

TransportPacket* TakePacketBuffer(PacketPool& pool)
{
    TransportPacket* packet = nullptr;
    if (AtomicNode* node = pool.free->Dequeue())
    {
        packet = static_cast<TransportPacket*>(node->data[0]);
        // The payload is cleared before the node is parked, because another thread may dequeue the
        // node as soon as it is in spareNodes.
        node->SetPayload(0, nullptr);
        pool.spareNodes->Enqueue(node);
    }
    if (packet == nullptr)
        packet = NewPacketBuffer(pool);
    // Counts the buffers handed out, not those in existence, so a failed allocation leaves it
    // unchanged.
    if (packet != nullptr)
        pool.inUse.fetch_add(1, std::memory_order_relaxed);
    return packet;
}

// The record is reset before the buffer is queued, since another thread can take it right after
// that. The payload bytes and the address keep their old contents.
void ReturnPacketBuffer(PacketPool& pool, TransportPacket* packet)
{
    if (packet == nullptr)
        return;
    packet->next = packet->prev = nullptr;
    packet->referenceCount.store(0, std::memory_order_relaxed);
    packet->origin = 0;
    packet->dataLength = 0;
    // A buffer allocated while the free queue was empty left no node behind, so one may have to be
    // made here. With 2 buffers prepared and 3 taken, the third return adds a node, and the pool
    // then keeps 3 buffers until it is torn down.
    AtomicNode* node = pool.spareNodes->Dequeue();
    if (node == nullptr)
        node = NewNode(packet);
    else
        node->SetPayload(0, packet);
    pool.free->Enqueue(node);
    pool.inUse.fetch_sub(1, std::memory_order_relaxed);
}

uint32_t FragmentedMessageBlockSize(const GlobalConfig& config)
{
    return uint32_t(config.MaxPacketSize) * kMaxFragmentsPerMessage + kPacketRecordRoom;
}

// A configured limit of 0 is sized as 65535 events, not as an empty block.
uint32_t WorkerEventBlockSize(const GlobalConfig& config)
{
    const uint32_t events = config.ReactorMaximumSentMessages != 0 ? config.ReactorMaximumSentMessages : kEventsWithoutSendLimit;
    return events * uint32_t(sizeof(TransportEvent));
}

uint32_t WebSocketFrameBlockSize(const GlobalConfig& config)
{
    return 17 + FragmentedMessageBlockSize(config);
}

void SetUpPools(TransportPools& pools, const GlobalConfig& config)
{
    SetUpPool(pools.receive, config.MaxPacketSize, config.ReactorMaximumReceivedMessages);
    SetUpPool(pools.storage, config.MaxPacketSize, config.ReactorMaximumSentMessages);
    SetUpPool(pools.send, config.MaxPacketSize, config.ReactorMaximumSentMessages);
    pools.fragmentedMessages = NewLinearAllocator(FragmentedMessageBlockSize(config), "Received fragmented message allocator");
    pools.workerEvents = NewLinearAllocator(WorkerEventBlockSize(config), "Worker events allocator");
    pools.webSocketFrames = NewLinearAllocator(WebSocketFrameBlockSize(config), "web socket allocator");
    pools.largestReassembledMessage = uint32_t(config.MaxPacketSize) * kMaxFragmentsPerMessage;
}

void TearDownPools(TransportPools& pools)
{
    TearDownPool(pools.receive);
    TearDownPool(pools.storage);
    TearDownPool(pools.send);
    TOVAN_DELETE(pools.fragmentedMessages, kMemVivere);
    TOVAN_DELETE(pools.workerEvents, kMemVivere);
    TOVAN_DELETE(pools.webSocketFrames, kMemVivere);
    pools.fragmentedMessages = pools.workerEvents = pools.webSocketFrames = nullptr;
}

// The plain members have no initialisers of their own, so this has to run before anything reads
// the record.
void ConstructBroadcastDiscovery(BroadcastDiscovery& discovery)
{
    discovery.socket = nullptr;
    discovery.state.store(kBroadcastStopped);
    discovery.packet = nullptr;
    discovery.lastSend = discovery.interval = 0;
    discovery.port = discovery.packetLength = 0;
}

// Releases the two owned resources only; state, timing and port keep their last values.
void ReleaseBroadcastDiscovery(BroadcastDiscovery& discovery)
{
    // Through the virtual destructor: the socket closes its descriptor.
    TOVAN_DELETE(static_cast<Socket*>(discovery.socket), kMemVivere);
    TOVAN_FREE(kMemVivere, discovery.packet);
    discovery.socket = nullptr;
    discovery.packet = nullptr;
}
