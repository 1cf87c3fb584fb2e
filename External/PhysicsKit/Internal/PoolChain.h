#pragma once
// Pools of equal slots added one after another once a first pool is full, each twice the size of
// the one before up to a cap. Contact manifolds and pair algorithms taken from them lie packed in
// a few large blocks as a scene's pairs multiply, where one heap block each would scatter them
// among everything else the engine allocates and the narrow phase would wait on every one.
#include <cstddef>
#include <vector>
#include <LinearMath/btPoolAllocator.h>

namespace pk
{
class PoolChain
{
public:
    // slotSize: the first pool's element size; firstSlots: the first pool's slot count, which the
    // first added pool doubles.
    PoolChain(int slotSize, int firstSlots);
    ~PoolChain();
    PoolChain(const PoolChain&) = delete;
    PoolChain& operator=(const PoolChain&) = delete;

    // A pool with a free slot, a new one when every pool is full; null when the kit's allocator
    // has no room for the pool object.
    btPoolAllocator* withRoom();
    // The pool whose block holds the pointer, or null.
    btPoolAllocator* owner(void* pointer);
    size_t poolCount() const { return m_Pools.size(); }

    // The largest pool added, in slots.
    static constexpr int kMaxSlotsPerPool = 8192;

private:
    int m_SlotSize;
    int m_NextSlots;
    std::vector<btPoolAllocator*> m_Pools;
};
} // namespace pk
