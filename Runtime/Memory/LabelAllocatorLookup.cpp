/*
 * Keeps the installed hook in one atomic pointer, so lookups take no lock.
 */
#include "Runtime/Memory/LabelAllocatorLookup.h"
#include <atomic>

static std::atomic<LabelAllocatorLookupFunction> s_LabelAllocatorLookup{nullptr};

void SetLabelAllocatorLookup(LabelAllocatorLookupFunction lookup)
{
    s_LabelAllocatorLookup.store(lookup, std::memory_order_release);
}

BaseAllocator* LookupLabelAllocator(MemLabelIdentifier label)
{
    // Read once, so the null test and the call use the same pointer.
    LabelAllocatorLookupFunction lookup = s_LabelAllocatorLookup.load(std::memory_order_acquire);
    return lookup != nullptr ? lookup(label) : nullptr;
}
