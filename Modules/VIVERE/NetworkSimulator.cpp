/*
 * Drops or delays a connection's datagrams before they are passed on. Simulate draws the loss,
 * then a delay, and copies a held datagram into a block from the free list, which TakeBlock
 * refills a whole chunk at a time; the block then joins the wheel slot in which its arrival falls.
 * A worker calls TakeDueSlot until it answers null, deals with each list and hands it to
 * ReleaseSlot, which puts the blocks back on the free list. Nothing here locks the lists, so calls
 * on one simulator must not overlap.
 */
#include "Modules/VIVERE/NetworkSimulator.h"
#include <cmath>
#include <cstring>
#include <new>
#include "Modules/VIVERE/TransportClock.h"
#include "Modules/VIVERE/TransportHost.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
const uint32_t kHeldHeaderRoom = 160;
static_assert(sizeof(HeldDatagram) <= kHeldHeaderRoom, "a held datagram's header fits the room kept for it");

void InitHead(TimerListNode& head)
{
    head.next = head.prev = &head;
}
}

NetworkSimulator::NetworkSimulator(uint32_t largestPacket, uint32_t blocksPerChunk, uint32_t resolution, uint32_t largestDelay)
    : m_LargestPacket(largestPacket)
    , m_BlockSize(largestPacket + kHeldHeaderRoom)
    , m_LargestDelay(largestDelay)
{
    m_BlockSize = (m_BlockSize + 15u) & ~15u;
    // Block and chunk sizes are both multiples of 16, so the chunk exceeds the blocks asked for by
    // at least the 16 bytes its link needs. A largest packet of 1500 gives blocks of 1660, rounded
    // to 1664; 10 of them take 16640 bytes and the chunk becomes 20480, which holds 12.
    m_ChunkSize = ((blocksPerChunk * m_BlockSize) / 4096 + 1) * 4096;
    InitHead(m_FreeBlocks);
    const uint32_t step = resolution != 0 ? resolution : 1;
    for (DelayWheel& wheel : m_Wheels)
    {
        // One slot more than the whole ticks in the largest delay: 100 at a resolution of 10 gives
        // 11 slots, so a datagram 10 ticks ahead does not wrap onto the current slot.
        wheel.slotCount = largestDelay / step + 1;
        wheel.resolution = step;
        wheel.current = 0;
        wheel.nextDue = GetTimeMs();
        wheel.slots = static_cast<TimerListNode*>(TOVAN_MALLOC_ALIGNED(kMemVivere, sizeof(TimerListNode) * wheel.slotCount, 16));
        for (uint32_t i = 0; i < wheel.slotCount; ++i)
        {
            new (&wheel.slots[i]) TimerListNode();
            InitHead(wheel.slots[i]);
        }
    }
}

NetworkSimulator::~NetworkSimulator()
{
    for (DelayWheel& wheel : m_Wheels)
    {
        for (uint32_t i = 0; i < wheel.slotCount; ++i)
            ReleaseSlot(&wheel.slots[i]);
        TOVAN_FREE(kMemVivere, wheel.slots);
    }
    // Chunks go last because every block, held or free, lies inside one.
    while (m_Chunks != nullptr)
    {
        void* next = *static_cast<void**>(m_Chunks);
        TOVAN_FREE(kMemVivere, m_Chunks);
        m_Chunks = next;
    }
}

void NetworkSimulator::GrowPool()
{
    uint8_t* chunk = static_cast<uint8_t*>(AllocateMemory(m_ChunkSize, 16, kMemVivere, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
    if (chunk == nullptr)
        return;
    *reinterpret_cast<void**>(chunk) = m_Chunks;
    m_Chunks = chunk;
    // Starting at 16 spares the link and keeps the blocks aligned to 16 bytes.
    for (uint32_t at = 16; at + m_BlockSize <= m_ChunkSize; at += m_BlockSize)
    {
        HeldDatagram* block = new (chunk + at) HeldDatagram();
        PushFront(m_FreeBlocks, block->node);
    }
}

HeldDatagram* NetworkSimulator::TakeBlock()
{
    if (m_FreeBlocks.next == &m_FreeBlocks)
        GrowPool();
    if (m_FreeBlocks.next == &m_FreeBlocks)
        return nullptr;
    TimerListNode* node = m_FreeBlocks.next;
    node->Unlink();
    // The cast holds only while node is the first member of HeldDatagram.
    HeldDatagram* block = reinterpret_cast<HeldDatagram*>(node);
    memset(static_cast<void*>(block), 0, sizeof(HeldDatagram));
    return block;
}

bool NetworkSimulator::SimulateOutgoing(TransportConnection& connection, const uint8_t* data, uint32_t length)
{
    SimulatorState* state = connection.simulator.load(std::memory_order_acquire);
    if (state == nullptr)
        return false;
    return Simulate(connection, data, length, m_Wheels[kOutgoing], state->OutgoingMinDelay, state->OutgoingMeanDelay, state->lastOutgoing);
}

bool NetworkSimulator::SimulateIncoming(TransportConnection& connection, const uint8_t* data, uint32_t length, uint32_t wheel)
{
    SimulatorState* state = connection.simulator.load(std::memory_order_acquire);
    if (state == nullptr || wheel == kOutgoing || wheel >= kWheelCount)
        return false;
    return Simulate(connection, data, length, m_Wheels[wheel], state->IncomingMinDelay, state->IncomingMeanDelay, state->lastIncoming);
}

bool NetworkSimulator::Simulate(TransportConnection& connection, const uint8_t* data, uint32_t length, DelayWheel& wheel, int32_t minDelay,
                                int32_t meanDelay, uint32_t& last)
{
    if (length > m_LargestPacket)
    {
        ErrorStringFormat("packet length too big; packet length {%d}, max length {%zu}", int(length), size_t(m_LargestPacket));
        return false;
    }
    const SimulatorState& state = *connection.simulator.load(std::memory_order_acquire);
    // The comparison is strict, so a loss of 0 drops nothing. A lost datagram answers true, which
    // tells the caller that it has been dealt with.
    if (state.LossPercent > float(NextRandom()) * (1.0f / 4294967296.0f) * 100.0f)
        return true;
    // The minimum plus an exponentially distributed extra delay whose mean is mean − min.
    const double v = double(NextRandom()) / 4294967295.0;
    // At v = 1 the logarithm would be infinite, and multiplied by a zero spread (mean equal to
    // minimum) it would give NaN. With minimum 50, mean 80 and v = 0.5, extra is 0.693 and the
    // delay 70.
    const double extra = v >= 1.0 ? double(m_LargestDelay) : -std::log(1.0 - v);
    double drawn = double(minDelay) + double(meanDelay - minDelay) * extra;
    if (drawn < 0.0)
        drawn = 0.0;
    // Clamped before the cast, since converting a double outside the range of uint32_t is
    // undefined.
    uint32_t delay = drawn >= double(m_LargestDelay) ? m_LargestDelay : uint32_t(drawn);
    if (delay / wheel.resolution == 0)
        return false;
    const uint32_t now = GetTimeMs();
    // Waits for the previous arrival if that is later: at time 1000 with a delay of 20 and last at
    // 1050, the delay becomes 50.
    if (last != 0 && IsNewer32(last, now + delay))
        delay = last - now;
    // 0 means that nothing was scheduled, so an arrival that wraps to 0 is stored as 1.
    last = now + delay != 0 ? now + delay : 1;
    HeldDatagram* block = TakeBlock();
    if (block == nullptr)
        return false;
    memcpy(&block->address, &connection.peerAddress, sizeof(block->address));
    block->addressLength = connection.peerAddressLength;
    block->hostId = connection.hostId;
    block->connectionId = connection.id;
    block->length = length;
    memcpy(block->Bytes(), data, length);
    // Counted from the time the wheel's current slot comes due, not from now: a wheel that its
    // worker has not turned for a while lags the clock, and counting from now would let a later
    // datagram with a shorter remaining delay land before an earlier one.
    const uint32_t arrival = now + delay;
    const uint32_t ahead = IsNewer32(arrival, wheel.nextDue) ? arrival - wheel.nextDue : 0;
    // With nextDue 1000 and resolution 10, an arrival at 1035 is 35 ahead and goes 3 slots past
    // the current one.
    uint32_t ticks = ahead / wheel.resolution;
    // Without this limit the modulo would wrap a far arrival round to an early slot.
    if (ticks >= wheel.slotCount)
        ticks = wheel.slotCount - 1;
    const uint32_t slot = (wheel.current + ticks) % wheel.slotCount;
    PushFront(wheel.slots[slot], block->node);
    return true;
}

TimerListNode* NetworkSimulator::TakeDueSlot(uint32_t index)
{
    DelayWheel& wheel = m_Wheels[index];
    if (!IsNewer32(GetTimeMs(), wheel.nextDue))
        return nullptr;
    // Once current moves on, this slot is the farthest one ahead, so a datagram with the longest
    // delay can land in it. Send and release the list before simulating more on this wheel, or
    // that datagram is recycled unsent.
    TimerListNode* list = &wheel.slots[wheel.current];
    wheel.current = (wheel.current + 1) % wheel.slotCount;
    // Adding one tick, not jumping to the present, lets a late worker collect each missed slot in
    // turn.
    wheel.nextDue += wheel.resolution;
    return list;
}

void NetworkSimulator::ReleaseSlot(TimerListNode* list)
{
    while (list->next != list)
    {
        TimerListNode* node = list->next;
        node->Unlink();
        PushFront(m_FreeBlocks, *node);
    }
}
