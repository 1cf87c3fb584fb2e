#pragma once
// The (transform hierarchy, index) pairs that the moved-emitter pass collects, put in the order
// that lets it visit each transform once.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"

struct TransformHierarchy;

struct HierarchyIndexPair
{
    TransformHierarchy* hierarchy;
    int32_t index;
};

// Sorts ascending by the hierarchy's address, then by the index, and removes adjacent equal
// pairs, so that every pair remains exactly once.
void SortAndRemoveDuplicatePairs(dynamic_array<HierarchyIndexPair>& pairs);
