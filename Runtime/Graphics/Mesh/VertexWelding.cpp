/*
 * Finds groups of vertices that agree in their channels within a tolerance, without comparing all
 * pairs. Positions are projected onto one direction and sorted by that key, so possible matches
 * lie close together in the sorted list. The main function walks the list, opens a group at each
 * vertex not yet taken, gathers the matches ahead of it and then numbers the groups by their kept
 * vertex. The overload for VertexData builds the channel list and calls it.
 */
#include "Runtime/Graphics/Mesh/VertexWelding.h"
#include <algorithm>
#include <cstring>
#include <limits>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Graphics/Mesh/VertexData.h"

namespace
{
struct KeyedVertex
{
    float key;
    uint32_t vertex;
};

struct Group
{
    uint32_t kept;
    uint32_t group;
};

const float* FloatsOf(const WeldChannel& channel, uint32_t vertex)
{
    return reinterpret_cast<const float*>(static_cast<const uint8_t*>(channel.data) + size_t(vertex) * channel.stride);
}

float ProjectedKey(const WeldChannel& positions, uint32_t vertex)
{
    // A fixed unit direction: positions within epsilon of each other have keys within epsilon.
    const float* p = FloatsOf(positions, vertex);
    return 0.5546361f * p[0] + 0.5866002f * p[1] + 0.5901517f * p[2];
}

bool ChannelDiffers(const WeldChannel& channel, uint32_t a, uint32_t b)
{
    if (channel.type == kWeldFloat)
    {
        const float* x = FloatsOf(channel, a);
        const float* y = FloatsOf(channel, b);
        float sum = 0.0f;
        for (uint64_t i = 0; i < channel.componentCount; ++i)
            sum += (x[i] - y[i]) * (x[i] - y[i]);
        // Comparing squares saves the square root: with epsilon 0.1, a difference of (0.03, 0.04,
        // 0) sums to 0.0025, which is below 0.01 and counts as equal.
        return sum > channel.epsilon * channel.epsilon;
    }
    if (channel.type == kWeldColorBytes || channel.type == kWeldSNorm8Bytes)
    {
        const uint8_t* base = static_cast<const uint8_t*>(channel.data);
        return std::memcmp(base + size_t(a) * channel.stride, base + size_t(b) * channel.stride, channel.componentCount) != 0;
    }
    ErrorString("Unsupported channel type in WeldVertices");
    return false;
}

bool VerticesDiffer(const dynamic_array<WeldChannel>& channels, uint32_t a, uint32_t b)
{
    for (const WeldChannel& channel : channels)
    {
        if (ChannelDiffers(channel, a, b))
            return true;
    }
    return false;
}

// Sorted (key, vertex) pairs: equal keys keep increasing vertex order.
void SortByKey(const WeldChannel& positions, uint32_t vertexCount, dynamic_array<KeyedVertex>& pairs)
{
    pairs.resize_uninitialized(vertexCount);
    for (uint32_t i = 0; i < vertexCount; ++i)
    {
        // A NaN key would break the sort's ordering (undefined behaviour); such vertices go last
        // and, as infinity minus infinity is not within any tolerance, weld with nothing.
        const float key = ProjectedKey(positions, i);
        pairs[i] = {key == key ? key : std::numeric_limits<float>::infinity(), i};
    }
    std::sort(pairs.begin(), pairs.end(), [](const KeyedVertex& x, const KeyedVertex& y) {
        return x.key < y.key || (x.key == y.key && x.vertex < y.vertex);
    });
}
}

void WeldVertices(const dynamic_array<WeldChannel>& channels, uint32_t vertexCount, WeldResult& result)
{
    if (channels.empty() || channels[0].type != kWeldFloat || channels[0].componentCount != 3)
    {
        ErrorString("WeldVertices expects float3 positions as first channel");
        return;
    }
    const WeldChannel& positions = channels[0];
    dynamic_array<KeyedVertex> pairs(kMemTempAlloc);
    SortByKey(positions, vertexCount, pairs);

    // taken is indexed by place in the sorted list, groupOf by vertex number; pairs[p].vertex
    // leads from one to the other.
    dynamic_array<uint8_t> taken(vertexCount, uint8_t(0), kMemTempAlloc);
    dynamic_array<uint32_t> groupOf(vertexCount, 0u, kMemTempAlloc);
    dynamic_array<Group> groups(kMemDynamicArray);
    groups.reserve(vertexCount);
    uint32_t groupCount = 0;
    // Keys ascend, so the inner loop can stop at the first gap above epsilon: vertices beyond it
    // are farther from the group's first vertex than the tolerance allows.
    for (uint32_t p = 0; p < vertexCount; ++p)
    {
        if (taken[p])
            continue;
        const uint32_t first = pairs[p].vertex;
        groupOf[first] = groupCount;
        taken[p] = 1;
        uint32_t kept = first;
        // Later positions are compared even when an earlier group took them: a vertex that also
        // matches this group's first vertex moves here.
        for (uint32_t q = p + 1; q < vertexCount && pairs[q].key - pairs[p].key <= positions.epsilon; ++q)
        {
            const uint32_t v = pairs[q].vertex;
            // The comparison is with the group's first vertex, not with the last match, so a group
            // does not creep along a chain of close vertices: at distances 0, 0.8 and 1.6 with
            // epsilon 1, the third does not join the first.
            if (VerticesDiffer(channels, v, first))
                continue;
            groupOf[v] = groupCount;
            taken[q] = 1;
            kept = std::min(kept, v);
        }
        groups.push_back({kept, groupCount});
        ++groupCount;
    }
    // Groups were opened in key order; this puts them in the order of their kept vertices. Two
    // groups can keep the same vertex when it matched both, and the group number then decides.
    std::sort(groups.begin(), groups.end(), [](const Group& x, const Group& y) {
        return x.kept < y.kept || (x.kept == y.kept && x.group < y.group);
    });

    dynamic_array<uint32_t> newIndexOf(groupCount, 0u, kMemTempAlloc);
    result.keptVertices.resize_uninitialized(groupCount);
    for (uint32_t k = 0; k < groupCount; ++k)
    {
        // If group 0 keeps vertex 4 and group 1 keeps vertex 1, group 1 is sorted first and
        // becomes welded vertex 0, so the members of group 0 map to 1.
        newIndexOf[groups[k].group] = k;
        result.keptVertices[k] = groups[k].kept;
    }
    result.remap.resize_uninitialized(vertexCount);
    for (uint32_t i = 0; i < vertexCount; ++i)
        result.remap[i] = newIndexOf[groupOf[i]];
}

void WeldVertices(const VertexData& vertexData, const dynamic_array<uint32_t>* extraWords, WeldResult& result, float epsilon)
{
    dynamic_array<WeldChannel> channels(kMemTempAlloc);
    channels.reserve(9);
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        const ChannelInfo& info = vertexData.GetChannel(c);
        if (info.dimension == 0)
            continue;
        // The format number doubles as the weld type: Float, Color and SNorm8 have the values 0, 2
        // and 4 in both enums.
        channels.push_back({int32_t(info.format), info.dimension, vertexData.GetChannelPointer(c), vertexData.GetChannelStride(c), epsilon});
    }
    const uint32_t vertexCount = vertexData.GetVertexCount();
    if (extraWords != nullptr && extraWords->size() == vertexCount)
        channels.push_back({kWeldSNorm8Bytes, 4, extraWords->data(), sizeof(uint32_t), epsilon});
    WeldVertices(channels, vertexCount, result);
}
