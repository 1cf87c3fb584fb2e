/*
 * Keeps two replaceable queries in atomic pointers, so one thread may install a query while
 * another asks; each getter loads its pointer once and calls that copy, or uses a built-in answer
 * when it is null.
 */
#include "Runtime/Shaders/GraphicsHooks.h"
#include <atomic>
#include <unistd.h>

namespace
{
std::atomic<ActiveColorSpaceQuery> s_ColorSpaceQuery{nullptr};
std::atomic<PhysicalMemoryQuery> s_PhysicalMemoryQuery{nullptr};

uint64_t SystemPhysicalMemory()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // sysconf returns -1 for a value it cannot give, which the unsigned casts would turn into a
    // huge number; 0 is returned instead.
    return pages > 0 && pageSize > 0 ? uint64_t(pages) * uint64_t(pageSize) : 0;
}
}

void SetActiveColorSpaceQuery(ActiveColorSpaceQuery query) { s_ColorSpaceQuery.store(query, std::memory_order_release); }

int32_t GetActiveColorSpace()
{
    ActiveColorSpaceQuery query = s_ColorSpaceQuery.load(std::memory_order_acquire);
    return query ? query() : kNoPlayerSettingsColorSpace;
}

void SetPhysicalMemoryQuery(PhysicalMemoryQuery query) { s_PhysicalMemoryQuery.store(query, std::memory_order_release); }

uint64_t GetPhysicalMemoryBytes()
{
    PhysicalMemoryQuery query = s_PhysicalMemoryQuery.load(std::memory_order_acquire);
    return query ? query() : SystemPhysicalMemory();
}
