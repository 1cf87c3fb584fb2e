/*
 * Asks the memory manager on each call; nothing is cached here.
 */
#include "Runtime/Core/Services/MemoryTotals.h"
#include "Runtime/Memory/MemoryManager.h"

size_t GetTotalAllocatedMemory()
{
    return GetMemoryManager().GetTotalAllocatedMemory();
}
