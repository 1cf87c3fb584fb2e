// The kit's allocator slot and log handlers.
#include "External/GIKit/GeoBase.h"
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace Geo
{
// Routes GeoAlloc and GeoFree through one atomically swapped allocator pointer, and hands
// formatted log text to a fixed table of handlers. The pointer is read afresh on every call, so a
// block has to be freed while the allocator that made it is still installed. One mutex guards the
// handler table, and it is released before handlers run.
const GeoGuid GeoGuid::Invalid = {~0ull, ~0ull};

void* AnsiAllocator::Allocate(size_t size, size_t alignment, const char*, int, const char*)
{
    if (alignment < 8)
        alignment = 8;
    // Only powers of two pass: 24 & 23 leaves 16, so 24 is refused. The size limit keeps the
    // round-up below from wrapping.
    if ((alignment & (alignment - 1)) != 0 || size > (SIZE_MAX >> 1))
        return nullptr;
    // aligned_alloc wants a size that is a multiple of the alignment.
    size_t rounded = (size + alignment - 1) & ~(alignment - 1);
    // A request for zero bytes still takes one alignment unit, so null is left to mean failure.
    return aligned_alloc(alignment, rounded == 0 ? alignment : rounded);
}

void AnsiAllocator::Free(void* block, const char*, int, const char*)
{
    free(block);
}

namespace
{
AnsiAllocator s_DefaultAllocator;
std::atomic<IGeoMemoryAllocator*> s_Allocator{&s_DefaultAllocator};

struct HandlerSlot
{
    LogHandler handler;
    uint32_t mask;
};
const int kMaxLogHandlers = 8;
std::mutex s_LogMutex;
HandlerSlot s_Handlers[kMaxLogHandlers];
}  // namespace

void SetMemoryAllocator(IGeoMemoryAllocator* allocator)
{
    s_Allocator.store(allocator != nullptr ? allocator : &s_DefaultAllocator, std::memory_order_release);
}

IGeoMemoryAllocator* GetMemoryAllocator()
{
    return s_Allocator.load(std::memory_order_acquire);
}

void* GeoAlloc(size_t size, size_t alignment, const char* file, int line, const char* tag)
{
    return GetMemoryAllocator()->Allocate(size, alignment, file, line, tag);
}

void GeoFree(void* block, const char* file, int line, const char* tag)
{
    if (block != nullptr)
        GetMemoryAllocator()->Free(block, file, line, tag);
}

bool AddLogHandler(LogHandler handler, uint32_t severityMask)
{
    std::lock_guard<std::mutex> lock(s_LogMutex);
    HandlerSlot* empty = nullptr;
    for (HandlerSlot& slot : s_Handlers)
    {
        if (slot.handler == handler)
        {
            slot.mask |= severityMask;
            return true;
        }
        // Remembered but not taken yet: removals leave holes, so the same handler may still sit in
        // a later slot.
        if (slot.handler == nullptr && empty == nullptr)
            empty = &slot;
    }
    if (empty == nullptr)
        return false;
    *empty = {handler, severityMask};
    return true;
}

void RemoveLogHandler(LogHandler handler)
{
    std::lock_guard<std::mutex> lock(s_LogMutex);
    for (HandlerSlot& slot : s_Handlers)
        if (slot.handler == handler)
            slot = {nullptr, 0};
}

void GeoPrintf(uint32_t severity, const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    // Longer messages are cut to 1023 characters plus the terminator.
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    // Handlers are called from a copy, outside the lock, so a handler may itself log or change the
    // table without deadlocking. One removed meanwhile can still receive this message.
    HandlerSlot snapshot[kMaxLogHandlers];
    {
        std::lock_guard<std::mutex> lock(s_LogMutex);
        for (int i = 0; i < kMaxLogHandlers; ++i)
            snapshot[i] = s_Handlers[i];
    }
    for (const HandlerSlot& slot : snapshot)
        if (slot.handler != nullptr && (slot.mask & severity) != 0)
            slot.handler(severity, text);
}
}  // namespace Geo
