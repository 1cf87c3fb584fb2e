#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/Camera/RenderLoops/ForwardRenderObject.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Shaders/Runtime/Shader.h"

namespace
{
// Everything both orders compare, gathered once per record so that the sort reads one compact
// array instead of objects and nodes.
struct ForwardSortItem
{
    // The leading criteria of the order packed so that one integer comparison settles most pairs;
    // equal keys fall through to the full comparison.
    uint64_t leadingKey;
    // The opaque order's next criteria, likewise: the static batch grouping, or the lightmaps and
    // the shader.
    uint64_t stateKey;
    uint32_t sortingKey;
    int32_t renderQueue;
    uint32_t materialKey;
    int32_t distanceKey;
    uint32_t subMeshAndBatch;
    uint32_t sortingGroup;
    uint32_t lightmapIndices;
    int32_t shaderID;
    int32_t nodeIndex;
    int32_t objectIndex;
    uint32_t passIndex;
    int16_t variantWord;
    int16_t materialSlot;
    uint16_t firstSubMesh;
    bool firstPass;
    bool staticallyBatched;
    uint32_t recordIndex;
};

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

// Float bits mapped to an unsigned order matching CompareFloatKeys: both zeros alike, NaN last.
uint32_t OrderedFloatBits(int32_t bits)
{
    const float value = FloatFromBits(bits);
    if (std::isnan(value))
        return 0xFFFFFFFFu;
    if (value == 0.0f)
        return 0x80000000u;
    const uint32_t u = uint32_t(bits);
    return (u & 0x80000000u) != 0 ? ~u : (u | 0x80000000u);
}

uint64_t SortingPrefix(const ForwardSortItem& item)
{
    return (uint64_t(item.sortingKey) << 32) | (uint64_t(uint16_t(int16_t(item.renderQueue) + 0x8000)) << 16);
}

void SetOpaqueLeadingKey(ForwardSortItem& item, bool depthFirst)
{
    uint64_t key = SortingPrefix(item) | (uint64_t(item.firstPass ? 0 : 1) << 15) | (uint64_t(item.staticallyBatched ? 0 : 1) << 14);
    if (!item.staticallyBatched && depthFirst)
        key |= uint64_t(uint32_t(item.distanceKey) >> 24) << 6;
    item.leadingKey = key;
    if (item.staticallyBatched)
        item.stateKey = (uint64_t(item.materialKey) << 32) | (uint64_t(uint16_t(int16_t(item.subMeshAndBatch >> 16) + 0x8000)) << 16) | item.firstSubMesh;
    else
        item.stateKey = (uint64_t(item.lightmapIndices) << 32) | (uint32_t(item.shaderID) ^ 0x80000000u);
}

void SetTransparentLeadingKey(ForwardSortItem& item, bool)
{
    item.stateKey = 0;
    item.leadingKey = SortingPrefix(item) | (OrderedFloatBits(item.distanceKey) >> 16);
}

ForwardSortItem MakeItem(const ForwardSortInput& input, const ForwardDrawRecord& record, uint32_t recordIndex)
{
    const ForwardRenderObject& object = input.objects[record.objectIndex];
    const RenderNode& node = input.nodes->GetNode(uint32_t(object.nodeIndex));
    ForwardSortItem item;
    item.sortingKey = object.sortingKey;
    item.renderQueue = object.renderQueue;
    item.materialKey = object.materialKey;
    item.distanceKey = object.distanceKey;
    item.subMeshAndBatch = object.subMeshAndBatch;
    item.sortingGroup = object.sortingGroup;
    item.lightmapIndices = uint32_t(node.rendererData.lightmapIndex) | (uint32_t(node.rendererData.realtimeLightmapIndex) << 16);
    item.shaderID = object.shader != nullptr ? int32_t(object.shader->GetInstanceID()) : 0;
    item.nodeIndex = object.nodeIndex;
    item.objectIndex = record.objectIndex;
    item.passIndex = record.flags & kForwardPassIndexMask;
    item.variantWord = node.variantWord;
    item.materialSlot = object.materialSlot;
    item.firstSubMesh = node.rendererData.staticBatchInfo.firstSubMesh;
    item.firstPass = (record.flags & kForwardFirstPass) != 0;
    item.staticallyBatched = node.rendererData.staticBatchInfo.subMeshCount != 0;
    item.recordIndex = recordIndex;
    return item;
}

// Statically batched nodes first, grouped by material, batch and first sub-mesh; 0 when neither
// is statically batched.
int CompareStaticBatching(const ForwardSortItem& a, const ForwardSortItem& b)
{
    if (a.staticallyBatched != b.staticallyBatched)
        return a.staticallyBatched ? -1 : 1;
    if (!a.staticallyBatched)
        return 0;
    if (int c = CompareValues(a.materialKey, b.materialKey))
        return c;
    if (int c = CompareValues(int16_t(a.subMeshAndBatch >> 16), int16_t(b.subMeshAndBatch >> 16)))
        return c;
    return CompareValues(a.firstSubMesh, b.firstSubMesh);
}

// The state criteria up to the pass index, for two nodes neither statically batched.
int CompareDrawState(bool depthFirst, const ForwardSortItem& a, const ForwardSortItem& b)
{
    if (depthFirst)
    {
        if (int c = CompareValues(uint32_t(a.distanceKey) >> 24, uint32_t(b.distanceKey) >> 24))
            return c;
    }
    if (int c = CompareValues(a.lightmapIndices, b.lightmapIndices))
        return c;
    if (int c = CompareValues(a.shaderID, b.shaderID))
        return c;
    if (int c = CompareValues(a.materialKey, b.materialKey))
        return c;
    return CompareValues(a.passIndex, b.passIndex);
}

bool OpaqueItemLess(bool depthFirst, const ForwardSortItem& a, const ForwardSortItem& b)
{
    if (a.leadingKey != b.leadingKey)
        return a.leadingKey < b.leadingKey;
    if (a.stateKey != b.stateKey)
        return a.stateKey < b.stateKey;
    if (int c = CompareValues(a.sortingKey, b.sortingKey))
        return c < 0;
    if (int c = CompareValues(a.renderQueue, b.renderQueue))
        return c < 0;
    if (a.firstPass != b.firstPass)
        return a.firstPass;
    if (int c = CompareStaticBatching(a, b))
        return c < 0;
    if (!a.staticallyBatched)
    {
        if (int c = CompareDrawState(depthFirst, a, b))
            return c < 0;
        if (int c = CompareValues(a.subMeshAndBatch, b.subMeshAndBatch))
            return c > 0;
        if (int c = CompareFloatKeys(a.distanceKey, b.distanceKey))
            return c > 0;
        if (int c = CompareValues(a.variantWord, b.variantWord))
            return c > 0;
    }
    return a.objectIndex < b.objectIndex;
}

bool TransparentItemLess(bool depthFirst, const ForwardSortItem& a, const ForwardSortItem& b)
{
    if (a.leadingKey != b.leadingKey)
        return a.leadingKey < b.leadingKey;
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
    if (int c = CompareValues(a.variantWord, b.variantWord))
        return c < 0;
    if (a.nodeIndex == b.nodeIndex && a.materialKey != b.materialKey)
    {
        if (int c = CompareValues(a.materialSlot, b.materialSlot))
            return c < 0;
    }
    if (a.firstPass != b.firstPass)
        return a.firstPass;
    if (int c = CompareStaticBatching(a, b))
        return c < 0;
    if (!a.staticallyBatched)
    {
        if (int c = CompareDrawState(depthFirst, a, b))
            return c < 0;
    }
    return a.objectIndex < b.objectIndex;
}

template<class Less, class SetKey>
void SortRecords(const ForwardSortInput& input, ForwardDrawRecord* records, uint32_t count, Less less, SetKey setKey)
{
    dynamic_array<ForwardSortItem> items(kMemTempJobAlloc);
    items.resize_uninitialized(count);
    const bool depthFirst = input.depthFirst;
    for (uint32_t i = 0; i < count; ++i)
    {
        items[i] = MakeItem(input, records[i], i);
        setKey(items[i], depthFirst);
    }
    std::sort(items.begin(), items.end(), [&](const ForwardSortItem& a, const ForwardSortItem& b) { return less(depthFirst, a, b); });
    dynamic_array<ForwardDrawRecord> sorted(kMemTempJobAlloc);
    sorted.resize_uninitialized(count);
    for (uint32_t i = 0; i < count; ++i)
        sorted[i] = records[items[i].recordIndex];
    std::copy(sorted.begin(), sorted.end(), records);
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

bool ForwardOpaqueLess(const ForwardSortInput& input, const ForwardDrawRecord& a, const ForwardDrawRecord& b)
{
    ForwardSortItem ia = MakeItem(input, a, 0);
    ForwardSortItem ib = MakeItem(input, b, 1);
    SetOpaqueLeadingKey(ia, input.depthFirst);
    SetOpaqueLeadingKey(ib, input.depthFirst);
    return OpaqueItemLess(input.depthFirst, ia, ib);
}

bool ForwardTransparentLess(const ForwardSortInput& input, const ForwardDrawRecord& a, const ForwardDrawRecord& b)
{
    ForwardSortItem ia = MakeItem(input, a, 0);
    ForwardSortItem ib = MakeItem(input, b, 1);
    SetTransparentLeadingKey(ia, input.depthFirst);
    SetTransparentLeadingKey(ib, input.depthFirst);
    return TransparentItemLess(input.depthFirst, ia, ib);
}

void SortForwardOpaque(const ForwardSortInput& input, ForwardDrawRecord* records, uint32_t count)
{
    SortRecords(input, records, count, OpaqueItemLess, SetOpaqueLeadingKey);
}

void SortForwardTransparent(const ForwardSortInput& input, ForwardDrawRecord* records, uint32_t count)
{
    SortRecords(input, records, count, TransparentItemLess, SetTransparentLeadingKey);
}
