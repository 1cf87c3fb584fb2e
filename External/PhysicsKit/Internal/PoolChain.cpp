#include "External/PhysicsKit/Internal/PoolChain.h"

#include <algorithm>
#include "External/PhysicsKit/Internal/KitAlloc.h"

namespace pk
{
PoolChain::PoolChain(int slotSize, int firstSlots)
    : m_SlotSize(slotSize), m_NextSlots(std::clamp(firstSlots * 2, 1, kMaxSlotsPerPool))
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
} // namespace pk
