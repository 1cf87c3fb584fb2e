#pragma once
// Standard-library allocator that carries its memory label as a template argument, so standard
// containers allocate through the memory manager like everything else.
#include <cstddef>
#include "Runtime/Memory/MemoryMacros.h"

template<class T, MemLabelIdentifier Label = kMemSTL, size_t Align = 16>
class stl_allocator
{
public:
    typedef T value_type;
    // The older allocator vocabulary, which some containers (sparsehash) still require.
    typedef T* pointer;
    typedef const T* const_pointer;
    typedef T& reference;
    typedef const T& const_reference;
    typedef size_t size_type;
    typedef ptrdiff_t difference_type;
    template<class U> struct rebind { typedef stl_allocator<U, Label, Align> other; };

    stl_allocator() noexcept = default;
    template<class U> stl_allocator(const stl_allocator<U, Label, Align>&) noexcept {}

    T* allocate(size_t n)
    {
        size_t align = alignof(T) > Align ? alignof(T) : Align;
        return static_cast<T*>(AllocateMemory(n * sizeof(T), align, Label, kAllocateOptionNone, __FILE__, __LINE__));
    }
    void deallocate(T* p, size_t) noexcept { FreeMemory(p, Label); }
    size_t max_size() const noexcept { return size_t(-1) / sizeof(T); }
    template<class U, class... Args> void construct(U* p, Args&&... args) { new (p) U(std::forward<Args>(args)...); }
    template<class U> void destroy(U* p) { p->~U(); }

    template<class U> bool operator==(const stl_allocator<U, Label, Align>&) const noexcept { return true; }
    template<class U> bool operator!=(const stl_allocator<U, Label, Align>&) const noexcept { return false; }
};
