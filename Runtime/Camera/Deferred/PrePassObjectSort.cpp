#include "Runtime/Camera/Deferred/PrePassObjectSort.h"
#include <algorithm>
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderObject.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Core/Containers/DynamicArray.h"

namespace
{
// What the order compares of one object and its node, gathered once per object so that the
// comparisons of a sort read neither the objects' nodes nor anything but this record.
struct PrePassSortEntry
{
    uint32_t sortingKey;
    uint32_t materialKey;
    uint32_t subMeshAndBatch;
    uint32_t lightmaps;
    int32_t distanceKey;
    int32_t meshIndex;
    uint32_t object;
    int16_t renderQueue;
    uint16_t firstSubMesh;
    uint16_t variant;
    bool batched;
};

PrePassSortEntry MakeSortEntry(const RenderNodeQueue& nodes, const ForwardRenderObject& object, uint32_t index)
{
    const RenderNode& node = nodes.GetNode(uint32_t(object.nodeIndex));
    PrePassSortEntry entry;
    entry.sortingKey = object.sortingKey;
    entry.materialKey = object.materialKey;
    entry.subMeshAndBatch = object.subMeshAndBatch;
    entry.lightmaps = uint32_t(node.rendererData.lightmapIndex) | (uint32_t(node.rendererData.realtimeLightmapIndex) << 16);
    entry.distanceKey = object.distanceKey;
    entry.meshIndex = int32_t(node.meshIndex);
    entry.object = index;
    entry.renderQueue = object.renderQueue;
    entry.firstSubMesh = node.rendererData.staticBatchInfo.firstSubMesh;
    entry.variant = uint16_t(node.variantWord);
    entry.batched = node.rendererData.staticBatchInfo.subMeshCount != 0;
    return entry;
}

// -1 when a goes first, 1 when b does, 0 when the static-batch criteria do not decide.
int32_t CompareBatched(const PrePassSortEntry& a, const PrePassSortEntry& b)
{
    if (a.batched != b.batched)
        return a.batched ? -1 : 1;
    if (!a.batched)
        return 0;
    if (a.materialKey != b.materialKey)
        return a.materialKey < b.materialKey ? -1 : 1;
    if (a.meshIndex != b.meshIndex)
        return a.meshIndex < b.meshIndex ? -1 : 1;
    if (a.firstSubMesh != b.firstSubMesh)
        return a.firstSubMesh < b.firstSubMesh ? -1 : 1;
    return 2;
}

bool SortEntryLess(bool distanceSorting, const PrePassSortEntry& a, const PrePassSortEntry& b)
{
    if (a.sortingKey != b.sortingKey)
        return a.sortingKey < b.sortingKey;
    if (a.renderQueue != b.renderQueue)
        return a.renderQueue < b.renderQueue;
    const int32_t batched = CompareBatched(a, b);
    if (batched == 2)
        return false;
    if (batched != 0)
        return batched < 0;
    if (distanceSorting)
    {
        const uint32_t bucketA = uint32_t(a.distanceKey) >> 24;
        const uint32_t bucketB = uint32_t(b.distanceKey) >> 24;
        if (bucketA != bucketB)
            return bucketA < bucketB;
    }
    if (a.lightmaps != b.lightmaps)
        return a.lightmaps < b.lightmaps;
    if (a.materialKey != b.materialKey)
        return a.materialKey < b.materialKey;
    if (a.subMeshAndBatch != b.subMeshAndBatch)
        return a.subMeshAndBatch > b.subMeshAndBatch;
    // A larger key is nearer the camera; NaN keys sort after every number, so the order stays
    // strict whatever a renderer's position holds.
    const int32_t distance = CompareFloatKeys(a.distanceKey, b.distanceKey);
    if (distance == 0)
        return a.variant > b.variant;
    return distance > 0;
}
}

bool PrePassUsesDistanceSorting(int32_t opaqueSortMode, bool hiddenSurfaceRemovalInHardware)
{
    if (opaqueSortMode == kOpaqueSortFrontToBack)
        return true;
    return opaqueSortMode == kOpaqueSortDefault && !hiddenSurfaceRemovalInHardware;
}

bool PrePassObjectLess(const PrePassSortInput& input, const ForwardRenderObject& a, const ForwardRenderObject& b)
{
    return SortEntryLess(input.distanceSorting, MakeSortEntry(*input.nodes, a, 0), MakeSortEntry(*input.nodes, b, 1));
}

void SortPrePassObjects(const PrePassSortInput& input, ForwardRenderObject* objects, uint32_t count)
{
    if (count < 2)
        return;
    dynamic_array<PrePassSortEntry> entries(kMemTempAlloc);
    entries.resize_uninitialized(count);
    for (uint32_t i = 0; i < count; ++i)
        entries[i] = MakeSortEntry(*input.nodes, objects[i], i);
    const bool distanceSorting = input.distanceSorting;
    std::sort(entries.begin(), entries.end(),
              [distanceSorting](const PrePassSortEntry& a, const PrePassSortEntry& b) { return SortEntryLess(distanceSorting, a, b); });
    dynamic_array<ForwardRenderObject> sorted(kMemTempAlloc);
    sorted.resize_uninitialized(count);
    for (uint32_t i = 0; i < count; ++i)
        sorted[i] = objects[entries[i].object];
    std::copy(sorted.begin(), sorted.end(), objects);
}
