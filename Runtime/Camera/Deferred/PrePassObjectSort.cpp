#include "Runtime/Camera/Deferred/PrePassObjectSort.h"
#include <algorithm>
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderObject.h"
#include "Runtime/Camera/RenderNodeQueue.h"

namespace
{
uint32_t LightmapPair(const RenderNode& node)
{
    return uint32_t(node.rendererData.lightmapIndex) | (uint32_t(node.rendererData.realtimeLightmapIndex) << 16);
}

// -1 when a goes first, 1 when b does, 0 when the static-batch criteria do not decide.
int32_t CompareBatched(const ForwardRenderObject& a, const RenderNode& na, const ForwardRenderObject& b, const RenderNode& nb)
{
    const bool batchedA = na.rendererData.staticBatchInfo.subMeshCount != 0;
    const bool batchedB = nb.rendererData.staticBatchInfo.subMeshCount != 0;
    if (batchedA != batchedB)
        return batchedA ? -1 : 1;
    if (!batchedA)
        return 0;
    if (a.materialKey != b.materialKey)
        return a.materialKey < b.materialKey ? -1 : 1;
    if (na.meshIndex != nb.meshIndex)
        return int32_t(na.meshIndex) < int32_t(nb.meshIndex) ? -1 : 1;
    const uint16_t firstA = na.rendererData.staticBatchInfo.firstSubMesh;
    const uint16_t firstB = nb.rendererData.staticBatchInfo.firstSubMesh;
    if (firstA != firstB)
        return firstA < firstB ? -1 : 1;
    return 2;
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
    if (a.sortingKey != b.sortingKey)
        return a.sortingKey < b.sortingKey;
    if (a.renderQueue != b.renderQueue)
        return a.renderQueue < b.renderQueue;
    const RenderNode& na = input.nodes->GetNode(uint32_t(a.nodeIndex));
    const RenderNode& nb = input.nodes->GetNode(uint32_t(b.nodeIndex));
    const int32_t batched = CompareBatched(a, na, b, nb);
    if (batched == 2)
        return false;
    if (batched != 0)
        return batched < 0;
    if (input.distanceSorting)
    {
        const uint32_t bucketA = uint32_t(a.distanceKey) >> 24;
        const uint32_t bucketB = uint32_t(b.distanceKey) >> 24;
        if (bucketA != bucketB)
            return bucketA < bucketB;
    }
    if (LightmapPair(na) != LightmapPair(nb))
        return LightmapPair(na) < LightmapPair(nb);
    if (a.materialKey != b.materialKey)
        return a.materialKey < b.materialKey;
    if (a.subMeshAndBatch != b.subMeshAndBatch)
        return a.subMeshAndBatch > b.subMeshAndBatch;
    // A larger key is nearer the camera; NaN keys sort after every number, so the order stays
    // strict whatever a renderer's position holds.
    const int32_t distance = CompareFloatKeys(a.distanceKey, b.distanceKey);
    if (distance == 0)
        return uint16_t(na.variantWord) > uint16_t(nb.variantWord);
    return distance > 0;
}

void SortPrePassObjects(const PrePassSortInput& input, ForwardRenderObject* objects, uint32_t count)
{
    std::sort(objects, objects + count, [&input](const ForwardRenderObject& a, const ForwardRenderObject& b) { return PrePassObjectLess(input, a, b); });
}
