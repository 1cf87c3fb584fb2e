/*
 * Orders pairs in place and then drops repeats, shrinking the caller's array.
 */
#include "Modules/ParticleSystem/Core/MovedEmitterPairs.h"
#include <algorithm>
#include <functional>

void SortAndRemoveDuplicatePairs(dynamic_array<HierarchyIndexPair>& pairs)
{
    // std::less gives a total order over pointers to unrelated objects, which `<` does not.
    const auto before = [](const HierarchyIndexPair& a, const HierarchyIndexPair& b) {
        if (a.hierarchy != b.hierarchy)
            return std::less<const TransformHierarchy*>()(a.hierarchy, b.hierarchy);
        return a.index < b.index;
    };
    const auto same = [](const HierarchyIndexPair& a, const HierarchyIndexPair& b) { return a.hierarchy == b.hierarchy && a.index == b.index; };
    std::sort(pairs.begin(), pairs.end(), before);
    // std::unique compares neighbours only, so the sort must come first: (A,2), (A,1), (A,2)
    // becomes (A,1), (A,2), (A,2), then (A,1), (A,2).
    pairs.erase(std::unique(pairs.begin(), pairs.end(), same), pairs.end());
}
