#include "Runtime/Memory/SystemHeapSetup.h"
#include <cstdlib>
#include <cstring>
#include <malloc.h>

namespace
{
// Blocks below this are taken from the heap, not mapped one by one: the largest value the C library
// lets its own threshold rise to. Free memory above the heap's top is returned beyond the second.
const int kMapThresholdBytes = 32 * 1024 * 1024;
const int kTrimThresholdBytes = 64 * 1024 * 1024;
// The C library gives each new thread an arena of its own up to eight per core, and every arena
// keeps the pages its thread once wrote. Most engine threads allocate little and wait: a few
// arenas shared between them keep their memory together, while the main thread keeps its own.
const int kMaxThreadArenas = 4;

bool EnvironmentTunesHeap()
{
    if (std::getenv("MALLOC_MMAP_THRESHOLD_") != nullptr || std::getenv("MALLOC_TRIM_THRESHOLD_") != nullptr
        || std::getenv("MALLOC_TOP_PAD_") != nullptr || std::getenv("MALLOC_ARENA_MAX") != nullptr)
        return true;
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    return tunables != nullptr && std::strstr(tunables, "glibc.malloc.") != nullptr;
}

// A block of this size comes from the calling thread's arena and goes back into it when freed,
// as this file's heap set-up arranges; not so when the environment tunes the heap.
bool ArenaHolds(size_t bytes)
{
    return bytes != 0 && bytes < size_t(kMapThresholdBytes) && !EnvironmentTunesHeap();
}
}

void KeepFreedSystemMemory()
{
    if (EnvironmentTunesHeap())
        return;
    // Setting either value stops the library from raising its mapping threshold by itself, so both
    // are set together.
    mallopt(M_MMAP_THRESHOLD, kMapThresholdBytes);
    mallopt(M_TRIM_THRESHOLD, kTrimThresholdBytes);
}

void BoundThreadHeapArenas()
{
    if (EnvironmentTunesHeap())
        return;
    mallopt(M_ARENA_MAX, kMaxThreadArenas);
}

int MaxThreadHeapArenas() { return kMaxThreadArenas; }

void ReserveThreadSystemHeap(size_t bytes)
{
    if (!ArenaHolds(bytes))
        return;
    // Below the mapping threshold the block comes from this thread's arena, which grows to hold it;
    // freed, it joins the arena's free top. The arena keeps its grown size, so later allocations
    // up to it need no system call. The volatile pointer keeps the compiler from dropping the pair.
    void* volatile block = std::malloc(bytes);
    std::free(block);
}
