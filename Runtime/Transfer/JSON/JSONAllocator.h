#pragma once
// The memory of every JSON document, parse stack and print buffer: the engine allocator under
// the calling thread's temporary label. Stateless, so documents may share one instance; a
// document and everything in it belongs to the thread that made it.
#include <cstddef>
#include "Runtime/Memory/MemoryMacros.h"

class JSONAllocator
{
public:
    static const bool kNeedFree = true;

    void* Malloc(size_t size) { return TOVAN_MALLOC(kMemTempAlloc, size); }
    void* Realloc(void* block, size_t oldSize, size_t newSize) { return TOVAN_REALLOC(kMemTempAlloc, block, newSize); }
    static void Free(void* block) { TOVAN_FREE(kMemTempAlloc, block); }
};
