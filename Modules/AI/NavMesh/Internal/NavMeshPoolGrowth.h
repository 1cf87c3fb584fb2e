#pragma once
// Growth of the store's pools (tiles, links, connections): doubling, 4 entries the first time.
#include <cstdint>
#include "Runtime/Memory/MemoryMacros.h"

namespace Tovan
{
// False when the doubled count would overflow or pass limit, or the memory cannot be had; the
// old block then stays as it was.
template<class T>
bool GrowPool(T*& pool, int32_t capacity, uint32_t limit, int32_t& newCapacity)
{
    const int64_t doubled = capacity == 0 ? 4 : int64_t(capacity) * 2;
    if (doubled <= capacity || doubled > int64_t(limit) || doubled > INT32_MAX)
        return false;
    void* grown = ReallocateMemory(pool, size_t(doubled) * sizeof(T), 16, kMemAI, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
    if (grown == nullptr)
        return false;
    pool = static_cast<T*>(grown);
    newCapacity = int32_t(doubled);
    return true;
}
} // namespace Tovan
