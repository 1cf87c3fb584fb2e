#pragma once
// Allocators that spill into another label's allocator (the temporary allocators) must still
// answer whether they own the blocks they placed there. They ask the memory manager's route of
// that label through this hook, which the manager installs when it activates; until then (and in
// tests that build allocators on their own) the lookup answers null.
#include "Runtime/Memory/MemoryLabels.h"

class BaseAllocator;

typedef BaseAllocator* (*LabelAllocatorLookupFunction)(MemLabelIdentifier label);

void SetLabelAllocatorLookup(LabelAllocatorLookupFunction lookup);
// The allocator that serves the label, or null when no lookup is installed.
BaseAllocator* LookupLabelAllocator(MemLabelIdentifier label);
