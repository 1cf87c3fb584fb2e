#pragma once
#include <cstddef>

// Asks the C library's heap to keep the memory the process frees rather than hand it back to the
// system at once. A frame frees and takes again the same large blocks (render node arrays, the
// GL driver's per-frame buffers): returned and mapped again, their pages fault in once a frame.
// Leaves the heap alone when the environment already tunes it.
void KeepFreedSystemMemory();

// Caps the number of C heap arenas the process's threads share (MaxThreadHeapArenas, the main
// thread's included), so that each thread that allocates once does not keep an arena of its own.
// To be called before the second thread starts. Does nothing when the environment tunes the heap.
void BoundThreadHeapArenas();
int MaxThreadHeapArenas();

// Grows the calling thread's C heap arena by the given bytes at once. An arena other than the main
// thread's is grown a page at a time, one system call per page: a thread whose libraries take
// megabytes in small pieces (the GL driver's shader compiler on the render thread) otherwise makes
// thousands of them. Only address space is taken: the pages are not touched and cost no memory
// until they are used. Does nothing when the environment tunes the heap.
void ReserveThreadSystemHeap(size_t bytes);
