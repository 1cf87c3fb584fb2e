#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/Camera/RenderLoops/ForwardRenderObject.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Shaders/Runtime/Shader.h"

namespace
{
float FloatFromBits(int32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

template<class T>
int CompareValues(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

bool IsStaticallyBatched(const RenderNode& node)
{
    return node.rendererData.staticBatchInfo.subMeshCount != 0;
}

uint32_t LightmapIndicesWord(const RenderNode& node)
{
    return uint32_t(node.rendererData.lightmapIndex) | (uint32_t(node.rendererData.realtimeLightmapIndex) << 16);
}

int32_t ShaderInstanceID(const Shader* shader)
{
    return shader != nullptr ? int32_t(shader->GetInstanceID()) : 0;
}

// Criterion 4 of the opaque order: statically batched nodes first, grouped by material, batch
// and first sub-mesh. 0 when neither is statically batched.
int CompareStaticBatching(const ForwardRenderObject& a, const ForwardRenderObject& b, const RenderNode& na, const RenderNode& nb)
{
    const bool sa = IsStaticallyBatched(na);
    const bool sb = IsStaticallyBatched(nb);
    if (sa != sb)
        return sa ? -1 : 1;
    if (!sa)
        return 0;
    if (int c = CompareValues(a.materialKey, b.materialKey))
        return c;
    if (int c = CompareValues(int16_t(a.subMeshAndBatch >> 16), int16_t(b.subMeshAndBatch >> 16)))
        return c;
    return CompareValues(na.rendererData.staticBatchInfo.firstSubMesh, nb.rendererData.staticBatchInfo.firstSubMesh);
}

// Criterion 5 of the opaque order up to the pass index, for two nodes neither statically batched.
int CompareDrawState(const ForwardSortInput& input, const ForwardDrawRecord& ra, const ForwardDrawRecord& rb, const ForwardRenderObject& a,
                     const ForwardRenderObject& b, const RenderNode& na, const RenderNode& nb)
{
    if (input.depthFirst)
    {
        if (int c = CompareValues(uint32_t(a.distanceKey) >> 24, uint32_t(b.distanceKey) >> 24))
            return c;
    }
    if (int c = CompareValues(LightmapIndicesWord(na), LightmapIndicesWord(nb)))
        return c;
    if (a.shader != b.shader)
    {
        if (int c = CompareValues(ShaderInstanceID(a.shader), ShaderInstanceID(b.shader)))
            return c;
    }
    if (int c = CompareValues(a.materialKey, b.materialKey))
        return c;
    return CompareValues(ra.flags & kForwardPassIndexMask, rb.flags & kForwardPassIndexMask);
}
}

int CompareFloatKeys(int32_t a, int32_t b)
{
    const float fa = FloatFromBits(a);
    const float fb = FloatFromBits(b);
    const bool nanA = std::isnan(fa);
    const bool nanB = std::isnan(fb);
    if (nanA || nanB)
        return nanA == nanB ? 0 : (nanA ? 1 : -1);
    return CompareValues(fa, fb);
}

bool ForwardOpaqueLess(const ForwardSortInput& input, const ForwardDrawRecord& ra, const ForwardDrawRecord& rb)
{
    const ForwardRenderObject& a = input.objects[ra.objectIndex];
    const ForwardRenderObject& b = input.objects[rb.objectIndex];
    if (int c = CompareValues(a.sortingKey, b.sortingKey))
        return c < 0;
    if (int c = CompareValues(a.renderQueue, b.renderQueue))
        return c < 0;
    const bool firstA = (ra.flags & kForwardFirstPass) != 0;
    const bool firstB = (rb.flags & kForwardFirstPass) != 0;
    if (firstA != firstB)
        return firstA;

    const RenderNode& na = input.nodes->GetNode(uint32_t(a.nodeIndex));
    const RenderNode& nb = input.nodes->GetNode(uint32_t(b.nodeIndex));
    if (int c = CompareStaticBatching(a, b, na, nb))
        return c < 0;
    if (!IsStaticallyBatched(na))
    {
        if (int c = CompareDrawState(input, ra, rb, a, b, na, nb))
            return c < 0;
        if (int c = CompareValues(a.subMeshAndBatch, b.subMeshAndBatch))
            return c > 0;
        if (int c = CompareFloatKeys(a.distanceKey, b.distanceKey))
            return c > 0;
        if (int c = CompareValues(na.variantWord, nb.variantWord))
            return c > 0;
    }
    return ra.objectIndex < rb.objectIndex;
}

bool ForwardTransparentLess(const ForwardSortInput& input, const ForwardDrawRecord& ra, const ForwardDrawRecord& rb)
{
    const ForwardRenderObject& a = input.objects[ra.objectIndex];
    const ForwardRenderObject& b = input.objects[rb.objectIndex];
    if (int c = CompareValues(a.sortingKey, b.sortingKey))
        return c < 0;
    if (int c = CompareValues(a.renderQueue, b.renderQueue))
        return c < 0;
    if (int c = CompareFloatKeys(a.distanceKey, b.distanceKey))
        return c < 0;
    if (a.sortingGroup < kNoSortingGroupWord || b.sortingGroup < kNoSortingGroupWord)
    {
        if (int c = CompareValues(a.sortingGroup, b.sortingGroup))
            return c < 0;
    }
    const RenderNode& na = input.nodes->GetNode(uint32_t(a.nodeIndex));
    const RenderNode& nb = input.nodes->GetNode(uint32_t(b.nodeIndex));
    if (int c = CompareValues(na.variantWord, nb.variantWord))
        return c < 0;
    if (a.nodeIndex == b.nodeIndex && a.materialKey != b.materialKey)
    {
        if (int c = CompareValues(a.materialSlot, b.materialSlot))
            return c < 0;
    }
    const bool firstA = (ra.flags & kForwardFirstPass) != 0;
    const bool firstB = (rb.flags & kForwardFirstPass) != 0;
    if (firstA != firstB)
        return firstA;
    if (int c = CompareStaticBatching(a, b, na, nb))
        return c < 0;
    if (!IsStaticallyBatched(na))
    {
        if (int c = CompareDrawState(input, ra, rb, a, b, na, nb))
            return c < 0;
    }
    return ra.objectIndex < rb.objectIndex;
}

void SortForwardOpaque(const ForwardSortInput& input, ForwardDrawRecord* records, uint32_t count)
{
    std::sort(records, records + count, [&input](const ForwardDrawRecord& a, const ForwardDrawRecord& b) { return ForwardOpaqueLess(input, a, b); });
}

void SortForwardTransparent(const ForwardSortInput& input, ForwardDrawRecord* records, uint32_t count)
{
    std::sort(records, records + count,
              [&input](const ForwardDrawRecord& a, const ForwardDrawRecord& b) { return ForwardTransparentLess(input, a, b); });
}
