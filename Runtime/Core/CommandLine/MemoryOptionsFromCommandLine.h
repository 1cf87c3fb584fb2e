#pragma once
// The memory manager's start-up options as the command line sets them. The memory layer sits
// below the command line; the player reads the options here and hands them to activation:
//   GetMemoryManager().InitializeMainThread(MemoryOptionsFromCommandLine());
#include "Runtime/Memory/MemoryManager.h"

// "-debugallocator" turns the guard allocator on; its first value "0" or "1" picks that
// protection mode, anything else (or no value) mode 2.
MemoryOptions MemoryOptionsFromCommandLine();
