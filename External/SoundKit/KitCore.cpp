// Memory, the kit's lock, handles, tracing and fault injection, result texts.
#include "External/SoundKit/KitInternal.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace SoundKit
{
namespace
{
// Holds the state the whole kit shares: the memory callbacks, the handle table, the trace sink and
// the planned faults. RegisterHandle gives an object its handle, ResolveHandle turns it back into
// the object, and ReleaseHandle empties the slot so that the old value stops resolving. CallScope
// wraps a public call: it takes the lock, picks up a matching fault and reports the outcome to the
// sink. The three handle functions take no lock themselves, so their callers must hold KitLock.
void* DefaultAlloc(unsigned int size, unsigned int) { return std::malloc(size); }
void* DefaultRealloc(void* pointer, unsigned int size, unsigned int) { return std::realloc(pointer, size); }
void DefaultFree(void* pointer, unsigned int) { std::free(pointer); }


// Memory has to go back to the set of callbacks it came from, so these change only while no handle
// is alive.
MemoryAllocCallback g_Alloc = DefaultAlloc;
MemoryReallocCallback g_Realloc = DefaultRealloc;
MemoryFreeCallback g_Free = DefaultFree;

TraceSink g_Sink = nullptr;
void* g_SinkContext = nullptr;

struct Fault
{
    char call[48];
    Result result;
    // How many more calls the fault will hit. An entry that has reached 0 keeps its place until
    // ClearFaults.
    int count;
};
Fault g_Faults[16];
int g_FaultCount = 0;

// Handle slots. A slot's generation grows each time it is released, so an old handle never
// resolves again (until 2^24 reuses of one slot).
struct Slot
{
    void* object;
    uint32_t generation;
    Internal::Kind kind;
};
constexpr uint32_t kMaxSlots = 1u << 20;
Slot* g_Slots = nullptr;
uint32_t g_SlotCapacity = 0;
// Counts the slots taken into use so far and does not fall when an object is released; the live
// objects are g_SlotUsed minus g_FreeCount.
uint32_t g_SlotUsed = 0;
uint32_t* g_FreeSlots = nullptr;
uint32_t g_FreeCount = 0;

// Handle layout: bits 0-3 the kind, 4-23 the slot + 1, 24-47 the generation.
uintptr_t Pack(uint32_t slot, Internal::Kind kind, uint32_t generation)
{
    // Slot 0 with kind 2 and generation 1 packs to 0x1000012. Storing the slot plus 1 keeps a null
    // handle from naming the first slot.
    return (uintptr_t(generation & 0xffffff) << 24) | (uintptr_t(slot + 1) << 4) | uintptr_t(kind);
}
}

Result Memory_Initialize(void* poolMemory, int poolLength, MemoryAllocCallback alloc, MemoryReallocCallback realloc,
    MemoryFreeCallback free, unsigned int)
{
    if (poolMemory || poolLength != 0)
        return ERR_UNSUPPORTED;
    std::lock_guard<std::recursive_mutex> lock(Internal::KitLock());
    // Each used slot is either alive or on the free list: with 5 used and 3 free, 2 objects still
    // live and the change is refused.
    if (g_SlotUsed != g_FreeCount)
        return ERR_INVALID_PARAM;  // objects made with the old allocator are still alive
    if ((alloc == nullptr) != (free == nullptr))
        return ERR_INVALID_PARAM;
    // The handle table was made by the old allocator: it goes back to it, and the new one makes
    // the next.
    if (g_Slots)
        g_Free(g_Slots, 0);
    if (g_FreeSlots)
        g_Free(g_FreeSlots, 0);
    g_Slots = nullptr;
    g_FreeSlots = nullptr;
    // With the counts at 0, ResolveHandle refuses every slot, and the next RegisterHandle
    // allocates a new table.
    g_SlotCapacity = g_SlotUsed = g_FreeCount = 0;
    g_Alloc = alloc ? alloc : DefaultAlloc;
    g_Realloc = realloc ? realloc : DefaultRealloc;
    g_Free = free ? free : DefaultFree;
    return OK;
}

void SetTraceSink(TraceSink sink, void* context)
{
    // Sink and context change under one lock, so no report pairs a new sink with an old context.
    std::lock_guard<std::recursive_mutex> lock(Internal::KitLock());
    g_Sink = sink;
    g_SinkContext = context;
}

void InjectFault(const char* call, Result result, int count)
{
    std::lock_guard<std::recursive_mutex> lock(Internal::KitLock());
    // The request is dropped without notice, as there is no result to return. Spent entries count
    // towards the 16.
    if (g_FaultCount == 16 || !call)
        return;
    Fault& fault = g_Faults[g_FaultCount++];
    std::snprintf(fault.call, sizeof(fault.call), "%s", call);
    fault.result = result;
    fault.count = count;
}

void ClearFaults()
{
    std::lock_guard<std::recursive_mutex> lock(Internal::KitLock());
    g_FaultCount = 0;
}

// The texts are literals, so a caller may keep the pointer and must not free it.
const char* ErrorString(Result result)
{
    switch (result)
    {
        case OK: return "Success.";
        case ERR_CHANNEL_ALLOC: return "Every channel is in use.";
        case ERR_FILE_BAD: return "The file could not be loaded: its contents are damaged or unreadable.";
        case ERR_FILE_COULDNOTSEEK: return "The file could not be positioned for reading.";
        case ERR_FILE_EOF: return "The file ended before the data it announces.";
        case ERR_FILE_NOTFOUND: return "The file does not exist.";
        case ERR_FORMAT: return "The data is in a format the sound kit does not read.";
        case ERR_INTERNAL: return "The sound kit met a state it should never reach.";
        case ERR_INVALID_FLOAT: return "A number given is not finite.";
        case ERR_INVALID_HANDLE: return "The object was released, or the channel has ended.";
        case ERR_INVALID_PARAM: return "An argument is out of its range.";
        case ERR_MEMORY: return "Memory ran out.";
        case ERR_NOTREADY: return "The sound is still opening.";
        case ERR_OUTPUT_INIT: return "The sound output device could not be opened.";
        case ERR_UNINITIALIZED: return "The sound system has not been started.";
        case ERR_UNSUPPORTED: return "This object does not support the call.";
    }
    return "Unknown result.";
}

namespace Internal
{
// The lock is built on first use, which makes it usable from other static initialisers. It is
// recursive because public calls nest, as in ChannelGroup::stop.
std::recursive_mutex& KitLock()
{
    static std::recursive_mutex lock;
    return lock;
}

// The callbacks take a 32-bit size. Without the check, a request for 0x100000010 bytes would be
// cut to 16 and seem to succeed.
void* Allocate(size_t size) { return size > 0xffffffffu ? nullptr : g_Alloc(unsigned(size), 0); }
void* Reallocate(void* pointer, size_t size) { return size > 0xffffffffu ? nullptr : g_Realloc(pointer, unsigned(size), 0); }
void Free(void* pointer)
{
    if (pointer)
        g_Free(pointer, 0);
}

uintptr_t RegisterHandle(Kind kind, void* object)
{
    uint32_t slot;
    // The slot freed last is reused first and keeps the generation that its release raised; only a
    // brand-new slot starts at 1.
    if (g_FreeCount > 0)
        slot = g_FreeSlots[--g_FreeCount];
    else
    {
        if (g_SlotUsed == g_SlotCapacity)
        {
            uint32_t capacity = g_SlotCapacity ? g_SlotCapacity * 2 : 256;
            if (capacity > kMaxSlots)
                return 0;
            Slot* slots = static_cast<Slot*>(Reallocate(g_Slots, capacity * sizeof(Slot)));
            if (!slots)
                return 0;
            // Stored at once, because the old block may be gone even if the next allocation fails.
            // The capacity changes only after both arrays have grown.
            g_Slots = slots;
            // The free list is as long as the slot table, so ReleaseHandle can push without
            // allocating.
            uint32_t* freeSlots = static_cast<uint32_t*>(Reallocate(g_FreeSlots, capacity * sizeof(uint32_t)));
            if (!freeSlots)
                return 0;
            g_FreeSlots = freeSlots;
            g_SlotCapacity = capacity;
        }
        slot = g_SlotUsed++;
        g_Slots[slot].generation = 1;
    }
    g_Slots[slot].object = object;
    g_Slots[slot].kind = kind;
    return Pack(slot, kind, g_Slots[slot].generation);
}

void* ResolveHandle(const void* handle, Kind kind)
{
    // The handle is taken apart as a number and never dereferenced, so a null or outdated one
    // simply resolves to null.
    uintptr_t value = reinterpret_cast<uintptr_t>(handle);
    if ((value & 0xf) != uintptr_t(kind))
        return nullptr;
    uint32_t slot = uint32_t((value >> 4) & 0xfffff);
    if (slot == 0 || slot > g_SlotUsed)
        return nullptr;
    const Slot& entry = g_Slots[slot - 1];
    // After a release the slot's generation goes from 1 to 2, so a handle still carrying 1 is
    // refused even when a new object of the same kind sits there.
    if (!entry.object || entry.kind != kind || (entry.generation & 0xffffff) != ((value >> 24) & 0xffffff))
        return nullptr;
    return entry.object;
}

void ReleaseHandle(uintptr_t handle)
{
    uint32_t slot = uint32_t((handle >> 4) & 0xfffff);
    // A slot that is already empty is left alone; pushing it twice would give the same slot to two
    // objects.
    if (slot == 0 || slot > g_SlotUsed || !g_Slots[slot - 1].object)
        return;
    g_Slots[slot - 1].object = nullptr;
    g_Slots[slot - 1].generation++;
    g_FreeSlots[g_FreeCount++] = slot - 1;
}

void LogError(const char* format, ...)
{
    // Decoders of non-blocking opens log from the loader thread.
    std::lock_guard<std::recursive_mutex> lock(KitLock());
    if (!g_Sink)
        return;
    // Longer messages are cut to 511 characters.
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    g_Sink(g_SinkContext, "message", text, ERR_INTERNAL);
}

// The first entry with this name and a count above 0 is used, and only that one. An entry with a
// count of 2 hits the next two calls, then a later entry of the same name takes over.
CallScope::CallScope(const char* call)
    : m_Call(call), m_Lock(KitLock())
{
    m_Arguments[0] = 0;
    for (int i = 0; i < g_FaultCount; ++i)
    {
        Fault& fault = g_Faults[i];
        if (fault.count > 0 && std::strcmp(fault.call, call) == 0)
        {
            fault.count--;
            m_Faulted = true;
            m_Fault = fault.result;
            break;
        }
    }
}

CallScope::~CallScope()
{
    // Covers calls that never went through Done. The lock is a member and outlives this body, so
    // the sink still runs under it.
    if (!m_Reported && g_Sink)
        g_Sink(g_SinkContext, m_Call, m_Arguments, OK);
}

void CallScope::Arguments(const char* format, ...)
{
    if (!g_Sink)
        return;
    va_list args;
    va_start(args, format);
    std::vsnprintf(m_Arguments, sizeof(m_Arguments), format, args);
    va_end(args);
}

Result CallScope::Done(Result result)
{
    // The planned fault replaces the result only here; whatever the call did before reaching Done
    // stays done.
    if (m_Faulted)
        result = m_Fault;
    // Keeps the destructor from reporting the same call a second time.
    m_Reported = true;
    if (g_Sink)
        g_Sink(g_SinkContext, m_Call, m_Arguments, result);
    return result;
}
}
}
