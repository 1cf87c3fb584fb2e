// Temporary routing straight to the system allocator, until the full manager lands.
#include "Runtime/Memory/MemoryMacros.h"
#include <cstdlib>
#include <cstring>
#include <malloc.h>

const char* GetMemLabelName(MemLabelIdentifier label)
{
    switch (label)
    {
#define MEM_LABEL(number, name) case number: return #name;
#include "Runtime/Memory/MemoryLabels.inc"
#undef MEM_LABEL
        default: return "Custom";
    }
}

static size_t EffectiveAlignment(size_t alignment) { return ((alignment - 1) | 15) + 1; }

void* AllocateMemory(size_t size, size_t alignment, MemLabelIdentifier, AllocateOptions, const char*, int)
{
    if (size == 0)
        size = 1;
    alignment = EffectiveAlignment(alignment);
    if (size > SIZE_MAX - alignment - 65536)
        return nullptr;
    void* p = nullptr;
    if (posix_memalign(&p, alignment, size) != 0)
        return nullptr;
    return p;
}

void* AllocateMemoryLabelFirst(size_t size, MemLabelIdentifier label, size_t alignment, const char* file, int line)
{
    return AllocateMemory(size, alignment, label, kAllocateOptionNone, file, line);
}

void* AllocateMemoryZeroed(size_t count, size_t elementSize, size_t alignment, MemLabelIdentifier label, AllocateOptions options, const char* file, int line)
{
    if (elementSize != 0 && count > SIZE_MAX / elementSize)
        return nullptr;
    void* p = AllocateMemory(count * elementSize, alignment, label, options, file, line);
    if (p)
        memset(p, 0, count * elementSize);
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
    if (EffectiveAlignment(alignment) <= 16)
        return realloc(ptr, size);
    void* p = AllocateMemory(size, alignment, label, options, file, line);
    if (p == nullptr)
        return nullptr;
    size_t old = malloc_usable_size(ptr);
    memcpy(p, ptr, old < size ? old : size);
    free(ptr);
    return p;
}

void FreeMemory(void* ptr, MemLabelIdentifier)
{
    free(ptr);
}
