#pragma once
// The memory manager's total of allocated bytes, for callers that need no more of it.
#include <cstddef>

size_t GetTotalAllocatedMemory();
