#pragma once
// Every engine thread gets its own temporary allocator from the memory manager when it starts
// and gives it back when its entry function has returned. The memory manager installs these two
// functions when it is constructed; until then (and in code built without it) threads start
// without a temporary allocator of their own.
#include <cstddef>

typedef void (*ThreadAllocatorInitializeFunction)(size_t tempAllocatorSize);
typedef void (*ThreadAllocatorCleanupFunction)();

void SetThreadAllocatorHooks(ThreadAllocatorInitializeFunction initialize, ThreadAllocatorCleanupFunction cleanup);
void GetThreadAllocatorHooks(ThreadAllocatorInitializeFunction& initialize, ThreadAllocatorCleanupFunction& cleanup);
