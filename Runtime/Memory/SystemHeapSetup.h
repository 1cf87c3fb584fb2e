#pragma once
#include <cstddef>

// Asks the C library's heap to keep the memory the process frees rather than hand it back to the
// system at once. A frame frees and takes again the same large blocks (render node arrays, the
// GL driver's per-frame buffers): returned and mapped again, their pages fault in once a frame.
// Leaves the heap alone when the environment already tunes it.
void KeepFreedSystemMemory();

// Grows the calling thread's C heap arena by the given bytes at once. An arena other than the main
// thread's is grown a page at a time, one system call per page: a thread whose libraries take
// megabytes in small pieces (the GL driver's shader compiler on the render thread) otherwise makes
// thousands of them. Only address space is taken: the pages are not touched and cost no memory
// until they are used. Does nothing when the environment tunes the heap.
void ReserveThreadSystemHeap(size_t bytes);

// Takes, on the calling thread, the page faults that its next allocations of up to the given bytes
// would take: the pages at the top of its C heap arena are touched one by one, then given back to
// the arena, which keeps them. For a thread about to wait with nothing else to do: a first touch
// costs microseconds a page, paid then instead of later. Ends as soon as keepGoing answers false
// (asked before each page). Does nothing when the environment tunes the heap or the bytes would
// be mapped on their own (the pages would then go back to the system at once). Answers false only
// when keepGoing ended it early: a later call touches the pages already touched again, at no
// fault, and goes on from there.
bool FaultInThreadSystemHeapWhile(size_t bytes, bool (*keepGoing)());
