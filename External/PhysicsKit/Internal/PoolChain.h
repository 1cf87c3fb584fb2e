#pragma once
// Pools of equal slots added one after another once a first pool is full, each twice the size of
// the one before up to a cap. Contact manifolds and pair algorithms taken from them lie packed in
// a few large blocks as a scene's pairs multiply, where one heap block each would scatter them
// among everything else the engine allocates and the narrow phase would wait on every one.
#include <cstddef>
#include <mutex>
#include <new>
#include <utility>
#include <vector>
#include <LinearMath/btPoolAllocator.h>

namespace pk
{
class PoolChain
{
public:
    // slotSize: each slot's size in bytes; slotsBefore: the slots of the pool the chain follows,
    // which its first pool doubles.
    PoolChain(int slotSize, int slotsBefore);
    ~PoolChain();
    PoolChain(const PoolChain&) = delete;
    PoolChain& operator=(const PoolChain&) = delete;

    // A pool with a free slot, a new one when every pool is full; null when the kit's allocator
    // has no room for the pool object or its block.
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

// Slots of one size for the library objects every actor or shape of the physics object owns (its
// body, its primitive shape), so that the narrow phase finds them side by side as it does when a
// program makes them one after another. Under a lock, as the heap it stands in for.
class ObjectPool
{
public:
    ObjectPool(int slotSize, int slotsBefore) : m_Chain(slotSize, slotsBefore), m_SlotSize(size_t(slotSize)) {}

    // The object in a slot, or from the library's own allocation when it is too large for one or
    // no slot can be had.
    template<class T, class... Args>
    T* make(Args&&... args)
    {
        if (sizeof(T) <= m_SlotSize)
            if (void* slot = allocate())
                return new (slot) T(std::forward<Args>(args)...);
        return new T(std::forward<Args>(args)...);
    }
    // Destroys an object of make(), or any other the library allocated itself.
    template<class T>
    void destroy(T* object)
    {
        if (!object)
            return;
        if (!owns(object))
        {
            delete object;
            return;
        }
        object->~T();
        release(object);
    }

private:
    void* allocate();
    bool owns(void* pointer);
    void release(void* pointer);

    std::mutex m_Lock;
    PoolChain m_Chain;
    size_t m_SlotSize;
};
} // namespace pk
