#pragma once
// The order in which the light pre-pass path draws its opaque objects, in both its base and its
// final pass: by sorting key and queue, statically batched objects first and grouped by their
// combined mesh, the others by coarse distance, lightmaps and material, so that consecutive draws
// share as much state as possible.
#include <cstdint>

class RenderNodeQueue;
struct ForwardRenderObject;

struct PrePassSortInput
{
    const RenderNodeQueue* nodes;
    // Coarse near-to-far buckets before the state criteria.
    bool distanceSorting;
};

// Distance sorting: on for opaque sort mode 1, and for mode 0 unless the device removes hidden
// surfaces itself; off for mode 2.
bool PrePassUsesDistanceSorting(int32_t opaqueSortMode, bool hiddenSurfaceRemovalInHardware);

bool PrePassObjectLess(const PrePassSortInput& input, const ForwardRenderObject& a, const ForwardRenderObject& b);
// Sorts the objects in place; equal objects keep no particular order.
void SortPrePassObjects(const PrePassSortInput& input, ForwardRenderObject* objects, uint32_t count);
