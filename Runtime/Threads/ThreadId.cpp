#include "Runtime/Threads/ThreadId.h"

// Constant-initialised: usable from the first allocation of static initialisation on. Atomic
// because threads started before the engine records the main thread again (the graphics
// driver's preload among them) read it while that recording writes it; the generation orders it.
static std::atomic<pthread_t> s_MainThread{};

namespace threadid_detail
{
constinit std::atomic<uint32_t> g_MainThreadGeneration{0};
thread_local constinit MainThreadAnswer t_MainThreadAnswer{0, false};

bool RecomputeIsMainThread()
{
    // The acquire load pairs with the release in SetMainThreadId, so s_MainThread is the
    // thread of the generation read.
    const uint32_t generation = g_MainThreadGeneration.load(std::memory_order_acquire);
    const bool isMain = generation != 0 && pthread_equal(pthread_self(), s_MainThread.load(std::memory_order_relaxed));
    t_MainThreadAnswer = MainThreadAnswer{generation, isMain};
    return isMain;
}
} // namespace threadid_detail

ThreadID GetCurrentThreadID()
{
    return pthread_self();
}

void SetMainThreadId()
{
    s_MainThread.store(pthread_self(), std::memory_order_relaxed);
    uint32_t next = threadid_detail::g_MainThreadGeneration.load(std::memory_order_relaxed) + 1;
    // Generation 0 means "none recorded": skip it should the count ever wrap.
    if (next == 0)
        next = 1;
    threadid_detail::g_MainThreadGeneration.store(next, std::memory_order_release);
}

void SetMainThreadIdIfUnset()
{
    if (threadid_detail::g_MainThreadGeneration.load(std::memory_order_acquire) == 0)
        SetMainThreadId();
}

// Static initialisation runs on the main thread: record it there even when nothing allocates
// through the memory manager first (the system-allocator build).
static const bool s_RecordedAtStart = (SetMainThreadIdIfUnset(), true);
