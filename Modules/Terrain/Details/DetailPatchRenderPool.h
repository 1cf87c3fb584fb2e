#pragma once
// The allocator of the detail renderers' mesh caches: map nodes come from one process-wide pool of
// 64-byte blocks (under "PoolAlloc"), made on first use and never destroyed, so that the caches'
// growing and shrinking every frame never reaches the general heap. Main thread only, like the
// renderers; the pool is made under a one-time guard.
#include <cstddef>
#include "Runtime/Memory/MemoryMacros.h"

class FixedBlockPool;

const int32_t kDetailPatchRenderBlockSize = 64;
FixedBlockPool& GetDetailPatchRenderPool();
void* AllocateDetailPatchRenderBlock();
void FreeDetailPatchRenderBlock(void* block);

template<class T>
class DetailPatchRenderAllocator
{
public:
    typedef T value_type;
    template<class U> struct rebind { typedef DetailPatchRenderAllocator<U> other; };

    DetailPatchRenderAllocator() noexcept = default;
    template<class U> DetailPatchRenderAllocator(const DetailPatchRenderAllocator<U>&) noexcept {}

    // Single nodes come from the pool; anything else (no map asks for it) from the pool's label.
    T* allocate(size_t n)
    {
        if (n == 1 && sizeof(T) <= size_t(kDetailPatchRenderBlockSize))
            return static_cast<T*>(AllocateDetailPatchRenderBlock());
        return static_cast<T*>(TOVAN_MALLOC_ALIGNED(kMemPoolAlloc, n * sizeof(T), 16));
    }
    void deallocate(T* p, size_t n) noexcept
    {
        if (n == 1 && sizeof(T) <= size_t(kDetailPatchRenderBlockSize))
            FreeDetailPatchRenderBlock(p);
        else
            TOVAN_FREE(kMemPoolAlloc, p);
    }
    template<class U> bool operator==(const DetailPatchRenderAllocator<U>&) const noexcept { return true; }
    template<class U> bool operator!=(const DetailPatchRenderAllocator<U>&) const noexcept { return false; }
};
