/*
 * Allocates and frees semaphores; both functions have to name the same memory label.
 */
#include "Runtime/Jobs/SemaphoreAllocation.h"
#include "Runtime/Memory/MemoryMacros.h"

Semaphore* CreateSemaphore()
{
    return TOVAN_NEW_ALIGNED(Semaphore, kMemThread, 16)();
}

void DestroySemaphore(Semaphore* semaphore)
{
    TOVAN_DELETE(semaphore, kMemThread);
}
