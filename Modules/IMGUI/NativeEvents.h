#pragma once
// The native events behind managed Event objects and the GUI states. Every event the module
// allocates is entered in one set of live events; script calls that take a native address
// (wrapping an event, copying from one) accept only addresses in it, so a forged, stale or null
// value is refused instead of dereferenced.
// Threads: managed finalizers free events on the runtime's finalizer thread, so the set has a
// lock; everything else runs on the main thread.
#include <cstdint>

struct InputEvent;

// A blank event (type ignore, every other field 0) for a display, under the module's label.
InputEvent* NewNativeEvent(int32_t display);
InputEvent* NewNativeEventCopy(const InputEvent& source);
// Null does nothing. The caller has detached the event from whatever pointed at it.
void DeleteNativeEvent(InputEvent* event);
bool IsLiveNativeEvent(const void* address);
