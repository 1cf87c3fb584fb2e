#include "External/PhysicsKit/Internal/PoolChain.h"

#include <algorithm>
#include "External/PhysicsKit/Internal/KitAlloc.h"

namespace pk
{
namespace
{
// More than the library adds to an aligned block: the pointer to the block's start and up to 15
// bytes of alignment.
constexpr size_t kAlignmentRoom = 64;
}

PoolChain::PoolChain(int slotSize, int slotsBefore)
    : m_SlotSize(slotSize), m_NextSlots(std::clamp(slotsBefore * 2, 1, kMaxSlotsPerPool))
{
}

PoolChain::~PoolChain()
{
    for (btPoolAllocator* pool : m_Pools)
        kitDelete(pool);
}

btPoolAllocator* PoolChain::withRoom()
{
    for (btPoolAllocator* pool : m_Pools)
        if (pool->getFreeCount() > 0)
            return pool;
    // The library's pool writes its free list through its block from its constructor without
    // looking at it, so the block is set aside first: no room for it means no pool, and the caller
    // takes the heap as when there is no room for the pool object. The library asks for the block
    // and room to align it.
    ReservedLibraryBlock block(size_t(m_SlotSize) * size_t(m_NextSlots) + kAlignmentRoom);
    if (!block)
        return nullptr;
    btPoolAllocator* pool = kitNew<btPoolAllocator>(m_SlotSize, m_NextSlots);
    if (!pool)
        return nullptr;
    m_Pools.push_back(pool);
    m_NextSlots = std::min(m_NextSlots * 2, kMaxSlotsPerPool);
    return pool;
}

btPoolAllocator* PoolChain::owner(void* pointer)
{
    for (btPoolAllocator* pool : m_Pools)
        if (pool->validPtr(pointer))
            return pool;
    return nullptr;
}

void* ObjectPool::allocate()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    btPoolAllocator* pool = m_Chain.withRoom();
    return pool ? pool->allocate(int(m_SlotSize)) : nullptr;
}

bool ObjectPool::owns(void* pointer)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Chain.owner(pointer) != nullptr;
}

void ObjectPool::release(void* pointer)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    if (btPoolAllocator* pool = m_Chain.owner(pointer))
        pool->freeMemory(pointer);
}
} // namespace pk
