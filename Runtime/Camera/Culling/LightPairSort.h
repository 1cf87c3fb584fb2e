#pragma once
// Sorting one node's (light, importance) pairs, most important first, in place.
//
// An introsort: median-of-three quicksort that turns to heapsort once it has gone
// 2 × floor(log2 n) levels deep, leaves runs of 16 pairs or fewer to one final insertion-sort
// pass. Not stable: pairs of equal importance keep no defined order.
#include <cstddef>

struct PerObjectLightEntry;

void SortLightPairsByImportance(PerObjectLightEntry* pairs, size_t count);
