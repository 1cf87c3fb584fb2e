#pragma once
// Which thread is the main thread. The player records it before the memory manager is
// activated; until then the thread that first constructs the memory manager (static
// initialisation, which runs on the main thread) counts as the main thread.
// The thread wrapper takes this over once it exists; callers only use these three functions.

// Records the calling thread as the main thread.
void SetMainThreadId();
// Records the calling thread only when no main thread has been recorded yet.
void SetMainThreadIdIfUnset();
bool IsMainThread();
