// The allocation entry points and the global new and delete. They live in one translation unit
// so that a program that allocates at all also links the global operator overrides.
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/BucketAllocator.h"
#include "Runtime/Memory/DualThreadAllocator.h"
#include <cstdlib>
#include <cstring>
#include <malloc.h>

#if TOVAN_SYSTEM_ALLOCATOR

// Sanitizer builds: straight to the system allocator, so that the sanitizer sees every block.
void* AllocateMemory(size_t size, size_t alignment, MemLabelIdentifier, AllocateOptions options, const char*, int)
{
    if (size == 0)
        size = 1;
    alignment = EffectiveAlignment(alignment);
    if (!CheckAllocationSize(size, alignment, options))
        return nullptr;
    void* p = nullptr;
    if (posix_memalign(&p, alignment, size) != 0)
        return nullptr;
    return p;
}

void* ReallocateMemory(void* ptr, size_t size, size_t alignment, MemLabelIdentifier label, AllocateOptions options, const char* file, int line)
{
    if (ptr == nullptr)
        return AllocateMemory(size, alignment, label, options, file, line);
    if (size == 0)
    {
        free(ptr);
        return nullptr;
    }
    alignment = EffectiveAlignment(alignment);
    if (!CheckAllocationSize(size, alignment, options))
        return nullptr;
    if (alignment <= kDefaultMemoryAlignment)
        return realloc(ptr, size);
    void* p = AllocateMemory(size, alignment, label, options, file, line);
    if (p == nullptr)
        return nullptr;
    size_t oldSize = malloc_usable_size(ptr);
    memcpy(p, ptr, oldSize < size ? oldSize : size);
    free(ptr);
    return p;
}

void FreeMemory(void* ptr, MemLabelIdentifier)
{
    free(ptr);
}

#else

namespace
{
// Far below the sizes the overflow guard refuses.
const size_t kFamilyFastPathMaxSize = SIZE_MAX >> 1;
}

// Most requests are small blocks that the calling thread's own lists in the bucket allocator
// serve, or blocks of a family's heaps with the default alignment. Both paths are taken here,
// without the manager's calls and checks in front of them: a label with a family is in range and
// the manager active, and these sizes pass the overflow guard.
void* AllocateMemory(size_t size, size_t alignment, MemLabelIdentifier label, AllocateOptions options, const char* file, int line)
{
    MemoryManager& manager = GetMemoryManager();
    if (alignment <= kDefaultMemoryAlignment)
    {
        if (DualThreadAllocator* family = manager.SmallBlocksFamilyFor(label))
        {
            if (size - 1 < DualThreadAllocator::kBucketMaxSize)
            {
                if (void* p = manager.GetBucketAllocator()->AllocateFromThreadCache(size))
                    return p;
            }
            else if (size != 0 && size <= kFamilyFastPathMaxSize)
            {
                void* p = family->AllocateFromHeaps(size, kDefaultMemoryAlignment);
                if (p == nullptr)
                    manager.ReportFailedAllocation(size, kDefaultMemoryAlignment, label, options, file, line);
                return p;
            }
        }
    }
    return manager.Allocate(size, alignment, label, options, file, line);
}

void* ReallocateMemory(void* ptr, size_t size, size_t alignment, MemLabelIdentifier label, AllocateOptions options, const char* file, int line)
{
    return GetMemoryManager().Reallocate(ptr, size, alignment, label, options, file, line);
}

void FreeMemory(void* ptr, MemLabelIdentifier label)
{
    if (ptr == nullptr)
        return;
    MemoryManager& manager = GetMemoryManager();
    if (DualThreadAllocator* family = manager.SmallBlocksFamilyFor(label))
    {
        BucketAllocator* bucket = manager.GetBucketAllocator();
        if (bucket->ReleaseToThreadCache(ptr))
            return;
        // The manager's own order for such labels: the bucket allocator, the family's heaps, then
        // whoever else owns the block.
        if (!bucket->Contains(ptr) && family->TryDeallocateFromHeaps(ptr))
            return;
    }
    manager.Deallocate(ptr, label);
}

// The global new and delete go through the manager under "NewDelete" and never throw: an
// exhausted system gives the out-of-memory report and null.
void* operator new(size_t size)
{
    return AllocateMemory(size == 0 ? 4 : size, kDefaultMemoryAlignment, kMemNewDelete, kAllocateOptionNone, "Overloaded New", 0);
}

void* operator new[](size_t size)
{
    return AllocateMemory(size == 0 ? 4 : size, kDefaultMemoryAlignment, kMemNewDelete, kAllocateOptionNone, "Overloaded New[]", 0);
}

void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    return AllocateMemory(size, kDefaultMemoryAlignment, kMemNewDelete, kAllocateOptionNone, "Overloaded New", 0);
}

void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return AllocateMemory(size, kDefaultMemoryAlignment, kMemNewDelete, kAllocateOptionNone, "Overloaded New[]", 0);
}

void operator delete(void* p) noexcept { FreeMemory(p, kMemNewDelete); }
void operator delete[](void* p) noexcept { FreeMemory(p, kMemNewDelete); }
void operator delete(void* p, const std::nothrow_t&) noexcept { FreeMemory(p, kMemNewDelete); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { FreeMemory(p, kMemNewDelete); }
// The compiler calls the sized forms for most deletes; they must reach the same allocator.
void operator delete(void* p, size_t) noexcept { FreeMemory(p, kMemNewDelete); }
void operator delete[](void* p, size_t) noexcept { FreeMemory(p, kMemNewDelete); }

#endif

void* AllocateMemoryLabelFirst(size_t size, MemLabelIdentifier label, size_t alignment, const char* file, int line)
{
    return AllocateMemory(size, alignment, label, kAllocateOptionNone, file, line);
}

void* AllocateMemoryZeroed(size_t count, size_t elementSize, size_t alignment, MemLabelIdentifier label, AllocateOptions options, const char* file, int line)
{
    size_t size = 0;
    if (__builtin_mul_overflow(count, elementSize, &size))
    {
        // Reported like any other size that cannot be served.
        (void)CheckAllocationSize(SIZE_MAX, alignment, options);
        return nullptr;
    }
    void* p = AllocateMemory(size, alignment, label, options, file, line);
    if (p != nullptr)
        memset(p, 0, size);
    return p;
}
