#pragma once
// Native staging storage for the elements of a script array field while a reading kind reads
// them: sized exactly to the count found in the data (one allocation per field) from the calling
// thread's temporary memory, then copied or converted into the managed array in one go.
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Memory/STLAllocator.h"

// Never shared: a staging array belongs to the thread that runs the transfer.
template<class T>
using StagingVector = std::vector<T, stl_allocator<T, kMemTempAlloc, 16>>;

template<class T>
dynamic_array<T> MakeStagingArray()
{
    return dynamic_array<T>(kMemTempAlloc);
}

// Sets the size to n (callers pass a count already checked to be 0 or more). Growth allocates
// exactly n with `exact`, else twice the room (or n when that is larger); storage the array does
// not own is copied into an owned block and left untouched. New elements are zero.
template<class T>
void ResizeInitialized(dynamic_array<T>& array, int64_t n, bool exact)
{
    size_t room = array.capacity();
    size_t count = size_t(n);
    if (count > room)
    {
        size_t grown = exact || count >= 2 * room ? count : 2 * room;
        if (!array.reserve(grown))
            return;
    }
    if constexpr (std::is_trivially_copyable_v<T>)
    {
        // Plain values: one clear of the new range instead of a constructor call per element.
        size_t old = array.size();
        array.resize_uninitialized(count);
        if (array.size() == count && count > old)
            memset(static_cast<void*>(array.data() + old), 0, (count - old) * sizeof(T));
    }
    else
        array.resize_initialized(count, T());
}

// Size and capacity both n afterwards unless the size already was n; a vector that must grow or
// shrink moves to a block of exactly n elements (new ones default), the old block freed.
template<class T, class A>
void VectorResizeExact(std::vector<T, A>& vector, uint32_t n)
{
    if (n == vector.size())
        return;
    if (n > vector.size() && vector.capacity() == n)
    {
        vector.resize(n);
        return;
    }
    std::vector<T, A> exact;
    exact.reserve(n);
    size_t kept = n < vector.size() ? n : vector.size();
    exact.insert(exact.end(), vector.begin(), vector.begin() + kept);
    exact.resize(n);
    vector.swap(exact);
}
