#pragma once
// Thread ids, and which thread is the main thread. The player records the main thread before
// the memory manager is activated; until then the thread that runs static initialisation
// counts as the main thread.
#include <pthread.h>

typedef pthread_t ThreadID;

ThreadID GetCurrentThreadID();
inline bool IsSameThread(ThreadID a, ThreadID b) { return pthread_equal(a, b) != 0; }

// Records the calling thread as the main thread.
void SetMainThreadId();
// Records the calling thread only when no main thread has been recorded yet.
void SetMainThreadIdIfUnset();
bool IsMainThread();
