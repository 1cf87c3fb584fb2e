#include "Runtime/Threads/ThreadId.h"
#include <atomic>

// Constant-initialised: usable from the first allocation of static initialisation on.
static pthread_t s_MainThread;
static std::atomic<bool> s_MainThreadRecorded{false};

ThreadID GetCurrentThreadID()
{
    return pthread_self();
}

void SetMainThreadId()
{
    s_MainThread = pthread_self();
    s_MainThreadRecorded.store(true, std::memory_order_release);
}

void SetMainThreadIdIfUnset()
{
    if (!s_MainThreadRecorded.load(std::memory_order_acquire))
        SetMainThreadId();
}

bool IsMainThread()
{
    return s_MainThreadRecorded.load(std::memory_order_acquire) && pthread_equal(pthread_self(), s_MainThread);
}

// Static initialisation runs on the main thread: record it there even when nothing allocates
// through the memory manager first (the system-allocator build).
static const bool s_RecordedAtStart = (SetMainThreadIdIfUnset(), true);
