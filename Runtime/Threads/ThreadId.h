#pragma once
// Thread ids, and which thread is the main thread. The player records the main thread before
// the memory manager is activated; until then the thread that runs static initialisation
// counts as the main thread.
#include <pthread.h>
#include <atomic>
#include <cstdint>

typedef pthread_t ThreadID;

ThreadID GetCurrentThreadID();
inline bool IsSameThread(ThreadID a, ThreadID b) { return pthread_equal(a, b) != 0; }

// Records the calling thread as the main thread.
void SetMainThreadId();
// Records the calling thread only when no main thread has been recorded yet.
void SetMainThreadIdIfUnset();

namespace threadid_detail
{
// Each recording of the main thread starts a new generation; 0 means none is recorded yet.
extern std::atomic<uint32_t> g_MainThreadGeneration;
// A thread's answer, valid while the generation it was computed in is current.
struct MainThreadAnswer
{
    uint32_t generation;
    bool isMain;
};
extern thread_local constinit MainThreadAnswer t_MainThreadAnswer;
bool RecomputeIsMainThread();
} // namespace threadid_detail

// Hot paths (every sound-channel and allocator call) ask this, so a thread answers from its own
// cached answer and compares threads again only after the main thread was recorded anew.
inline bool IsMainThread()
{
    const threadid_detail::MainThreadAnswer& answer = threadid_detail::t_MainThreadAnswer;
    if (answer.generation == threadid_detail::g_MainThreadGeneration.load(std::memory_order_acquire)) [[likely]]
        return answer.isMain;
    return threadid_detail::RecomputeIsMainThread();
}
