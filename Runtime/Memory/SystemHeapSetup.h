#pragma once

// Asks the C library's heap to keep the memory the process frees rather than hand it back to the
// system at once. A frame frees and takes again the same large blocks (render node arrays, the
// GL driver's per-frame buffers): returned and mapped again, their pages fault in once a frame.
// Leaves the heap alone when the environment already tunes it.
void KeepFreedSystemMemory();
