/*
 * Pools the records that hold a playable's input and output ports, with one lock-free free list
 * per size class. Taking a record pops one, or creates it and raises the refill flag; growing
 * moves the ports to a record of the next class. TopUpPlayablePorts reads that flag and restocks
 * the empty lists. The created counts drive the refill size, while the in-use counts follow each
 * take and return.
 */
#include "Runtime/Director/PlayablePorts.h"
#include <atomic>
#include <cstddef>
#include "Runtime/Jobs/AtomicStack.h"
#include "Runtime/Memory/MemoryMacros.h"

PlayablePorts::PlayablePorts(int32_t cls) : inputs(kMemDynamicArray), outputs(kMemDynamicArray), sizeClass(cls)
{
    link.next = nullptr;
    // Class 0 reserves 4 ports a side, class 1 reserves 8 and class 4 reserves 64.
    inputs.reserve(size_t(4) << cls);
    outputs.reserve(size_t(4) << cls);
}

namespace
{
struct PortPool
{
    float growthFactor = 1.0f;
    std::atomic<int32_t> refillNeeded{0};
    std::atomic<int32_t> created[kPlayablePortClassCount] = {};
    std::atomic<int32_t> inUse[kPlayablePortClassCount] = {};
    AtomicStack freeList[kPlayablePortClassCount];
};
PortPool s_Pool;

PlayablePorts* PortsOfLink(AtomicNode* link)
{
    static_assert(offsetof(PlayablePorts, link) == 0, "the link is the record's first field");
    return reinterpret_cast<PlayablePorts*>(link);
}

PlayablePorts* NewPorts(int32_t sizeClass)
{
    s_Pool.created[sizeClass].fetch_add(1, std::memory_order_relaxed);
    return TOVAN_NEW(PlayablePorts, kMemDirector)(sizeClass);
}
}

void CreatePlayablePortPool()
{
    for (int32_t c = 0; c < kPlayablePortClassCount; ++c)
    {
        s_Pool.created[c].store(0, std::memory_order_relaxed);
        s_Pool.inUse[c].store(0, std::memory_order_relaxed);
    }
    s_Pool.growthFactor = 1.0f;
    s_Pool.refillNeeded.store(0, std::memory_order_relaxed);
}

void DestroyPlayablePortPool()
{
    for (AtomicStack& stack : s_Pool.freeList)
    {
        AtomicNode* link = stack.PopAll();
        while (link != nullptr)
        {
            // Read before the delete, because the link is part of the record being freed.
            AtomicNode* next = link->next;
            TOVAN_DELETE(PortsOfLink(link), kMemDirector);
            link = next;
        }
    }
}

PlayablePorts* TakePlayablePorts(int32_t sizeClass)
{
    AtomicNode* link = s_Pool.freeList[sizeClass].Pop();
    PlayablePorts* ports;
    if (link != nullptr)
    {
        ports = PortsOfLink(link);
    }
    else
    {
        ports = NewPorts(sizeClass);
        // Only a miss raises the flag, so frames served wholly from the lists cost the top-up a
        // single load.
        s_Pool.refillNeeded.store(1, std::memory_order_release);
    }
    s_Pool.inUse[sizeClass].fetch_add(1, std::memory_order_relaxed);
    ports->inputs.resize_uninitialized(0);
    ports->outputs.resize_uninitialized(0);
    return ports;
}

void ReturnPlayablePorts(PlayablePorts* ports)
{
    // The class is read while the record is still the caller's; after the push another thread may
    // take it.
    s_Pool.inUse[ports->sizeClass].fetch_sub(1, std::memory_order_relaxed);
    s_Pool.freeList[ports->sizeClass].Push(&ports->link);
}

PlayablePorts* GrowPlayablePorts(PlayablePorts* ports)
{
    // The largest class has no successor, so its arrays double, for example from 64 to 128. The
    // record keeps its class and returns to the same list with the added room.
    if (ports->sizeClass == kPlayablePortClassCount - 1)
    {
        ports->inputs.reserve(ports->inputs.capacity() * 2);
        ports->outputs.reserve(ports->outputs.capacity() * 2);
        return ports;
    }
    PlayablePorts* larger = TakePlayablePorts(ports->sizeClass + 1);
    larger->inputs.assign(ports->inputs.begin(), ports->inputs.end());
    larger->outputs.assign(ports->outputs.begin(), ports->outputs.end());
    // Given back only after both sides are copied, since another thread may reuse it at once. The
    // caller must drop its old pointer and keep the returned one.
    ReturnPlayablePorts(ports);
    return larger;
}

void TopUpPlayablePorts()
{
    if (s_Pool.refillNeeded.load(std::memory_order_acquire) == 0)
        return;
    for (int32_t c = 0; c < kPlayablePortClassCount; ++c)
    {
        AtomicStack& stack = s_Pool.freeList[c];
        const int32_t created = s_Pool.created[c].load(std::memory_order_relaxed);
        // A class that never created a record gets no spares, and one with any free record left is
        // skipped.
        if (created <= 0 || !stack.IsEmpty())
            continue;
        // With 3 created and a factor of 1.0, this adds 3 spares. NewPorts counts them too, so the
        // next refill of that class adds at least 6; the count is read before the loop so that it
        // cannot chase itself.
        const int32_t spares = int32_t(float(created) * s_Pool.growthFactor);
        for (int32_t i = 0; i < spares; ++i)
            stack.Push(&NewPorts(c)->link);
    }
    s_Pool.refillNeeded.store(0, std::memory_order_release);
}

int32_t PlayablePortsInUse()
{
    int32_t sum = 0;
    for (const std::atomic<int32_t>& count : s_Pool.inUse)
        sum += count.load(std::memory_order_relaxed);
    // The counters are loaded one by one, so the sum is exact only while no thread takes or
    // returns records.
    return sum;
}

int32_t PlayablePortsCreated(int32_t sizeClass)
{
    return s_Pool.created[sizeClass].load(std::memory_order_relaxed);
}
