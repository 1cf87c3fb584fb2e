#include "Runtime/Objects/Transform/TransformStructureStamp.h"
#include <atomic>

namespace
{
// Starts at 1: a keeper that never walked holds 0.
std::atomic<uint64_t> s_Stamp{1};
}

uint64_t GetTransformStructureStamp()
{
    return s_Stamp.load(std::memory_order_relaxed);
}

void MarkTransformStructureChanged()
{
    s_Stamp.fetch_add(1, std::memory_order_relaxed);
}
