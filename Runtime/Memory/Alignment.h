#pragma once
// Rounding sizes and addresses to an alignment, which must be a power of two. The caller keeps
// value + alignment - 1 within the type (sizes from outside are checked before they get here).
#include <cstddef>
#include <cstdint>

constexpr size_t AlignUp(size_t value, size_t alignment) { return (value + (alignment - 1)) & ~(alignment - 1); }
constexpr size_t AlignDown(size_t value, size_t alignment) { return value & ~(alignment - 1); }

template<class T>
inline T* AlignUp(T* pointer, size_t alignment)
{
    return reinterpret_cast<T*>(AlignUp(reinterpret_cast<uintptr_t>(pointer), alignment));
}
