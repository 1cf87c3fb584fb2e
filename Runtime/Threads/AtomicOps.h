#pragma once
// The few atomic operations the lock-free containers and the job system are built from.
// The 16-byte compare-exchange compiles to `lock cmpxchg16b` (the build passes -mcx16); it goes
// through the __sync builtin rather than std::atomic<__int128>, which would call libatomic and
// may take a lock. The thread sanitizer understands the builtin, so its ordering is visible there.
#include <cstdint>
#include <cstring>
#include "Runtime/Threads/ThreadSanitizer.h"

// Two machine words that change only together: a pointer and a tag that grows on every change.
struct alignas(16) AtomicPointerTag
{
    void* pointer;
    uint64_t tag;
};
static_assert(sizeof(AtomicPointerTag) == 16, "one 16-byte compare-exchange unit");

// Reads both words. The pair may be torn when another thread changes it meanwhile; callers
// use the result only as the expected value of a compare-exchange, which then fails and
// returns the true current value.
#if TOVAN_THREAD_SANITIZER
// The thread sanitizer keys ordering on the address of an atomic access, so the tag word read
// alone would not be ordered after a 16-byte compare-exchange. There the pair is read with a
// compare-exchange of the whole unit (which writes back the value it found, or 0 over 0).
inline AtomicPointerTag AtomicLoadPointerTag(const AtomicPointerTag* location)
{
    unsigned __int128 bits = __sync_val_compare_and_swap(reinterpret_cast<unsigned __int128*>(const_cast<AtomicPointerTag*>(location)),
                                                         static_cast<unsigned __int128>(0), static_cast<unsigned __int128>(0));
    AtomicPointerTag result;
    memcpy(&result, &bits, sizeof(result));
    return result;
}
#else
inline AtomicPointerTag AtomicLoadPointerTag(const AtomicPointerTag* location)
{
    AtomicPointerTag result;
    result.tag = __atomic_load_n(&location->tag, __ATOMIC_ACQUIRE);
    result.pointer = __atomic_load_n(&location->pointer, __ATOMIC_ACQUIRE);
    return result;
}
#endif

// Replaces *location with desired when it equals expected (both words). On failure, expected
// receives the current value. Full barrier either way.
inline bool AtomicCompareExchangePointerTag(AtomicPointerTag* location, AtomicPointerTag& expected, AtomicPointerTag desired)
{
    unsigned __int128 expectedBits;
    unsigned __int128 desiredBits;
    memcpy(&expectedBits, &expected, sizeof(expectedBits));
    memcpy(&desiredBits, &desired, sizeof(desiredBits));
    unsigned __int128 previous = __sync_val_compare_and_swap(reinterpret_cast<unsigned __int128*>(location), expectedBits, desiredBits);
    if (previous == expectedBits)
        return true;
    memcpy(&expected, &previous, sizeof(previous));
    return false;
}

// Stores the pair with one compare-exchange loop, so readers never see a half-written pair.
inline void AtomicStorePointerTag(AtomicPointerTag* location, AtomicPointerTag value)
{
    AtomicPointerTag expected = AtomicLoadPointerTag(location);
    while (!AtomicCompareExchangePointerTag(location, expected, value))
    {
    }
}

// A full memory fence. The thread sanitizer does not model fences; there a sequentially
// consistent read-modify-write of one shared word stands in for it, which orders the same
// accesses on this processor and gives the sanitizer an edge it can follow.
#if TOVAN_THREAD_SANITIZER
inline void AtomicMemoryBarrier()
{
    static int s_FenceWord;
    __atomic_fetch_add(&s_FenceWord, 0, __ATOMIC_SEQ_CST);
}
#else
inline void AtomicMemoryBarrier() { __atomic_thread_fence(__ATOMIC_SEQ_CST); }
#endif

// Tells the processor that this is a spin-wait loop.
inline void AtomicPause() { __builtin_ia32_pause(); }

// The first word of every node that an AtomicStack or AtomicQueue links is its next pointer.
// These read and write it atomically: other threads may still read a node's link after it was
// taken, which is harmless (their compare-exchange fails) but must not be a data race.
inline void* AtomicLoadLink(const void* node)
{
    return __atomic_load_n(static_cast<void* const*>(node), __ATOMIC_ACQUIRE);
}

inline void AtomicStoreLink(void* node, void* next)
{
    __atomic_store_n(static_cast<void**>(node), next, __ATOMIC_RELEASE);
}
